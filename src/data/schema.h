#pragma once

#include "engine.h"

#include <QString>

namespace vd {
// The SQL text that creates the eight tables of a Vendrake database.
QString schemaSql();
// The same tables in a dialect: on the server every name is quoted (so the
// names keep their case and the column with a blank survives), each column
// gets the server's own type (varchar(N), date, time, timestamp, boolean,
// integer) and the money columns numeric(15,2).
QString schemaSql(Dialect dialect);
// The server type of a column declared with `declared` in the schema text.
QString serverColumnType(const QString &declared);
} // namespace vd
