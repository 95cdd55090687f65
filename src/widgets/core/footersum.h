#pragma once

#include "data/dataset.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace vd::ui {

// The sum of one field over the dataset rows a grid shows, kept up to date
// as rows are inserted, edited and removed. While the grid shows every row
// in dataset order a change moves the total by the row's difference, so a
// ledger of a million rows is summed once, not on every keystroke; while
// the rows are mapped (filtered, grouped or sorted) a change sums the shown
// rows again. After the dataset is reset or the mapping changes the owner
// calls recompute().
class FooterSum : public QObject {
    Q_OBJECT
public:
    struct Rows {
        // True while the shown rows are mapped.
        std::function<bool()> mapped;
        // Calls its argument with every dataset row shown.
        std::function<void(const std::function<void(int)> &)> forEach;
    };

    explicit FooterSum(Rows rows, QObject *parent = nullptr);

    // Follows this dataset's row changes from now on (null: none).
    void setDataset(Dataset *dataset);
    // The field summed; empty = no sum.
    void setField(const QString &fieldName);
    const QString &field() const { return m_field; }

    // Sums apart per key of each row (amounts per currency: never added
    // together), the key named by `keyOf` from the row's value of
    // `keyField`. The rows are then summed afresh on every change (meant for
    // short lists). An empty field: one sum.
    using KeyOf = std::function<QString(const QVariant &)>;
    void setSplit(const QString &keyField, KeyOf keyOf, const QString &mainKey);

    // The sum (split: that of the main key).
    double value() const { return double(m_acc); }
    // Split: each key's sum, the main key first, then the others in order.
    struct Part {
        QString key;
        double value = 0;
    };
    std::vector<Part> parts() const;
    bool isSplit() const { return !m_keyField.isEmpty(); }
    // The sum as the footer shows it; empty when there is no field. Split
    // sums read "1 000,00 RUB; 25,00 USD" (a lone main key's sum without
    // its key).
    QString text() const;

    // Sums the shown rows afresh.
    void recompute();

signals:
    // The sum may have changed.
    void changed();

private:
    void currentChanged(int row);
    void rowAboutToChange(int row);
    void rowChanged(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved();
    double valueAt(int row) const;

    Rows m_rows;
    QPointer<Dataset> m_ds;
    QList<QMetaObject::Connection> m_connections;
    QString m_field;
    int m_fieldIndex = -1;
    long double m_acc = 0;
    QString m_keyField;
    KeyOf m_keyOf;
    QString m_mainKey;
    std::map<QString, long double> m_parts;
    // The current row's value as last summed: an edit of it moves the sum
    // by the difference, and its removal subtracts what was summed.
    int m_cacheRow = -1;
    double m_cacheValue = 0;
    // A row read again (from another workstation) as last summed: its new
    // value moves the sum by the difference, whichever row is current.
    int m_changingRow = -1;
    double m_changingValue = 0;
};

} // namespace vd::ui
