#pragma once

#include "widgets/editordialog.h"

namespace vd {

class DocumentsPanel;
class TDM;
class TPersonFrm;

// The case editor "Дело": every field of qJob_ex's current row on two tabs
// ("Основные данные", "Дополнительные данные"), and the case's parties
// (qPerson, grouped by status) on the right, with "Добавить лицо" and
// "Удалить лицо". The caller puts the case into edit state and cancels it
// unless the editor ends with OK; "Закрыть и сохранить" stores the case
// before ending with OK (1), so a refused store keeps the editor open.
// Parties are written at once. "Отмена" and the close box end it with
// Cancel (2). It reopens on the tab last shown.
class TJobFrm : public ui::EditorDialog {
    Q_OBJECT
public:
    explicit TJobFrm(QWidget *parent = nullptr);

    void attach(TDM *dm);
    // The party editor "Добавить лицо" shows (set by the composition).
    void setPersonEditor(TPersonFrm *editor) { m_personEditor = editor; }

    // "Закрыть и сохранить": writes the values being edited and stores the
    // case, then OK (a refused value or store keeps the editor open).
    void dxBarButton1Click();
    // "Добавить лицо": a new party through the party editor; the names of the
    // plaintiff and the respondent are filled from the parties.
    void dxBarButton2Click();
    // "Удалить лицо": deletes the current party (an error of the deletion is
    // only shown in a message box; an empty list is an error).
    void dxBarButton3Click();
    // "Отмена": closes the editor (Cancel).
    void dxBarButton4Click();

    ui::VerticalGrid *mainGrid() const { return m_main; }          // cxDBVerticalGrid1
    ui::VerticalGrid *extraGrid() const { return m_extra; }        // cxDBVerticalGrid2
    ui::DataGrid *partiesGrid() const { return m_parties; }        // cxGrid6DBTableView1
    DocumentsPanel *documentsPanel() const { return m_documents; } // the tab "Документы"

    // The rows of both tabs: row name, caption, field (for tests and the
    // accessibility checks); categories have an empty field.
    struct RowInfo {
        QString name;
        QString caption;
        QString field;
        QString category;
    };
    static QList<RowInfo> mainRows();
    static QList<RowInfo> extraRows();

protected:
    void prepare() override;
    // qJob_ex; throws while the editor is not attached.
    Dataset *editedRecord() const override;

private:
    TDM &dm() const;
    TPersonFrm &personEditor() const;

    TDM *m_dm = nullptr;
    TPersonFrm *m_personEditor = nullptr;
    ui::VerticalGrid *m_main = nullptr;
    ui::VerticalGrid *m_extra = nullptr;
    ui::DataGrid *m_parties = nullptr;
    DocumentsPanel *m_documents = nullptr;
};

} // namespace vd
