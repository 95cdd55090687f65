#pragma once

#include "platform/manual.h"

// The manual of vendrake-db: its --help and its manual page.
const vd::platform::Manual &dbToolManual();
