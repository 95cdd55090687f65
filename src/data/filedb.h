#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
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

// The quick check of a file the program is using, run on a thread of its own
// (start-up's check after an unclean end, while the window is already in
// use). It reads as usual (no mapping: another process could truncate a
// mapped file), waits a little for a writer that holds the file, and can be
// stopped from any thread. While it runs, a write of this process that
// finds the file held by its read waits for it to end instead of failing
// (the engine's busy handler asks liveCheckRunning()).
class LiveCheck {
public:
    explicit LiveCheck(QString path) : m_path(std::move(path)) {}
    LiveCheck(const LiveCheck &) = delete;
    LiveCheck &operator=(const LiveCheck &) = delete;

    // On the checking thread: the check's lines as integrityCheck() gives
    // them, or std::nullopt when it was stopped or the file stayed held by
    // a writer (the file is then unchecked).
    std::optional<QStringList> run();
    // From any thread: ends a check under way (or one yet to start) early.
    void stop();

private:
    QString m_path;
    std::mutex m_mutex;
    void *m_handle = nullptr; // the check's connection while it runs
    bool m_stopped = false;
};

// Whether a LiveCheck of this process is running.
bool liveCheckRunning();

// Copies an open file database page by page into `target` (made or
// overwritten; no journal, not flushed: the caller flushes and renames it),
// while the source stays usable; a writer of another program is waited for
// a little at a time. `progress` gets the part done, 0..1. A full disk
// throws "Недостаточно места на диске для резервной копии: <folder>".
void onlineBackup(Database &source, const QString &target, const std::function<void(double)> &progress = {});

} // namespace filedb

} // namespace vd
