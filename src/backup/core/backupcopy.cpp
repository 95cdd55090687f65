/*
 * Makes, checks, names, lists, rotates and restores copies of the database, and decides when a
 * file check or a new copy is due. Both copying and restoring write a temporary file beside the
 * target, check it and rename it at the end, so a failed check leaves nothing under the target
 * name. The file names are the only record of a copy's time and origin: copyFileName() writes
 * them, and copyTime() and copyMadeByHand() read them back for listing and rotation. Reading and
 * checking the database itself goes through filedb.
 */
#include "backupcopy.h"

#include "data/database.h"
#include "data/error.h"
#include "data/filedb.h"
#include "dbcheck.h"
#include "platform/atomicfile.h"
#include "widgets/core/historytext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace vd::backup {

namespace {

const QString kStageCopy = QStringLiteral("Копирование базы данных…");
const QString kStageCheck = QStringLiteral("Проверка копии…");

// A static inside the function exists from the first call on, whatever the order of start-up. The
// returned reference lets setCopyTamper() replace what copyDatabase() runs.
std::function<void(const QString &)> &copyTamper() {
    static std::function<void(const QString &)> tamper;
    return tamper;
}

} // namespace

QString describeCounts(const RowCounts &counts) {
    QStringList parts;
    for (const auto &[table, n] : counts)
        parts << QStringLiteral("%1: %2").arg(table).arg(n);
    return parts.join(QStringLiteral(", "));
}

namespace {
// What a copy made by hand carries before its suffix.
const QString &byHandMark() {
    // The pattern in copyTime() spells this mark out again. If the two differ, copies made by hand
    // no longer count as copies and vanish from the lists.
    static const QString mark = QStringLiteral(" (вручную)");
    return mark;
}
} // namespace

// Names are exact to the second: two automatic copies in the same second would share one, and
// copyDatabase() refuses the later.
QString copyFileName(const QDateTime &when, bool byHand) {
    return QStringLiteral("Vendrake-%1%2.db")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")), byHand ? byHandMark() : QString());
}

bool copyMadeByHand(const QString &fileName) {
    // The whole name is matched first, so a foreign file that merely contains the mark is not
    // taken for a copy.
    return copyTime(fileName) && fileName.contains(byHandMark());
}

std::optional<QDateTime> copyTime(const QString &fileName) {
    static const QRegularExpression re(
        QStringLiteral("^Vendrake-(\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2})(?: \\(вручную\\))?\\.(db|dump)$"));
    const QRegularExpressionMatch m = re.match(fileName);
    if (!m.hasMatch())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    // The pattern tests digits, not the calendar: "2024-13-40_25-00-00" matches it and is turned
    // away here.
    if (!when.isValid())
        return std::nullopt;
    return when;
}

void requireFileDatabase(const QString &pathOrUri) {
    if (pathOrUri.startsWith(QLatin1String("postgres://")) || pathOrUri.startsWith(QLatin1String("postgresql://")))
        throw Error(QStringLiteral("Резервное копирование пока недоступно для базы данных на сервере"));
}

RowCounts rowCounts(Database &db) {
    return filedb::rowCounts(db);
}

RowCounts rowCounts(const QString &path) {
    return filedb::rowCounts(path);
}

QString describePracticeCounts(const RowCounts &counts) {
    // The money first, as a practice looks for it, then the rest; a table
    // not named here (one added later with a caption) comes after them.
    static const QStringList order{
        QStringLiteral("main"),   QStringLiteral("bills"),    QStringLiteral("clients"),
        QStringLiteral("job_ex"), QStringLiteral("document"), QStringLiteral("cliens_ref_jobs"),
        QStringLiteral("task"),   QStringLiteral("lawyers"),  QStringLiteral("correspondence")};
    std::vector<std::pair<qsizetype, QString>> parts;
    for (const auto &[table, n] : counts) {
        const QString caption = history::tableCaption(table);
        // A caption equal to the table's name means the table has none, which is how the program's
        // internal tables drop out.
        if (caption == table)
            continue;
        const qsizetype at = order.indexOf(table.toLower());
        // Tables missing from the list share the key 9, one past its last index, and the stable
        // sort keeps them in their incoming order. Given bills and main, the keys are 1 and 0, so
        // main comes first.
        parts.emplace_back(at < 0 ? order.size() : at, QStringLiteral("%1: %2").arg(caption).arg(n));
    }
    std::stable_sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &p : parts)
        out << p.second;
    return out.join(QStringLiteral(", "));
}

QString sizeText(qint64 bytes) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (bytes < 1024)
        return QStringLiteral("%1 байт").arg(bytes);
    static const char *const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // 3221225472 bytes start as 3145728 КБ, become 3072 МБ and then 3, shown as "3,0 ГБ". The
    // bound on unit keeps the index inside the table, so larger sizes stay in ТБ.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(russian.toString(value, 'f', 1), QString::fromUtf8(units[unit]));
}

QString integrityProblems(const QString &path, bool quick, const Progress &progress) {
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Файл не найден: %1").arg(path));
    const QStringList lines = filedb::integrityCheck(
        path, quick, progress ? std::function<void()>([&] { progress(kStageCheck, -1); }) : std::function<void()>());
    // SQLite answers a passed check with the single row "ok"; fault descriptions come back as rows
    // of their own.
    if (lines == QStringList{QStringLiteral("ok")})
        return {};
    return lines.join(QLatin1Char('\n'));
}

void onlineBackup(Database &source, const QString &target, const Progress &progress) {
    filedb::onlineBackup(source, target,
                         progress ? std::function<void(double)>([&](double done) { progress(kStageCopy, done); })
                                  : std::function<void(double)>());
}

CopyResult copyDatabase(Database &source, const QString &folder, const QDateTime &when, const Progress &progress,
                        bool byHand) {
    requireFileDatabase(source.path());
    if (!source.isOpen())
        throw Error(QStringLiteral("The database is not open"));
    if (!platform::makePrivateFolder(folder))
        throw Error(QStringLiteral("Не удалось создать папку резервных копий: %1").arg(folder));
    const QString target = QDir(folder).filePath(copyFileName(when, byHand));
    if (QFileInfo::exists(target))
        throw Error(QStringLiteral("Копия уже существует: %1").arg(target));
    // With ".part" at the end the name fits neither listCopies() nor copyTime(), so an unfinished
    // copy is not offered or rotated. A leftover of the same name is removed first.
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    CopyResult result;
    try {
        platform::createPrivateFile(temp);
        onlineBackup(source, temp, progress);
        // The source's rows at the end of the copy: writes of this
        // connection reach the copy as they happen, and no other thread uses
        // it, so nothing can come between.
        const RowCounts sourceCounts = filedb::rowCounts(source);
        if (copyTamper())
            copyTamper()(temp);
        if (progress)
            progress(kStageCheck, -1);
        // The full check, not the quick one: it also compares the indexes with their tables.
        const QString problems = integrityProblems(temp, false, progress);
        if (!problems.isEmpty())
            throw Error(QStringLiteral("Резервная копия не прошла проверку целостности:\n%1").arg(problems));
        result.counts = filedb::rowCounts(temp);
        // A sound file can still lack rows, which the integrity check would not notice; comparing
        // the counts table by table does.
        if (result.counts != sourceCounts)
            throw Error(QStringLiteral("Число строк в копии не совпадает с базой данных.\nБаза: %1\nКопия: %2")
                            .arg(describeCounts(sourceCounts), describeCounts(result.counts)));
        // The data must be on the disk before the name is. In the other order a power cut could
        // leave a finished name on an incomplete file.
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
    // copyTime() accepts both endings, so this suffix alone keeps file copies and server dumps
    // apart.
    const QLatin1String suffix(kind == CopyKind::File ? ".db" : ".dump");
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files)) {
        if (!fi.fileName().endsWith(suffix))
            continue;
        if (const auto when = copyTime(fi.fileName()))
            out.push_back({fi.absoluteFilePath(), *when, fi.size(), copyMadeByHand(fi.fileName())});
    }
    std::sort(out.begin(), out.end(), [](const CopyInfo &a, const CopyInfo &b) { return a.when > b.when; });
    return out;
}

QStringList rotateCopies(const QString &folder, const RotationPolicy &policy, CopyKind kind, const QDateTime &now) {
    const std::vector<CopyInfo> copies = listCopies(folder, kind);
    std::vector<QDateTime> times;
    for (const CopyInfo &c : copies)
        if (!c.byHand)
            times.push_back(c.when);
    // The policy sees times, not files, and only those of automatic copies, so copies made by hand
    // use up none of its places.
    const std::vector<QDateTime> drop = copiesToDelete(times, policy, now);
    QStringList removed;
    for (const CopyInfo &c : copies) {
        // Copies made before copies were private become so as they are
        // rotated.
        platform::makePrivate(c.path);
        if (kind == CopyKind::ServerDump)
            platform::makePrivate(c.path + QStringLiteral(".rows"));
        // byHand is tested again because the match goes by time: a manual and an automatic copy of
        // the same second have different names but equal `when`, and the manual one would be
        // deleted with the other. A file that cannot be removed is left out of the result and
        // keeps its rows file.
        if (!c.byHand && std::find(drop.begin(), drop.end(), c.when) != drop.end() && QFile::remove(c.path)) {
            removed << c.path;
            // A server copy's rows per table go with it.
            if (kind == CopyKind::ServerDump)
                QFile::remove(c.path + QStringLiteral(".rows"));
        }
    }
    return removed;
}

std::vector<CopyInfo> listBeforeRestoreCopies(const QString &folder, const QString &base, const QString &suffix) {
    std::vector<CopyInfo> out;
    // QDir takes an empty path as the current directory, which would list unrelated files.
    if (folder.isEmpty())
        return out;
    // Must agree with beforeRestorePath(), which puts a space between date and time where
    // copyFileName() has an underscore. The base name and suffix are escaped because a dot or
    // bracket in them would otherwise act as pattern syntax.
    const QRegularExpression re(
        QStringLiteral("^%1 \\(до восстановления (\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2})\\)%2$")
            .arg(QRegularExpression::escape(base),
                 suffix.isEmpty() ? QString() : QRegularExpression::escape(QLatin1Char('.') + suffix)));
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch m = re.match(fi.fileName());
        if (!m.hasMatch())
            continue;
        const QDateTime when = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd HH-mm-ss"));
        if (when.isValid())
            out.push_back({fi.absoluteFilePath(), when, fi.size(), false, true});
    }
    std::sort(out.begin(), out.end(), [](const CopyInfo &a, const CopyInfo &b) { return a.when > b.when; });
    return out;
}

void removeCopy(const CopyInfo &copy) {
    QFile f(copy.path);
    // The dump goes first: if it cannot be removed, the throw leaves its rows file beside it.
    if (!f.remove())
        throw Error(QStringLiteral("Не удалось удалить копию %1: %2").arg(copy.path, f.errorString()));
    // A server dump's rows per table go with it.
    if (copy.path.endsWith(QLatin1String(".dump")))
        QFile::remove(copy.path + QStringLiteral(".rows"));
}

QString beforeRestorePath(const QString &databasePath, const QDateTime &when) {
    const QFileInfo fi(databasePath);
    const QString suffix = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    // Only the last suffix is split off: "my.data.db" becomes "my.data (до восстановления
    // 2024-03-05 14-07-09).db".
    return fi.dir().filePath(
        QStringLiteral("%1 (до восстановления %2)%3")
            .arg(fi.completeBaseName(), when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")), suffix));
}

QString restoreCopy(const QString &copyPath, const QString &databasePath, const QDateTime &when) {
    // The check `vendrake-db check` makes: sound, and the program's tables
    // with every column.
    const Verdict verdict = checkDatabaseFile(copyPath);
    if (!verdict.ok)
        throw Error(
            QStringLiteral("Копия %1 не прошла проверку, восстановление отменено: %2").arg(copyPath, verdict.problem));
    // Lies in the database's own folder, so the final rename stays within one file system and
    // replaces the file in one step.
    const QString temp = databasePath + QStringLiteral(".restore-part");
    QFile::remove(temp);
    platform::copyFileSynced(copyPath, temp);
    QString kept;
    try {
        // The first check read the copy where it lay; this one reads the bytes that will become
        // the database.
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
                // SQLite finds a journal by the database's name plus this ending, so the journal
                // must take the kept file's full name to go on belonging to it.
                const QString s = databasePath + QLatin1String(side);
                if (QFileInfo::exists(s) && !QFile::rename(s, kept + QLatin1String(side)))
                    throw Error(QStringLiteral("Не удалось перенести файл %1").arg(s));
            }
        }
        // Until here databasePath still names the old file. Where a hard link was made, the rename
        // takes away one of its two names and the data stays under `kept`.
        platform::renameInto(temp, databasePath);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return kept;
}

HealthReport headerHealth(const QString &path) {
    const QFileInfo fi(path);
    if (!fi.exists())
        return {FileHealth::Missing, {}};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {FileHealth::Damaged, f.errorString()};
    const QByteArray head = f.read(16);
    f.close();
    // The length 16 takes in the closing zero byte of SQLite's header. An empty or shorter file
    // fails the comparison too and counts as NotADatabase.
    if (head != QByteArray("SQLite format 3\0", 16))
        return {FileHealth::NotADatabase, QStringLiteral("файл не является базой данных SQLite")};
    return {FileHealth::Sound, {}};
}

HealthReport checkHealth(const QString &path) {
    const HealthReport head = headerHealth(path);
    // A file with a foreign header is reported as such before the engine sees it, and so is not
    // called Damaged.
    if (head.health != FileHealth::Sound)
        return head;
    try {
        const QString problems = integrityProblems(path, true);
        if (!problems.isEmpty())
            return {FileHealth::Damaged, problems};
    } catch (const Error &e) {
        // An Error from the check becomes a finding, so the caller gets a report for an unreadable
        // file as well.
        return {FileHealth::Damaged, e.message()};
    }
    return {FileHealth::Sound, {}};
}

QString newestGoodCopy(const QString &folder) {
    // Goes from the newest copy back and stops at the first that passes the full check, so the
    // time taken grows with each bad copy. One that cannot be opened is passed over like a damaged
    // one. Copies made by hand count; files kept by a restore do not, as their names do not fit.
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
    // The last field read below starts at byte 28 and is 4 bytes long, so 32 bytes are needed.
    if (head.size() < 32)
        return {};
    auto be32 = [&](int at) {
        // SQLite stores header numbers with the high byte first: 00 00 01 02 is 258. The cast to
        // quint8 keeps a byte of 0x80 or more from being widened as a negative number.
        return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16) |
               (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
    };
    // A change counter of 258 and 40 pages of 4096 bytes give "258:40:163840".
    return QStringLiteral("%1:%2:%3").arg(be32(24)).arg(be32(28)).arg(f.size());
}

QString closedFileMark(const QString &path) {
    // A missing file has size 0 here, so an absent and an empty journal are treated alike. "-shm"
    // is not looked at: it is an index to the log and holds no data of its own.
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
    // The test for an empty mark is needed: closedFileMark() is also empty for an unreadable file,
    // and two empty marks would pass as an unchanged file.
    return cleanEndMark.isEmpty() || closedFileMark(path) != cleanEndMark;
}

bool copyDueOnExit(const std::optional<QDateTime> &lastCopy, const QDateTime &now, const QString &lastMark,
                   const QString &currentMark) {
    // Calendar days count, not hours: after a copy at 23:50, a run ending at 00:10 may make
    // another if the content changed.
    if (lastCopy && lastCopy->date() == now.date())
        return false;
    // An empty mark means the file could not be read, so a change cannot be ruled out and the copy
    // is due.
    return currentMark.isEmpty() || currentMark != lastMark;
}

void testing::setCopyTamper(std::function<void(const QString &copyPath)> tamper) {
    // An empty function switches the hook off again, since copyDatabase() tests it before the
    // call.
    copyTamper() = std::move(tamper);
}

} // namespace vd::backup
