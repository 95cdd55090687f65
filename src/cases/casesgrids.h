#pragma once

#include "widgets/datagrid.h"

#include <QPainter>
#include <QStyleOptionViewItem>

#include <vector>

namespace vd::cases {

// The columns of the cases' grids, in display order. Column objectNames are
// the view's name followed by the field name (without blanks).
std::vector<ui::GridColumn> casesGridColumns();     // cxGridDBTableView3 on qJob_ex
std::vector<ui::GridColumn> caseTasksGridColumns(); // cxGridDBTableView4 on qJobTask
std::vector<ui::GridColumn> allTasksGridColumns();  // cxGrid7DBTableView1 on qTask
std::vector<ui::GridColumn> jobListGridColumns();   // cxGrid1DBTableView1 on qJobList
std::vector<ui::GridColumn> partiesGridColumns();   // cxGrid6DBTableView1 on qPerson

// The "Привязка" column of the all-tasks grid.
inline const char *const kAllTasksBindingColumn = "cxGrid7DBTableView1Job_fer";

// The all-tasks grid's cell drawing: the "Привязка" column shows " Есть" for a
// bound task and " Нет" for a free one, over the background the grid prepared
// for the cell, from the cell's top-left corner in the current font. Returns
// the done flag: false for every other column, which the grid draws itself.
bool cxGrid7DBTableView1CustomDrawCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                       const ui::GridColumn &column);
// The same text for accessibility and printing (a null text elsewhere).
QString allTasksDisplayText(const ui::GridColumn &column, const QVariant &value);

// Adds the columns to a grid.
void addColumns(ui::DataGrid *grid, const std::vector<ui::GridColumn> &columns);

} // namespace vd::cases
