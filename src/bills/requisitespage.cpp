#include "requisitespage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

namespace vd {

namespace {
QFormLayout *form(QWidget *w) {
    return static_cast<QFormLayout *>(w->layout());
}
} // namespace

RequisitesPage::RequisitesPage(QWidget *parent) : QWidget(parent) {
    auto *lay = new QFormLayout(this);
    lay->setContentsMargins(16, 16, 16, 8);
    lay->setVerticalSpacing(4);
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
    for (int rate : bills::kVatRates)
        m_vat->addItem(rate == 0 ? QStringLiteral("Без НДС") : QStringLiteral("%1 %").arg(rate), rate);
    auto *label = new QLabel(QStringLiteral("НДС"), this);
    label->setBuddy(m_vat);
    lay->addRow(label, m_vat);
    connect(m_vat, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            emit changed();
    });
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
        if (!m_loading && line->isModified()) {
            line->setModified(false);
            emit changed();
        }
    });
    return line;
}

QLineEdit *RequisitesPage::edit(const QString &objectName) const {
    for (QLineEdit *l : m_lines)
        if (l->objectName() == objectName)
            return l;
    return nullptr;
}

void RequisitesPage::load(const bills::Requisites &r) {
    const QScopedValueRollback loading(m_loading, true);
    const QString values[] = {r.name, r.inn, r.kpp, r.address, r.bank, r.bik, r.corrAccount, r.account, r.signatory};
    for (int i = 0; i < m_lines.size(); ++i) {
        m_lines[i]->setText(values[i]);
        m_lines[i]->setModified(false);
    }
    const int index = m_vat->findData(r.vatRate);
    m_vat->setCurrentIndex(index >= 0 ? index : 0);
}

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
