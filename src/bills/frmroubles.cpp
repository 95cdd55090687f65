/*
 * Asks for the roubles received for a bill and returns them, or nothing if the user backs out. ask
 * resets the window, sizes it to the question and runs it modally; okClick reads the field and
 * closes the window only for an amount it accepts. The number passes between the two in m_value,
 * which counts only when the result is 1.
 */
#include "frmroubles.h"

#include "widgets/core/gridformat.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vd {

TRoublesFrm::TRoublesFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("RoublesFrm"));
    setWindowTitle(QStringLiteral("Оплата по счёту"));
    auto *lay = new QVBoxLayout(this);
    question = new QLabel(this);
    question->setObjectName(QStringLiteral("question"));
    question->setWordWrap(true);
    lay->addWidget(question);
    auto *caption = new QLabel(QStringLiteral("Получено рублей:"), this);
    lay->addWidget(caption);
    roubles = new QLineEdit(this);
    roubles->setObjectName(QStringLiteral("roubles"));
    roubles->setAccessibleName(QStringLiteral("Получено рублей"));
    caption->setBuddy(roubles);
    lay->addWidget(roubles);
    refusal = new QLabel(this);
    refusal->setObjectName(QStringLiteral("refusal"));
    refusal->setWordWrap(true);
    lay->addWidget(refusal);
    auto *buttons = new QDialogButtonBox(this);
    okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    okButton->setObjectName(QStringLiteral("okButton"));
    // As the default button it is also pressed by Enter in the field, so typing and Enter are
    // enough.
    okButton->setDefault(true);
    cancelButton = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    lay->addWidget(buttons);
    connect(okButton, &QPushButton::clicked, this, &TRoublesFrm::okClick);
    connect(cancelButton, &QPushButton::clicked, this, [this] { done(2); });
    resize(380, sizeHint().height());
}

void TRoublesFrm::okClick() {
    const QString typed = roubles->text().trimmed();
    QString text = typed;
    text.remove(QLatin1Char(' ')).remove(QChar::Nbsp).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    QString why;
    if (!ok)
        why = QStringLiteral("Введите сумму в рублях, например 95 000,00");
    else if (const QString r = ui::numberRefusal(value, typed); !r.isEmpty())
        why = r;
    else if (value <= 0)
        why = QStringLiteral("Сумма должна быть больше нуля");
    // The checks above stop at the first reason found. The field is selected so that the next
    // keystroke replaces the refused amount.
    if (!why.isEmpty()) {
        refusal->setText(why);
        roubles->setFocus();
        roubles->selectAll();
        return;
    }
    // Set before done, because ask reads it as soon as exec returns.
    m_value = value;
    done(1);
}

std::optional<double> TRoublesFrm::ask(const QString &bill) {
    // The window can be asked again, so the amount and refusal of the previous bill are cleared
    // first.
    question->setText(bill);
    roubles->clear();
    refusal->clear();
    roubles->setFocus();
    // The question wraps over as many lines as it needs: the window grows to
    // hold them all (it was sized before the question was known).
    const int w = std::max(width(), 380);
    const int h = layout()->totalHeightForWidth(w);
    setMinimumHeight(h);
    // The window grows when needed but does not shrink: a height the user has enlarged is kept.
    resize(w, std::max(h, height()));
    // Every result other than 1 means no amount, including closing the window without a button.
    if (exec() != 1)
        return std::nullopt;
    return m_value;
}

} // namespace vd
