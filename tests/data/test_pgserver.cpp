// The data layer on a real PostgreSQL server that this program starts for
// itself: datasets, the filter, copies both ways, conflicts between two
// workstations and connection failures.
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/seed.h"
#include "data/transfer.h"
#include "data/upgrade.h"
#include "payments/core/paymentfilter.h"
#include "reports/core/reportdata.h"
#include "support/pgserver.h"
#include "support/testdb.h"
#include "widgets/core/footersum.h"

#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <tuple>

using namespace vd;

namespace {

const QDate kToday(2026, 6, 15);

// Values that must survive every trip: empty text beside NULL, Cyrillic,
// kopecks, times to the second, date-times and a name with a blank.
void addAwkwardRows(Database &db) {
    db.exec(QStringLiteral("INSERT INTO \"main\" (\"GUID\", \"Notes\", \"ClientPayment\", \"SubjectPayment\", "
                           "\"Lawyer\", \"DatePayment\", \"TypePayment\", \"SummaPayment\", \"StatusPayment\") "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("{00000000-0000-0000-0000-0000000000A1}"), QStringLiteral(""), QVariant(),
             QStringLiteral("Ёлка «в кавычках» 'и' \"двойных\""), QStringLiteral("Иванов"),
             QStringLiteral("1999-12-31"), QVariant(), 1234567.89, QStringLiteral("")});
    db.exec(QStringLiteral("INSERT INTO \"main\" (\"GUID\", \"SummaPayment\", \"DatePayment\") VALUES (?, ?, ?)"),
            {QStringLiteral("{00000000-0000-0000-0000-0000000000A2}"), 0.01, QStringLiteral("2024-02-29")});
    db.exec(QStringLiteral("INSERT INTO \"task\" (\"GUID\", \"TaskDate\", \"TaskTime\", \"TaskType\", "
                           "\"DateTimeCreate\") VALUES (?, ?, ?, ?, ?)"),
            {QStringLiteral("{00000000-0000-0000-0000-0000000000A3}"), QStringLiteral("2026-01-01"),
             QStringLiteral("23:59:59"), QStringLiteral(""), QStringLiteral("2026-01-01 00:00:01")});
    db.exec(
        QStringLiteral("INSERT INTO \"job_ex\" (\"GUID\", \"ISK_ taking\", \"ISK_Summ\", \"ID_in_pellomir\") "
                       "VALUES (?, ?, ?, ?)"),
        {QStringLiteral("{00000000-0000-0000-0000-0000000000A4}"), QStringLiteral("2020-05-05"), 0.07, qlonglong(-7)});
}

// Every field definition and every value of every dataset of two data
// modules, side by side. Fields are matched by name: a column an upgrade
// step adds may stand at another place in a database made another way (a
// copy makes its tables as `create` does, the demo fills a column first).
void compareModules(TDM &a, TDM &b) {
    for (Dataset *da : a.openOrder()) {
        Dataset *db = b.byName(da->name());
        QCOMPARE(db->fieldCount(), da->fieldCount());
        QVector<int> other(da->fieldCount());
        for (int f = 0; f < da->fieldCount(); ++f) {
            const FieldDef &x = da->field(f);
            other[f] = db->fieldIndex(x.name);
            QVERIFY2(other[f] >= 0, qPrintable(da->name() + QLatin1Char('.') + x.name));
            const FieldDef &y = db->field(other[f]);
            const QString where = QStringLiteral("%1.%2: kind %3/%4, width %5/%6, writable %7/%8")
                                      .arg(da->name(), x.name)
                                      .arg(int(x.kind))
                                      .arg(int(y.kind))
                                      .arg(x.width)
                                      .arg(y.width)
                                      .arg(x.writable)
                                      .arg(y.writable);
            QVERIFY2(x.kind == y.kind && x.width == y.width && x.writable == y.writable, qPrintable(where));
        }
        QCOMPARE(db->rowCount(), da->rowCount());
        for (int r = 0; r < da->rowCount(); ++r)
            for (int f = 0; f < da->fieldCount(); ++f)
                QVERIFY2(da->valueAt(r, f) == db->valueAt(r, other[f]),
                         qPrintable(QStringLiteral("%1 row %2 field %3: %4 vs %5")
                                        .arg(da->name())
                                        .arg(r)
                                        .arg(da->field(f).name, da->valueAt(r, f).toString(),
                                             db->valueAt(r, other[f]).toString())));
    }
}

} // namespace

class TestPgServer : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    int m_databases = 0;

    // A fresh server database with the tables (and the demo practice).
    QString freshDatabase(bool demo) {
        return m_server->createPracticeDatabase(QStringLiteral("t%1").arg(++m_databases), demo ? kToday : QDate());
    }
    QString tool() const { return qEnvironmentVariable("VENDRAKE_BIN_DIR") + QStringLiteral("/vendrake-db"); }
    int runTool(const QStringList &args, QByteArray *err = nullptr) {
        QProcess p;
        p.start(tool(), args);
        p.waitForFinished(120000);
        if (err)
            *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void copiesBothWaysKeepingEveryValue();
    void copyRefusesATargetWithRows();
    void datasetWritesOnTheServer();
    void filterAndCasesQueries();
    void footerSumEqualsServerSum();
    void reportsMatchTheFile();
    void conflicts_data();
    void conflicts();
    void reloadTakesTheOtherChange();
    void connectionFailures_data();
    void connectionFailures();
    void missingPasswordAsksForOne();
    void toolOnServer();
};

void TestPgServer::initTestCase() {
    m_server = std::make_unique<vdtest::PgServer>();
    QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
}

void TestPgServer::cleanupTestCase() {
    m_server.reset();
}

// File -> server -> file: the data modules over all three read the same
// fields (kind, width) and the same values, and the tallies agree.
void TestPgServer::copiesBothWaysKeepingEveryValue() {
    vdtest::TempDb file(vdtest::TempDb::Demo);
    addAwkwardRows(file.raw());
    const QString uri = freshDatabase(false);
    {
        Database from, to;
        from.open(file.path());
        to.open(uri);
        const QVector<TableTally> tally = copyDatabase(from, to);
        QCOMPARE(tally, tallyTables(from));
    }
    QTemporaryDir dir;
    const QString back = dir.filePath(QStringLiteral("back.db"));
    {
        Database from, to;
        from.open(uri);
        to.create(back);
        copyDatabase(from, to, true);
    }
    TDM original, server, roundTrip;
    original.setDatabasePath(file.path());
    server.setDatabasePath(uri);
    roundTrip.setDatabasePath(back);
    for (TDM *dm : {&original, &server, &roundTrip}) {
        dm->DataModuleCreate();
        // The ledger is read on demand at connect: read it all.
        dm->qMain->last();
    }
    compareModules(original, server);
    compareModules(original, roundTrip);
    // Empty text and NULL stay apart on the server.
    Database check;
    check.open(uri);
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from \"main\" where \"Notes\" = ''")),
             file.scalar(QStringLiteral("select count(*) from main where Notes = ''")));
    QCOMPARE(check
                 .scalar(QStringLiteral("select \"SummaPayment\"::text from \"main\" where \"GUID\" = ?"),
                         {QStringLiteral("{00000000-0000-0000-0000-0000000000A1}")})
                 .toString(),
             QStringLiteral("1234567.89"));
}

void TestPgServer::copyRefusesATargetWithRows() {
    const QString uri = freshDatabase(true);
    vdtest::TempDb file(vdtest::TempDb::Demo);
    Database from, to;
    from.open(file.path());
    to.open(uri);
    const QVector<TableTally> before = tallyTables(to);
    QVERIFY_THROWS_EXCEPTION(Error, copyDatabase(from, to));
    QCOMPARE(tallyTables(to), before);
}

// Insert, edit and delete through the data module land on the server, and
// the row versions follow each write (a second edit of the same row works).
void TestPgServer::datasetWritesOnTheServer() {
    const QString uri = freshDatabase(true);
    TDM dm;
    dm.setDatabasePath(uri);
    dm.DataModuleCreate();
    Database check;
    check.open(uri);
    auto stored = [&](const QString &guid) {
        return check.scalar(QStringLiteral("select \"NameLawyer\" from \"lawyers\" where \"GUID\" = ?"), {guid});
    };
    // Rows written in one transaction share their version: the rows are
    // still told apart (a grid's bookmark) and each carries its version.
    QSet<qint64> ids;
    dm.qMain->last();
    for (int r = 0; r < dm.qMain->rowCount(); ++r) {
        ids.insert(dm.qMain->rowIdAt(r));
        QVERIFY(dm.qMain->rowVersionAt(r) != 0);
    }
    QCOMPARE(ids.size(), dm.qMain->rowCount());
    QCOMPARE(dm.qMain->rowVersionAt(0), dm.qMain->rowVersionAt(1));
    Dataset &ds = *dm.qLawyers;
    const int before = ds.rowCount();
    ds.insert();
    ds.setValue(QStringLiteral("NameLawyer"), QStringLiteral("Новикова Ирина"));
    ds.post();
    const QString guid = ds.value(QStringLiteral("GUID")).toString();
    QCOMPARE(stored(guid).toString(), QStringLiteral("Новикова Ирина"));
    for (const QString &name : {QStringLiteral("Первая правка"), QStringLiteral("Вторая правка")}) {
        ds.edit();
        ds.setValue(QStringLiteral("NameLawyer"), name);
        ds.post();
        QCOMPARE(stored(guid).toString(), name);
    }
    QVERIFY(ds.value(QStringLiteral("DateTimeEditing")).toDateTime().isValid());
    ds.refresh();
    QCOMPARE(ds.value(QStringLiteral("GUID")).toString(), guid);
    ds.remove();
    QVERIFY(!stored(guid).isValid());
    QCOMPARE(ds.rowCount(), before);
    // A boolean written through the dataset reads back as one.
    Dataset &clients = *dm.qClients;
    clients.insert();
    clients.setValue(QStringLiteral("IsClient"), true);
    clients.setValue(QStringLiteral("NameClient"), QStringLiteral("Новый клиент"));
    clients.post();
    dm.qClientsOnly->refresh();
    QVERIFY(dm.qClientsOnly->locate(QStringLiteral("NameClient"), QStringLiteral("Новый клиент")));
}

// The ledger filter and the case datasets (parties follow the current case)
// give on the server what the server's own count says.
void TestPgServer::filterAndCasesQueries() {
    const QString uri = freshDatabase(true);
    TDM dm;
    dm.setDatabasePath(uri);
    dm.DataModuleCreate();
    Database check;
    check.open(uri);
    QStringList lawyers;
    for (int i = 0; i < dm.qLawyers->rowCount(); ++i)
        lawyers << dm.qLawyers->valueAt(i, dm.qLawyers->fieldIndex(QStringLiteral("NameLawyer"))).toString();
    struct Case {
        QStringList lawyers;
        std::optional<payments::DateRange> range;
        std::optional<QString> status;
    };
    const QString status = check.scalar(QStringLiteral("select \"StatusPayment\" from \"main\" limit 1")).toString();
    const payments::DateRange year{QDate(kToday.year(), 1, 1), QDate(kToday.year(), 12, 31)};
    for (const Case &c : {Case{lawyers, std::nullopt, std::nullopt}, Case{lawyers.mid(0, 1), year, std::nullopt},
                          Case{lawyers, year, status}}) {
        QVERIFY(payments::runFilter(*dm.qMain, c.lawyers, c.range, c.status));
        const payments::FilterQuery q = payments::buildFilterQuery(c.lawyers, c.range, c.status, Dialect::PostgreSQL);
        Statement st(check, QStringLiteral("select count(*) from (%1) q").arg(q.sql));
        for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
            st.bindNamed(it.key(), it.value());
        QVERIFY(st.step());
        QCOMPARE(qlonglong(dm.qMain->rowCount()), st.int64(0));
        QVERIFY(dm.qMain->rowCount() > 0);
    }
    int parties = 0;
    for (int i = 0; i < dm.qJob_ex->rowCount(); ++i) {
        dm.qJob_ex->setCurrentRow(i);
        parties += dm.qPerson->rowCount();
        for (int p = 0; p < dm.qPerson->rowCount(); ++p)
            QCOMPARE(dm.qPerson->valueAt(p, 1), dm.qJob_ex->value(QStringLiteral("GUID")));
    }
    QCOMPARE(qlonglong(parties), check.scalar(QStringLiteral("select count(*) from \"cliens_ref_jobs\"")).toLongLong());
    QVERIFY(parties > 0);
    QCOMPARE(dm.qPerson->field(4).name.toLower(), QStringLiteral("nameclient"));
}

// Amounts whose binary sum drifts (0.1 and 0.2, many kopecks) sum in the
// footer to exactly what the server's sum() says.
void TestPgServer::footerSumEqualsServerSum() {
    const QString uri = freshDatabase(true);
    Database db;
    db.open(uri);
    for (int i = 0; i < 300; ++i)
        db.exec(QStringLiteral("INSERT INTO \"main\" (\"GUID\", \"SummaPayment\") VALUES (?, ?)"),
                {newRecordGuid(), (i % 3 == 0) ? 0.1 : (i % 3 == 1 ? 0.2 : 99999.99)});
    TDM dm;
    dm.setDatabasePath(uri);
    dm.DataModuleCreate();
    dm.qMain->last();
    ui::FooterSum sum({[] { return false; },
                       [&](const std::function<void(int)> &f) {
                           for (int r = 0; r < dm.qMain->rowCount(); ++r)
                               f(r);
                       }});
    sum.setDataset(dm.qMain);
    sum.setField(QStringLiteral("SummaPayment"));
    sum.recompute();
    const qint64 server =
        db.scalar(QStringLiteral("select (sum(\"SummaPayment\") * 100)::bigint from \"main\"")).toLongLong();
    QCOMPARE(qRound64(sum.value() * 100), server);
}

void TestPgServer::conflicts_data() {
    QTest::addColumn<bool>("otherDeletes");
    QTest::addColumn<bool>("iDelete");
    QTest::newRow("edit after the other's edit") << false << false;
    QTest::newRow("edit after the other's delete") << true << false;
    QTest::newRow("delete after the other's edit") << false << true;
}

// Two workstations read the same payment; the other one writes first. My
// write is refused with a ConflictError that says whether the row is still
// there, nothing of mine is written and my edit stays open; writing over
// the other change then works when the row exists.
void TestPgServer::conflicts() {
    QFETCH(bool, otherDeletes);
    QFETCH(bool, iDelete);
    const QString uri = freshDatabase(true);
    TDM mine, other;
    for (TDM *dm : {&mine, &other}) {
        dm->setDatabasePath(uri);
        dm->DataModuleCreate();
    }
    Dataset &a = *mine.qMain;
    Dataset &b = *other.qMain;
    a.first();
    const QString guid = a.value(QStringLiteral("GUID")).toString();
    QVERIFY(b.locate(QStringLiteral("GUID"), guid));
    if (otherDeletes) {
        b.remove();
    } else {
        b.edit();
        b.setValue(QStringLiteral("Notes"), QStringLiteral("чужая правка"));
        b.post();
    }
    Database check;
    check.open(uri);
    auto notes = [&] {
        return check.scalar(QStringLiteral("select \"Notes\" from \"main\" where \"GUID\" = ?"), {guid}).toString();
    };
    try {
        if (iDelete) {
            a.remove();
        } else {
            a.edit();
            a.setValue(QStringLiteral("Notes"), QStringLiteral("моя правка"));
            a.post();
        }
        QFAIL("the write was not refused");
    } catch (const ConflictError &e) {
        QCOMPARE(e.rowStillExists(), !otherDeletes);
        QVERIFY(e.message().contains(QStringLiteral("другом рабочем месте")));
    }
    QCOMPARE(a.value(QStringLiteral("GUID")).toString(), guid);
    if (!otherDeletes)
        QCOMPARE(notes(), QStringLiteral("чужая правка"));
    QCOMPARE(a.isEditing(), !iDelete);
    if (otherDeletes)
        return;
    if (iDelete) {
        a.removeOverwriting();
        QCOMPARE(check.scalar(QStringLiteral("select count(*) from \"main\" where \"GUID\" = ?"), {guid}).toInt(), 0);
    } else {
        QCOMPARE(a.value(QStringLiteral("Notes")).toString(), QStringLiteral("моя правка"));
        a.postOverwriting();
        QCOMPARE(notes(), QStringLiteral("моя правка"));
        // Now the other workstation's copy is the stale one.
        b.edit();
        b.setValue(QStringLiteral("Notes"), QStringLiteral("ещё одна"));
        QVERIFY_THROWS_EXCEPTION(ConflictError, b.post());
    }
}

// "Take the other change": the edit is dropped and the row read again; a
// row the other deleted leaves the dataset.
void TestPgServer::reloadTakesTheOtherChange() {
    const QString uri = freshDatabase(true);
    TDM mine, other;
    for (TDM *dm : {&mine, &other}) {
        dm->setDatabasePath(uri);
        dm->DataModuleCreate();
    }
    Dataset &a = *mine.qLawyers;
    Dataset &b = *other.qLawyers;
    const QString guid = a.value(QStringLiteral("GUID")).toString();
    QVERIFY(b.locate(QStringLiteral("GUID"), guid));
    b.edit();
    b.setValue(QStringLiteral("NameLawyer"), QStringLiteral("Переименован"));
    b.post();
    a.edit();
    a.setValue(QStringLiteral("NameLawyer"), QStringLiteral("Моё имя"));
    QVERIFY_THROWS_EXCEPTION(ConflictError, a.post());
    QVERIFY(a.reloadCurrentRow());
    QVERIFY(!a.isEditing());
    QCOMPARE(a.value(QStringLiteral("NameLawyer")).toString(), QStringLiteral("Переименован"));
    // The reloaded row carries the new version: editing it now works.
    a.edit();
    a.setValue(QStringLiteral("Notes"), QStringLiteral("после перечитывания"));
    a.post();
    const int rows = a.rowCount();
    b.refresh();
    QVERIFY(b.locate(QStringLiteral("GUID"), guid));
    b.remove();
    QVERIFY(!a.reloadCurrentRow());
    QCOMPARE(a.rowCount(), rows - 1);
}

void TestPgServer::connectionFailures_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("password in the URI") << "postgresql://vdadmin:secret@127.0.0.1:%1/%2"
                                         << ""
                                         << "содержит пароль";
    QTest::newRow("password as a parameter") << "postgresql://vdadmin@127.0.0.1:%1/%2?password=secret"
                                             << ""
                                             << "содержит пароль";
    QTest::newRow("wrong host") << "postgresql://vdadmin@no-such-host.invalid:%1/%2"
                                << ""
                                << "no-such-host.invalid";
    QTest::newRow("wrong password") << "postgresql://vdadmin@127.0.0.1:%1/%2"
                                    << "wrong"
                                    << "password authentication failed";
    QTest::newRow("missing table") << "postgresql://vdadmin@127.0.0.1:%1/%2"
                                   << ""
                                   << "\"lawyers\" does not exist";
}

// Each failure is one message that says what is wrong (never the password),
// and nothing is written: the database stays without tables.
void TestPgServer::connectionFailures() {
    QFETCH(QString, uri);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const QString name = QStringLiteral("e%1").arg(++m_databases);
    const QString admin = m_server->createDatabase(name);
    TDM dm;
    dm.Con().setPassword(password);
    dm.setDatabasePath(uri.arg(m_server->port()).arg(name));
    try {
        dm.DataModuleCreate();
        QFAIL("the connection was not refused");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY(!e.message().contains(QStringLiteral("secret")));
    }
    QVERIFY(dm.openOrder().front()->isActive() == false);
    Database check;
    check.open(admin);
    QCOMPARE(
        check.scalar(QStringLiteral("select count(*) from pg_catalog.pg_tables where schemaname = 'public'")).toInt(),
        0);
}

// Without ~/.pgpass and without a password the connection asks for one:
// the caller gets a typed error it can answer with setPassword.
void TestPgServer::missingPasswordAsksForOne() {
    const QString uri = freshDatabase(false);
    const QByteArray saved = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", "/nonexistent/pgpass");
    Database db;
    bool asked = false;
    try {
        db.open(uri);
    } catch (const PasswordRequiredError &) {
        asked = true;
    }
    db.setPassword(vdtest::PgServer::password());
    db.open(uri);
    qputenv("PGPASSFILE", saved);
    QVERIFY(asked);
    QVERIFY(db.isOpen());
}

// The tool makes a server database, refuses to make it twice, generates a
// ledger, and copies the server to a file and back to another server
// database (which it then refuses to copy into again).
void TestPgServer::toolOnServer() {
    const QString demo = m_server->createDatabase(QStringLiteral("tool_demo"));
    QByteArray err;
    QVERIFY2(runTool({QStringLiteral("create"), demo, QStringLiteral("--demo")}, &err) == 0, err.constData());
    QCOMPARE(runTool({QStringLiteral("create"), demo}, &err), 1);
    QVERIFY2(err.contains("refusing"), err.constData());
    const QString generated = m_server->createDatabase(QStringLiteral("tool_gen"));
    QCOMPARE(runTool({QStringLiteral("generate"), generated, QStringLiteral("--payments"), QStringLiteral("1234")}), 0);
    Database g;
    g.open(generated);
    QCOMPARE(g.scalar(QStringLiteral("select count(*) from \"main\"")).toInt(), 1234);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("copy.db"));
    QCOMPARE(runTool({QStringLiteral("copy"), demo, file}, &err), 0);
    const QString empty = freshDatabase(false);
    QCOMPARE(runTool({QStringLiteral("copy"), file, empty}, &err), 0);
    QCOMPARE(runTool({QStringLiteral("copy"), file, empty}, &err), 1);
    QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("уже содержит записи")), err.constData());
    Database a, b;
    a.open(demo);
    b.open(empty);
    QCOMPARE(tallyTables(b), tallyTables(a));
}

QTEST_GUILESS_MAIN(TestPgServer)

// The reports' sums come from the engine; on a server copy of a file they
// must be the same, to the kopeck. Both are made as the tool makes them
// (every upgrade step), with a payment made from a bill, whose link the copy
// keeps, and a payment without a date.
void TestPgServer::reportsMatchTheFile() {
    vdtest::TempDb file(vdtest::TempDb::Demo);
    upgradeDatabase(file.raw());
    const QString client = QStringLiteral("Клиент с двумя счетами"), subject = QStringLiteral("Договор");
    const QString november = newRecordGuid(), december = newRecordGuid();
    for (const auto &[guid, date, sum] : {std::tuple{november, QStringLiteral("2026-05-01"), 2000.0},
                                          std::tuple{december, QStringLiteral("2026-06-01"), 3000.0}})
        file.raw().exec(QStringLiteral("insert into bills (GUID, Client, BillSubject, BillDate, BillSumma, "
                                       "BillStatusPayment) values (?, ?, ?, ?, ?, 'Не оплачено')"),
                        {guid, client, subject, date, sum});
    file.raw().exec(QStringLiteral("insert into main (GUID, ClientPayment, SubjectPayment, DatePayment, SummaPayment, "
                                   "StatusPayment, Lawyer, BillGUID) values (?, ?, ?, '2026-06-10', 3000, "
                                   "'Оплачено', 'Иванов', ?)"),
                    {newRecordGuid(), client, subject, december});
    file.raw().exec(QStringLiteral("insert into main (GUID, ClientPayment, SummaPayment, Lawyer) "
                                   "values (?, 'Без даты', 111.5, 'Иванов')"),
                    {newRecordGuid()});
    const QString uri = freshDatabase(false);
    Database server;
    server.open(uri);
    // Made as create and every upgrade step make it: the link is there.
    QVERIFY(hasPaymentBillLink(server));
    QCOMPARE(upgradeDatabase(server), QStringList());
    {
        Database from;
        from.open(file.path());
        copyDatabase(from, server);
    }
    QCOMPARE(server.scalar(QStringLiteral("select \"BillGUID\" from \"main\" where \"ClientPayment\" = ?"), {client})
                 .toString(),
             december);
    const auto kopecks = [](double v) { return qRound64(v * 100); };
    for (const auto bucket : {reports::Bucket::Month, reports::Bucket::Quarter, reports::Bucket::Year}) {
        const reports::LawyerRevenue a = reports::lawyerRevenue(file.raw(), {}, bucket);
        const reports::LawyerRevenue b = reports::lawyerRevenue(server, {}, bucket);
        QCOMPARE(b.lawyers, a.lawyers);
        QCOMPARE(b.periods, a.periods);
        QCOMPARE(b.periodCaptions.last(), reports::undatedCaption());
        QCOMPARE(kopecks(b.total), kopecks(a.total));
        QVERIFY(a.total > 0);
    }
    const reports::ClientRevenue ca = reports::clientRevenue(file.raw(), {});
    const reports::ClientRevenue cb = reports::clientRevenue(server, {});
    QCOMPARE(cb.rows.size(), ca.rows.size());
    for (size_t i = 0; i < ca.rows.size(); ++i) {
        QCOMPARE(cb.rows[i].client, ca.rows[i].client);
        QCOMPARE(kopecks(cb.rows[i].sum), kopecks(ca.rows[i].sum));
    }
    const reports::Debts da = reports::debts(file.raw(), {}, kToday);
    const reports::Debts db = reports::debts(server, {}, kToday);
    QCOMPARE(db.rows.size(), da.rows.size());
    QCOMPARE(db.totals.size(), da.totals.size());
    for (size_t i = 0; i < da.totals.size(); ++i)
        QCOMPARE(kopecks(db.totals[i].total), kopecks(da.totals[i].total));
    for (size_t i = 0; i < da.rows.size(); ++i) {
        QCOMPARE(db.rows[i].client, da.rows[i].client);
        QCOMPARE(db.rows[i].currency, da.rows[i].currency);
        QCOMPARE(kopecks(db.rows[i].credit), kopecks(da.rows[i].credit));
        for (int age = 0; age < 4; ++age)
            QCOMPARE(kopecks(db.rows[i].aged[age]), kopecks(da.rows[i].aged[age]));
    }
    // The December bill is paid by its own payment; November's stays owed.
    const auto owed = std::find_if(db.rows.begin(), db.rows.end(), [&](const auto &r) { return r.client == client; });
    QVERIFY(owed != db.rows.end());
    QCOMPARE(owed->total, 2000.0);
    QCOMPARE(owed->aged[1], 2000.0); // 45 days on 15.06.2026
    QStringList sa = reports::paymentStatuses(file.raw(), {}), sb = reports::paymentStatuses(server, {});
    sa.sort();
    sb.sort();
    QCOMPARE(sb, sa);
    sa = reports::billPaymentStatuses(file.raw(), {});
    sb = reports::billPaymentStatuses(server, {});
    sa.sort();
    sb.sort();
    QCOMPARE(sb, sa);
}

#include "test_pgserver.moc"
