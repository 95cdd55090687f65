#pragma once

#include <QDialog>

#include <functional>
#include <typeindex>
#include <typeinfo>

namespace vd::ui {

// The base of every modal window: exec() prepares the dialog, hands it to a
// test's queued step when one is queued for its type, else places it and
// runs it modally; closing the window (reject, Escape, the close box) gives
// Cancel, 2.
class ModalDialog : public QDialog {
    Q_OBJECT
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

} // namespace vd::ui

namespace vd::ui::testing {

// A scripted use of a modal dialog. While a step is queued for a dialog's
// type, its exec() shows it without a modal loop, runs the step on it (which
// acts as the user does: types, presses its buttons, opens nested dialogs),
// hides it and returns the code the step ended it with (done()), else
// `result` (by default Cancel, as the close box gives).
using Step = std::function<void(QDialog &)>;
void queueStep(std::type_index type, Step step, int result);
// Steps still queued for the type.
int pendingSteps(std::type_index type);
// Steps still queued for any dialog.
int pendingSteps();
// Drops every queued step.
void reset();

template <class Dialog> void queue(std::function<void(Dialog &)> step, int result = 2) {
    queueStep(typeid(Dialog),
              step ? Step([step = std::move(step)](QDialog &d) { step(static_cast<Dialog &>(d)); }) : Step(), result);
}
template <class Dialog> int pending() {
    return pendingSteps(typeid(Dialog));
}

} // namespace vd::ui::testing
