#include "filedb.h"

#include "database.h"
#include "error.h"
#include "sqliteengine.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace vd::filedb {

namespace {

struct CloseDb {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

struct FinishBackup {
    void operator()(sqlite3_backup *b) const { sqlite3_backup_finish(b); }
};

DbHandle openRaw(const QString &path, int flags) {
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw Error(QStringLiteral("%1: %2").arg(path, sqliteMessage(raw)));
    return db;
}

QString textAt(const SqliteStatement &st, int column) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), column)));
}

RowCounts countsOf(sqlite3 *db) {
    QStringList tables;
    {
        SqliteStatement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                              "'sqlite_%' ORDER BY name"));
        while (st.step())
            tables << textAt(st, 0);
    }
    RowCounts counts;
    for (const QString &t : tables) {
        SqliteStatement st(db, QStringLiteral("SELECT count(*) FROM \"%1\"")
                                   .arg(QString(t).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
        st.step();
        counts.emplace_back(t, sqlite3_column_int64(st.get(), 0));
    }
    return counts;
}

std::atomic<int> g_liveChecks{0};

int tickHandler(void *ctx) {
    const auto *tick = static_cast<const std::function<void()> *>(ctx);
    (*tick)();
    return 0;
}

} // namespace

RowCounts rowCounts(Database &db) {
    if (!db.handle())
        throw Error(QStringLiteral("The database is not an open file"));
    return countsOf(db.handle());
}

RowCounts rowCounts(const QString &path) {
    DbHandle db = openRaw(path, SQLITE_OPEN_READONLY);
    return countsOf(db.get());
}

QStringList integrityCheck(const QString &path, bool quick, const std::function<void()> &tick) {
    DbHandle db = openRaw(path, SQLITE_OPEN_READONLY);
    // The full check walks every b-tree: read through a mapping of the file
    // (no read call per page) with room for the upper levels in the cache.
    // The quick check also runs on the live file, which another process
    // could truncate under a mapping (SIGBUS), so that one reads as usual.
    if (!quick)
        sqlite3_exec(db.get(), "PRAGMA mmap_size = 4294967296; PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    if (tick)
        sqlite3_progress_handler(db.get(), 100000, tickHandler, const_cast<std::function<void()> *>(&tick));
    QStringList lines;
    try {
        SqliteStatement st(db.get(), quick ? QStringLiteral("PRAGMA quick_check(20)")
                                           : QStringLiteral("PRAGMA integrity_check(20)"));
        while (st.step())
            lines << textAt(st, 0);
    } catch (const Error &e) {
        // A file damaged where the check itself must read ends it early.
        lines << e.message();
    }
    sqlite3_progress_handler(db.get(), 0, nullptr, nullptr);
    return lines;
}

std::optional<QStringList> LiveCheck::run() {
    DbHandle db = openRaw(m_path, SQLITE_OPEN_READONLY);
    // A write of the program (or another's) holds the file for a moment.
    sqlite3_busy_timeout(db.get(), 5000);
    sqlite3_progress_handler(
        db.get(), 10000,
        [](void *self) {
            auto *c = static_cast<LiveCheck *>(self);
            const std::lock_guard<std::mutex> lock(c->m_mutex);
            return c->m_stopped ? 1 : 0;
        },
        this);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return std::nullopt;
        m_handle = db.get();
    }
    const auto detached = std::unique_ptr<LiveCheck, void (*)(LiveCheck *)>(this, [](LiveCheck *c) {
        const std::lock_guard<std::mutex> lock(c->m_mutex);
        c->m_handle = nullptr;
    });
    // Unchecked: stopped, or the file stayed held by a writer. Anything else
    // that ends the check early is the file's damage, in the engine's words.
    auto ended = [&](int rc) -> std::optional<QStringList> {
        const int code = rc & 0xFF;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopped || code == SQLITE_INTERRUPT)
                return std::nullopt;
        }
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            return std::nullopt;
        return QStringList{sqliteMessage(db.get())};
    };
    // The read lock is taken first and kept to the end: a writer of this
    // process then waits for the check (see liveCheckRunning), which never
    // waits for the writer in turn, as a check taking the lock between its
    // statements would.
    int rc = sqlite3_exec(db.get(), "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return ended(rc);
    g_liveChecks.fetch_add(1);
    const auto held = std::unique_ptr<sqlite3, void (*)(sqlite3 *)>(db.get(), [](sqlite3 *h) {
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        g_liveChecks.fetch_sub(1);
    });
    QStringList lines;
    sqlite3_stmt *raw = nullptr;
    rc = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check(20)", -1, &raw, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
    if (rc == SQLITE_DONE)
        return lines;
    const std::optional<QStringList> early = ended(rc);
    if (!early)
        return std::nullopt;
    // A file damaged where the check itself must read ends it early.
    return lines + *early;
}

void LiveCheck::stop() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    if (m_handle)
        sqlite3_interrupt(static_cast<sqlite3 *>(m_handle));
}

bool liveCheckRunning() {
    return g_liveChecks.load() > 0;
}

void onlineBackup(Database &source, const QString &target, const std::function<void(double)> &progress) {
    if (!source.handle())
        throw Error(QStringLiteral("The database is not an open file"));
    DbHandle dest = openRaw(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The copy is flushed once, as a whole, before it is renamed into place;
    // a journal for a file nobody else sees buys nothing.
    sqlite3_exec(dest.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    std::unique_ptr<sqlite3_backup, FinishBackup> b(sqlite3_backup_init(dest.get(), "main", source.handle(), "main"));
    if (!b)
        throw Error(sqliteMessage(dest.get()));
    int rc = SQLITE_OK;
    int busyTries = 0;
    while (true) {
        // 64 MiB of 4 KiB pages a step: few steps, while a writer of the
        // program still gets its turn between them and the progress moves.
        rc = sqlite3_backup_step(b.get(), 16384);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // Another program is writing; wait a little and go on.
            if (++busyTries > 200)
                break;
            sqlite3_sleep(25);
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        const int total = sqlite3_backup_pagecount(b.get());
        if (progress && total > 0)
            progress(double(total - sqlite3_backup_remaining(b.get())) / total);
    }
    const int finish = sqlite3_backup_finish(b.release());
    if (rc != SQLITE_DONE) {
        const int code = rc == SQLITE_OK ? finish : rc;
        if (code == SQLITE_FULL)
            throw Error(QStringLiteral("Недостаточно места на диске для резервной копии: %1")
                            .arg(QFileInfo(target).absolutePath()));
        throw Error(
            QStringLiteral("Не удалось создать резервную копию: %1").arg(QString::fromUtf8(sqlite3_errstr(code))));
    }
    if (finish != SQLITE_OK)
        throw Error(QStringLiteral("Не удалось создать резервную копию: %1").arg(sqliteMessage(dest.get())));
}

} // namespace vd::filedb
