/*
 * Turns field values into display text, divides pixel widths among columns, and orders and groups
 * rows by key. The functions keep no state between calls beyond a locale and a collator built
 * once. fittedWidths() relies on proportionalWidths() for each division, and groupRows() relies on
 * groupKeyLess() for the final order, so a change in either helper shows in its caller.
 */
#include "gridformat.h"

#include "data/displayformat.h"
#include "data/storagenumbers.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <map>

namespace vd::ui {

ColumnKind effectiveKind(ColumnKind requested, FieldKind field) {
    if (requested != ColumnKind::Auto)
        return requested;
    switch (field) {
    case FieldKind::Date:
        return ColumnKind::Date;
    case FieldKind::Time:
        return ColumnKind::Time;
    case FieldKind::Float:
        return ColumnKind::Number;
    case FieldKind::Boolean:
        return ColumnKind::Check;
    // Integers stay Auto, and formatValue() then prints them as plain digits without the two
    // decimals given to floats.
    case FieldKind::Integer:
        return ColumnKind::Auto;
    default:
        return ColumnKind::Text;
    }
}

QString formatAmount(double value) {
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian.toString(value, 'f', 2);
}

// The value's own type picks the format; the kind matters only for leaving out images and checks
// and for choosing the date or time portion. A date-time in a TimeHM column goes round once more
// as a time and comes out as "HH:mm".
QString formatValue(const QVariant &value, ColumnKind kind) {
    if (!value.isValid() || value.isNull() || kind == ColumnKind::Image || kind == ColumnKind::Check)
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(kDisplayDateFormat);
    case QMetaType::QTime:
        return value.toTime().toString(kind == ColumnKind::TimeHM ? QStringLiteral("HH:mm")
                                                                  : QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (kind == ColumnKind::Date)
            return dt.date().toString(kDisplayDateFormat);
        if (kind == ColumnKind::Time || kind == ColumnKind::TimeHM)
            return formatValue(dt.time(), kind);
        return dt.toString(kDisplayDateTimeFormat);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return formatAmount(value.toDouble());
    case QMetaType::Bool:
        return {};
    default:
        return value.toString();
    }
}

// The storage conversion refuses with the same words.
static_assert(kNumberLimit == vd::kNumberLimit);
QString numberRefusal(double value, const QString &typed) {
    // The vd:: qualifier is essential: an unqualified call would find this function itself and
    // recurse without end.
    return vd::numberRefusal(value, typed);
}

// Three equal columns in 100 pixels get 33 each, and the one pixel left goes to the first, giving
// 34, 33, 33. Design widths below 1 count as 1, so the sum is never zero, and a total of zero or
// less gives all zeros.
QVector<int> proportionalWidths(const QVector<int> &designWidths, int total) {
    QVector<int> out(designWidths.size(), 0);
    if (designWidths.isEmpty() || total <= 0)
        return out;
    qint64 sum = 0;
    for (int w : designWidths)
        sum += std::max(w, 1);
    // Largest-remainder rounding keeps the total exact.
    int used = 0;
    std::vector<std::pair<qint64, int>> remainders;
    for (int i = 0; i < designWidths.size(); ++i) {
        // The product is taken in 64 bits, as a width times the total could overflow an int.
        const qint64 share = qint64(std::max(designWidths[i], 1)) * total;
        out[i] = int(share / sum);
        used += out[i];
        remainders.emplace_back(share % sum, i);
    }
    // The stable sort gives equal remainders to the leftmost columns first, so the result is the
    // same on every call.
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    for (size_t k = 0; used < total && k < remainders.size(); ++k, ++used)
        ++out[remainders[k].second];
    return out;
}

// For needs 100 (fixed), 200 and 50 in 200 pixels with a minimum of 24, the fixed column leaves
// 100. The others would get 80 and 20; 20 is under the floor, so that column takes 24 and the last
// one gets the remaining 76.
QVector<int> fittedWidths(const QVector<int> &needs, const QVector<bool> &shrinkable, int total, int minimum) {
    qint64 sum = 0;
    for (int n : needs)
        sum += std::max(n, 1);
    if (total <= 0 || sum <= total)
        return total <= 0 ? needs : proportionalWidths(needs, total);
    QVector<int> out(needs.size(), 0);
    int budget = total;
    QVector<int> open; // the text columns still sharing what is left
    for (int i = 0; i < needs.size(); ++i) {
        // A column with no entry in the list counts as shrinkable.
        if (shrinkable.value(i, true)) {
            open << i;
        } else {
            out[i] = std::max(needs[i], 1);
            budget -= out[i];
        }
    }
    // Shares in proportion to the needs; a column whose share falls below
    // its floor gets the floor, and the others share the rest again.
    for (bool again = true; again && !open.isEmpty();) {
        again = false;
        QVector<int> shares;
        for (int i : open)
            shares << std::max(needs[i], 1);
        // The fixed columns and floors may already exceed the total. The budget is then treated as
        // zero, and every open column falls to its floor.
        const QVector<int> rest = proportionalWidths(shares, std::max(budget, 0));
        for (int k = 0; k < open.size(); ++k) {
            // The floor never exceeds the column's own need, so a narrow column is not widened to
            // the minimum.
            const int floor = std::min(minimum, shares[k]);
            if (rest.value(k) < floor) {
                out[open[k]] = floor;
                budget -= floor;
                open.removeAt(k);
                again = true;
                // Taking a column out changes everyone else's share, so the division starts again.
                // Each repeat removes one column, which guarantees that the loop ends.
                break;
            }
        }
        if (!again)
            for (int k = 0; k < open.size(); ++k)
                out[open[k]] = rest.value(k);
    }
    return out;
}

namespace {

bool isBlank(const QVariant &v) {
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

bool isNumeric(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

// Two blank keys are equal, and a blank comes before anything else. Other keys are compared as
// numbers, then as values of the same type, and finally as text when neither applies.
bool groupKeyLess(const QVariant &a, const QVariant &b) {
    const bool ba = isBlank(a), bb = isBlank(b);
    if (ba || bb)
        return ba && !bb;
    if (isNumeric(a) && isNumeric(b))
        return a.toDouble() < b.toDouble();
    if (a.typeId() == b.typeId() && a.typeId() != QMetaType::QString) {
        const auto c = QVariant::compare(a, b);
        if (c != QPartialOrdering::Unordered)
            return c == QPartialOrdering::Less;
    }
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        // Numeric mode sorts digits inside texts by value, so "2" comes before "10".
        c.setNumericMode(true);
        return c;
    }();
    const int r = collator.compare(a.toString(), b.toString());
    if (r != 0)
        return r < 0;
    // Texts the collator calls equal, such as those differing only in case, still get a fixed
    // order, because groupRows() keeps them as separate groups.
    return a.toString() < b.toString();
}

std::vector<RowGroup> groupRows(const std::vector<int> &rows, const std::vector<QVariant> &keys) {
    std::vector<RowGroup> groups;
    // Equal keys are found through their text; the order comes from the key.
    std::map<QString, size_t> byText;
    // Stops at the shorter of the two lists, so a row without a key is left out.
    for (size_t i = 0; i < rows.size() && i < keys.size(); ++i) {
        const QVariant &k = keys[i];
        // The type number in front keeps the integer 5 and the text "5" in separate groups. Blank
        // keys all map to the empty text, which no other key can produce because of the colon.
        const QString text = isBlank(k) ? QString() : (QString::number(k.typeId()) + QLatin1Char(':') + k.toString());
        auto it = byText.find(text);
        if (it == byText.end()) {
            // The map holds a position, not a pointer, since the vector may move its groups as it
            // grows. The sort below makes these positions invalid, so it must come after the last
            // lookup.
            it = byText.emplace(text, groups.size()).first;
            groups.push_back(RowGroup{isBlank(k) ? QVariant() : k, {}});
        }
        groups[it->second].rows.push_back(rows[i]);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const RowGroup &a, const RowGroup &b) { return groupKeyLess(a.key, b.key); });
    return groups;
}

} // namespace vd::ui
