#pragma once

#include "bills/core/requisites.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace vd {

// The settings page "Реквизиты": the practice's details printed on invoices
// and the VAT the invoices state. Raises changed() on every edit the user
// makes, not on load().
class RequisitesPage : public QWidget {
    Q_OBJECT
public:
    explicit RequisitesPage(QWidget *parent = nullptr);

    void load(const bills::Requisites &requisites);
    bills::Requisites requisites() const;

    QLineEdit *edit(const QString &objectName) const;
    QComboBox *vatBox() const { return m_vat; }

signals:
    void changed();

private:
    QLineEdit *addLine(const QString &name, const QString &caption);

    QList<QLineEdit *> m_lines;
    QComboBox *m_vat = nullptr;
    bool m_loading = false;
};

} // namespace vd
