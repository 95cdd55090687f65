#pragma once

#include <functional>

class QString;
class QWidget;

namespace vd {

// Called when the server refused a command for want of rights (the person's
// role may have changed since the sign-in): reads the role again and
// returns what to add to the message (empty: nothing changed). Installed by
// the main window.
void setRightsRefusedHandler(std::function<QString()> handler);

// The application's standard error handler. Every command handler is entered
// through guarded(): an exception ends the handler, its message is shown in
// the standard error box (caption: the application's title) and the program
// goes on. Returns false when the handler failed. No exception crosses the
// Qt event loop.
bool guarded(QWidget *parent, const std::function<void()> &handler);

} // namespace vd
