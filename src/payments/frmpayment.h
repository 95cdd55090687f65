#pragma once

#include "widgets/editordialog.h"

#include <QStringList>

namespace vd {

class TDM;
class TClientFrm;
class TLawyerFrm;

// The payment editor "Платеж": two vertical grids on the current record of
// qMain, with pickers for the payer and the lawyer. It has no record of its
// own: the caller puts qMain into insert or edit state, runs exec() and
// applies the closing rule (the editor's save has stored the row by then). Created once and reused; it keeps its lists
// and its last shown tab between uses.
class TPaymentFrm : public ui::EditorDialog {
    Q_OBJECT
public:
    // settingsFolder: the folder of the list files (ends with a separator).
    explicit TPaymentFrm(QWidget *parent, const QString &settingsFolder);

    // Binds both grids to qMain.
    void attach(TDM *dm);
    // The pickers of the ellipsis buttons; a missing one does nothing.
    void setPickers(TClientFrm *clients, TLawyerFrm *lawyers) {
        m_clientPicker = clients;
        m_lawyerPicker = lawyers;
    }

    // Creation: fills both drop-down lists (errors propagate).
    void FormCreate();
    // Fills the document-type and the status list from "typepaydoc.cfg" and
    // "statuspayment.cfg" in the settings folder; on an error both keep
    // their entries and the error propagates.
    void loadLists();
    QStringList typeItems() const { return m_types; }
    QStringList statusItems() const { return m_statuses; }

    // "Сохранить и закрыть": commits the value being typed and stores the
    // payment, then result 1. A refused value (reported by the grid) or a
    // refused store (thrown to the handler's guard) leaves the editor open.
    void dxBarButton1Click();
    // "Отмена": result 2.
    void dxBarButton2Click();
    // The ellipsis buttons: the client and the lawyer picker, modally; their
    // results do not matter, only what they did to qMain.
    void cxDBVerticalGrid1ClientPaymentEditPropertiesButtonClick();
    void cxDBVerticalGrid1LawyerEditPropertiesButtonClick();

    ui::VerticalGrid *mainGrid() const { return m_grid1; }
    ui::VerticalGrid *notesGrid() const { return m_grid2; }

protected:
    Dataset *editedRecord() const override;

private:
    QString m_settingsFolder;
    TDM *m_dm = nullptr;
    TClientFrm *m_clientPicker = nullptr;
    TLawyerFrm *m_lawyerPicker = nullptr;
    ui::VerticalGrid *m_grid1 = nullptr;
    ui::VerticalGrid *m_grid2 = nullptr;
    QStringList m_types;
    QStringList m_statuses;
};

} // namespace vd
