#pragma once

// Kept only until its last users include database.h; include that instead.
#include "database.h"
