#pragma once

#include "bills/core/requisites.h"

#include <QWidget>

class QComboBox;
class QLabel;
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

    // Locked, the page shows no requisites and takes no edit (they are
    // behind the payments password): only the button that asks for it,
    // which raises unlockRequested().
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }
    // What keeps the requisites from being stored (none: hidden).
    void showFaults(const QStringList &faults);
    QLabel *faultsLabel() const { return m_faults; }

signals:
    void changed();
    void unlockRequested();

private:
    QLineEdit *addLine(const QString &name, const QString &caption);

    QList<QLineEdit *> m_lines;
    QComboBox *m_vat = nullptr;
    QWidget *m_lock = nullptr;
    QLabel *m_faults = nullptr;
    bool m_loading = false;
    bool m_locked = false;
};

} // namespace vd
