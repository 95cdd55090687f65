#pragma once

#include "backup/core/backupcopy.h"
#include "widgets/modaldialog.h"

class QPushButton;
class QTableWidget;

namespace vd {

// The list of backup copies to restore from: date, size and rows per table
// of each; "Восстановить" accepts the chosen one, "Отмена" and the close box
// change nothing.
class TRestoreFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TRestoreFrm(QWidget *parent = nullptr);

    void setCopies(const std::vector<backup::CopyInfo> &copies);
    // The path of the copy chosen; empty when none is.
    QString chosenCopy() const;

    QTableWidget *list() const { return m_list; }
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QTableWidget *m_list = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_cancel = nullptr;
    std::vector<backup::CopyInfo> m_copies;
};

} // namespace vd
