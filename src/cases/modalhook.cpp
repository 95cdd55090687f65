/*
 * Runs a dialog modally or, when an answer is queued under its object name, from that answer
 * without a modal loop. exec() prepares the dialog, then asks takeModalAnswer(), and places it
 * only for a real modal run. done() passes its code to noteDone(), which is how a hooked run
 * learns that the dialog was ended. Both sides share one static Hooks object without locking, so
 * they must stay on one thread.
 */
#include "modalhook.h"

#include "widgets/placement.h"

#include <QHash>
#include <QQueue>

namespace vd::cases {

namespace {

struct Answer {
    int result = 0;
    std::function<void(QDialog *)> action;
};

struct Hooks {
    QHash<QString, QQueue<Answer>> queues;
    // The dialogs whose hooked run is under way, with the code done() gave.
    QHash<const QDialog *, int> running;
};

Hooks &hooks() {
    static Hooks h;
    return h;
}

} // namespace

bool takeModalAnswer(QDialog *dialog, int *result) {
    Hooks &h = hooks();
    auto it = h.queues.find(dialog->objectName());
    if (it == h.queues.end() || it->isEmpty())
        return false;
    // Taken off before the action runs, so an action that opens the same dialog name again gets
    // the next answer.
    Answer a = it->dequeue();
    // -1 stands for "not ended yet"; noteDone() overwrites only a negative value, so the first
    // code of 0 or more wins.
    h.running.insert(dialog, -1);
    // Shown (not modally) while the action runs, so that closing it works as
    // the close box does.
    dialog->show();
    try {
        if (a.action)
            a.action(dialog);
    } catch (...) {
        h.running.remove(dialog);
        dialog->hide();
        throw;
    }
    dialog->hide();
    // With 1 queued, an action that calls done(2) gives 2; one that ends nothing leaves -1 and
    // gives 1.
    const int done = h.running.take(dialog);
    *result = done >= 0 ? done : a.result;
    dialog->setResult(*result);
    return true;
}

void noteDone(QDialog *dialog, int result) {
    Hooks &h = hooks();
    auto it = h.running.find(dialog);
    if (it != h.running.end() && *it < 0)
        *it = result;
}

} // namespace vd::cases

namespace vd::cases::testing {

void queueModalAnswer(const QString &dialog, int result, std::function<void(QDialog *)> action) {
    hooks().queues[dialog].enqueue({result, std::move(action)});
}

int pendingAnswers(const QString &dialog) {
    int n = 0;
    for (auto it = hooks().queues.cbegin(); it != hooks().queues.cend(); ++it)
        if (dialog.isEmpty() || it.key() == dialog)
            n += int(it->size());
    return n;
}

void resetModalAnswers() {
    hooks().queues.clear();
}

} // namespace vd::cases::testing

namespace vd::cases {

int ModalDialog::exec() {
    prepare();
    int result = 0;
    if (takeModalAnswer(this, &result))
        return result;
    place();
    return QDialog::exec();
}

void ModalDialog::done(int result) {
    noteDone(this, result);
    QDialog::done(result);
}

void ModalDialog::reject() {
    done(2);
}

void ModalDialog::place() {
    ui::centreOverMainWindow(this);
}

} // namespace vd::cases
