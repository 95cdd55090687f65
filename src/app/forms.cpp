/*
 * Holds the process's single Forms, built on the first forms() call.
 */
#include "forms.h"

namespace vd {
Forms &forms() {
    static Forms instance;
    return instance;
}
} // namespace vd
