#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QObject;

namespace vd::desktop {

// Asks the desktop to open an address or a file in its viewer
// (xdg-open through QDesktopServices). The result is not examined.
void open(const QUrl &url);

// Opens a local file with the desktop's application for its kind:
// xdg-open, run without a shell and watched. When nothing opens it (xdg-open
// ends with a failure, or is missing), `failed` is called with the reason
// in Russian while `context` lives; nothing is called when it opened.
void openFile(const QString &path, QObject *context, std::function<void(const QString &reason)> failed);

// The program's help: help/index.html in the program's files folder
// (platform::programFilesFolder).
QString helpFile();

namespace testing {
// While recording, open() records the addresses instead of opening them.
void setRecording(bool on);
QList<QUrl> takeOpened();
// openFile() runs this program instead of xdg-open (empty: xdg-open again);
// it is run, and watched, also while recording.
void setOpener(const QString &program);
} // namespace testing

} // namespace vd::desktop
