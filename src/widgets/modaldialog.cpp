#include "modaldialog.h"

#include "widgets/placement.h"

#include <QHash>
#include <QQueue>

#include <unordered_map>

namespace vd::ui {

namespace {

struct Answer {
    testing::Step step;
    int result = 2;
};

struct Steps {
    std::unordered_map<std::type_index, QQueue<Answer>> queues;
    // The dialogs whose scripted use is under way, with the code done()
    // gave (-1 until it is called).
    QHash<const QDialog *, int> running;
};

Steps &steps() {
    static Steps s;
    return s;
}

// Runs the step queued for the dialog's type, if any; *result is what its
// exec() returns.
bool takeStep(ModalDialog *dialog, int *result) {
    Steps &s = steps();
    auto it = s.queues.find(std::type_index(typeid(*dialog)));
    if (it == s.queues.end() || it->second.isEmpty())
        return false;
    Answer a = it->second.dequeue();
    s.running.insert(dialog, -1);
    // Shown (not modally) while the step runs, so that closing it works as
    // the close box does and its show-time steps run as they do for the user.
    dialog->show();
    try {
        if (a.step)
            a.step(*dialog);
    } catch (...) {
        s.running.remove(dialog);
        dialog->hide();
        throw;
    }
    dialog->hide();
    const int done = s.running.take(dialog);
    *result = done >= 0 ? done : a.result;
    dialog->setResult(*result);
    return true;
}

} // namespace

int ModalDialog::exec() {
    prepare();
    int result = 0;
    if (takeStep(this, &result))
        return result;
    place();
    return QDialog::exec();
}

void ModalDialog::done(int result) {
    auto it = steps().running.find(this);
    if (it != steps().running.end() && *it < 0)
        *it = result;
    QDialog::done(result);
}

void ModalDialog::reject() {
    done(2);
}

void ModalDialog::place() {
    centreOverMainWindow(this);
}

} // namespace vd::ui

namespace vd::ui::testing {

void queueStep(std::type_index type, Step step, int result) {
    steps().queues[type].enqueue({std::move(step), result});
}

int pendingSteps(std::type_index type) {
    auto it = steps().queues.find(type);
    return it == steps().queues.end() ? 0 : int(it->second.size());
}

int pendingSteps() {
    int n = 0;
    for (const auto &[type, queue] : steps().queues)
        n += int(queue.size());
    return n;
}

void reset() {
    steps().queues.clear();
}

} // namespace vd::ui::testing
