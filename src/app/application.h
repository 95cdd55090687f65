#pragma once

#ifndef VENDRAKE_COMPOSITION_ROOT
#error "app/ composes the program; windows and commands receive their collaborators instead of including it"
#endif

namespace vd {

// The start-up sequence: resolves the data folder, creates the main window,
// the data module and every dialog once (each creation guarded, so an error
// is shown and start-up goes on with the next), shows the main window, runs
// the event loop, and destroys everything in reverse order.
int runApplication(int &argc, char **argv);

// Creation and destruction of the windows in their order, for tests that
// need the whole program (no event loop).
void createForms();
void destroyForms();

} // namespace vd
