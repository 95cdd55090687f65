/*
 * Feeds host lists and whole connection addresses to the vd functions and compares the answers
 * with fixed tables. The first pair of slots settles whether a host list stays on this machine and
 * which mode follows from that; the second starts from a full address and adds the influence of
 * PGSSLMODE. That variable belongs to the whole process, so the slots share it and it is cleared
 * before each row.
 */
#include "data/pgengine.h"
#include "data/serverhosts.h"

#include <QSysInfo>
#include <QtTest>

// Which addresses lead to this machine, and the TLS mode a connection adds
// when its address names none.
class TestServerHosts : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each data row, so a mode set by one row, or inherited from the
    // shell, does not reach the next.
    void init() { qunsetenv("PGSSLMODE"); }

    void thisMachine_data() {
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<bool>("local");
        QTest::newRow("socket (no host)") << "" << true;
        QTest::newRow("socket folder") << "/var/run/postgresql" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("loopback 127/8") << "127.0.0.2" << true;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("IPv6 loopback in brackets with port") << "[::1]:5433" << true;
        QTest::newRow("IPv4-mapped loopback") << "::ffff:127.0.0.1" << true;
        QTest::newRow("name of another machine") << "db.office" << false;
        QTest::newRow("address of another machine") << "10.200.1.7" << false;
        QTest::newRow("name that starts like localhost") << "localhost.example.com" << false;
        // One host elsewhere makes the whole list count as remote, since the connection may end up
        // there.
        QTest::newRow("one of two hosts elsewhere") << "localhost,db.office" << false;
        QTest::newRow("both hosts here") << "127.0.0.1:5432,localhost:5433" << true;
        QTest::newRow("this machine's own name") << QSysInfo::machineHostName() << true;
    }
    void thisMachine() {
        QFETCH(QString, hosts);
        QFETCH(bool, local);
        QCOMPARE(vd::isThisMachine(hosts), local);
        QCOMPARE(vd::defaultSslMode(hosts), local ? QStringLiteral("prefer") : QStringLiteral("verify-full"));
    }

    // The mode a connection adds: only where neither the address nor
    // PGSSLMODE names one.
    void tlsModeAdded_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QString>("added");
        QTest::newRow("another machine") << "postgresql://db.office/vd" << QByteArray() << "verify-full";
        QTest::newRow("host given as an option") << "postgresql:///vd?host=db.office" << QByteArray() << "verify-full";
        QTest::newRow("this machine") << "postgresql://127.0.0.1:5432/vd" << QByteArray() << "";
        QTest::newRow("mode named in the address") << "postgresql://db.office/vd?sslmode=require" << QByteArray() << "";
        QTest::newRow("mode named by PGSSLMODE") << "postgresql://db.office/vd" << QByteArray("disable") << "";
    }
    void tlsModeAdded() {
        QFETCH(QString, uri);
        QFETCH(QByteArray, env);
        QFETCH(QString, added);
        // An empty env leaves the variable unset, which is not the same as setting it to an empty
        // value.
        if (!env.isEmpty())
            qputenv("PGSSLMODE", env);
        const QString mode = vd::tlsModeFor(uri);
        // An empty expectation also accepts "prefer", the default for this machine.
        if (added.isEmpty())
            QVERIFY2(mode.isEmpty() || mode == QLatin1String("prefer"), qPrintable(mode));
        else
            QCOMPARE(mode, added);
    }
};

QTEST_GUILESS_MAIN(TestServerHosts)
#include "test_serverhosts.moc"
