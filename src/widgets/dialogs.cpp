/*
 * Answers message boxes and file dialogs from one shared set of prepared replies before showing
 * anything. The wrappers look for a queued answer first, then at the auto answer, and open the
 * real Qt dialog only when neither applies. The functions in the testing namespace fill, read and
 * clear the same state, which lasts until the program ends unless reset() is called.
 */
#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QQueue>

namespace vd::ui::dlg {
namespace {

struct Hooks {
    QQueue<int> messageAnswers;
    // One queue serves openFile(), openFiles() and saveFile(), so answers must be queued in the
    // order in which the dialogs will be asked for, whatever their kind.
    QQueue<QString> fileAnswers;
    QStringList shown;
    bool autoAnswer = false;
};

Hooks &hooks() {
    static Hooks h;
    return h;
}

int defaultButton(QMessageBox::StandardButtons buttons) {
    if (buttons.testFlag(QMessageBox::Ok) || buttons == QMessageBox::NoButton)
        return QMessageBox::Ok;
    // Standard buttons are single bits, so the shift visits them from lowest to highest and the
    // lowest one offered wins. For Yes | No that is Yes, 0x4000 against 0x10000.
    for (int b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1) {
        if (buttons.testFlag(QMessageBox::StandardButton(b)))
            return b;
    }
    return QMessageBox::Ok;
}

} // namespace

int message(QWidget *parent, const QString &text, const QString &caption, QMessageBox::Icon icon,
            QMessageBox::StandardButtons buttons) {
    Hooks &h = hooks();
    if (!h.messageAnswers.isEmpty()) {
        h.shown << text;
        return h.messageAnswers.dequeue();
    }
    if (h.autoAnswer) {
        h.shown << text;
        return defaultButton(buttons);
    }
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setAccessibleName(caption);
    return box.exec();
}

QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter, bool *accepted) {
    Hooks &h = hooks();
    QString path;
    if (!h.fileAnswers.isEmpty())
        path = h.fileAnswers.dequeue();
    else if (h.autoAnswer)
        path.clear();
    else
        path = QFileDialog::getOpenFileName(parent, caption, dir, filter);
    // An empty path is the only sign of a cancel, whether it came from the queue, the auto answer
    // or the real dialog.
    if (accepted)
        *accepted = !path.isEmpty();
    return path;
}

QStringList openFiles(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
    Hooks &h = hooks();
    if (!h.fileAnswers.isEmpty()) {
        const QString answer = h.fileAnswers.dequeue();
        // Splitting an empty string would give a list with one empty path, so a cancel is handled
        // apart.
        return answer.isEmpty() ? QStringList() : answer.split(QLatin1Char('\n'));
    }
    if (h.autoAnswer)
        return {};
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString saveFile(QWidget *parent, const QString &caption, const QString &path, const QString &filter,
                 QString *selectedFilter) {
    Hooks &h = hooks();
    if (!h.fileAnswers.isEmpty())
        return h.fileAnswers.dequeue();
    if (h.autoAnswer)
        return {};
    // Only the real dialog writes *selectedFilter; the prepared answers above leave it as the
    // caller set it.
    return QFileDialog::getSaveFileName(parent, caption, path, filter, selectedFilter);
}

void showError(QWidget *parent, const QString &text) {
    message(parent, text, QApplication::applicationName(), QMessageBox::Critical, QMessageBox::Ok);
}

} // namespace vd::ui::dlg

namespace vd::ui::dlg::testing {

void queueMessageAnswer(int button) {
    hooks().messageAnswers.enqueue(button);
}
void queueFileAnswer(const QString &pathOrEmptyForCancel) {
    hooks().fileAnswers.enqueue(pathOrEmptyForCancel);
}
void setAutoAnswer(bool on) {
    hooks().autoAnswer = on;
}
bool autoAnswer() {
    return hooks().autoAnswer;
}

QStringList takeShownMessages() {
    QStringList out;
    // The swap hands the texts over and leaves the shared list empty, so no text is returned
    // twice.
    out.swap(hooks().shown);
    return out;
}

bool hooked() {
    const Hooks &h = hooks();
    return h.autoAnswer || !h.messageAnswers.isEmpty() || !h.fileAnswers.isEmpty();
}

void reset() {
    hooks() = Hooks{};
}

} // namespace vd::ui::dlg::testing
