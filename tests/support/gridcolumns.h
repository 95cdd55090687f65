#pragma once

#include "widgets/datagrid.h"

namespace vdtest {

// A grid column with its own object name (tests name columns freely).
inline vd::ui::GridColumn column(const QString &name, const QString &field, const QString &caption, int width,
                                 bool visible = true, bool inChooser = true) {
    vd::ui::GridColumn c = vd::ui::GridColumn::of(QString(), field, caption, width).named(name);
    c.visible = visible;
    c.inChooser = inChooser;
    return c;
}

} // namespace vdtest
