#pragma once

#include <functional>

class QWidget;

namespace vd {

// The application's standard error handler. Every command handler is entered
// through guarded(): an exception ends the handler, its message is shown in
// the standard error box (caption: the application's title) and the program
// goes on. Returns false when the handler failed. No exception crosses the
// Qt event loop.
bool guarded(QWidget *parent, const std::function<void()> &handler);

} // namespace vd
