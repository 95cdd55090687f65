/*
 * Drives an EditorDialog subclass through its modal loop and checks where the typed values end up:
 * in the dataset's row, in the database, or in neither. A function queued before exec() types into
 * two grids and a memo, then triggers the save action. After exec() the row, its edit state and
 * the table are compared with the expectations of the data row. A second test builds the dialog in
 * both toolbar looks without running it. Shown messages and queued functions outlive a single
 * test, so they are cleared around each one.
 */
#include "data/dataset.h"
#include "support/testdb.h"
#include "widgets/dbmemo.h"
#include "widgets/dialogs.h"
#include "widgets/editordialog.h"
#include "widgets/verticalgrid.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace vd;
using namespace vd::ui;

namespace {

// An editor of a payment's sum and date on two tabs, and its notes below.
class SumAndDateEditor : public EditorDialog {
    Q_OBJECT
public:
    // addPages() comes before the addGridPage() calls, which fill the tabs it made: sumSheet
    // becomes page 0 and dateSheet page 1. The tabs get stretch 1 and the notes none, so extra
    // height goes to the tabs.
    explicit SumAndDateEditor(ToolbarLook look) : EditorDialog(nullptr, look) {
        addButton(
            QStringLiteral("save"), QStringLiteral("Сохранить"), [this] { storeAndClose(); }, saveIcon());
        // Has no picture, so toolbarLooks() can compare it with the save button.
        addButton(QStringLiteral("plain"), QStringLiteral("Без картинки"), [] {});
        column()->addWidget(addPages(QStringLiteral("pages")), 1);
        sum = addGrid(QStringLiteral("sumGrid"), QStringLiteral("Сумма"), 120);
        sum->addRow(gridRow(QStringLiteral("sum"), "Сумма", "SummaPayment", EditorKind::Number));
        addGridPage(QStringLiteral("sumSheet"), sum, QStringLiteral("Сумма"));
        date = addGrid(QStringLiteral("dateGrid"), QStringLiteral("Дата"), 120);
        date->addRow(gridRow(QStringLiteral("date"), "Дата оплаты", "DatePayment", EditorKind::Date));
        addGridPage(QStringLiteral("dateSheet"), date, QStringLiteral("Дата"));
        notes = new DbMemo(this);
        column()->addWidget(notes);
        addMemo(notes);
    }
    // With `named` false the controls are still bound, so typed values reach the row, but
    // editedRecord() returns null and storing is left to the caller. The dataset has to outlive
    // the editor, which holds a plain pointer to it.
    void bind(Dataset *ds, bool named) {
        sum->setDataset(ds);
        date->setDataset(ds);
        notes->bind(ds, QStringLiteral("Notes"));
        m_record = named ? ds : nullptr;
    }

    VerticalGrid *sum = nullptr;
    VerticalGrid *date = nullptr;
    DbMemo *notes = nullptr;

protected:
    Dataset *editedRecord() const override { return m_record; }

private:
    Dataset *m_record = nullptr;
};

// Works for an editor that is itself a line edit and for one that merely contains one. A failed
// QVERIFY2 returns from this helper alone: the calling test runs on, already marked as failed.
void typeInto(VerticalGrid *grid, const QString &row, const QString &text) {
    QWidget *e = grid->editorFor(row);
    auto *line = qobject_cast<QLineEdit *>(e);
    if (!line)
        line = e->findChild<QLineEdit *>();
    QVERIFY2(line, qPrintable(row));
    // insert() replaces the selection; without it the new text would be mixed into the old value,
    // so that 100 could become 100250.
    line->selectAll();
    line->insert(text);
}

} // namespace

class TestEditorDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { dlg::testing::setAutoAnswer(true); }
    // Drops messages left from before, because storeAndClose() counts those it causes itself.
    void init() { dlg::testing::takeShownMessages(); }
    void cleanup() { ui::testing::reset(); }

    void storeAndClose_data();
    void storeAndClose();
    void toolbarLooks();
};

void TestEditorDialog::storeAndClose_data() {
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("closed");
    // False means that the table keeps the inserted 100, whatever rowSum says about the row in the
    // dataset.
    QTest::addColumn<bool>("stored");
    // What the row holds afterwards (the date as yyyy-MM-dd).
    QTest::addColumn<double>("rowSum");
    QTest::addColumn<QString>("rowDate");
    QTest::addColumn<QString>("rowNotes");

    QTest::newRow("every value taken") << "250"
                                       << "01.03.2024" << true << true << true << 250.0 << "2024-03-01"
                                       << "набрано";
    // Each grid is asked, so the other grid's value is in the row; the notes
    // wait until every grid has taken its value.
    QTest::newRow("second grid refuses") << "250"
                                         << "31.02.2024" << true << false << false << 250.0 << "2024-01-15"
                                         << "было";
    // The word is no number, so the sum stays 100, yet the date after it is still written: one
    // refusal does not end the round of the grids.
    QTest::newRow("first grid refuses") << "много"
                                        << "01.03.2024" << true << false << false << 100.0 << "2024-03-01"
                                        << "было";
    // An editor whose caller stores the row only writes what was typed.
    QTest::newRow("no record named") << "250"
                                     << "01.03.2024" << false << true << false << 250.0 << "2024-03-01"
                                     << "набрано";
}

// "Сохранить и закрыть": the typed values go into the row, which is stored
// before the window ends with OK; a refused value keeps the window open and
// the row unstored.
void TestEditorDialog::storeAndClose() {
    QFETCH(QString, sum);
    QFETCH(QString, date);
    QFETCH(bool, named);
    QFETCH(bool, closed);
    QFETCH(bool, stored);
    QFETCH(double, rowSum);
    QFETCH(QString, rowDate);
    QFETCH(QString, rowNotes);

    // The order of these locals matters: they are destroyed in reverse, the editor first, then the
    // dataset, the connection and the database.
    vdtest::TempDb db;
    db.raw().exec(QStringLiteral("insert into main (GUID, DatePayment, SummaPayment, Notes) "
                                 "values ('A', '2024-01-15', 100, 'было')"));
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("qMain"), &con);
    ds.setSql(QStringLiteral("select * from main"));
    ds.setUpdateTable(QStringLiteral("main"));
    ds.open();
    SumAndDateEditor editor(ToolbarLook::Plain);
    editor.bind(&ds, named);
    ds.edit();

    bool stayedOpen = false;
    // exec() blocks, so the typing is queued beforehand and runs while the window is up. The
    // locals it captures by reference stay valid, since exec() returns before this function does.
    ui::testing::queue<SumAndDateEditor>([&](SumAndDateEditor &e) {
        typeInto(e.sum, QStringLiteral("sum"), sum);
        typeInto(e.date, QStringLiteral("date"), date);
        e.notes->setPlainText(QStringLiteral("набрано"));
        e.action(QStringLiteral("save"))->trigger();
        // Has to be read here, while exec() is still running; afterwards the window has ended
        // whether or not saving closed it.
        stayedOpen = e.isVisible();
    });
    const int result = editor.exec();

    QCOMPARE(!stayedOpen, closed);
    QCOMPARE(result, closed ? 1 : 2);
    QCOMPARE(dlg::testing::takeShownMessages().size(), closed ? 0 : 1);
    QCOMPARE(ds.isEditing(), !stored);
    QCOMPARE(ds.value(QStringLiteral("SummaPayment")).toDouble(), rowSum);
    QCOMPARE(ds.value(QStringLiteral("DatePayment")).toDate(), QDate::fromString(rowDate, Qt::ISODate));
    QCOMPARE(ds.text(QStringLiteral("Notes")), rowNotes);
    // Reads the table and not the dataset, so an unstored change shows up: with no record named
    // the row holds 250 and the table still 100.
    QCOMPARE(db.scalar(QStringLiteral("select SummaPayment from main")).toDouble(), stored ? rowSum : 100.0);
}

// Both looks keep every button reachable under its caption.
void TestEditorDialog::toolbarLooks() {
    SumAndDateEditor plain(ToolbarLook::Plain);
    QCOMPARE(plain.toolbar()->objectName(), QStringLiteral("dxBarManager1Bar1"));
    QVERIFY(!plain.toolbar()->isMovable());
    auto *save = qobject_cast<QToolButton *>(plain.toolbar()->widgetForAction(plain.action(QStringLiteral("save"))));
    auto *bare = qobject_cast<QToolButton *>(plain.toolbar()->widgetForAction(plain.action(QStringLiteral("plain"))));
    QCOMPARE(save->objectName(), QStringLiteral("saveButton"));
    // The plain look decides for each button: text beside the picture where there is one, text
    // alone otherwise.
    QCOMPARE(save->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(bare->toolButtonStyle(), Qt::ToolButtonTextOnly);
    QCOMPARE(plain.pages()->count(), 2);
    QCOMPARE(plain.pages()->widget(1)->objectName(), QStringLiteral("dateSheet"));

    SumAndDateEditor main(ToolbarLook::Main);
    QCOMPARE(main.toolbar()->windowTitle(), QStringLiteral("Главная"));
    QCOMPARE(main.toolbar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    for (QAction *a : main.toolbar()->actions())
        QCOMPARE(a->statusTip(), a->text());

    for (SumAndDateEditor *e : {&plain, &main})
        for (QAction *a : e->toolbar()->actions()) {
            QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(e->toolbar()->widgetForAction(a));
            QVERIFY(acc);
            QCOMPARE(acc->text(QAccessible::Name), a->text());
        }
    QVERIFY(!main.action(QStringLiteral("none")));
}

// Q_OBJECT classes defined in a .cpp file need moc's output included after them, hence the line
// below.
QTEST_MAIN(TestEditorDialog)
#include "test_editordialog.moc"
