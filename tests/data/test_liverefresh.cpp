// Two workstations on one server database: what one commits reaches the
// other's datasets by itself, without disturbing an edit there, and a
// workstation's own writes are not read back.
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/liverefresh.h"
#include "data/schema.h"
#include "data/seed.h"
#include "data/sqltext.h"
#include "data/upgrade.h"
#include "support/pgserver.h"
#include "widgets/core/footersum.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace vd;

namespace {

const QDate kToday(2026, 6, 15);

// One statement the other workstation commits, the dataset of this one that
// must show it, and how to see that it does.
struct RemoteChange {
    const char *name;
    const char *sql;
    const char *dataset;
    const char *field;    // a field of the row with GUID `guid` after the change
    const char *expected; // its value
};

// The rows the changes address are made by prepare() below.
const RemoteChange kChanges[] = {
    {"update of a payment", R"(UPDATE "main" SET "Notes" = 'с другого места' WHERE "GUID" = '{R-MAIN}')", "qMain",
     "Notes", "с другого места"},
    {"new lawyer", R"(INSERT INTO "lawyers" ("GUID", "NameLawyer") VALUES ('{R-NEW}', 'Новый юрист'))", "qLawyers",
     "NameLawyer", "Новый юрист"},
    {"client seen through a join", R"(UPDATE "clients" SET "NameClient" = 'Переименован' WHERE "GUID" = '{R-CLIENT}')",
     "qPerson", "nameclient", "Переименован"},
    {"client in a filtered list", R"(UPDATE "clients" SET "IsClient" = true WHERE "GUID" = '{R-CLIENT}')",
     "qClientsOnly", "NameClient", "Клиент Р"},
};

} // namespace

class TestLiveRefresh : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    int m_databases = 0;

    // Two workstations over a fresh demo database: this one (a data module
    // with every dataset open) and the other (a bare connection).
    struct Pair {
        TDM dm;
        Database other;
        std::unique_ptr<QSignalSpy> refreshed;
    };
    std::unique_ptr<Pair> prepare() {
        const QString uri = m_server->createDatabase(QStringLiteral("l%1").arg(++m_databases));
        auto p = std::make_unique<Pair>();
        p->other.open(uri);
        p->other.exec(QStringLiteral("BEGIN"));
        seed::createSchema(p->other);
        seed::fillDemo(p->other, kToday);
        for (const UpgradeStep &step : upgradeSteps())
            if (!step.applied(p->other))
                step.apply(p->other);
        p->other.exec(QStringLiteral(R"(INSERT INTO "main" ("GUID", "Notes") VALUES ('{R-MAIN}', 'было'))"));
        p->other.exec(QStringLiteral(
            R"(INSERT INTO "clients" ("GUID", "NameClient", "IsClient") VALUES ('{R-CLIENT}', 'Клиент Р', false))"));
        p->other.exec(QStringLiteral(R"(INSERT INTO "job_ex" ("GUID", "NumJobLayer") VALUES ('{R-JOB}', 'Р-1'))"));
        p->other.exec(QStringLiteral(R"(INSERT INTO "cliens_ref_jobs" ("GUID", "ref_job", "ref_cliens") )"
                                     R"(VALUES ('{R-PARTY}', '{R-JOB}', '{R-CLIENT}'))"));
        p->other.exec(QStringLiteral("COMMIT"));
        p->dm.setDatabasePath(uri);
        p->dm.DataModuleCreate();
        p->dm.qJob_ex->locate(QStringLiteral("GUID"), QStringLiteral("{R-JOB}"));
        p->refreshed = std::make_unique<QSignalSpy>(&p->dm, &TDM::changedElsewhere);
        return p;
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
    }
    void cleanupTestCase() { m_server.reset(); }

    void remoteChangeReachesTheDataset_data();
    void remoteChangeReachesTheDataset();
    void currentRowKeptByGuid();
    void editHoldsTheRefreshUntilItEnds_data();
    void editHoldsTheRefreshUntilItEnds();
    void ownWritesAreNotReadBack();
    void changedRowsReadAlone_data();
    void changedRowsReadAlone();
    void noticesNameTheRows_data();
    void noticesNameTheRows();
    void upgradeReplacesTableNotices();
};

void TestLiveRefresh::remoteChangeReachesTheDataset_data() {
    QTest::addColumn<int>("change");
    for (int i = 0; i < int(std::size(kChanges)); ++i)
        QTest::newRow(kChanges[i].name) << i;
}

void TestLiveRefresh::remoteChangeReachesTheDataset() {
    QFETCH(int, change);
    const RemoteChange &c = kChanges[change];
    auto p = prepare();
    Dataset *ds = p->dm.byName(QString::fromLatin1(c.dataset));
    QVERIFY(ds);
    const QString field = QString::fromLatin1(c.field);
    auto shown = [&] {
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->valueAt(r, ds->fieldIndexOrThrow(field)).toString() == QString::fromUtf8(c.expected))
                return true;
        return false;
    };
    QVERIFY(!shown());
    p->other.exec(QString::fromUtf8(c.sql));
    QTRY_VERIFY(shown());
    QVERIFY(p->refreshed->count() >= 1);
    QVERIFY(p->refreshed->last().at(0).toStringList().contains(ds->name()));
}

// Rows before the current one vanish and the current row itself changes:
// the same payment stays current, with the other workstation's values.
void TestLiveRefresh::currentRowKeptByGuid() {
    auto p = prepare();
    Dataset &main = *p->dm.qMain;
    QVERIFY(main.locate(QStringLiteral("GUID"), QStringLiteral("{R-MAIN}")));
    const int before = main.currentRow();
    QVERIFY(before >= 2);
    const QString first = main.valueAt(0, main.fieldIndexOrThrow(QStringLiteral("GUID"))).toString();
    const QString second = main.valueAt(1, main.fieldIndexOrThrow(QStringLiteral("GUID"))).toString();
    p->other.exec(QStringLiteral("BEGIN"));
    p->other.exec(QStringLiteral(R"(DELETE FROM "main" WHERE "GUID" IN (?, ?))"), {first, second});
    p->other.exec(QStringLiteral(R"(UPDATE "main" SET "SummaPayment" = 777.77 WHERE "GUID" = '{R-MAIN}')"));
    p->other.exec(QStringLiteral("COMMIT"));
    QTRY_COMPARE(main.value(QStringLiteral("SummaPayment")).toDouble(), 777.77);
    QCOMPARE(main.value(QStringLiteral("GUID")).toString(), QStringLiteral("{R-MAIN}"));
    QCOMPARE(main.currentRow(), before - 2);
}

void TestLiveRefresh::editHoldsTheRefreshUntilItEnds_data() {
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("notesAfter");
    QTest::newRow("post") << true << QStringLiteral("моя правка");
    QTest::newRow("cancel") << false << QStringLiteral("было");
}

// An edit open on one dataset holds every refresh (a master's refresh would
// post or drop it): the typed value stays, and the other workstation's
// change shows as soon as the edit is posted or cancelled.
void TestLiveRefresh::editHoldsTheRefreshUntilItEnds() {
    QFETCH(bool, post);
    QFETCH(QString, notesAfter);
    auto p = prepare();
    LiveRefresh &live = p->dm.liveRefresh();
    live.setDelay(0);
    Dataset &main = *p->dm.qMain;
    QVERIFY(main.locate(QStringLiteral("GUID"), QStringLiteral("{R-MAIN}")));
    main.edit();
    main.setValue(QStringLiteral("Notes"), QStringLiteral("моя правка"));
    // One commit, so that both notices arrive together.
    p->other.exec(QStringLiteral("BEGIN"));
    p->other.exec(QStringLiteral(R"(UPDATE "lawyers" SET "Notes" = 'чужая правка')"));
    p->other.exec(QStringLiteral(R"(UPDATE "main" SET "SummaPayment" = 5 WHERE "GUID" <> '{R-MAIN}')"));
    p->other.exec(QStringLiteral("COMMIT"));
    // Both notices have arrived and their gathering is over: the refresh
    // waits for the edit.
    QTRY_VERIFY(live.isPending() && !live.isGathering());
    QCoreApplication::processEvents();
    QCOMPARE(p->refreshed->count(), 0);
    QCOMPARE(main.state(), DsState::Edit);
    QCOMPARE(main.value(QStringLiteral("Notes")).toString(), QStringLiteral("моя правка"));
    if (post)
        main.post();
    else
        main.cancel();
    QTRY_COMPARE(p->refreshed->count(), 1);
    const QStringList names = p->refreshed->at(0).at(0).toStringList();
    QVERIFY(names.contains(QStringLiteral("qLawyers")));
    QVERIFY(names.contains(QStringLiteral("qMain")));
    QCOMPARE(main.value(QStringLiteral("GUID")).toString(), QStringLiteral("{R-MAIN}"));
    QCOMPARE(main.value(QStringLiteral("Notes")).toString(), notesAfter);
    QCOMPARE(p->dm.qLawyers->value(QStringLiteral("Notes")).toString(), QStringLiteral("чужая правка"));
    QCOMPARE(
        main.valueAt(main.currentRow() == 0 ? 1 : 0, main.fieldIndexOrThrow(QStringLiteral("SummaPayment"))).toDouble(),
        5.0);
}

// A workstation's own post sends a notice too; only the other workstation's
// later change (which arrives after it) is read.
void TestLiveRefresh::ownWritesAreNotReadBack() {
    auto p = prepare();
    Dataset &main = *p->dm.qMain;
    QVERIFY(main.locate(QStringLiteral("GUID"), QStringLiteral("{R-MAIN}")));
    main.edit();
    main.setValue(QStringLiteral("Notes"), QStringLiteral("своя"));
    main.post();
    const quint64 mainRead = main.rowsRead();
    p->other.exec(QStringLiteral(R"(UPDATE "lawyers" SET "Notes" = 'маркер')"));
    QTRY_COMPARE(p->dm.qLawyers->value(QStringLiteral("Notes")).toString(), QStringLiteral("маркер"));
    QCOMPARE(p->refreshed->count(), 1);
    QCOMPARE(p->refreshed->at(0).at(0).toStringList(), QStringList{QStringLiteral("qLawyers")});
    QCOMPARE(main.rowsRead(), mainRead);
}

void TestLiveRefresh::changedRowsReadAlone_data() {
    QTest::addColumn<QStringList>("statements"); // each its own transaction unless in BEGIN … COMMIT
    QTest::addColumn<int>("rowsRead");           // rows qMain reads again; -1: the table whole
    QTest::addColumn<bool>("currentStays");      // else the next row takes the current one's place
    const QString insert =
        QStringLiteral(R"(INSERT INTO "main" ("GUID", "Notes", "SummaPayment") VALUES ('{N-%1}', 'новый', 1000.5))");
    QTest::newRow("insert") << QStringList{insert.arg(1)} << 1 << true;
    QTest::newRow("edit of another row") << QStringList{QStringLiteral(
                                                R"(UPDATE "main" SET "SummaPayment" = 12345 WHERE "GUID" = '{PREV}')")}
                                         << 1 << true;
    QTest::newRow("edit of the current row")
        << QStringList{QStringLiteral(
               R"(UPDATE "main" SET "SummaPayment" = 7, "Notes" = 'правка' WHERE "GUID" = '{CUR}')")}
        << 1 << true;
    QTest::newRow("delete of a row before the current one")
        << QStringList{QStringLiteral(R"(DELETE FROM "main" WHERE "GUID" = '{PREV}')")} << 0 << true;
    QTest::newRow("delete of the current row")
        << QStringList{QStringLiteral(R"(DELETE FROM "main" WHERE "GUID" = '{CUR}')")} << 0 << false;
    QStringList burst;
    for (int i = 0; i < 25; ++i)
        burst << insert.arg(i);
    burst << QStringLiteral(R"(UPDATE "main" SET "SummaPayment" = 1 WHERE "GUID" = '{PREV}')");
    QTest::newRow("burst of statements") << burst << 26 << true;
    QTest::newRow("one statement of more rows than a notice names")
        << QStringList{QStringLiteral(R"(UPDATE "main" SET "Notes" = 'все')")} << -1 << true;
    QStringList many{QStringLiteral("BEGIN")};
    for (int i = 0; i <= kRowsPerNotice; ++i)
        many << insert.arg(i);
    many << QStringLiteral("COMMIT");
    QTest::newRow("one transaction of more rows than a notice names") << many << -1 << true;
    QTest::newRow("truncate") << QStringList{QStringLiteral(R"(TRUNCATE "main")")} << -1 << false;
}

// A payment inserted, edited or deleted on the other workstation: this one
// reads only that row again, and shows the server's rows with their values,
// the rows it had in their order with new ones after them, the footer sum of
// them all and the same current payment. A change whose notice cannot name
// its rows reads the table whole.
void TestLiveRefresh::changedRowsReadAlone() {
    QFETCH(QStringList, statements);
    QFETCH(int, rowsRead);
    QFETCH(bool, currentStays);
    auto p = prepare();
    Dataset &main = *p->dm.qMain;
    ui::FooterSum sum({[] { return false; },
                       [&](const std::function<void(int)> &f) {
                           for (int r = 0; r < main.rowCount(); ++r)
                               f(r);
                       }});
    sum.setDataset(&main);
    sum.setField(QStringLiteral("SummaPayment"));
    // As a grid does: a reset of the rows sums them afresh.
    connect(&main, &Dataset::resetDone, &sum, &ui::FooterSum::recompute);
    const int guid = main.fieldIndexOrThrow(QStringLiteral("GUID"));
    main.setCurrentRow(main.rowCount() / 2);
    sum.recompute();
    const QString current = main.value(guid).toString();
    const int currentRow = main.currentRow();
    auto guids = [&] {
        QStringList out;
        for (int r = 0; r < main.rowCount(); ++r)
            out << main.valueAt(r, guid).toString();
        return out;
    };
    const QStringList before = guids();
    const quint64 readBefore = main.rowsRead();
    for (QString sql : statements)
        p->other.exec(
            sql.replace(QStringLiteral("{CUR}"), current).replace(QStringLiteral("{PREV}"), before.at(currentRow - 1)));

    // The server's rows as GUID -> notes and sum.
    QMap<QString, QString> server;
    Statement st(p->other, QStringLiteral(R"(select "GUID", "Notes", "SummaPayment" from "main")"));
    double serverSum = 0;
    while (st.step()) {
        server.insert(st.text(0), st.text(1) + QLatin1Char('|') + QString::number(st.value(2).toDouble()));
        serverSum += st.value(2).toDouble();
    }
    auto shown = [&] {
        QMap<QString, QString> rows;
        for (int r = 0; r < main.rowCount(); ++r)
            rows.insert(main.valueAt(r, guid).toString(),
                        main.valueAt(r, main.fieldIndexOrThrow(QStringLiteral("Notes"))).toString() + QLatin1Char('|') +
                            QString::number(
                                main.valueAt(r, main.fieldIndexOrThrow(QStringLiteral("SummaPayment"))).toDouble()));
        return rows;
    };
    QTRY_VERIFY(!p->refreshed->isEmpty() && shown() == server && !p->dm.liveRefresh().isPending());
    QCOMPARE(shown(), server);
    QVERIFY(p->refreshed->last().at(0).toStringList().contains(QStringLiteral("qMain")));
    if (rowsRead < 0) // read whole (once, or after some of the rows' notices)
        QVERIFY(main.rowsRead() - readBefore >= quint64(server.size()));
    else
        QCOMPARE(main.rowsRead() - readBefore, quint64(rowsRead));
    QVERIFY(qAbs(sum.value() - serverSum) < 0.005);
    if (currentStays)
        QCOMPARE(main.value(guid).toString(), current);
    else if (!server.isEmpty())
        QCOMPARE(main.currentRow(), currentRow);
    if (rowsRead >= 0) {
        // The rows kept stay in their order; new ones follow them.
        const QStringList after = guids();
        QStringList kept;
        for (const QString &g : before)
            if (server.contains(g))
                kept << g;
        QCOMPARE(after.mid(0, kept.size()), kept);
    }
}

void TestLiveRefresh::noticesNameTheRows_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("rows"); // empty: the table alone
    QTest::newRow("insert") << QStringLiteral(R"(INSERT INTO "lawyers" ("GUID") VALUES ('{L-1}'), ('{L-2}'))")
                            << QStringLiteral("lawyers") << QStringList{"{L-1}", "{L-2}"};
    QTest::newRow("update of a GUID") << QStringLiteral(
                                             R"(UPDATE "main" SET "GUID" = '{R-MAIN-2}' WHERE "GUID" = '{R-MAIN}')")
                                      << QStringLiteral("main") << QStringList{"{R-MAIN-2}", "{R-MAIN}"};
    QTest::newRow("delete") << QStringLiteral(R"(DELETE FROM "clients" WHERE "GUID" = '{R-CLIENT}')")
                            << QStringLiteral("clients") << QStringList{"{R-CLIENT}"};
    QTest::newRow("update of every row") << QStringLiteral(R"(UPDATE "main" SET "Notes" = 'все')")
                                         << QStringLiteral("main") << QStringList();
    QTest::newRow("truncate") << QStringLiteral(R"(TRUNCATE "task")") << QStringLiteral("task") << QStringList();
}

// The triggers name the rows a statement changed, or only its table when
// the rows would not fit one notice; a statement that changes nothing says
// nothing.
void TestLiveRefresh::noticesNameTheRows() {
    QFETCH(QString, sql);
    QFETCH(QString, table);
    QFETCH(QStringList, rows);
    auto p = prepare();
    Database third;
    third.open(p->dm.databasePath());
    ChangeListener listener(third);
    QSignalSpy spy(&listener, &ChangeListener::tableChanged);
    p->other.exec(QStringLiteral(R"(UPDATE "bills" SET "Notes" = 'нет' WHERE false)"));
    p->other.exec(sql);
    p->other.exec(QStringLiteral(R"(UPDATE "job_ex" SET "NumJobLayer" = 'маркер' WHERE "GUID" = '{R-JOB}')"));
    QTRY_VERIFY(!spy.isEmpty() && spy.last().at(0).toString() == QLatin1String("job_ex"));
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), table);
    QStringList named = spy.at(0).at(1).toStringList();
    named.sort();
    QCOMPARE(named, rows);
    QCOMPARE(spy.at(1).at(1).toStringList(), QStringList{QStringLiteral("{R-JOB}")});
}

// A server database of an earlier version sends only the tables' names: the
// listener hears those (every change reads the table whole); the upgrade
// step replaces its triggers, and the notices then name the rows.
void TestLiveRefresh::upgradeReplacesTableNotices() {
    const QString uri = m_server->createDatabase(QStringLiteral("l%1").arg(++m_databases));
    Database db;
    db.open(uri);
    db.exec(QStringLiteral(R"(CREATE TABLE "main" ("GUID" varchar(38) PRIMARY KEY, "Notes" varchar(255)))"));
    db.exec(QStringLiteral("CREATE FUNCTION \"vendrake_notify_change\"() RETURNS trigger LANGUAGE plpgsql AS $b$\n"
                           "BEGIN PERFORM pg_notify('vendrake_changes', TG_TABLE_NAME); RETURN NULL; END $b$"));
    db.exec(QStringLiteral("CREATE TRIGGER \"vendrake_changed\" AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON "
                           "\"main\" FOR EACH STATEMENT EXECUTE FUNCTION \"vendrake_notify_change\"()"));
    const QString insert = QStringLiteral(R"(INSERT INTO "main" ("GUID") VALUES (?))");
    auto heard = [&](const QString &guid) {
        Database listening;
        listening.open(uri);
        ChangeListener listener(listening);
        QSignalSpy spy(&listener, &ChangeListener::tableChanged);
        db.exec(insert, {guid});
        if (!spy.wait(5000) && spy.isEmpty())
            return QStringList{QStringLiteral("nothing heard")};
        QStringList out{spy.at(0).at(0).toString()};
        return out << spy.at(0).at(1).toStringList();
    };
    QVERIFY(!hasRowChangeNotices(db));
    QCOMPARE(heard(QStringLiteral("{A}")), QStringList{QStringLiteral("main")});
    // The step alone: the other tables of the schema are not there.
    const auto step = std::find_if(upgradeSteps().begin(), upgradeSteps().end(),
                                   [](const UpgradeStep &s) { return s.name.contains(QLatin1String("notices")); });
    QVERIFY(step != upgradeSteps().end());
    db.exec(QStringLiteral(R"(CREATE TABLE "lawyers" ("GUID" varchar(38) PRIMARY KEY))"));
    const QStringList tables{"clients", "task", "job_ex", "cliens_ref_jobs", "bills", "Correspondence"};
    for (const QString &t : tables)
        db.exec(QStringLiteral(R"(CREATE TABLE %1 ("GUID" varchar(38) PRIMARY KEY))").arg(quoteIdentifier(t)));
    step->apply(db);
    QVERIFY(hasRowChangeNotices(db));
    QVERIFY(step->applied(db));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from pg_trigger where tgname = 'vendrake_changed'")).toInt(), 0);
    QCOMPARE(heard(QStringLiteral("{B}")), (QStringList{QStringLiteral("main"), QStringLiteral("{B}")}));
}

QTEST_GUILESS_MAIN(TestLiveRefresh)
#include "test_liverefresh.moc"
