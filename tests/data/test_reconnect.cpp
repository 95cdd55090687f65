// A workstation whose server goes away and comes back: the session ended
// by the server, a full restart, two drops in a row, a commit whose answer
// never arrives, and a standby promoted in place of a stopped primary. Each
// time the data module connects again by itself, listens again, and shows
// what other workstations committed meanwhile; nothing typed is lost and
// nothing is stored twice.
#include "backup/core/serverdump.h"
#include "data/datamodule.h"
#include "data/transfer.h"
#include "support/cuttingproxy.h"
#include "support/pgserver.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace vd;

namespace {

const QDate kToday(2026, 6, 15);
const QString kGuid = QStringLiteral("GUID");
const QString kNotes = QStringLiteral("Notes");
const QString kSum = QStringLiteral("SummaPayment");

// The footer's sum of a payments dataset, in kopecks.
qint64 kopecks(Dataset &d) {
    double total = 0;
    const int f = d.fieldIndexOrThrow(kSum);
    for (int r = 0; r < d.rowCount(); ++r)
        total += d.valueAt(r, f).toDouble();
    return std::llround(total * 100);
}

qint64 serverKopecks(Database &db) {
    return db.scalar(QStringLiteral("select round(coalesce(sum(\"SummaPayment\"), 0) * 100)::bigint from \"main\""))
        .toLongLong();
}

// A payment committed by another workstation.
QString commitPayment(Database &db, double sum) {
    const QString guid = newRecordGuid();
    db.exec(QStringLiteral("INSERT INTO \"main\" (\"GUID\", \"SummaPayment\", \"Notes\") VALUES (?, ?, ?)"),
            {guid, sum, QStringLiteral("с другого места")});
    return guid;
}

int backendPid(TDM &dm) {
    return dm.Con().scalar(QStringLiteral("select pg_backend_pid()")).toInt();
}

} // namespace

class TestReconnect : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    int m_databases = 0;

    QString freshDatabase() {
        return m_server->createPracticeDatabase(QStringLiteral("r%1").arg(++m_databases), kToday);
    }
    static void connectTo(TDM &dm, const QString &uri) {
        dm.setDatabasePath(uri);
        dm.DataModuleCreate();
        dm.setRetryPauses(100, 800);
        dm.qMain->refresh();
    }
    static int stored(Database &db, const QString &guid) {
        return db.scalar(QStringLiteral("select count(*) from \"main\" where \"GUID\" = ?"), {guid}).toInt();
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
    }
    void cleanupTestCase() { m_server.reset(); }

    void serverComesBack_data();
    void serverComesBack();
    void commitAnswerLost_data();
    void commitAnswerLost();
    void copyInterrupted_data();
    void copyInterrupted();
    void restoreWhileSignedIn();
    void databaseDropped();
    void standbyTakesOver_data();
    void standbyTakesOver();
};

void TestReconnect::serverComesBack_data() {
    QTest::addColumn<int>("drops");
    QTest::addColumn<bool>("restart");
    QTest::newRow("session ended by the server") << 1 << false;
    QTest::newRow("two drops in a row") << 2 << false;
    QTest::newRow("full server restart") << 1 << true;
}

// The server ends this workstation's session (pg_terminate_backend, or a
// restart that ends every session): the data module sees it without
// running anything, counts down to its next try, refuses a write while the
// server is away (the edit kept), connects again by itself, and the
// payment another workstation commits afterwards reaches its sum.
void TestReconnect::serverComesBack() {
    QFETCH(int, drops);
    QFETCH(bool, restart);
    const QString uri = freshDatabase();
    TDM dm;
    connectTo(dm, uri);
    Dataset &payments = *dm.qMain;
    int pid = backendPid(dm);
    // The loss may be seen and mended within one pass of the event loop.
    int losses = 0;
    connect(&dm, &TDM::connectionStateChanged, this, [&] {
        if (dm.connectionLost())
            ++losses;
    });

    for (int drop = 0; drop < drops; ++drop) {
        losses = 0;
        if (!restart) {
            // The session ends; a new one of this workstation follows by
            // itself (nothing here runs a statement on it). The loss may be
            // mended before the status shows it: a refresh under way makes
            // the connection again at once.
            Database admin;
            admin.open(uri);
            QVERIFY(admin.scalar(QStringLiteral("select pg_terminate_backend(?)"), {pid}).toBool());
            QTRY_COMPARE_WITH_TIMEOUT(
                admin
                    .scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                           "and application_name = 'Vendrake' and pid not in (?, pg_backend_pid())"),
                            {pid})
                    .toInt(),
                1, 20000);
        } else {
            QVERIFY2(m_server->stop(), qPrintable(m_server->error()));
            QTRY_VERIFY_WITH_TIMEOUT(losses > 0, 10000);
            // While the server is down: a countdown, and a write refused
            // with the edit still open as typed.
            QVERIFY(dm.connectionLost());
            QVERIFY(dm.secondsToRetry() >= 0);
            const int row = payments.currentRow();
            payments.edit();
            payments.setValue(kNotes, QStringLiteral("набрано без сервера"));
            QVERIFY_THROWS_EXCEPTION(ConnectionLostError, payments.post());
            QVERIFY(payments.isEditing());
            QCOMPARE(payments.currentRow(), row);
            QCOMPARE(payments.value(kNotes).toString(), QStringLiteral("набрано без сервера"));
            payments.cancel();
            QTest::qWait(300); // a try or two fail meanwhile
            QVERIFY(dm.connectionLost());
            QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        }
        // Back by itself: nothing here runs a statement.
        QTRY_VERIFY_WITH_TIMEOUT(!dm.connectionLost(), 20000);
        const int now = backendPid(dm);
        QVERIFY(now != pid);
        pid = now;
    }

    Database other;
    other.open(uri);
    // It listens again: the pause of a whole re-read is over, and a
    // payment committed elsewhere reaches the sum.
    QTest::qWait(100);
    commitPayment(other, 4321.09);
    QTRY_COMPARE_WITH_TIMEOUT(kopecks(payments), serverKopecks(other), 10000);
    // Its session is the server's again, under the program's name.
    QCOMPARE(other
                 .scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = ? and "
                                        "application_name = 'Vendrake'"),
                         {pid})
                 .toInt(),
             1);
}

void TestReconnect::commitAnswerLost_data() {
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("reachedServer");
    QTest::newRow("new payment, commit lost on the way") << true << false;
    QTest::newRow("new payment, answer of the commit lost") << true << true;
    QTest::newRow("edit, commit lost on the way") << false << false;
    QTest::newRow("edit, answer of the commit lost") << false << true;
}

// The network fails as a payment's commit is sent: before it reaches the
// server (nothing stored) or after the server has committed it (stored,
// but the answer never comes). Either way the post fails as a lost
// connection with the edit open, and the user's next save stores it once:
// written when it was not, taken as saved when it was (no second row, no
// second change in the history, no conflict with itself).
void TestReconnect::commitAnswerLost() {
    QFETCH(bool, insert);
    QFETCH(bool, reachedServer);
    const QString uri = freshDatabase();
    vdtest::CuttingProxy proxy(m_server->port());
    QVERIFY(proxy.port() > 0);
    TDM dm;
    dm.Con().setPassword(vdtest::PgServer::password());
    QString proxied = uri;
    proxied.replace(QStringLiteral(":%1/").arg(m_server->port()), QStringLiteral(":%1/").arg(proxy.port()));
    connectTo(dm, proxied);
    Database check;
    check.open(uri);
    Dataset &a = *dm.qMain;

    QString guid;
    if (insert) {
        a.insert();
        guid = a.value(kGuid).toString();
        a.setValue(kSum, 2500.50);
    } else {
        guid = a.value(kGuid).toString();
        a.edit();
    }
    a.setValue(kNotes, QStringLiteral("сохранить один раз"));
    const int before = stored(check, guid);
    const auto history = [&] {
        return check.scalar(QStringLiteral("select count(*) from changes where recordguid = ?"), {guid}).toInt();
    };
    const int historyBefore = history();

    proxy.cutAt("COMMIT", reachedServer);
    QVERIFY_THROWS_EXCEPTION(ConnectionLostError, a.post());
    QVERIFY(proxy.hasCut());
    QVERIFY(a.isEditing());
    QCOMPARE(a.value(kNotes).toString(), QStringLiteral("сохранить один раз"));
    const bool storedNow =
        check
            .scalar(QStringLiteral("select count(*) from \"main\" where \"GUID\" = ? and \"Notes\" = ?"),
                    {guid, QStringLiteral("сохранить один раз")})
            .toInt() == 1;
    QCOMPARE(storedNow, reachedServer);

    QTRY_VERIFY_WITH_TIMEOUT(!dm.connectionLost(), 20000);
    QVERIFY(a.isEditing());
    a.post();
    QVERIFY(!a.isEditing());
    QCOMPARE(stored(check, guid), insert ? before + 1 : before);
    QCOMPARE(check.scalar(QStringLiteral("select \"Notes\" from \"main\" where \"GUID\" = ?"), {guid}).toString(),
             QStringLiteral("сохранить один раз"));
    QCOMPARE(history(), historyBefore + 1);
    // The row's version is the server's: the next edit is no conflict.
    a.edit();
    a.setValue(kNotes, QStringLiteral("и ещё раз"));
    a.post();
    QCOMPARE(kopecks(a), serverKopecks(check));
}

void TestReconnect::copyInterrupted_data() {
    QTest::addColumn<QByteArray>("cutAt");
    QTest::newRow("in the middle of the rows") << QByteArray("INSERT INTO \"main\"");
    QTest::newRow("as the commit is sent") << QByteArray("COMMIT");
}

// A copy into a server database whose connection breaks on the way (before
// the server has the commit) ends with a failure and leaves the target as
// it was: no table, no row.
void TestReconnect::copyInterrupted() {
    QFETCH(QByteArray, cutAt);
    const QString source = freshDatabase();
    const QString target = m_server->createDatabase(QStringLiteral("c%1").arg(++m_databases));
    vdtest::CuttingProxy proxy(m_server->port());
    QString proxied = target;
    proxied.replace(QStringLiteral(":%1/").arg(m_server->port()), QStringLiteral(":%1/").arg(proxy.port()));
    Database from, to;
    from.open(source);
    to.setPassword(vdtest::PgServer::password());
    to.open(proxied);
    proxy.cutAt(cutAt, false);
    QVERIFY_THROWS_EXCEPTION(ConnectionLostError, copyDatabase(from, to, true));
    QVERIFY(proxy.hasCut());
    Database check;
    check.open(target);
    QCOMPARE(
        check.scalar(QStringLiteral("select count(*) from pg_catalog.pg_tables where schemaname = 'public'")).toInt(),
        0);
}

// Another workstation restores a copy while this one is signed in: this
// one follows, showing the restored payments (the one added after the copy
// gone from its sum), without losing its connection.
void TestReconnect::restoreWhileSignedIn() {
    const QString uri = freshDatabase();
    TDM dm;
    connectTo(dm, uri);
    QTemporaryDir folder;
    const QDateTime when(kToday, QTime(12, 0));
    backup::testing::setToolSearch(backup::ToolSearch{{QStringLiteral("/usr/lib/postgresql/15/bin")}, {}});
    const auto tools = qScopeGuard([] { backup::testing::setToolSearch(std::nullopt); });
    const backup::DumpResult copy = backup::dumpServer(uri, {}, folder.path(), when);
    Database other;
    other.open(uri);
    const qint64 atCopy = serverKopecks(other);
    commitPayment(other, 777.77);
    QTRY_COMPARE(kopecks(*dm.qMain), serverKopecks(other));
    backup::restoreServer(copy.path, uri, {}, folder.path(), when.addDays(1));
    QCOMPARE(serverKopecks(other), atCopy);
    QTRY_COMPARE_WITH_TIMEOUT(kopecks(*dm.qMain), atCopy, 10000);
    QVERIFY(!dm.connectionLost());
}

// The database is dropped under a running workstation: it sees the
// connection go, keeps trying (in case the database comes back) with the
// server's reason at hand, refuses a write with the edit kept, and closes
// cleanly.
void TestReconnect::databaseDropped() {
    const QString uri = freshDatabase();
    const QString name = QStringLiteral("r%1").arg(m_databases);
    TDM dm;
    connectTo(dm, uri);
    Database admin;
    admin.open(m_server->uri(QStringLiteral("postgres")));
    admin.exec(QStringLiteral("DROP DATABASE \"%1\" WITH (FORCE)").arg(name));
    QTRY_VERIFY_WITH_TIMEOUT(dm.connectionLost(), 10000);
    QTRY_VERIFY(dm.lostReason().contains(QStringLiteral("does not exist")));
    QVERIFY(dm.connectionLost());
    QVERIFY(dm.qMain->isActive());
    dm.qMain->edit();
    dm.qMain->setValue(kNotes, QStringLiteral("набрано"));
    QVERIFY_THROWS_EXCEPTION(ConnectionLostError, dm.qMain->post());
    QCOMPARE(dm.qMain->value(kNotes).toString(), QStringLiteral("набрано"));
    dm.qMain->cancel();
    dm.Disconnect();
    QVERIFY(!dm.connectionLost());
}

void TestReconnect::standbyTakesOver_data() {
    QTest::addColumn<bool>("synchronous");
    QTest::newRow("synchronous standby") << true;
}

// A primary and a streaming standby, both in the workstation's address
// with target_session_attrs=read-write. Payments are committed, the primary
// dies at once, the standby is promoted: the workstation connects to it by
// itself, every committed payment is there, and its next change lands on
// the new primary.
void TestReconnect::standbyTakesOver() {
    QFETCH(bool, synchronous);
    vdtest::PgServer primary;
    QVERIFY2(primary.error().isEmpty(), qPrintable(primary.error()));
    const QString first = primary.createPracticeDatabase(QStringLiteral("failover"), kToday);
    QVERIFY2(primary.startStandby(synchronous), qPrintable(primary.error()));
    const QString both =
        QStringLiteral("postgresql://%1@127.0.0.1:%2,127.0.0.1:%3/failover?target_session_attrs=read-write")
            .arg(vdtest::PgServer::user())
            .arg(primary.port())
            .arg(primary.standbyPort());
    TDM dm;
    connectTo(dm, both);
    QCOMPARE(dm.Con().scalar(QStringLiteral("select inet_server_port()")).toInt(), primary.port());

    QStringList committed;
    {
        Database other;
        other.open(first);
        for (int i = 0; i < 20; ++i)
            committed << commitPayment(other, 100 + i);
    }
    // As a crash would: nothing is flushed or handed over at the end.
    QVERIFY2(primary.stop(true), qPrintable(primary.error()));
    QTRY_VERIFY_WITH_TIMEOUT(dm.connectionLost(), 10000);
    QVERIFY2(primary.promoteStandby(), qPrintable(primary.error()));
    QTRY_VERIFY_WITH_TIMEOUT(!dm.connectionLost(), 30000);

    QCOMPARE(dm.Con().scalar(QStringLiteral("select inet_server_port()")).toInt(), primary.standbyPort());
    Database promoted;
    promoted.open(both);
    for (const QString &guid : std::as_const(committed))
        QCOMPARE(stored(promoted, guid), 1);
    QTRY_COMPARE_WITH_TIMEOUT(kopecks(*dm.qMain), serverKopecks(promoted), 10000);

    Dataset &a = *dm.qMain;
    a.insert();
    const QString mine = a.value(kGuid).toString();
    a.setValue(kSum, 999.99);
    a.post();
    QCOMPARE(stored(promoted, mine), 1);
    QCOMPARE(kopecks(a), serverKopecks(promoted));
}

QTEST_GUILESS_MAIN(TestReconnect)
#include "test_reconnect.moc"
