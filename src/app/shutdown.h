#pragma once

#ifndef VENDRAKE_COMPOSITION_ROOT
#error "app/ composes the program; windows and commands receive their collaborators instead of including it"
#endif

#include <memory>

class QObject;
class QWidget;

namespace vd {

// Ends the run as the user's close of the main window does, so the
// end-of-run steps (the layout store, the data module's close) run: the
// modal dialogs open over it are closed first, each as by its close box,
// then the main window is closed.
void closeForShutdown(QWidget *mainWindow);

// Ties SIGTERM, SIGINT and SIGHUP and the end of the desktop session (the
// session manager's request to commit data) to closeForShutdown() of the
// main window, for as long as the returned object lives.
std::unique_ptr<QObject> watchForShutdown(QWidget *mainWindow);

} // namespace vd
