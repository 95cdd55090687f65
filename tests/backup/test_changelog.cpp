/*
 * Posts payments through a Dataset and checks what the history table holds afterwards. Nearly
 * every test starts from a Ledger, changes a payment through its dataset, then reads the result
 * through changelog::historyOf or through a second connection to the same file, which sees only
 * what was committed. The later tests go the other way: they bring a deleted payment back from its
 * record, turn a record into readable lines, and add the table to a file that lacks it. Records
 * are found by table name and GUID, so a test notes the GUID before it changes or removes the row.
 */
#include "data/changelog.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/upgrade.h"
#include "support/testdb.h"
#include "widgets/core/historytext.h"

#include <QJsonObject>
#include <QTest>

using namespace vd;

namespace {

// A payments dataset on a database with the history table (or without).
struct Ledger {
    // The test files are made as `create` makes them, with the history;
    // without it, the file is one made before the history existed.
    explicit Ledger(bool withHistory = true) : db(vdtest::TempDb::Demo) {
        // Dropped before con opens the file, so the connection under test never sees the table.
        if (!withHistory)
            db.raw().exec(QStringLiteral("DROP TABLE changes"));
        con.open(db.path());
        ds.setSql(QStringLiteral("select * from main"));
        ds.setUpdateTable(QStringLiteral("main"));
        // Tests read the current row right after this, so the demo data must hold at least one
        // payment.
        ds.open();
    }
    // Counts the records of every table, not just main. It needs the history table, so it is no
    // use on a Ledger(false).
    qint64 changes() { return db.scalar(QStringLiteral("select count(*) from changes")).toLongLong(); }
    // The order of these three matters: ds keeps a pointer to con, and con has the file of db
    // open. Members are destroyed in reverse, so the dataset goes first and the file last.
    vdtest::TempDb db;
    Database con;
    Dataset ds{QStringLiteral("qMain"), &con};
};

} // namespace

class TestChangeLog : public QObject {
    Q_OBJECT
private slots:
    // Each kind of post leaves one record with who, what, and the fields
    // before and after as stored.
    void postsAreRecorded_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("insert") << "insert";
        QTest::newRow("update") << "update";
        QTest::newRow("delete") << "delete";
    }
    void postsAreRecorded() {
        QFETCH(QString, action);
        Ledger l;
        // Read before the change, because afterwards the dataset no longer shows the old row. The
        // insert case replaces guid with its own.
        QString guid = l.ds.text(QStringLiteral("GUID"));
        const double oldSum = l.ds.value(QStringLiteral("SummaPayment")).toDouble();
        const QString payer = l.ds.text(QStringLiteral("ClientPayment"));
        if (action == QLatin1String("insert")) {
            guid = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
            l.ds.insert();
            l.ds.setValue(QStringLiteral("GUID"), guid);
            l.ds.setValue(QStringLiteral("SummaPayment"), 250.5);
            l.ds.setValue(QStringLiteral("DatePayment"), QDate(2026, 3, 4));
            l.ds.post();
        } else if (action == QLatin1String("update")) {
            l.ds.edit();
            l.ds.setValue(QStringLiteral("SummaPayment"), 250.5);
            l.ds.setValue(QStringLiteral("ClientPayment"), payer); // unchanged value: not recorded
            l.ds.post();
        } else {
            l.ds.remove();
        }
        const auto history = changelog::historyOf(l.con, QStringLiteral("main"), guid);
        // Exactly one also means that the demo data brings no history of its own for this record.
        QCOMPARE(history.size(), size_t(1));
        const changelog::Change &c = history.front();
        QCOMPARE(changelog::actionName(c.action), action);
        QCOMPARE(c.workstation, changelog::workstation());
        QCOMPARE(c.user, changelog::systemUser());
        QVERIFY(qAbs(c.when.secsTo(QDateTime::currentDateTime())) < 60);
        if (action == QLatin1String("insert")) {
            QVERIFY(c.before.isEmpty());
            QCOMPARE(c.after.value(QStringLiteral("SummaPayment")).toDouble(), 250.5);
            // The date went in as a QDate; the record holds it as ISO text.
            QCOMPARE(c.after.value(QStringLiteral("DatePayment")).toString(), QStringLiteral("2026-03-04"));
            QCOMPARE(c.after.value(QStringLiteral("GUID")).toString(), guid);
        } else if (action == QLatin1String("update")) {
            // Comparing whole objects proves that ClientPayment, set to the value it already had,
            // is on neither side. The demo sum must differ from 250.5, or it would count as
            // unchanged too.
            QCOMPARE(c.before, (QJsonObject{{QStringLiteral("SummaPayment"), oldSum}}));
            QCOMPARE(c.after, (QJsonObject{{QStringLiteral("SummaPayment"), 250.5}}));
        } else {
            QVERIFY(c.after.isEmpty());
            QCOMPARE(c.before.value(QStringLiteral("ClientPayment")).toString(), payer);
            QCOMPARE(c.before.value(QStringLiteral("SummaPayment")).toDouble(), oldSum);
        }
    }

    // A post that fails leaves neither the change nor a record; a record
    // that cannot be written takes the change back with it.
    void failedPostRecordsNothing_data() {
        QTest::addColumn<bool>("recordFails");
        QTest::newRow("the write fails") << false;
        QTest::newRow("the record fails") << true;
    }
    void failedPostRecordsNothing() {
        QFETCH(bool, recordFails);
        Ledger l;
        const QString existing = l.ds.text(QStringLiteral("GUID"));
        const qint64 payments = l.db.scalar(QStringLiteral("select count(*) from main")).toLongLong();
        // The trigger refuses each insert into changes, so the payment itself can be written and
        // only its record fails. That is the case where the change must be rolled back.
        if (recordFails)
            l.db.raw().exec(QStringLiteral("CREATE TRIGGER no_history BEFORE INSERT ON changes BEGIN SELECT "
                                           "RAISE(ABORT, 'history refused'); END"));
        l.ds.insert();
        // A GUID already in main makes the write itself fail; "{new}" is free, so that row gets as
        // far as the record.
        l.ds.setValue(QStringLiteral("GUID"), recordFails ? QStringLiteral("{new}") : existing);
        l.ds.setValue(QStringLiteral("SummaPayment"), 1.0);
        QVERIFY_THROWS_EXCEPTION(Error, l.ds.post());
        // After a failed post the dataset is still in its insert, with the input kept, which is
        // why cancel() has to come before the next edit().
        QVERIFY(l.ds.isEditing());
        QCOMPARE(l.changes(), 0);
        QCOMPARE(l.db.scalar(QStringLiteral("select count(*) from main")).toLongLong(), payments);
        // Nothing is left half open: a later post commits normally.
        l.ds.cancel();
        // Were the trigger left, the next post would fail as well. The drop runs on the other
        // connection, and SQLite allows one writer at a time, so it also depends on the failed
        // post having ended its transaction.
        if (recordFails)
            l.db.raw().exec(QStringLiteral("DROP TRIGGER no_history"));
        // cancel() must have returned to the row that was current before the insert, since the
        // check below looks for the note under the GUID in existing.
        l.ds.edit();
        l.ds.setValue(QStringLiteral("Notes"), QStringLiteral("после ошибки"));
        l.ds.post();
        QCOMPARE(l.changes(), 1);
        QCOMPARE(l.db.scalar(QStringLiteral("select Notes from main where GUID = ?"), {existing}).toString(),
                 QStringLiteral("после ошибки"));
    }

    // Without the table the program posts as before and has no history.
    void withoutTheTableNothingIsRecorded() {
        Ledger l(false);
        QVERIFY(!changelog::available(l.con));
        const QString guid = l.ds.text(QStringLiteral("GUID"));
        l.ds.edit();
        l.ds.setValue(QStringLiteral("SummaPayment"), 7.0);
        l.ds.post();
        l.ds.remove();
        QCOMPARE(l.db.scalar(QStringLiteral("select count(*) from main where GUID = ?"), {guid}).toLongLong(), 0);
        // A missing table gives an empty list here, not an exception.
        QVERIFY(changelog::historyOf(l.con, QStringLiteral("main"), guid).empty());
    }

    // A deleted payment comes back from the record of its deletion with
    // every field as it was, once.
    void deletedPaymentBroughtBack() {
        Ledger l;
        l.ds.last();
        const QString guid = l.ds.text(QStringLiteral("GUID"));
        QStringList fields;
        QVariantList was;
        // Values are read by f.name here and by f.column after the return, so for a writable field
        // both must lead to the same field.
        for (const FieldDef &f : l.ds.fields()) {
            if (!f.writable)
                continue;
            fields << f.column;
            was << l.ds.value(f.name);
        }
        l.ds.remove();
        auto history = changelog::historyOf(l.con, QStringLiteral("main"), guid);
        QCOMPARE(history.size(), size_t(1));
        changelog::bringBack(l.con, history.front());
        // bringBack writes through the connection, not through ds, so the dataset must be read
        // again before it can find the row.
        l.ds.refresh();
        QVERIFY(l.ds.locate(QStringLiteral("GUID"), guid));
        for (int i = 0; i < fields.size(); ++i)
            QCOMPARE(l.ds.value(fields[i]), was[i]);
        history = changelog::historyOf(l.con, QStringLiteral("main"), guid);
        QCOMPARE(history.size(), size_t(2));
        // The newest record comes first: the return was itself recorded as an insert, and the
        // deletion is now at the back.
        QCOMPARE(history.front().action, changelog::Action::Insert);
        // Both calls must throw: the deletion at the back is already undone, and the insert at the
        // front has no deletion to undo.
        QVERIFY_THROWS_EXCEPTION(Error, changelog::bringBack(l.con, history.back()));
        QVERIFY_THROWS_EXCEPTION(Error, changelog::bringBack(l.con, history.front()));
    }

    // The lines of a change name every field in words, also fields the
    // window has no column for, and show money with two decimals.
    void fieldLinesNameEveryField_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("lines");
        // Thousands are grouped with a no-break space, so 100500.5 is expected as 100, the space,
        // then 500,50. An ordinary space would fail the comparison.
        const QString nb = QString(QChar(0x00A0));
        QTest::newRow("insert") << int(changelog::Action::Insert)
                                << QStringList{"Идентификатор записи: {1}", "Заметки: новая",
                                               QStringLiteral("Сумма платежа: 100") + nb + QStringLiteral("500,50")};
        QTest::newRow("delete") << int(changelog::Action::Delete)
                                << QStringList{"Идентификатор записи: {1}", "Заметки: старая", "Сумма платежа: 7,00"};
        // The GUID is equal on both sides and is still listed: fieldLines shows whatever the
        // record holds. Leaving out unchanged values happens earlier, when the post is recorded.
        QTest::newRow("update") << int(changelog::Action::Update)
                                << QStringList{"Идентификатор записи: {1} → {1}", "Заметки: старая → новая",
                                               QStringLiteral("Сумма платежа: 7,00 → 100") + nb +
                                                   QStringLiteral("500,50")};
    }
    void fieldLinesNameEveryField() {
        QFETCH(int, action);
        QFETCH(QStringList, lines);
        changelog::Change c;
        c.action = changelog::Action(action);
        const QJsonObject before{{"GUID", "{1}"}, {"Notes", "старая"}, {"SummaPayment", 7.0}};
        const QJsonObject after{{"GUID", "{1}"}, {"Notes", "новая"}, {"SummaPayment", 100500.5}};
        // Gives the change the shape a real record has: an insert has no before, a delete has no
        // after, an update has both.
        if (c.action != changelog::Action::Insert)
            c.before = before;
        if (c.action != changelog::Action::Delete)
            c.after = after;
        // No captions from a window: the program's own names for the columns.
        QCOMPARE(history::fieldLines(c, {}), lines);
    }

    void upgradeIsIdempotent() {
        vdtest::TempDb db(vdtest::TempDb::Demo);
        // A file made before the history.
        db.raw().exec(QStringLiteral("DROP TABLE changes"));
        QVERIFY(!changelog::available(db.raw()));
        // upgradeDatabase returns the names of the steps it applied. The first step is the one
        // looked for, so a step put ahead of it would change what this line checks. The second run
        // below must apply nothing.
        QVERIFY(upgradeDatabase(db.raw()).contains(upgradeSteps().front().name));
        QVERIFY(changelog::available(db.raw()));
        QCOMPARE(upgradeDatabase(db.raw()), QStringList());
    }
};

// No window is opened, so a QCoreApplication is enough. The .moc include is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestChangeLog)
#include "test_changelog.moc"
