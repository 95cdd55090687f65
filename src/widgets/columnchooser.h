#pragma once

#include <QObject>

class QHeaderView;
class QMenu;
class QTableView;
class QToolButton;

namespace vd::ui {
class DataGrid;
}

namespace vd::ui::detail {

// The grid's quick column chooser: a menu with one checkable entry per
// column offered in it (checked while the column is shown; toggling shows
// or hides it) and the button in the header's left corner that opens it.
class ColumnChooser : public QObject {
public:
    ColumnChooser(DataGrid *grid, QTableView *view);

    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    // The menu, filled afresh from the grid's columns.
    QMenu *menu();
    // With a row indicator the header's left corner holds the button (the
    // header's context menu offers the chooser too).
    void placeButton(const QHeaderView *header, const QHeaderView *indicator);

private:
    DataGrid *m_grid;
    QTableView *m_view;
    QToolButton *m_button;
    bool m_enabled = false;
};

} // namespace vd::ui::detail
