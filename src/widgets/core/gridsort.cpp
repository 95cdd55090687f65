#include "gridsort.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace vd::ui {

namespace {

// Texts rank above every number and infinity (the NaN range of the double
// encoding; NaN itself is folded onto one key below it).
constexpr qint64 kTextBase = qint64(0x7FFF000000000000LL);
constexpr qint64 kNaNKey = qint64(0x7FF8000000000000LL);
constexpr qint64 kMsPerDay = 86400000;

const QCollator &russianCollator() {
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

enum class Kind { Null, Number, Text };

// A value as a number key, or as a text to be ranked.
Kind classify(const QVariant &v, qint64 *key, QString *text) {
    if (!v.isValid() || v.isNull())
        return Kind::Null;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        *key = numberSortKey(v.toDouble());
        return Kind::Number;
    case QMetaType::QDate:
        if (!v.toDate().isValid())
            return Kind::Null;
        *key = numberSortKey(double(v.toDate().toJulianDay() * kMsPerDay));
        return Kind::Number;
    case QMetaType::QTime:
        if (!v.toTime().isValid())
            return Kind::Null;
        *key = numberSortKey(v.toTime().msecsSinceStartOfDay());
        return Kind::Number;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.date().isValid())
            return Kind::Null;
        *key = numberSortKey(double(dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay()));
        return Kind::Number;
    }
    default:
        *text = v.toString();
        return text->isEmpty() ? Kind::Null : Kind::Text;
    }
}

// Rows sorted by packed (rank << 32 | row) values: one integer sort per
// key level; runs of rows equal on one level are sorted by the next.
void sortLevel(quint64 *b, quint64 *e, size_t level, const std::vector<const std::vector<qint64> *> &keys,
               const std::vector<bool> &descending) {
    std::sort(b, e);
    if (level + 1 >= keys.size())
        return;
    const std::vector<qint64> &next = *keys[level + 1];
    const bool desc = descending[level + 1];
    for (quint64 *run = b; run != e;) {
        quint64 *end = run + 1;
        while (end != e && (*end >> 32) == (*run >> 32))
            ++end;
        if (end - run > 1) {
            for (quint64 *p = run; p != end; ++p) {
                const quint32 row = quint32(*p);
                const quint32 rank = quint32(next[row]);
                *p = (quint64(desc ? ~rank : rank) << 32) | row;
            }
            sortLevel(run, end, level + 1, keys, descending);
        }
        run = end;
    }
}

} // namespace

qint64 numberSortKey(double value) {
    if (std::isnan(value))
        return kNaNKey;
    if (value == 0)
        value = 0; // -0 and +0 are equal
    qint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Negative doubles order backwards as integers: flip all but the sign.
    return bits >= 0 ? bits : bits ^ INT64_MAX;
}

namespace {

// The order keys of the values (not yet ranks).
ColumnSortKeys orderKeys(int rows, const std::function<QVariant(int)> &value) {
    ColumnSortKeys out;
    out.keys.resize(size_t(std::max(rows, 0)));
    // Texts are collected first, each distinct text once, and ranked by
    // their collation keys in one sort.
    QHash<QString, int> distinct;
    std::vector<int> textOf(out.keys.size(), -1);
    for (int r = 0; r < rows; ++r) {
        qint64 key = kNullSortKey;
        QString text;
        switch (classify(value(r), &key, &text)) {
        case Kind::Null:
            out.keys[size_t(r)] = kNullSortKey;
            break;
        case Kind::Number:
            out.keys[size_t(r)] = key;
            break;
        case Kind::Text: {
            auto it = distinct.constFind(text);
            if (it == distinct.constEnd()) {
                it = distinct.insert(text, int(out.texts.size()));
                out.texts.push_back(text);
            }
            textOf[size_t(r)] = it.value();
            break;
        }
        }
    }
    if (out.texts.empty())
        return out;
    const QCollator &collator = russianCollator();
    std::vector<QCollatorSortKey> collation;
    collation.reserve(out.texts.size());
    for (const QString &t : out.texts)
        collation.push_back(collator.sortKey(t));
    std::vector<int> order(out.texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = collation[size_t(a)].compare(collation[size_t(b)]);
        return c != 0 ? c < 0 : a < b;
    });
    // Texts the collation holds equal share one rank.
    std::vector<qint64> rank(out.texts.size());
    std::vector<QString> sorted;
    for (size_t i = 0; i < order.size(); ++i) {
        const size_t t = size_t(order[i]);
        if (i == 0 || collation[size_t(order[i - 1])].compare(collation[t]) != 0)
            sorted.push_back(out.texts[t]);
        rank[t] = qint64(sorted.size() - 1);
    }
    out.texts = std::move(sorted);
    for (size_t r = 0; r < textOf.size(); ++r)
        if (textOf[r] >= 0)
            out.keys[r] = kTextBase + rank[size_t(textOf[r])];
    return out;
}

} // namespace

ColumnSortKeys buildSortKeys(int rows, const std::function<QVariant(int)> &value) {
    ColumnSortKeys out = orderKeys(rows, value);
    // Order keys to dense ranks.
    out.values = out.keys;
    std::sort(out.values.begin(), out.values.end());
    out.values.erase(std::unique(out.values.begin(), out.values.end()), out.values.end());
    for (qint64 &k : out.keys)
        k = std::lower_bound(out.values.begin(), out.values.end(), k) - out.values.begin();
    return out;
}

namespace {

// A value's order key among keys built before; false for an unknown text.
bool orderKeyOf(const ColumnSortKeys &keys, const QVariant &value, qint64 *key) {
    QString text;
    switch (classify(value, key, &text)) {
    case Kind::Null:
        *key = kNullSortKey;
        return true;
    case Kind::Number:
        return true;
    case Kind::Text:
        break;
    }
    const QCollator &collator = russianCollator();
    const auto it = std::lower_bound(keys.texts.begin(), keys.texts.end(), text,
                                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    if (it == keys.texts.end() || collator.compare(*it, text) != 0)
        return false;
    *key = kTextBase + qint64(it - keys.texts.begin());
    return true;
}

} // namespace

bool sortKeyOf(const ColumnSortKeys &keys, const QVariant &value, qint64 *key) {
    qint64 order = 0;
    if (!orderKeyOf(keys, value, &order))
        return false;
    const auto it = std::lower_bound(keys.values.begin(), keys.values.end(), order);
    if (it == keys.values.end() || *it != order)
        return false; // a value between ranks: the ranks are built again
    *key = it - keys.values.begin();
    return true;
}

void sortRows(std::vector<int> &rows, const std::vector<const std::vector<qint64> *> &keys,
              const std::vector<bool> &descending) {
    if (keys.empty() || rows.size() < 2)
        return;
    const std::vector<qint64> &first = *keys[0];
    const bool desc = descending[0];
    std::vector<quint64> packed(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const quint32 row = quint32(rows[i]);
        const quint32 rank = quint32(first[row]);
        packed[i] = (quint64(desc ? ~rank : rank) << 32) | row;
    }
    sortLevel(packed.data(), packed.data() + packed.size(), 0, keys, descending);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(quint32(packed[i]));
}

} // namespace vd::ui
