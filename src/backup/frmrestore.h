#pragma once

#include "backup/core/backupcopy.h"
#include "widgets/modaldialog.h"

class QPushButton;
class QTableWidget;

namespace vd {

// The list of backup copies to restore from: date, size, rows per table and
// kind (automatic, made by hand, kept by a restore) of each; "Восстановить"
// accepts the chosen one, "Удалить копию" removes it from the disk (asked
// first), "Отмена" and the close box change nothing.
class TRestoreFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TRestoreFrm(QWidget *parent = nullptr);

    void setCopies(const std::vector<backup::CopyInfo> &copies);
    // The path of the copy chosen; empty when none is.
    QString chosenCopy() const;
    // The copy chosen, with its time and kind; null when none is.
    const backup::CopyInfo *chosenInfo() const;
    void deleteCopyClick();

    QTableWidget *list() const { return m_list; }
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *deleteButton() const { return m_delete; }

private:
    QTableWidget *m_list = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_delete = nullptr;
    std::vector<backup::CopyInfo> m_copies;
};

} // namespace vd
