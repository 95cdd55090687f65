#pragma once

#include "widgets/modaldialog.h"

namespace vd {

class TDM;
TDM &requireDataModule(TDM *dm);
namespace ui {
class DataGrid;
}

// The lawyer picker "Выбрать адвоката": every lawyer (qLawyers, as the
// lawyers tab left it; nothing is re-read). A pick writes the lawyer's name
// into the payment's Lawyer and stores the payment at once.
class TLawyerFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TLawyerFrm(QWidget *parent = nullptr);

    void attach(TDM *dm);

    // Double-click: pick the current lawyer.
    void cxGrid1DBTableView1DblClick();
    // "Сохранить и закрыть": the same.
    void dxBarButton1Click();
    // "Отмена": close.
    void dxBarButton2Click();

    ui::DataGrid *grid() const { return m_grid; }

private:
    TDM *dm() { return &requireDataModule(m_dm); }

    TDM *m_dm = nullptr;
    ui::DataGrid *m_grid = nullptr;
};

} // namespace vd
