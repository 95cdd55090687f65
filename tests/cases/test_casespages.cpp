/*
 * Checks the two case-tracking pages: the cases page, with its grid of cases above a second grid
 * of the current case's tasks, and the page listing all tasks. Checks on columns and signals build
 * a page with no data behind it. The others write rows through CasesFixture, call connect() and
 * then attach the page to the fixture's data module, in that order. Grid content is read back
 * through the view model's roles, because flags and binding texts are painted and not given as
 * display text. The row tests also show that the datasets and the grids share one current case,
 * whichever side moves it.
 */
#include "cases/alltaskspage.h"
#include "cases/casesgrids.h"
#include "cases/casesicons.h"
#include "cases/casespage.h"
#include "casesfixture.h"
#include "widgets/datagrid.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace vd;

namespace {

// The header captions of a grid's visible columns, in display order.
QStringList visibleCaptions(ui::DataGrid *grid) {
    QStringList out;
    for (const QString &name : grid->visibleColumns())
        out << grid->column(name)->caption;
    return out;
}

// Separators are skipped but blank texts are kept, so a test can look for QString() to catch an
// entry that has neither a caption nor a name.
QStringList chooserEntries(ui::DataGrid *grid) {
    QStringList out;
    for (QAction *a : grid->columnChooserMenu()->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

// The view-model row of a dataset row.
int viewRowOf(ui::DataGrid *grid, int sourceRow) {
    // The grid may order its rows differently from the dataset, so the match is made on the source
    // row stored under SourceRowRole. A dataset row that the model doesn't hold gives -1.
    QAbstractItemModel *m = grid->viewModel();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(ui::SourceRowRole).toInt() == sourceRow)
            return r;
    return -1;
}

} // namespace

class TestCasesPages : public QObject {
    Q_OBJECT
private slots:
    void casesGridColumns();
    void caseTasksFollowCurrentCase();
    void flagImages_data();
    void flagImages();
    void bindingColumn();
    void bindingColumnDrawing();
    void timesShown();
    void signalsNameTheGrid();
    void modelsPassTester();
};

// No dataset is attached here, so columns, captions and object names must all be in place once the
// constructors have run.
void TestCasesPages::casesGridColumns() {
    CasesPage page;
    QCOMPARE(page.objectName(), QStringLiteral("cxTabSheet8"));
    QVERIFY(page.findChild<QWidget *>(QStringLiteral("cxGrid4")));
    QVERIFY(page.findChild<QWidget *>(QStringLiteral("cxGrid6")));
    QCOMPARE(page.splitter()->handleWidth(), 8);
    ui::DataGrid *cases = page.casesGrid();
    QCOMPARE(cases->objectName(), QStringLiteral("cxGridDBTableView3"));
    QCOMPARE(visibleCaptions(cases),
             (QStringList{"№ дела у юриста", "Судья", "Дата подачи иска", "Способ подачи иска", "Кто подал",
                          "Результат подачи", "Дата оглашения решения", "Дата вступления решения в силу",
                          "Суть решения", "Истец", "Ответчик"}));
    QCOMPARE(cases->columnCount(), 40);
    QCOMPARE(cases->columnAt(0).field.toLower(), QStringLiteral("guid"));
    QCOMPARE(cases->columnAt(39).field, QStringLiteral("RespondentName"));
    QVERIFY(cases->isReadOnly());
    QVERIFY(cases->alternateRowStyles());
    // Every column but guid is offered in the chooser, hidden ones under
    // their names.
    const QStringList chooser = chooserEntries(cases);
    // 40 columns less guid leaves 39 entries.
    QCOMPARE(chooser.size(), 39);
    QVERIFY(chooser.contains(QStringLiteral("ISK_ taking")));
    QVERIFY(chooser.contains(QStringLiteral("ID_in_tarnquist")));
    // QString() compares equal to any empty text, so this also rejects a blank menu entry.
    QVERIFY(!chooser.contains(QStringLiteral("guid")) && !chooser.contains(QString()));

    ui::DataGrid *tasks = page.caseTasksGrid();
    QCOMPARE(tasks->objectName(), QStringLiteral("cxGridDBTableView4"));
    QCOMPARE(visibleCaptions(tasks),
             (QStringList{"Выполнено/Невыполнено", "Дата", "Время", "Тип задачи", "Результат задачи"}));
    QVERIFY(tasks->isReadOnly());
    QVERIFY(!tasks->alternateRowStyles());

    AllTasksPage all;
    QCOMPARE(all.objectName(), QStringLiteral("cxTabSheet9"));
    QVERIFY(all.findChild<QWidget *>(QStringLiteral("cxGrid7")));
    QCOMPARE(all.grid()->objectName(), QStringLiteral("cxGrid7DBTableView1"));
    QCOMPARE(visibleCaptions(all.grid()),
             (QStringList{"Выполнение", "Дата", "Время", "Задача", "Результат", "Привязка"}));
    QVERIFY(all.grid()->column(QString::fromLatin1(cases::kAllTasksBindingColumn)));
    QVERIFY(!chooserEntries(all.grid()).contains(QString()));
    QVERIFY(all.grid()->alternateRowStyles());
}

// The first case has one task and the second has two, so the row count alone tells which case's
// tasks are listed: 1 after attaching, 2 after the selection moves.
void TestCasesPages::caseTasksFollowCurrentCase() {
    CasesFixture f;
    const QString first = f.addCase(QStringLiteral("1"));
    const QString second = f.addCase(QStringLiteral("2"));
    f.addTask(first);
    f.addTask(second);
    f.addTask(second);
    f.connect();
    CasesPage page;
    page.attach(&f.dm);
    QCOMPARE(page.casesGrid()->viewModel()->rowCount(), 2);
    QCOMPARE(page.caseTasksGrid()->viewModel()->rowCount(), 1);
    // Choosing the second case in the grid re-reads its tasks.
    QTableView *view = page.casesGrid()->tableView();
    // viewRowOf() turns dataset row 1 into a grid row, so the test doesn't depend on the grid's
    // sort order. The index must come from the table view's own model, since a view ignores
    // indexes of another model.
    view->setCurrentIndex(view->model()->index(viewRowOf(page.casesGrid(), 1), 1));
    QCOMPARE(f.dm.qJob_ex->currentRow(), 1);
    QCOMPARE(page.caseTasksGrid()->viewModel()->rowCount(), 2);
}

// The mark has to match exactly. "выполнено" differs from the green flag's text just in its first
// letter and gets no image, the same as an empty mark.
void TestCasesPages::flagImages_data() {
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("image"); // -1: none
    QTest::newRow("done") << "Выполнено" << cases::kIconFlagGreen;
    QTest::newRow("not done") << "Невыполнено" << cases::kIconFlagRed;
    QTest::newRow("typed otherwise") << "выполнено" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestCasesPages::flagImages() {
    QFETCH(QString, mark);
    QFETCH(int, image);
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.addTask(caseGuid, QStringLiteral("Звонок"), mark);
    f.connect();
    CasesPage page;
    page.attach(&f.dm);
    AllTasksPage all;
    all.attach(&f.dm);
    for (ui::DataGrid *grid : {page.caseTasksGrid(), all.grid()}) {
        // Column names start with the grid's object name, which lets one loop serve both grids:
        // cxGridDBTableView4TaskComplite on the first pass, cxGrid7DBTableView1TaskComplite on the
        // second.
        const int col = grid->columnIndex(grid->objectName() + QStringLiteral("TaskComplite"));
        QVERIFY(col >= 0);
        const QModelIndex cell = grid->viewModel()->index(0, col);
        const QIcon icon = cell.data(Qt::DecorationRole).value<QIcon>();
        // QIcon has no equality operator, so the cache keys are compared. They match for copies of
        // one icon but not for two icons built from the same picture, so casesIcon() has to hand
        // out the same icon on repeated calls.
        if (image < 0)
            QVERIFY(icon.isNull());
        else
            QCOMPARE(icon.cacheKey(), cases::casesIcon(image).cacheKey());
        // No text is drawn, but the mark is read out.
        QVERIFY(cell.data(Qt::DisplayRole).toString().isEmpty());
        QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), mark);
    }
}

// A task counts as bound when Job_fer holds something other than blanks. Empty text, NULL and a
// mix of spaces and a tab all read " Нет", while the GUID of a case that isn't in the table still
// reads " Есть", as no case is looked up. The leading space belongs to the text. The expected list
// follows the order in which the tasks were added.
void TestCasesPages::bindingColumn() {
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.addTask(caseGuid);
    f.addTask(QStringLiteral(""));
    f.addTask(QString());
    f.addTask(QStringLiteral("  \t"));
    f.addTask(QStringLiteral("{DELETED-CASE}"));
    f.connect();
    AllTasksPage all;
    all.attach(&f.dm);
    ui::DataGrid *grid = all.grid();
    const int col = grid->columnIndex(QString::fromLatin1(cases::kAllTasksBindingColumn));
    QStringList shown;
    for (int r = 0; r < grid->viewModel()->rowCount(); ++r)
        shown << grid->viewModel()->index(r, col).data(Qt::AccessibleTextRole).toString();
    QCOMPARE(shown, (QStringList{" Есть", " Нет", " Нет", " Нет", " Есть"}));
}

// Calls the draw handler directly on an image, so its return value and its pixels can both be
// checked. True means the handler drew the cell, false leaves it to the grid.
void TestCasesPages::bindingColumnDrawing() {
    CasesFixture f;
    f.addTask(QStringLiteral("  "));
    f.connect();
    AllTasksPage all;
    all.attach(&f.dm);
    ui::DataGrid *grid = all.grid();
    const int col = grid->columnIndex(QString::fromLatin1(cases::kAllTasksBindingColumn));
    QImage image(80, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Declared after the image, so if a failed check returns early the painter is destroyed first.
    // An image must not go away while it is being painted on.
    QPainter p(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.backgroundBrush = QBrush(QColor(0x10, 0x20, 0x30));
    option.palette.setColor(QPalette::Text, Qt::yellow);
    option.font = QFont(QStringLiteral("Tahoma"), 8);
    // Another column is left to the grid.
    QVERIFY(!cases::cxGrid7DBTableView1CustomDrawCell(&p, option, grid->viewModel()->index(0, col - 1),
                                                      grid->columnAt(col - 1)));
    // The centre is still white, so refusing the cell left no background behind.
    QCOMPARE(image.pixelColor(40, 10), QColor(Qt::white));
    QVERIFY(
        cases::cxGrid7DBTableView1CustomDrawCell(&p, option, grid->viewModel()->index(0, col), grid->columnAt(col)));
    p.end();
    // The prepared background fills the cell and the text is drawn on it.
    QCOMPARE(image.pixelColor(79, 19), QColor(0x10, 0x20, 0x30));
    // Text pixels are told from the background by their red part: yellow has 255 and the
    // background 0x10, so anything above 0x80 comes from the glyphs. Exact colours aren't compared
    // because antialiasing blends the edges.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixelColor(x, y).red() > 0x80 ? 1 : 0;
    QVERIFY(ink > 0);
}

// Both grids show the same stored task, yet the all-tasks grid cuts the time to hours and minutes
// while the case's grid keeps the seconds. The expected values are those addTask() writes when
// given just a case.
void TestCasesPages::timesShown() {
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.addTask(caseGuid);
    f.connect();
    CasesPage page;
    page.attach(&f.dm);
    AllTasksPage all;
    all.attach(&f.dm);
    auto text = [](ui::DataGrid *g, const QString &field) {
        return g->viewModel()->index(0, g->columnIndex(g->objectName() + field)).data().toString();
    };
    QCOMPARE(text(all.grid(), QStringLiteral("TaskTime")), QStringLiteral("10:30"));
    QCOMPARE(text(page.caseTasksGrid(), QStringLiteral("TaskTime")), QStringLiteral("10:30:00"));
    QCOMPARE(text(all.grid(), QStringLiteral("TaskDate")), QStringLiteral("01.03.2024"));
}

// The pages pass on their grids' signals with the grid's object name as first argument, which is
// how a receiver tells the two grids of the cases page apart. Menu requests carry the position as
// second argument, unchanged.
void TestCasesPages::signalsNameTheGrid() {
    CasesPage page;
    AllTasksPage all;
    QSignalSpy menus(&page, &CasesPage::contextMenuRequested);
    QSignalSpy clicks(&page, &CasesPage::doubleClicked);
    QSignalSpy allMenus(&all, &AllTasksPage::contextMenuRequested);
    QSignalSpy allClicks(&all, &AllTasksPage::doubleClicked);
    emit page.casesGrid()->contextMenuRequested(QPoint(5, 6));
    emit page.caseTasksGrid()->contextMenuRequested(QPoint(7, 8));
    emit page.casesGrid()->doubleClicked();
    emit all.grid()->contextMenuRequested(QPoint(1, 2));
    emit all.grid()->doubleClicked();
    // Two requests were emitted, one per grid, and the spy keeps them in the order they were sent.
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus.at(0).at(0).toString(), QStringLiteral("cxGridDBTableView3"));
    QCOMPARE(menus.at(0).at(1).toPoint(), QPoint(5, 6));
    QCOMPARE(menus.at(1).at(0).toString(), QStringLiteral("cxGridDBTableView4"));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("cxGridDBTableView3"));
    QCOMPARE(allMenus.size(), 1);
    QCOMPARE(allMenus.at(0).at(0).toString(), QStringLiteral("cxGrid7DBTableView1"));
    QCOMPARE(allClicks.size(), 1);
}

// The testers listen to the models while the current case moves and the datasets are read again,
// and report a broken model signal or index as a test failure. They must therefore be attached
// before the first change.
void TestCasesPages::modelsPassTester() {
    CasesFixture f(vdtest::TempDb::Demo);
    f.connect();
    CasesPage page;
    page.attach(&f.dm);
    AllTasksPage all;
    all.attach(&f.dm);
    // Each grid's full model and the window of it its view holds; the demo
    // practice is smaller than a window, so the window shows every row.
    const QList<ui::DataGrid *> grids{page.casesGrid(), page.caseTasksGrid(), all.grid()};
    // Held until the end of the test, since a tester stops checking once it is destroyed. Being
    // declared after the pages, they also go before the models they watch.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (ui::DataGrid *g : grids)
        for (QAbstractItemModel *m : {g->viewModel(), g->tableView()->model()})
            testers.push_back(
                std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::QtTest));
    // Compares both models of a grid with counts taken straight from the database. The expected
    // counts stand in the order of grids. A failed QCOMPARE leaves just this lambda, so the loop
    // that calls it goes on.
    auto checkCounts = [&] {
        // Read anew on each call, because the middle count depends on the case that is current at
        // that moment.
        const QString caseGuid = f.dm.qJob_ex->value(QStringLiteral("GUID")).toString();
        const QList<int> expected{int(f.count(QStringLiteral("job_ex"))),
                                  int(f.count(QStringLiteral("task"), QStringLiteral("Job_fer = ?"), {caseGuid})),
                                  int(f.count(QStringLiteral("task")))};
        for (int i = 0; i < grids.size(); ++i) {
            QCOMPARE(grids[i]->viewModel()->rowCount(), expected[i]);
            QCOMPARE(grids[i]->tableView()->model()->rowCount(), expected[i]);
        }
    };
    // With a single case the loop below would never change the current case, and the task list
    // would not be re-read.
    QVERIFY(f.dm.qJob_ex->rowCount() > 1);
    for (int i = 0; i < f.dm.qJob_ex->rowCount(); ++i) {
        f.dm.qJob_ex->setCurrentRow(i);
        checkCounts();
    }
    // The tasks and then the cases are read again with the testers still attached, so a reload is
    // checked as well as a move between rows.
    f.dm.qTask->refresh();
    f.dm.qJob_ex->refresh();
    checkCounts();
}

// Widgets need a full QApplication, which QTEST_MAIN creates.
QTEST_MAIN(TestCasesPages)
#include "test_casespages.moc"
