#pragma once

#include <deque>
#include <functional>

namespace vd::payments {

// A queue of scripted uses of a modal dialog, for tests: while a step is
// queued, the dialog's exec() runs the step in place of the event loop and
// returns the modal result the step left (2, Cancel, when the step did not
// close the dialog, as the window's close box would). The step acts as the
// user does: it edits, presses the dialog's buttons, opens nested dialogs.
template <class Dialog> class ModalHook {
public:
    using Step = std::function<void(Dialog &)>;

    static void queue(Step step) { steps().push_back(std::move(step)); }
    static bool pending() { return !steps().empty(); }
    static void clear() { steps().clear(); }
    // How many times exec() has run a step since the last reset.
    static int &uses() {
        static int n = 0;
        return n;
    }

    static int run(Dialog &dialog) {
        Step step = std::move(steps().front());
        steps().pop_front();
        ++uses();
        dialog.setResult(0);
        step(dialog);
        const int result = dialog.result();
        return result == 0 ? 2 : result;
    }

private:
    static std::deque<Step> &steps() {
        static std::deque<Step> s;
        return s;
    }
};

} // namespace vd::payments
