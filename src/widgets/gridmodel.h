#pragma once

#include "core/gridsort.h"
#include "datagrid.h"

#include <QAbstractTableModel>
#include <QSet>

#include <map>

#include <vector>

namespace vd::ui {
class DatasetModel;
}

namespace vd::ui::detail {

// The model a DataGrid's view shows: one column per grid column (bound to a
// dataset field by name), one row per dataset row. Grouping or a filter
// switches it to a mapped form: a list of group rows and data rows built
// once per data change; otherwise rows map one to one and every call is O(1).
// A sort (or a filter) without grouping shows the sorted row list itself.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(DatasetModel *source, QObject *parent = nullptr);

    DatasetModel *source() const { return m_src; }
    void addColumn(const GridColumn &column);
    void clearColumns();
    const std::vector<GridColumn> &columns() const { return m_cols; }
    GridColumn &columnRef(int column) { return m_cols[size_t(column)]; }
    int fieldOf(int column) const;
    ColumnKind kindOf(int column) const;

    void setReadOnly(bool on);
    void setAlternate(bool on, const QColor &even, const QColor &odd);
    void setDisplayTextHook(DataGrid::DisplayTextHook hook);
    void setFirstVisibleColumn(int column);

    void setGroupField(const QString &field);
    const QString &groupField() const { return m_groupField; }
    QString groupCaption() const;
    int groupCount() const { return int(m_groups.size()); }
    bool isGroupExpanded(int group) const;
    void setGroupExpanded(int group, bool expanded);
    int groupHeaderRow(int group) const;
    std::vector<int> groupHeaderRows() const;
    void setFilter(const QString &text);
    const QString &filter() const { return m_filter; }
    // Orders the rows by columns (the first key first): one sort of the row
    // order over keys kept per field, never a re-query. Empty = storage order.
    void setSort(const std::vector<std::pair<int, Qt::SortOrder>> &keys);
    const std::vector<std::pair<int, Qt::SortOrder>> &sort() const { return m_sort; }
    // The place of a column among the sort keys (-1 when not sorted by it).
    int sortPosition(int column) const;
    bool isMapped() const { return !m_groupField.isEmpty() || !m_filter.isEmpty() || !m_sort.empty(); }

    int sourceRow(int row) const;   // -1 for group rows and out-of-range rows
    int rowOf(int sourceRow) const; // -1 when not shown
    bool isGroupRow(int row) const;
    int groupOf(int row) const;
    // Rows that pass the filter (also those of collapsed groups).
    int dataRowCount() const { return isMapped() ? int(m_matching.size()) : sourceRowCount(); }
    template <typename F> void forEachDataRow(F &&f) const {
        if (!isMapped()) {
            const int n = sourceRowCount();
            for (int r = 0; r < n; ++r)
                f(r);
        } else {
            for (int r : m_matching)
                f(r);
        }
    }
    int sourceRowCount() const;
    QString displayText(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The view submits whenever its current row changes; while the grid
    // itself moves the view to the dataset's row, that must not post.
    bool submit() override;
    bool blockSubmit = false;
    void revert() override;

signals:
    void layoutRebuilt(); // the mapped form was rebuilt (spans must be re-applied)

private:
    struct Entry {
        int src;   // source row, -1 for a group row
        int group; // group index, -1 when not grouped
    };
    struct Group {
        QVariant key;
        QString text;
        std::vector<int> rows;
    };

    void resolveFields();
    void rebuild();
    void rebuildReset();
    bool rowMatches(int src) const;
    QVariant groupKey(int src) const;
    QString groupText(const QVariant &key) const;
    QVariant rawValue(int src, int column) const;
    QString cellText(int src, int column) const;
    const ColumnSortKeys &sortKeysOf(int field);
    bool updateSortKeys(int first, int last);

    DatasetModel *m_src;
    std::vector<GridColumn> m_cols;
    std::vector<int> m_fields; // dataset field index per column, -1 when missing
    bool m_readOnly = false;
    bool m_alternate = false;
    QColor m_even, m_odd;
    DataGrid::DisplayTextHook m_textHook;
    int m_firstVisible = 0;

    QString m_groupField;
    int m_groupFieldIndex = -1;
    QString m_filter;
    QSet<QString> m_collapsed; // group texts
    std::vector<Group> m_groups;
    std::vector<Entry> m_entries; // rows shown when grouped (group rows and data rows)
    // Source rows that pass the filter, in the order of the sort; the rows
    // shown when not grouped.
    std::vector<int> m_matching;
    std::vector<int> m_srcToRow;
    std::vector<std::pair<int, Qt::SortOrder>> m_sort; // (column, order)
    std::map<int, ColumnSortKeys> m_sortKeys;          // by field, built when first sorted by
    RowSorter m_sorter;
    bool m_resetPending = false;
};

} // namespace vd::ui::detail

namespace vd::ui::detail {

// The rows a grid's view holds: a window of the grid model's rows starting
// at an offset, a little taller than the view. Its row count never grows
// with the data, so the view's own per-row bookkeeping (header sections,
// layout) stays the same for a thousand rows and for a million; the grid
// moves the window as the user scrolls.
class WindowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    WindowModel(GridModel *source, QObject *parent = nullptr);

    GridModel *source() const { return m_src; }
    int offset() const { return m_offset; }
    int windowSize() const { return m_size; }
    // Shows rows [offset, offset + size) of the source (clamped).
    void setWindow(int offset, int size);
    int toSource(int row) const { return row + m_offset; }
    int fromSource(int row) const {
        const int r = row - m_offset;
        return r >= 0 && r < rowCount() ? r : -1;
    }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool submit() override { return m_src->submit(); }
    void revert() override { m_src->revert(); }

signals:
    void windowChanged(); // rows moved or were rebuilt

private:
    void begin();
    void end();
    int clampOffset(int offset) const;

    GridModel *m_src;
    int m_offset = 0;
    int m_size = 64;
    bool m_resetting = false;
};

} // namespace vd::ui::detail
