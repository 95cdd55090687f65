#pragma once

#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <functional>
#include <initializer_list>
#include <utility>

namespace vd::payments {

// One column of a pick list: the field, its header and its design width.
struct PickerColumn {
    const char *field;
    QString caption;
    int width;
};

// The read-only pick list grid `cxGrid1DBTableView1` of the client and
// lawyer pickers: navigator for moving only, no group-by box, the quick
// column chooser, no footer. A double-click runs `pick` through the standard
// error handler; the grid's own errors show in the standard error box.
inline ui::DataGrid *makePickerGrid(QWidget *owner, const QString &accessibleName,
                                    std::initializer_list<PickerColumn> columns, std::function<void()> pick) {
    auto *grid = new ui::DataGrid(owner);
    const QString view = QStringLiteral("cxGrid1DBTableView1");
    grid->setObjectName(view);
    grid->setAccessibleName(accessibleName);
    for (const PickerColumn &c : columns)
        grid->addColumn(ui::GridColumn::of(view, QString::fromLatin1(c.field), c.caption, c.width));
    grid->setReadOnly(true);
    grid->setAlternateRowStyles(false);
    grid->setGroupByBoxVisible(false);
    grid->setColumnChooserEnabled(true);
    grid->setNavigatorVisible(true);
    grid->setNavigatorButtons(ui::NavButton::First | ui::NavButton::PriorPage | ui::NavButton::Prior |
                              ui::NavButton::Next | ui::NavButton::NextPage | ui::NavButton::Last);
    QObject::connect(grid, &ui::DataGrid::doubleClicked, owner,
                     [owner, pick = std::move(pick)] { guarded(owner, pick); });
    return grid;
}

} // namespace vd::payments
