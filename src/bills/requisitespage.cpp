/*
 * Shows the requisites as a form and reports the user's edits through changed(). The text fields
 * live in m_lines in the order they were added, and load and requisites() match them to the
 * structure by that position alone. m_loading keeps values set by the program from being reported
 * as edits. While the page is locked its fields are disabled and emptied, so the owner has to call
 * load again after unlocking.
 */
#include "requisitespage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace vd {

namespace {
// The cast is unchecked and relies on the constructor installing a QFormLayout before the first
// addLine.
QFormLayout *form(QWidget *w) {
    return static_cast<QFormLayout *>(w->layout());
}
} // namespace

RequisitesPage::RequisitesPage(QWidget *parent) : QWidget(parent) {
    auto *lay = new QFormLayout(this);
    lay->setContentsMargins(16, 16, 16, 8);
    lay->setVerticalSpacing(4);

    // The bank account printed on invoices is money: shown past the
    // payments password only.
    m_lock = new QWidget(this);
    m_lock->setObjectName(QStringLiteral("RequisitesLock"));
    auto *lockLay = new QHBoxLayout(m_lock);
    lockLay->setContentsMargins(0, 0, 0, 8);
    auto *lockText = new QLabel(QStringLiteral("Реквизиты защищены паролем платежей."), m_lock);
    auto *unlock = new QPushButton(QStringLiteral("Ввести пароль…"), m_lock);
    unlock->setObjectName(QStringLiteral("RequisitesUnlock"));
    lockLay->addWidget(lockText);
    lockLay->addWidget(unlock);
    lockLay->addStretch(1);
    connect(unlock, &QPushButton::clicked, this, &RequisitesPage::unlockRequested);
    // The lock row stays hidden until setLocked(true); a new page starts with its fields enabled.
    m_lock->setVisible(false);
    lay->addRow(m_lock);
    // The order of these calls fixes the indices 0 to 8 used in load and requisites(). A field
    // added or moved here must change in both.
    addLine(QStringLiteral("RequisitesName"), QStringLiteral("Наименование"));
    addLine(QStringLiteral("RequisitesInn"), QStringLiteral("ИНН"));
    addLine(QStringLiteral("RequisitesKpp"), QStringLiteral("КПП"));
    addLine(QStringLiteral("RequisitesAddress"), QStringLiteral("Адрес"));
    addLine(QStringLiteral("RequisitesBank"), QStringLiteral("Банк"));
    addLine(QStringLiteral("RequisitesBik"), QStringLiteral("БИК"));
    addLine(QStringLiteral("RequisitesCorrAccount"), QStringLiteral("Корр. счёт"));
    addLine(QStringLiteral("RequisitesAccount"), QStringLiteral("Расчётный счёт"));
    addLine(QStringLiteral("RequisitesSignatory"), QStringLiteral("Подписывает"));

    m_vat = new QComboBox(this);
    m_vat->setObjectName(QStringLiteral("RequisitesVat"));
    m_vat->setAccessibleName(QStringLiteral("НДС"));
    // The rate is stored as the item's data, so reading it back does not depend on the caption or
    // the position.
    for (int rate : bills::kVatRates)
        m_vat->addItem(rate == 0 ? QStringLiteral("Без НДС") : QStringLiteral("%1 %").arg(rate), rate);
    auto *label = new QLabel(QStringLiteral("НДС"), this);
    label->setBuddy(m_vat);
    lay->addRow(label, m_vat);
    // Connected after the items are added, because the first one becomes current at once and would
    // already count as a change.
    connect(m_vat, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            emit changed();
    });

    m_faults = new QLabel(this);
    m_faults->setObjectName(QStringLiteral("RequisitesFaults"));
    m_faults->setWordWrap(true);
    QPalette red = m_faults->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    m_faults->setPalette(red);
    m_faults->setVisible(false);
    lay->addRow(m_faults);
}

void RequisitesPage::setLocked(bool locked) {
    m_locked = locked;
    m_lock->setVisible(locked);
    for (QLineEdit *l : std::as_const(m_lines))
        l->setEnabled(!locked);
    m_vat->setEnabled(!locked);
    if (locked) {
        // Disabling alone would leave the account readable, so the values are cleared as well.
        // From then on requisites() returns blanks and a rate of 0, which must not be stored over
        // the real ones.
        load({});
        showFaults({});
    }
}

void RequisitesPage::showFaults(const QStringList &faults) {
    // The faults come without a closing full stop: they are joined by semicolons and one is added
    // at the end.
    m_faults->setText(faults.isEmpty() ? QString()
                                       : QStringLiteral("Реквизиты не сохранены: ") +
                                             faults.join(QStringLiteral("; ")) + QLatin1Char('.'));
    m_faults->setVisible(!faults.isEmpty());
}

QLineEdit *RequisitesPage::addLine(const QString &name, const QString &caption) {
    auto *line = new QLineEdit(this);
    line->setObjectName(name);
    line->setAccessibleName(caption);
    auto *label = new QLabel(caption, this);
    label->setBuddy(line);
    form(this)->addRow(label, line);
    m_lines << line;
    // Stored when the user leaves the field or presses Enter.
    connect(line, &QLineEdit::editingFinished, this, [this, line] {
        // editingFinished also comes when the field is merely left, so only text the user has
        // modified counts. The flag is cleared before the signal, so Enter followed by leaving the
        // field reports one change, not two.
        if (!m_loading && line->isModified()) {
            line->setModified(false);
            emit changed();
        }
    });
    return line;
}

QLineEdit *RequisitesPage::edit(const QString &objectName) const {
    // Searches the text fields only; the VAT box is not among them, so its name gives null.
    for (QLineEdit *l : m_lines)
        if (l->objectName() == objectName)
            return l;
    return nullptr;
}

void RequisitesPage::load(const bills::Requisites &r) {
    // Restores the earlier value on every way out. Without it, selecting the rate below would emit
    // changed() for values that were only loaded.
    const QScopedValueRollback loading(m_loading, true);
    const QString values[] = {r.name, r.inn, r.kpp, r.address, r.bank, r.bik, r.corrAccount, r.account, r.signatory};
    for (int i = 0; i < m_lines.size(); ++i) {
        m_lines[i]->setText(values[i]);
        m_lines[i]->setModified(false);
    }
    // A rate the box does not offer selects the first entry, "Без НДС": 18 is not found, the index
    // is -1, and requisites() then returns 0.
    const int index = m_vat->findData(r.vatRate);
    m_vat->setCurrentIndex(index >= 0 ? index : 0);
}

// The texts are returned as typed, outer spaces included; requisitesFaults trims its own copies
// when it checks them.
bills::Requisites RequisitesPage::requisites() const {
    bills::Requisites r;
    r.name = m_lines[0]->text();
    r.inn = m_lines[1]->text();
    r.kpp = m_lines[2]->text();
    r.address = m_lines[3]->text();
    r.bank = m_lines[4]->text();
    r.bik = m_lines[5]->text();
    r.corrAccount = m_lines[6]->text();
    r.account = m_lines[7]->text();
    r.signatory = m_lines[8]->text();
    r.vatRate = m_vat->currentData().toInt();
    return r;
}

} // namespace vd
