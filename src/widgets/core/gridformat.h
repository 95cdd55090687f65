#pragma once

#include "data/storage.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

namespace vd::ui {

// How a grid column shows its value. Auto follows the field's kind.
enum class ColumnKind { Auto, Text, Memo, Date, Time, TimeHM, Number, Check, Image };

// The kind a column shows in, Auto resolved from the field's kind.
ColumnKind effectiveKind(ColumnKind requested, FieldKind field);

// The text a grid shows for a value: dates "dd.MM.yyyy", times "HH:mm:ss"
// (TimeHM: "HH:mm"), date-times both, floats with two decimals and the
// Russian group separator; booleans, images and NULL give an empty text.
QString formatValue(const QVariant &value, ColumnKind kind = ColumnKind::Auto);
// The Russian form of an amount: two decimals, grouped thousands.
QString formatAmount(double value);

// The numbers typed into the editors are amounts (sums, fees, claim values):
// at most 13 digits before the decimal point, the range of numeric(15,2) with
// its two decimals. A number of this magnitude or more, or one that is not
// finite ("nan", "inf", 1e308), is no amount and is refused.
inline constexpr double kNumberLimit = 1e13;
// Why a number typed as `typed` cannot be taken, as a Russian message for
// the user; an empty text when it can.
QString numberRefusal(double value, const QString &typed);

// Widths for columns that share `total` pixels in proportion to their
// design widths; the widths add up to exactly `total` (when positive).
QVector<int> proportionalWidths(const QVector<int> &designWidths, int total);

// Widths for columns that need `needs` pixels each (caption and values
// whole) and share `total`: with room enough, the needs themselves scaled up
// to fill it; short of room, the columns that cannot be shortened (dates,
// times, numbers: `shrinkable` false) keep their need and the others share
// what is left in proportion to their needs, none below `minimum` (the
// widths then may add up to more than `total`). The widths add up to exactly
// `total` whenever they fit it.
QVector<int> fittedWidths(const QVector<int> &needs, const QVector<bool> &shrinkable, int total, int minimum = 24);

// Orders group keys ascending: NULL and empty first, numbers and dates by
// value, texts by the locale's collation (case-insensitive).
bool groupKeyLess(const QVariant &a, const QVariant &b);

struct RowGroup {
    QVariant key;
    std::vector<int> rows; // source rows, in their original order
};
// Splits rows into groups of equal key, the groups in ascending key order
// and the rows of each group in the order given.
std::vector<RowGroup> groupRows(const std::vector<int> &rows, const std::vector<QVariant> &keys);

} // namespace vd::ui
