#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

namespace vd::ui {

// Sort keys of a grid column: one 64-bit integer per row whose order is the
// order of the values, so that sorting a million rows compares integers
// only. NULL comes first; numbers (also dates, times and booleans) by
// value; texts by the Russian collation, after all numbers (a column of
// declared type holds one kind of value; mixed columns follow SQLite's
// order of kinds).
//
// The keys kept are dense ranks (0, 1, 2... over the distinct values), so a
// key and a row number pack into one 64-bit integer and the sort of the
// rows costs what std::sort of 64-bit keys costs.
struct ColumnSortKeys {
    std::vector<qint64> keys; // one per row: the rank of its value
    // The distinct values' order keys, ascending: a value's rank is its place.
    std::vector<qint64> values;
    // The distinct texts in collation order (a text's order key is built
    // from its place here).
    std::vector<QString> texts;
};

// The key of a NULL or blank value: below every other key.
constexpr qint64 kNullSortKey = INT64_MIN;

// The order-preserving key of a number.
qint64 numberSortKey(double value);

// Keys for `rows` rows whose values `value(row)` gives.
ColumnSortKeys buildSortKeys(int rows, const std::function<QVariant(int)> &value);

// The key of one value among keys built before: false when the value is a
// text the keys have no rank for (the keys must then be built again).
bool sortKeyOf(const ColumnSortKeys &keys, const QVariant &value, qint64 *key);

// Puts `rows` (indexes into every key vector) into the order of the keys,
// the first key first; descending keys reverse their order (NULLs last).
// Rows with equal keys keep their relative order of row number.
void sortRows(std::vector<int> &rows, const std::vector<const std::vector<qint64> *> &keys,
              const std::vector<bool> &descending);

} // namespace vd::ui
