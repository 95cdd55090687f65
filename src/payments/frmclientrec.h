#pragma once

#include "widgets/modaldialog.h"

class QLabel;

namespace vd {

class TDM;
namespace ui {
class DbMemo;
class VerticalGrid;
} // namespace ui

// The new-client editor "Добавление клиента" on the new record of qClients.
// It only edits the record: the caller inserts it and posts or cancels it.
class TClientRecFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TClientRecFrm(QWidget *parent = nullptr);
    ~TClientRecFrm() override;

    void attach(TDM *dm);

    // "Закрыть и сохранить": the value being typed is committed (the focus
    // moves between the grid and the notes box), result 1.
    void dxBarButton1Click();
    // "Отмена": result 2.
    void dxBarButton2Click();

    ui::VerticalGrid *grid() const { return m_grid; }
    ui::DbMemo *memo() const { return m_memo; }

private:
    TDM *m_dm = nullptr;
    ui::VerticalGrid *m_grid = nullptr;
    QLabel *m_heading = nullptr;
    ui::DbMemo *m_memo = nullptr;
};

} // namespace vd
