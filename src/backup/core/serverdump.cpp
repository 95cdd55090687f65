#include "serverdump.h"

#include "data/database.h"
#include "data/error.h"
#include "data/schema.h"
#include "data/sqltext.h"
#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QVersionNumber>

#include <libpq-fe.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace vd::backup {

const QString kCancelledMessage = QStringLiteral("Резервное копирование отменено: копия не создана");

namespace {

const QString kStageDump = QStringLiteral("Выгрузка базы данных с сервера (pg_dump)…");
const QString kStageList = QStringLiteral("Проверка копии: оглавление…");
const QString kStageRows = QStringLiteral("Проверка копии: строки таблиц…");
const QString kStageRestore = QStringLiteral("Восстановление базы данных на сервере (pg_restore)…");

std::function<void(const ChildCall &)> &childObserver() {
    static std::function<void(const ChildCall &)> observer;
    return observer;
}

std::optional<ToolSearch> &toolSearchOverride() {
    static std::optional<ToolSearch> search;
    return search;
}

struct FreeOptions {
    void operator()(PQconninfoOption *o) const { PQconninfoFree(o); }
};

// The options a URI sets, by libpq keyword, with their environment variable.
struct UriOption {
    QByteArray keyword;
    QByteArray envvar;
    QString value;
};

std::vector<UriOption> uriOptions(const QString &uri) {
    char *error = nullptr;
    std::unique_ptr<PQconninfoOption, FreeOptions> options(PQconninfoParse(uri.toUtf8().constData(), &error));
    if (!options) {
        const QString why = error ? QString::fromUtf8(error).trimmed() : QString();
        PQfreemem(error);
        throw Error(QStringLiteral("Неверный адрес сервера: %1").arg(why));
    }
    std::vector<UriOption> out;
    for (PQconninfoOption *o = options.get(); o->keyword; ++o)
        if (o->val && *o->val)
            out.push_back({o->keyword, o->envvar ? QByteArray(o->envvar) : QByteArray(), QString::fromUtf8(o->val)});
    return out;
}

// A value in a libpq keyword/value connection string.
QString conninfoValue(const QString &v) {
    QString s = v;
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The host and port arguments alone: what the client programs need to pick
// their version when they read a file and connect to nothing.
QStringList hostArguments(const QString &uri) {
    QStringList args;
    for (const UriOption &o : uriOptions(uri)) {
        if (o.keyword == "host")
            args << QStringLiteral("--host=") + o.value;
        else if (o.keyword == "port")
            args << QStringLiteral("--port=") + o.value;
    }
    return args;
}

// The result of a child program that ran to its end.
struct ChildEnd {
    int exitCode = -1;
    bool crashed = false;
    QString errors; // its standard error
};

// Runs a child program to its end, reporting progress and stopping it when
// cancelled; `onOutput` receives its standard output as it comes.
ChildEnd runChild(const ChildCall &call, const QString &stage, const Progress &progress, const Cancelled &cancelled,
                  const std::function<void(const QByteArray &)> &onOutput = {}) {
    if (childObserver())
        childObserver()(call);
    QProcess p;
    p.setProgram(call.program);
    p.setArguments(call.arguments);
    p.setProcessEnvironment(call.environment);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!onOutput)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(-1))
        throw Error(QStringLiteral("Не удалось запустить %1: %2").arg(call.program, p.errorString()));
    QByteArray errors;
    while (true) {
        const bool running = p.state() != QProcess::NotRunning;
        if (running)
            p.waitForReadyRead(100);
        if (onOutput) {
            const QByteArray chunk = p.readAllStandardOutput();
            if (!chunk.isEmpty())
                onOutput(chunk);
        }
        errors += p.readAllStandardError();
        if (!running)
            break;
        if (progress)
            progress(stage, -1);
        if (cancelled && cancelled()) {
            p.kill();
            p.waitForFinished(-1);
            throw Error(kCancelledMessage);
        }
    }
    errors += p.readAllStandardError();
    ChildEnd end;
    end.crashed = p.exitStatus() != QProcess::NormalExit;
    end.exitCode = p.exitCode();
    end.errors = QString::fromLocal8Bit(errors).trimmed();
    return end;
}

void requireSuccess(const ChildEnd &end, const QString &what) {
    if (end.crashed || end.exitCode != 0)
        throw Error(QStringLiteral("%1 завершилась с ошибкой:\n%2")
                        .arg(what, end.errors.isEmpty() ? QStringLiteral("код %1").arg(end.exitCode) : end.errors));
}

struct Tools {
    QString pgDump;
    QString pgRestore;
};

bool executable(const QString &path) {
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}

// pg_dump and pg_restore from one folder, able to read a server of
// `serverMajor` (pg_dump refuses a server newer than itself).
Tools findTools(const QString &uri, int serverMajor) {
    const ToolSearch search = toolSearchOverride() ? *toolSearchOverride() : defaultToolSearch();
    QStringList tooOld;
    const QStringList dirs = search.pathDirs + search.fallbackDirs;
    for (const QString &dir : dirs) {
        const QString dump = QDir(dir).filePath(QStringLiteral("pg_dump"));
        const QString restore = QDir(dir).filePath(QStringLiteral("pg_restore"));
        if (!executable(dump) || !executable(restore))
            continue;
        // Asked with the host and port it will be given: Debian's wrapper
        // picks its version by them.
        ChildCall version = clientCall(dump, uri, {}, {});
        version.arguments = QStringList{QStringLiteral("--version")} + hostArguments(uri);
        const int major = toolMajorVersion(version);
        if (major >= serverMajor)
            return {dump, restore};
        tooOld << QStringLiteral("%1 (версия %2)").arg(dump).arg(major);
    }
    if (!tooOld.isEmpty())
        throw Error(QStringLiteral("Найденная программа pg_dump слишком старая для сервера PostgreSQL %1: %2.\n"
                                   "Установите клиент PostgreSQL версии %1 или новее (пакет postgresql-client-%1).")
                        .arg(serverMajor)
                        .arg(tooOld.join(QStringLiteral(", "))));
    throw Error(QStringLiteral("Программа pg_dump не найдена: копии базы данных на сервере делает pg_dump.\n"
                               "Установите клиент PostgreSQL (пакет postgresql-client) или добавьте папку с pg_dump "
                               "и pg_restore в переменную PATH."));
}

// The rows of every table of the server database (schema "public" by the
// table's name alone, others as "schema.table"), in name order.
RowCounts serverCounts(Database &db) {
    QStringList names;
    std::vector<std::pair<QString, QString>> tables;
    {
        Statement st(db,
                     QStringLiteral("select schemaname, tablename from pg_catalog.pg_tables where schemaname not in "
                                    "('pg_catalog', 'information_schema') order by schemaname, tablename"));
        while (st.step())
            tables.emplace_back(st.text(0), st.text(1));
    }
    RowCounts counts;
    for (const auto &[schema, table] : tables) {
        const QString qualified = quoteIdentifier(schema) + QLatin1Char('.') + quoteIdentifier(table);
        const qint64 n = db.scalar(QStringLiteral("select count(*) from ") + qualified).toLongLong();
        counts.emplace_back(schema == QLatin1String("public") ? table : schema + QLatin1Char('.') + table, n);
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

// Reads the rows per table from pg_restore's SQL text: every line between
// "COPY name (...) FROM stdin;" and "\." is one row.
class CopyRowCounter {
public:
    void feed(const QByteArray &chunk) {
        m_pending += chunk;
        qsizetype start = 0;
        for (qsizetype nl = m_pending.indexOf('\n'); nl >= 0; nl = m_pending.indexOf('\n', start)) {
            line(QByteArrayView(m_pending).sliced(start, nl - start));
            start = nl + 1;
        }
        m_pending.remove(0, start);
    }
    RowCounts counts() const {
        RowCounts out(m_counts.begin(), m_counts.end());
        std::sort(out.begin(), out.end());
        return out;
    }
    bool inCopy() const { return m_table.has_value(); }

private:
    void line(QByteArrayView l) {
        if (m_table) {
            if (l == "\\.")
                m_table.reset();
            else
                ++m_counts[*m_table];
            return;
        }
        if (l.startsWith("COPY ") && l.endsWith("FROM stdin;")) {
            m_table = tableName(QString::fromUtf8(l.sliced(5)));
            m_counts.emplace(*m_table, 0);
        }
    }
    // The table a COPY line names: schema and table, each plain or quoted.
    static QString tableName(const QString &text) {
        QStringList parts;
        qsizetype i = 0;
        while (i < text.size()) {
            QString part;
            if (text[i] == QLatin1Char('"')) {
                ++i;
                while (i < text.size()) {
                    if (text[i] == QLatin1Char('"')) {
                        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                            part += QLatin1Char('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    part += text[i++];
                }
            } else {
                while (i < text.size() && text[i] != QLatin1Char('.') && text[i] != QLatin1Char(' '))
                    part += text[i++];
            }
            parts << part;
            if (i < text.size() && text[i] == QLatin1Char('.')) {
                ++i;
                continue;
            }
            break;
        }
        if (parts.size() == 2 && parts[0] == QLatin1String("public"))
            return parts[1];
        return parts.join(QLatin1Char('.'));
    }

    QByteArray m_pending;
    std::optional<QString> m_table;
    std::map<QString, qint64> m_counts;
};

// The dump is readable by pg_restore (its table of contents lists) and its
// data holds exactly `expected` rows per table.
void verifyDump(const QString &path, const Tools &tools, const QString &uri, const RowCounts &expected,
                const Progress &progress, const Cancelled &cancelled) {
    ChildCall list{tools.pgRestore, hostArguments(uri) + QStringList{QStringLiteral("--list"), path},
                   QProcessEnvironment::systemEnvironment()};
    QByteArray toc;
    requireSuccess(runChild(list, kStageList, progress, cancelled, [&](const QByteArray &b) { toc += b; }),
                   QStringLiteral("Проверка копии (pg_restore --list)"));
    if (!toc.contains(" TABLE DATA "))
        throw Error(QStringLiteral("Копия не содержит данных таблиц"));
    ChildCall rows{tools.pgRestore,
                   hostArguments(uri) + QStringList{QStringLiteral("--data-only"), QStringLiteral("--file=-"), path},
                   QProcessEnvironment::systemEnvironment()};
    CopyRowCounter counter;
    requireSuccess(runChild(rows, kStageRows, progress, cancelled, [&](const QByteArray &b) { counter.feed(b); }),
                   QStringLiteral("Проверка копии (pg_restore)"));
    if (counter.inCopy())
        throw Error(QStringLiteral("Данные таблицы в копии оборваны"));
    const RowCounts found = counter.counts();
    if (found != expected)
        throw Error(QStringLiteral("Число строк в копии не совпадает с базой данных.\nБаза: %1\nКопия: %2")
                        .arg(describeCounts(expected), describeCounts(found)));
}

QByteArray countsJson(const RowCounts &counts) {
    QJsonObject rows;
    for (const auto &[table, n] : counts)
        rows.insert(table, double(n));
    return QJsonDocument(QJsonObject{{QStringLiteral("rows"), rows}}).toJson(QJsonDocument::Indented);
}

// Puts a flushed dump in place under its final name with its rows file
// beside it: the rows file first, then the rename; a failure removes both
// and leaves no dump.
void publishDump(const QString &temp, const QString &target, const QByteArray &rows) {
    bool rowsWritten = false;
    try {
        platform::writeFileAtomically(rowsFilePath(target), rows);
        rowsWritten = true;
        platform::renameInto(temp, target);
    } catch (...) {
        QFile::remove(temp);
        if (rowsWritten && !QFileInfo::exists(target))
            QFile::remove(rowsFilePath(target));
        throw;
    }
}

// A connection for the dump's own queries (never the program's, which may
// be inside an edit).
std::unique_ptr<Database> connect(const QString &uri, const QString &password) {
    auto db = std::make_unique<Database>();
    db->setPassword(password);
    db->open(uri);
    return db;
}

int serverMajor(Database &db) {
    return db.scalar(QStringLiteral("select current_setting('server_version_num')::int")).toInt() / 10000;
}

} // namespace

QString dumpFileName(const QDateTime &when) {
    return QStringLiteral("Vendrake-%1.dump").arg(when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
}

QString rowsFilePath(const QString &dumpPath) {
    return dumpPath + QStringLiteral(".rows");
}

RowCounts dumpRowCounts(const QString &dumpPath) {
    QFile f(rowsFilePath(dumpPath));
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("нет файла с числом строк (%1)").arg(f.fileName()));
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    const QJsonValue rows = doc.object().value(QStringLiteral("rows"));
    if (!rows.isObject())
        throw Error(QStringLiteral("файл с числом строк не читается (%1)").arg(f.fileName()));
    RowCounts counts;
    const QJsonObject o = rows.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        counts.emplace_back(it.key(), qint64(it.value().toDouble()));
    std::sort(counts.begin(), counts.end());
    return counts;
}

RowCounts copyRowCounts(const QString &copyPath) {
    return copyPath.endsWith(QLatin1String(".dump")) ? dumpRowCounts(copyPath) : rowCounts(copyPath);
}

ToolSearch defaultToolSearch() {
    ToolSearch s;
    for (const QString &dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        s.pathDirs << dir;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    std::vector<std::pair<QVersionNumber, QString>> versions;
    for (const QString &v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        versions.emplace_back(QVersionNumber::fromString(v), root.filePath(v + QStringLiteral("/bin")));
    std::sort(versions.begin(), versions.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[version, dir] : versions)
        s.fallbackDirs << dir;
    return s;
}

ChildCall clientCall(const QString &program, const QString &uri, const QString &password, const QStringList &extra) {
    ChildCall call;
    call.program = program;
    call.environment = QProcessEnvironment::systemEnvironment();
    QString database;
    QStringList more; // options without an environment variable
    for (const UriOption &o : uriOptions(uri)) {
        if (o.keyword == "password")
            throw Error(QStringLiteral("Адрес сервера не должен содержать пароль"));
        if (o.keyword == "host")
            call.arguments << QStringLiteral("--host=") + o.value;
        else if (o.keyword == "port")
            call.arguments << QStringLiteral("--port=") + o.value;
        else if (o.keyword == "user")
            call.arguments << QStringLiteral("--username=") + o.value;
        else if (o.keyword == "dbname")
            database = o.value;
        else if (!o.envvar.isEmpty())
            call.environment.insert(QString::fromLatin1(o.envvar), o.value);
        else
            more << QString::fromLatin1(o.keyword) + QLatin1Char('=') + conninfoValue(o.value);
    }
    if (!more.isEmpty()) {
        if (!database.isEmpty())
            more.prepend(QStringLiteral("dbname=") + conninfoValue(database));
        call.arguments << QStringLiteral("--dbname=") + more.join(QLatin1Char(' '));
    } else if (!database.isEmpty()) {
        call.arguments << QStringLiteral("--dbname=") + database;
    }
    // The child never asks on a terminal; the password the program holds
    // reaches this child alone, through its environment.
    call.arguments << QStringLiteral("--no-password");
    call.environment.remove(QStringLiteral("PGPASSWORD"));
    if (!password.isEmpty())
        call.environment.insert(QStringLiteral("PGPASSWORD"), password);
    call.arguments << extra;
    return call;
}

int toolMajorVersion(const ChildCall &versionCall) {
    QByteArray out;
    try {
        const ChildEnd end = runChild(versionCall, {}, {}, {}, [&](const QByteArray &b) { out += b; });
        if (end.crashed || end.exitCode != 0)
            return 0;
    } catch (const Error &) {
        return 0;
    }
    static const QRegularExpression re(QStringLiteral("\\)\\s+(\\d+)"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

DumpResult dumpServer(const QString &uri, const QString &password, const QString &folder, const QDateTime &when,
                      const Progress &progress, const Cancelled &cancelled, const QString &fileName) {
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку резервных копий: %1").arg(folder));
    const QString target = QDir(folder).filePath(fileName.isEmpty() ? dumpFileName(when) : fileName);
    if (QFileInfo::exists(target))
        throw Error(QStringLiteral("Копия уже существует: %1").arg(target));
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    DumpResult result;
    try {
        std::unique_ptr<Database> db = connect(uri, password);
        const Tools tools = findTools(uri, serverMajor(*db));
        // The counts and the dump read one snapshot: exported by this
        // transaction, which stays open until pg_dump has taken it up.
        db->exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        const QString snapshot = db->scalar(QStringLiteral("select pg_catalog.pg_export_snapshot()")).toString();
        result.counts = serverCounts(*db);
        const ChildCall dump = clientCall(tools.pgDump, uri, password,
                                          {QStringLiteral("--format=custom"), QStringLiteral("--snapshot=") + snapshot,
                                           QStringLiteral("--file=") + temp});
        requireSuccess(runChild(dump, kStageDump, progress, cancelled), QStringLiteral("Программа pg_dump"));
        db->exec(QStringLiteral("COMMIT"));
        db.reset();
        if (!QFileInfo(temp).isFile())
            throw Error(QStringLiteral("pg_dump не создал файл копии"));
        verifyDump(temp, tools, uri, result.counts, progress, cancelled);
        platform::syncFile(temp);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    publishDump(temp, target, countsJson(result.counts));
    result.path = target;
    result.bytes = QFileInfo(target).size();
    return result;
}

QString copyDumpInto(const QString &dumpPath, const QString &folder) {
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Не удалось создать папку резервных копий: %1").arg(folder));
    const QString target = QDir(folder).filePath(QFileInfo(dumpPath).fileName());
    if (QFileInfo::exists(target))
        throw Error(QStringLiteral("Копия уже существует: %1").arg(target));
    const QByteArray rows = [&] {
        QFile f(rowsFilePath(dumpPath));
        if (!f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("%1: %2").arg(f.fileName(), f.errorString()));
        return f.readAll();
    }();
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    platform::copyFileSynced(dumpPath, temp);
    publishDump(temp, target, rows);
    return target;
}

QString serverDisplayName(const QString &uri) {
    QString host, port, database;
    try {
        for (const UriOption &o : uriOptions(uri)) {
            if (o.keyword == "host")
                host = o.value;
            else if (o.keyword == "port")
                port = o.value;
            else if (o.keyword == "dbname")
                database = o.value;
        }
    } catch (const Error &) {
        return uri;
    }
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    if (!port.isEmpty())
        host += QLatin1Char(':') + port;
    return QStringLiteral("«%1» на сервере %2").arg(database, host);
}

void checkDump(const QString &dumpPath, const QString &uri, const QString &password, const Progress &progress,
               const Cancelled &cancelled) {
    const RowCounts expected = dumpRowCounts(dumpPath);
    std::unique_ptr<Database> db = connect(uri, password);
    const Tools tools = findTools(uri, serverMajor(*db));
    db.reset();
    verifyDump(dumpPath, tools, uri, expected, progress, cancelled);
}

QString beforeRestoreDumpName(const QDateTime &when) {
    return QStringLiteral("Vendrake (до восстановления %1).dump")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
}

namespace {

QString restoreServerSteps(const QString &dumpPath, const QString &uri, const QString &password, const QString &folder,
                           const QDateTime &when, const Progress &progress, const Cancelled &cancelled) {
    const RowCounts expected = dumpRowCounts(dumpPath);
    Tools tools;
    {
        std::unique_ptr<Database> db = connect(uri, password);
        tools = findTools(uri, serverMajor(*db));
    }
    try {
        verifyDump(dumpPath, tools, uri, expected, progress, cancelled);
    } catch (const Error &e) {
        if (e.message() == kCancelledMessage)
            throw;
        throw Error(
            QStringLiteral("Копия %1 не прошла проверку, восстановление отменено:\n%2").arg(dumpPath, e.message()));
    }
    const QString before =
        dumpServer(uri, password, folder, when, progress, cancelled, beforeRestoreDumpName(when)).path;
    // One transaction: every object is dropped and made again from the copy,
    // or, on any error, nothing changes. A workstation holding a lock on a
    // table makes the restore fail after half a minute instead of waiting
    // for ever.
    ChildCall restore =
        clientCall(tools.pgRestore, uri, password,
                   {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                    QStringLiteral("--exit-on-error"), dumpPath});
    const QString options = restore.environment.value(QStringLiteral("PGOPTIONS"));
    restore.environment.insert(QStringLiteral("PGOPTIONS"),
                               (options + QStringLiteral(" -c lock_timeout=30s")).trimmed());
    try {
        requireSuccess(runChild(restore, kStageRestore, progress, cancelled), QStringLiteral("Программа pg_restore"));
    } catch (const Error &e) {
        if (e.message() == kCancelledMessage)
            throw;
        throw Error(QStringLiteral("%1\n\nДанные на сервере не изменены. Копия перед восстановлением: %2")
                        .arg(e.message(), before));
    }
    std::unique_ptr<Database> db = connect(uri, password);
    const RowCounts restored = serverCounts(*db);
    // The other workstations read every table again (on both channels: a
    // table's name alone names no rows).
    for (const auto &[table, n] : restored)
        for (const char *channel : {kChangeChannel, kRowChangeChannel})
            db->scalar(QStringLiteral("select pg_catalog.pg_notify(?, ?)"), {QString::fromLatin1(channel), table});
    if (restored != expected)
        throw Error(QStringLiteral("После восстановления число строк не совпадает с копией.\nКопия: %1\nСервер: %2\n"
                                   "Копия перед восстановлением: %3")
                        .arg(describeCounts(expected), describeCounts(restored), before));
    return before;
}

} // namespace

QString restoreServer(const QString &dumpPath, const QString &uri, const QString &password, const QString &folder,
                      const QDateTime &when, const Progress &progress, const Cancelled &cancelled) {
    try {
        return restoreServerSteps(dumpPath, uri, password, folder, when, progress, cancelled);
    } catch (const Error &e) {
        if (e.message() == kCancelledMessage)
            throw Error(QStringLiteral("Восстановление отменено: данные на сервере не изменены"));
        throw;
    }
}

QString serverContentMark(Database &db) {
    try {
        const QString writes =
            db.scalar(QStringLiteral("select coalesce(sum(n_tup_ins + n_tup_upd + n_tup_del), 0)::text from "
                                     "pg_catalog.pg_stat_user_tables"))
                .toString();
        const QString reset =
            db.scalar(QStringLiteral("select coalesce(stats_reset::text, '') from "
                                     "pg_catalog.pg_stat_database where datname = current_database()"))
                .toString();
        return QStringLiteral("%1|%2|%3").arg(db.path(), writes, reset);
    } catch (const Error &) {
        return {};
    }
}

void testing::setChildObserver(std::function<void(const ChildCall &)> observer) {
    childObserver() = std::move(observer);
}

void testing::setToolSearch(std::optional<ToolSearch> search) {
    toolSearchOverride() = std::move(search);
}

} // namespace vd::backup
