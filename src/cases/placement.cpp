/*
 * Centres a dialog by moving its frame rectangle, title bar included, onto the middle of a visible
 * window or, failing that, of the screen's available area.
 */
#include "placement.h"

#include "app/forms.h"
#include "shell/mainwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vd::cases {

void centreOverMainWindow(QWidget *dialog) {
    // window() climbs to the top-level widget, so a dialog parented to an inner panel is still
    // centred over the whole window.
    QWidget *over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!over)
        over = forms().MainFrm;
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
    QRect r = dialog->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    dialog->move(r.topLeft());
}

} // namespace vd::cases
