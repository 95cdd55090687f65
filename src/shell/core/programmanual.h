#pragma once

#include "platform/manual.h"

namespace vd {

// The manual of the program vendrake: its --help and its manual page.
const platform::Manual &programManual();

} // namespace vd
