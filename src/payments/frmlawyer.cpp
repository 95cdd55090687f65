/*
 * Offers the lawyers list in two modes that share one pick handler. Normally a pick is stored in
 * the current payment; under chooseLawyer() it is only kept in m_chosen and returned once the
 * modal loop ends. The flag m_chooseOnly selects the mode and must be cleared after each choice. A
 * user with the Lawyer role is held to their own name both when the list is prepared and when a
 * row is picked.
 */
#include "frmlawyer.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "payments/core/paymentops.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QAction>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace vd {

TLawyerFrm::TLawyerFrm(QWidget *parent) : ui::PickerDialog(parent) {
    setObjectName(QStringLiteral("LawyerFrm"));
    setWindowTitle(QStringLiteral("Выбрать адвоката"));
    resize(550, 294);
    setSizeGripEnabled(true);

    addButton(QStringLiteral("dxBarButton2"), QStringLiteral("Отмена"), [this] { dxBarButton2Click(); });
    addList(QStringLiteral("Юристы"),
            {{"NameLawyer", QStringLiteral("Юрист"), 242}, {"Notes", QStringLiteral("Заметки"), 170}});
    // What a choice is for, shown only when the picker is asked to choose.
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("choosePrompt"));
    m_prompt->setWordWrap(true);
    m_prompt->setContentsMargins(8, 6, 8, 6);
    m_prompt->setVisible(false);
    // Index 1 places the prompt after the column's first item, above the list.
    column()->insertWidget(1, m_prompt);
}

QString TLawyerFrm::defaultChoosePrompt() {
    return QStringLiteral("Выберите юриста, получившего оплату, и нажмите «Выбрать» (или дважды щёлкните строку).");
}

void TLawyerFrm::attach(TDM *dm) {
    m_dm = dm;
    grid()->setDataset(dm ? dm->qLawyers : nullptr);
}

std::optional<QString> TLawyerFrm::chooseLawyer(const QString &prompt) {
    // An earlier choice must go first, or closing the window without a pick would return the old
    // name.
    m_chosen.reset();
    m_chooseOnly = true;
    QAction *pick = action(QStringLiteral("dxBarButton1"));
    const QString caption = pick ? pick->text() : QString();
    const QIcon icon = pick ? pick->icon() : QIcon();
    if (pick) {
        pick->setText(QStringLiteral("Выбрать"));
        pick->setToolTip(pick->text());
        pick->setIcon(QIcon());
    }
    m_prompt->setText(prompt);
    m_prompt->setVisible(true);
    // The guard also runs when exec() throws. If m_chooseOnly stayed set, the next ordinary pick
    // would close the window without writing the payment.
    const auto restore = qScopeGuard([this, pick, caption, icon] {
        m_chooseOnly = false;
        m_prompt->setVisible(false);
        if (pick) {
            pick->setText(caption);
            pick->setToolTip(caption);
            pick->setIcon(icon);
        }
    });
    exec();
    return m_chosen;
}

void TLawyerFrm::prepare() {
    // A Юрист writes for their own lawyer only: the list shows that one,
    // current.
    const people::Person *person = m_dm ? m_dm->person() : nullptr;
    const QString own = person && person->role == people::Role::Lawyer ? person->lawyerName : QString();
    // Set even when the name is empty, so a text from an earlier show is replaced.
    grid()->setFilterText(own);
    // A non-empty name can only have come from m_dm, so the pointer needs no check of its own
    // here.
    if (!own.isEmpty() && m_dm->qLawyers->isActive())
        m_dm->qLawyers->locate(QStringLiteral("NameLawyer"), own);
}

void TLawyerFrm::cxGrid1DBTableView1DblClick() {
    TDM *d = dm();
    // This stands before the mode is looked at, so it covers both kinds of pick. With lawyerName
    // "A" and the current row "B" it throws before anything is stored or chosen, and the window is
    // not closed.
    if (const people::Person *person = d->person();
        person && person->role == people::Role::Lawyer && !d->qLawyers->isEmpty() &&
        d->qLawyers->value(QStringLiteral("NameLawyer")).toString() != person->lawyerName)
        throw ReasonedRefusalError(
            QStringLiteral("Недостаточно прав: в поле «Юрист» может быть только ваш юрист — «%1».")
                .arg(person->lawyerName));
    if (m_chooseOnly) {
        if (d->qLawyers->isEmpty())
            return;
        // The name is kept before done() because chooseLawyer() returns m_chosen as soon as exec()
        // ends.
        m_chosen = d->qLawyers->value(QStringLiteral("NameLawyer")).toString();
        done(1);
        return;
    }
    payments::pickName(*d->qMain, QStringLiteral("Lawyer"),
                       d->qLawyers->value(QStringLiteral("NameLawyer")).toString());
    done(1);
}

void TLawyerFrm::dxBarButton2Click() {
    done(2);
}

} // namespace vd
