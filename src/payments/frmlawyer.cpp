#include "frmlawyer.h"

#include "data/datamodule.h"
#include "payments/core/paymentops.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QScopeGuard>

namespace vd {

TLawyerFrm::TLawyerFrm(QWidget *parent) : ui::PickerDialog(parent) {
    setObjectName(QStringLiteral("LawyerFrm"));
    setWindowTitle(QStringLiteral("Выбрать адвоката"));
    resize(550, 294);
    setSizeGripEnabled(true);

    addButton(QStringLiteral("dxBarButton2"), QStringLiteral("Отмена"), [this] { dxBarButton2Click(); });
    addList(QStringLiteral("Юристы"),
            {{"NameLawyer", QStringLiteral("Юрист"), 242}, {"Notes", QStringLiteral("Заметки"), 170}});
}

void TLawyerFrm::attach(TDM *dm) {
    m_dm = dm;
    grid()->setDataset(dm ? dm->qLawyers : nullptr);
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

void TLawyerFrm::dxBarButton2Click() {
    done(2);
}

} // namespace vd
