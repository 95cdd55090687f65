#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

// The program's message boxes and file dialogs go through these wrappers so
// that tests can answer them: a queued answer is returned (and the text
// recorded) without showing anything.
namespace vd::ui::dlg {

// A modal message box; returns the QMessageBox::StandardButton pressed.
int message(QWidget *parent, const QString &text, const QString &caption, QMessageBox::Icon icon = QMessageBox::NoIcon,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// An open-file dialog; returns the chosen path, or an empty string with
// *accepted = false when cancelled (accepted may be null).
QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                 bool *accepted = nullptr);

// An open-files dialog for several files at once; empty when cancelled.
QStringList openFiles(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);

// A save-file dialog (asking before replacing a file); returns the chosen
// path, or an empty string when cancelled. *selectedFilter gets the filter
// chosen (may be null).
QString saveFile(QWidget *parent, const QString &caption, const QString &path, const QString &filter,
                 QString *selectedFilter = nullptr);

// The standard error box: the message in a box whose caption is the
// application name.
void showError(QWidget *parent, const QString &message);

} // namespace vd::ui::dlg

namespace vd::ui::dlg::testing {

// The next message() returns this button instead of showing a box.
void queueMessageAnswer(int button);
// The next openFile() or saveFile() returns this path; an empty path is a
// cancel. For openFiles() the answer is the paths joined by line breaks.
void queueFileAnswer(const QString &pathOrEmptyForCancel);
// When on, every message without a queued answer returns its default
// button (Ok when offered, else the first offered) at once.
void setAutoAnswer(bool on);
bool autoAnswer();
// Texts of the messages answered through the hook since the last call.
QStringList takeShownMessages();
// True while an answer is queued or auto answer is on.
bool hooked();
// Drops queued answers and recorded texts, turns auto answer off.
void reset();

} // namespace vd::ui::dlg::testing
