#pragma once

#include "widgets/editordialog.h"

#include <optional>

class QLabel;

namespace vd {

class TDM;
TDM &requireDataModule(TDM *dm);

// The lawyer picker "Выбрать адвоката": every lawyer (qLawyers, as the
// lawyers tab left it; nothing is re-read). A pick writes the lawyer's name
// into the payment's Lawyer and stores the payment at once.
class TLawyerFrm : public ui::PickerDialog {
    Q_OBJECT
public:
    explicit TLawyerFrm(QWidget *parent = nullptr);

    void attach(TDM *dm);

    // Shows the picker to choose a lawyer for something other than the
    // current payment: a pick only returns the name, no payment is touched.
    // Nothing when the picker is closed without a pick. The window then
    // says what is asked above the list, and its first button reads
    // "Выбрать" (nothing is saved by the pick itself).
    std::optional<QString> chooseLawyer(const QString &prompt = defaultChoosePrompt());
    static QString defaultChoosePrompt();
    QLabel *promptLabel() const { return m_prompt; }

    // Double-click and "Сохранить и закрыть": pick the current lawyer.
    void cxGrid1DBTableView1DblClick() override;
    // "Отмена": close.
    void dxBarButton2Click();

protected:
    // A Юрист is offered their own lawyer only.
    void prepare() override;

private:
    TDM *dm() { return &requireDataModule(m_dm); }

    TDM *m_dm = nullptr;
    QLabel *m_prompt = nullptr;
    bool m_chooseOnly = false;
    std::optional<QString> m_chosen;
};

} // namespace vd
