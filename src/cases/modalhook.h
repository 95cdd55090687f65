#pragma once

#include <QDialog>
#include <QString>

#include <functional>

namespace vd::cases {

// The modal run of the cases' dialogs. A dialog's exec() first asks
// takeModalAnswer(): when a test has queued an answer for that dialog (by its
// objectName), the answer's action runs on the dialog (which may type into its
// editors or press its buttons) while it is shown without a modal loop, and
// exec() then returns:
// the code the action's button ended the dialog with (done()), or else the
// queued result.
bool takeModalAnswer(QDialog *dialog, int *result);

// Tracks done() during a hooked run; dialogs call it from done().
void noteDone(QDialog *dialog, int result);

// The base of the cases' dialogs: exec() prepares the dialog, takes a test's
// queued answer when there is one, else places the dialog and runs it
// modally; closing the window (reject) gives Cancel, 2.
class ModalDialog : public QDialog {
public:
    using QDialog::QDialog;
    int exec() override;
    void done(int result) override;
    void reject() override;

protected:
    // Runs before every showing (binding, reloading, focus).
    virtual void prepare() {}
    // Centred over the main window unless the dialog says otherwise.
    virtual void place();
};

} // namespace vd::cases

namespace vd::cases::testing {

// The next exec() of the dialog named `dialog` (TJobFrm's "JobFrm",
// TPersonFrm's "PersonFrm", TTaskFrm's "TaskFrm", TJobListFrm's "JobListFrm")
// runs `action` and returns `result` (unless the action ended the dialog).
void queueModalAnswer(const QString &dialog, int result, std::function<void(QDialog *)> action = {});
// Answers still queued for a dialog (all dialogs for an empty name).
int pendingAnswers(const QString &dialog = {});
// Drops every queued answer.
void resetModalAnswers();

} // namespace vd::cases::testing
