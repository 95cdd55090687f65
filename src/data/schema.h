#pragma once

#include "engine.h"

#include <QString>
#include <QStringList>

namespace vd {
class Database;
// The SQL text that creates the eight tables of a Vendrake database.
QString schemaSql();
// The same tables in a dialect: on the server every name is quoted (so the
// names keep their case and the column with a blank survives), each column
// gets the server's own type (varchar(N), date, time, timestamp, boolean,
// integer) and the money columns numeric(15,2).
QString schemaSql(Dialect dialect);
// The channel on which a server database tells every listening connection
// which table changed (the notice's payload is the table's name). Programs
// of earlier versions listen there.
inline constexpr char kChangeChannel[] = "vendrake_changes";
// The channel on which it tells which rows changed: a JSON object
// {"table": NAME, "rows": [GUID, ...]}; without "rows" the notice does not
// say which rows, and the whole table is to be read again.
inline constexpr char kRowChangeChannel[] = "vendrake_rows";
// The most rows a transaction names per table; beyond them (and for a
// TRUNCATE) the notice names the table alone.
inline constexpr int kRowsPerNotice = 180;
// The statements that make a server database send both notices once per
// statement that inserts, updates, deletes or truncates rows of any of the
// eight tables (one function, four statement-level triggers per table); they
// replace the triggers of an earlier version.
QStringList changeNoticeSql();
// The statements that give one more table (one with a GUID column) the same
// four triggers, for tables that upgrade steps add.
QStringList rowNoticeTriggerSql(const QString &table);
// True when the database sends the rows' notices (always on a file, which
// sends none).
bool hasRowChangeNotices(Database &db);
// The server type of a column declared with `declared` in the schema text.
QString serverColumnType(const QString &declared);

// The tables of procedural deadlines, made by upgrade steps with the same
// text on both engines: the production calendar's imported years (each
// year's file as it was read), the practice's own deadline rules, and which
// tasks are deadlines or their warnings.
void createCalendarYearTable(Database &db);
void createDeadlineRuleTable(Database &db);
void createDeadlineTaskTable(Database &db);
} // namespace vd
