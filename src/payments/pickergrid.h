#pragma once

#include "widgets/datagrid.h"

namespace vd::payments {

// A read-only pick list grid: navigator for moving only, no group-by box,
// the quick column chooser, no footer.
inline void setUpPickerGrid(ui::DataGrid *grid) {
    grid->setReadOnly(true);
    grid->setAlternateRowStyles(false);
    grid->setGroupByBoxVisible(false);
    grid->setColumnChooserEnabled(true);
    grid->setNavigatorVisible(true);
    grid->setNavigatorButtons(ui::NavButton::First | ui::NavButton::PriorPage | ui::NavButton::Prior |
                              ui::NavButton::Next | ui::NavButton::NextPage | ui::NavButton::Last);
}

inline ui::GridColumn pickerColumn(const QString &name, const QString &field, const QString &caption, int width) {
    ui::GridColumn c;
    c.name = name;
    c.field = field;
    c.caption = caption;
    c.width = width;
    return c;
}

} // namespace vd::payments
