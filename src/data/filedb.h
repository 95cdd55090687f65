#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace vd {

class Database;

// Engine operations on a database file as a whole: its row counts, the
// engine's integrity check and its online page copy. The backup and the
// checks of copies ask these; nothing outside the data layer opens a file
// with the engine's own calls.
namespace filedb {

// Rows per table (the engine's own tables left out), by table name.
using RowCounts = std::vector<std::pair<QString, qint64>>;
RowCounts rowCounts(Database &db);
// The same of a file opened read-only for the count.
RowCounts rowCounts(const QString &path);

// The lines the engine's integrity check reports for a file, opened
// read-only: {"ok"} when it finds nothing (at most 20 lines otherwise; a
// file too damaged for the check to go on adds the engine's message). The
// quick check reads as usual; the full one through a mapping of the file
// (a copy the program made: nobody truncates it under the mapping). `tick`,
// when given, is called every so often while the check runs.
QStringList integrityCheck(const QString &path, bool quick, const std::function<void()> &tick = {});

// Copies an open file database page by page into `target` (made or
// overwritten; no journal, not flushed: the caller flushes and renames it),
// while the source stays usable; a writer of another program is waited for
// a little at a time. `progress` gets the part done, 0..1. A full disk
// throws "Недостаточно места на диске для резервной копии: <folder>".
void onlineBackup(Database &source, const QString &target, const std::function<void(double)> &progress = {});

} // namespace filedb

} // namespace vd
