#pragma once

#include "payments/modalhook.h"

#include <QDialog>

class QLabel;

namespace vd {

class TDM;
namespace ui {
class DbMemo;
class VerticalGrid;
} // namespace ui

// The new-client editor "Добавление клиента" on the new record of qClients.
// It only edits the record: the caller inserts it and posts or cancels it.
class TClientRecFrm : public QDialog {
    Q_OBJECT
public:
    explicit TClientRecFrm(QWidget *parent = nullptr);
    ~TClientRecFrm() override;

    void attach(TDM *dm);
    int exec() override;
    void reject() override;

    // "Закрыть и сохранить": the value being typed is committed (the focus
    // moves between the grid and the notes box), result 1.
    void dxBarButton1Click();
    // "Отмена": result 2.
    void dxBarButton2Click();

    ui::VerticalGrid *grid() const { return m_grid; }
    ui::DbMemo *memo() const { return m_memo; }

    using Hook = payments::ModalHook<TClientRecFrm>;

private:
    void ensureAttached();

    TDM *m_dm = nullptr;
    ui::VerticalGrid *m_grid = nullptr;
    QLabel *m_heading = nullptr;
    ui::DbMemo *m_memo = nullptr;
};

} // namespace vd
