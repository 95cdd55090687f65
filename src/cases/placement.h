#pragma once

class QWidget;

namespace vd::cases {

// Places a dialog centred over the main window (its parent window, else the
// program's main window; the desktop when there is none).
void centreOverMainWindow(QWidget *dialog);
// Places a dialog centred on the desktop it is shown on.
void centreOnDesktop(QWidget *dialog);

} // namespace vd::cases
