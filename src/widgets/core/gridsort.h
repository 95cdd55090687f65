#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

namespace vd::ui {

// Sort keys of a grid column: one integer per row whose order is the order
// of the values, so that sorting a million rows compares integers only.
// NULL comes first; numbers (also dates, times and booleans) by value;
// texts by the Russian collation, after all numbers (a column of declared
// type holds one kind of value; mixed columns follow SQLite's order of
// kinds).
//
// The keys are ranks: a value's place among the distinct values seen, so
// they stay below the number of values and the rows sort by counting. A
// value first seen after the keys were built gets a rank of its own in one
// pass over the keys (the ranks above it move up by one); ranks of values
// no row holds any more stay unused until the keys are built again.
struct ColumnSortKeys {
    std::vector<qint64> keys; // one per row: the rank of its value
    // The distinct number order keys (NULL's first when seen), ascending:
    // a number's rank is its place here.
    std::vector<qint64> values;
    // The distinct texts in collation order: a text's rank is
    // values.size() plus its place here.
    std::vector<QString> texts;

    qint64 rankCount() const { return qint64(values.size() + texts.size()); }
};

// The order key of a NULL or blank value: below every other key.
constexpr qint64 kNullSortKey = INT64_MIN;

// The order-preserving key of a number.
qint64 numberSortKey(double value);

// Keys for `rows` rows whose values `value(row)` gives.
ColumnSortKeys buildSortKeys(int rows, const std::function<QVariant(int)> &value);

// The rank of one value among keys built before: false when no rank was
// given to a value like it.
bool sortKeyOf(const ColumnSortKeys &keys, const QVariant &value, qint64 *key);

// The rank of a value, given a new rank (and the keys above it moved up)
// when it has none yet.
qint64 addSortKey(ColumnSortKeys &keys, const QVariant &value);

// Beyond this many rows changed at once the keys are better built again
// than new values ranked one by one (each a pass over all keys).
constexpr int kSortKeysOneByOne = 16;

// Keeps the keys to the rows: `count` rows inserted before row `first`
// (their values from `value(row)`, row numbers after the insertion), or
// removed from row `first` on. Each costs one pass over the keys.
void insertSortKeys(ColumnSortKeys &keys, int first, int count, const std::function<QVariant(int)> &value);
void removeSortKeys(ColumnSortKeys &keys, int first, int count);

// Puts `rows` (indexes into every key vector) into the order of the keys,
// the first key first; descending keys reverse their order (NULLs last).
// Rows with equal keys keep their order in `rows`. Keys are ranks (not
// negative); the sort counts them, one pass over the rows per key, so the
// scratch space is kept for the next sort.
class RowSorter {
public:
    void sort(std::vector<int> &rows, const std::vector<const std::vector<qint64> *> &keys,
              const std::vector<bool> &descending);

private:
    std::vector<int> m_out;
    std::vector<quint32> m_rank;
    std::vector<quint32> m_count;
};

// The same with scratch space of its own.
void sortRows(std::vector<int> &rows, const std::vector<const std::vector<qint64> *> &keys,
              const std::vector<bool> &descending);

} // namespace vd::ui
