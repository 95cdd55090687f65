#pragma once

#include "datagrid.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace vd::ui::detail {

// The bar of record buttons under the grid, with the filter box.
class GridNavigator : public QWidget {
    Q_OBJECT
public:
    explicit GridNavigator(DataGrid *grid);
    void setButtons(NavButtons buttons);
    void updateState();
    QToolButton *button(NavButton which) const;
    QLineEdit *filterEdit() const { return m_filter; }

private:
    DataGrid *m_grid;
    QList<QPair<NavButton, QToolButton *>> m_buttons;
    QLineEdit *m_filter;
};

} // namespace vd::ui::detail
