#pragma once

#include "widgets/editordialog.h"

class QLabel;

namespace vd {

class TDM;

// The task editor "Задача": date, time, task and completion mark in a
// vertical grid, the result in a memo. It has no dataset of its own: each
// command binds it (bindTo) to qJobTask or qTask before showing it, and it
// stays bound to the last one. "Закрыть и сохранить" stores the row and ends
// it with OK (1); a refused store keeps it open. "Отмена" and the close box
// end it with Cancel (2); the command cancels the row then.
class TTaskFrm : public ui::EditorDialog {
    Q_OBJECT
public:
    explicit TTaskFrm(QWidget *parent = nullptr);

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
    QLabel *resultCaption() const { return m_caption; }

protected:
    void prepare() override;
    void place() override;
    Dataset *editedRecord() const override { return boundDataset(); }

private:
    ui::VerticalGrid *m_grid = nullptr;
    QLabel *m_caption = nullptr;
    ui::DbMemo *m_memo = nullptr;
};

} // namespace vd
