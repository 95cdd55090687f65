#include "desktop.h"

#include "folders.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace vd::desktop {

namespace {
bool g_recording = false;
QList<QUrl> g_opened;
} // namespace

void open(const QUrl &url) {
    if (g_recording) {
        g_opened << url;
        return;
    }
    QDesktopServices::openUrl(url);
}

QString helpFile() {
    return platform::programFilesFolder() + QStringLiteral("help/index.html");
}

namespace testing {
void setRecording(bool on) {
    g_recording = on;
}
QList<QUrl> takeOpened() {
    QList<QUrl> r;
    r.swap(g_opened);
    return r;
}
} // namespace testing

} // namespace vd::desktop
