#include "frmclient.h"

#include "data/datamodule.h"
#include "payments/core/paymentops.h"
#include "payments/frmclientrec.h"
#include "payments/pickergrid.h"
#include "widgets/dialogs.h"
#include "widgets/dialogtoolbar.h"
#include "widgets/guard.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

namespace vd {

TClientFrm::TClientFrm(QWidget *parent) : ui::ModalDialog(parent) {
    setObjectName(QStringLiteral("ClientFrm"));
    setWindowTitle(QStringLiteral("Выбор клиента"));
    setFixedSize(617, 285);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    QToolBar *bar = payments::makeDialogToolbar(this);
    connect(payments::addToolbarButton(bar, QStringLiteral("dxBarButton1"), QStringLiteral("Сохранить и закрыть"),
                                       payments::saveIcon()),
            &QAction::triggered, this, [this] { guarded(this, [this] { dxBarButton1Click(); }); });
    bar->addSeparator();
    connect(payments::addToolbarButton(bar, QStringLiteral("dxBarButton2"), QStringLiteral("Добавить клиента")),
            &QAction::triggered, this, [this] { guarded(this, [this] { dxBarButton2Click(); }); });
    lay->addWidget(bar);

    m_grid = payments::makePickerGrid(this, QStringLiteral("Клиенты"),
                                      {{"NameClient", QStringLiteral("Клиент (Ф.И.О или наименование)"), 256},
                                       {"Notes", QStringLiteral("Notes"), 85},
                                       {"DateConsult", QStringLiteral("DateConsult"), 107},
                                       {"DateStop", QStringLiteral("Дата окончания обслуживания"), 107}},
                                      [this] { cxGrid1DBTableView1DblClick(); });
    lay->addWidget(m_grid, 1);
}

void TClientFrm::attach(TDM *dm) {
    m_dm = dm;
    m_grid->setDataset(dm ? dm->qClientsOnly : nullptr);
}

void TClientFrm::showEvent(QShowEvent *event) {
    ui::ModalDialog::showEvent(event);
    guarded(this, [this] { FormShow(); });
}

void TClientFrm::FormShow() {
    payments::reopen(*dm()->qClientsOnly);
}

void TClientFrm::cxGrid1DBTableView1DblClick() {
    TDM *d = dm();
    payments::pickName(*d->qMain, QStringLiteral("ClientPayment"),
                       d->qClientsOnly->value(QStringLiteral("NameClient")).toString());
    done(1);
}

void TClientFrm::dxBarButton1Click() {
    cxGrid1DBTableView1DblClick();
}

void TClientFrm::dxBarButton2Click() {
    TDM *d = dm();
    payments::addClient(*d->qClients, *d->qClientsOnly,
                        [this] { return m_clientEditor ? m_clientEditor->exec() : kModalCancel; });
}

} // namespace vd
