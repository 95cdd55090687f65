#pragma once

#include "dataset.h"
#include "writeconflict.h"

namespace vd {

// The results of the program's modal editors, which a command hands to
// PendingEdit::finish: "Сохранить"/"OK" and "Отмена".
inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;

// The row a command has put into edit or insert state for a dialog. Whatever
// way the command ends (the dialog's result, an error, a refused post), the
// row is not left pending: a pending row would be posted silently by the next
// move, insert or refresh of the dataset, without the user having agreed.
//
//     ds.insert();
//     PendingEdit pending(ds);
//     pending.finish(dialog.exec() == kModalOk);
class PendingEdit {
public:
    explicit PendingEdit(Dataset &ds) : m_ds(ds) {}
    PendingEdit(const PendingEdit &) = delete;
    PendingEdit &operator=(const PendingEdit &) = delete;
    // Cancels a row still pending (an error ended the command early).
    ~PendingEdit() { discard(); }

    // Posts the row when `save` is true and it is still pending (a dialog
    // that stored it already left it in browse state), cancels it otherwise.
    // A refused post cancels the row too and the error propagates.
    void finish(bool save) {
        if (!m_ds.isEditing())
            return;
        if (!save) {
            m_ds.cancel();
            return;
        }
        try {
            // The dialog has closed: a conflict cannot go back to editing.
            NoEditorToReturnTo closed;
            m_ds.post();
        } catch (...) {
            discard();
            throw;
        }
    }

private:
    void discard() noexcept {
        try {
            if (m_ds.isEditing())
                m_ds.cancel();
        } catch (...) {
            // Cancelling touches no file; a handler's error here has nowhere
            // to go and must not replace the one under way.
        }
    }

    Dataset &m_ds;
};

} // namespace vd
