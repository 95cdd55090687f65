#include "backupcopy.h"

#include "data/error.h"
#include "data/sqlite.h"
#include "data/sqliteengine.h"
#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace vd::backup {

namespace {

const QString kStageCopy = QStringLiteral("Копирование базы данных…");
const QString kStageCheck = QStringLiteral("Проверка копии…");

struct CloseDb {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;

struct FinishBackup {
    void operator()(sqlite3_backup *b) const { sqlite3_backup_finish(b); }
};

std::function<void(const QString &)> &copyTamper() {
    static std::function<void(const QString &)> tamper;
    return tamper;
}

DbHandle openRaw(const QString &path, int flags) {
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw Error(QStringLiteral("%1: %2").arg(path, sqliteMessage(raw)));
    return db;
}

RowCounts countsOf(sqlite3 *db) {
    QStringList tables;
    {
        SqliteStatement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                              "'sqlite_%' ORDER BY name"));
        while (st.step())
            tables << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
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

struct ProgressContext {
    const Progress *progress;
};

int progressHandler(void *ctx) {
    const auto *p = static_cast<ProgressContext *>(ctx);
    if (p->progress && *p->progress)
        (*p->progress)(kStageCheck, -1);
    return 0;
}

} // namespace

QString describeCounts(const RowCounts &counts) {
    QStringList parts;
    for (const auto &[table, n] : counts)
        parts << QStringLiteral("%1: %2").arg(table).arg(n);
    return parts.join(QStringLiteral(", "));
}

QString copyFileName(const QDateTime &when) {
    return QStringLiteral("Vendrake-%1.db").arg(when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
}

std::optional<QDateTime> copyTime(const QString &fileName) {
    static const QRegularExpression re(
        QStringLiteral("^Vendrake-(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})\\.(db|dump)$"));
    const QRegularExpressionMatch m = re.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    if (!when.isValid())
        return std::nullopt;
    return when;
}

void requireFileDatabase(const QString &pathOrUri) {
    if (pathOrUri.startsWith(QLatin1String("postgres://")) || pathOrUri.startsWith(QLatin1String("postgresql://")))
        throw Error(QStringLiteral("Резервное копирование пока недоступно для базы данных на сервере"));
}

RowCounts rowCounts(Database &db) {
    return countsOf(db.handle());
}

RowCounts rowCounts(const QString &path) {
    DbHandle db = openRaw(path, SQLITE_OPEN_READONLY);
    return countsOf(db.get());
}

QString tableCaption(const QString &table) {
    static const QHash<QString, QString> captions{
        {QStringLiteral("main"), QStringLiteral("Платежи")},
        {QStringLiteral("lawyers"), QStringLiteral("Юристы")},
        {QStringLiteral("clients"), QStringLiteral("Клиенты")},
        {QStringLiteral("task"), QStringLiteral("Задачи")},
        {QStringLiteral("job_ex"), QStringLiteral("Дела")},
        {QStringLiteral("cliens_ref_jobs"), QStringLiteral("Стороны дел")},
        {QStringLiteral("bills"), QStringLiteral("Счета")},
        {QStringLiteral("correspondence"), QStringLiteral("Переписка")},
        {QStringLiteral("changes"), QStringLiteral("История изменений")},
    };
    return captions.value(table.toLower(), table);
}

QString integrityProblems(const QString &path, bool quick, const Progress &progress) {
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Файл не найден: %1").arg(path));
    DbHandle db = openRaw(path, SQLITE_OPEN_READONLY);
    // The full check walks every b-tree: read through a mapping of the file
    // (no read call per page) with room for the upper levels in the cache.
    // It runs on copies the program made; the quick check also runs on the
    // live file, which another process could truncate under a mapping
    // (SIGBUS), so that one reads as usual.
    if (!quick)
        sqlite3_exec(db.get(), "PRAGMA mmap_size = 4294967296; PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    ProgressContext ctx{&progress};
    if (progress)
        sqlite3_progress_handler(db.get(), 100000, progressHandler, &ctx);
    QStringList lines;
    try {
        SqliteStatement st(db.get(), quick ? QStringLiteral("PRAGMA quick_check(20)")
                                           : QStringLiteral("PRAGMA integrity_check(20)"));
        while (st.step())
            lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    } catch (const Error &e) {
        // A file damaged where the check itself must read ends it early.
        lines << e.message();
    }
    sqlite3_progress_handler(db.get(), 0, nullptr, nullptr);
    if (lines == QStringList{QStringLiteral("ok")})
        return {};
    return lines.join(QLatin1Char('\n'));
}

void onlineBackup(Database &source, const QString &target, const Progress &progress) {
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
            progress(kStageCopy, double(total - sqlite3_backup_remaining(b.get())) / total);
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

CopyResult copyDatabase(Database &source, const QString &folder, const QDateTime &when, const Progress &progress) {
    requireFileDatabase(source.path());
    if (!source.isOpen())
        throw Error(QStringLiteral("The database is not open"));
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку резервных копий: %1").arg(folder));
    const QString target = QDir(folder).filePath(copyFileName(when));
    if (QFileInfo::exists(target))
        throw Error(QStringLiteral("Копия уже существует: %1").arg(target));
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    CopyResult result;
    try {
        onlineBackup(source, temp, progress);
        // The source's rows at the end of the copy: writes of this
        // connection reach the copy as they happen, and no other thread uses
        // it, so nothing can come between.
        const RowCounts sourceCounts = countsOf(source.handle());
        if (copyTamper())
            copyTamper()(temp);
        if (progress)
            progress(kStageCheck, -1);
        const QString problems = integrityProblems(temp, false, progress);
        if (!problems.isEmpty())
            throw Error(QStringLiteral("Резервная копия не прошла проверку целостности:\n%1").arg(problems));
        {
            DbHandle copy = openRaw(temp, SQLITE_OPEN_READONLY);
            result.counts = countsOf(copy.get());
        }
        if (result.counts != sourceCounts)
            throw Error(QStringLiteral("Число строк в копии не совпадает с базой данных.\nБаза: %1\nКопия: %2")
                            .arg(describeCounts(sourceCounts), describeCounts(result.counts)));
        platform::syncFile(temp);
        platform::renameInto(temp, target);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    result.path = target;
    result.bytes = QFileInfo(target).size();
    return result;
}

std::vector<CopyInfo> listCopies(const QString &folder, CopyKind kind) {
    std::vector<CopyInfo> out;
    const QDir dir(folder);
    const QLatin1String suffix(kind == CopyKind::File ? ".db" : ".dump");
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files)) {
        if (!fi.fileName().endsWith(suffix))
            continue;
        if (const auto when = copyTime(fi.fileName()))
            out.push_back({fi.absoluteFilePath(), *when, fi.size()});
    }
    std::sort(out.begin(), out.end(), [](const CopyInfo &a, const CopyInfo &b) { return a.when > b.when; });
    return out;
}

QStringList rotateCopies(const QString &folder, const RotationPolicy &policy, CopyKind kind) {
    const std::vector<CopyInfo> copies = listCopies(folder, kind);
    std::vector<QDateTime> times;
    for (const CopyInfo &c : copies)
        times.push_back(c.when);
    const std::vector<QDateTime> drop = copiesToDelete(times, policy);
    QStringList removed;
    for (const CopyInfo &c : copies) {
        if (std::find(drop.begin(), drop.end(), c.when) != drop.end() && QFile::remove(c.path)) {
            removed << c.path;
            // A server copy's rows per table go with it.
            if (kind == CopyKind::ServerDump)
                QFile::remove(c.path + QStringLiteral(".rows"));
        }
    }
    return removed;
}

QString beforeRestorePath(const QString &databasePath, const QDateTime &when) {
    const QFileInfo fi(databasePath);
    const QString suffix = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    return fi.dir().filePath(
        QStringLiteral("%1 (до восстановления %2)%3")
            .arg(fi.completeBaseName(), when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")), suffix));
}

QString restoreCopy(const QString &copyPath, const QString &databasePath, const QDateTime &when) {
    const QString problems = integrityProblems(copyPath);
    if (!problems.isEmpty())
        throw Error(QStringLiteral("Копия %1 повреждена, восстановление отменено:\n%2").arg(copyPath, problems));
    const QString temp = databasePath + QStringLiteral(".restore-part");
    QFile::remove(temp);
    platform::copyFileSynced(copyPath, temp);
    QString kept;
    try {
        const QString tempProblems = integrityProblems(temp);
        if (!tempProblems.isEmpty())
            throw Error(QStringLiteral("Копия не прошла проверку после копирования:\n%1").arg(tempProblems));
        if (QFileInfo::exists(databasePath)) {
            kept = beforeRestorePath(databasePath, when);
            if (QFileInfo::exists(kept))
                throw Error(QStringLiteral("Файл уже существует: %1").arg(kept));
            // The current file stays reachable under its own name until the
            // copy replaces it: a hard link when the file system has them.
            if (::link(QFile::encodeName(databasePath).constData(), QFile::encodeName(kept).constData()) != 0)
                platform::copyFileSynced(databasePath, kept);
            // A journal left beside the current file belongs to it: it goes
            // with the kept file, and must never be played onto the copy.
            for (const char *side : {"-journal", "-wal", "-shm"}) {
                const QString s = databasePath + QLatin1String(side);
                if (QFileInfo::exists(s) && !QFile::rename(s, kept + QLatin1String(side)))
                    throw Error(QStringLiteral("Не удалось перенести файл %1").arg(s));
            }
        }
        platform::renameInto(temp, databasePath);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return kept;
}

HealthReport checkHealth(const QString &path) {
    const QFileInfo fi(path);
    if (!fi.exists())
        return {FileHealth::Missing, {}};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {FileHealth::Damaged, f.errorString()};
    const QByteArray head = f.read(16);
    f.close();
    if (head != QByteArray("SQLite format 3\0", 16))
        return {FileHealth::NotADatabase, QStringLiteral("файл не является базой данных SQLite")};
    try {
        const QString problems = integrityProblems(path, true);
        if (!problems.isEmpty())
            return {FileHealth::Damaged, problems};
    } catch (const Error &e) {
        return {FileHealth::Damaged, e.message()};
    }
    return {FileHealth::Sound, {}};
}

QString newestGoodCopy(const QString &folder) {
    for (const CopyInfo &c : listCopies(folder)) {
        try {
            if (integrityProblems(c.path).isEmpty())
                return c.path;
        } catch (const Error &) {
        }
    }
    return {};
}

QString contentMark(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(32);
    if (head.size() < 32)
        return {};
    auto be32 = [&](int at) {
        return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16) |
               (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
    };
    return QStringLiteral("%1:%2:%3").arg(be32(24)).arg(be32(28)).arg(f.size());
}

QString closedFileMark(const QString &path) {
    for (const char *suffix : {"-journal", "-wal"})
        if (QFileInfo(path + QLatin1String(suffix)).size() > 0)
            return {};
    const QString mark = contentMark(path);
    if (mark.isEmpty())
        return {};
    const QFileInfo fi(path);
    return QStringLiteral("%1|%2:%3").arg(fi.absoluteFilePath(), mark).arg(fi.lastModified().toMSecsSinceEpoch());
}

bool startupCheckDue(const QString &path, const QString &cleanEndMark) {
    return cleanEndMark.isEmpty() || closedFileMark(path) != cleanEndMark;
}

bool copyDueOnExit(const std::optional<QDateTime> &lastCopy, const QDateTime &now, const QString &lastMark,
                   const QString &currentMark) {
    if (lastCopy && lastCopy->date() == now.date())
        return false;
    return currentMark.isEmpty() || currentMark != lastMark;
}

void testing::setCopyTamper(std::function<void(const QString &copyPath)> tamper) {
    copyTamper() = std::move(tamper);
}

} // namespace vd::backup
