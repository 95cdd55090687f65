/*
 * Keeps the one AppState, built on first use and then shared.
 */
#include "appstate.h"

namespace vd {

AppState &appState() {
    static AppState state;
    return state;
}

} // namespace vd
