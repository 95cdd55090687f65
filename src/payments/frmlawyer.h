#pragma once

#include "widgets/modaldialog.h"

#include <optional>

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

    // Shows the picker to choose a lawyer for something other than the
    // current payment: a pick only returns the name, no payment is touched.
    // Nothing when the picker is closed without a pick.
    std::optional<QString> chooseLawyer();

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
    bool m_chooseOnly = false;
    std::optional<QString> m_chosen;
};

} // namespace vd
