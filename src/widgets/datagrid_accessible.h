#pragma once

// The accessible table of a DataGrid's view: what a screen reader sees of
// the grid. The view holds only a window of the rows, so Qt's own table
// interface (which walks the view's model) would report the window; this
// one reports the grid's whole row list: its true row count, the header
// texts with the sort order, any cell's text, the current row as the
// selection. Cells are made on demand and kept sparsely by (row, column);
// nothing here runs on paint.

#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QPointer>

class QTableView;

namespace vd::ui {
class DataGrid;
}

namespace vd::ui::detail {

class GridModel;
class GridView;

// Installs the accessibility factory for grid views (once per process).
void installGridAccessibility();
// Tells a screen reader that the grid's current cell is now (row, column):
// a row of the grid's whole list and a logical column.
void notifyCurrentCell(QTableView *view, int row, int column, bool focused);

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    GridAccessible(GridView *view, DataGrid *grid);
    ~GridAccessible() override;

    void *interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    // For the cells.
    DataGrid *grid() const { return m_grid; }
    GridModel *model() const;
    QTableView *tableView() const;
    // The current row of the whole list and the current logical column.
    int currentRow() const;
    int currentColumn() const;
    // Logical columns shown, in display order (hidden columns report nothing).
    QList<int> shownColumns() const;
    int shownIndex(int logicalColumn) const;
    // The child index of a cell (row -1: the header row).
    int childIndex(int row, int logicalColumn) const;
    QAccessibleInterface *cell(int row, int logicalColumn) const;

private:
    void clearCells() const;

    QPointer<DataGrid> m_grid;
    mutable QHash<QPair<int, int>, QAccessible::Id> m_cells;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace vd::ui::detail
