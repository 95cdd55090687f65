/*
 * Tests the payments page on a small ledger: layout, accessible names, grid columns, and which
 * actions run the filter. A run shows as an opening of the main dataset, which the fixture counts.
 * The first show needs two calls in order: RescanListLayers fills and checks the lawyer list
 * without a run, then chooseStatusEntry picks an entry and causes the first one. Message boxes are
 * answered automatically and recorded, and a test must take the ones it expects, because cleanup
 * fails when one is left.
 */
#include "ledgerfixture.h"
#include "payments/paymentspage.h"

#include "data/error.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QtTest>

using namespace vd;
using payments::Period;
namespace dlgt = vd::ui::dlg::testing;

namespace {

// Expected when the list has lawyers but none of them is checked.
const QString kNoLawyer = QStringLiteral("Необходимо выбрать хотя бы одного юриста");

// The page on a small ledger: lawyers A and B (and payments of a lawyer who
// left), statuses from a list file, the first show done.
struct PageFixture : LedgerFixture {
    // As a member of the derived struct the page is destroyed before the base, so the data module
    // it is attached to outlives it.
    PaymentsPage page;
    // Openings of the main dataset since the last reset.
    int runs = 0;

    // With firstShow false the fixture stops before the first run, for tests that check that run
    // itself or change the tables before it.
    explicit PageFixture(bool firstShow = true) {
        addLawyer(QStringLiteral("A"));
        addLawyer(QStringLiteral("B"));
        addPayment(QStringLiteral("A"), QDate(2024, 6, 1), QStringLiteral("Оплачено"), 10);
        addPayment(QStringLiteral("A"), QDate(2024, 5, 31), QStringLiteral("Не оплачено"), 20);
        addPayment(QStringLiteral("B"), QDate(2023, 12, 31), QStringLiteral("Оплачено"), 40);
        // This lawyer is not in the lawyers table, so the payment is in the unfiltered list of
        // four rows but cannot appear once the page filters by checked names.
        addPayment(QStringLiteral("Ушедший"), QDate(2024, 6, 2), QStringLiteral("Оплачено"), 80);
        connect();
        // Added after connect, so the initial opening of the list is not counted.
        dm.qMain->addHandler(vd::DsEvent::AfterOpen, [this](vd::Dataset &) { ++runs; });
        // A fixed day makes the periods the same whenever the tests run: the current month is June
        // 2024, the previous one May.
        page.setTodayProvider([] { return QDate(2024, 6, 14); });
        page.attach(&dm);
        page.fillStatusList({QStringLiteral("Оплачено"), QStringLiteral("Не оплачено")});
        page.setPeriodDates(QDate(2024, 6, 14));
        if (firstShow) {
            // The lawyers must be checked before the status entry causes a run, since a run
            // without a lawyer does not filter.
            page.RescanListLayers();
            page.chooseStatusEntry(0);
            // The first show has caused a run of its own; tests count only what they cause
            // themselves.
            runs = 0;
        }
    }
    QStringList lawyersShown() {
        QStringList l = column(*dm.qMain, QStringLiteral("Lawyer"));
        l.sort();
        return l;
    }
    // A click on an item's check box, as the user makes it.
    void clickCheck(int row) {
        QListWidget *list = page.lawyerList();
        // Space toggles the check box of the current item, so the row is made current first.
        list->setCurrentRow(row);
        QTest::keyClick(list->viewport(), Qt::Key_Space);
    }
};

} // namespace

class TestPaymentsPage : public QObject {
    Q_OBJECT
private slots:
    // Every message box is answered at once; each test checks the texts.
    void init() {
        dlgt::reset();
        // A modal box that waits for an answer would hold up the test run.
        dlgt::setAutoAnswer(true);
    }
    void cleanup() {
        // If this check fails, QVERIFY2 returns before the reset below; init then clears the state
        // for the next test.
        QVERIFY2(dlgt::takeShownMessages().isEmpty(), "a message was left unchecked");
        dlgt::reset();
    }

    void layout();
    void gridColumns();
    void accessibleNames_data();
    void accessibleNames();
    void firstShowRunsOnce();
    void triggers_data();
    void triggers();
    void freeDatesReadAtNextRun();
    void statusEntries();
    void noLawyerChecked();
    void emptyLawyersTableKeepsEveryPayment();
    void rescanChecksEveryoneAgain();
    void databaseError();
    void panelSideAndWidth();
};

void TestPaymentsPage::layout() {
    PageFixture f;
    f.page.resize(900, 500);
    f.page.show();
    // Positions and widths are read only after the window is on screen, when the layout has been
    // applied.
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    auto *panel = f.page.findChild<QWidget *>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->minimumWidth(), 200);
    QCOMPARE(f.page.panelWidth(), 217);
    QVERIFY(f.page.isPanelOnLeft());
    QCOMPARE(f.page.findChild<QSplitter *>(QStringLiteral("cxSplitter1"))->handleWidth(), 2);
    QCOMPARE(f.page.findChild<QGroupBox *>(QStringLiteral("GroupBox1"))->title(), QStringLiteral(" Выбрать период "));
    QCOMPARE(f.page.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Статус платежа"));
    QVERIFY(!f.page.statusList()->isEditable());
    QVERIFY(f.page.fromDate()->calendarPopup());

    // On-screen order and indentation of the period choices and pickers.
    const QStringList order{QStringLiteral("RadioButton1"),    QStringLiteral("RadioButton2"),
                            QStringLiteral("RadioButton4"),    QStringLiteral("RadioButton3"),
                            QStringLiteral("RadioButton5"),    QStringLiteral("RadioButton6"),
                            QStringLiteral("DateTimePicker1"), QStringLiteral("DateTimePicker2")};
    const QStringList indented{QStringLiteral("RadioButton4"), QStringLiteral("RadioButton5"),
                               QStringLiteral("DateTimePicker1"), QStringLiteral("DateTimePicker2")};
    // The first button marks the unindented left edge for the comparisons in the loop.
    const int left = f.page.findChild<QWidget *>(QStringLiteral("RadioButton1"))->x();
    // Starting at -1 lets the first widget lie at y = 0.
    int lastY = -1;
    for (const QString &name : order) {
        auto *w = f.page.findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        QVERIFY2(w->y() > lastY, qPrintable(name));
        lastY = w->y();
        // Works in both directions: an indented widget must start further right than the edge, and
        // the others must not. Both x and y are relative to the parent, so the widgets need a
        // common one.
        QCOMPARE(w->x() > left, indented.contains(name));
    }
    QCOMPARE(f.page.periodButton(Period::All)->text(), QStringLiteral("Все записи"));
    // Object names do not follow the order on screen: RadioButton4 is the third choice, the
    // previous month.
    QCOMPARE(f.page.periodButton(Period::PreviousMonth)->objectName(), QStringLiteral("RadioButton4"));
    QVERIFY(f.page.periodButton(Period::All)->isChecked());
}

void TestPaymentsPage::accessibleNames_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    QTest::newRow("all records") << QStringLiteral("RadioButton1") << QStringLiteral("Все записи");
    QTest::newRow("previous year") << QStringLiteral("RadioButton5") << QStringLiteral("Предыдущего года");
    QTest::newRow("status") << QStringLiteral("cxComboBox1") << QStringLiteral("Статус платежа");
    QTest::newRow("lawyers") << QStringLiteral("cxCheckListBox1") << QStringLiteral("Юристы");
    QTest::newRow("free from") << QStringLiteral("DateTimePicker1") << QStringLiteral("Произвольный период: начало");
    QTest::newRow("free to") << QStringLiteral("DateTimePicker2") << QStringLiteral("Произвольный период: конец");
}

void TestPaymentsPage::accessibleNames() {
    QFETCH(QString, object);
    QFETCH(QString, name);
    PageFixture f;
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    auto *w = f.page.findChild<QWidget *>(object);
    QVERIFY(w);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface);
    if (object == QLatin1String("cxComboBox1")) {
        // On Linux a drop-down's name is its value; its caption comes from
        // the label that names it.
        QStringList labels;
        // Each relation pairs an interface with its role, so the caption is read from the label
        // and not from the drop-down.
        for (const auto &rel : iface->relations(QAccessible::Label))
            labels << rel.first->text(QAccessible::Name);
        QCOMPARE(labels, QStringList{name});
        return;
    }
    QCOMPARE(iface->text(QAccessible::Name), name);
    // The lawyer items report their names.
    if (object == QLatin1String("cxCheckListBox1")) {
        // Compares with "at least" the two lawyers of the fixture, as the list may report further
        // children.
        QVERIFY(iface->childCount() >= 2);
        QStringList names;
        for (int i = 0; i < iface->childCount(); ++i)
            names << iface->child(i)->text(QAccessible::Name);
        QVERIFY2(names.contains(QStringLiteral("B")), qPrintable(names.join(QLatin1Char(','))));
    }
}

void TestPaymentsPage::gridColumns() {
    PageFixture f;
    ui::DataGrid *g = f.page.grid();
    QCOMPARE(g->objectName(), QStringLiteral("cxGrid1DBTableView1"));
    const QStringList expected{
        QStringLiteral("cxGrid1DBTableView1DatePayment"),   QStringLiteral("cxGrid1DBTableView1TypePayment"),
        QStringLiteral("cxGrid1DBTableView1ClientPayment"), QStringLiteral("cxGrid1DBTableView1SubjectPayment"),
        QStringLiteral("cxGrid1DBTableView1Lawyer"),        QStringLiteral("cxGrid1DBTableView1SummaPayment"),
        QStringLiteral("cxGrid1DBTableView1Notes"),         QStringLiteral("cxGrid1DBTableView1Column1")};
    QCOMPARE(g->visibleColumns(), expected);
    const ui::GridColumn *guid = g->column(QStringLiteral("cxGrid1DBTableView1GUID"));
    // The GUID column exists in the grid but is neither shown nor offered in the chooser, so a
    // user cannot bring it up.
    QVERIFY(guid && !guid->visible && !guid->inChooser);
    QCOMPARE(g->column(QStringLiteral("cxGrid1DBTableView1Column1"))->field, QStringLiteral("StatusPayment"));
    QCOMPARE(g->column(QStringLiteral("cxGrid1DBTableView1Lawyer"))->width, 94);
    QVERIFY(g->isReadOnly());
    QVERIFY(g->alternateRowStyles());
    QVERIFY(g->columnChooserEnabled());
    for (QAction *a : g->columnChooserMenu()->actions())
        QVERIFY(a->text() != QString());
    // The footer sums the filter result: A's two payments and B's one.
    QCOMPARE(g->footerSum(), 70.0);
    f.page.statusList()->setCurrentIndex(1);
    // Entry 1 keeps the paid payments, 10 + 40 = 50. The 20 is unpaid, and the 80 belongs to the
    // lawyer who is not in the list.
    QCOMPARE(g->footerSum(), 50.0);
}

void TestPaymentsPage::firstShowRunsOnce() {
    PageFixture f(false);
    QCOMPARE(f.dm.qMain->rowCount(), 4); // every payment until the first run
    f.page.RescanListLayers();
    QCOMPARE(f.runs, 0);
    QCOMPARE(f.page.checkedLawyers(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // No entry is selected yet, so choosing entry 0 next is a real change and causes the first
    // run.
    QCOMPARE(f.page.statusList()->currentIndex(), -1);
    f.page.chooseStatusEntry(0);
    QCOMPARE(f.runs, 1);
    QCOMPARE(f.page.statusList()->currentText(), QStringLiteral("Все"));
    QCOMPARE(f.lawyersShown(), (QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B")}));
    f.page.chooseStatusEntry(0); // a later show
    QCOMPARE(f.runs, 1);
}

void TestPaymentsPage::triggers_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("runs");
    QTest::newRow("period chosen") << QStringLiteral("period") << 1;
    QTest::newRow("period chosen by keyboard") << QStringLiteral("period-key") << 1;
    // Only a change of period runs the filter; this button is already checked.
    QTest::newRow("click on the chosen period") << QStringLiteral("same-period") << 0;
    QTest::newRow("user unchecks a lawyer") << QStringLiteral("uncheck") << 1;
    QTest::newRow("user clicks a check box") << QStringLiteral("check-click") << 1;
    QTest::newRow("user picks a status") << QStringLiteral("status") << 1;
    QTest::newRow("program chooses another status") << QStringLiteral("status-program") << 1;
    QTest::newRow("program chooses the same status") << QStringLiteral("status-same") << 0;
    QTest::newRow("date picker changes") << QStringLiteral("date") << 0;
    QTest::newRow("lawyer list rebuilt") << QStringLiteral("rescan") << 0;
    // The post leads to a rebuilt lawyer list, and rebuilding alone must not run the filter.
    QTest::newRow("lawyer posted") << QStringLiteral("lawyer-post") << 0;
}

void TestPaymentsPage::triggers() {
    QFETCH(QString, event);
    QFETCH(int, runs);
    PageFixture f;
    // Connects a change of lawyers to the rebuild of the list, which the "lawyer-post" case relies
    // on.
    f.dm.onLawyersChanged = [&] { f.page.RescanListLayers(); };
    f.page.resize(800, 400);
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    if (event == QLatin1String("period")) {
        QTest::mouseClick(f.page.periodButton(Period::CurrentYear), Qt::LeftButton);
    } else if (event == QLatin1String("period-key")) {
        f.page.periodButton(Period::All)->setFocus();
        // An arrow key moves the check to the next radio button of the group; the line below makes
        // sure that the key had its effect.
        QTest::keyClick(f.page.periodButton(Period::All), Qt::Key_Down);
        QVERIFY(!f.page.periodButton(Period::All)->isChecked());
    } else if (event == QLatin1String("same-period")) {
        QTest::mouseClick(f.page.periodButton(Period::All), Qt::LeftButton);
    } else if (event == QLatin1String("uncheck")) {
        f.clickCheck(1);
        QCOMPARE(f.page.checkedLawyers(), QStringList{QStringLiteral("A")});
    } else if (event == QLatin1String("check-click")) {
        QListWidget *list = f.page.lawyerList();
        const QRect r = list->visualItemRect(list->item(0));
        QStyleOptionViewItem opt;
        opt.initFrom(list);
        opt.rect = r;
        opt.features = QStyleOptionViewItem::HasCheckIndicator;
        // Where the check box lies depends on the style, so the style is asked for its rectangle;
        // a click elsewhere on the item would not toggle it.
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(f.page.checkedLawyers(), QStringList{QStringLiteral("B")});
    } else if (event == QLatin1String("status")) {
        f.page.statusList()->setCurrentIndex(2);
    } else if (event == QLatin1String("status-program")) {
        f.page.statusList()->setCurrentIndex(1);
        // Moving to entry 1 has already caused a run; the reset leaves only the program's change
        // back to entry 0 to be counted.
        f.runs = 0;
        f.page.chooseStatusEntry(0);
    } else if (event == QLatin1String("status-same")) {
        f.page.chooseStatusEntry(0);
    } else if (event == QLatin1String("date")) {
        QTest::mouseClick(f.page.periodButton(Period::Free), Qt::LeftButton);
        // Choosing the free period runs the filter once; after the reset only the two date changes
        // could add to the count.
        f.runs = 0;
        f.page.fromDate()->setDate(QDate(2000, 1, 1));
        f.page.toDate()->setDate(QDate(2030, 1, 1));
    } else if (event == QLatin1String("rescan")) {
        f.page.RescanListLayers();
    } else if (event == QLatin1String("lawyer-post")) {
        f.dm.qLawyers->edit();
        f.dm.qLawyers->setValue(QStringLiteral("Notes"), QStringLiteral("x"));
        f.dm.qLawyers->post();
    }
    QCOMPARE(f.runs, runs);
}

void TestPaymentsPage::freeDatesReadAtNextRun() {
    PageFixture f;
    QCOMPARE(f.page.fromDate()->date(), QDate(2024, 5, 15));
    QCOMPARE(f.page.toDate()->date(), QDate(2024, 6, 14));
    f.page.periodButton(Period::Free)->click();
    // 15 May to 14 June holds A's payments of 31 May and 1 June, but not B's of 31 December 2023.
    QCOMPARE(f.lawyersShown(), (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
    f.page.fromDate()->setDate(QDate(2023, 12, 31));
    f.page.toDate()->setDate(QDate(2023, 12, 31));
    // Still two rows: new dates alone do not run the filter.
    QCOMPARE(f.dm.qMain->rowCount(), 2);
    // Picking a status causes the run that reads the new dates, so only B's payment of 31 December
    // 2023 is left.
    f.page.statusList()->setCurrentIndex(1);
    QCOMPARE(f.lawyersShown(), QStringList{QStringLiteral("B")});
}

void TestPaymentsPage::statusEntries() {
    PageFixture f;
    QComboBox *s = f.page.statusList();
    // The fixture supplies two statuses, and the page puts its own entry for all of them in front.
    QCOMPARE(s->count(), 3);
    QCOMPARE(s->itemText(0), QStringLiteral("Все"));
    s->setCurrentIndex(2);
    QCOMPARE(f.column(*f.dm.qMain, QStringLiteral("StatusPayment")), QStringList{QStringLiteral("Не оплачено")});
    s->setCurrentIndex(0);
    QCOMPARE(f.dm.qMain->rowCount(), 3);
    // Periods combine with the status: previous month, "Оплачено" -> nothing.
    f.page.periodButton(Period::PreviousMonth)->click();
    // The previous month is May, which holds only A's unpaid 20 of 31 May; with the paid status
    // added nothing remains.
    QCOMPARE(f.dm.qMain->rowCount(), 1);
    s->setCurrentIndex(1);
    QCOMPARE(f.dm.qMain->rowCount(), 0);
}

void TestPaymentsPage::noLawyerChecked() {
    PageFixture f;
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    f.clickCheck(0);
    QCOMPARE(f.lawyersShown(), QStringList{QStringLiteral("B")});
    const int before = f.dm.qMain->rowCount();
    // Unchecking the last lawyer gives the message and keeps the list as it was, with B's payment
    // still showing, instead of emptying it.
    f.clickCheck(1);
    QCOMPARE(dlgt::takeShownMessages(), QStringList{kNoLawyer});
    QCOMPARE(f.page.checkedLawyers(), QStringList());
    QVERIFY(f.dm.qMain->isActive());
    QCOMPARE(f.dm.qMain->rowCount(), before);
    f.page.periodButton(Period::CurrentYear)->click();
    // Taking the messages earlier removed them, so this one comes from the period click alone:
    // each attempt warns again.
    QCOMPARE(dlgt::takeShownMessages(), QStringList{kNoLawyer});
    QCOMPARE(f.dm.qMain->rowCount(), before);
}

void TestPaymentsPage::emptyLawyersTableKeepsEveryPayment() {
    PageFixture f(false);
    f.db.raw().exec(QStringLiteral("delete from lawyers"));
    // The rows were deleted behind the dataset, so it is closed and opened to read the empty
    // table.
    f.dm.qLawyers->close();
    f.dm.qLawyers->open();
    f.page.RescanListLayers();
    f.page.chooseStatusEntry(0);
    // Nothing to tick is no mistake of the user's: no message.
    QCOMPARE(dlgt::takeShownMessages(), QStringList());
    // Without lawyers the filter does not run, so the list keeps all four payments, including the
    // one of the lawyer who left.
    QCOMPARE(f.dm.qMain->rowCount(), 4);
    QCOMPARE(f.runs, 0);
}

void TestPaymentsPage::rescanChecksEveryoneAgain() {
    PageFixture f;
    f.addLawyer(QStringLiteral("A")); // a second lawyer of the same name
    f.addLawyer(QString());
    f.dm.qLawyers->close();
    f.dm.qLawyers->open();
    f.page.RescanListLayers();
    QCOMPARE(f.page.lawyerList()->count(), 4);
    QCOMPARE(f.page.checkedLawyers(),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QString()}));
    // Filling the list walks through the lawyers dataset and leaves it on its last row, index 3.
    QCOMPARE(f.dm.qLawyers->currentRow(), 3);
    // Either "A" alone shows A's payments.
    f.clickCheck(0);
    f.clickCheck(1);
    f.clickCheck(3);
    // Rows 0, 1 and 3 are unchecked, so the second A at row 2 is the only one left.
    QCOMPARE(f.page.checkedLawyers(), QStringList{QStringLiteral("A")});
    QCOMPARE(f.lawyersShown(), (QStringList{QStringLiteral("A"), QStringLiteral("A")}));
    const int runs = f.runs;
    f.page.RescanListLayers();
    QCOMPARE(f.page.checkedLawyers().size(), 4);
    // Checking all four again is done by the program and causes no run.
    QCOMPARE(f.runs, runs);
    QCOMPARE(f.dm.qMain->rowCount(), 2); // the list waits for the next run
}

void TestPaymentsPage::databaseError() {
    PageFixture f;
    f.db.raw().exec(QStringLiteral("alter table main rename to main_gone"));
    // Called directly, the handler lets the error through to its caller.
    QVERIFY_THROWS_EXCEPTION(Error, f.page.RadioButton1Click());
    QVERIFY(!f.dm.qMain->isActive());
    // Entered through the user's event: the general error message.
    f.page.periodButton(Period::CurrentMonth)->click();
    QCOMPARE(dlgt::takeShownMessages().size(), 1);
    QVERIFY(!f.dm.qMain->isActive());
    f.db.raw().exec(QStringLiteral("alter table main_gone rename to main"));
    // The current month was chosen before, so this click is a change of period and runs the
    // filter, which reopens the closed list with its three rows.
    f.page.periodButton(Period::All)->click();
    QCOMPARE(f.dm.qMain->rowCount(), 3);
}

void TestPaymentsPage::panelSideAndWidth() {
    PageFixture f;
    f.page.resize(900, 400);
    f.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    f.page.setPanelWidth(260);
    QCOMPARE(f.page.panelWidth(), 260);
    auto *panel = f.page.findChild<QWidget *>(QStringLiteral("Panel1"));
    f.page.swapPanelSide();
    QVERIFY(!f.page.isPanelOnLeft());
    // The grid may sit inside another widget, so its position is mapped to the page before it is
    // compared with the panel's.
    QVERIFY(panel->x() > f.page.grid()->mapTo(&f.page, QPoint(0, 0)).x());
    // The width set before the swap goes with the panel to the other side.
    QCOMPARE(f.page.panelWidth(), 260);
    f.page.swapPanelSide();
    QVERIFY(f.page.isPanelOnLeft());
    QCOMPARE(panel->x(), 0);
    f.page.setPanelWidth(50);
    // A width of 50 is below the panel's minimum and ends up as 200.
    QCOMPARE(f.page.panelWidth(), 200);
}

// Widgets need a QApplication, which this macro creates; a guiless main would not be enough here.
QTEST_MAIN(TestPaymentsPage)
#include "test_paymentspage.moc"
