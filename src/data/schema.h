#pragma once

#include <QString>

namespace vd {
// The SQL text that creates the eight tables of a Vendrake database.
QString schemaSql();
} // namespace vd
