// Two workstations on one server database: what one commits reaches the
// other's datasets by itself, without disturbing an edit there, and a
// workstation's own writes are not read back.
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/liverefresh.h"
#include "data/schema.h"
#include "data/seed.h"
#include "support/pgserver.h"

#include <QSignalSpy>
#include <QtTest>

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
    void oneNoticePerStatement();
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
    p->other.exec(QStringLiteral(R"(UPDATE "lawyers" SET "Notes" = 'чужая правка')"));
    p->other.exec(QStringLiteral(R"(UPDATE "main" SET "SummaPayment" = 5 WHERE "GUID" <> '{R-MAIN}')"));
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

// The triggers send one notice per statement and table, whatever the rows:
// a bulk update of every payment is one notice, followed in order by the
// marker's.
void TestLiveRefresh::oneNoticePerStatement() {
    auto p = prepare();
    Database third;
    third.open(p->dm.databasePath());
    ChangeListener listener(third);
    QSignalSpy spy(&listener, &ChangeListener::tableChanged);
    p->other.exec(QStringLiteral(R"(UPDATE "main" SET "Notes" = 'все')"));
    p->other.exec(QStringLiteral(R"(DELETE FROM "task")"));
    p->other.exec(QStringLiteral(R"(UPDATE "Correspondence" SET "main_id" = "main_id")"));
    p->other.exec(QStringLiteral(R"(UPDATE "lawyers" SET "Notes" = 'маркер')"));
    QTRY_VERIFY(!spy.isEmpty() && spy.last().at(0).toString() == QLatin1String("lawyers"));
    QStringList tables;
    for (const auto &args : spy)
        tables << args.at(0).toString();
    QCOMPARE(tables, (QStringList{QStringLiteral("main"), QStringLiteral("task"), QStringLiteral("Correspondence"),
                                  QStringLiteral("lawyers")}));
}

QTEST_GUILESS_MAIN(TestLiveRefresh)
#include "test_liverefresh.moc"
