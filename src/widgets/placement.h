#pragma once

class QWidget;

namespace vd::ui {

// The program's main window, over which dialogs without a visible parent are
// centred; the composition root registers it once it is made.
void setMainWindow(QWidget *window);
QWidget *mainWindow();

// Places a dialog centred over the main window (its parent window, else the
// registered main window; the desktop when there is none).
void centreOverMainWindow(QWidget *dialog);
// Places a dialog centred on the desktop it is shown on.
void centreOnDesktop(QWidget *dialog);

} // namespace vd::ui
