/*
 * Checks how procedural deadlines are reckoned and what the program builds on them. A
 * ProductionCalendar says which days are working, reckon turns an event day and a term into a last
 * day with its reasons, planDeadline adds a warning day, and createDeadlineTasks stores both as
 * tasks that openDeadlines and dueTasks read back. Tests that need a database make an UpgradedDb
 * of their own; the others use the built-in calendar alone. Where a result depends on the current
 * day, that day is passed in, so those checks do not follow the clock.
 */
#include "data/database.h"
#include "data/error.h"
#include "data/people.h"
#include "data/upgrade.h"
#include "deadlines/core/deadlinetasks.h"
#include "deadlines/core/prodcalendar.h"
#include "deadlines/core/reckoning.h"
#include "deadlines/core/reminders.h"
#include "deadlines/core/rules.h"
#include "support/testdb.h"

#include <QtTest>

using namespace vd;
using namespace vd::deadlines;

// Needed to carry Unit through addColumn and QFETCH; the macro has to stand outside any namespace,
// hence the full name.
Q_DECLARE_METATYPE(vd::deadlines::Unit)

namespace {

// A text that is not a full ISO date gives an invalid QDate, not an error, so the literals must be
// padded, as in 2026-03-09.
QDate d(const char *iso) {
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Runs f and returns the message of the Error it throws; an empty string means f went through.
// Exceptions of another type are not caught here and fail the test.
QString refusal(const std::function<void()> &f) {
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

// A year's file of the open format, its days given as lines.
QByteArray
yearFile(int year, const QString &days,
         const QString &holidays = QStringLiteral("        <holiday id=\"1\" title=\"Новогодние каникулы\"/>\n")) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"        // 1
                          "<calendar year=\"%1\" lang=\"ru\" country=\"ru\">\n" // 2
                          "    <holidays>\n"                                    // 3
                          "%2"                                                  // 4
                          "    </holidays>\n"                                   // 5
                          "    <days>\n"                                        // 6
                          "%3"                                                  // 7…
                          "    </days>\n"
                          "</calendar>\n")
        .arg(year)
        .arg(holidays, days)
        .toUtf8();
}

// A database made as the tool makes one: the schema, then every upgrade step.
struct UpgradedDb {
    // Declared before db so that the connection is destroyed first and the file after it.
    vdtest::TempDb file;
    Database db;
    UpgradedDb() {
        db.open(file.path());
        // Works on the open connection, so it has to come after open; the tests then find the
        // deadline and calendar tables they query.
        upgradeDatabase(db);
    }
};

} // namespace

class TestDeadlineCore : public QObject {
    Q_OBJECT
private slots:
    void builtInCalendar();
    void terms_data();
    void terms();
    void reasoningNamesWhatWasSkippedAndMoved();
    void reasoningCitesTheRulesOwnCode_data();
    void reasoningCitesTheRulesOwnCode();
    void whereTheTermStands();
    void deadlineMadeOnce();
    void eachShippedRule_data();
    void eachShippedRule();
    void unknownYearRefused_data();
    void unknownYearRefused();
    void damagedFileRefused_data();
    void damagedFileRefused();
    void importOverridesBuiltInYear();
    void practiceRules();
    void deadlineTasksAndTheirView();
    void dueTasksAnnouncedOncePerDay();
    void dueTasksFollowTheirTermAndPerson();
};

// Every shipped year is there, with the facts its file states: 118
// non-working days in 2025–2027, a moved day off, a working Saturday.
void TestDeadlineCore::builtInCalendar() {
    const ProductionCalendar cal = ProductionCalendar::builtIn();
    QCOMPARE(cal.years().first(), 2013);
    QCOMPARE(cal.years().last(), 2027);
    // From 2013 to 2027 there are 15 years, so with the first and last already checked the count
    // shows that no year between them is absent.
    QCOMPARE(cal.years().size(), 15);
    for (int y : {2025, 2026, 2027})
        QCOMPARE(cal.year(y).nonWorkingDays(), 118);
    QCOMPARE(cal.type(d("2026-03-09")), DayType::Holiday);
    // 8 March 2026 is a Sunday; its day off goes to Monday the 9th, and the entry for the 9th
    // remembers where it came from.
    QCOMPARE(cal.listed(d("2026-03-09"))->movedFrom, d("2026-03-08"));
    QCOMPARE(cal.listed(d("2027-01-07"))->holiday, QStringLiteral("Рождество Христово"));
    QCOMPARE(cal.type(d("2024-12-28")), DayType::WorkingWeekend);
    QCOMPARE(cal.type(d("2027-02-20")), DayType::Shortened); // a shortened working Saturday
    // An ordinary Saturday a week after the working one: a weekend day is working only when the
    // calendar lists it so.
    QCOMPARE(cal.type(d("2027-02-27")), DayType::Weekend);
    QVERIFY(!cal.year(2026).imported);
}

void TestDeadlineCore::terms_data() {
    QTest::addColumn<QDate>("event");
    QTest::addColumn<int>("length");
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<QDate>("lastDay");
    // Counts the non-working days passed over while counting working days; it stays 0 for the
    // other units, even when the last day is moved. In the first row 28–30 December give 3 days,
    // 11–15 January 5 more, 18 and 19 January the last 2. Skipped are 26, 27 and 31 December, 1–10
    // January and 16–17 January: 3 + 10 + 2 = 15.
    QTest::addColumn<int>("skipped");
    // Working days over the new year: 31.12.2026 (moved), 1–8 January and
    // the weekends are left out.
    QTest::newRow("days across the year boundary") << d("2026-12-25") << 10 << Unit::Days << d("2027-01-19") << 15;
    // 5 and 6 March are days one and two, 7–9 March are skipped, and the 10th is day three.
    QTest::newRow("days over a moved day off") << d("2026-03-04") << 3 << Unit::Days << d("2026-03-10") << 3;
    QTest::newRow("a working Saturday counts") << d("2024-12-26") << 2 << Unit::Days << d("2024-12-28") << 0;
    QTest::newRow("a shortened Saturday counts") << d("2027-02-18") << 2 << Unit::Days << d("2027-02-20") << 0;
    QTest::newRow("a shortened weekday counts") << d("2026-04-29") << 1 << Unit::Days << d("2026-04-30") << 0;
    // The event is on a Friday, so Saturday and Sunday are skipped before the first day is
    // counted.
    QTest::newRow("days starting on a weekend") << d("2026-06-19") << 1 << Unit::Days << d("2026-06-22") << 2;
    // February has no 31st, so the term ends on the month's last day; 28.02.2025 is a Friday and
    // needs no move.
    QTest::newRow("month clamped to February") << d("2025-01-31") << 1 << Unit::Months << d("2025-02-28") << 0;
    QTest::newRow("month clamped to a leap day") << d("2024-01-31") << 1 << Unit::Months << d("2024-02-29") << 0;
    QTest::newRow("month ending on a holiday") << d("2027-01-23") << 1 << Unit::Months << d("2027-02-24") << 0;
    // The term ends nominally on 4 January, inside the holidays, and moves to the first working
    // day, Monday the 11th.
    QTest::newRow("month into the new-year holidays") << d("2026-12-04") << 1 << Unit::Months << d("2027-01-11") << 0;
    QTest::newRow("months on a weekend") << d("2026-06-15") << 2 << Unit::Months << d("2026-08-17") << 0;
    // 2025 has no 29 February, so the year ends on the 28th and not on 1 March.
    QTest::newRow("year from a leap day") << d("2024-02-29") << 1 << Unit::Years << d("2025-02-28") << 0;
    // 9 May 2026 is a Saturday, the 10th a Sunday and the 11th a moved day off, so the move goes
    // on until Tuesday the 12th.
    QTest::newRow("year onto a holiday and a moved day off")
        << d("2025-05-09") << 1 << Unit::Years << d("2026-05-12") << 0;
    // The event's own day is not counted: 2, 3 and 4 March make the three days.
    QTest::newRow("calendar days count every day")
        << d("2026-03-01") << 3 << Unit::CalendarDays << d("2026-03-04") << 0;
    // Days off inside the term count, but a last day that falls on one still moves: 21 + 10 gives
    // 31 December, a day off, and the next working day is 11 January.
    QTest::newRow("calendar days ending on a moved day off")
        << d("2026-12-21") << 10 << Unit::CalendarDays << d("2027-01-11") << 0;
}

void TestDeadlineCore::terms() {
    QFETCH(QDate, event);
    QFETCH(int, length);
    QFETCH(Unit, unit);
    QFETCH(QDate, lastDay);
    QFETCH(int, skipped);
    const Reckoning r = reckon(ProductionCalendar::builtIn(), event, {length, unit});
    QCOMPARE(r.lastDay, lastDay);
    // The term starts on the day after the event even when that is a day off: for Friday
    // 19.06.2026 the start is Saturday the 20th.
    QCOMPARE(r.start, event.addDays(1));
    QCOMPARE(int(r.skipped.size()), skipped);
}

void TestDeadlineCore::reasoningNamesWhatWasSkippedAndMoved() {
    const ProductionCalendar cal = ProductionCalendar::builtIn();
    const Reckoning days = reckon(cal, d("2026-03-04"), {3, Unit::Days});
    const QString text = days.reasons.join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("09.03.2026 (выходной, перенесённый с 08.03.2026)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("08.03.2026 (Международный женский день)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("05.03.2026")), qPrintable(text)); // the day the term starts

    const Reckoning moved = reckon(cal, d("2027-01-23"), {1, Unit::Months});
    // nominal is the last day before any move off a non-working day; the same term in terms_data
    // has the moved day, 24.02.2027, as its lastDay.
    QCOMPARE(moved.nominal, d("2027-02-23"));
    const QString movedText = moved.reasons.join(QLatin1Char('\n'));
    QVERIFY2(movedText.contains(QStringLiteral("23.02.2027 — нерабочий день")), qPrintable(movedText));
    QVERIFY2(movedText.contains(QStringLiteral("День защитника Отечества")), qPrintable(movedText));

    // Lengths below one are refused, not reckoned to the event's day.
    QVERIFY(!refusal([&] { reckon(cal, d("2026-03-04"), {0, Unit::Days}); }).isEmpty());
}

// A rule's reasoning cites its own code's articles, in the code's words,
// and no other code's; a term in calendar days is the Civil Code's.
void TestDeadlineCore::reasoningCitesTheRulesOwnCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QDate>("event");
    QTest::addColumn<int>("length");
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<QStringList>("cites");
    QTest::addColumn<QStringList>("never");
    // The two short names end with a space, so they match where the abbreviation is followed by an
    // article, as in "ГК ст. 193".
    const QStringList all{QStringLiteral("ГПК"), QStringLiteral("АПК"), QStringLiteral("КАС"), QStringLiteral("ГК "),
                          QStringLiteral("НК ")};
    // Returns the codes that must not be cited. The own code has to be spelled as in the list
    // above, with its trailing space where it has one; otherwise it would stay among the forbidden
    // ones and the row would fail.
    auto others = [&](const QStringList &own) {
        QStringList out;
        for (const QString &c : all)
            if (!own.contains(c))
                out << c;
        return out;
    };
    // 04.03.2026 + 3 working days skips 7–9 March; 23.01.2027 + 1 month
    // lands on 23 February, a holiday, and moves.
    QTest::newRow("ГПК days")
        << "ГПК" << d("2026-03-04") << 3 << Unit::Days
        << QStringList{"В сроки, исчисляемые днями, не включаются нерабочие дни (ГПК ст. 107 ч. 3)",
                       "(ГПК ст. 107 ч. 3)."}
        << others({"ГПК"});
    // Three citations are expected because this term both runs in months and moves its last day;
    // the months row for ГК below ends on a working Friday, 28.02.2025, and expects no citation
    // for a move.
    QTest::newRow("АПК month moved") << "АПК" << d("2027-01-23") << 1 << Unit::Months
                                     << QStringList{"(АПК ст. 113 ч. 4)", "(АПК ст. 114 ч. 2)", "(АПК ст. 114 ч. 4)"}
                                     << others({"АПК"});
    QTest::newRow("КАС month moved") << "КАС" << d("2027-01-23") << 1 << Unit::Months
                                     << QStringList{"(КАС ст. 92 ч. 3)", "(КАС ст. 93 ч. 1)", "(КАС ст. 93 ч. 2)"}
                                     << others({"КАС"});
    // One year from 09.05.2025 ends on a Saturday and moves, so the article on moving is expected
    // as well.
    QTest::newRow("НК year") << "НК" << d("2025-05-09") << 1 << Unit::Years
                             << QStringList{"(НК ст. 6.1 п. 2)", "(НК ст. 6.1 п. 3)", "(НК ст. 6.1 п. 7)"}
                             << others({"НК "});
    // With no code given, the reasoning for calendar days falls back on ГК.
    QTest::newRow("calendar days of one's own") << "" << d("2026-12-21") << 10 << Unit::CalendarDays
                                                << QStringList{"(ГК ст. 191)", "(ГК ст. 193)"} << others({"ГК "});
    QTest::newRow("ГК month") << "ГК" << d("2025-01-31") << 1 << Unit::Months
                              << QStringList{"(ГК ст. 191)", "(ГК ст. 192 п. 3)"} << others({"ГК "});
}

void TestDeadlineCore::reasoningCitesTheRulesOwnCode() {
    QFETCH(QString, code);
    QFETCH(QDate, event);
    QFETCH(int, length);
    QFETCH(Unit, unit);
    QFETCH(QStringList, cites);
    QFETCH(QStringList, never);
    const QString text =
        reckon(ProductionCalendar::builtIn(), event, {length, unit}, code).reasons.join(QLatin1Char('\n'));
    for (const QString &c : cites)
        QVERIFY2(text.contains(c), qPrintable(c + QStringLiteral(" not in:\n") + text));
    for (const QString &c : never)
        QVERIFY2(!text.contains(c), qPrintable(c + QStringLiteral(" in:\n") + text));
    // Holds for every row, whatever its unit or code: this wording must not appear in the reasons.
    QVERIFY2(!text.contains(QStringLiteral("считается в рабочих днях")), qPrintable(text));
}

// The units' words agree with the length; a last day already past says
// the term has expired, and the list of open deadlines names the day and
// the days overdue with their unit.
void TestDeadlineCore::whereTheTermStands() {
    // Russian has three forms: 1 and 21 take the singular, 3 the form for a few, and 11 the form
    // for many although it ends in 1.
    QCOMPARE(unitWord(1, Unit::Months), QStringLiteral("месяц"));
    QCOMPARE(unitWord(3, Unit::Months), QStringLiteral("месяца"));
    QCOMPARE(unitWord(11, Unit::Days), QStringLiteral("рабочих дней"));
    QCOMPARE(unitWord(21, Unit::CalendarDays), QStringLiteral("календарный день"));
    const ProductionCalendar cal = ProductionCalendar::builtIn();
    // The seven working days are 16–19 June and 22–24 June.
    const Reckoning r = reckon(cal, d("2026-06-15"), {7, Unit::Days}); // last day Wednesday 24.06.2026
    // Before the last day there is nothing to say and the line is empty; after it the days are
    // counted by the calendar, so 24 to 26 June is 2.
    QCOMPARE(expiryLine(r, d("2026-06-23")), QString());
    QCOMPARE(expiryLine(r, d("2026-06-24")), QStringLiteral("Сегодня, 24.06.2026, последний день срока."));
    QCOMPARE(expiryLine(r, d("2026-06-26")),
             QStringLiteral("Срок истёк: последний день, 24.06.2026, прошёл 2 дня назад."));
    // Days still left are working days without today: from Friday the 19th these are the 22nd,
    // 23rd and 24th.
    QCOMPARE(daysLeftText(cal, d("2026-06-19"), d("2026-06-24")), QStringLiteral("3"));
    QCOMPARE(daysLeftText(cal, d("2026-06-24"), d("2026-06-24")), QStringLiteral("сегодня последний день"));
    // Overdue days are calendar days: 24 to 30 June is 6, though four of them are working days.
    QCOMPARE(daysLeftText(cal, d("2026-06-30"), d("2026-06-24")), QStringLiteral("просрочен на 6 дней"));
    // Friday's last day seen on Saturday: no working day has passed, yet
    // the term has expired.
    QCOMPARE(daysLeftText(cal, d("2026-06-20"), d("2026-06-19")), QStringLiteral("просрочен на 1 день"));
}

// "Создать задачи" again for the same case, rule and event day makes
// nothing and names the deadline made before; another day, another case or
// another length of one's own is a deadline of its own.
void TestDeadlineCore::deadlineMadeOnce() {
    UpgradedDb u;
    u.db.exec(QStringLiteral("INSERT INTO job_ex (GUID, NumJobLayer) VALUES ('{C1}', '1'), ('{C2}', '2')"));
    const ProductionCalendar cal = ProductionCalendar::builtIn();
    const Rule *appeal = findRule(shippedRules(), QStringLiteral("ГПК 321"));
    // With a rule, its own term, name, caption and code are used and the term argument is ignored.
    // A null rule means a term of one's own: the name, caption and code stay empty, and the term
    // argument is what counts.
    auto plan = [&](const char *caseGuid, const char *event, const Rule *rule, Term term = {}) {
        return planDeadline(cal, QString::fromLatin1(caseGuid), rule ? rule->name() : QString(),
                            rule ? rule->caption() : QString(), d(event), rule ? rule->term : term, 5,
                            rule ? rule->code : QString());
    };
    const CreatedTasks first = createDeadlineTasks(u.db, plan("{C1}", "2027-01-01", appeal));
    try {
        createDeadlineTasks(u.db, plan("{C1}", "2027-01-01", appeal));
        // Reached when the second call does not throw, which would mean that the deadline was
        // stored twice.
        QFAIL("made twice");
    } catch (const DuplicateDeadlineError &e) {
        // The exception carries the deadline already stored, so the caller can point to its task
        // and its last day, here a month after 1 January.
        QCOMPARE(e.existing().taskGuid, first.deadline);
        QCOMPARE(e.existing().day, d("2027-02-01"));
        QVERIFY2(e.message().contains(QStringLiteral("уже рассчитан")), qPrintable(e.message()));
    }
    // These are the deadline and the warning of the first call; the refused one has added neither.
    QCOMPARE(u.db.scalar(QStringLiteral("SELECT count(*) FROM task")).toInt(), 2);
    createDeadlineTasks(u.db, plan("{C1}", "2027-01-11", appeal));
    createDeadlineTasks(u.db, plan("{C2}", "2027-01-01", appeal));
    // Terms of one's own have no rule name to tell them apart, so the length decides: 10 and 15
    // days from one event are two deadlines, and a second 10 is refused.
    createDeadlineTasks(u.db, plan("{C1}", "2027-01-01", nullptr, {10, Unit::Days}));
    createDeadlineTasks(u.db, plan("{C1}", "2027-01-01", nullptr, {15, Unit::Days}));
    QVERIFY_THROWS_EXCEPTION(DuplicateDeadlineError,
                             createDeadlineTasks(u.db, plan("{C1}", "2027-01-01", nullptr, {10, Unit::Days})));
    // One deadline from the first call and four from the calls after it; the kind filter leaves
    // their warnings out of the count.
    QCOMPARE(u.db.scalar(QStringLiteral("SELECT count(*) FROM deadline_task WHERE Kind = 'deadline'")).toInt(), 5);
}

void TestDeadlineCore::eachShippedRule_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("lastDay");
    // From Monday 15.06.2026: a month to Wednesday 15.07, two months to
    // Saturday 15.08 (moved to Monday 17.08), days counted in working days.
    const std::pair<const char *, const char *> rows[] = {
        {"ГПК 321", "2026-07-15"},   {"ГПК 332", "2026-07-06"},   {"ГПК 376.1", "2026-09-15"},
        {"ГПК 390.3", "2026-09-15"}, {"ГПК 391.2", "2026-09-15"}, {"ГПК 128", "2026-06-29"},
        {"ГПК 237", "2026-06-24"},   {"АПК 259", "2026-07-15"},   {"АПК 188", "2026-07-15"},
        {"АПК 276", "2026-08-17"},   {"АПК 291.2", "2026-08-17"}, {"КАС 298", "2026-07-15"},
        {"КАС 318", "2026-12-15"},   {"КАС 333", "2026-09-15"},   {"КАС 123.7", "2026-07-13"},
    };
    // The table and the shipped rules must be equal in number, so a newly shipped rule fails here
    // until it gets a row.
    QCOMPARE(int(std::size(rows)), int(shippedRules().size()));
    for (const auto &[rule, day] : rows)
        QTest::newRow(rule) << QString::fromUtf8(rule) << d(day);
}

void TestDeadlineCore::eachShippedRule() {
    QFETCH(QString, rule);
    QFETCH(QDate, lastDay);
    const Rule *r = findRule(vd::deadlines::shippedRules(), rule);
    QVERIFY(r);
    // A shipped rule must say which event starts its term, besides giving the right length.
    QVERIFY(!r->event.isEmpty());
    // Taking ГПК 332 as an example, 06.07.2026 is the 15th working day after the event: 16–19 June
    // give 4, the next two full weeks 10, and Monday 6 July the last one.
    QCOMPARE(reckon(ProductionCalendar::builtIn(), d("2026-06-15"), r->term).lastDay, lastDay);
}

void TestDeadlineCore::unknownYearRefused_data() {
    QTest::addColumn<QDate>("event");
    QTest::addColumn<int>("length");
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<int>("year");
    // The built-in calendar ends with 2027, and ten working days do not fit between 20 December
    // and the end of that year. The term is refused instead of treating 2028 as a year without
    // holidays.
    QTest::newRow("days into 2028") << d("2027-12-20") << 10 << Unit::Days << 2028;
    QTest::newRow("months into 2028") << d("2027-11-15") << 3 << Unit::Months << 2028;
    QTest::newRow("calendar days into 2028") << d("2027-12-30") << 5 << Unit::CalendarDays << 2028;
    QTest::newRow("a year before the calendar") << d("2012-06-01") << 1 << Unit::Months << 2012;
    // Two months from 31 October end on 31.12.2027, which is itself a day off; the next working
    // day lies in 2028, so a term that ends inside a known year can still be refused.
    QTest::newRow("a move off 31.12.2027 into 2028") << d("2027-10-31") << 2 << Unit::Months << 2028;
}

void TestDeadlineCore::unknownYearRefused() {
    QFETCH(QDate, event);
    QFETCH(int, length);
    QFETCH(Unit, unit);
    QFETCH(int, year);
    const QString message = refusal([&] { reckon(ProductionCalendar::builtIn(), event, {length, unit}); });
    // An exact match also rules out the empty string that refusal returns when nothing is thrown.
    QCOMPARE(message, unknownYearMessage(year));
    QVERIFY(message.contains(QString::number(year)));
}

void TestDeadlineCore::damagedFileRefused_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("says");
    const QString ok = QStringLiteral("        <day d=\"01.01\" t=\"1\" h=\"1\"/>\n");
    QTest::newRow("not XML") << QByteArray("<calendar year=\"2028\">\n<days>\n<day d=\"01.01\" t=\"1\"\n")
                             << QStringLiteral("это не XML");
    QTest::newRow("no year") << QByteArray("<?xml version=\"1.0\"?>\n<calendar lang=\"ru\">\n</calendar>\n")
                             << QStringLiteral("строка 2: нет года");
    // The attribute d is written month first: "02.30" means 30 February.
    QTest::newRow("a day that does not exist")
        << yearFile(2028, ok + QStringLiteral("        <day d=\"02.30\" t=\"1\"/>\n")) << QStringLiteral("строка 8");
    QTest::newRow("an unknown day type") << yearFile(2028, ok + QStringLiteral("        <day d=\"03.02\" t=\"4\"/>\n"))
                                         << QStringLiteral("строка 8");
    QTest::newRow("a day listed twice") << yearFile(2028, ok + ok) << QStringLiteral("строка 8");
    // 2028-03-01 is a Wednesday.
    QTest::newRow("a working weekend on a weekday")
        << yearFile(2028, ok + QStringLiteral("        <day d=\"03.01\" t=\"3\"/>\n")) << QStringLiteral("строка 8");
    // The default file names a single holiday, with id 1, so the reference h="4" leads nowhere.
    QTest::newRow("a holiday the file does not name")
        << yearFile(2028, ok + QStringLiteral("        <day d=\"03.08\" t=\"1\" h=\"4\"/>\n"))
        << QStringLiteral("строка 8");
}

// A damaged file is refused naming its line, and the database keeps what it
// had.
void TestDeadlineCore::damagedFileRefused() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, says);
    UpgradedDb u;
    const QString message = refusal([&] { importCalendarYear(u.db, xml); });
    QVERIFY2(message.startsWith(QStringLiteral("Файл календаря повреждён")), qPrintable(message));
    QVERIFY2(message.contains(says), qPrintable(message));
    // The count of zero shows that nothing of a refused file is stored, not even the year without
    // its days.
    QCOMPARE(u.db.scalar(QStringLiteral("SELECT count(*) FROM calendar_year")).toInt(), 0);
}

// An imported year is known to every connection of the database and wins
// over the built-in one; importing it again replaces it.
void TestDeadlineCore::importOverridesBuiltInYear() {
    UpgradedDb u;
    // 2028: New Year's days and one extra day off on Monday 10 January.
    const QString days = QStringLiteral("        <day d=\"01.03\" t=\"1\" h=\"1\"/>\n"
                                        "        <day d=\"01.04\" t=\"1\" h=\"1\"/>\n"
                                        "        <day d=\"01.10\" t=\"1\"/>\n");
    const CalendarYear y = importCalendarYear(u.db, yearFile(2028, days));
    QCOMPARE(y.year, 2028);
    // A second connection to the same file shows that the year was stored and is not merely held
    // by the connection that imported it.
    Database other;
    other.open(u.file.path());
    ProductionCalendar cal = ProductionCalendar::forDatabase(other);
    QVERIFY(cal.knows(2028) && cal.year(2028).imported);
    // Friday 7 January + 2 working days: Monday 10 is off, so Wednesday 12.
    QCOMPARE(reckon(cal, d("2028-01-07"), {2, Unit::Days}).lastDay, d("2028-01-12"));

    // A year of the built-in calendar, imported with 1 May a working day.
    QByteArray file2026 = ProductionCalendar::builtIn().year(2026).xml;
    // The bytes must match the built-in file exactly. If that entry were written differently,
    // nothing would be removed and the check on 1 May below would fail. The day is a Friday, so
    // without its entry it becomes a working day.
    file2026.replace("<day d=\"05.01\" t=\"1\" h=\"5\"/>", "");
    importCalendarYear(u.db, file2026);
    importCalendarYear(u.db, file2026); // again: still one row
    // One row for 2028 and one for 2026: the repeated import has replaced its row, not added
    // another.
    QCOMPARE(u.db.scalar(QStringLiteral("SELECT count(*) FROM calendar_year")).toInt(), 2);
    // The calendar is built again because the earlier one was made before 2026 was imported.
    cal = ProductionCalendar::forDatabase(other);
    QVERIFY(cal.isWorking(d("2026-05-01")));
    // One less than the 118 of the built-in year, as 1 May no longer counts.
    QCOMPARE(cal.year(2026).nonWorkingDays(), 117);
    // The import affects calendars made for this database; the built-in one keeps its own 2026.
    QVERIFY(!ProductionCalendar::builtIn().isWorking(d("2026-05-01")));
}

void TestDeadlineCore::practiceRules() {
    UpgradedDb u;
    Rule own;
    own.code = QStringLiteral("НК");
    own.article = QStringLiteral("139.1");
    own.title = QStringLiteral("Жалоба в вышестоящий налоговый орган");
    own.term = {1, Unit::Years};
    own.event = QStringLiteral("вынесение решения");
    const QString guid = addRule(u.db, own);
    const QList<Rule> all = allRules(u.db);
    // The list joins the shipped rules with the stored ones, so one added rule makes it longer by
    // one.
    QCOMPARE(all.size(), shippedRules().size() + 1);
    // The search ignores letter case and the "ст." between code and article: this finds code "НК",
    // article "139.1".
    const Rule *found = findRule(all, QStringLiteral("нк ст. 139.1"));
    QVERIFY(found);
    QCOMPARE(found->guid, guid);
    QCOMPARE(found->term.unit, Unit::Years);
    // A name already taken, shipped or stored, is refused.
    Rule clash = own;
    QVERIFY(refusal([&] { addRule(u.db, clash); }).contains(QStringLiteral("уже есть")));
    // The same title and term under a shipped rule's code and article are refused as well: the
    // code and article make the name.
    clash.code = QStringLiteral("ГПК");
    clash.article = QStringLiteral("321");
    QVERIFY(!refusal([&] { addRule(u.db, clash); }).isEmpty());
    removeRule(u.db, guid);
    QCOMPARE(allRules(u.db).size(), shippedRules().size());
}

// A deadline makes its task and a warning five working days earlier on the
// case; the view lists it until it is done, and the case without one.
void TestDeadlineCore::deadlineTasksAndTheirView() {
    UpgradedDb u;
    // The case number is the character at index 2 of the GUID, so {C1} becomes case 1 and is later
    // shown as "№ 1" with the plaintiff's name.
    for (const char *guid : {"{C1}", "{C2}"})
        u.db.exec(QStringLiteral("INSERT INTO job_ex (GUID, NumJobLayer, PlaintiffName) VALUES (?, ?, ?)"),
                  {QString::fromLatin1(guid), QStringLiteral("%1").arg(QString::fromLatin1(guid).mid(2, 1)),
                   QStringLiteral("Иванов")});
    const Rule *appeal = findRule(shippedRules(), QStringLiteral("ГПК 321"));
    const DeadlinePlan plan = planDeadline(ProductionCalendar::builtIn(), QStringLiteral("{C1}"), appeal->name(),
                                           appeal->caption(), d("2027-01-01"), appeal->term, kDefaultWarningDays);
    QCOMPARE(plan.deadlineText(), QStringLiteral("Апелляционная жалоба (ГПК ст. 321): последний день 01.02.2027"));
    // Monday 1 February less five working days: Monday 25 January.
    QCOMPARE(plan.warningDay, d("2027-01-25"));
    const CreatedTasks made = createDeadlineTasks(u.db, plan);
    // Dates and times are compared as stored text, the form that other readers of the table will
    // find.
    QCOMPARE(u.db.scalar(QStringLiteral("SELECT TaskDate FROM task WHERE GUID = ?"), {made.deadline}).toString(),
             QStringLiteral("2027-02-01"));
    QCOMPARE(u.db.scalar(QStringLiteral("SELECT TaskTime FROM task WHERE GUID = ?"), {made.warning}).toString(),
             QStringLiteral("09:00:00"));
    QCOMPARE(u.db.scalar(QStringLiteral("SELECT count(*) FROM task WHERE Job_fer = '{C1}' "
                                        "AND TaskComplite = 'Невыполнено'"))
                 .toInt(),
             2);
    // Each new task also leaves a row in the table of changes, so a deadline with its warning
    // makes two.
    QCOMPARE(u.db.scalar(QStringLiteral("SELECT count(*) FROM changes WHERE TableName = 'task'")).toInt(), 2);

    QList<OpenDeadline> open = openDeadlines(u.db);
    QCOMPARE(open.size(), 1); // the warning is no deadline of its own
    QCOMPARE(open[0].taskGuid, made.deadline);
    QCOMPARE(open[0].lastDay, d("2027-02-01"));
    QCOMPARE(open[0].caseName, QStringLiteral("№ 1 Иванов"));
    QList<CaseRef> without = casesWithoutDeadline(u.db);
    QCOMPARE(without.size(), 1);
    QCOMPARE(without[0].guid, QStringLiteral("{C2}"));

    // The mark on the task is what closes a deadline. Its case then counts as one without a
    // deadline, though the warning is still open, so both cases are listed.
    u.db.exec(QStringLiteral("UPDATE task SET TaskComplite = 'Выполнено' WHERE GUID = ?"), {made.deadline});
    QVERIFY(openDeadlines(u.db).isEmpty());
    QCOMPARE(casesWithoutDeadline(u.db).size(), 2);

    // A warning that would fall before the term starts is put on its first
    // day; none when there is no day before the last one.
    const Term two{2, Unit::Days};
    // The last day is 17 June, and five working days earlier would fall before the event; the
    // warning goes to 16 June, where the term starts.
    QCOMPARE(planDeadline(ProductionCalendar::builtIn(), QString(), QString(), QString(), d("2026-06-15"), two, 5)
                 .warningDay,
             d("2026-06-16"));
    // The one day of this term, 16 June, is both its start and its end. No earlier day is left for
    // a warning, and an invalid date says so.
    QVERIFY(!planDeadline(ProductionCalendar::builtIn(), QString(), QString(), QString(), d("2026-06-15"),
                          {1, Unit::Days}, 5)
                 .warningDay.isValid());
}

void TestDeadlineCore::dueTasksAnnouncedOncePerDay() {
    UpgradedDb u;
    const QDate today = d("2026-12-15");
    // Around 15 December: {T1} is overdue, {T2} is for today and {T3} for tomorrow. {T4} is two
    // days ahead and {T5} is done, so neither is due.
    const std::tuple<const char *, const char *, const char *> tasks[] = {
        {"{T1}", "2026-12-10", "Невыполнено"}, {"{T2}", "2026-12-15", "Невыполнено"},
        {"{T3}", "2026-12-16", "Невыполнено"}, {"{T4}", "2026-12-17", "Невыполнено"},
        {"{T5}", "2026-12-14", "Выполнено"},
    };
    for (const auto &[guid, day, mark] : tasks)
        u.db.exec(QStringLiteral("INSERT INTO task (GUID, TaskDate, TaskType, TaskComplite, Job_fer) "
                                 "VALUES (?, ?, 'Задача', ?, '')"),
                  {QString::fromLatin1(guid), QString::fromLatin1(day), QString::fromUtf8(mark)});
    const QList<DueTask> due = dueTasks(u.db, today);
    QCOMPARE(due.size(), 3);
    QCOMPARE(due[0].when, DueTask::Overdue);
    QCOMPARE(due[1].when, DueTask::Today);
    QCOMPARE(due[2].when, DueTask::Tomorrow);
    QCOMPARE(dueSummary(countDue(due)), QStringLiteral("Сроки: просрочено 1, сегодня 1, завтра 1"));

    // Empty text starts a record in which nothing has been announced yet.
    AnnouncedTasks announced = AnnouncedTasks::fromText(QString(), today);
    // takeFresh returns the tasks not yet announced that day and records them in the same step, so
    // the identical call below returns none.
    QCOMPARE(announced.takeFresh(due, today).size(), 3);
    QCOMPARE(announced.takeFresh(due, today).size(), 0);
    // The record survives a restart on the same day, not into the next.
    const QString stored = announced.toText();
    // The text form carries the day along with the tasks, which is why the same text silences them
    // today and not tomorrow.
    QCOMPARE(AnnouncedTasks::fromText(stored, today).takeFresh(due, today).size(), 0);
    QCOMPARE(AnnouncedTasks::fromText(stored, today.addDays(1)).takeFresh(due, today.addDays(1)).size(), 3);
    // The record also turns over without a restart: given the next day, the same object announces
    // the three tasks again.
    QCOMPARE(announced.takeFresh(due, today.addDays(1)).size(), 3);
}

// A task's urgency follows the term it is about: a warning whose own day
// has passed while its deadline is still ahead warns, it is not overdue; a
// deadline that ends today is critical; the warning of a term marked done is
// gone. Each person is reminded of their own tasks: a Юрист of their
// lawyer's cases, of cases nobody leads and of free tasks; a Бухгалтер of
// none.
void TestDeadlineCore::dueTasksFollowTheirTermAndPerson() {
    UpgradedDb u;
    const QDate today = d("2026-12-15");
    u.db.exec(QStringLiteral("INSERT INTO job_ex (GUID, NumJobLayer, Lawyer) VALUES ('{A}', 'A-1', 'Иванова'), "
                             "('{B}', 'B-1', 'Петров'), ('{C}', 'C-1', NULL)"));
    // In a warning, deadline holds the GUID of the deadline task it belongs to; an empty kind
    // marks an ordinary task.
    struct Row {
        const char *guid, *day, *mark, *caseGuid, *kind, *deadline;
    };
    // {W1} is a warning whose day has passed while {D1} is a week ahead; {W3} belongs to {D3},
    // which is done. {D2} ends today. {P1} is an ordinary task on a case with no lawyer, {P2} one
    // with no case at all.
    const Row rows[] = {
        {"{W1}", "2026-12-10", "Невыполнено", "{A}", "warning", "{D1}"},
        {"{D1}", "2026-12-22", "Невыполнено", "{A}", "deadline", ""},
        {"{D2}", "2026-12-15", "Невыполнено", "{B}", "deadline", ""},
        {"{W3}", "2026-12-12", "Невыполнено", "{B}", "warning", "{D3}"},
        {"{D3}", "2026-12-20", "Выполнено", "{B}", "deadline", ""},
        {"{P1}", "2026-12-14", "Невыполнено", "{C}", "", ""},
        {"{P2}", "2026-12-16", "Невыполнено", "", "", ""},
    };
    for (const Row &r : rows) {
        u.db.exec(QStringLiteral("INSERT INTO task (GUID, TaskDate, TaskType, TaskComplite, Job_fer) "
                                 "VALUES (?, ?, 'Задача', ?, ?)"),
                  {QString::fromLatin1(r.guid), QString::fromLatin1(r.day), QString::fromUtf8(r.mark),
                   QString::fromLatin1(r.caseGuid)});
        // Tests the first character, so ordinary tasks with an empty kind get no row in
        // deadline_task.
        if (*r.kind)
            u.db.exec(QStringLiteral("INSERT INTO deadline_task (GUID, Kind, Deadline) VALUES (?, ?, ?)"),
                      {QString::fromLatin1(r.guid), QString::fromLatin1(r.kind), QString::fromLatin1(r.deadline)});
    }
    // Joins the GUIDs in list order, so the comparisons check the order of the tasks as well as
    // their choice.
    auto guids = [](const QList<DueTask> &due) {
        QStringList out;
        for (const DueTask &t : due)
            out << t.guid;
        return out.join(QLatin1Char(' '));
    };

    const QList<DueTask> all = dueTasks(u.db, today);
    // Sorted by the tasks' own days: 10, 14, 15 and 16 December. {D1} is still a week away, {D3}
    // is done, and {W3} is dropped together with it.
    QCOMPARE(guids(all), QStringLiteral("{W1} {P1} {D2} {P2}"));
    const DueTask &warning = all[0];
    QCOMPARE(warning.when, DueTask::Ahead);
    // The day shown is that of {D1}, the deadline the warning points to, and not the warning's own
    // 10 December.
    QCOMPARE(warning.lastDay, d("2026-12-22"));
    QVERIFY(!warning.critical());
    QCOMPARE(notificationTitle(warning), QStringLiteral("Предупреждение: последний день 22.12.2026"));
    QCOMPARE(all[1].when, DueTask::Overdue);
    QVERIFY(all[1].critical());
    QCOMPARE(all[2].when, DueTask::Today);
    QVERIFY(all[2].critical());
    QCOMPARE(notificationTitle(all[2]), QStringLiteral("Сегодня последний день, 15.12.2026"));
    QCOMPARE(all[3].when, DueTask::Tomorrow);
    QVERIFY(!all[3].critical());
    // Warnings with the term still ahead have a count of their own and do not raise the number of
    // overdue tasks.
    QCOMPARE(dueSummary(countDue(all)), QStringLiteral("Сроки: просрочено 1, сегодня 1, завтра 1, предупреждений 1"));

    people::Person lawyer;
    lawyer.role = people::Role::Lawyer;
    // The name must equal the text in the Lawyer column of job_ex, as that is how cases are
    // matched to a person.
    lawyer.lawyerName = QStringLiteral("Иванова");
    people::Person accountant;
    accountant.role = people::Role::Accountant;
    people::Person head;
    head.role = people::Role::Head;
    // {D2} is left out because its case has another lawyer; {P1} and {P2} stay, the first for want
    // of a lawyer, the second for want of a case.
    QCOMPARE(guids(dueTasks(u.db, today, audienceOf(&lawyer))), QStringLiteral("{W1} {P1} {P2}"));
    QCOMPARE(guids(dueTasks(u.db, today, audienceOf(&accountant))), QString());
    QCOMPARE(guids(dueTasks(u.db, today, audienceOf(&head))), guids(all));
    // With no person given the list is not narrowed, just as for the head.
    QCOMPARE(guids(dueTasks(u.db, today, audienceOf(nullptr))), guids(all));
    // The first task is {W1}; the name comes from its case {A}, as the task row itself was
    // inserted without one.
    QCOMPARE(dueTasks(u.db, today, audienceOf(&lawyer))[0].lawyer, QStringLiteral("Иванова"));
}

QTEST_GUILESS_MAIN(TestDeadlineCore)
#include "test_deadlinecore.moc"
