/*
 * Builds the all-tasks page: one read-only grid whose columns come from the cases' shared
 * definitions, with two hooks that give the binding column its text. The constructor makes the
 * grid without data; attach() later binds it to the task dataset or, on null, unbinds it. Menu
 * requests and double clicks are not handled here but leave as signals that carry the view's name.
 */
#include "alltaskspage.h"

#include "casesgrids.h"
#include "data/datamodule.h"
#include "widgets/datagrid.h"

#include <QVBoxLayout>

namespace vd {

AllTasksPage::AllTasksPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cxTabSheet9"));
    setAccessibleName(QStringLiteral("Все задачи"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("cxGrid7"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    m_grid = new ui::DataGrid(box);
    m_grid->setObjectName(QStringLiteral("cxGrid7DBTableView1"));
    m_grid->setAccessibleName(QStringLiteral("Все задачи"));
    boxLayout->addWidget(m_grid);
    cases::addColumns(m_grid, cases::allTasksGridColumns());
    m_grid->setReadOnly(true);
    m_grid->setRowIndicator(true);
    m_grid->setGroupByBoxVisible(true);
    m_grid->setColumnChooserEnabled(true);
    m_grid->setAlternateRowStyles(true);
    m_grid->setNavigatorVisible(false);
    // The first hook paints the binding cells; the second supplies the same words where the grid
    // needs text instead of paint.
    m_grid->setCustomDrawCell(&cases::cxGrid7DBTableView1CustomDrawCell);
    m_grid->setDisplayTextHook(&cases::allTasksDisplayText);

    const QString view = m_grid->objectName();
    connect(m_grid, &ui::DataGrid::contextMenuRequested, this,
            [this, view](const QPoint &pos) { emit contextMenuRequested(view, pos); });
    connect(m_grid, &ui::DataGrid::doubleClicked, this, [this, view] { emit doubleClicked(view); });
}

void AllTasksPage::attach(TDM *dm) {
    m_grid->setDataset(dm ? dm->qTask : nullptr);
}

} // namespace vd
