#pragma once

#ifndef VENDRAKE_COMPOSITION_ROOT
#error "app/ composes the program; windows and commands receive their collaborators instead of including it"
#endif

#include <QString>

namespace vd {

// The start-up sequence: resolves the data folder, creates the main window,
// the data module and every dialog once (each creation guarded, so an error
// is shown and start-up goes on with the next), shows the main window, runs
// the event loop, and destroys everything in reverse order.
int runApplication(int &argc, char **argv);

// Creation and destruction of the windows in their order, for tests that
// need the whole program (no event loop). createForms reads the settings
// once, from the registry, with `dataFolder` as the per-user data folder
// (ending with a separator); false when the person quit the sign-in to a
// server database (the run then ends before the main window shows).
bool createForms(const QString &dataFolder);
void destroyForms();

} // namespace vd
