/*
 * Runs the vendrake-db command line tool as a separate process and checks its exit code, its
 * standard output and its standard error. Commands go through one helper that returns the two
 * streams as lines, so a check can ask for the first line, the last line or the number of lines.
 * One database file is created before the other tests and shared by several of them, which rely on
 * it keeping its initial calendar years. Tests that import a year successfully use a database of
 * their own. Some tests also open the database in this process, to plant rows for the tool or to
 * call the deadline functions directly.
 */
#include "data/database.h"
#include "deadlines/core/deadlinetasks.h"
#include "deadlines/core/prodcalendar.h"
#include "deadlines/core/rules.h"
#include "support/pgserver.h"
#include "support/toolrun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd::deadlines;

namespace {

// Both streams are kept without their empty lines, so a size counts only lines with text, and a
// blank line printed by the tool goes unnoticed.
struct Run {
    int code = -1;
    QStringList out;
    QStringList err;
};

Run tool(const QStringList &args) {
    const vdtest::ToolRun t = vdtest::runTool(args, 120000);
    return {t.exitCode, t.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            t.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

// QVERIFY returns only from this helper: when the file can't be opened the failure is recorded,
// but the calling test runs on. The bytes are flushed when f is destroyed, so the file is complete
// before the tool is started on it.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// 2028 with its New Year's days and an extra day off on Monday 10 January.
QByteArray year2028() {
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<calendar year=\"2028\" lang=\"ru\" country=\"ru\">\n"
                             "  <holidays><holiday id=\"1\" title=\"Новогодние каникулы\"/></holidays>\n"
                             "  <days>\n"
                             "    <day d=\"01.03\" t=\"1\" h=\"1\"/>\n"
                             "    <day d=\"01.10\" t=\"1\"/>\n"
                             "  </days>\n"
                             "</calendar>\n");
}

} // namespace

class TestDeadlineTool : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the shared database. It must never gain the year 2028, because the "unknown year"
    // row and the count of 15 years depend on its absence.
    QString m_db;
private slots:
    void initTestCase();
    void deadline_data();
    void deadline();
    void wrongCommandLinesInRussian_data();
    void wrongCommandLinesInRussian();
    void withoutDatabase();
    void rulesListed();
    void calendarListAndImport();
    void damagedImportChangesNothing();
    void serverDatabase();
};

void TestDeadlineTool::initTestCase() {
    // Must be set here, not in a test: Qt Test runs initTestCase before the data functions, and
    // deadline_data puts this path into an expected message.
    m_db = m_dir.filePath(QStringLiteral("t.db"));
    QCOMPARE(tool({QStringLiteral("create"), m_db}).code, 0);
}

void TestDeadlineTool::deadline_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("firstLine"); // stdout's on success, stderr's else
    // Puts --from and the date before the term options, so a row gives only what varies.
    // deadline() adds the command and the database path in front.
    auto row = [](const char *name, const char *from, QStringList term, int code, const QString &first) {
        QTest::newRow(name) << (QStringList{QStringLiteral("--from"), QString::fromLatin1(from)} + term) << code
                            << first;
    };
    // One month from 1 January ends on the same day of the next month, Monday 1 February, so
    // nothing has to be moved.
    row("rule", "2027-01-01", {QStringLiteral("--rule"), QStringLiteral("ГПК 321")}, 0, QStringLiteral("2027-02-01"));
    // The rule's name is matched without regard to case and with "ст." between the code and the
    // article.
    row("rule with ст.", "2026-06-15", {QStringLiteral("--rule"), QStringLiteral("кас ст. 123.7")}, 0,
        QStringLiteral("2026-07-13"));
    // Counting starts the day after the event. Seventeen weekdays run from Monday 28 December to
    // 19 January, but only ten of them count, since the calendar also takes days off around New
    // Year.
    row("working days", "2026-12-25", {QStringLiteral("--days"), QStringLiteral("10")}, 0,
        QStringLiteral("2027-01-19"));
    // Calendar days count days off as well: 21 December + 10 is 31 December. That day is off, so
    // the end moves to the next working day, Monday 11 January.
    row("calendar days", "2026-12-21",
        {QStringLiteral("--days"), QStringLiteral("10"), QStringLiteral("--calendar-days")}, 0,
        QStringLiteral("2027-01-11"));
    // One month from 23 January is 23 February, a public holiday, so the term ends on the 24th.
    row("months", "2027-01-23", {QStringLiteral("--months"), QStringLiteral("1")}, 0, QStringLiteral("2027-02-24"));
    // 2025 has no 29 February, so the term ends on the last day of that month instead of running
    // over into March.
    row("years", "2024-02-29", {QStringLiteral("--years"), QStringLiteral("1")}, 0, QStringLiteral("2025-02-28"));
    // From Monday 20 December only nine weekdays are left in 2027, 21 to 24 and 27 to 31, so the
    // tenth working day needs the calendar of 2028. The tool refuses instead of guessing, and its
    // message names the import command with this database's path.
    row("unknown year", "2027-12-20", {QStringLiteral("--days"), QStringLiteral("10")}, 1,
        QStringLiteral("vendrake-db: ") +
            unknownYearMessage(2028, QStringLiteral("командой vendrake-db calendar import %1 ФАЙЛ.xml").arg(m_db)));
    // The form is right but the day is not, which gets a different message from the "bad date"
    // row, where the form itself is wrong.
    row("a day that does not exist", "2026-02-30", {QStringLiteral("--days"), QStringLiteral("1")}, 1,
        QStringLiteral("vendrake-db: дата события «2026-02-30»: такого дня нет в календаре"));
    row("two terms", "2026-02-02",
        {QStringLiteral("--days"), QStringLiteral("5"), QStringLiteral("--months"), QStringLiteral("2")}, 1,
        QStringLiteral("vendrake-db: срок задаётся одним параметром: --days и --months вместе не принимаются"));
    row("a rule and a term", "2026-02-02",
        {QStringLiteral("--rule"), QStringLiteral("ГПК 321"), QStringLiteral("--years"), QStringLiteral("1")}, 1,
        QStringLiteral("vendrake-db: срок задаётся одним параметром: --rule и --years вместе не принимаются"));
    // In these rows exit code 2 means that the command line is incomplete or has an option the
    // tool doesn't know. Code 1 means that it could be read but its values were refused. The
    // expected text is only the beginning of the line, so it may stop in the middle of the usage.
    row("a value missing", "2026-02-02", {QStringLiteral("--days")}, 2,
        QStringLiteral("vendrake-db: после --days нет значения; использование: vendrake-db deadline [ПУТЬ] --from"));
    row("an unknown option", "2026-02-02", {QStringLiteral("--weeks"), QStringLiteral("2")}, 2,
        QStringLiteral("vendrake-db: неизвестный параметр --weeks; использование: vendrake-db deadline"));
    row("no term", "2026-02-02", {}, 2, QStringLiteral("vendrake-db: не указан срок"));
    row("unknown rule", "2027-01-01", {QStringLiteral("--rule"), QStringLiteral("ГПК 999")}, 1,
        QStringLiteral("vendrake-db: правило «ГПК 999» неизвестно (список: vendrake-db deadline --rules)"));
    row("bad date", "01.02.2027", {QStringLiteral("--days"), QStringLiteral("1")}, 1,
        QStringLiteral("vendrake-db: дата события «01.02.2027» не в виде ГГГГ-ММ-ДД"));
    // Zero is a whole number, yet it is refused: a term is at least one unit long.
    row("no length", "2027-01-01", {QStringLiteral("--days"), QStringLiteral("0")}, 1,
        QStringLiteral("vendrake-db: --days требует одно целое число больше нуля, не «0»"));
}

void TestDeadlineTool::deadline() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, firstLine);
    const Run r = tool(QStringList{QStringLiteral("deadline"), m_db} + args);
    QCOMPARE(r.code, code);
    if (code == 0) {
        QCOMPARE(r.out.value(0), firstLine);
        QVERIFY(r.out.size() >= 3); // the reasoning follows
        QVERIFY(r.err.isEmpty());
    } else {
        QCOMPARE(r.err.size(), 1); // one line
        // Only the beginning is compared, because the line may go on with the rest of the usage.
        // QVERIFY2 prints the whole line on failure.
        QVERIFY2(r.err[0].startsWith(firstLine), qPrintable(r.err[0]));
        QVERIFY(r.out.isEmpty());
    }
}

// A wrong command line of any command is one Russian line: what is wrong
// where known, how the command is written, where to read more.
void TestDeadlineTool::wrongCommandLinesInRussian_data() {
    // The second column is the usage the message must quote. Where it offers alternatives with
    // "|", only the part before the first one is checked.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("form");
    QTest::newRow("calendar") << QStringList{"calendar"} << QStringLiteral("vendrake-db calendar import|list");
    QTest::newRow("deadline") << QStringList{"deadline", "--from"} << QStringLiteral("vendrake-db deadline [ПУТЬ]");
    QTest::newRow("user") << QStringList{"user", "add"} << QStringLiteral("vendrake-db user add URI ЛОГИН");
    QTest::newRow("document") << QStringList{"document", "add", "x.db"} << QStringLiteral("vendrake-db document add");
    QTest::newRow("template") << QStringList{"template"} << QStringLiteral("vendrake-db template fill");
}

void TestDeadlineTool::wrongCommandLinesInRussian() {
    QFETCH(QStringList, args);
    QFETCH(QString, form);
    const Run r = tool(args);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err.size(), 1);
    // For "vendrake-db calendar import|list" the text searched for is "использование: vendrake-db
    // calendar import". A form without "|" is taken whole.
    QVERIFY2(r.err[0].contains(QStringLiteral("использование: ") + form.section(QLatin1Char('|'), 0, 0)),
             qPrintable(r.err[0]));
    QVERIFY2(r.err[0].endsWith(QStringLiteral("подробнее: vendrake-db --help")), qPrintable(r.err[0]));
    // Catches an English usage text slipping into the Russian line.
    QVERIFY2(!r.err[0].contains(QLatin1String("usage")), qPrintable(r.err[0]));
}

// Without a database the built-in calendar and the shipped rules reckon;
// the reasoning cites the rule's own code only, and a last day already
// past says the term has expired.
void TestDeadlineTool::withoutDatabase() {
    // The same event and term as the "working days" row, but with no path: the equal result shows
    // that the built-in calendar gives the same answer as the one in a new database.
    const Run days = tool({QStringLiteral("deadline"), QStringLiteral("--from"), QStringLiteral("2026-12-25"),
                           QStringLiteral("--days"), QStringLiteral("10")});
    QCOMPARE(days.code, 0);
    QCOMPARE(days.out.value(0), QStringLiteral("2027-01-19"));
    // The event date is fixed in the past, so the term has expired whenever the test is run. 25
    // June 2025 is the seventh weekday after Monday 16 June.
    const Run rule = tool({QStringLiteral("deadline"), QStringLiteral("--from"), QStringLiteral("2025-06-16"),
                           QStringLiteral("--rule"), QStringLiteral("ГПК 237")});
    QCOMPARE(rule.code, 0);
    QCOMPARE(rule.out.value(0), QStringLiteral("2025-06-25"));
    const QString text = rule.out.join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("ГПК ст. 107 ч. 3")) && !text.contains(QStringLiteral("АПК")) &&
                 !text.contains(QStringLiteral("КАС")),
             qPrintable(text));
    QVERIFY2(rule.out.last().startsWith(QStringLiteral("Срок истёк: последний день, 25.06.2025, прошёл")),
             qPrintable(text));
}

void TestDeadlineTool::rulesListed() {
    const Run bare = tool({QStringLiteral("deadline"), QStringLiteral("--rules")});
    QCOMPARE(bare.code, 0);
    // Compared with the linked list and not with a number, so a new shipped rule doesn't break the
    // test. The next check does fix which rule comes first.
    QCOMPARE(bare.out.size(), shippedRules().size());
    QVERIFY(bare.out[0].startsWith(QStringLiteral("ГПК 321\tАпелляционная жалоба\t1 месяц")));
    // With a database, its own rules follow.
    vd::Database db;
    // This connection stays open while the tool reads the same file from another process, so what
    // addRule writes must already be visible there.
    db.open(m_db);
    Rule own;
    own.code = QStringLiteral("НК");
    own.article = QStringLiteral("139.1");
    own.title = QStringLiteral("Жалоба в вышестоящий налоговый орган");
    own.term = {1, Unit::Years};
    const QString guid = addRule(db, own);
    const Run withDb = tool({QStringLiteral("deadline"), m_db, QStringLiteral("--rules")});
    QCOMPARE(withDb.out.size(), shippedRules().size() + 1);
    QVERIFY(withDb.out.last().startsWith(QStringLiteral("НК 139.1\t")));
    // A rule stored in the database can be used by name like a shipped one: one year from 3 March
    // 2025 is 3 March 2026.
    QCOMPARE(tool({QStringLiteral("deadline"), m_db, QStringLiteral("--from"), QStringLiteral("2025-03-03"),
                   QStringLiteral("--rule"), QStringLiteral("НК 139.1")})
                 .out.value(0),
             QStringLiteral("2026-03-03"));
    // Takes the rule out of the shared database again, so that the other tests find only the
    // shipped ones.
    removeRule(db, guid);
}

void TestDeadlineTool::calendarListAndImport() {
    // A separate database, because the import below adds a year that the shared one must not have.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.db"));
    QCOMPARE(tool({QStringLiteral("create"), path}).code, 0);
    Run list = tool({QStringLiteral("calendar"), QStringLiteral("list"), path});
    QCOMPARE(list.code, 0);
    // The built-in years run from 2013 to 2027, which makes 15. Each line holds the year, its
    // origin and the number of days off, separated by tabs.
    QCOMPARE(list.out.size(), 15);
    QCOMPARE(list.out.first(), QStringLiteral("2013\tвстроенный\t118"));
    QVERIFY(list.out.contains(QStringLiteral("2026\tвстроенный\t118")));

    const QString file = dir.filePath(QStringLiteral("calendar.xml"));
    writeFile(file, year2028());
    const Run imported = tool({QStringLiteral("calendar"), QStringLiteral("import"), path, file});
    QCOMPARE(imported.code, 0);
    // 2028: 106 Saturdays and Sundays, Monday 3 January and Monday 10 January.
    QCOMPARE(imported.out, QStringList{QStringLiteral("2028\tимпортирован\t108")});
    list = tool({QStringLiteral("calendar"), QStringLiteral("list"), path});
    // The imported year comes last, after 2027, and its origin reads differently from that of the
    // built-in years.
    QCOMPARE(list.out.last(), QStringLiteral("2028\tимпортирован\t108"));
    // Friday 7 January 2028 + 2 working days, Monday 10 being off.
    QCOMPARE(tool({QStringLiteral("deadline"), path, QStringLiteral("--from"), QStringLiteral("2028-01-07"),
                   QStringLiteral("--days"), QStringLiteral("2")})
                 .out.value(0),
             QStringLiteral("2028-01-12"));
}

void TestDeadlineTool::damagedImportChangesNothing() {
    const QString file = m_dir.filePath(QStringLiteral("damaged.xml"));
    QByteArray bad = year2028();
    // Turns the date into month 13. The entry before it stays valid, so the import meets a good
    // day first and must still store nothing.
    bad.replace("d=\"01.10\"", "d=\"13.10\"");
    writeFile(file, bad);
    const Run r = tool({QStringLiteral("calendar"), QStringLiteral("import"), m_db, file});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.size(), 1);
    QVERIFY2(r.err[0].contains(QStringLiteral("строка 6")), qPrintable(r.err[0]));
    // Still 15 years: a partly read 2028 would make it 16.
    QCOMPARE(tool({QStringLiteral("calendar"), QStringLiteral("list"), m_db}).out.size(), 15);
}

// The same on a server: create makes the tables, a year is imported, a
// deadline's tasks are stored and listed.
void TestDeadlineTool::serverDatabase() {
    // Declared before db, so the connection is closed before the server object is destroyed.
    vdtest::PgServer server;
    QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
    const QString uri = server.createDatabase(QStringLiteral("deadlines"));
    QCOMPARE(tool({QStringLiteral("create"), uri}).code, 0);
    const QString file = m_dir.filePath(QStringLiteral("server2028.xml"));
    writeFile(file, year2028());
    QCOMPARE(tool({QStringLiteral("calendar"), QStringLiteral("import"), uri, file}).code, 0);
    // Importing the same year again succeeds and overwrites it, so the total below is still 108
    // and not doubled.
    QCOMPARE(tool({QStringLiteral("calendar"), QStringLiteral("import"), uri, file}).code, 0); // replaced
    QCOMPARE(tool({QStringLiteral("calendar"), QStringLiteral("list"), uri}).out.last(),
             QStringLiteral("2028\tимпортирован\t108"));
    QCOMPARE(tool({QStringLiteral("deadline"), uri, QStringLiteral("--from"), QStringLiteral("2028-01-07"),
                   QStringLiteral("--days"), QStringLiteral("2")})
                 .out.value(0),
             QStringLiteral("2028-01-12"));

    vd::Database db;
    db.open(uri);
    db.exec(QStringLiteral("INSERT INTO \"job_ex\" (\"GUID\", \"NumJobLayer\") VALUES ('{C1}', '7')"));
    const Rule *appeal = findRule(shippedRules(), QStringLiteral("АПК 259"));
    // The plan only works out the dates, here one month from 1 January 2027 to 1 February. Storing
    // is left to createDeadlineTasks.
    const DeadlinePlan plan = planDeadline(ProductionCalendar::forDatabase(db), QStringLiteral("{C1}"), appeal->name(),
                                           appeal->caption(), QDate(2027, 1, 1), appeal->term, 5);
    const CreatedTasks made = createDeadlineTasks(db, plan);
    // A warning doesn't mean failure: the deadline is stored all the same, as the checks that
    // follow read it back.
    QVERIFY(!made.warning.isEmpty());
    const QList<OpenDeadline> open = openDeadlines(db);
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0].lastDay, QDate(2027, 2, 1));
    // The name is built from the NumJobLayer value '7' inserted above.
    QCOMPARE(open[0].caseName, QStringLiteral("№ 7"));
    // The only case in this database now has a deadline, so none is left over.
    QVERIFY(casesWithoutDeadline(db).isEmpty());
    Rule own;
    own.code = QStringLiteral("НК");
    own.article = QStringLiteral("139.1");
    own.title = QStringLiteral("Жалоба");
    own.term = {1, Unit::Years};
    addRule(db, own);
    // Only the rule stored in the database is returned; the shipped ones are not part of this
    // list.
    QCOMPARE(practiceRules(db).size(), 1);
}

QTEST_GUILESS_MAIN(TestDeadlineTool)
#include "test_deadlinetool.moc"
