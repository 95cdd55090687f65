/*
 * Drives a dataset-backed grid from outside: a test fills a temporary database, opens a dataset
 * over it, attaches the grid, acts through the dataset, the grid or simulated keys and clicks, and
 * compares what the models, the view, the accessibility tree and the database report. The width
 * and sort key functions are also called directly. Three row numberings meet here: the dataset's
 * own rows, the rows of viewModel() after grouping, filtering and sorting, and the rows of the
 * table view's model, which holds just a window of a long list. SourceRowRole leads from a shown
 * row back to the dataset row. Expected message boxes get their answer queued before the action
 * that opens them.
 */
#include "data/dataset.h"
#include "support/gridcolumns.h"
#include "support/testdb.h"
#include "widgets/core/gridformat.h"
#include "widgets/core/gridsort.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <numeric>

using namespace vd;
using namespace vd::ui;

namespace {

// The widest text of a view's column (in the row's own font) with a little
// of the cell's padding: what a column must hold to show every value whole.
int contentWidth(const QAbstractItemView *view, int column) {
    int w = 0;
    const QAbstractItemModel *m = view->model();
    // Walks the view's own model, so on a long list only the rows in the current window are
    // measured. Without rows the result is the bare padding of 4.
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex idx = m->index(r, column);
        // A row may carry its own font, a bold one for example, whose text is wider than the same
        // text in the view's font; that font is measured when the model supplies one.
        const QVariant font = idx.data(Qt::FontRole);
        const QFontMetrics fm(font.isValid() ? font.value<QFont>() : view->font());
        w = std::max(w, fm.horizontalAdvance(idx.data().toString()));
    }
    return w + 4;
}

using vdtest::column;

// A payment ledger of a few rows shown in a grid like the payments grid.
struct Ledger {
    // Members are destroyed in reverse order, and this order relies on it: the grid goes before
    // the dataset it shows, the dataset before its connection, and the temporary database last.
    vdtest::TempDb db;
    Database con;
    Dataset ds{QStringLiteral("qMain"), &con};
    DataGrid grid;
    // The default sums add up to 600.75, the figure the footer tests start from. The grid is
    // read-only unless a test asks otherwise, so tests that edit or delete through the grid pass
    // false; changes made directly on ds work either way.
    explicit Ledger(const QList<double> &sums = {100.25, 200.5, 300.0}, bool readOnly = true) {
        con.open(db.path());
        // One transaction around the inserts spares a commit per row, which would be felt with the
        // 500 rows of the scrolling test.
        db.raw().exec(QStringLiteral("BEGIN"));
        // Row i gets the payer "Плательщик i", the lawyer Иванова for even i and Петров for odd i,
        // and the date 10 + i May 2024. A test that compares dates can therefore use at most 22
        // rows, since i = 21 gives 31 May. The tests rely on this pattern for their expected
        // orders.
        for (int i = 0; i < sums.size(); ++i)
            db.raw().exec(QStringLiteral("insert into main (GUID, ClientPayment, Lawyer, SummaPayment, DatePayment) "
                                         "values (?, ?, ?, ?, ?)"),
                          {newRecordGuid(), QStringLiteral("Плательщик %1").arg(i),
                           i % 2 ? QStringLiteral("Петров") : QStringLiteral("Иванова"), sums[i],
                           QStringLiteral("2024-05-%1").arg(10 + i)});
        db.raw().exec(QStringLiteral("COMMIT"));
        ds.setSql(QStringLiteral("select * from main"));
        ds.setUpdateTable(QStringLiteral("main"));
        ds.open();
        grid.setObjectName(QStringLiteral("cxGrid1DBTableView1"));
        // The two trailing false arguments keep the key column out of view and out of the column
        // chooser. It is still column 0 of the grid, which is why tests that read a visible cell
        // by number start at 1.
        grid.addColumn(
            column(QStringLiteral("cxGrid1DBTableView1GUID"), QStringLiteral("GUID"), QString(), 64, false, false));
        grid.addColumn(column(QStringLiteral("cxGrid1DBTableView1DatePayment"), QStringLiteral("DatePayment"),
                              QStringLiteral("Дата оплаты"), 65));
        grid.addColumn(column(QStringLiteral("cxGrid1DBTableView1ClientPayment"), QStringLiteral("ClientPayment"),
                              QStringLiteral("Плательщик"), 80));
        grid.addColumn(
            column(QStringLiteral("cxGrid1DBTableView1Lawyer"), QStringLiteral("Lawyer"), QStringLiteral("Юрист"), 94));
        grid.addColumn(column(QStringLiteral("cxGrid1DBTableView1SummaPayment"), QStringLiteral("SummaPayment"),
                              QStringLiteral("Сумма платежа"), 44));
        grid.setReadOnly(readOnly);
        grid.setDataset(&ds);
        grid.resize(640, 300);
    }
    int col(const QString &name) const { return grid.columnIndex(QStringLiteral("cxGrid1DBTableView1") + name); }
    QString text(int row, const QString &name) const {
        // The row is a row of viewModel(), which equals the dataset row only while the grid is not
        // grouped, filtered or sorted.
        return grid.viewModel()->index(row, col(name)).data().toString();
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds x() with the rows of
// x_data(). initTestCase() runs once at the start, init() before each test function and before
// each of its data rows, so messages left by one case are not counted in the next.
class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { dlg::testing::setAutoAnswer(true); }
    void init() { dlg::testing::takeShownMessages(); }
    void proportionalWidths_data();
    void proportionalWidths();
    void columnsShareTheGridWidth();
    void fittedWidths_data();
    void fittedWidths();
    void firstShowFitsColumnsToContents();
    void rowStyles_data();
    void rowStyles();
    void footerSumFollowsChanges_data();
    void footerSumFollowsChanges();
    void chooserHidesColumns();
    void groupsInAscendingOrder();
    void modelStaysConsistent_data();
    void modelStaysConsistent();
    void imageColumnShowsIconOnly();
    void customDrawnCellReportsItsText();
    void inPlaceEditPostsThroughDataset();
    void checkColumnToggles();
    void currentRowInStep();
    void longListScrollsThroughAWindow();
    void badInputShowsNothing();
    void deleteAsksFirst();
    void readOnlyOffersNoDataCommands();
    void sortKeysOrderValues_data();
    void sortKeysOrderValues();
    void sortKeysForLaterValues();
    void sortKeysFollowRowChanges();
    void headerClicksSort();
    void sortKeepsToGroupsFilterAndRefresh();
    void sortFollowsEditsInsertsAndRemovals();
    void accessibleTableCoversEveryRow_data();
    void accessibleTableCoversEveryRow();
};

void TestDataGrid::proportionalWidths_data() {
    QTest::addColumn<QVector<int>>("design");
    QTest::addColumn<int>("total");
    // The design widths add up to 488, so the first column is due 65 * 701 / 488 = 93.4 pixels and
    // may come out as 93 or 94. The eight results together must still be exactly 701.
    QTest::newRow("payments") << QVector<int>{65, 40, 80, 72, 94, 44, 42, 51} << 701;
    QTest::newRow("one column") << QVector<int>{64} << 333;
    // The shares are 3.48, 3.48 and 0.03 of 7 pixels, so a column may end up with no width at all;
    // only the total and the one pixel tolerance are demanded.
    QTest::newRow("narrower than columns") << QVector<int>{100, 100, 1} << 7;
    // Both columns count as 1, which avoids a division by a zero sum and gives each 5.5 of the 11
    // pixels: one gets 5, the other 6.
    QTest::newRow("zero widths count as one") << QVector<int>{0, 0} << 11;
}

void TestDataGrid::proportionalWidths() {
    QFETCH(QVector<int>, design);
    QFETCH(int, total);
    const QVector<int> w = vd::ui::proportionalWidths(design, total);
    // The total is checked exactly, because rounding each share on its own would leave a gap or an
    // overhang of some pixels at the grid's right edge.
    QCOMPARE(std::accumulate(w.begin(), w.end(), 0), total);
    double sum = 0;
    for (int d : design)
        sum += std::max(d, 1);
    // The product of the two integers is divided by a double, so the exact share is not truncated
    // before it is compared. Being less than one pixel off allows for rounding up or down, but not
    // for putting the whole remainder on one column.
    for (int i = 0; i < design.size(); ++i)
        QVERIFY(std::abs(w[i] - std::max(design[i], 1) * total / sum) < 1.0);
}

void TestDataGrid::columnsShareTheGridWidth() {
    Ledger l;
    l.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l.grid));
    // Reads the visible columns and the viewport anew at each call, so the same check serves after
    // the resize and after the hiding. Dropping the payer's 80 lowers the design sum from 283 to
    // 203, and the lawyer's share rises from 94/283 to 94/203 of the width.
    auto check = [&] {
        const int vw = l.grid.tableView()->viewport()->width();
        int sum = 0, design = 0;
        for (const QString &name : l.grid.visibleColumns()) {
            sum += l.grid.columnWidth(name);
            design += l.grid.column(name)->width;
        }
        QCOMPARE(sum, vw);
        const QString name = QStringLiteral("cxGrid1DBTableView1Lawyer");
        QVERIFY(std::abs(l.grid.columnWidth(name) - double(l.grid.column(name)->width) * vw / design) < 1.0);
    };
    check();
    l.grid.resize(900, 300);
    // Lets pending layout and resize events arrive before the widths are read. Hiding a column
    // further down gets no such pause, so that has to share out the width at once.
    QCoreApplication::processEvents();
    check();
    l.grid.setColumnVisible(QStringLiteral("cxGrid1DBTableView1ClientPayment"), false);
    check();
}

void TestDataGrid::fittedWidths_data() {
    QTest::addColumn<QVector<int>>("needs");
    QTest::addColumn<QVector<bool>>("shrinkable");
    QTest::addColumn<int>("total");
    QTest::addColumn<QVector<int>>("widths");
    // The needs add up to 400 and the room is 800, so each column is doubled, whether it may
    // shrink or not.
    QTest::newRow("room to spare: the needs scaled up")
        << QVector<int>{100, 200, 100} << QVector<bool>{false, true, false} << 800 << QVector<int>{200, 400, 200};
    QTest::newRow("exactly the room") << QVector<int>{100, 200} << QVector<bool>{false, true} << 300
                                      << QVector<int>{100, 200};
    // The needs are 570 and the room is 370. The two fixed columns keep 80 + 90 = 170, which
    // leaves 200 for texts that want 400, so each text gets half: 150 and 50.
    QTest::newRow("short of room: text gives way, dates and sums stay")
        << QVector<int>{80, 300, 100, 90} << QVector<bool>{false, true, true, false} << 370
        << QVector<int>{80, 150, 50, 90};
    // Here 230 pixels remain for texts wanting 3000 and 100. A proportional share would give the
    // short one 7, below the floor of 24, so it is set to 24 first and the long one receives 230 -
    // 24 = 206. The widths still add up to 400.
    QTest::newRow("a short text at its floor leaves the rest to the long one")
        << QVector<int>{80, 3000, 100, 90} << QVector<bool>{false, true, true, false} << 400
        << QVector<int>{80, 206, 24, 90};
    // Only 10 pixels are left beside the fixed 200, but the text still gets its floor of 24. The
    // result is 224 in a room of 210: the floor wins over fitting.
    QTest::newRow("text never below the minimum")
        << QVector<int>{200, 300} << QVector<bool>{false, true} << 210 << QVector<int>{200, 24};
    // With nothing allowed to shrink the needs are returned as they are, 500 in a room of 210.
    // Callers cannot count on the result fitting the total.
    QTest::newRow("no text column to give way")
        << QVector<int>{200, 300} << QVector<bool>{false, false} << 210 << QVector<int>{200, 300};
}

void TestDataGrid::fittedWidths() {
    QFETCH(QVector<int>, needs);
    QFETCH(QVector<bool>, shrinkable);
    QFETCH(int, total);
    QFETCH(QVector<int>, widths);
    QCOMPARE(vd::ui::fittedWidths(needs, shrinkable, total), widths);
}

// Design proportions that would cut the date and the sum: the first show
// sizes every column from its caption and the rows on screen; the user's
// own width is kept from then on.
void TestDataGrid::firstShowFitsColumnsToContents() {
    Ledger l({1234567.89, 58500, 7});
    l.grid.clearColumns();
    l.grid.addColumn(column(QStringLiteral("cxGrid1DBTableView1DatePayment"), QStringLiteral("DatePayment"),
                            QStringLiteral("Дата оплаты"), 5));
    l.grid.addColumn(column(QStringLiteral("cxGrid1DBTableView1ClientPayment"), QStringLiteral("ClientPayment"),
                            QStringLiteral("Плательщик"), 400));
    l.grid.addColumn(column(QStringLiteral("cxGrid1DBTableView1SummaPayment"), QStringLiteral("SummaPayment"),
                            QStringLiteral("Сумма платежа"), 5));
    // With design widths of 5, 400 and 5 the date and the sum would get about 5/410 of the grid,
    // some 8 pixels out of 640, so design proportions alone cannot pass the checks below.
    QTableView *view = l.grid.tableView();
    QHeaderView *header = view->horizontalHeader();
    l.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l.grid));
    // A column is whole when it holds both its caption, as the header's own size hint measures it,
    // and the widest text in the rows; either of the two can be the wider one.
    auto whole = [&](int c) {
        return view->columnWidth(c) >= std::max(header->sectionSizeHint(c), contentWidth(view, c));
    };
    // The sizing may come only after the window is exposed, so this check keeps the event loop
    // running until it holds or times out. Once it does, the other widths can be compared
    // directly.
    QTRY_VERIFY(whole(0) && whole(2));
    QVERIFY(whole(1));
    QCOMPARE(view->columnWidth(0) + view->columnWidth(1) + view->columnWidth(2), view->viewport()->width());
    // The user narrows the payer; a refresh does not size the columns again.
    header->resizeSection(1, 60);
    // The width is read back from the view instead of being taken as 60, so the test does not
    // depend on the header granting exactly what was asked for.
    const int userWidth = view->columnWidth(1);
    l.ds.refresh();
    QCoreApplication::processEvents();
    QCOMPARE(view->columnWidth(1), userWidth);
}

void TestDataGrid::rowStyles_data() {
    QTest::addColumn<bool>("alternate");
    QTest::newRow("alternate") << true;
    QTest::newRow("plain") << false;
}

void TestDataGrid::rowStyles() {
    QFETCH(bool, alternate);
    Ledger l;
    l.grid.setAlternateRowStyles(alternate);
    auto bg = [&](int row) { return l.grid.viewModel()->index(row, 1).data(Qt::BackgroundRole); };
    // With the styles off the model must return no background whatsoever, not a plain colour, so
    // that the view's ordinary painting applies.
    if (!alternate) {
        QVERIFY(!bg(0).isValid());
        return;
    }
    const QPalette pal = l.grid.palette();
    // Parity is counted from row 0, so the first row is an even one. The last comparison of the
    // two colours keeps this test meaningful: were they equal, the checks by row would pass
    // without any alternation.
    QCOMPARE(bg(0).value<QBrush>().color(), DataGrid::evenRowColor(pal));
    QCOMPARE(bg(1).value<QBrush>().color(), DataGrid::oddRowColor(pal));
    QCOMPARE(bg(2).value<QBrush>().color(), DataGrid::evenRowColor(pal));
    QVERIFY(DataGrid::evenRowColor(pal) != DataGrid::oddRowColor(pal));
}

using Step = std::function<void(Ledger &)>;
// Test data columns are kept as QVariant, which needs the type declared, and the macro must stand
// outside a namespace. The local struct in headerClicksSort() that is also called Step hides this
// alias there.
Q_DECLARE_METATYPE(Step)

void TestDataGrid::footerSumFollowsChanges_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<double>("sum");
    QTest::addColumn<QString>("filter");
    QTest::newRow("as opened") << Step([](Ledger &) {}) << 600.75 << QString();
    QTest::newRow("insert") << Step([](Ledger &l) {
        l.ds.insert();
        l.ds.setValue(QStringLiteral("SummaPayment"), 1000.0);
        l.ds.post();
    }) << 1600.75 << QString();
    QTest::newRow("insert, cancel") << Step([](Ledger &l) {
        l.ds.insert();
        l.ds.setValue(QStringLiteral("SummaPayment"), 1000.0);
        l.ds.cancel();
    }) << 600.75 << QString();
    // Only the difference between the stored and the posted value counts: 600.75 - 200.5 + 1.5 =
    // 401.75. Subtracting the old value at each setValue would take 200.5 off twice.
    QTest::newRow("edit twice") << Step([](Ledger &l) {
        l.ds.setCurrentRow(1);
        l.ds.edit();
        l.ds.setValue(QStringLiteral("SummaPayment"), 0.5);
        l.ds.setValue(QStringLiteral("SummaPayment"), 1.5);
        l.ds.post();
    }) << 401.75 << QString();
    QTest::newRow("edit, cancel") << Step([](Ledger &l) {
        l.ds.edit();
        l.ds.setValue(QStringLiteral("SummaPayment"), 7.0);
        l.ds.cancel();
    }) << 600.75 << QString();
    // The row leaves with its stored 300, not with the unposted 7, hence 300.75.
    QTest::newRow("delete edited row") << Step([](Ledger &l) {
        l.ds.setCurrentRow(2);
        l.ds.edit();
        l.ds.setValue(QStringLiteral("SummaPayment"), 7.0);
        l.ds.remove();
    }) << 300.75 << QString();
    // The dataset is closed, given another query and reopened without any call on the grid, which
    // has to calculate the sum afresh by itself: rows 0 and 2 give 100.25 + 300 = 400.25.
    QTest::newRow("narrowed query") << Step([](Ledger &l) {
        l.ds.close();
        l.ds.setSql(QStringLiteral("select * from main where Lawyer = :l"));
        l.ds.setParam(QStringLiteral("l"), QStringLiteral("Иванова"));
        l.ds.open();
    }) << 400.25 << QString();
    // The filter leaves only row 1. Its new amount is the whole footer, so the sum covers the rows
    // that pass the filter and keeps doing so when one of them is edited.
    QTest::newRow("grid filter, then edit") << Step([](Ledger &l) {
        l.ds.setCurrentRow(1);
        l.ds.edit();
        l.ds.setValue(QStringLiteral("SummaPayment"), 0.25);
        l.ds.post();
    }) << 0.25 << QStringLiteral("Петров");
    // No recalculation is asked for here either: closing the dataset alone must bring the footer
    // to zero.
    QTest::newRow("closed") << Step([](Ledger &l) { l.ds.close(); }) << 0.0 << QString();
}

void TestDataGrid::footerSumFollowsChanges() {
    QFETCH(Step, step);
    QFETCH(double, sum);
    QFETCH(QString, filter);
    Ledger l;
    l.grid.setFooterSum(QStringLiteral("SummaPayment"));
    // Set before the step, so that the step's changes reach a footer already limited to the
    // filtered rows. An empty text filters nothing out.
    l.grid.setFilterText(filter);
    step(l);
    QCOMPARE(l.grid.footerSum(), sum);
    QCOMPARE(l.grid.footerText(), vd::ui::formatAmount(sum));
}

void TestDataGrid::chooserHidesColumns() {
    Ledger l;
    l.grid.setColumnChooserEnabled(true);
    // Reached from the header's left corner when rows have an indicator.
    auto *corner = l.grid.findChild<QToolButton *>(QStringLiteral("columnChooserButton"));
    // isHidden() is used because the grid is not shown in this test: isVisible() would be false
    // for every child, while isHidden() tells whether the button itself is switched off.
    QVERIFY(corner && corner->isHidden());
    l.grid.setRowIndicator(true);
    QVERIFY(!corner->isHidden());
    QMenu *menu = l.grid.columnChooserMenu();
    QStringList offered;
    for (QAction *a : menu->actions())
        offered << a->objectName();
    QVERIFY(!offered.contains(QStringLiteral("cxGrid1DBTableView1GUID")));
    // Five columns less the key column. The actions carry the column names as object names, which
    // is how the test and the grid agree on which entry belongs to which column.
    QCOMPARE(offered.size(), 4);
    QAction *lawyer = menu->findChild<QAction *>(QStringLiteral("cxGrid1DBTableView1Lawyer"));
    QVERIFY(lawyer && lawyer->isChecked());
    lawyer->trigger();
    QCOMPARE(l.grid.visibleColumns(), QStringList({QStringLiteral("cxGrid1DBTableView1DatePayment"),
                                                   QStringLiteral("cxGrid1DBTableView1ClientPayment"),
                                                   QStringLiteral("cxGrid1DBTableView1SummaPayment")}));
    // The menu is asked for again after the column was hidden, since its check marks have to show
    // the present visibility and not that of the first call.
    QVERIFY(
        !l.grid.columnChooserMenu()->findChild<QAction *>(QStringLiteral("cxGrid1DBTableView1Lawyer"))->isChecked());
}

namespace {

// The parties of a case, grouped by a hidden status column as the case
// editor shows them.
struct Parties {
    vdtest::TempDb db;
    Database con;
    Dataset ds{QStringLiteral("qPerson"), &con};
    DataGrid grid;
    explicit Parties(const QStringList &statuses = {QStringLiteral("Ответчик"), QStringLiteral("Истец"),
                                                    QStringLiteral("Третье лицо"), QStringLiteral("Истец"),
                                                    QString()}) {
        con.open(db.path());
        // Each party takes two rows, one in clients and one link in cliens_ref_jobs, joined by the
        // client's GUID. The number in the name is the row's place in the list, which lets the
        // tests tell from a name which dataset row they see.
        for (int i = 0; i < statuses.size(); ++i) {
            const QString client = newRecordGuid();
            db.raw().exec(QStringLiteral("insert into clients (GUID, NameClient) values (?, ?)"),
                          {client, QStringLiteral("Лицо %1").arg(i)});
            // A null string is bound as an empty QVariant and so stored as NULL. The last of the
            // default parties has no status this way and forms a group with an empty title.
            db.raw().exec(QStringLiteral("insert into cliens_ref_jobs (GUID, ref_job, ref_cliens, status) "
                                         "values (?, 'J', ?, ?)"),
                          {newRecordGuid(), client, statuses[i].isNull() ? QVariant() : QVariant(statuses[i])});
        }
        // The left join keeps a link row that has no client. modelStaysConsistent() inserts such a
        // row, with a status and nothing else, and an inner join would drop it on refresh.
        ds.setSql(QStringLiteral("select crj.*, c.NameClient from cliens_ref_jobs crj "
                                 "left join clients c on c.GUID = crj.ref_cliens"));
        // The query joins two tables, so the one to be written is named together with its alias in
        // the query.
        ds.setUpdateTable(QStringLiteral("cliens_ref_jobs"), QStringLiteral("crj"));
        ds.open();
        grid.addColumn(column(QStringLiteral("cxGrid6DBTableView1NameClient"), QStringLiteral("NameClient"),
                              QStringLiteral("Лицо"), 100));
        // Hidden, yet needed: the group lines take their caption from this column, as in "Статус :
        // Истец".
        grid.addColumn(column(QStringLiteral("cxGrid6DBTableView1status"), QStringLiteral("status"),
                              QStringLiteral("Статус"), 50, false));
        grid.setReadOnly(true);
        grid.setDataset(&ds);
        grid.groupBy(QStringLiteral("status"));
    }
    // Lists what the grid shows as text, with data rows indented by two blanks to tell them from
    // group lines. Rows of a collapsed group do not appear, because the model does not report
    // them.
    QStringList rows() const {
        QStringList out;
        QAbstractItemModel *m = grid.viewModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << (m->index(r, 0).data(GroupRowRole).toBool()
                        ? m->index(r, 0).data().toString()
                        : QStringLiteral("  ") + m->index(r, 0).data().toString());
        return out;
    }
};

} // namespace

// Groups come in ascending order with the missing status first, and inside a group the rows keep
// the dataset's order: Лицо 1 stands before Лицо 3. The numbers in the names show that the rows
// were regrouped, not renumbered.
void TestDataGrid::groupsInAscendingOrder() {
    Parties p;
    QCOMPARE(
        p.rows(),
        QStringList({QStringLiteral("Статус : "), QStringLiteral("  Лицо 4"), QStringLiteral("Статус : Истец"),
                     QStringLiteral("  Лицо 1"), QStringLiteral("  Лицо 3"), QStringLiteral("Статус : Ответчик"),
                     QStringLiteral("  Лицо 0"), QStringLiteral("Статус : Третье лицо"), QStringLiteral("  Лицо 2")}));
    // Groups are counted from 0, so 1 is Истец. Its two data rows disappear, its title stays, and
    // the list shrinks from nine rows to seven.
    p.grid.setGroupExpanded(1, false);
    QCOMPARE(p.rows().mid(2, 2), QStringList({QStringLiteral("Статус : Истец"), QStringLiteral("Статус : Ответчик")}));
    // The dataset's current row follows a click on a data row under a group.
    p.grid.tableView()->setCurrentIndex(p.grid.viewIndex(6, 0));
    // With Истец collapsed, shown row 6 is Лицо 2 under the last group. Its dataset row is 2, so
    // the click has to be translated through the grouping; the shown row number would be out of
    // range for five rows.
    QCOMPARE(p.ds.currentRow(), 2);
    p.grid.groupBy(QString());
    QCOMPARE(p.rows().size(), 5);
    // A header dropped on the group-by box groups by its column.
    p.grid.setGroupByBoxVisible(true);
    p.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.grid));
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-vendrake-grid-column"), QByteArray("cxGrid6DBTableView1status"));
    // The events are built by hand and sent straight to the box, as a real drag would block the
    // test in its own event loop. The enter event must be accepted first: Qt delivers a drop only
    // to a widget that has accepted the drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.grid.groupByBox(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.grid.groupByBox(), &drop);
    // The dragged data names the column, but grouping goes by field, so the box has to look the
    // field up from the column name.
    QCOMPARE(p.grid.groupField(), QStringLiteral("status"));
    // Three different statuses and the missing one.
    QCOMPARE(p.grid.groupCount(), 4);
    p.grid.groupBy(QString());
    // Without groups the shown row equals the dataset row again. The current row has stayed on
    // Лицо 2 through grouping and ungrouping.
    QCOMPARE(p.grid.tableView()->currentIndex().row(), 2);
}

void TestDataGrid::modelStaysConsistent_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("filter");
    QTest::newRow("flat") << QString() << QString();
    QTest::newRow("grouped") << QStringLiteral("status") << QString();
    // Written in lower case although the names begin with a capital. The final check needs rows to
    // be left, so this case also requires the filter to ignore case.
    QTest::newRow("filtered") << QString() << QStringLiteral("лицо");
    // A single party passes. The edit and the removal below hit dataset row 0, which this filter
    // hides, so the model must also cope with changes to rows it does not show.
    QTest::newRow("grouped and filtered") << QStringLiteral("status") << QStringLiteral("Лицо 3");
    QTest::newRow("sorted") << QString() << QString();
    QTest::newRow("sorted and grouped") << QStringLiteral("status") << QString();
}

void TestDataGrid::modelStaysConsistent() {
    QFETCH(QString, group);
    QFETCH(QString, filter);
    Parties p;
    p.grid.setReadOnly(false);
    // The testers do most of the checking: they listen to the models' signals and fail the test
    // when a row change is announced wrongly or an index does not fit. They are created before the
    // first change and watch both layers, the arranged list and the view's window over it.
    QAbstractItemModelTester tester(p.grid.viewModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester windowTester(p.grid.tableView()->model(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    p.grid.groupBy(group);
    p.grid.setFilterText(filter);
    // The name of the data row switches the sorting on, so a new case that should be sorted needs
    // a name beginning with "sorted".
    if (QByteArray(QTest::currentDataTag()).startsWith("sorted"))
        p.grid.sortBy(QStringLiteral("cxGrid6DBTableView1NameClient"), Qt::DescendingOrder);
    p.ds.insert();
    p.ds.setValue(QStringLiteral("status"), QStringLiteral("Истец"));
    p.ds.post();
    p.grid.collapseAll();
    p.grid.expandAll();
    p.ds.setCurrentRow(0);
    // The status is changed to another group and taken back, after which the same row is removed.
    // The grouped cases thus meet a cancelled change and a removal directly after each other.
    p.ds.edit();
    p.ds.setValue(QStringLiteral("status"), QStringLiteral("Ответчик"));
    p.ds.cancel();
    p.ds.remove();
    p.ds.refresh();
    p.ds.close();
    // A closed dataset must leave no group lines behind either. Reopening has to fill the same
    // model again, without the grid being set up anew.
    QCOMPARE(p.grid.viewModel()->rowCount(), 0);
    p.ds.open();
    QVERIFY(p.grid.viewModel()->rowCount() > 0);
}

void TestDataGrid::imageColumnShowsIconOnly() {
    vdtest::TempDb db;
    const QStringList marks = {QStringLiteral("Выполнено"), QStringLiteral("Невыполнено"), QStringLiteral("Другое")};
    for (const QString &m : marks)
        db.raw().exec(QStringLiteral("insert into task (GUID, TaskComplite) values (?, ?)"), {newRecordGuid(), m});
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("qTask"), &con);
    ds.setSql(QStringLiteral("select * from task"));
    ds.open();
    QPixmap green(16, 16), red(16, 16);
    green.fill(Qt::green);
    red.fill(Qt::red);
    DataGrid grid;
    GridColumn c = column(QStringLiteral("cxGrid7DBTableView1TaskComplite"), QStringLiteral("TaskComplite"),
                          QStringLiteral("Выполнение"), 65);
    c.kind = ColumnKind::Image;
    // The third mark is left without a picture on purpose: its cell must show no icon, but still
    // report its text to assistive tools.
    c.images = {{marks[0], QIcon(green)}, {marks[1], QIcon(red)}};
    grid.addColumn(c);
    grid.setDataset(&ds);
    QAbstractItemModel *m = grid.viewModel();
    for (int r = 0; r < 3; ++r) {
        const QModelIndex idx = m->index(r, 0);
        // The display text has to be empty, or the view would write it next to the icon. The
        // meaning of the picture therefore travels in the accessible text.
        QVERIFY(idx.data(Qt::DisplayRole).toString().isEmpty());
        QCOMPARE(idx.data(Qt::AccessibleTextRole).toString(), marks[r]);
        const QIcon icon = idx.data(Qt::DecorationRole).value<QIcon>();
        QCOMPARE(icon.isNull(), r == 2);
    }
    // One pixel inside the picture is enough to tell the green icon from the red one; a check for
    // a non-null icon would not notice the two being swapped.
    QCOMPARE(m->index(0, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage().pixelColor(8, 8),
             QColor(Qt::green));
}

void TestDataGrid::customDrawnCellReportsItsText() {
    vdtest::TempDb db;
    db.raw().exec(QStringLiteral("insert into task (GUID, Job_fer) values (?, ?)"),
                  {newRecordGuid(), QStringLiteral("{J}")});
    // A blank and a tab count as no value, because bound() trims before it looks. This row is the
    // one expected to read " Нет".
    db.raw().exec(QStringLiteral("insert into task (GUID, Job_fer) values (?, ?)"),
                  {newRecordGuid(), QStringLiteral(" \t")});
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("qTask"), &con);
    ds.setSql(QStringLiteral("select * from task"));
    ds.open();
    DataGrid grid;
    grid.addColumn(column(QStringLiteral("cxGrid7DBTableView1TaskType"), QStringLiteral("TaskType"),
                          QStringLiteral("Задача"), 100));
    grid.addColumn(column(QStringLiteral("cxGrid7DBTableView1Job_fer"), QStringLiteral("Job_fer"),
                          QStringLiteral("Привязка"), 64));
    auto bound = [](const QVariant &v) {
        return v.toString().trimmed().isEmpty() ? QStringLiteral(" Нет") : QStringLiteral(" Есть");
    };
    int drawn = 0;
    // Returning false hands the cell back to the grid's ordinary painting; true means the hook has
    // drawn it in full.
    grid.setCustomDrawCell(
        [&](QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx, const GridColumn &col) {
            if (col.field != QStringLiteral("Job_fer"))
                return false;
            p->fillRect(opt.rect, opt.backgroundBrush);
            // The raw value is needed here. The display text has already passed through the hook
            // below, so an empty cell would arrive as " Нет", count as filled and be painted as "
            // Есть".
            p->drawText(opt.rect, 0, bound(idx.data(Qt::EditRole)));
            ++drawn;
            return true;
        });
    grid.setDisplayTextHook([&](const GridColumn &col, const QVariant &v) {
        return col.field == QStringLiteral("Job_fer") ? bound(v) : QString();
    });
    grid.setDataset(&ds);
    grid.resize(300, 200);
    // Renders the grid without showing it on screen, which is what makes the drawing hook run.
    grid.grab();
    // Two rows with one hooked column each. The count is raised only where the hook draws, so it
    // also proves that the other column was turned away.
    QCOMPARE(drawn, 2);
    QCOMPARE(grid.viewModel()->index(0, 1).data().toString(), QStringLiteral(" Есть"));
    // The accessible text goes through the same hook as the display text, so a screen reader hears
    // what is painted and not the stored blanks.
    QCOMPARE(grid.viewModel()->index(1, 1).data(Qt::AccessibleTextRole).toString(), QStringLiteral(" Нет"));
}

namespace {
// The open in-place editor (closed ones linger until deleted later).
QLineEdit *openEditor(QTableView *view) {
    for (auto *e : view->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return nullptr;
}
} // namespace

void TestDataGrid::inPlaceEditPostsThroughDataset() {
    Ledger l({1.0, 2.0}, false);
    l.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l.grid));
    QTableView *view = l.grid.tableView();
    const QModelIndex cell = l.grid.viewIndex(1, l.col(QStringLiteral("ClientPayment")));
    view->setCurrentIndex(cell);
    // The dataset has to be on the edited row before the editor opens, because a dataset edit
    // works on its current row.
    QCOMPARE(l.ds.currentRow(), 1);
    view->edit(cell);
    auto *editor = openEditor(view);
    QVERIFY(editor);
    // Typing then replaces the old payer instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("New payer"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits through a queued call
    QCOMPARE(l.ds.state(), DsState::Browse);
    // Counted in the database and not in the grid, so the test passes only if the value was really
    // written, and to exactly one row.
    QCOMPARE(
        l.db.scalar(QStringLiteral("select count(*) from main where ClientPayment = ?"), {QStringLiteral("New payer")})
            .toInt(),
        1);

    // A wrong number is refused with the dataset's message; nothing is written.
    dlg::testing::queueMessageAnswer(QMessageBox::Ok);
    const QModelIndex sum = l.grid.viewIndex(0, l.col(QStringLiteral("SummaPayment")));
    view->setCurrentIndex(sum);
    view->edit(sum);
    editor = openEditor(view);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // One message and not more: a refusal that was reported again as the editor closed would show
    // up here.
    QCOMPARE(dlg::testing::takeShownMessages().size(), 1);
    // 1 + 2 = 3, the amounts as they were inserted.
    QCOMPARE(l.db.scalar(QStringLiteral("select sum(SummaPayment) from main")).toDouble(), 3.0);

    // Opening and leaving an editor without typing leaves the row alone.
    view->edit(sum);
    QTest::keyClick(openEditor(view), Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE(l.ds.state(), DsState::Browse);
}

void TestDataGrid::checkColumnToggles() {
    vdtest::TempDb db;
    db.raw().exec(QStringLiteral("insert into clients (GUID, NameClient, IsClient) values ('{A}', 'Анна', 0)"));
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("qClients"), &con);
    ds.setSql(QStringLiteral("select * from clients"));
    ds.setUpdateTable(QStringLiteral("clients"));
    ds.open();
    DataGrid grid;
    grid.addColumn(column(QStringLiteral("cxGridDBTableView1NameClient"), QStringLiteral("NameClient"),
                          QStringLiteral("Клиент"), 198));
    grid.addColumn(
        column(QStringLiteral("cxGridDBTableView1IsClient"), QStringLiteral("IsClient"), QStringLiteral("Клиент"), 46));
    grid.setDataset(&ds);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QModelIndex cell = grid.viewIndex(0, 1);
    QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Нет"));
    grid.tableView()->setCurrentIndex(cell);
    grid.tableView()->setFocus();
    // The space key toggles the box and leaves the dataset in its edit state; nothing is written
    // until Return posts the row. The two state checks around Return pin down that split.
    QTest::keyClick(grid.tableView(), Qt::Key_Space);
    QCOMPARE(ds.state(), DsState::Edit);
    QTest::keyClick(grid.tableView(), Qt::Key_Return);
    QCOMPARE(ds.state(), DsState::Browse);
    QCOMPARE(db.scalar(QStringLiteral("select IsClient from clients")).toInt(), 1);
    grid.setReadOnly(true);
    QTest::keyClick(grid.tableView(), Qt::Key_Space);
    // The key is still delivered in read-only mode, so it is the grid that must refrain from
    // starting an edit.
    QCOMPARE(ds.state(), DsState::Browse);
}

void TestDataGrid::currentRowInStep() {
    Ledger l;
    l.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l.grid));
    QTableView *view = l.grid.tableView();
    QCOMPARE(view->currentIndex().row(), 0);
    l.ds.last();
    QCOMPARE(view->currentIndex().row(), 2);
    QVERIFY(view->selectionModel()->isRowSelected(2, {}));
    // The click goes to the viewport, because that is the widget whose coordinates visualRect()
    // uses and which receives a table view's mouse events.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(l.grid.viewIndex(1, 2)).center());
    QCOMPARE(l.ds.currentRow(), 1);
    l.ds.insert();
    // The new row takes the place of the current one, so the view stays on row 1. Cancelling
    // removes it and row 1 is the old row again, with no jump to the start of the list.
    QCOMPARE(view->currentIndex().row(), 1);
    l.ds.cancel();
    QCOMPARE(view->currentIndex().row(), 1);
    l.ds.refresh();
    QCOMPARE(view->currentIndex().row(), 1);
    QSignalSpy dbl(&l.grid, &DataGrid::doubleClicked);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(l.grid.viewIndex(0, 2)).center());
    QCOMPARE(dbl.size(), 1);
}

void TestDataGrid::longListScrollsThroughAWindow() {
    QList<double> sums;
    for (int i = 0; i < 500; ++i)
        sums << i;
    Ledger l(sums);
    l.grid.setRowIndicator(true);
    l.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l.grid));
    QTableView *view = l.grid.tableView();
    // A view row says little here, since the window moves over the list. This turns it into the
    // dataset row it stands for at the moment.
    auto srcRowAt = [&](int viewRow) { return view->model()->index(viewRow, 1).data(SourceRowRole).toInt(); };
    // The view holds a window a little taller than itself, never all rows.
    QVERIFY(view->model()->rowCount() < 40);
    QScrollBar *bar = view->verticalScrollBar();
    // The bar must span the whole list of 500 and not the window: a range made from fewer than 40
    // rows could not reach 450.
    QVERIFY(bar->maximum() > 450);

    // A dataset move far down brings the row into view, current and selected.
    l.ds.setCurrentRow(400);
    QCOMPARE(srcRowAt(view->currentIndex().row()), 400);
    // Being in the window is not enough, as that is taller than the viewport; the row's lower edge
    // has to lie within the visible part.
    QVERIFY(view->visualRect(view->currentIndex()).bottom() <= view->viewport()->height());

    // Dragging the scroll bar to the top shows the first rows; the dataset
    // stays on its row, which is out of view.
    bar->setValue(0);
    QCOMPARE(srcRowAt(0), 0);
    QCOMPARE(l.ds.currentRow(), 400);
    // The current row has no counterpart in the window now, so the view has no current index. That
    // must not be mistaken for the dataset having lost its row.
    QVERIFY(!view->currentIndex().isValid());

    // Keys move the dataset through rows outside the window.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    // The view had no current index when End was pressed, so the grid has to work out the target
    // from the dataset and the full list, not from the view.
    QCOMPARE(l.ds.currentRow(), 499);
    QTest::keyClick(view, Qt::Key_PageUp);
    // How many rows a page holds depends on the font and the platform, so only a range is asked
    // for: at least one row up, and fewer than the 40 that bound the window.
    QVERIFY(l.ds.currentRow() < 499 && l.ds.currentRow() > 499 - 40);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(l.ds.currentRow(), 0);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(l.ds.currentRow(), 1);
    QCOMPARE(srcRowAt(view->currentIndex().row()), 1);

    // A click on a row of the moved window picks that row.
    bar->setValue(250);
    // With the bar at 250 the window begins at row 250, so its row 3 is dataset row 253. Taking
    // the window's row number as it is would select row 3.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(3, 2)).center());
    QCOMPARE(l.ds.currentRow(), 253);
}

void TestDataGrid::badInputShowsNothing() {
    Ledger l;
    l.grid.addColumn(column(QStringLiteral("ghost"), QStringLiteral("NoSuchField"), QStringLiteral("Нет такого"), 40));
    const int ghost = l.grid.columnIndex(QStringLiteral("ghost"));
    QCOMPARE(l.grid.viewModel()->index(0, ghost).data().toString(), QString());
    QVERIFY(!(l.grid.viewModel()->flags(l.grid.viewModel()->index(0, ghost)) & Qt::ItemIsEditable));
    // Row 2 holds 10 + 2 May, stored as text with the year first and shown with the day first. The
    // column for the missing field must not disturb its neighbours.
    QCOMPARE(l.text(2, QStringLiteral("DatePayment")), QStringLiteral("12.05.2024"));
    l.ds.close();
    QCOMPARE(l.grid.viewModel()->rowCount(), 0);
    // Painting a grid whose dataset is closed must not reach for rows that are gone; it is done
    // here just for that, without looking at the picture.
    l.grid.grab();
    l.grid.setDataset(nullptr);
    QCOMPARE(l.grid.viewModel()->rowCount(), 0);
}

void TestDataGrid::deleteAsksFirst() {
    Ledger l({1, 2, 3}, false);
    // The answer is queued first, because deleteCurrentRow() opens the question and waits for it
    // before returning.
    dlg::testing::queueMessageAnswer(QMessageBox::Cancel);
    QVERIFY(!l.grid.deleteCurrentRow());
    // Taking the messages also checks the wording of the question and that it was asked only once.
    // The rows are counted next, since the refusal must leave them untouched.
    QCOMPARE(dlg::testing::takeShownMessages(), QStringList{QStringLiteral("Удалить запись?")});
    QCOMPARE(l.ds.rowCount(), 3);
    dlg::testing::queueMessageAnswer(QMessageBox::Ok);
    QVERIFY(l.grid.deleteCurrentRow());
    QCOMPARE(l.db.scalar(QStringLiteral("select count(*) from main")).toInt(), 2);
}

void TestDataGrid::readOnlyOffersNoDataCommands() {
    Ledger l;
    l.grid.setNavigatorVisible(true);
    const QModelIndex cell = l.grid.viewModel()->index(0, 2);
    QVERIFY(!(cell.flags() & Qt::ItemIsEditable));
    QVERIFY(!l.grid.deleteCurrentRow());
    auto button = [&](const char *name) {
        for (auto *b : l.grid.navigator()->findChildren<QToolButton *>())
            if (b->accessibleName() == QString::fromUtf8(name))
                return b;
        // The cast gives both return statements the same type; a lambda without a declared return
        // type would not compile with a bare nullptr here.
        return static_cast<QToolButton *>(nullptr);
    };
    QVERIFY(button("Вставить запись")->isHidden());
    QVERIFY(button("Удалить запись")->isHidden());
    QVERIFY(!button("Следующая запись")->isHidden());
    // Moving between rows stays available in read-only mode, as the navigator hides just the
    // commands that change data.
    button("Последняя запись")->click();
    QCOMPARE(l.ds.currentRow(), 2);
    l.grid.setReadOnly(false);
    // Leaving read-only mode brings the button back on the same navigator, so visibility has to
    // follow the switch and cannot be settled once at creation.
    QVERIFY(!button("Вставить запись")->isHidden());
    QVERIFY(l.grid.viewModel()->index(0, 2).flags() & Qt::ItemIsEditable);
}

void TestDataGrid::sortKeysOrderValues_data() {
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("order");
    // An invalid QVariant takes the part of a database NULL in these cases.
    const QVariant null;
    // The expected lists give the original row numbers in sorted order. Here row 2 is the NULL,
    // followed by -2, -0.5, 0, 3.5 and 10. Going down, the NULL moves to the end along with
    // everything else.
    QTest::newRow("numbers, NULL first") << QVariantList{3.5, -2.0, null, 10, -0.5, 0.0} << false
                                         << QList<int>{2, 1, 4, 5, 0, 3};
    QTest::newRow("numbers descending, NULL last")
        << QVariantList{3.5, -2.0, null, 10, -0.5, 0.0} << true << QList<int>{3, 0, 5, 4, 1, 2};
    // As day-first text "31.12.2023" would come last. Compared as a date it is the earliest and
    // follows directly on the NULL.
    QTest::newRow("dates as dates") << QVariantList{QDate(2024, 5, 10), QDate(2023, 12, 31), null, QDate(2024, 1, 2)}
                                    << false << QList<int>{2, 1, 3, 0};
    // 23:00 on the first of January comes before 9:00 on the second, so the day has to weigh more
    // than the time.
    QTest::newRow("date-times") << QVariantList{QDateTime(QDate(2024, 1, 2), QTime(9, 0)),
                                                QDateTime(QDate(2024, 1, 1), QTime(23, 0))}
                                << false << QList<int>{1, 0};
    // By character code the lower-case "ежов" would land after "Яковлев". Under the collation it
    // equals "Ежов", and the two keep their storage order, row 1 before row 5. The null string
    // sorts first, like NULL.
    QTest::newRow("Russian collation, case aside") << QVariantList{QStringLiteral("Яковлев"),
                                                                   QStringLiteral("ежов"),
                                                                   QStringLiteral("Абрамов"),
                                                                   QStringLiteral("Борисов"),
                                                                   QString(),
                                                                   QStringLiteral("Ежов")}
                                                   << false << QList<int>{4, 2, 3, 1, 5, 0};
    // Descending is not the ascending list turned round: that would give 2, 0, 3, 1. Rows with
    // equal keys stay in storage order in both directions.
    QTest::newRow("equal keys keep storage order") << QVariantList{1, 0, 1, 0} << true << QList<int>{0, 2, 1, 3};
    // A column may mix types. NULL comes first, then the numbers by value, 1.5 before 5, and then
    // the texts.
    QTest::newRow("numbers before texts")
        << QVariantList{QStringLiteral("б"), 5, null, 1.5} << false << QList<int>{2, 3, 1, 0};
}

void TestDataGrid::sortKeysOrderValues() {
    QFETCH(QVariantList, values);
    QFETCH(bool, descending);
    QFETCH(QList<int>, order);
    // Each value is turned into one 64-bit key, and from then on sorting compares integers only.
    // The costly collation is thus needed while the keys are built, not at every comparison.
    const ColumnSortKeys keys = buildSortKeys(int(values.size()), [&](int r) { return values[r]; });
    std::vector<int> rows(size_t(values.size()));
    // The rows start in storage order, which is the order that ties are expected to keep.
    std::iota(rows.begin(), rows.end(), 0);
    sortRows(rows, {&keys.keys}, {descending});
    QCOMPARE(QList<int>(rows.begin(), rows.end()), order);
}

void TestDataGrid::sortKeysForLaterValues() {
    const QVariantList names = {QStringLiteral("Петров"), QStringLiteral("Иванова"), QStringLiteral("Петров")};
    const ColumnSortKeys keys = buildSortKeys(3, [&](int r) { return names[r]; });
    qint64 k = 0;
    QVERIFY(sortKeyOf(keys, QStringLiteral("ПЕТРОВ"), &k));
    // The upper-case spelling shares the key of "Петров", because the collation holds both equal,
    // although this very text was not among the values.
    QCOMPARE(k, keys.keys[0]);
    QVERIFY(!sortKeyOf(keys, 7.5, &k)); // no rank for it: the keys are built again
    QVERIFY(!sortKeyOf(keys, QStringLiteral("Сидоров"), &k));
    // A second key orders the rows the first holds equal.
    const std::vector<qint64> sums = {10, 30, 20};
    std::vector<int> rows = {0, 1, 2};
    sortRows(rows, {&keys.keys, &sums}, {false, true});
    QCOMPARE(rows, (std::vector<int>{1, 2, 0}));
    // Keys that are not ranks (negative, or far apart) still sort.
    const std::vector<qint64> wide = {5000000000LL, -7, 5000000000LL, 3};
    rows = {0, 1, 2, 3};
    sortRows(rows, {&wide}, {true});
    // The two large equal keys stay in the order 0, 2 although the direction is descending.
    QCOMPARE(rows, (std::vector<int>{0, 2, 3, 1}));
}

void TestDataGrid::sortKeysFollowRowChanges() {
    // Keys kept through edits, insertions and removals order the rows as
    // keys built afresh over the values the rows end with.
    enum Op { Edit, Insert, Remove };
    // Row numbers refer to the list as it stands when the change is applied, after the earlier
    // changes of the same case. Edit uses only the first value, Insert uses the whole list, and
    // Remove ignores the values and takes out one row.
    struct Change {
        Op op;
        int row;
        QVariantList values; // the new value, or the rows inserted
    };
    const QVariant null;
    const QString petrov = QStringLiteral("Петров"), ivanova = QStringLiteral("Иванова");
    QVariantList many;
    // Four rows more than kSortKeysOneByOne, to go past that limit in a single insertion. The
    // remainder by 7 repeats names, so equal texts arrive within the same batch and have to share
    // a key.
    for (int i = 0; i < kSortKeysOneByOne + 4; ++i)
        many << QVariant(QStringLiteral("Плательщик %1").arg(i % 7));
    // The removal case, traced: 3 1 2 5 4 loses row 1, then row 3, which leaves 3 2 5; inserting 0
    // and 6 at the front gives 0 6 3 2 5. The keys kept along the way must order that list as
    // newly built ones do.
    const struct Case {
        const char *name;
        QVariantList values;
        std::vector<Change> changes;
    } cases[] = {
        {"number between numbers, texts above move up",
         {30.0, petrov, 10.0, ivanova},
         {{Edit, 0, {20.0}}, {Edit, 3, {15.0}}}},
        {"new texts among texts, NULL first seen",
         {petrov, ivanova},
         {{Edit, 1, {QStringLiteral("Борисов")}}, {Edit, 0, {null}}, {Insert, 1, {QStringLiteral("Яковлев"), 5}}}},
        {"a text the collation holds equal shares its rank",
         {petrov, ivanova, petrov},
         {{Edit, 1, {QStringLiteral("ПЕТРОВ")}}, {Insert, 0, {QStringLiteral("петров")}}}},
        {"rows removed, then inserted where they were",
         {3, 1, 2, 5, 4},
         {{Remove, 1, {}}, {Remove, 3, {}}, {Insert, 0, {0, 6}}}},
        {"many rows inserted at once", {petrov, 2}, {{Insert, 1, many}, {Edit, 0, {QStringLiteral("Абрамов")}}}},
        {"dates",
         {QDate(2024, 5, 10), QDate(2023, 1, 1)},
         {{Insert, 2, {QDate(2024, 1, 1)}}, {Edit, 0, {QDate(2022, 2, 2)}}}},
    };
    // Kept keys and fresh keys may be different numbers, since inserting leaves gaps or shifts
    // that a new build does not have. What has to agree is the order they produce, so that is what
    // gets compared.
    auto order = [](const ColumnSortKeys &keys, bool descending) {
        std::vector<int> rows(keys.keys.size());
        std::iota(rows.begin(), rows.end(), 0);
        sortRows(rows, {&keys.keys}, {descending});
        return rows;
    };
    for (const Case &c : cases) {
        QVariantList values = c.values;
        // Captures the list by reference and so sees each change. This is why the list is altered
        // before the keys are: insertSortKeys() asks for the new rows by their new numbers.
        auto valueOf = [&](int r) { return values[r]; };
        ColumnSortKeys keys = buildSortKeys(int(values.size()), valueOf);
        for (const Change &ch : c.changes) {
            switch (ch.op) {
            case Edit:
                values[ch.row] = ch.values[0];
                // A value not seen before needs a new key, and making room for it may move the
                // keys of other rows. The function therefore works on the whole set, and the row
                // takes the key it returns.
                keys.keys[size_t(ch.row)] = addSortKey(keys, ch.values[0]);
                break;
            case Insert:
                for (int i = 0; i < ch.values.size(); ++i)
                    values.insert(ch.row + i, ch.values[i]);
                insertSortKeys(keys, ch.row, int(ch.values.size()), valueOf);
                break;
            case Remove:
                values.removeAt(ch.row);
                removeSortKeys(keys, ch.row, 1);
                break;
            }
        }
        const ColumnSortKeys fresh = buildSortKeys(int(values.size()), valueOf);
        QVERIFY2(keys.keys.size() == fresh.keys.size(), c.name);
        // Both directions are tried, because equal keys that had wrongly become different would
        // break the storage order of ties in at least one of them.
        for (bool descending : {false, true})
            QVERIFY2(order(keys, descending) == order(fresh, descending), c.name);
        for (int r = 0; r < values.size(); ++r) {
            qint64 k = -1;
            // Looking a value up must lead to the key its row holds. Otherwise the set could sort
            // correctly now and still give a later row with the same value a different place.
            QVERIFY2(sortKeyOf(keys, values[r], &k) && k == keys.keys[size_t(r)], c.name);
        }
    }
}

namespace {

// Source rows in the order the grid shows them (data rows only).
QList<int> shownOrder(const DataGrid &grid) {
    QList<int> out;
    QAbstractItemModel *m = grid.viewModel();
    // Group lines are skipped, as they stand for no dataset row; the rows of all expanded groups
    // follow each other in one list.
    for (int r = 0; r < m->rowCount(); ++r)
        if (!m->index(r, 0).data(GroupRowRole).toBool())
            out << m->index(r, 0).data(SourceRowRole).toInt();
    return out;
}

} // namespace

void TestDataGrid::headerClicksSort() {
    // As text "1 000,00" < "200,50" < "99,90"; as numbers the other way.
    Ledger l({200.5, 1000.0, 99.9, 200.5});
    l.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l.grid));
    QHeaderView *header = l.grid.tableView()->horizontalHeader();
    l.ds.setCurrentRow(1);
    // The steps build on each other and cannot be reordered. A plain click sorts by that column
    // alone, or reverses it if it already does; Shift adds a column as a further key or reverses
    // it; Ctrl takes a column out of the keys. When the last key is gone, the storage order and an
    // empty description return.
    const struct Step {
        const char *column;
        Qt::KeyboardModifiers modifiers;
        QList<int> order;
        const char *description;
    } steps[] = {
        {"SummaPayment", Qt::NoModifier, {2, 0, 3, 1}, "Сортировка: Сумма платежа по возрастанию"},
        {"SummaPayment", Qt::NoModifier, {1, 0, 3, 2}, "Сортировка: Сумма платежа по убыванию"},
        // Dates 10.05 ... 13.05.2024: the second key orders the equal sums.
        {"DatePayment",
         Qt::ShiftModifier,
         {1, 0, 3, 2},
         "Сортировка: Сумма платежа по убыванию, Дата оплаты по возрастанию"},
        {"DatePayment",
         Qt::ShiftModifier,
         {1, 3, 0, 2},
         "Сортировка: Сумма платежа по убыванию, Дата оплаты по убыванию"},
        {"SummaPayment", Qt::ControlModifier, {3, 2, 1, 0}, "Сортировка: Дата оплаты по убыванию"},
        {"ClientPayment", Qt::NoModifier, {0, 1, 2, 3}, "Сортировка: Плательщик по возрастанию"},
        {"ClientPayment", Qt::ControlModifier, {0, 1, 2, 3}, ""},
    };
    auto *table = QAccessible::queryAccessibleInterface(l.grid.tableView())->tableInterface();
    QVERIFY(table);
    for (const Step &step : steps) {
        const int c = l.col(QLatin1String(step.column));
        // The middle of the section is clicked, because near its edges the header would take the
        // press as the start of a resize.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, step.modifiers,
            QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
        QCOMPARE(shownOrder(l.grid), step.order);
        QCOMPARE(header->accessibleDescription(), QString::fromUtf8(step.description));
        // The current row stays current, wherever it went.
        QCOMPARE(l.ds.currentRow(), 1);
        // The view's row changes with each sort, so the current row is compared by its dataset
        // row.
        QCOMPARE(l.grid.tableView()->currentIndex().data(SourceRowRole).toInt(), 1);
    }
    // The header's arrow and the column's description follow the keys.
    l.grid.sortBy(QStringLiteral("cxGrid1DBTableView1SummaPayment"), Qt::DescendingOrder);
    l.grid.addSortKey(QStringLiteral("cxGrid1DBTableView1DatePayment"));
    const int sum = l.col(QStringLiteral("SummaPayment"));
    // Accessible columns count the visible ones only: date 0, payer 1, lawyer 2 and sum 3. The
    // header data further down is asked by the grid's own column number instead.
    QCOMPARE(table->columnDescription(table->cellAt(0, 3)->tableCellInterface()->columnIndex()),
             QStringLiteral("Сумма платежа, по убыванию, ключ 1 из 2"));
    QCOMPARE(table->cellAt(0, 0)->tableCellInterface()->columnHeaderCells().value(0)->text(QAccessible::Description),
             QStringLiteral("по возрастанию, ключ 2 из 2"));
    QCOMPARE(l.grid.viewModel()->headerData(sum, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("по убыванию, ключ 1 из 2"));
}

void TestDataGrid::sortKeepsToGroupsFilterAndRefresh() {
    Ledger l({300.0, 100.0, 200.0, 50.0, 400.0});
    QAbstractItemModelTester tester(l.grid.viewModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    l.grid.sortBy(QStringLiteral("cxGrid1DBTableView1SummaPayment"));
    // The sums 50, 100, 200, 300 and 400 lie in rows 3, 1, 2, 0 and 4.
    QCOMPARE(shownOrder(l.grid), (QList<int>{3, 1, 2, 0, 4}));
    l.ds.setCurrentRow(2);
    // A date edited into another year moves the row as a date, not as the
    // text "31.12.2023" would.
    l.grid.sortBy(QStringLiteral("cxGrid1DBTableView1DatePayment"));
    // The dataset is on row 2, which stood in the middle by date. After the post it must come
    // first, and the order of the other four must not change.
    l.ds.edit();
    l.ds.setValue(QStringLiteral("DatePayment"), QDate(2023, 12, 31));
    l.ds.post();
    QCOMPARE(shownOrder(l.grid), (QList<int>{2, 0, 1, 3, 4}));
    // A changed sum moves its row; a refresh keeps the order.
    l.grid.sortBy(QStringLiteral("cxGrid1DBTableView1SummaPayment"));
    l.ds.edit();
    l.ds.setValue(QStringLiteral("SummaPayment"), 10.0);
    l.ds.post();
    // The new sum of 10 puts row 2 in front of 50, 100, 300 and 400.
    QCOMPARE(shownOrder(l.grid), (QList<int>{2, 3, 1, 0, 4}));
    l.ds.refresh();
    QCOMPARE(shownOrder(l.grid), (QList<int>{2, 3, 1, 0, 4}));
    QCOMPARE(l.ds.currentRow(), 2);
    // Grouped: the groups in their order, the rows inside each sorted
    // (lawyers alternate Иванова, Петров, ...).
    l.grid.groupBy(QStringLiteral("Lawyer"));
    // Иванова has rows 0, 2 and 4 with 300, 10 and 400; Петров has rows 1 and 3 with 100 and 50.
    // Sorting works inside each group, so the 50 stays behind the 400.
    QCOMPARE(shownOrder(l.grid), (QList<int>{2, 0, 4, 3, 1}));
    // Asked in column 1 on purpose: each cell of a group line has to say what it is, not just the
    // first one.
    QCOMPARE(l.grid.viewModel()->index(0, 1).data(GroupRowRole).toBool(), true);
    QCOMPARE(l.grid.tableView()->currentIndex().data(SourceRowRole).toInt(), 2);
    // Filtered: the rows that pass, still in order.
    l.grid.groupBy(QString());
    l.grid.setFilterText(QStringLiteral("Петров"));
    // The filter takes rows out of the sorted list without sorting differently: Петров's 50 before
    // his 100.
    QCOMPARE(shownOrder(l.grid), (QList<int>{3, 1}));
    l.grid.setFilterText(QString());
    l.grid.clearSort();
    QCOMPARE(shownOrder(l.grid), (QList<int>{0, 1, 2, 3, 4}));
}

void TestDataGrid::sortFollowsEditsInsertsAndRemovals() {
    Ledger l({300.0, 100.0, 200.0}, false);
    QAbstractItemModelTester tester(l.grid.viewModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString byPayer = QStringLiteral("cxGrid1DBTableView1ClientPayment");
    const QString bySum = QStringLiteral("cxGrid1DBTableView1SummaPayment");
    // Keys of both columns are kept; a payer edited while sorted by sum,
    // or while not sorted at all, is in place when sorted by payer again.
    l.grid.sortBy(byPayer);
    l.grid.sortBy(bySum);
    l.ds.setCurrentRow(2);
    l.ds.edit();
    l.ds.setValue(QStringLiteral("ClientPayment"), QStringLiteral("Абрамов"));
    l.ds.post();
    // The sums are 100, 200 and 300 in rows 1, 2 and 0. The changed payer must not move anything
    // while the sum is the only key.
    QCOMPARE(shownOrder(l.grid), (QList<int>{1, 2, 0}));
    l.grid.clearSort();
    l.ds.setCurrentRow(0);
    l.ds.edit();
    l.ds.setValue(QStringLiteral("ClientPayment"), QStringLiteral("Яковлев"));
    l.ds.post();
    l.grid.sortBy(byPayer);
    // Абрамов was entered while the sort went by sum, Яковлев while there was none, and both count
    // now. Payer keys left over from the first sort would still give 0, 1, 2.
    QCOMPARE(shownOrder(l.grid), (QList<int>{2, 1, 0}));
    // A row inserted with a payer never seen, and a row removed.
    l.ds.insert();
    l.ds.setValue(QStringLiteral("ClientPayment"), QStringLiteral("Борисов"));
    l.ds.setValue(QStringLiteral("SummaPayment"), 50.0);
    l.ds.post();
    // Inserting shifts the numbers of the dataset rows behind the new one. The row is therefore
    // read after the post, and the order is compared by payer names instead of row numbers.
    const int inserted = l.ds.currentRow();
    QList<QVariant> payers;
    for (int src : shownOrder(l.grid))
        payers << l.ds.valueAt(src, l.ds.fieldIndex(QStringLiteral("ClientPayment")));
    QCOMPARE(payers, (QVariantList{QStringLiteral("Абрамов"), QStringLiteral("Борисов"), QStringLiteral("Плательщик 1"),
                                   QStringLiteral("Яковлев")}));
    QCOMPARE(l.grid.tableView()->currentIndex().data(SourceRowRole).toInt(), inserted);
    // Removal takes the dataset's current row, so the row is located first. Its amount of 200 must
    // be missing from the last list as well.
    l.ds.locate(QStringLiteral("ClientPayment"), QStringLiteral("Абрамов"));
    l.ds.remove();
    payers.clear();
    for (int src : shownOrder(l.grid))
        payers << l.ds.valueAt(src, l.ds.fieldIndex(QStringLiteral("ClientPayment")));
    QCOMPARE(payers,
             (QVariantList{QStringLiteral("Борисов"), QStringLiteral("Плательщик 1"), QStringLiteral("Яковлев")}));
    // The sums were not a sort key during the insertion and the removal, yet their keys have to
    // include the new 50 and lack the 200.
    l.grid.sortBy(bySum, Qt::DescendingOrder);
    QList<double> sums;
    for (int src : shownOrder(l.grid))
        sums << l.ds.valueAt(src, l.ds.fieldIndex(QStringLiteral("SummaPayment"))).toDouble();
    QCOMPARE(sums, (QList<double>{300.0, 100.0, 50.0}));
}

void TestDataGrid::accessibleTableCoversEveryRow_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("far");
    // The second number is a row far outside the view's window, so its cell cannot be answered
    // from the rows the view holds.
    QTest::newRow("payments") << 200 << 150;
    QTest::newRow("a million") << 1000000 << 765432;
}

void TestDataGrid::accessibleTableCoversEveryRow() {
    QFETCH(int, rows);
    QFETCH(int, far);
    // The empty list is spelled out because leaving the argument off would bring in the three
    // default payments.
    Ledger l(QList<double>{});
    // One statement creates the rows inside the database, which keeps the million case quick. The
    // counter runs from 0 and stops at rows - 1; payer and sum both carry it, so the expected cell
    // texts follow from the row number. The GUID contains it in hexadecimal and is unique.
    l.db.raw().exec(QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                                   "insert into main (GUID, ClientPayment, Lawyer, SummaPayment, DatePayment) "
                                   "select printf('{%08X-0000-0000-0000-000000000000}', i), 'Плательщик ' || i, "
                                   "'Петров', i, '2024-05-10' from n"),
                    {rows});
    l.ds.refresh();
    l.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l.grid));
    QVERIFY(l.grid.tableView()->model()->rowCount() < 40);

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(l.grid.tableView());
    QAccessibleTableInterface *table = iface->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), rows);
    // The hidden key column reports nothing; headers give the captions.
    QCOMPARE(table->columnCount(), 4);
    QStringList headers;
    // The first children of the table are the header cells, one for each visible column, with the
    // data cells after them.
    for (int c = 0; c < table->columnCount(); ++c)
        headers << iface->child(c)->text(QAccessible::Name);
    QCOMPARE(headers, QStringList({QStringLiteral("Дата оплаты"), QStringLiteral("Плательщик"), QStringLiteral("Юрист"),
                                   QStringLiteral("Сумма платежа")}));
    QAccessibleInterface *cell = table->cellAt(far, 1);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Плательщик %1").arg(far));
    QCOMPARE(cell->tableCellInterface()->rowIndex(), far);
    // Both directions have to agree: the child number found for a cell must lead back to the same
    // object, even for a row the view does not hold.
    QCOMPARE(iface->child(iface->indexOfChild(cell)), cell);
    QCOMPARE(table->cellAt(far, 1), cell); // kept, not made again
    QVERIFY(cell->state().offscreen);
    QCOMPARE(table->cellAt(rows - 1, 0)->text(QAccessible::Name), QStringLiteral("10.05.2024"));
    // Rows count from 0, so this number lies just behind the last one and must yield no cell.
    QVERIFY(!table->cellAt(rows, 0));

    // The selection is the current row, by its row in the whole list.
    l.ds.setCurrentRow(far);
    QCOMPARE(table->selectedRows(), QList<int>{far});
    QVERIFY(table->isRowSelected(far) && !table->isRowSelected(0));
    // One whole row over the four visible columns; the hidden key column does not count as
    // selected.
    QCOMPARE(table->selectedCellCount(), 4);
    // The same cell object that was off screen before now reports the new state, so the state is
    // worked out when asked for and not stored in the cell.
    QVERIFY(cell->state().selected && !cell->state().offscreen);
    QVERIFY(table->selectRow(10));
    // Selecting through the accessible table moves the dataset, just as a click would.
    QCOMPARE(l.ds.currentRow(), 10);

    // A hidden column drops out; the cells follow the sort.
    l.grid.setColumnVisible(QStringLiteral("cxGrid1DBTableView1Lawyer"), false);
    QCOMPARE(table->columnCount(), 3);
    // With the lawyer hidden the sum moves up from column 3 to column 2. Its amount equals the row
    // number.
    QCOMPARE(table->cellAt(far, 2)->text(QAccessible::Name), formatAmount(far));
    // Lets only the case with 200 rows go on to sorting. Row 199 then comes first, and the current
    // row 10 is shown at 199 - 10 = 189, so the selection is reported by shown position and not by
    // dataset row.
    if (rows <= 1000) {
        l.grid.sortBy(QStringLiteral("cxGrid1DBTableView1SummaPayment"), Qt::DescendingOrder);
        QCOMPARE(table->cellAt(0, 2)->text(QAccessible::Name), formatAmount(rows - 1));
        QCOMPARE(table->selectedRows(), QList<int>{rows - 1 - 10});
    }
}

QTEST_MAIN(TestDataGrid)
#include "test_datagrid.moc"
