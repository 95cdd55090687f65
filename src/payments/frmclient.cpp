/*
 * Lists the client records and, on a pick, stores the chosen name in the current payment and
 * closes. attach() has to supply the data module first, because the list, the pick and the
 * new-client command take their datasets from it. Row states are left to the shared payment
 * operations, so the window never posts or cancels itself.
 */
#include "frmclient.h"

#include "data/datamodule.h"
#include "payments/core/paymentops.h"
#include "payments/frmclientrec.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QToolBar>

namespace vd {

TClientFrm::TClientFrm(QWidget *parent) : ui::PickerDialog(parent) {
    setObjectName(QStringLiteral("ClientFrm"));
    setWindowTitle(QStringLiteral("Выбор клиента"));
    setFixedSize(617, 285);

    toolbar()->addSeparator();
    addButton(QStringLiteral("dxBarButton2"), QStringLiteral("Добавить клиента"), [this] { dxBarButton2Click(); });
    addList(QStringLiteral("Клиенты"), {{"NameClient", QStringLiteral("Клиент (Ф.И.О или наименование)"), 256},
                                        {"Notes", QStringLiteral("Notes"), 85},
                                        {"DateConsult", QStringLiteral("DateConsult"), 107},
                                        {"DateStop", QStringLiteral("Дата окончания обслуживания"), 107}});
}

void TClientFrm::attach(TDM *dm) {
    m_dm = dm;
    grid()->setDataset(dm ? dm->qClientsOnly : nullptr);
}

void TClientFrm::showEvent(QShowEvent *event) {
    ui::PickerDialog::showEvent(event);
    guarded(this, [this] { FormShow(); });
}

void TClientFrm::FormShow() {
    payments::reopen(*dm()->qClientsOnly);
}

void TClientFrm::cxGrid1DBTableView1DblClick() {
    TDM *d = dm();
    // The name is posted before the window closes: if the store throws, done() is not reached and
    // the picker stays open.
    payments::pickName(*d->qMain, QStringLiteral("ClientPayment"),
                       d->qClientsOnly->value(QStringLiteral("NameClient")).toString());
    done(1);
}

void TClientFrm::dxBarButton2Click() {
    TDM *d = dm();
    // With no editor set the answer is a cancel, so addClient() drops the row it has just inserted
    // and does not reopen qClientsOnly.
    payments::addClient(*d->qClients, *d->qClientsOnly,
                        [this] { return m_clientEditor ? m_clientEditor->exec() : kModalCancel; });
}

} // namespace vd
