/*
 * Lays the grid's columns, filter, sort order and groups over a dataset model, then serves a
 * scrolling slice of the result as a second model. GridModel translates between shown rows and
 * source rows; when isMapped() is false the two numbers are equal. Otherwise rebuild() filters,
 * sorts and groups in that order, filling m_matching or m_entries, with m_srcToRow as the way
 * back. Signals of the source are passed on or turned into a rebuild within a model reset, and
 * layoutRebuilt follows the rebuild. WindowModel adds m_offset to its own row numbers and forwards
 * to GridModel.
 */
#include "gridmodel.h"

#include <functional>
#include <numeric>

#include "data/dataset.h"
#include "datasetmodel.h"

#include <QBrush>

namespace vd::ui::detail {

GridModel::GridModel(DatasetModel *source, QObject *parent) : QAbstractTableModel(parent), m_src(source) {
    // m_resetPending records that beginResetModel() has been called, so that a second announcement
    // does not open another reset and the matching end closes just one.
    connect(m_src, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!m_resetPending) {
            m_resetPending = true;
            beginResetModel();
        }
    });
    connect(m_src, &QAbstractItemModel::modelReset, this, [this] {
        // Kept sort keys and field indexes describe the old data. They go before rebuild(), which
        // reads both; sortKeysOf() compares only the number of rows and would not notice new
        // values in the same number of rows.
        m_sortKeys.clear();
        resolveFields();
        rebuild();
        if (!m_resetPending)
            beginResetModel();
        m_resetPending = false;
        endResetModel();
        emit layoutRebuilt();
    });
    // Rows inserted or removed in the source: passed through when the view
    // shows the source as it is, a rebuild of the groups or filter otherwise.
    auto beginChange = [this](const std::function<void()> &passThrough) {
        if (!isMapped()) {
            passThrough();
        } else if (!m_resetPending) {
            m_resetPending = true;
            beginResetModel();
        }
    };
    // The end follows what the beginning chose: it looks at m_resetPending and not at isMapped(),
    // so a beginInsertRows() is closed by endInsertRows() and a reset by a reset.
    auto endChange = [this](const std::function<void()> &passThrough) {
        if (!m_resetPending) {
            passThrough();
            return;
        }
        rebuild();
        m_resetPending = false;
        endResetModel();
        emit layoutRebuilt();
    };
    connect(m_src, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, beginChange](const QModelIndex &, int first, int last) {
                beginChange([&] { beginInsertRows({}, first, last); });
            });
    // The kept sort keys follow the rows (row numbers shift).
    connect(m_src, &QAbstractItemModel::rowsInserted, this,
            [this, endChange](const QModelIndex &, int first, int last) {
                Dataset *ds = m_src->dataset();
                // Done before endChange, whose rebuild sorts by these keys. For rows 5 to 7
                // inserted, three keys go in at 5. Were the keys left short, sortKeysOf() would
                // find the wrong size and read the whole column again.
                for (auto &[field, keys] : m_sortKeys)
                    insertSortKeys(keys, first, last - first + 1,
                                   [ds, field = field](int r) { return ds->valueAt(r, field); });
                endChange([this] { endInsertRows(); });
            });
    connect(m_src, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, beginChange](const QModelIndex &, int first, int last) {
                beginChange([&] { beginRemoveRows({}, first, last); });
            });
    connect(m_src, &QAbstractItemModel::rowsRemoved, this, [this, endChange](const QModelIndex &, int first, int last) {
        for (auto &[field, keys] : m_sortKeys)
            removeSortKeys(keys, first, last - first + 1);
        endChange([this] { endRemoveRows(); });
    });
    connect(m_src, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &tl, const QModelIndex &br) {
        if (m_cols.empty() || m_resetPending)
            return;
        // A changed key or filter match moves the row: rebuild.
        bool moved = updateSortKeys(tl.row(), br.row());
        if (!isMapped()) {
            emit dataChanged(index(tl.row(), 0), index(br.row(), columnCount() - 1));
            return;
        }
        // A row moves when it enters or leaves the filter, or when its group's text changes. A
        // matching row inside a collapsed group has no shown row and so no group here; it counts
        // as moved, and the groups are built again.
        for (int r = tl.row(); r <= br.row() && !moved; ++r) {
            const int shown = rowOf(r);
            const bool matches = rowMatches(r);
            if (!m_filter.isEmpty() && (shown >= 0) != matches)
                moved = true;
            if (!m_groupField.isEmpty()) {
                const int g = groupOf(shown);
                const QString text = groupText(groupKey(r));
                if (g < 0 ? matches : m_groups[size_t(g)].text != text)
                    moved = true;
            }
        }
        if (moved) {
            rebuildReset();
            return;
        }
        // Neighbouring source rows may be far apart once sorted or grouped, so each shown row is
        // announced by itself.
        for (int r = tl.row(); r <= br.row(); ++r) {
            const int shown = rowOf(r);
            if (shown >= 0)
                emit dataChanged(index(shown, 0), index(shown, columnCount() - 1));
        }
    });
}

void GridModel::addColumn(const GridColumn &column) {
    const int c = int(m_cols.size());
    beginInsertColumns({}, c, c);
    m_cols.push_back(column);
    m_fields.push_back(-1);
    // Resolved before endInsertColumns(), because views read the new column as soon as that signal
    // arrives.
    resolveFields();
    endInsertColumns();
}

void GridModel::clearColumns() {
    beginResetModel();
    m_cols.clear();
    m_fields.clear();
    // Sort keys name columns by index and mean nothing without them. The group field and the
    // filter text are kept.
    m_sort.clear();
    rebuild();
    endResetModel();
}

// Looks up each column's dataset field once, so that cells need no search by name. With no active
// dataset all indexes stay -1, and cells read as empty. It has to run again after the columns or
// the dataset's fields change, since the stored indexes would otherwise point at other fields.
void GridModel::resolveFields() {
    Dataset *ds = m_src->dataset();
    m_fields.assign(m_cols.size(), -1);
    m_groupFieldIndex = -1;
    if (!ds || !ds->isActive())
        return;
    for (size_t i = 0; i < m_cols.size(); ++i)
        m_fields[i] = m_cols[i].field.isEmpty() ? -1 : ds->fieldIndex(m_cols[i].field);
    if (!m_groupField.isEmpty())
        m_groupFieldIndex = ds->fieldIndex(m_groupField);
}

int GridModel::fieldOf(int column) const {
    return column >= 0 && column < int(m_fields.size()) ? m_fields[size_t(column)] : -1;
}

// The column's own kind is combined with that of its field; a column without a field is treated as
// holding text.
ColumnKind GridModel::kindOf(int column) const {
    if (column < 0 || column >= int(m_cols.size()))
        return ColumnKind::Text;
    const int f = fieldOf(column);
    Dataset *ds = m_src->dataset();
    const FieldKind fk = (f >= 0 && ds) ? ds->field(f).kind : FieldKind::Text;
    return effectiveKind(m_cols[size_t(column)].kind, fk);
}

// The values stay the same, but flags() now answers differently. dataChanged is what makes the
// view ask again.
void GridModel::setReadOnly(bool on) {
    m_readOnly = on;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void GridModel::setAlternate(bool on, const QColor &even, const QColor &odd) {
    m_alternate = on;
    m_even = even;
    m_odd = odd;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void GridModel::setDisplayTextHook(DataGrid::DisplayTextHook hook) {
    m_textHook = std::move(hook);
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// A group row carries its text in the first visible column only, so the text has to move when that
// column changes. Rows that are not mapped include no group rows and need no repaint.
void GridModel::setFirstVisibleColumn(int column) {
    if (column == m_firstVisible)
        return;
    m_firstVisible = column;
    if (isMapped() && rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int GridModel::sourceRowCount() const {
    return m_src->rowCount();
}

QVariant GridModel::rawValue(int src, int column) const {
    const int f = fieldOf(column);
    Dataset *ds = m_src->dataset();
    if (f < 0 || !ds || !ds->isActive())
        return {};
    return ds->valueAt(src, f);
}

// The hook has the first word: a null string from it means the usual formatting, while an empty
// string that is not null is taken as it is and leaves the cell blank. The column must be a valid
// index, as m_cols is read without a check.
QString GridModel::cellText(int src, int column) const {
    const GridColumn &col = m_cols[size_t(column)];
    if (fieldOf(column) < 0)
        return {};
    const QVariant raw = rawValue(src, column);
    if (m_textHook) {
        const QString t = m_textHook(col, raw);
        if (!t.isNull())
            return t;
    }
    return formatValue(raw, kindOf(column));
}

QString GridModel::displayText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    if (isGroupRow(row))
        return m_groups[size_t(groupOf(row))].text;
    return cellText(sourceRow(row), column);
}

// ---- mapped form ---------------------------------------------------------

QVariant GridModel::groupKey(int src) const {
    Dataset *ds = m_src->dataset();
    if (m_groupFieldIndex < 0 || !ds)
        return {};
    return ds->valueAt(src, m_groupFieldIndex);
}

QString GridModel::groupCaption() const {
    for (const GridColumn &c : m_cols)
        if (c.field.compare(m_groupField, Qt::CaseInsensitive) == 0 && !c.caption.isEmpty())
            return c.caption;
    return m_groupField;
}

// The text is also the group's identity: m_collapsed stores it and the dataChanged handler
// compares it. Two keys that format alike therefore collapse together. A caption "City" and a
// value "Oslo" give "City : Oslo". If several columns show the group field, the last one sets the
// kind, while groupCaption() takes the first with a caption.
QString GridModel::groupText(const QVariant &key) const {
    ColumnKind kind = ColumnKind::Auto;
    for (size_t i = 0; i < m_cols.size(); ++i)
        if (m_cols[i].field.compare(m_groupField, Qt::CaseInsensitive) == 0)
            kind = m_cols[i].kind == ColumnKind::Image ? ColumnKind::Text : m_cols[i].kind;
    QString value = formatValue(key, kind);
    if (key.typeId() == QMetaType::Bool)
        value = key.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    return groupCaption() + QStringLiteral(" : ") + value;
}

// One visible column containing the text is enough, in any letter case. Hidden columns are passed
// over, so a row is not kept for a value nobody can see. The search uses the formatted text, and
// for an image column without text the raw value.
bool GridModel::rowMatches(int src) const {
    if (m_filter.isEmpty())
        return true;
    for (int c = 0; c < int(m_cols.size()); ++c) {
        if (!m_cols[size_t(c)].visible)
            continue;
        QString t = cellText(src, c);
        if (t.isEmpty() && kindOf(c) == ColumnKind::Image)
            t = rawValue(src, c).toString();
        if (t.contains(m_filter, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// ---- sorting -------------------------------------------------------------

const ColumnSortKeys &GridModel::sortKeysOf(int field) {
    ColumnSortKeys &keys = m_sortKeys[field];
    const int n = sourceRowCount();
    // There is one key per source row. A new map entry is empty, so its size differs from the row
    // count and the keys are built on first use. Later calls reuse them; changed values are
    // brought in by updateSortKeys().
    if (keys.keys.size() != size_t(n)) {
        Dataset *ds = m_src->dataset();
        keys = buildSortKeys(n, [ds, field](int r) { return ds->valueAt(r, field); });
    }
    return keys;
}

// Brings the kept keys of changed rows up to date (also of columns not
// sorted by now: they are kept for the next sort by them); true when a key
// the rows are sorted by changed (the rows move).
bool GridModel::updateSortKeys(int first, int last) {
    bool moved = false;
    Dataset *ds = m_src->dataset();
    const int n = sourceRowCount();
    for (auto it = m_sortKeys.begin(); it != m_sortKeys.end();) {
        const int f = it->first;
        ColumnSortKeys &keys = it->second;
        const bool sorted =
            std::any_of(m_sort.begin(), m_sort.end(), [&](const auto &k) { return fieldOf(k.first) == f; });
        // Here the old keys are dropped without being compared, so a sorted column has to count as
        // moved. erase() returns the next entry, which is why this branch skips the increment
        // below.
        if (!ds || first < 0 || last >= n || keys.keys.size() != size_t(n) || last - first >= kSortKeysOneByOne) {
            // Many rows at once: built again when next sorted by.
            it = m_sortKeys.erase(it);
            moved = moved || sorted;
            continue;
        }
        for (int r = first; r <= last; ++r) {
            const qint64 key = addSortKey(keys, ds->valueAt(r, f));
            // Writing a value with the same key leaves the order as it is and causes no rebuild.
            if (key != keys.keys[size_t(r)]) {
                keys.keys[size_t(r)] = key;
                moved = moved || sorted;
            }
        }
        ++it;
    }
    return moved;
}

void GridModel::setSort(const std::vector<std::pair<int, Qt::SortOrder>> &keys) {
    // Columns out of range and repeated columns are dropped, the first mention winning. With five
    // columns, (2, ascending), (9, descending), (2, descending) becomes just (2, ascending). The
    // comparison with m_sort comes after this cleaning, so a request that differs only in dropped
    // keys resets nothing.
    std::vector<std::pair<int, Qt::SortOrder>> valid;
    for (const auto &k : keys)
        if (k.first >= 0 && k.first < columnCount() &&
            std::none_of(valid.begin(), valid.end(), [&](const auto &v) { return v.first == k.first; }))
            valid.push_back(k);
    if (valid == m_sort)
        return;
    m_sort = std::move(valid);
    rebuildReset();
    // A column may gain or lose its key or change its place among them, so all headers are
    // announced, not only those of the new keys.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int GridModel::sortPosition(int column) const {
    for (size_t i = 0; i < m_sort.size(); ++i)
        if (m_sort[i].first == column)
            return int(i);
    return -1;
}

// Changes the row count without telling the views, so callers do it within a model reset. Example
// without groups: of source rows 0 to 4 the filter keeps 1, 3 and 4, and the sort orders them 4,
// 1, 3. m_matching is then {4, 1, 3} and m_srcToRow is {-1, 1, -1, 2, 0}.
void GridModel::rebuild() {
    m_groups.clear();
    m_entries.clear();
    if (!isMapped()) {
        m_srcToRow.clear();
        m_matching.clear();
        return;
    }
    const int n = sourceRowCount();
    // Kept between rebuilds: the buffers are reused, not allocated again.
    std::vector<int> &rows = m_matching;
    if (m_filter.isEmpty()) {
        rows.resize(size_t(n));
        std::iota(rows.begin(), rows.end(), 0);
    } else {
        rows.clear();
        rows.reserve(size_t(n));
        for (int r = 0; r < n; ++r)
            if (rowMatches(r))
                rows.push_back(r);
    }
    if (!m_sort.empty() && m_src->dataset() && m_src->dataset()->isActive()) {
        std::vector<const std::vector<qint64> *> keys;
        std::vector<bool> descending;
        for (const auto &k : m_sort) {
            const int f = fieldOf(k.first);
            // A column without a field has no values to sort by; its key is skipped and the others
            // still count. Both lists grow together, so that each direction stays with its keys.
            if (f < 0)
                continue;
            keys.push_back(&sortKeysOf(f).keys);
            descending.push_back(k.second == Qt::DescendingOrder);
        }
        m_sorter.sort(rows, keys, descending);
    }
    if (m_groupField.isEmpty()) {
        // The rows shown are the matching rows in order.
        if (rows.size() == size_t(n))
            m_srcToRow.resize(size_t(n)); // every row gets its place below
        else
            m_srcToRow.assign(size_t(n), -1);
        for (size_t i = 0; i < rows.size(); ++i)
            m_srcToRow[size_t(rows[i])] = int(i);
        return;
    }
    m_srcToRow.assign(size_t(n), -1);
    std::vector<QVariant> keys;
    keys.reserve(rows.size());
    for (int r : rows)
        keys.push_back(groupKey(r));
    // Each group adds a header entry with src -1, then its rows unless it is collapsed. With group
    // 0 holding rows 0 and 2, collapsed, and group 1 holding row 1, the entries are header 0,
    // header 1, row 1, and m_srcToRow is {-1, 2, -1}. A collapsed group keeps its list of rows,
    // from which setGroupExpanded() puts them back.
    for (RowGroup &g : groupRows(rows, keys)) {
        const int gi = int(m_groups.size());
        m_groups.push_back(Group{g.key, groupText(g.key), std::move(g.rows)});
        m_entries.push_back({-1, gi});
        if (m_collapsed.contains(m_groups.back().text))
            continue;
        for (int r : m_groups.back().rows) {
            m_srcToRow[size_t(r)] = int(m_entries.size());
            m_entries.push_back({r, gi});
        }
    }
}

void GridModel::rebuildReset() {
    beginResetModel();
    rebuild();
    endResetModel();
    // Sent after the reset has ended, so that listeners can ask for rows of the finished layout.
    emit layoutRebuilt();
}

void GridModel::setGroupField(const QString &field) {
    if (field == m_groupField)
        return;
    m_groupField = field;
    // The collapsed texts belong to the groups of the old field; groups of the new one start
    // expanded.
    m_collapsed.clear();
    Dataset *ds = m_src->dataset();
    m_groupFieldIndex = (ds && ds->isActive() && !field.isEmpty()) ? ds->fieldIndex(field) : -1;
    rebuildReset();
}

void GridModel::setFilter(const QString &text) {
    if (text == m_filter)
        return;
    m_filter = text;
    rebuildReset();
}

bool GridModel::isGroupExpanded(int group) const {
    return group >= 0 && group < groupCount() && !m_collapsed.contains(m_groups[size_t(group)].text);
}

int GridModel::groupHeaderRow(int group) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].src < 0 && m_entries[i].group == group)
            return int(i);
    return -1;
}

// Only the group's own rows are inserted or removed, so views keep their selection elsewhere,
// which a model reset would clear. With the header at row 4 and three rows in the group, rows 5 to
// 7 come or go. The entries must change between the begin and end calls, and an empty group makes
// neither call.
void GridModel::setGroupExpanded(int group, bool expanded) {
    if (group < 0 || group >= groupCount() || isGroupExpanded(group) == expanded)
        return;
    const Group &g = m_groups[size_t(group)];
    const int header = groupHeaderRow(group);
    const int count = int(g.rows.size());
    if (expanded) {
        m_collapsed.remove(g.text);
        if (count > 0)
            beginInsertRows({}, header + 1, header + count);
        std::vector<Entry> add;
        for (int r : g.rows)
            add.push_back({r, group});
        m_entries.insert(m_entries.begin() + header + 1, add.begin(), add.end());
    } else {
        m_collapsed.insert(g.text);
        if (count > 0)
            beginRemoveRows({}, header + 1, header + count);
        m_entries.erase(m_entries.begin() + header + 1, m_entries.begin() + header + 1 + count);
    }
    // The rows below the group have shifted too, so the whole way back is filled again. This
    // happens before the end call, whose signal lets views and listeners ask for rows at once.
    std::fill(m_srcToRow.begin(), m_srcToRow.end(), -1);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].src >= 0)
            m_srcToRow[size_t(m_entries[i].src)] = int(i);
    if (count > 0) {
        if (expanded)
            endInsertRows();
        else
            endRemoveRows();
    }
    // The header row is outside the inserted or removed range, yet its GroupExpandedRole has
    // changed, so it is announced separately.
    const QModelIndex h = index(header, 0);
    emit dataChanged(h, index(header, columnCount() - 1));
    emit layoutRebuilt();
}

// Gives -1 for a group header as well as for a row out of range, so callers have to test the
// result before using it as a dataset row. rowOf() goes the other way and gives -1 for rows
// filtered out or inside a collapsed group.
int GridModel::sourceRow(int row) const {
    if (!isMapped())
        return row >= 0 && row < sourceRowCount() ? row : -1;
    if (m_groupField.isEmpty())
        return row >= 0 && row < int(m_matching.size()) ? m_matching[size_t(row)] : -1;
    return row >= 0 && row < int(m_entries.size()) ? m_entries[size_t(row)].src : -1;
}

int GridModel::rowOf(int src) const {
    if (!isMapped())
        return src >= 0 && src < sourceRowCount() ? src : -1;
    return src >= 0 && src < int(m_srcToRow.size()) ? m_srcToRow[size_t(src)] : -1;
}

bool GridModel::isGroupRow(int row) const {
    return !m_groupField.isEmpty() && row >= 0 && row < int(m_entries.size()) && m_entries[size_t(row)].src < 0;
}

int GridModel::groupOf(int row) const {
    return !m_groupField.isEmpty() && row >= 0 && row < int(m_entries.size()) ? m_entries[size_t(row)].group : -1;
}

std::vector<int> GridModel::groupHeaderRows() const {
    std::vector<int> out;
    if (m_groupField.isEmpty())
        return out;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].src < 0)
            out.push_back(int(i));
    return out;
}

// ---- model interface -----------------------------------------------------

int GridModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    if (!isMapped())
        return sourceRowCount();
    return m_groupField.isEmpty() ? int(m_matching.size()) : int(m_entries.size());
}

int GridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_cols.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.model() != this)
        return {};
    const int row = index.row();
    const int column = index.column();
    if (isGroupRow(row)) {
        const Group &g = m_groups[size_t(groupOf(row))];
        switch (role) {
        case GroupRowRole:
            return true;
        case SourceRowRole:
            return -1;
        case GroupExpandedRole:
            return !m_collapsed.contains(g.text);
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // Given in one cell only, or the text would repeat across the columns of the header
            // row.
            return column == m_firstVisible ? g.text : QString();
        case Qt::BackgroundRole:
            return QBrush(QColor(0xd8, 0xd8, 0xd8));
        default:
            return {};
        }
    }
    const int src = sourceRow(row);
    if (src < 0)
        return {};
    const GridColumn &col = m_cols[size_t(column)];
    const bool bound = fieldOf(column) >= 0;
    const ColumnKind kind = kindOf(column);
    switch (role) {
    case GroupRowRole:
        return false;
    case SourceRowRole:
        return src;
    case Qt::DisplayRole:
        // A hidden column shows nothing, also to a screen reader (Qt's
        // accessible table lists every column of the model).
        if (!bound || !col.visible)
            return QString();
        // Pictures come through DecorationRole and check boxes through CheckStateRole, so text
        // here would stand beside them. A check column with a text hook is the exception and does
        // go through cellText().
        if (kind == ColumnKind::Image || (kind == ColumnKind::Check && !m_textHook))
            return QVariant();
        return cellText(src, column);
    case Qt::AccessibleTextRole: {
        if (!bound || !col.visible)
            return QString();
        const QVariant raw = rawValue(src, column);
        if (kind == ColumnKind::Image)
            return raw.toString();
        if (kind == ColumnKind::Check)
            return raw.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
        return cellText(src, column);
    }
    case Qt::EditRole:
        return rawValue(src, column);
    case Qt::DecorationRole:
        if (kind == ColumnKind::Image && bound)
            return col.images.value(rawValue(src, column).toString());
        return {};
    case Qt::CheckStateRole:
        if (kind == ColumnKind::Check && bound)
            return rawValue(src, column).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (kind == ColumnKind::Number)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (kind == ColumnKind::Image || kind == ColumnKind::Check)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::BackgroundRole:
        // The stripes go by the shown row, not the source row, so they keep alternating after a
        // sort or a filter. Group headers take a place in the count.
        if (m_alternate)
            return QBrush(row % 2 == 0 ? m_even : m_odd);
        return {};
    case Qt::ToolTipRole:
        if (kind == ColumnKind::Memo && bound)
            return cellText(src, column);
        return {};
    default:
        return {};
    }
}

// Writes go to the source row and dataset field behind the cell. No dataChanged is emitted here:
// the constructor's handler answers the source's signal, and a changed sort key, filter match or
// group can make it rebuild. The index may therefore point at another row after the call.
bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.model() != this || m_readOnly)
        return false;
    const int src = sourceRow(index.row());
    const int f = fieldOf(index.column());
    if (src < 0 || f < 0)
        return false;
    // Only Qt::Checked is stored as true; a partly checked state becomes false.
    if (role == Qt::CheckStateRole)
        return m_src->writeValue(src, f, value.toInt() == Qt::Checked);
    if (role != Qt::EditRole)
        return false;
    return m_src->writeValue(src, f, value);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_cols[size_t(section)].caption;
        if (role == Qt::AccessibleDescriptionRole) {
            // The sort order as a screen reader tells it.
            const int pos = sortPosition(section);
            if (pos < 0)
                return QString();
            QString text = m_sort[size_t(pos)].second == Qt::AscendingOrder ? QStringLiteral("по возрастанию")
                                                                            : QStringLiteral("по убыванию");
            // The place is told only when there are several keys, counted from one: the second of
            // three keys has pos 1 and reads "ключ 2 из 3".
            if (m_sort.size() > 1)
                text += QStringLiteral(", ключ %1 из %2").arg(pos + 1).arg(m_sort.size());
            return text;
        }
        return {};
    }
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (isGroupRow(index.row()) || m_readOnly)
        return fl;
    const int f = fieldOf(index.column());
    Dataset *ds = m_src->dataset();
    // A cell needs a field that can be written. Check columns are then toggled and not opened in
    // an editor, and image columns get neither flag.
    if (f < 0 || !ds || !ds->field(f).writable)
        return fl;
    const ColumnKind kind = kindOf(index.column());
    if (kind == ColumnKind::Check)
        fl |= Qt::ItemIsUserCheckable;
    else if (kind != ColumnKind::Image)
        fl |= Qt::ItemIsEditable;
    return fl;
}

// While blockSubmit is set, the caller is told of success and the source is not asked to submit.
bool GridModel::submit() {
    return blockSubmit || m_src->submit();
}

void GridModel::revert() {
    m_src->revert();
}

} // namespace vd::ui::detail

namespace vd::ui::detail {

// No cells are held here: row r of the window is row r + m_offset of the source, and columns keep
// their numbers.
WindowModel::WindowModel(GridModel *source, QObject *parent) : QAbstractTableModel(parent), m_src(source) {
    // Every change of the source's rows or columns rebuilds the window:
    // it holds a few dozen rows, so that costs nothing.
    connect(m_src, &QAbstractItemModel::modelAboutToBeReset, this, &WindowModel::begin);
    connect(m_src, &QAbstractItemModel::rowsAboutToBeInserted, this, &WindowModel::begin);
    connect(m_src, &QAbstractItemModel::rowsAboutToBeRemoved, this, &WindowModel::begin);
    connect(m_src, &QAbstractItemModel::columnsAboutToBeInserted, this, &WindowModel::begin);
    connect(m_src, &QAbstractItemModel::columnsAboutToBeRemoved, this, &WindowModel::begin);
    connect(m_src, &QAbstractItemModel::layoutAboutToBeChanged, this, &WindowModel::begin);
    connect(m_src, &QAbstractItemModel::modelReset, this, &WindowModel::end);
    connect(m_src, &QAbstractItemModel::rowsInserted, this, &WindowModel::end);
    connect(m_src, &QAbstractItemModel::rowsRemoved, this, &WindowModel::end);
    connect(m_src, &QAbstractItemModel::columnsInserted, this, &WindowModel::end);
    connect(m_src, &QAbstractItemModel::columnsRemoved, this, &WindowModel::end);
    connect(m_src, &QAbstractItemModel::layoutChanged, this, &WindowModel::end);
    connect(m_src, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
                if (m_resetting || rowCount() == 0)
                    return;
                // Cuts the changed range to the window. With an offset of 100 and 30 rows, source
                // rows 90 to 105 become 0 to 5. Rows 10 to 20 give a last row below zero, so
                // nothing is sent.
                const int first = std::max(tl.row() - m_offset, 0);
                const int last = std::min(br.row() - m_offset, rowCount() - 1);
                if (first <= last)
                    emit dataChanged(index(first, tl.column()), index(last, br.column()), roles);
            });
    connect(m_src, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int first, int last) {
        if (o == Qt::Horizontal)
            emit headerDataChanged(o, first, last);
    });
}

// Further announcements before the end join the same reset. The flag is set first, so rowCount()
// and columnCount() already answer 0 while the source is changing.
void WindowModel::begin() {
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
}

void WindowModel::end() {
    // The source may have shrunk: an offset of 40 with ten rows left becomes 9. The offset is put
    // right and the flag cleared before endResetModel(), because views read the new row count
    // during that call.
    m_offset = clampOffset(m_offset);
    if (m_resetting) {
        m_resetting = false;
        endResetModel();
    }
    emit windowChanged();
}

// The upper limit is the last source row, so a source with rows always leaves at least one in the
// window. The inner max keeps the limit at 0 for an empty source, as std::clamp needs its bounds
// in order.
int WindowModel::clampOffset(int offset) const {
    return std::clamp(offset, 0, std::max(0, m_src->rowCount() - 1));
}

void WindowModel::setWindow(int offset, int size) {
    offset = clampOffset(offset);
    size = std::max(1, size);
    if (offset == m_offset && size == m_size)
        return;
    const int oldRows = rowCount();
    const int newRows = std::clamp(m_src->rowCount() - offset, 0, size);
    // Scrolling mostly keeps the number of rows, and then a repaint will do instead of a reset.
    // With 1000 source rows and a size of 30, moving from offset 0 to 100 keeps 30 rows; moving to
    // 985 leaves 15 and resets. Without a reset, selections stay at their window rows, which now
    // show other source rows.
    if (oldRows == newRows) {
        m_offset = offset;
        m_size = size;
        if (newRows > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(newRows - 1, columnCount() - 1));
    } else {
        beginResetModel();
        m_offset = offset;
        m_size = size;
        endResetModel();
    }
    emit windowChanged();
}

int WindowModel::rowCount(const QModelIndex &parent) const {
    // During a reset the source's count may already be old or new, so the window reports itself
    // empty until end().
    if (parent.isValid() || m_resetting)
        return 0;
    return std::clamp(m_src->rowCount() - m_offset, 0, m_size);
}

int WindowModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() || m_resetting ? 0 : m_src->columnCount();
}

QVariant WindowModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.model() != this)
        return {};
    // Should the shifted row lie past the source's end, index() gives an invalid index, for which
    // GridModel::data() returns an empty value.
    return m_src->data(m_src->index(index.row() + m_offset, index.column()), role);
}

bool WindowModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.model() != this)
        return false;
    return m_src->setData(m_src->index(index.row() + m_offset, index.column()), value, role);
}

QVariant WindowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal)
        return m_src->headerData(section, orientation, role);
    // Rows have no header data, as in GridModel.
    return {};
}

Qt::ItemFlags WindowModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    return m_src->flags(m_src->index(index.row() + m_offset, index.column()));
}

} // namespace vd::ui::detail
