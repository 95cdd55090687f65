/*
 * Tests for DatasetModel, the item model that shows an open Dataset in a view. Most tests build a
 * Fixture with three payment rows in a temporary database, change either the dataset or the model,
 * and compare what the other side reports. Two of the tables pass the change as a function, so one
 * test body serves many edit sequences. Other tests cover the display and check forms of stored
 * values, edits made through the model, and a change or loss of the dataset being shown.
 */
#include "data/dataset.h"
#include "support/testdb.h"
#include "widgets/core/gridformat.h"
#include "widgets/datasetmodel.h"
#include "widgets/dialogs.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <functional>

using namespace vd;
using vd::ui::DatasetModel;

namespace {

// Member order matters: ds holds a pointer to con, and con opens the file that db provides.
// Members are destroyed in reverse order, so the dataset goes first and the temporary database
// last.
struct Fixture {
    vdtest::TempDb db;
    Database con;
    Dataset ds{QStringLiteral("qMain"), &con};
    Fixture() {
        con.open(db.path());
        // The loop index gives known values: rows 0, 1 and 2 get the sums 1000.5, 2001 and 3001.5,
        // and the dates 1 to 3 March. Later tests count on these figures.
        for (int i = 0; i < 3; ++i)
            db.raw().exec(QStringLiteral("insert into main (GUID, ClientPayment, DatePayment, SummaPayment) "
                                         "values (?, ?, ?, ?)"),
                          {newRecordGuid(), QStringLiteral("Клиент %1").arg(i),
                           QStringLiteral("2024-03-0%1").arg(i + 1), 1000.5 * (i + 1)});
        ds.setSql(QStringLiteral("select * from main"));
        ds.setUpdateTable(QStringLiteral("main"));
        ds.open();
    }
};

} // namespace

// Qt Test runs the private slots and pairs a test with its table by name: the table slot is the
// test's name plus _data. Renaming one without the other breaks the pair.
class TestDatasetModel : public QObject {
    Q_OBJECT
private slots:
    void followsEveryChange_data();
    void followsEveryChange();
    void displayForms_data();
    void displayForms();
    void setDataEditsAndReportsErrors();
    void untouchedNewRowIsDropped_data();
    void untouchedNewRowIsDropped();
    void switchesAndSurvivesItsDataset();
};

using Step = std::function<void(Fixture &)>;
// Table cells travel through QVariant, so a function type must be registered as a metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Step)

void TestDatasetModel::followsEveryChange_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("rows");
    // The expected 10 is the number of fields that "select *" yields for main, so a column added
    // to that table changes these rows.
    QTest::addColumn<int>("columns");
    QTest::newRow("insert") << Step([](Fixture &f) { f.ds.insert(); }) << 4 << 10;
    QTest::newRow("insert, post") << Step([](Fixture &f) {
        f.ds.insert();
        f.ds.setValue(QStringLiteral("ClientPayment"), QStringLiteral("Новый"));
        f.ds.post();
    }) << 4 << 10;
    // Starts from the last of the three rows, so the cancelled insert is not at the top of the
    // list. The count must return from 4 to 3.
    QTest::newRow("insert, cancel") << Step([](Fixture &f) {
        f.ds.setCurrentRow(2);
        f.ds.insert();
        f.ds.cancel();
    }) << 3 << 10;
    QTest::newRow("edit, post") << Step([](Fixture &f) {
        f.ds.edit();
        f.ds.setValue(QStringLiteral("SummaPayment"), 5.0);
        f.ds.post();
    }) << 3 << 10;
    QTest::newRow("edit, cancel") << Step([](Fixture &f) {
        f.ds.edit();
        f.ds.setValue(QStringLiteral("SummaPayment"), 5.0);
        f.ds.cancel();
    }) << 3 << 10;
    QTest::newRow("delete last") << Step([](Fixture &f) {
        f.ds.last();
        f.ds.remove();
    }) << 2 << 10;
    QTest::newRow("delete all") << Step([](Fixture &f) {
        while (!f.ds.isEmpty())
            f.ds.remove();
    }) << 0 << 10;
    // The row is written through the raw connection, behind the dataset's back, so it is refresh()
    // that must bring the model to 4 rows.
    QTest::newRow("refresh after outside insert") << Step([](Fixture &f) {
        f.db.raw().exec(QStringLiteral("insert into main (GUID) values (?)"), {newRecordGuid()});
        f.ds.refresh();
    }) << 4 << 10;
    QTest::newRow("close") << Step([](Fixture &f) { f.ds.close(); }) << 0 << 0;
    // Both dimensions change at once: of the sums 1000.5, 2001 and 3001.5 only two exceed 1500,
    // and the new query selects two fields.
    QTest::newRow("reopen with fewer fields") << Step([](Fixture &f) {
        f.ds.close();
        f.ds.setSql(QStringLiteral("select GUID, SummaPayment from main where SummaPayment > 1500"));
        f.ds.open();
    }) << 2 << 2;
    // The dataset is still in edit when the current row changes, so the model has to cope with a
    // post set off by the move itself.
    QTest::newRow("move while editing posts") << Step([](Fixture &f) {
        f.ds.edit();
        f.ds.setValue(QStringLiteral("Notes"), QStringLiteral("x"));
        f.ds.setCurrentRow(2);
    }) << 3 << 10;
}

void TestDatasetModel::followsEveryChange() {
    QFETCH(Step, step);
    QFETCH(int, rows);
    QFETCH(int, columns);
    Fixture f;
    DatasetModel model(&f.ds);
    // Attached before the step runs, so it checks the model's signals during the change and not
    // just the end result. In this mode a broken model rule is reported as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    step(f);
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(model.columnCount(), columns);
    // EditRole is compared with the dataset's own value, cell by cell, which catches a model that
    // has the right size but shows stale or shifted rows. With 0 rows, as after a close, the loop
    // does nothing.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            QCOMPARE(model.index(r, c).data(Qt::EditRole), f.ds.valueAt(r, c));
}

void TestDatasetModel::displayForms_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("display");
    QTest::addColumn<QVariant>("check");
    // An invalid variant stands for "the model gives nothing for this role", which differs from an
    // empty string.
    const QVariant none;
    QTest::newRow("date") << "DateConsult"
                          << "2024-02-29" << QVariant(QStringLiteral("29.02.2024")) << none;
    QTest::newRow("date-time") << "DateTimeCreate"
                               << "2024-02-29 07:05:09" << QVariant(QStringLiteral("29.02.2024 07:05:09")) << none;
    QTest::newRow("text") << "NameClient"
                          << "ООО «Ромашка»" << QVariant(QStringLiteral("ООО «Ромашка»")) << none;
    // The null QString is bound as SQL NULL further on. A null date must display as an empty
    // string, not as an invalid variant.
    QTest::newRow("null date") << "DateStop" << QString() << QVariant(QString()) << none;
    // Boolean fields appear as a tick alone: no display text, and a check state of Checked for 1
    // or Unchecked for 0.
    QTest::newRow("true") << "IsClient"
                          << "1" << QVariant() << QVariant(int(Qt::Checked));
    QTest::newRow("false") << "IsClient"
                           << "0" << QVariant() << QVariant(int(Qt::Unchecked));
}

void TestDatasetModel::displayForms() {
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(QVariant, display);
    QFETCH(QVariant, check);
    vdtest::TempDb db;
    // A field name cannot be a bound parameter, so it is put into the statement text; the values
    // are bound.
    db.raw().exec(QStringLiteral("insert into clients (GUID, %1) values (?, ?)").arg(field),
                  {newRecordGuid(), stored.isNull() ? QVariant() : QVariant(stored)});
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("qClients"), &con);
    ds.setSql(QStringLiteral("select * from clients"));
    ds.open();
    DatasetModel model(&ds);
    const QModelIndex idx = model.index(0, ds.fieldIndex(field));
    QCOMPARE(idx.data(Qt::DisplayRole), display);
    // The validity test comes first because toInt() on an invalid variant gives 0, which equals
    // Qt::Unchecked. A text field without a check box would then pass for an unticked one.
    QCOMPARE(idx.data(Qt::CheckStateRole).isValid() ? QVariant(idx.data(Qt::CheckStateRole).toInt()) : QVariant(),
             check);
}

// A new row ("+") is stamped with a GUID as the data module does; left
// untouched (also when an editor was opened and closed without a change) it
// is dropped when the user moves away or the grid submits; with a value
// typed it is stored.
void TestDatasetModel::untouchedNewRowIsDropped_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("stored");
    QTest::newRow("moved away") << Step([](Fixture &f) { f.ds.setCurrentRow(0); }) << 3;
    // Writing an empty string into the still empty field imitates an editor closed without typing.
    // setData must accept it, yet it must not count as a change, so submit succeeds and 3 rows
    // remain.
    QTest::newRow("editor closed unchanged, submitted") << Step([](Fixture &f) {
        DatasetModel model(&f.ds);
        const int payer = f.ds.fieldIndex(QStringLiteral("ClientPayment"));
        QVERIFY(model.setData(model.index(f.ds.currentRow(), payer), QString()));
        QVERIFY(model.submit());
    }) << 3;
    QTest::newRow("value typed, moved away") << Step([](Fixture &f) {
        DatasetModel model(&f.ds);
        const int payer = f.ds.fieldIndex(QStringLiteral("ClientPayment"));
        // This model lives only as long as the step. A failing QVERIFY here leaves the lambda
        // alone, and the test body goes on to its own checks.
        QVERIFY(model.setData(model.index(f.ds.currentRow(), payer), QStringLiteral("Новый")));
        f.ds.setCurrentRow(0);
    }) << 4;
    QTest::newRow("value typed, submitted") << Step([](Fixture &f) {
        DatasetModel model(&f.ds);
        const int payer = f.ds.fieldIndex(QStringLiteral("ClientPayment"));
        QVERIFY(model.setData(model.index(f.ds.currentRow(), payer), QStringLiteral("Новый")));
        QVERIFY(model.submit());
    }) << 4;
}

void TestDatasetModel::untouchedNewRowIsDropped() {
    QFETCH(Step, step);
    QFETCH(int, stored);
    Fixture f;
    // The handler must be in place before insert() fires it. The GUID it sets must not make the
    // row count as touched, or the "moved away" case would store a fourth row.
    f.ds.addHandler(DsEvent::AfterInsert, [](Dataset &ds) { ds.setValue(QStringLiteral("GUID"), newRecordGuid()); });
    f.ds.setCurrentRow(2);
    f.ds.insert();
    step(f);
    QCOMPARE(f.ds.state(), DsState::Browse);
    QCOMPARE(f.ds.rowCount(), stored);
    // Counting in the table as well as in the dataset shows that the row was really stored or
    // dropped, not just hidden from the list.
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from main")).toInt(), stored);
}

void TestDatasetModel::setDataEditsAndReportsErrors() {
    Fixture f;
    DatasetModel model(&f.ds);
    vd::ui::dlg::testing::reset();
    const int sum = f.ds.fieldIndex(QStringLiteral("SummaPayment"));
    QCOMPARE(model.index(1, sum).data().toString(), vd::ui::formatAmount(2001.0));
    // Typed text with a decimal comma must arrive as the number 12.5. The edit also makes row 1
    // current and leaves the dataset in edit until submit() posts it.
    QVERIFY(model.setData(model.index(1, sum), QStringLiteral("12,5")));
    QCOMPARE(f.ds.currentRow(), 1);
    QCOMPARE(f.ds.state(), DsState::Edit);
    QCOMPARE(f.ds.value(sum).toDouble(), 12.5);
    QVERIFY(model.submit());
    QCOMPARE(f.ds.state(), DsState::Browse);
    // 12.5 has an exact binary form, so comparing for equality in SQL is reliable here.
    QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from main where SummaPayment = 12.5")).toInt(), 1);

    // The refusal is shown in the standard error box.
    vd::ui::dlg::testing::queueMessageAnswer(QMessageBox::Ok);
    // The answer has to be queued before this call, since the message box comes up inside setData.
    QVERIFY(!model.setData(model.index(1, sum), QStringLiteral("двенадцать")));
    const QStringList errors = vd::ui::dlg::testing::takeShownMessages();
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.at(0).contains(QStringLiteral("двенадцать")));
    // A refused text leaves the earlier value in place.
    QCOMPARE(f.ds.valueAt(1, sum).toDouble(), 12.5);

    model.setEditable(false);
    QVERIFY(!(model.flags(model.index(0, sum)) & Qt::ItemIsEditable));
    // The number itself is acceptable, so the refusal comes from the read-only setting, which
    // setData must honour as well as flags().
    QVERIFY(!model.setData(model.index(0, sum), 1.0));
}

void TestDatasetModel::switchesAndSurvivesItsDataset() {
    Fixture f;
    DatasetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    model.setDataset(&f.ds);
    QCOMPARE(model.rowCount(), 3);
    {
        // Declared inside the block so that it is destroyed while the model still shows it. The
        // model must let go of it without being told by the caller.
        Dataset other(QStringLiteral("qLawyers"), &f.con);
        other.setSql(QStringLiteral("select * from lawyers"));
        other.open();
        model.setDataset(&other);
        // The lawyers table has no rows here, but an open dataset still supplies its columns.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), other.fieldCount());
    }
    // The dataset it showed is gone: the model shows nothing.
    QCOMPARE(model.dataset(), nullptr);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
}

// Supplies main() and runs the test class. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestDatasetModel)
#include "test_datasetmodel.moc"
