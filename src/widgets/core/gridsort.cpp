/*
 * Turns the values of a grid column into small integers that sort in the order of the values, and
 * sorts row indexes by those integers. classify splits a value into NULL, an order-preserving
 * number key or a text; buildSortKeys ranks a whole column at once, while addSortKey and
 * insertSortKeys fit later values into existing ranks. Number ranks start at 0 and text ranks
 * follow them, so a new number moves the texts up too. RowSorter then works on the ranks alone,
 * with one stable pass per sort key.
 */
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
#include <utility>

namespace vd::ui {

namespace {

// NaN is folded onto one key above every number and infinity.
constexpr qint64 kNaNKey = qint64(0x7FF8000000000000LL);
// Puts dates and date-times on one millisecond scale, so a plain date sorts as midnight of its
// day.
constexpr qint64 kMsPerDay = 86400000;

// One shared collator, built at first use. buildSortKeys orders texts by its sort keys and
// findRank searches them with its compare, so both must come from the same settings. Digits
// compare as numbers: "дело 9" comes before "Дело 10".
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
    // These types share one scale through double, so 2 and 2.0 get the same key and true ranks
    // with 1.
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
        // The date and time parts are taken as they stand, with no conversion between time zones.
        const QDateTime dt = v.toDateTime();
        if (!dt.date().isValid())
            return Kind::Null;
        *key = numberSortKey(double(dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay()));
        return Kind::Number;
    }
    default:
        *text = v.toString();
        // Kind::Text therefore implies a text that is not empty; addSortKey relies on this.
        return text->isEmpty() ? Kind::Null : Kind::Text;
    }
}

} // namespace

// The bit pattern of a positive double already grows with its value. For negatives, -1.0 is
// 0xBFF0000000000000 and -2.0 is 0xC000000000000000; flipped they become 0xC00FFFFFFFFFFFFF and
// 0xBFFFFFFFFFFFFFFF, so -2 sorts below -1.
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

// A value's rank among the kept keys, or where a new rank for it goes:
// true when the value has a rank.
bool findRank(const ColumnSortKeys &keys, const QVariant &value, qint64 *rank, QString *text) {
    // classify leaves this untouched for a NULL, which is then looked up among the numbers by its
    // own key.
    qint64 order = kNullSortKey;
    if (classify(value, &order, text) == Kind::Text) {
        const QCollator &collator = russianCollator();
        const auto it =
            std::lower_bound(keys.texts.begin(), keys.texts.end(), *text,
                             [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
        *rank = qint64(keys.values.size()) + (it - keys.texts.begin());
        return it != keys.texts.end() && collator.compare(*it, *text) == 0;
    }
    // An empty text tells addSortKey that the rank belongs in values, not in texts.
    text->clear();
    const auto it = std::lower_bound(keys.values.begin(), keys.values.end(), order);
    *rank = it - keys.values.begin();
    return it != keys.values.end() && *it == order;
}

} // namespace

// Example: NULL, 5, "б", 5, "а" give two number keys (NULL's and 5's) and the texts "а", "б", so
// the row keys come out as 0, 1, 3, 1, 2. A negative row count counts as zero.
ColumnSortKeys buildSortKeys(int rows, const std::function<QVariant(int)> &value) {
    ColumnSortKeys out;
    const size_t n = size_t(std::max(rows, 0));
    out.keys.resize(n);
    // Numbers keep their order keys for now; texts are collected, each
    // distinct text once, and ranked by their collation keys in one sort.
    QHash<QString, int> distinct;
    std::vector<QString> seen;
    // The row's index into seen, or -1 for a row that holds a number or NULL.
    std::vector<int> textOf(n, -1);
    for (size_t r = 0; r < n; ++r) {
        qint64 key = kNullSortKey;
        QString text;
        if (classify(value(int(r)), &key, &text) != Kind::Text) {
            out.keys[r] = key;
            continue;
        }
        // The hash compares exactly, so "Abc" and "abc" are two entries here; the collation joins
        // them under one rank below.
        auto it = distinct.constFind(text);
        if (it == distinct.constEnd()) {
            it = distinct.insert(text, int(seen.size()));
            seen.push_back(text);
        }
        textOf[r] = it.value();
    }
    for (size_t r = 0; r < n; ++r)
        if (textOf[r] < 0)
            out.values.push_back(out.keys[r]);
    std::sort(out.values.begin(), out.values.end());
    out.values.erase(std::unique(out.values.begin(), out.values.end()), out.values.end());

    std::vector<qint64> textRank(seen.size());
    if (!seen.empty()) {
        const QCollator &collator = russianCollator();
        std::vector<QCollatorSortKey> collation;
        collation.reserve(seen.size());
        for (const QString &t : seen)
            collation.push_back(collator.sortKey(t));
        std::vector<int> order(seen.size());
        std::iota(order.begin(), order.end(), 0);
        // The tie-break on the index makes the text seen first the one kept in out.texts for its
        // rank.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = collation[size_t(a)].compare(collation[size_t(b)]);
            return c != 0 ? c < 0 : a < b;
        });
        // Texts the collation holds equal share one rank.
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t t = size_t(order[i]);
            if (i == 0 || collation[size_t(order[i - 1])].compare(collation[t]) != 0)
                out.texts.push_back(seen[t]);
            textRank[t] = qint64(out.texts.size() - 1);
        }
    }
    // Valid only once the duplicates are gone from out.values, since text ranks start right after
    // the last number rank.
    const qint64 textBase = qint64(out.values.size());
    for (size_t r = 0; r < n; ++r)
        out.keys[r] = textOf[r] >= 0
                          ? textBase + textRank[size_t(textOf[r])]
                          : std::lower_bound(out.values.begin(), out.values.end(), out.keys[r]) - out.values.begin();
    return out;
}

bool sortKeyOf(const ColumnSortKeys &keys, const QVariant &value, qint64 *key) {
    QString text;
    return findRank(keys, value, key, &text);
}

qint64 addSortKey(ColumnSortKeys &keys, const QVariant &value) {
    qint64 rank = 0;
    QString text;
    if (findRank(keys, value, &rank, &text))
        return rank;
    if (text.isEmpty()) {
        // findRank returned only the place, so the order key to store there is worked out again.
        qint64 order = kNullSortKey;
        classify(value, &order, &text);
        keys.values.insert(keys.values.begin() + rank, order);
    } else {
        keys.texts.insert(keys.texts.begin() + (rank - qint64(keys.values.size())), text);
    }
    // Example: with two numbers and the texts "а", "в", adding "б" gets rank 3, and rows that held
    // 3 for "в" now hold 4.
    for (qint64 &k : keys.keys)
        if (k >= rank)
            ++k;
    return rank;
}

void insertSortKeys(ColumnSortKeys &keys, int first, int count, const std::function<QVariant(int)> &value) {
    if (count <= 0)
        return;
    const int rows = int(keys.keys.size()) + count;
    // The rebuild asks for the value of every row, not just the new ones, and drops ranks that no
    // row uses.
    if (count > kSortKeysOneByOne) {
        keys = buildSortKeys(rows, value);
        return;
    }
    // The new rows hold -1 until ranked, below every rank that moves up.
    keys.keys.insert(keys.keys.begin() + first, size_t(count), -1);
    for (int r = first; r < first + count; ++r)
        keys.keys[size_t(r)] = addSortKey(keys, value(r));
}

void removeSortKeys(ColumnSortKeys &keys, int first, int count) {
    if (count > 0)
        keys.keys.erase(keys.keys.begin() + first, keys.keys.begin() + first + count);
}

void RowSorter::sort(std::vector<int> &rows, const std::vector<const std::vector<qint64> *> &keys,
                     const std::vector<bool> &descending) {
    // Every entry of rows must be a valid index into each key vector, and descending needs one
    // entry per key.
    const size_t n = rows.size();
    if (keys.empty() || n < 2)
        return;
    // The last key first, each sort stable: rows equal on a key keep the
    // order the keys after it gave them.
    for (size_t level = keys.size(); level-- > 0;) {
        const std::vector<qint64> &key = *keys[level];
        const bool desc = descending[level];
        qint64 lo = INT64_MAX, hi = INT64_MIN;
        for (int r : rows) {
            lo = std::min(lo, key[size_t(r)]);
            hi = std::max(hi, key[size_t(r)]);
        }
        // The sign is tested first, so hi - lo is computed only for keys that are not negative and
        // cannot overflow. The limit keeps the count array in proportion to the rows: 1000 rows
        // allow a range of 5024.
        if (lo < 0 || hi - lo > qint64(4 * n + 1024)) {
            // Not ranks: compared one by one.
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                return desc ? key[size_t(b)] < key[size_t(a)] : key[size_t(a)] < key[size_t(b)];
            });
            continue;
        }
        // A counting sort: how many rows hold each rank, where each rank's
        // rows start, then every row to its place.
        m_rank.resize(n);
        m_count.assign(size_t(hi - lo) + 1, 0);
        for (size_t i = 0; i < n; ++i) {
            const qint64 k = key[size_t(rows[i])];
            // Descending order mirrors the slot instead of reversing the result, so rows with
            // equal keys still keep their order.
            const quint32 slot = quint32(desc ? hi - k : k - lo);
            m_rank[i] = slot;
            ++m_count[slot];
        }
        // Each count is replaced by the start of its slot: slots 2, 0, 2 give the counts 1, 0, 2
        // and then the starts 0, 1, 1.
        quint32 start = 0;
        for (quint32 &c : m_count)
            start += std::exchange(c, start);
        m_out.resize(n);
        for (size_t i = 0; i < n; ++i)
            m_out[m_count[m_rank[i]]++] = rows[i];
        rows.swap(m_out);
    }
}

void sortRows(std::vector<int> &rows, const std::vector<const std::vector<qint64> *> &keys,
              const std::vector<bool> &descending) {
    RowSorter sorter;
    sorter.sort(rows, keys, descending);
}

} // namespace vd::ui
