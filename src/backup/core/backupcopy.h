#pragma once

#include "data/filedb.h"
#include "rotation.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vd {
class Database;
}

namespace vd::backup {

// Rows per table, tables in name order.
using RowCounts = filedb::RowCounts;

// Called now and then during a long step with what is being done and the
// part of it done (0..1, or -1 when that cannot be told); the caller may
// process events there, but must not use the database being copied.
using Progress = std::function<void(const QString &stage, double done)>;

// The name a copy made at `when` gets: "Vendrake-yyyy-MM-dd_HH-mm-ss.db";
// one the user asked for ("Создать сейчас") is marked in its name,
// "Vendrake-yyyy-MM-dd_HH-mm-ss (вручную).db", and never rotated away.
QString copyFileName(const QDateTime &when, bool byHand = false);
// The moment in a copy's (or a server dump's) name; nullopt for any other
// file name.
std::optional<QDateTime> copyTime(const QString &fileName);
// True for the name of a copy made by hand.
bool copyMadeByHand(const QString &fileName);

// Throws when the database is a server's (a connection URI, not a file):
// copies of those are not available yet.
void requireFileDatabase(const QString &pathOrUri);

// The rows of every table of an open connection, or of a file opened
// read-only.
RowCounts rowCounts(Database &db);
RowCounts rowCounts(const QString &path);
// "table: n, table: n" for messages.
QString describeCounts(const RowCounts &counts);

// The rows of the practice's own tables (those with a caption), each under
// its caption: "Платежи: 210, Клиенты: 42"; the search index and other
// tables the program keeps for itself are left out.
QString describePracticeCounts(const RowCounts &counts);
// A file's size for the user: "512 байт", "1,5 КБ", "12,3 МБ", "1,2 ГБ".
QString sizeText(qint64 bytes);

// The verdict of `PRAGMA integrity_check` (or quick_check) of a file opened
// read-only: empty when it says ok, else its first lines. Throws when the
// file cannot be opened as a database at all.
QString integrityProblems(const QString &path, bool quick = false, const Progress &progress = {});

struct CopyResult {
    QString path;
    qint64 bytes = 0;
    RowCounts counts;
};

// Copies the open database into `folder` (made when missing) with SQLite's
// online backup, under copyFileName(when). The copy goes to a temporary
// name, is checked (integrity_check says ok and its rows per table equal the
// source's at the end of the copy), flushed to the disk and only then
// renamed into place; a copy that fails any step is deleted and the failure
// thrown. Existing files in the folder are never touched.
CopyResult copyDatabase(Database &source, const QString &folder, const QDateTime &when, const Progress &progress = {},
                        bool byHand = false);

// The page copy alone: SQLite's online backup of the open database into a
// new file `target` (no journal, nothing flushed; copyDatabase() checks and
// flushes). Throws, leaving the file for the caller to remove, on failure.
void onlineBackup(Database &source, const QString &target, const Progress &progress = {});

// A copy found in a folder.
struct CopyInfo {
    QString path;
    QDateTime when;
    qint64 bytes = 0;
    bool byHand = false;
    // The data as it was before a restore, kept by the restore.
    bool beforeRestore = false;
};
// A file database's copies ("….db") or a server database's dumps ("….dump",
// see serverdump.h); each kind is listed and rotated apart from the other.
enum class CopyKind { File, ServerDump };
// The copies of one kind in a folder (named as copyFileName or
// dumpFileName gives), newest first.
std::vector<CopyInfo> listCopies(const QString &folder, CopyKind kind = CopyKind::File);

// Deletes the copies of one kind in `folder` the policy does not keep
// (a dump with its rows file); returns their paths. Copies made by hand and
// copies made in the 24 hours before `now` are never deleted, and the
// policy counts only the automatic ones.
QStringList rotateCopies(const QString &folder, const RotationPolicy &policy, CopyKind kind = CopyKind::File,
                         const QDateTime &now = QDateTime::currentDateTime());

// The copies a restore kept of the data it replaced, newest first: in
// `folder`, named "<base> (до восстановления yyyy-MM-dd HH-mm-ss).<suffix>"
// (a file database's beside it, under its own base name and suffix; a
// server's "Vendrake (… ).dump" in the copy folder).
std::vector<CopyInfo> listBeforeRestoreCopies(const QString &folder, const QString &base, const QString &suffix);

// Removes a copy the person chose to remove (a dump with its rows file);
// throws naming the file and the reason when it cannot be removed.
void removeCopy(const CopyInfo &copy);

// The name the current file is kept under beside itself by a restore:
// "<base> (до восстановления yyyy-MM-dd HH-mm-ss).<suffix>".
QString beforeRestorePath(const QString &databasePath, const QDateTime &when);

// Puts a copy in place of the database file, which must be closed: the copy
// is checked again as `vendrake-db check` checks a file (integrity, and the
// program's tables with every column; a failing one changes nothing), the current file is kept
// beside it under beforeRestorePath() (when there is one) and the checked
// copy is moved into place as one step. Returns the kept file's path (empty
// when there was no current file).
QString restoreCopy(const QString &copyPath, const QString &databasePath, const QDateTime &when);

// What start-up finds in the database file.
enum class FileHealth { Missing, NotADatabase, Damaged, Sound };
struct HealthReport {
    FileHealth health = FileHealth::Sound;
    QString detail; // the check's own words for Damaged and NotADatabase
};
// Missing when no file; NotADatabase when the file does not start with
// SQLite's header; Damaged when `PRAGMA quick_check` finds faults or the
// file cannot be read as a database; Sound otherwise.
HealthReport checkHealth(const QString &path);
// The same from the file's first bytes alone: Missing, NotADatabase, Damaged
// (unreadable), or Sound for a file that starts as a database.
HealthReport headerHealth(const QString &path);

// The newest copy in the folder that passes integrity_check; empty when
// none does.
QString newestGoodCopy(const QString &folder);

// A mark of the file's content that moves with every committed change: the
// header's change counter, the page count and the size, as text. Empty when
// the file cannot be read.
QString contentMark(const QString &path);

// The state of the file as the program leaves it at the clean end of a run:
// its absolute path, content mark and modification time. Empty when the file
// cannot be read, or when a journal or write-ahead log with content lies
// beside it (a write was under way).
QString closedFileMark(const QString &path);
// Whether start-up checks the file: always, unless it is exactly as the last
// clean end of a run left it (`cleanEndMark`, from closedFileMark then).
// Damage from outside (a crash during a write, a copy, another program, a
// disk) changes the mark.
bool startupCheckDue(const QString &path, const QString &cleanEndMark);

// Whether the end of a run makes a copy: the content changed since the last
// copy (its mark differs) and no copy was made on the same day.
bool copyDueOnExit(const std::optional<QDateTime> &lastCopy, const QDateTime &now, const QString &lastMark,
                   const QString &currentMark);

namespace testing {
// While set, runs on every copy copyDatabase() makes, after it is written and
// before it is checked (to show what a bad copy leads to).
void setCopyTamper(std::function<void(const QString &copyPath)> tamper);
} // namespace testing

} // namespace vd::backup
