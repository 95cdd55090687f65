#include "frmlawyer.h"

#include "data/datamodule.h"
#include "payments/core/paymentops.h"
#include "payments/pickergrid.h"
#include "widgets/dialogs.h"
#include "widgets/dialogtoolbar.h"
#include "widgets/guard.h"

#include <QAction>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

namespace vd {

TLawyerFrm::TLawyerFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("LawyerFrm"));
    setWindowTitle(QStringLiteral("Выбрать адвоката"));
    resize(550, 294);
    setSizeGripEnabled(true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    QToolBar *bar = payments::makeDialogToolbar(this);
    connect(payments::addToolbarButton(bar, QStringLiteral("dxBarButton1"), QStringLiteral("Сохранить и закрыть"),
                                       payments::saveIcon()),
            &QAction::triggered, this, [this] { guarded(this, [this] { dxBarButton1Click(); }); });
    connect(payments::addToolbarButton(bar, QStringLiteral("dxBarButton2"), QStringLiteral("Отмена")),
            &QAction::triggered, this, [this] { dxBarButton2Click(); });
    lay->addWidget(bar);

    m_grid = payments::makePickerGrid(
        this, QStringLiteral("Юристы"),
        {{"NameLawyer", QStringLiteral("Юрист"), 242}, {"Notes", QStringLiteral("Заметки"), 170}},
        [this] { cxGrid1DBTableView1DblClick(); });
    lay->addWidget(m_grid, 1);
}

void TLawyerFrm::attach(TDM *dm) {
    m_dm = dm;
    m_grid->setDataset(dm ? dm->qLawyers : nullptr);
}

std::optional<QString> TLawyerFrm::chooseLawyer() {
    m_chosen.reset();
    m_chooseOnly = true;
    const auto restore = qScopeGuard([this] { m_chooseOnly = false; });
    exec();
    return m_chosen;
}

void TLawyerFrm::cxGrid1DBTableView1DblClick() {
    TDM *d = dm();
    if (m_chooseOnly) {
        if (d->qLawyers->isEmpty())
            return;
        m_chosen = d->qLawyers->value(QStringLiteral("NameLawyer")).toString();
        done(1);
        return;
    }
    payments::pickName(*d->qMain, QStringLiteral("Lawyer"),
                       d->qLawyers->value(QStringLiteral("NameLawyer")).toString());
    done(1);
}

void TLawyerFrm::dxBarButton1Click() {
    cxGrid1DBTableView1DblClick();
}

void TLawyerFrm::dxBarButton2Click() {
    done(2);
}

} // namespace vd
