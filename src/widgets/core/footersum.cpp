/*
 * Keeps a running total of one field over a grid's rows by listening to the dataset's signals.
 * recompute() establishes the total and the field index, and until it finds a valid index the
 * change handlers do nothing to the sum. Afterwards unmapped, unsplit rows are adjusted by
 * differences, using values remembered before a change, while mapped or split rows are summed
 * again. Setting the dataset, field or split does not sum anything, so recompute() has to follow.
 */
#include "footersum.h"

#include "gridformat.h"

namespace vd::ui {

FooterSum::FooterSum(Rows rows, QObject *parent) : QObject(parent), m_rows(std::move(rows)) {}

// The old connections are dropped first; otherwise changes in the former dataset would still move
// this sum, and setting the same dataset twice would count each change twice.
void FooterSum::setDataset(Dataset *dataset) {
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_ds = dataset;
    if (!dataset)
        return;
    m_connections << connect(dataset, &Dataset::currentChanged, this, &FooterSum::currentChanged)
                  << connect(dataset, &Dataset::rowAboutToChange, this, &FooterSum::rowAboutToChange)
                  << connect(dataset, &Dataset::rowChanged, this, &FooterSum::rowChanged)
                  << connect(dataset, &Dataset::rowInserted, this, &FooterSum::rowInserted)
                  << connect(dataset, &Dataset::rowAboutToBeRemoved, this, &FooterSum::rowAboutToBeRemoved)
                  << connect(dataset, &Dataset::rowRemoved, this, &FooterSum::rowRemoved);
}

void FooterSum::setField(const QString &fieldName) {
    m_field = fieldName;
}

void FooterSum::setSplit(const QString &keyField, KeyOf keyOf, const QString &mainKey) {
    m_keyField = keyField;
    m_keyOf = std::move(keyOf);
    m_mainKey = mainKey;
}

// Without a split there is one part with an empty key. With one, the main key appears only if some
// summed row had it, and the rest follow in the map's key order.
std::vector<FooterSum::Part> FooterSum::parts() const {
    std::vector<Part> out;
    if (!isSplit())
        return {{QString(), value()}};
    if (const auto it = m_parts.find(m_mainKey); it != m_parts.end())
        out.push_back({it->first, double(it->second)});
    for (const auto &[key, sum] : m_parts)
        if (key != m_mainKey)
            out.push_back({key, double(sum)});
    return out;
}

QString FooterSum::text() const {
    if (m_field.isEmpty())
        return {};
    if (!isSplit())
        return formatAmount(value());
    const std::vector<Part> all = parts();
    if (all.empty())
        return formatAmount(0);
    // A single part under another key still shows that key, so the reader does not take it for the
    // main one.
    if (all.size() == 1 && all.front().key == m_mainKey)
        return formatAmount(all.front().value);
    QStringList texts;
    for (const Part &p : all)
        texts << formatAmount(p.value) + QLatin1Char(' ') + p.key;
    return texts.join(QStringLiteral("; "));
}

double FooterSum::valueAt(int row) const {
    return m_ds->valueAt(row, m_fieldIndex).toDouble();
}

// Resets the index, the total and both remembered rows before anything else, so an inactive
// dataset or an unknown field leaves a sum of zero and nothing stale to subtract later.
void FooterSum::recompute() {
    m_fieldIndex = -1;
    m_acc = 0;
    m_cacheRow = -1;
    m_changingRow = -1;
    if (!m_field.isEmpty() && m_ds && m_ds->isActive())
        m_fieldIndex = m_ds->fieldIndex(m_field);
    m_parts.clear();
    const int keyIndex = isSplit() && m_fieldIndex >= 0 ? m_ds->fieldIndex(m_keyField) : -1;
    if (m_fieldIndex >= 0 && isSplit()) {
        m_rows.forEach([&](int r) {
            // When the key field does not exist, keyOf receives an invalid value and decides the
            // key for all rows.
            const QString key = m_keyOf(keyIndex >= 0 ? m_ds->valueAt(r, keyIndex) : QVariant());
            m_parts[key] += valueAt(r);
        });
        // The count is tested first because operator[] would insert the main key with zero, and
        // parts() would then list a key no row has.
        m_acc = m_parts.count(m_mainKey) ? m_parts[m_mainKey] : 0;
    } else if (m_fieldIndex >= 0) {
        // Every row in dataset order: one pass over the encoded rows.
        if (m_rows.mapped()) {
            long double acc = 0;
            m_rows.forEach([&](int r) { acc += valueAt(r); });
            m_acc = acc;
        } else {
            m_acc = m_ds->sumOf(m_fieldIndex);
        }
        m_cacheRow = m_ds->currentRow();
        m_cacheValue = valueAt(m_cacheRow);
    }
    emit changed();
}

void FooterSum::currentChanged(int row) {
    if (m_fieldIndex < 0 || m_rows.mapped())
        return;
    m_cacheRow = row;
    m_cacheValue = valueAt(row);
}

// Called while the old value can still be read. It is kept so that rowChanged() can apply only the
// difference.
void FooterSum::rowAboutToChange(int row) {
    m_changingRow = -1;
    if (m_fieldIndex < 0 || m_rows.mapped())
        return;
    m_changingRow = row;
    m_changingValue = valueAt(row);
}

// A total of 1000 whose row goes from 100 to 150 becomes 1050 without reading other rows. The old
// value comes from rowAboutToChange() or, failing that, from the current row's cache; when neither
// covers the row, everything is summed again.
void FooterSum::rowChanged(int row) {
    if (m_fieldIndex < 0)
        return;
    if (isSplit())
        return recompute();
    if (!m_rows.mapped() && row == m_changingRow) {
        const double v = valueAt(row);
        m_acc += (long double)v - m_changingValue;
        m_changingRow = -1;
        // Without this the current row's next edit would be measured against an outdated value.
        if (row == m_cacheRow)
            m_cacheValue = v;
        emit changed();
        return;
    }
    if (m_rows.mapped() || row != m_cacheRow)
        return recompute();
    const double v = valueAt(row);
    m_acc += (long double)v - m_cacheValue;
    m_cacheValue = v;
    emit changed();
}

void FooterSum::rowInserted(int row) {
    if (m_fieldIndex < 0)
        return;
    if (isSplit())
        return recompute();
    if (m_rows.mapped())
        return recompute();
    const double v = valueAt(row);
    m_acc += v;
    // The new row becomes the remembered one, so edits that follow are taken as differences from
    // the value just added.
    m_cacheRow = row;
    m_cacheValue = v;
    emit changed();
}

// The subtraction happens before the removal, while the row's value is still readable. For the
// remembered row the value last summed is taken, so exactly what was added comes off.
void FooterSum::rowAboutToBeRemoved(int row) {
    if (m_fieldIndex < 0 || m_rows.mapped() || isSplit())
        return;
    m_acc -= row == m_cacheRow ? m_cacheValue : valueAt(row);
    m_cacheRow = -1;
    emit changed();
}

// Mapped and split sums wait until the row is gone, since a recount before that would still
// include it. A plain sum was already adjusted before the removal.
void FooterSum::rowRemoved() {
    if (isSplit())
        return recompute();
    if (m_rows.mapped())
        recompute();
}

} // namespace vd::ui
