#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace vd::desktop {

// Asks the desktop to open an address or a file in its viewer
// (xdg-open through QDesktopServices). The result is not examined.
void open(const QUrl &url);

// The program's help: help/index.html in the program's files folder
// (platform::programFilesFolder).
QString helpFile();

namespace testing {
// While recording, open() records the addresses instead of opening them.
void setRecording(bool on);
QList<QUrl> takeOpened();
} // namespace testing

} // namespace vd::desktop
