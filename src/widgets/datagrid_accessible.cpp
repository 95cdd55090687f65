/*
 * Presents a grid to screen readers as a table with a header row above the rows of the grid's
 * whole list, while the view's own model holds just a window of them. A factory attaches the table
 * object to a view; the table makes cell objects on demand, registers them with Qt and keeps their
 * ids in a hash until the model's structure changes. A cell stores its address and asks the table
 * for the rest. Whole-list rows meet window rows, and logical columns meet display positions, so
 * calls must convert between them: the cell hash is keyed by whole-list row and logical column.
 */
#include "datagrid_accessible.h"

#include "datagrid.h"
#include "gridmodel.h"
#include "gridview.h"

#include <QHeaderView>

namespace vd::ui::detail {

namespace {

// A cell of the grid (row >= 0) or a column header (row -1), addressed by
// its row in the grid's whole list and its logical column; everything it
// tells is read afresh, so a cell kept across scrolling stays right.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    GridCellAccessible(GridAccessible *table, int row, int column) : m_table(table), m_row(row), m_column(column) {}

    // The grid test has to come first, since model() dereferences the grid pointer. A hidden
    // column has shown index -1, so hiding it makes its cells invalid and showing it again revives
    // them.
    bool isValid() const override {
        return m_table->grid() && m_row >= -1 && m_row < m_table->model()->rowCount() &&
               m_table->shownIndex(m_column) >= 0;
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_table->window(); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_table; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}
    QAccessible::Role role() const override { return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        GridModel *m = m_table->model();
        if (m_row < 0) {
            if (t == QAccessible::Name)
                return m->headerData(m_column, Qt::Horizontal, Qt::AccessibleTextRole).toString();
            if (t == QAccessible::Description)
                return m->headerData(m_column, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString();
            return {};
        }
        // A cell's content serves as both its name and its value.
        if (t == QAccessible::Name || t == QAccessible::Value)
            return m->index(m_row, m_column).data(Qt::AccessibleTextRole).toString();
        return {};
    }

    // Gives screen coordinates. An empty rectangle means the cell is not on screen, and state()
    // relies on that to report it invisible.
    QRect rect() const override {
        if (!isValid())
            return {};
        QTableView *view = m_table->tableView();
        if (m_row < 0) {
            QHeaderView *h = view->horizontalHeader();
            if (h->isHidden())
                return {};
            const QRect r(h->sectionViewportPosition(m_column), 0, h->sectionSize(m_column), h->height());
            return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        const auto *window = static_cast<const WindowModel *>(view->model());
        // The view can place only rows its window holds, so the whole-list row is translated
        // first; a negative result means it lies outside the window.
        const int w = window->fromSource(m_row);
        if (w < 0)
            return {};
        const QRect r = view->visualRect(window->index(w, m_column));
        // A row inside the window may still have this cell scrolled out sideways, so the rectangle
        // must touch the viewport.
        if (!r.intersects(view->viewport()->rect()))
            return {};
        return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (rect().isNull()) {
            s.invisible = true;
            s.offscreen = true;
        }
        if (m_row < 0)
            return s;
        s.selectable = true;
        s.focusable = true;
        // Selection covers the whole current row, focus a single cell. With row 5 and logical
        // column 2 current, the cells of row 5 are selected, but just the one in column 2 can be
        // focused, and then only while the view has keyboard focus.
        if (m_row == m_table->currentRow()) {
            s.selected = true;
            s.focused = m_column == m_table->currentColumn() && m_table->tableView()->hasFocus();
        }
        if (m_table->model()->flags(m_table->model()->index(m_row, m_column)) & Qt::ItemIsEditable)
            s.editable = true;
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override {
        // The cast must name the interface type: with two base classes the cell interface may sit
        // at another address than this, and void * keeps no type to correct it later.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    bool isSelected() const override { return m_row >= 0 && m_table->isRowSelected(m_row); }
    QList<QAccessibleInterface *> columnHeaderCells() const override {
        if (m_row < 0)
            return {};
        return {m_table->cell(-1, m_column)};
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    // Reports the display position, not the logical column, to match what cellAt() takes.
    int columnIndex() const override { return m_table->shownIndex(m_column); }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return m_table; }

private:
    // Not owned. The table deletes its kept cells in its destructor, before it goes away itself.
    GridAccessible *m_table;
    int m_row;
    int m_column;
};

// Qt asks with the object's class name and then those of its base classes, so null for other names
// lets the search go on. The grid must be the view's direct parent widget, otherwise the view gets
// no table from here.
QAccessibleInterface *gridFactory(const QString &className, QObject *object) {
    if (className != QLatin1String(GridView::staticMetaObject.className()))
        return nullptr;
    auto *view = qobject_cast<GridView *>(object);
    auto *grid = view ? qobject_cast<DataGrid *>(view->parentWidget()) : nullptr;
    return grid ? new GridAccessible(view, grid) : nullptr;
}

} // namespace

void installGridAccessibility() {
    // The static's initializer runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyCurrentCell(QTableView *view, int row, int column, bool focused) {
    // Spares the work of building accessible objects when no assistive client is active.
    if (!QAccessible::isActive())
        return;
    auto *table = dynamic_cast<GridAccessible *>(QAccessible::queryAccessibleInterface(view));
    // Events name the cell by child index, so an unknown row or a hidden column gives -1 and
    // nothing is sent.
    const int child = table ? table->childIndex(row, column) : -1;
    if (child < 0)
        return;
    QAccessibleEvent selection(view, QAccessible::Selection);
    selection.setChild(child);
    QAccessible::updateAccessibility(&selection);
    if (focused) {
        QAccessibleEvent focus(view, QAccessible::Focus);
        focus.setChild(child);
        QAccessible::updateAccessibility(&focus);
    }
}

GridAccessible::GridAccessible(GridView *view, DataGrid *grid)
    : QAccessibleWidget(view, QAccessible::Table), m_grid(grid) {
    // Rows and columns that change under the kept cells make them stale.
    GridModel *m = model();
    // The connections use the view as context because the table is no QObject. Qt therefore won't
    // drop them when the table dies, and the lambda holds this, so the destructor must disconnect
    // them.
    auto clear = [this] { clearCells(); };
    m_connections << QObject::connect(m, &QAbstractItemModel::modelReset, view, clear);
    m_connections << QObject::connect(m, &QAbstractItemModel::layoutChanged, view, clear);
    // These four signals share one signature, which lets them stand in a single list.
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                     &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        m_connections << QObject::connect(m, sig, view, clear);
}

GridAccessible::~GridAccessible() {
    for (const auto &c : std::as_const(m_connections))
        QObject::disconnect(c);
    clearCells();
}

void GridAccessible::clearCells() const {
    // The ids are copied and the hash emptied before deletion, so no lookup can meet an id whose
    // cell is being deleted.
    const auto ids = m_cells.values();
    m_cells.clear();
    for (QAccessible::Id id : ids)
        QAccessible::deleteAccessibleInterface(id);
}

int GridAccessible::currentRow() const {
    return m_grid ? m_grid->accessibleCurrentRow() : -1;
}

int GridAccessible::currentColumn() const {
    return m_grid ? m_grid->accessibleCurrentColumn() : -1;
}

// Requires a live grid. Callers test m_grid first, or stop earlier because shownColumns() is empty
// without one.
GridModel *GridAccessible::model() const {
    return static_cast<GridModel *>(m_grid->viewModel());
}

QTableView *GridAccessible::tableView() const {
    return static_cast<QTableView *>(widget());
}

void *GridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

// Walks visual positions and collects logical columns. If the display order is 2, 0, 1 and column
// 0 is hidden, the result is 2, 1, and shownIndex(1) is then 1.
QList<int> GridAccessible::shownColumns() const {
    QList<int> out;
    if (!m_grid)
        return out;
    const QTableView *view = tableView();
    const QHeaderView *h = view->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!view->isColumnHidden(logical))
            out << logical;
    }
    return out;
}

int GridAccessible::shownIndex(int logicalColumn) const {
    if (!m_grid || logicalColumn < 0 || tableView()->isColumnHidden(logicalColumn))
        return -1;
    return shownColumns().indexOf(logicalColumn);
}

int GridAccessible::columnCount() const {
    return int(shownColumns().size());
}

int GridAccessible::rowCount() const {
    return m_grid ? model()->rowCount() : 0;
}

int GridAccessible::childCount() const {
    // The header row, then the rows.
    return (rowCount() + 1) * columnCount();
}

// Children are numbered row by row, starting with the header at row -1. With 3 shown columns, row
// 4 at display position 1 gives (4 + 1) * 3 + 1 = 16. child() must stay the exact inverse.
int GridAccessible::childIndex(int row, int logicalColumn) const {
    const int shown = shownIndex(logicalColumn);
    if (shown < 0 || row < -1 || row >= rowCount())
        return -1;
    return (row + 1) * columnCount() + shown;
}

QAccessibleInterface *GridAccessible::child(int index) const {
    const QList<int> cols = shownColumns();
    // The empty test also guards the division below. For index 16 and 3 columns, 16 / 3 - 1 gives
    // row 4 and 16 % 3 gives position 1.
    if (cols.isEmpty() || index < 0 || index >= (rowCount() + 1) * int(cols.size()))
        return nullptr;
    return cell(index / int(cols.size()) - 1, cols[index % int(cols.size())]);
}

int GridAccessible::indexOfChild(const QAccessibleInterface *child) const {
    // Cells of another table are refused here, as their row and column would yield a plausible but
    // wrong index.
    if (!child || child->parent() != this)
        return -1;
    const auto *c = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
    if (!c)
        return -1;
    const int shown = c->columnIndex();
    return shown < 0 ? -1 : (c->rowIndex() + 1) * columnCount() + shown;
}

// Hands out one object per address while Qt still knows its id, so repeated requests get the same
// cell. Row -1 is the header; a row out of range or a hidden column gives null.
QAccessibleInterface *GridAccessible::cell(int row, int logicalColumn) const {
    if (!m_grid || row < -1 || row >= rowCount() || shownIndex(logicalColumn) < 0)
        return nullptr;
    const QPair<int, int> key(row, logicalColumn);
    // A kept id may no longer resolve to an interface; then a new cell is made and its id replaces
    // the old one.
    if (const auto it = m_cells.constFind(key); it != m_cells.constEnd())
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(it.value()))
            return iface;
    auto *iface = new GridCellAccessible(const_cast<GridAccessible *>(this), row, logicalColumn);
    // Registration passes ownership to Qt's accessibility cache, which is why clearCells() deletes
    // by id and not by pointer.
    m_cells.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

// Takes a display position, unlike cell(), and refuses the header row, which is reached through
// child() or columnHeaderCells().
QAccessibleInterface *GridAccessible::cellAt(int row, int column) const {
    const QList<int> cols = shownColumns();
    if (column < 0 || column >= int(cols.size()) || row < 0)
        return nullptr;
    return cell(row, cols[column]);
}

QAccessibleInterface *GridAccessible::childAt(int x, int y) const {
    if (!m_grid)
        return nullptr;
    QTableView *view = tableView();
    QHeaderView *h = view->horizontalHeader();
    const QPoint global(x, y);
    // The header is a widget of its own outside the table's viewport, so it is tested first and in
    // its own coordinates. Past the last section logicalIndexAt() gives -1, which cell() turns
    // into null.
    if (!h->isHidden()) {
        const QPoint p = h->viewport()->mapFromGlobal(global);
        if (h->viewport()->rect().contains(p))
            return cell(-1, h->logicalIndexAt(p));
    }
    const QPoint p = view->viewport()->mapFromGlobal(global);
    const QModelIndex idx = view->indexAt(p);
    if (!idx.isValid())
        return nullptr;
    const auto *window = static_cast<const WindowModel *>(view->model());
    // The index found is a window row and must become a whole-list row before it can address a
    // cell.
    return cell(window->toSource(idx.row()), idx.column());
}

QAccessibleInterface *GridAccessible::focusChild() const {
    if (!m_grid || !tableView()->hasFocus())
        return nullptr;
    return cell(m_grid->accessibleCurrentRow(), m_grid->accessibleCurrentColumn());
}

QString GridAccessible::columnDescription(int column) const {
    const QList<int> cols = shownColumns();
    if (column < 0 || column >= int(cols.size()))
        return {};
    // Without a grid the column list is empty, so the range check above has already returned and
    // model() may be called.
    const QString caption = model()->headerData(cols[column], Qt::Horizontal, Qt::AccessibleTextRole).toString();
    const QString order = model()->headerData(cols[column], Qt::Horizontal, Qt::AccessibleDescriptionRole).toString();
    return order.isEmpty() ? caption : caption + QStringLiteral(", ") + order;
}

int GridAccessible::selectedRowCount() const {
    // The current row is the whole selection, so the count is 1 or 0; && binds tighter than ?:, so
    // both tests guard the 1.
    return m_grid && m_grid->accessibleCurrentRow() >= 0 ? 1 : 0;
}

QList<int> GridAccessible::selectedRows() const {
    if (!m_grid || m_grid->accessibleCurrentRow() < 0)
        return {};
    return {m_grid->accessibleCurrentRow()};
}

bool GridAccessible::isRowSelected(int row) const {
    // The row >= 0 test keeps the header's -1 from matching a grid that has no current row.
    return m_grid && row >= 0 && row == m_grid->accessibleCurrentRow();
}

int GridAccessible::selectedCellCount() const {
    return selectedRowCount() * columnCount();
}

QList<QAccessibleInterface *> GridAccessible::selectedCells() const {
    QList<QAccessibleInterface *> out;
    if (selectedRowCount() == 0)
        return out;
    const int row = m_grid->accessibleCurrentRow();
    for (int c : shownColumns())
        out << cell(row, c);
    return out;
}

bool GridAccessible::selectRow(int row) {
    if (!m_grid || row < 0 || row >= rowCount())
        return false;
    m_grid->goToGridRow(row);
    // The current row is read back, so the result is true only if the grid really ended up on that
    // row.
    return m_grid->accessibleCurrentRow() == row;
}

void GridAccessible::modelChange(QAccessibleTableModelChangeEvent *event) {
    // The view reports changes of its window; they are told on in rows of
    // the whole list.
    const auto *window = static_cast<const WindowModel *>(tableView()->model());
    // Changed data leaves addresses intact and cells read their text afresh, so kept cells stay.
    // The event is rewritten in place, and negative rows, which name no row, are left alone.
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged) {
        if (event->firstRow() >= 0)
            event->setFirstRow(window->toSource(event->firstRow()));
        if (event->lastRow() >= 0)
            event->setLastRow(window->toSource(event->lastRow()));
        return;
    }
    // Other kinds of change can shift rows or columns, so the kept cells are dropped and made
    // again on demand.
    clearCells();
}

} // namespace vd::ui::detail
