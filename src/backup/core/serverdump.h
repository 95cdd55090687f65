#pragma once

#include "backupcopy.h"

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace vd::backup {

// Copies of a server database: pg_dump's custom format (-Fc), one file
// "Vendrake-yyyy-MM-dd_HH-mm-ss.dump" per copy and beside it the rows per
// table of the source at the moment of the dump ("<copy>.rows", JSON).

// Asked now and then while a child program runs; true stops it (the copy
// is then removed and the command ends with kCancelledMessage).
using Cancelled = std::function<bool()>;
extern const QString kCancelledMessage;

QString dumpFileName(const QDateTime &when, bool byHand = false);
// The rows-per-table file that belongs to a dump.
QString rowsFilePath(const QString &dumpPath);
// The rows per table recorded beside a dump; throws when the file is
// missing or unreadable.
RowCounts dumpRowCounts(const QString &dumpPath);
// The rows per table of any copy: a dump's recorded counts, a file copy's
// own tables.
RowCounts copyRowCounts(const QString &copyPath);

// Where pg_dump and pg_restore are looked for: the folders of PATH first,
// then the fallback folders (newest first).
struct ToolSearch {
    QStringList pathDirs;
    QStringList fallbackDirs;
};
// PATH's folders; the fallbacks are /usr/lib/postgresql/<version>/bin,
// newest version first.
ToolSearch defaultToolSearch();

// A child program as it is started (never through a shell).
struct ChildCall {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};

// The call of a PostgreSQL client program for the server database `uri`:
// host, port, user and database as arguments (Debian's pg_wrapper would
// otherwise point PGHOST at a local cluster), the other connection options
// of the URI through their libpq environment variables. The child keeps
// every way libpq finds a password (PGPASSWORD, PGPASSFILE, ~/.pgpass); the
// password the program asked for, when one is given, goes first, as
// PGPASSWORD in that child's environment only.
ChildCall clientCall(const QString &program, const QString &uri, const QString &password, const QStringList &extra);

// The major version a client program reports (`--version`), 0 when it does
// not run.
int toolMajorVersion(const ChildCall &versionCall);

struct DumpResult {
    QString path;
    qint64 bytes = 0;
    RowCounts counts;
};

// Dumps the server database into `folder` (made when missing) as
// `fileName` (dumpFileName(when) when empty). The rows of every table that
// holds rows (partitions, not their partitioned parents) are counted in a
// REPEATABLE READ transaction whose snapshot pg_dump is given (--snapshot),
// so both see the same data. The dump goes to a temporary
// name and counts only when pg_restore reads its table of contents and the
// rows of every table in it equal the counts; the counts are then written
// beside it and the dump renamed into place. A dump that fails any step,
// or is cancelled, leaves nothing; other files are never touched.
DumpResult dumpServer(const QString &uri, const QString &password, const QString &folder, const QDateTime &when,
                      const Progress &progress = {}, const Cancelled &cancelled = {}, const QString &fileName = {});

// Copies a checked dump and its rows file into another folder (made when
// missing) under the same name: written under a temporary name, flushed and
// renamed; a failure leaves nothing there.
QString copyDumpInto(const QString &dumpPath, const QString &folder);

// The server and database a URI names, for messages: "db на host:port".
QString serverDisplayName(const QString &uri);

// Checks a dump before a restore: its table of contents (pg_restore --list)
// holds exactly the objects the program's code makes on a server (its
// schema and every upgrade step, made for the comparison in a schema of its
// own in a transaction that is rolled back), by kind and name, and its rows
// per table equal the recorded counts, and it is a copy of this database
// (its program roles, in vendrake_roles, are this database's). Nothing of
// the dump runs. Throws what is wrong.
void checkDump(const QString &dumpPath, const QString &uri, const QString &password, const Progress &progress = {},
               const Cancelled &cancelled = {});

// The name of the dump a restore takes first, in the copy folder:
// "Vendrake (до восстановления yyyy-MM-dd HH-mm-ss).dump" (outside the
// rotation, which only knows the dated names).
QString beforeRestoreDumpName(const QDateTime &when);

// Restores a dump into the server database in place, for every workstation.
// The dump is checked as checkDump() does, before anything runs. Then, in
// one transaction of a connection of its own: the tables are locked against
// writes (reads go on), the current data is dumped first (as
// beforeRestoreDumpName() in `folder`) from that transaction's snapshot, the
// tables are emptied and filled with the dump's rows by COPY (the dump's
// definitions never run, the tables and triggers stay the program's own),
// the rows per table are compared with the dump's, the other workstations
// are told that every table changed, and only then is it committed. The
// people and the program's role names (tables people, vendrake_roles) are
// the server's and keep their rows whatever the dump holds. A write
// of another workstation either committed before the lock, and is in the
// "before" dump, or waits until the restore has ended; a failure changes
// nothing. Returns the "before restore" dump's path.
QString restoreServer(const QString &dumpPath, const QString &uri, const QString &password, const QString &folder,
                      const QDateTime &when, const Progress &progress = {}, const Cancelled &cancelled = {});

// A mark of a server database's content that moves with every row any
// workstation writes: the server's counts of inserted, updated and deleted
// rows (and when they were last reset), bound to the URI. Empty when they
// cannot be read.
QString serverContentMark(Database &db);

namespace testing {
// While set, sees every child call before it starts.
void setChildObserver(std::function<void(const ChildCall &)> observer);
// While set, the tools are looked for there instead of defaultToolSearch().
void setToolSearch(std::optional<ToolSearch> search);
} // namespace testing

} // namespace vd::backup
