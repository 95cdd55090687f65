#pragma once

#include "widgets/editordialog.h"

namespace vd {

class TDM;
TDM &requireDataModule(TDM *dm);
class TClientRecFrm;

// The client picker "Выбор клиента": the clients marked as clients
// (qClientsOnly, re-read at every show). A pick writes the client's name into
// the payment's ClientPayment and stores the payment at once.
class TClientFrm : public ui::PickerDialog {
    Q_OBJECT
public:
    explicit TClientFrm(QWidget *parent = nullptr);

    void attach(TDM *dm);
    // The new-client editor "Добавить клиента" shows.
    void setClientEditor(TClientRecFrm *editor) { m_clientEditor = editor; }

    // Shown: qClientsOnly is closed and opened again.
    void FormShow();
    // Double-click and "Сохранить и закрыть": pick the current client.
    void cxGrid1DBTableView1DblClick() override;
    // "Добавить клиента": a new client through the new-client editor.
    void dxBarButton2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM *dm() { return &requireDataModule(m_dm); }

    TDM *m_dm = nullptr;
    TClientRecFrm *m_clientEditor = nullptr;
};

} // namespace vd
