#pragma once

#include "widgets/modaldialog.h"

class QAction;
class QLabel;
class QToolBar;

namespace vd {

class Dataset;
class TDM;
namespace ui {
class DbMemo;
class VerticalGrid;
} // namespace ui

// The task editor "Задача": date, time, task and completion mark in a
// vertical grid, the result in a memo. It has no dataset of its own: each
// command binds it (bindTo) to qJobTask or qTask before showing it, and it
// stays bound to the last one. "Закрыть и сохранить" stores the row and ends
// it with OK (1); a refused store keeps it open. "Отмена" and the close box
// end it with Cancel (2); the command cancels the row then.
class TTaskFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TTaskFrm(QWidget *parent = nullptr);
    ~TTaskFrm() override;

    // Binds the vertical grid and the memo to the dataset's current row.
    void bindTo(Dataset *dataset);
    Dataset *boundDataset() const;

    // "Закрыть и сохранить": writes the values being edited into the row,
    // stores it, then OK.
    void dxBarButton1Click();
    // "Отмена": closes the editor (Cancel).
    void dxBarButton2Click();

    ui::VerticalGrid *grid() const { return m_grid; }
    ui::DbMemo *memo() const { return m_memo; }
    QToolBar *toolbar() const { return m_toolbar; }
    QLabel *resultCaption() const { return m_caption; }

protected:
    void prepare() override;
    void place() override;

private:
    QToolBar *m_toolbar = nullptr;
    ui::VerticalGrid *m_grid = nullptr;
    QLabel *m_caption = nullptr;
    ui::DbMemo *m_memo = nullptr;
};

} // namespace vd
