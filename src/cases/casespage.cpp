/*
 * Lays out the cases page: the cases grid on top, and below it the current case's tasks beside its
 * documents. The constructor builds the nested splitters and both grids without data, and attach()
 * then connects the grids to their datasets and hands the data module to the documents panel. A
 * null module unbinds the grids. Menu requests and double clicks are passed on as signals naming
 * the view they came from.
 */
#include "casespage.h"

#include "casesgrids.h"
#include "data/datamodule.h"
#include "documents/documentspanel.h"
#include "widgets/datagrid.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace vd {

namespace {

// A grid control holding one view, as the page's layout names them.
ui::DataGrid *makeGrid(QWidget *parent, const QString &gridName, const QString &viewName, QWidget **box) {
    *box = new QWidget(parent);
    (*box)->setObjectName(gridName);
    auto *layout = new QVBoxLayout(*box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new ui::DataGrid(*box);
    grid->setObjectName(viewName);
    layout->addWidget(grid);
    return grid;
}

} // namespace

CasesPage::CasesPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cxTabSheet8"));
    setAccessibleName(QStringLiteral("Дела и задачи"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("cxSplitter1"));
    m_splitter->setHandleWidth(8);
    m_splitter->setChildrenCollapsible(false);
    layout->addWidget(m_splitter);

    QWidget *casesBox = nullptr;
    m_cases = makeGrid(m_splitter, QStringLiteral("cxGrid4"), QStringLiteral("cxGridDBTableView3"), &casesBox);
    m_cases->setAccessibleName(QStringLiteral("Дела"));
    cases::addColumns(m_cases, cases::casesGridColumns());
    m_cases->setReadOnly(true);
    m_cases->setRowIndicator(true);
    m_cases->setGroupByBoxVisible(true);
    m_cases->setColumnChooserEnabled(true);
    m_cases->setAlternateRowStyles(true);
    m_cases->setNavigatorVisible(false);

    QWidget *tasksBox = nullptr;
    m_caseTasks = makeGrid(m_splitter, QStringLiteral("cxGrid6"), QStringLiteral("cxGridDBTableView4"), &tasksBox);
    m_caseTasks->setAccessibleName(QStringLiteral("Задачи дела"));
    cases::addColumns(m_caseTasks, cases::caseTasksGridColumns());
    m_caseTasks->setReadOnly(true);
    m_caseTasks->setRowIndicator(true);
    m_caseTasks->setGroupByBoxVisible(false);
    m_caseTasks->setColumnChooserEnabled(false);
    m_caseTasks->setAlternateRowStyles(false);
    m_caseTasks->setNavigatorVisible(false);

    // The tasks and the documents of the current case side by side.
    auto *details = new QSplitter(Qt::Horizontal, m_splitter);
    details->setObjectName(QStringLiteral("caseDetailsSplitter"));
    details->setChildrenCollapsible(false);
    // makeGrid() created this box under the outer splitter; adding it here moves it into the inner
    // one.
    details->addWidget(tasksBox);
    m_documents = new DocumentsPanel(details);
    details->addWidget(m_documents);
    details->setStretchFactor(0, 3);
    details->setStretchFactor(1, 2);
    // Adding a widget the splitter already holds moves it to the end, so these two calls settle
    // the order: cases at index 0, details at index 1. The stretch factors and sizes below go by
    // those indexes.
    m_splitter->addWidget(casesBox);
    m_splitter->addWidget(details);
    // Factor 0 lets the cases grid keep its height when the page grows, while the details take the
    // added space.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kCasesDesignHeight, 300});

    for (ui::DataGrid *g : {m_cases, m_caseTasks}) {
        // Copied into both lambdas, since the loop variable is gone when the signals fire. The
        // name is what lets the receiver tell the two grids apart.
        const QString view = g->objectName();
        connect(g, &ui::DataGrid::contextMenuRequested, this,
                [this, view](const QPoint &pos) { emit contextMenuRequested(view, pos); });
        connect(g, &ui::DataGrid::doubleClicked, this, [this, view] { emit doubleClicked(view); });
    }
}

void CasesPage::attach(TDM *dm) {
    m_cases->setDataset(dm ? dm->qJob_ex : nullptr);
    m_caseTasks->setDataset(dm ? dm->qJobTask : nullptr);
    m_documents->attach(dm);
}

} // namespace vd
