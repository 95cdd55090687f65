#pragma once

#include "widgets/editordialog.h"

class QLabel;

namespace vd {

class TDM;

// The new-client editor "Добавление клиента" on the new record of qClients.
// It only edits the record: the caller inserts it and posts or cancels it.
class TClientRecFrm : public ui::EditorDialog {
    Q_OBJECT
public:
    explicit TClientRecFrm(QWidget *parent = nullptr);

    void attach(TDM *dm);

    // "Закрыть и сохранить": the value being typed is committed (the focus
    // moves between the grid and the notes box), result 1.
    void dxBarButton1Click();
    // "Отмена": result 2.
    void dxBarButton2Click();

    ui::VerticalGrid *grid() const { return m_grid; }
    ui::DbMemo *memo() const { return m_memo; }

protected:
    // Both the grid's and the notes' typed values; the record is stored by
    // the caller, so none is named as edited.
    bool commitTyped() override;

private:
    TDM *m_dm = nullptr;
    ui::VerticalGrid *m_grid = nullptr;
    QLabel *m_heading = nullptr;
    ui::DbMemo *m_memo = nullptr;
};

} // namespace vd
