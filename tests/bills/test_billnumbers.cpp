#include "bills/core/billops.h"
#include "bills/core/invoice.h"
#include "data/billnumbers.h"
#include "data/datamodule.h"
#include "data/seed.h"
#include "data/storage.h"
#include "data/upgrade.h"
#include "support/pgserver.h"
#include "support/testdb.h"

#include <QtTest>

#include <future>
#include <memory>

using namespace vd;

namespace {

// A database of each engine made as the tool's `create` makes it.
struct Target {
    std::unique_ptr<vdtest::TempDb> file;
    QString uri;
    QString error; // why the server database could not be made
    QString path() const { return file ? file->path() : uri; }
};

} // namespace

class TestBillNumbers : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    int m_databases = 0;

    vdtest::PgServer &server() {
        if (!m_server)
            m_server = std::make_unique<vdtest::PgServer>();
        return *m_server;
    }
    Target made(const QString &engine) {
        Target t;
        if (engine == QLatin1String("file")) {
            t.file = std::make_unique<vdtest::TempDb>();
            return t;
        }
        t.error = server().error();
        if (!t.error.isEmpty())
            return t;
        t.uri = server().createPracticeDatabase(QStringLiteral("numbers%1").arg(++m_databases));
        Database db;
        db.open(t.uri);
        upgradeDatabase(db);
        return t;
    }

private slots:
    void engines_data() {
        QTest::addColumn<QString>("engine");
        QTest::newRow("file") << "file";
        QTest::newRow("server") << "server";
    }

    // New bills, copies and bills made on another connection each get a
    // number of their own; a deleted bill's number is never given again.
    void neverReused_data() { engines_data(); }
    void neverReused() {
        QFETCH(QString, engine);
        const Target t = made(engine);
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        TDM dm;
        dm.setDatabasePath(t.path());
        dm.DataModuleCreate();
        Dataset &qBill = *dm.qBill;
        const auto add = [&] {
            bills::addBill(qBill, QDate(2026, 12, 15), [] { return 1; });
            return bills::invoiceOfCurrentBill(qBill).number;
        };
        QCOMPARE(add(), QStringLiteral("1"));
        QCOMPARE(add(), QStringLiteral("2"));
        bills::deleteBill(qBill, [] { return true; });
        QCOMPARE(add(), QStringLiteral("3"));
        QVERIFY(qBill.locate(QStringLiteral("BillNumber"), 1));
        bills::copyBill(qBill);
        QCOMPARE(bills::invoiceOfCurrentBill(qBill).number, QStringLiteral("4"));
        // Another workstation's connection takes the next number.
        Database other;
        other.open(t.path());
        QCOMPARE(billnumbers::take(other), qint64(5));
        QCOMPARE(add(), QStringLiteral("6"));
        // The highest deleted too.
        bills::deleteBill(qBill, [] { return true; });
        QCOMPARE(add(), QStringLiteral("7"));
        Database check;
        check.open(t.path());
        QCOMPARE(check.scalar(QStringLiteral("select count(distinct \"BillNumber\") from \"bills\"")).toLongLong(),
                 qlonglong(4));
    }

    // On a server the number is handed out by the server: a workstation that
    // asks while another one's transaction holds a number waits and gets the
    // next one.
    void serverHandsOutEachNumberOnce() {
        const Target t = made(QStringLiteral("server"));
        QVERIFY2(t.error.isEmpty(), qPrintable(t.error));
        Database a;
        a.open(t.uri);
        a.exec(QStringLiteral("BEGIN"));
        const qint64 first = billnumbers::take(a);
        auto second = std::async(std::launch::async, [uri = t.uri] {
            Database b;
            b.open(uri);
            return billnumbers::take(b);
        });
        QVERIFY(second.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout);
        a.exec(QStringLiteral("COMMIT"));
        QCOMPARE(second.get(), first + 1);
    }

    // A database from before the stored numbers keeps the numbers its
    // invoices printed: on a file the row number; on a server (whose printed
    // number was the row's version, not kept) the order of the bills' dates.
    void upgradeKeepsNumbers_data() {
        QTest::addColumn<QString>("engine");
        // The bills are dated 3, 1 and 2 December; the second is deleted.
        QTest::addColumn<QList<qint64>>("numbers"); // of the first and the third
        QTest::addColumn<qint64>("next");
        QTest::newRow("file") << "file" << QList<qint64>{1, 3} << qint64(4);
        QTest::newRow("server") << "server" << QList<qint64>{2, 1} << qint64(3);
    }
    void upgradeKeepsNumbers() {
        QFETCH(QString, engine);
        QFETCH(QList<qint64>, numbers);
        QFETCH(qint64, next);
        // Made as the earlier version made it: the tables only.
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("old.db"));
        Database db;
        if (engine == QLatin1String("file")) {
            db.create(path);
        } else {
            const QString error = server().error();
            QVERIFY2(error.isEmpty(), qPrintable(error));
            path = server().createDatabase(QStringLiteral("old%1").arg(++m_databases));
            db.open(path);
        }
        seed::createSchema(db);
        const QStringList guids{newRecordGuid(), newRecordGuid(), newRecordGuid()};
        const QStringList dates{QStringLiteral("2026-12-03"), QStringLiteral("2026-12-01"),
                                QStringLiteral("2026-12-02")};
        for (int i = 0; i < 3; ++i)
            db.exec(QStringLiteral("insert into \"bills\" (\"GUID\", \"BillDate\", \"BillSumma\") values (?, ?, 1)"),
                    {guids[i], dates[i]});
        db.exec(QStringLiteral("delete from \"bills\" where \"GUID\" = ?"), {guids[1]});
        QVERIFY(!billnumbers::available(db));
        QVERIFY(upgradeDatabase(db).contains(QStringLiteral("invoice numbers (bills.BillNumber, table bill_numbers)")));
        QVERIFY(billnumbers::available(db));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(
                db.scalar(QStringLiteral("select \"BillNumber\" from \"bills\" where \"GUID\" = ?"), {guids[i * 2]})
                    .toLongLong(),
                numbers[i]);
        QCOMPARE(billnumbers::take(db), next);
        // Upgrading again changes nothing.
        QVERIFY(upgradeDatabase(db).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBillNumbers)
#include "test_billnumbers.moc"
