#pragma once

// The database layer: Database and Statement over either engine. The SQLite
// engine's own pieces live in sqliteengine.h.
#include "database.h"
