/*
 * Centres dialogs over a window or on the desktop, and remembers the main window without owning
 * it.
 */
#include "placement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace vd::ui {

namespace {
// QPointer becomes null when the window is destroyed, so mainWindow() returns null then, not a
// dangling pointer.
QPointer<QWidget> &registeredMainWindow() {
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void setMainWindow(QWidget *window) {
    registeredMainWindow() = window;
}

QWidget *mainWindow() {
    return registeredMainWindow().data();
}

void centreOverMainWindow(QWidget *dialog) {
    QWidget *over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!over)
        over = mainWindow();
    // A hidden window, such as one not shown yet, is no place to centre over.
    if (!over || !over->isVisible()) {
        centreOnDesktop(dialog);
        return;
    }
    QRect r = dialog->frameGeometry();
    r.moveCenter(over->frameGeometry().center());
    dialog->move(r.topLeft());
}

void centreOnDesktop(QWidget *dialog) {
    QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the frame's corner, so the frame's rectangle is centred, not the client area.
    QRect r = dialog->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    dialog->move(r.topLeft());
}

} // namespace vd::ui
