/*
 * Runs the vendrake-db program as a separate process and judges it by its exit code, its stderr
 * and the database it leaves behind. The tests start it through run(), then open the resulting
 * file with the program's own data classes and compare counts, column kinds and search hits.
 * VENDRAKE_BIN_DIR must name the folder that holds the built tool. The tests share no files: a
 * temporary folder made inside the test holds its database, so they can run alone or in any order.
 */
#include "data/database.h"
#include "data/datamodule.h"
#include "data/sqliteengine.h"
#include "search/core/searcher.h"
#include "search/core/searchindex.h"
#include "support/testdb.h"

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

class TestDbTool : public QObject {
    Q_OBJECT
    QString tool() const { return qEnvironmentVariable("VENDRAKE_BIN_DIR") + QStringLiteral("/vendrake-db"); }
    // Waits up to two minutes for the tool, then collects stderr, which QProcess has buffered by
    // that time. A crash comes back as -1, so it cannot pass for the exit code 0 that the success
    // tests compare with.
    int run(const QStringList &args, QByteArray *err = nullptr) {
        QProcess p;
        p.start(tool(), args);
        p.waitForFinished(120000);
        if (err)
            *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
private slots:
    void createsEveryColumnWithItsKind();
    void demoIsBelievable();
    void generate();
    void generatePeople();
    void upgradeMakesTheSearchIndex();
    void failures_data();
    void failures();
};

// Every column the program reads exists and is declared with the kind the
// data module expects.
void TestDbTool::createsEveryColumnWithItsKind() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.db"));
    // The child process inherits this mask. Under 022 a file made with the usual 0666 would end up
    // as 0644, so finding 0600 below shows that the tool narrows the mode itself and does not owe
    // it to a strict mask of the caller.
    const mode_t oldMask = ::umask(022);
    QCOMPARE(run({QStringLiteral("create"), path}), 0);
    ::umask(oldMask);
    // The new file is the user's alone.
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // The mask 0777 drops the file type bits from st_mode and leaves the permissions alone.
    QCOMPARE(unsigned(st.st_mode & 0777), 0600u);
    {
        // A new file gets the larger pages that documents are stored in.
        vd::Database db;
        db.open(path);
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA page_size")).toInt(), vd::kNewFilePageSize);
    }
    // The path has to be set before DataModuleCreate(), which opens the datasets checked below.
    vd::TDM dm;
    dm.setDatabasePath(path);
    dm.DataModuleCreate();
    // qMain: the nine columns of the ledger and the payment's bill; qBill: its
    // fourteen, the invoice number and the bill's lawyer; qJob_ex: its 55 and
    // the case's lawyer (upgrade steps).
    const QHash<QString, int> counts{{"qMain", 10},   {"qLawyers", 5}, {"qClients", 8},        {"qTask", 9},
                                     {"qJob_ex", 56}, {"qPerson", 5},  {"qCorrespondence", 8}, {"qBill", 16}};
    // An upgrade step that adds a column to one of these queries changes its count, so the table
    // above must change with it.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        QCOMPARE(dm.byName(it.key())->fieldCount(), it.value());
    // A column declared with a type the data module does not map would show up here as Other or
    // LongText; the failure message names it as dataset.field.
    for (vd::Dataset *d : dm.openOrder())
        for (const vd::FieldDef &f : d->fields())
            QVERIFY2(f.kind != vd::FieldKind::Other && f.kind != vd::FieldKind::LongText,
                     qPrintable(d->name() + QLatin1Char('.') + f.name));
    // The four kinds below are spot checks of columns whose declared type matters; the space in
    // "ISK_ taking" is part of the column's real name.
    QCOMPARE(dm.qJob_ex->field(dm.qJob_ex->fieldIndex(QStringLiteral("ISK_ taking"))).kind, vd::FieldKind::Date);
    QCOMPARE(dm.qClients->field(dm.qClients->fieldIndex(QStringLiteral("IsClient"))).kind, vd::FieldKind::Boolean);
    QCOMPARE(dm.qTask->field(dm.qTask->fieldIndex(QStringLiteral("TaskTime"))).kind, vd::FieldKind::Time);
    QCOMPARE(dm.qMain->field(dm.qMain->fieldIndex(QStringLiteral("BillGUID"))).kind, vd::FieldKind::Text);
    // A plain create leaves the tables empty; rows come only with --demo or generate.
    QCOMPARE(dm.qLawyers->rowCount(), 0);
}

// Checks the demo data for sense as well as size: exact counts where the set is fixed, lower
// bounds elsewhere, and references between tables that must all resolve.
void TestDbTool::demoIsBelievable() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.db"));
    QCOMPARE(run({QStringLiteral("create"), path, QStringLiteral("--demo")}), 0);
    vd::Database db;
    db.open(path);
    // The SQL passes through fromUtf8 because some queries hold Cyrillic literals.
    auto count = [&](const char *sql) { return db.scalar(QString::fromUtf8(sql)).toInt(); };
    QCOMPARE(count("select count(*) from lawyers"), 3);
    QVERIFY(count("select count(*) from clients") >= 15);
    QVERIFY(count("select count(*) from clients where IsClient = 0") > 0);
    QCOMPARE(count("select count(*) from job_ex"), 6);
    QCOMPARE(count("select count(distinct status) from cliens_ref_jobs"), 3);
    QCOMPARE(count("select count(*) from task"), 25);
    // A task that belongs to no case has an empty string in Job_fer, which is why the reference
    // check further down leaves '' out.
    QVERIFY(count("select count(*) from task where Job_fer = ''") > 0);
    QVERIFY(count("select count(*) from task where TaskComplite = 'Выполнено'") > 0);
    QCOMPARE(count("select count(*) from main"), 200);
    // In SQL a NULL Lawyer makes "not in" yield NULL, so such a row would not be counted; the
    // check is about names that match no lawyer.
    QCOMPARE(count("select count(*) from main where Lawyer not in (select NameLawyer from lawyers)"), 0);
    // Demo dates follow the day of creation. On 2026-03-04 the limit is 2024-03-03: two years back
    // and one more day of slack, since SQLite's 'now' is in UTC.
    QVERIFY(count("select count(*) from main where DatePayment < date('now', '-2 years', '-1 day')") == 0);
    // Parties, tasks and payers refer to rows that exist; a case names a
    // plaintiff and a respondent only from its parties.
    QCOMPARE(count("select count(*) from cliens_ref_jobs where ref_job not in (select GUID from job_ex) "
                   "or ref_cliens not in (select GUID from clients)"),
             0);
    QCOMPARE(count("select count(*) from task where Job_fer <> '' and Job_fer not in (select GUID from job_ex)"), 0);
    QCOMPARE(count("select count(*) from main where ClientPayment not in "
                   "(select NameClient from clients where IsClient = 1)"),
             0);
    // Bills of the clients, in roubles, some paid and some not.
    QVERIFY(count("select count(*) from bills") > 0);
    QCOMPARE(count("select count(*) from bills where Client not in (select NameClient from clients where IsClient = 1) "
                   "or BillCurrency <> 'RUB' or BillDate is null or BillSumma <= 0"),
             0);
    // SQLite gives a comparison as 1 or 0, so this asks for at least two different payment
    // statuses.
    QCOMPARE(count("select count(distinct BillStatusPayment) > 1 from bills"), 1);
    // The side table lists each party's name with its case and status. A case is counted as wrong
    // when its plaintiff or respondent is filled in but no party of that same case has the name in
    // that role; an empty or NULL name passes.
    QCOMPARE(
        count("with side(job, status, name) as (select p.ref_job, p.status, c.NameClient from cliens_ref_jobs p "
              "join clients c on c.GUID = p.ref_cliens) "
              "select count(*) from job_ex j where (coalesce(j.PlaintiffName, '') <> '' and j.PlaintiffName not in "
              "(select name from side where job = j.GUID and status = 'Истец')) "
              "or (coalesce(j.RespondentName, '') <> '' and j.RespondentName not in "
              "(select name from side where job = j.GUID and status = 'Ответчик'))"),
        0);
}

// Payments must be spread over all 20 lawyers and over more than 365 * 9 = 3285 days, the
// difference of two julianday() values being in days.
void TestDbTool::generate() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gen.db"));
    QCOMPARE(run({QStringLiteral("generate"), path, QStringLiteral("--payments"), QStringLiteral("500")}), 0);
    vdtest::TempDb check;
    vd::Database db;
    db.open(path);
    vd::Statement st(db, QStringLiteral("select count(*), count(distinct Lawyer), "
                                        "julianday(max(DatePayment)) - julianday(min(DatePayment)) from main"));
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), 500);
    QCOMPARE(st.int64(1), 20);
    QVERIFY(st.real(2) > 365 * 9);
}

void TestDbTool::generatePeople() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gen.db"));
    QCOMPARE(run({QStringLiteral("generate"), path, QStringLiteral("--payments"), QStringLiteral("50"),
                  QStringLiteral("--clients"), QStringLiteral("300"), QStringLiteral("--cases"), QStringLiteral("40")}),
             0);
    vd::Database db;
    db.open(path);
    // Four scalar subqueries make a single row, so one step() reads all the totals.
    vd::Statement st(db, QStringLiteral("select (select count(*) from clients), (select count(*) from job_ex), "
                                        "(select count(*) from cliens_ref_jobs), (select count(*) from "
                                        "search_index)"));
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), 300);
    QCOMPARE(st.int64(1), 40);
    QCOMPARE(st.int64(2), 80); // a plaintiff and a respondent each
    // Every record of every searched table is in the index.
    QCOMPARE(st.int64(3), 20 + 50 + 300 + 40 + 80);
}

// Takes the index away from a demo file, lets the tool put it back, and then checks that searches
// find both old rows and one inserted later.
void TestDbTool::upgradeMakesTheSearchIndex() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.db"));
    QCOMPARE(run({QStringLiteral("create"), path, QStringLiteral("--demo")}), 0);
    {
        vd::Database db; // a file as made before the index existed
        db.open(path);
        vd::search::dropIndex(db);
        QVERIFY(!vd::search::Searcher(db).indexed());
    }
    QCOMPARE(run({QStringLiteral("upgrade"), path}), 0);
    QCOMPARE(run({QStringLiteral("upgrade"), path}), 0); // a second run changes nothing
    vd::Database db;
    db.open(path);
    // Inserted by plain SQL after the upgrade, with no call to the search code, so the last check
    // shows that the index follows later writes.
    db.exec(QStringLiteral("insert into clients (GUID, NameClient) values ('{U}', 'Добавленный После')"));
    vd::search::Searcher s(db);
    QVERIFY(s.indexed());
    // The demo client is found as a client, in his case, as a party and as a payer.
    QStringList kinds;
    for (const vd::search::Hit &h : s.search(QStringLiteral("кузнецов игорь")).hits)
        kinds << vd::search::kindById(h.kind)->index->name;
    // Only the first hit of each kind stays, so the comparison covers the order in which the kinds
    // appear as well as which ones do.
    kinds.removeDuplicates();
    QCOMPARE(kinds, (QStringList{"clients", "cases", "parties", "payments"}));
    QCOMPARE(s.search(QStringLiteral("добавленный")).hits.size(), size_t(1));
}

// In the arguments "@" stands for the path of x.db in the test's folder; "existing" puts a file
// with other contents there first.
void TestDbTool::failures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("existing");
    QTest::newRow("refuses to overwrite") << QStringList{"create", "@"} << true;
    // Neither x.db nor the folder below it exists here, so the tool has nowhere to write.
    QTest::newRow("no such folder") << QStringList{"create", "@/missing/x.db"} << false;
    QTest::newRow("bad count") << QStringList{"generate", "@", "--payments", "many"} << false;
    QTest::newRow("unknown command") << QStringList{"drop", "@"} << false;
    // The payments count is valid, which leaves the negative number of clients as the only reason
    // to refuse.
    QTest::newRow("bad clients count") << QStringList{"generate", "@", "--payments", "1", "--clients", "-3"} << false;
    QTest::newRow("upgrade of no file") << QStringList{"upgrade", "@"} << false;
    // The file holds just the text "keep me", so it is there but is no SQLite database.
    QTest::newRow("upgrade of no database") << QStringList{"upgrade", "@"} << true;
}

// Whatever the cause, a refusal must exit with a non-zero code, print a single line, leave an
// existing file byte for byte as it was and leave no .part file beside the path.
void TestDbTool::failures() {
    QFETCH(QStringList, args);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.db"));
    if (existing) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    for (QString &a : args)
        a.replace(QLatin1Char('@'), path);
    QByteArray err;
    QVERIFY(run(args, &err) != 0);
    QCOMPARE(err.count('\n'), 1); // one clear line
    if (existing) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }
    QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
}

// Supplies main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestDbTool)
#include "test_dbtool.moc"
