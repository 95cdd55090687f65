#include "data/database.h"
#include "data/error.h"
#include "support/testdb.h"

#include <QtTest>

using vd::Database;
using vd::Transaction;
using Kind = vd::Transaction::Kind;

// The one transaction scope on a file: what is committed stays, what is not
// is undone, a nested write is undone alone, and no scope leaves a
// transaction open behind it.
class TestTransaction : public QObject {
    Q_OBJECT

    static void insert(Database &db, const char *guid) {
        db.exec(QStringLiteral("INSERT INTO task (GUID, TaskType) VALUES (?, 'x')"), {QString::fromLatin1(guid)});
    }
    static QString guids(vdtest::TempDb &file) {
        QStringList out;
        Database &raw = file.raw();
        vd::Statement st(raw, QStringLiteral("SELECT GUID FROM task ORDER BY GUID"));
        while (st.step())
            out << st.text(0);
        return out.join(QLatin1Char(' '));
    }

private slots:
    void scopes_data() {
        QTest::addColumn<int>("outerKind");
        QTest::addColumn<bool>("innerCommits");
        QTest::addColumn<bool>("outerCommits");
        QTest::addColumn<QString>("kept");
        QTest::newRow("write, both commit") << int(Kind::Write) << true << true << "{A} {B}";
        QTest::newRow("write, nested undone alone") << int(Kind::Write) << false << true << "{A}";
        QTest::newRow("write, outer undone") << int(Kind::Write) << true << false << "";
        QTest::newRow("nested outermost, both commit") << int(Kind::NestedWrite) << true << true << "{A} {B}";
        QTest::newRow("nested outermost, inner undone") << int(Kind::NestedWrite) << false << true << "{A}";
        QTest::newRow("nested outermost, outer undone") << int(Kind::NestedWrite) << true << false << "";
    }
    void scopes() {
        QFETCH(int, outerKind);
        QFETCH(bool, innerCommits);
        QFETCH(bool, outerCommits);
        QFETCH(QString, kept);
        vdtest::TempDb file;
        Database db;
        db.open(file.path());
        {
            Transaction outer(db, Kind(outerKind));
            insert(db, "{A}");
            {
                Transaction inner(db, Kind::NestedWrite);
                insert(db, "{B}");
                if (innerCommits)
                    inner.commit();
            }
            QVERIFY(db.inTransaction());
            if (outerCommits)
                outer.commit();
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(guids(file), kept);
    }

    // A write that fails inside the scope leaves nothing behind.
    void failedWriteIsUndone() {
        vdtest::TempDb file;
        Database db;
        db.open(file.path());
        try {
            Transaction tx(db, Kind::Write);
            insert(db, "{A}");
            db.exec(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
            tx.commit();
            QFAIL("a write into no table succeeded");
        } catch (const vd::Error &) {
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(guids(file), QString());
    }

    // A write scope takes the file's write lock at once: a second writer is
    // refused at its start, not halfway through.
    void writeLocksAtOnce() {
        vdtest::TempDb file;
        Database first, second;
        first.open(file.path());
        second.open(file.path());
        Transaction holding(first, Kind::Write);
        QVERIFY_THROWS_EXCEPTION(vd::Error, [&] { Transaction refused(second, Kind::Write); }());
        QVERIFY(!second.inTransaction());
        // Reads are not kept out.
        Transaction reading(second, Kind::Read);
        QCOMPARE(second.scalar(QStringLiteral("SELECT count(*) FROM task")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTransaction)
#include "test_transaction.moc"
