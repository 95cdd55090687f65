/*
 * Checks that a running total of one dataset field follows the dataset as rows are inserted,
 * edited, cancelled, deleted and read again. A data row pairs a step with two expected totals. The
 * step runs on a freshly filled ledger, first with the total taken over every row, then over one
 * lawyer's rows, and afterwards the value, its text and the change signal are compared. The ledger
 * calculates the starting total before the step, so most steps test the following of changes, not
 * the first calculation.
 */
#include "data/dataset.h"
#include "support/testdb.h"
#include "widgets/core/footersum.h"
#include "widgets/core/gridformat.h"

#include <QtTest>

#include <functional>

using namespace vd;
using vd::ui::FooterSum;

namespace {

// Three payments (100.25 Иванова, 200.5 Петров, 300 Иванова) and a sum over
// them, either over every row or over Петров's rows only (a mapped view).
struct Ledger {
    vdtest::TempDb db;
    Database con;
    Dataset ds{QStringLiteral("qMain"), &con};
    bool mapped;
    // Declared last so that it is destroyed first: its callbacks read mapped and ds through this,
    // and it watches ds.
    FooterSum sum{{[this] { return mapped; },
                   [this](const std::function<void(int)> &f) {
                       const int lawyer = ds.fieldIndex(QStringLiteral("Lawyer"));
                       for (int r = 0; r < ds.rowCount(); ++r)
                           if (!mapped || ds.valueAt(r, lawyer).toString() == QStringLiteral("Петров"))
                               f(r);
                   }}};
    explicit Ledger(bool onlyPetrov) : mapped(onlyPetrov) {
        con.open(db.path());
        const double sums[] = {100.25, 200.5, 300.0};
        for (int i = 0; i < 3; ++i)
            db.raw().exec(QStringLiteral("insert into main (GUID, Lawyer, SummaPayment) values (?, ?, ?)"),
                          {newRecordGuid(), i % 2 ? QStringLiteral("Петров") : QStringLiteral("Иванова"), sums[i]});
        ds.setSql(QStringLiteral("select * from main"));
        ds.setUpdateTable(QStringLiteral("main"));
        ds.open();
        sum.setDataset(&ds);
        sum.setField(QStringLiteral("SummaPayment"));
        sum.recompute();
    }
    // Leaves the dataset in its edit state; the caller has to finish with post, cancel or remove.
    void setSum(int row, double value) {
        ds.setCurrentRow(row);
        ds.edit();
        ds.setValue(QStringLiteral("SummaPayment"), value);
    }
};

using Step = std::function<void(Ledger &)>;

} // namespace

Q_DECLARE_METATYPE(Step)

class TestFooterSum : public QObject {
    Q_OBJECT
private slots:
    void followsRowChanges_data();
    void followsRowChanges();
    void noFieldNoText();
};

void TestFooterSum::followsRowChanges_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<double>("all");    // over every row
    QTest::addColumn<double>("petrov"); // over Петров's rows
    QTest::newRow("as opened") << Step([](Ledger &) {}) << 600.75 << 200.5;
    QTest::newRow("insert, post") << Step([](Ledger &l) {
        l.ds.insert();
        l.ds.setValue(QStringLiteral("Lawyer"), QStringLiteral("Петров"));
        l.ds.setValue(QStringLiteral("SummaPayment"), 1000.0);
        l.ds.post();
    }) << 1600.75 << 1200.5;
    QTest::newRow("insert, cancel") << Step([](Ledger &l) {
        l.ds.insert();
        l.ds.setValue(QStringLiteral("SummaPayment"), 1000.0);
        l.ds.cancel();
    }) << 600.75 << 200.5;
    // The edited row's old value leaves the sum once, however often it is
    // changed before the post.
    QTest::newRow("edit twice, post") << Step([](Ledger &l) {
        // 600.75 - 200.5 + 1.5 = 401.75. The passing value 0.5 must leave no trace in the total.
        l.setSum(1, 0.5);
        l.ds.setValue(QStringLiteral("SummaPayment"), 1.5);
        l.ds.post();
    }) << 401.75 << 1.5;
    QTest::newRow("edit, cancel") << Step([](Ledger &l) {
        l.setSum(1, 7.0);
        l.ds.cancel();
    }) << 600.75 << 200.5;
    QTest::newRow("edit another row than the first current") << Step([](Ledger &l) {
        l.setSum(2, 0.0);
        l.ds.post();
    }) << 300.75 << 200.5;
    // The stored 200.5 has to leave the total, not the unposted 7: 600.75 - 200.5 = 400.25, and
    // nothing remains for Петров.
    QTest::newRow("delete an edited row") << Step([](Ledger &l) {
        l.setSum(1, 7.0);
        l.ds.remove();
    }) << 400.25 << 0.0;
    QTest::newRow("delete a browsed row") << Step([](Ledger &l) {
        l.ds.setCurrentRow(2);
        l.ds.remove();
    }) << 300.75 << 200.5;
    // Another workstation changed a row that is not current, deleted one and
    // added one; only those three are read again.
    QTest::newRow("rows read again") << Step([](Ledger &l) {
        // The GUIDs are read before the raw statements run, while the dataset still holds the old
        // rows. Afterwards 100.25 + 50 + 10 = 160.25 overall and 50 + 10 = 60 for Петров.
        const int guid = l.ds.fieldIndexOrThrow(QStringLiteral("GUID"));
        const QString changed = l.ds.valueAt(1, guid).toString();
        const QString gone = l.ds.valueAt(2, guid).toString();
        const QString added = newRecordGuid();
        l.db.raw().exec(QStringLiteral("update main set SummaPayment = 50 where GUID = ?"), {changed});
        l.db.raw().exec(QStringLiteral("delete from main where GUID = ?"), {gone});
        l.db.raw().exec(QStringLiteral("insert into main (GUID, Lawyer, SummaPayment) values (?, 'Петров', 10)"),
                        {added});
        l.ds.refreshRows({changed, gone, added});
    }) << 160.25 << 60.0;
    QTest::newRow("closed, recomputed") << Step([](Ledger &l) {
        l.ds.close();
        l.sum.recompute();
    }) << 0.0 << 0.0;
}

void TestFooterSum::followsRowChanges() {
    QFETCH(Step, step);
    QFETCH(double, all);
    QFETCH(double, petrov);
    for (const bool mapped : {false, true}) {
        Ledger l(mapped);
        // Created after the ledger has calculated its first total, so only signals caused by the
        // step are counted.
        QSignalSpy changed(&l.sum, &FooterSum::changed);
        step(l);
        const double expected = mapped ? petrov : all;
        // The amounts are multiples of a quarter, which binary doubles hold exactly, so adding and
        // subtracting leaves no residue. That matters where 0 is expected: the relative tolerance
        // of QCOMPARE accepts nothing but zero there.
        QCOMPARE(l.sum.value(), expected);
        QCOMPARE(l.sum.text(), vd::ui::formatAmount(expected));
        // A signal is demanded only when the total differs from the starting one; a step that ends
        // where it began may emit or not.
        if (expected != (mapped ? 200.5 : 600.75))
            QVERIFY(!changed.isEmpty());
    }
}

void TestFooterSum::noFieldNoText() {
    Ledger l(false);
    l.sum.setField(QString());
    l.sum.recompute();
    QCOMPARE(l.sum.text(), QString());
    QCOMPARE(l.sum.value(), 0.0);
    // A field the dataset lacks sums to nothing but still shows.
    l.sum.setField(QStringLiteral("NoSuchField"));
    l.sum.recompute();
    QCOMPARE(l.sum.text(), vd::ui::formatAmount(0));
}

QTEST_MAIN(TestFooterSum)
#include "test_footersum.moc"
