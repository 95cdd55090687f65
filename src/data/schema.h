#pragma once

#include "engine.h"

#include <QString>
#include <QStringList>

namespace vd {
// The SQL text that creates the eight tables of a Vendrake database.
QString schemaSql();
// The same tables in a dialect: on the server every name is quoted (so the
// names keep their case and the column with a blank survives), each column
// gets the server's own type (varchar(N), date, time, timestamp, boolean,
// integer) and the money columns numeric(15,2).
QString schemaSql(Dialect dialect);
// The channel on which a server database tells every listening connection
// which table changed (the notice's payload is the table's name).
inline constexpr char kChangeChannel[] = "vendrake_changes";
// The statements that make a server database send that notice once per
// statement that inserts, updates, deletes or truncates rows of any of the
// eight tables (one function, one statement-level trigger per table).
QStringList changeNoticeSql();
// The server type of a column declared with `declared` in the schema text.
QString serverColumnType(const QString &declared);
} // namespace vd
