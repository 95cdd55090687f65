#pragma once

#include "widgets/datagrid.h"

#include <QVBoxLayout>

#include <initializer_list>

namespace vd::payments {

// The grid of the lawyers and the clients page, filling the page: edited in
// place, with alternate row styles, the group-by box, the column chooser and
// the whole navigator.
inline ui::DataGrid *makeDirectoryGrid(QWidget *page, const QString &view,
                                       std::initializer_list<ui::GridColumn> columns) {
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new ui::DataGrid(page);
    grid->setObjectName(view);
    for (const ui::GridColumn &c : columns)
        grid->addColumn(c);
    grid->setReadOnly(false);
    grid->setAlternateRowStyles(true);
    grid->setGroupByBoxVisible(true);
    grid->setColumnChooserEnabled(true);
    grid->setNavigatorVisible(true);
    grid->setNavigatorButtons(ui::NavButtons(ui::kAllNavButtons));
    layout->addWidget(grid);
    return grid;
}

} // namespace vd::payments
