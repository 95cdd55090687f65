#include "shutdown.h"

#include "platform/termination.h"

#include <QApplication>
#include <QPointer>
#include <QSessionManager>
#include <QWidget>

namespace vd {

void closeForShutdown(QWidget *mainWindow) {
    // Each close ends that dialog's own event loop once control returns to
    // it; a dialog that refuses to close leaves the ones below it open.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (modal == mainWindow || !modal->close())
            break;
    }
    if (mainWindow)
        mainWindow->close();
}

std::unique_ptr<QObject> watchForShutdown(QWidget *mainWindow) {
    auto watcher = std::make_unique<platform::TerminationSignals>();
    const QPointer<QWidget> main(mainWindow);
    QObject::connect(watcher.get(), &platform::TerminationSignals::received, mainWindow,
                     [main] { closeForShutdown(main); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, watcher.get(),
                     [main](QSessionManager &) { closeForShutdown(main); });
    return watcher;
}

} // namespace vd
