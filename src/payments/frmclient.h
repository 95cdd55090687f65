#pragma once

#include "widgets/modaldialog.h"

namespace vd {

class TDM;
TDM &requireDataModule(TDM *dm);
class TClientRecFrm;
namespace ui {
class DataGrid;
}

// The client picker "Выбор клиента": the clients marked as clients
// (qClientsOnly, re-read at every show). A pick writes the client's name into
// the payment's ClientPayment and stores the payment at once.
class TClientFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TClientFrm(QWidget *parent = nullptr);

    void attach(TDM *dm);
    // The new-client editor "Добавить клиента" shows.
    void setClientEditor(TClientRecFrm *editor) { m_clientEditor = editor; }

    // Shown: qClientsOnly is closed and opened again.
    void FormShow();
    // Double-click: pick the current client.
    void cxGrid1DBTableView1DblClick();
    // "Сохранить и закрыть": the same.
    void dxBarButton1Click();
    // "Добавить клиента": a new client through the new-client editor.
    void dxBarButton2Click();

    ui::DataGrid *grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM *dm() { return &requireDataModule(m_dm); }

    TDM *m_dm = nullptr;
    ui::DataGrid *m_grid = nullptr;
    TClientRecFrm *m_clientEditor = nullptr;
};

} // namespace vd
