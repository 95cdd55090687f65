#include "serverdump.h"

#include "data/database.h"
#include "data/error.h"
#include "data/pgengine.h"
#include "data/pgsession.h"
#include "data/schema.h"
#include "data/seed.h"
#include "data/sqltext.h"
#include "data/upgrade.h"
#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QVersionNumber>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <utility>

namespace vd::backup {

const QString kCancelledMessage = QStringLiteral("Резервное копирование отменено: копия не создана");

namespace {

const QString kStageDump = QStringLiteral("Выгрузка базы данных с сервера (pg_dump)…");
const QString kStageList = QStringLiteral("Проверка копии: оглавление…");
const QString kStageRows = QStringLiteral("Проверка копии: строки таблиц…");
const QString kStageRestore = QStringLiteral("Восстановление базы данных на сервере (pg_restore)…");

// The tables whose rows are the server's own, not the practice's data: who
// signs in (each a login role of the server) and the names of the
// program's roles of this database. A restore keeps them as they are: a
// copy's people would be logins and rights of whoever made the copy.
const QStringList kServerOwnTables{QStringLiteral("people"), QStringLiteral("vendrake_roles")};

std::function<void(const ChildCall &)> &childObserver() {
    static std::function<void(const ChildCall &)> observer;
    return observer;
}

std::optional<ToolSearch> &toolSearchOverride() {
    static std::optional<ToolSearch> search;
    return search;
}

using UriOption = ServerUriOption;

std::vector<UriOption> uriOptions(const QString &uri) {
    return serverUriOptions(uri);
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

using Session = ServerSession;

int serverMajor(Session &s) {
    return s.value(QStringLiteral("select current_setting('server_version_num')")).toInt() / 10000;
}

// The name a count or a COPY gives a table: the name alone in schema
// "public", else "schema.table".
QString countedName(const QString &schema, const QString &table) {
    return schema == QLatin1String("public") ? table : schema + QLatin1Char('.') + table;
}

// The rows of every table that holds rows (plain tables and partitions, not
// the partitioned parents, whose rows pg_dump writes under their
// partitions), in name order.
RowCounts serverCounts(Session &s) {
    const std::vector<QStringList> tables = s.rows(QStringLiteral(
        "select n.nspname, c.relname from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = "
        "c.relnamespace where c.relkind = 'r' and n.nspname not in ('pg_catalog', 'information_schema') and "
        "n.nspname not like 'pg\\_toast%' and n.nspname not like 'pg\\_temp\\_%' order by 1, 2"));
    RowCounts counts;
    for (const QStringList &row : tables) {
        const QString &schema = row[0];
        const QString &table = row[1];
        const qint64 n = s.value(QStringLiteral("select count(*) from ") + quoteIdentifier(schema) + QLatin1Char('.') +
                                 quoteIdentifier(table))
                             .toLongLong();
        counts.emplace_back(countedName(schema, table), n);
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

// Reads a list of names, each plain or double-quoted, separated by
// `separator` (then blanks), from text[i]; stops at anything else.
QStringList readNames(const QString &text, qsizetype &i, QChar separator) {
    QStringList parts;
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
            while (i < text.size() && text[i] != separator && text[i] != QLatin1Char(' ') &&
                   text[i] != QLatin1Char(')'))
                part += text[i++];
        }
        parts << part;
        if (i < text.size() && text[i] == separator) {
            ++i;
            while (i < text.size() && text[i] == QLatin1Char(' '))
                ++i;
            continue;
        }
        break;
    }
    return parts;
}

// A "COPY schema.table (col, …) FROM stdin;" line of pg_restore's text.
struct CopyHeader {
    QString schema;
    QString table;
    QStringList columns;
};
std::optional<CopyHeader> copyHeader(QByteArrayView line) {
    if (!line.startsWith("COPY ") || !line.endsWith(" FROM stdin;"))
        return std::nullopt;
    const QString text = QString::fromUtf8(line.sliced(5));
    qsizetype i = 0;
    const QStringList name = readNames(text, i, QLatin1Char('.'));
    CopyHeader h;
    h.table = name.value(name.size() - 1);
    h.schema = name.size() == 2 ? name[0] : QStringLiteral("public");
    if (name.isEmpty() || name.size() > 2)
        return std::nullopt;
    if (text.mid(i, 2) == QLatin1String(" (")) {
        i += 2;
        h.columns = readNames(text, i, QLatin1Char(','));
    }
    return h;
}

// Reads pg_restore's SQL text of a dump's data as it comes: every line
// between "COPY … FROM stdin;" and "\." is one row of that table.
class DataScript {
public:
    struct Handler {
        std::function<void(const CopyHeader &)> copyBegins;
        std::function<void(QByteArrayView row)> row; // without its line end
        std::function<void()> copyEnds;
        std::function<void(QByteArrayView line)> other;
    };
    explicit DataScript(Handler handler) : m_handler(std::move(handler)) {}
    void feed(const QByteArray &chunk) {
        m_pending += chunk;
        qsizetype start = 0;
        for (qsizetype nl = m_pending.indexOf('\n'); nl >= 0; nl = m_pending.indexOf('\n', start)) {
            line(QByteArrayView(m_pending).sliced(start, nl - start));
            start = nl + 1;
        }
        m_pending.remove(0, start);
    }
    bool inCopy() const { return m_inCopy; }

private:
    void line(QByteArrayView l) {
        if (m_inCopy) {
            if (l == "\\.") {
                m_inCopy = false;
                if (m_handler.copyEnds)
                    m_handler.copyEnds();
            } else if (m_handler.row) {
                m_handler.row(l);
            }
            return;
        }
        if (const std::optional<CopyHeader> h = copyHeader(l)) {
            m_inCopy = true;
            if (m_handler.copyBegins)
                m_handler.copyBegins(*h);
        } else if (m_handler.other) {
            m_handler.other(l);
        }
    }

    Handler m_handler;
    QByteArray m_pending;
    bool m_inCopy = false;
};

// The dump is readable by pg_restore (its table of contents lists) and its
// data holds exactly `expected` rows per table; the table of contents is
// returned.
// The role names a dump's vendrake_roles holds, by key.
using RoleNames = QMap<QString, QString>;

QByteArray verifyDump(const QString &path, const Tools &tools, const QString &uri, const RowCounts &expected,
                      const Progress &progress, const Cancelled &cancelled,
                      const std::function<void(const QByteArray &toc)> &checkContents = {},
                      RoleNames *roleNames = nullptr) {
    ChildCall list{tools.pgRestore, hostArguments(uri) + QStringList{QStringLiteral("--list"), path},
                   QProcessEnvironment::systemEnvironment()};
    QByteArray toc;
    requireSuccess(runChild(list, kStageList, progress, cancelled, [&](const QByteArray &b) { toc += b; }),
                   QStringLiteral("Проверка копии (pg_restore --list)"));
    if (!toc.contains(" TABLE DATA "))
        throw Error(QStringLiteral("Копия не содержит данных таблиц"));
    if (checkContents)
        checkContents(toc);
    ChildCall rows{tools.pgRestore,
                   hostArguments(uri) + QStringList{QStringLiteral("--data-only"), QStringLiteral("--file=-"), path},
                   QProcessEnvironment::systemEnvironment()};
    std::map<QString, qint64> counts;
    qint64 *current = nullptr;
    qsizetype keyColumn = -1, nameColumn = -1;
    DataScript script({[&](const CopyHeader &h) {
                           current = &counts[countedName(h.schema, h.table)];
                           const bool roles = h.table == QLatin1String("vendrake_roles");
                           keyColumn = roles ? h.columns.indexOf(QStringLiteral("RoleKey")) : -1;
                           nameColumn = roles ? h.columns.indexOf(QStringLiteral("RoleName")) : -1;
                       },
                       [&](QByteArrayView row) {
                           ++*current;
                           if (roleNames && keyColumn >= 0 && nameColumn >= 0) {
                               const QStringList fields = QString::fromUtf8(row).split(QLatin1Char('\t'));
                               roleNames->insert(fields.value(keyColumn), fields.value(nameColumn));
                           }
                       },
                       {},
                       {}});
    requireSuccess(runChild(rows, kStageRows, progress, cancelled, [&](const QByteArray &b) { script.feed(b); }),
                   QStringLiteral("Проверка копии (pg_restore)"));
    if (script.inCopy())
        throw Error(QStringLiteral("Данные таблицы в копии оборваны"));
    const RowCounts found(counts.begin(), counts.end());
    if (found != expected)
        throw Error(QStringLiteral("Число строк в копии не совпадает с базой данных.\nБаза: %1\nКопия: %2")
                        .arg(describeCounts(expected), describeCounts(found)));
    return toc;
}

// A copy of another database names that database's roles: it is never
// restored into this one (it would hand this database's rows to whoever
// made the copy, and the program's roles are the database's own).
void requireSameDatabase(const RoleNames &copy, const QString &uri, const QString &password) {
    RoleNames here;
    {
        Session s(uri, password);
        if (s.value(QStringLiteral("select to_regclass('vendrake_roles') is not null")) == QLatin1String("t"))
            for (const QStringList &row :
                 s.rows(QStringLiteral("select \"RoleKey\", \"RoleName\" from \"vendrake_roles\"")))
                here.insert(row.value(0), row.value(1));
    }
    for (auto it = copy.cbegin(); it != copy.cend(); ++it)
        if (here.contains(it.key()) && here.value(it.key()) != it.value())
            throw Error(QStringLiteral("копия сделана с другой базы данных (её роль %1, у этой базы — %2)")
                            .arg(it.value(), here.value(it.key())));
}

// What the program's own code makes on a server (schema and every upgrade
// step), by name, in the forms pg_restore --list names them.
struct SchemaObjects {
    QSet<QString> tables;     // plain, partitioned and partitions
    QSet<QString> dataTables; // those that hold rows
    QSet<QString> partitions;
    QSet<QString> indexes; // those no constraint stands behind
    QSet<QString> allIndexes;
    QSet<QString> constraints;    // "table name": keys, unique and exclusion constraints
    QSet<QString> ownConstraints; // the same less those a partition takes from its parent
    QSet<QString> foreignKeys;    // "table name"
    QSet<QString> triggers;       // "table name"
    QSet<QString> functions;      // "name(argument types)"
    QSet<QString> sequences;
    QStringList topTables; // the tables but partitions, in name order
};

// Made by the code itself in a schema of its own inside a transaction that
// is rolled back, so nothing stays on the server and no list is kept by
// hand: a table, trigger or upgrade step added to the program is expected
// from then on.
SchemaObjects programSchema(const QString &uri, const QString &password) {
    Database db;
    db.setPassword(password);
    db.open(uri);
    const QString scratch = QStringLiteral("vendrake_schema_check");
    SchemaObjects o;
    // Everything made here is undone: the scratch schema never stays.
    Transaction scratchOnly(db, Transaction::Kind::Write);
    try {
        db.exec(QStringLiteral("CREATE SCHEMA ") + quoteIdentifier(scratch));
        db.exec(QStringLiteral("SET LOCAL search_path TO ") + quoteIdentifier(scratch));
        seed::createSchema(db);
        for (const UpgradeStep &step : upgradeSteps())
            if (!step.applied(db))
                step.apply(db);
        auto rows = [&](const QString &sql, const std::function<void(Statement &)> &each) {
            Statement st(db, sql);
            st.bind(1, scratch);
            while (st.step())
                each(st);
        };
        rows(QStringLiteral("select c.relname, c.relkind::text, c.relispartition::text from pg_catalog.pg_class c "
                            "join pg_catalog.pg_namespace n on n.oid = c.relnamespace where n.nspname = ?"),
             [&](Statement &st) {
                 const QString name = st.text(0), kind = st.text(1);
                 const bool partition = st.text(2) == QLatin1String("true");
                 if (kind == QLatin1String("r") || kind == QLatin1String("p")) {
                     o.tables.insert(name);
                     if (kind == QLatin1String("r"))
                         o.dataTables.insert(name);
                     if (partition)
                         o.partitions.insert(name);
                     else
                         o.topTables << name;
                 } else if (kind == QLatin1String("S")) {
                     o.sequences.insert(name);
                 } else if (kind == QLatin1String("i") || kind == QLatin1String("I")) {
                     o.allIndexes.insert(name);
                     o.indexes.insert(name);
                 }
             });
        rows(QStringLiteral("select t.relname || ' ' || k.conname, k.contype::text, (k.conparentid <> 0)::text, "
                            "coalesce(i.relname, '') from pg_catalog.pg_constraint k join pg_catalog.pg_class t on "
                            "t.oid = k.conrelid join pg_catalog.pg_namespace n on n.oid = t.relnamespace left join "
                            "pg_catalog.pg_class i on i.oid = k.conindid where n.nspname = ? and k.contype in "
                            "('p', 'u', 'x', 'f')"),
             [&](Statement &st) {
                 if (st.text(1) == QLatin1String("f")) {
                     o.foreignKeys.insert(st.text(0));
                     return;
                 }
                 o.constraints.insert(st.text(0));
                 if (st.text(2) != QLatin1String("true"))
                     o.ownConstraints.insert(st.text(0));
                 o.indexes.remove(st.text(3));
             });
        rows(QStringLiteral("select t.relname || ' ' || g.tgname from pg_catalog.pg_trigger g join "
                            "pg_catalog.pg_class t on t.oid = g.tgrelid join pg_catalog.pg_namespace n on n.oid = "
                            "t.relnamespace where n.nspname = ? and not g.tgisinternal and g.tgparentid = 0"),
             [&](Statement &st) { o.triggers.insert(st.text(0)); });
        rows(QStringLiteral("select p.proname || '(' || pg_catalog.oidvectortypes(p.proargtypes) || ')' "
                            "from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace "
                            "where n.nspname = ?"),
             [&](Statement &st) { o.functions.insert(st.text(0)); });
        scratchOnly.rollback();
    } catch (const Error &e) {
        // The scope rolls back as the error leaves.
        throw Error(QStringLiteral("Не удалось сверить копию со схемой программы на сервере: %1").arg(e.message()));
    }
    o.topTables.sort();
    return o;
}

// One line of pg_restore --list: "id; tableoid oid KIND schema tag owner".
struct TocEntry {
    QString kind;
    QString schema;
    QString tag;
};

std::vector<TocEntry> tocEntries(const QByteArray &toc) {
    // Kinds of more than one word, longest first.
    static const QStringList multiWord{
        QStringLiteral("MATERIALIZED VIEW DATA"),
        QStringLiteral("SEQUENCE OWNED BY"),
        QStringLiteral("MATERIALIZED VIEW"),
        QStringLiteral("CHECK CONSTRAINT"),
        QStringLiteral("PROCEDURAL LANGUAGE"),
        QStringLiteral("FOREIGN TABLE"),
        QStringLiteral("EVENT TRIGGER"),
        QStringLiteral("FK CONSTRAINT"),
        QStringLiteral("INDEX ATTACH"),
        QStringLiteral("LARGE OBJECT"),
        QStringLiteral("SEQUENCE SET"),
        QStringLiteral("TABLE ATTACH"),
        QStringLiteral("DEFAULT ACL"),
        QStringLiteral("ROW SECURITY"),
        QStringLiteral("TABLE DATA"),
        QStringLiteral("BLOB DATA"),
        QStringLiteral("USER MAPPING"),
        QStringLiteral("TEXT SEARCH"),
        QStringLiteral("OPERATOR CLASS"),
        QStringLiteral("OPERATOR FAMILY"),
    };
    static const QRegularExpression head(QStringLiteral("^\\d+; \\d+ \\d+ (.*)$"));
    std::vector<TocEntry> out;
    for (const QString &raw : QString::fromUtf8(toc).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        const QRegularExpressionMatch m = head.match(line);
        TocEntry e;
        if (!m.hasMatch()) {
            e.kind = line;
            out.push_back(e);
            continue;
        }
        QString rest = m.captured(1);
        for (const QString &k : multiWord)
            if (rest.startsWith(k + QLatin1Char(' '))) {
                e.kind = k;
                break;
            }
        if (e.kind.isEmpty())
            e.kind = rest.section(QLatin1Char(' '), 0, 0);
        rest = rest.mid(e.kind.size() + 1);
        e.schema = rest.section(QLatin1Char(' '), 0, 0);
        rest = rest.mid(e.schema.size() + 1);
        // The owner is the last word (empty in a dump made without owners).
        const qsizetype lastBlank = rest.lastIndexOf(QLatin1Char(' '));
        e.tag = lastBlank < 0 ? rest : rest.left(lastBlank);
        out.push_back(e);
    }
    return out;
}

// What keeps a dump's table of contents from being the program's own
// schema in `schema`; empty when it is. Every entry must be an object the
// program makes, and every object it makes must be there.
QStringList contentsProblems(const std::vector<TocEntry> &entries, const SchemaObjects &o, const QString &schema) {
    QStringList problems;
    std::map<QString, QSet<QString>> seen;
    for (const TocEntry &e : entries) {
        const QString what = QStringLiteral("%1 %2").arg(e.kind, e.tag);
        if (e.schema != QLatin1String("-") && e.schema != schema) {
            problems << QStringLiteral("объект в чужой схеме: %1 %2.%3").arg(e.kind, e.schema, e.tag);
            continue;
        }
        const QString table = e.tag.section(QLatin1Char(' '), 0, 0);
        bool known = false;
        if (e.kind == QLatin1String("TABLE"))
            known = o.tables.contains(e.tag);
        else if (e.kind == QLatin1String("TABLE DATA"))
            known = o.dataTables.contains(e.tag);
        else if (e.kind == QLatin1String("TABLE ATTACH"))
            known = o.partitions.contains(e.tag);
        else if (e.kind == QLatin1String("INDEX"))
            known = o.indexes.contains(e.tag);
        else if (e.kind == QLatin1String("INDEX ATTACH"))
            known = o.allIndexes.contains(e.tag);
        else if (e.kind == QLatin1String("CONSTRAINT"))
            known = o.constraints.contains(e.tag);
        else if (e.kind == QLatin1String("FK CONSTRAINT"))
            known = o.foreignKeys.contains(e.tag);
        else if (e.kind == QLatin1String("TRIGGER"))
            known = o.triggers.contains(e.tag);
        else if (e.kind == QLatin1String("FUNCTION"))
            known = o.functions.contains(e.tag);
        else if (e.kind == QLatin1String("SEQUENCE") || e.kind == QLatin1String("SEQUENCE OWNED BY") ||
                 e.kind == QLatin1String("SEQUENCE SET"))
            known = o.sequences.contains(e.tag);
        else if (e.kind == QLatin1String("DEFAULT"))
            known = o.tables.contains(table);
        else if (e.kind == QLatin1String("POLICY"))
            // Policies, row security and grants of the program's tables: the
            // restore never runs them (the database keeps its own).
            known = o.tables.contains(table);
        else if (e.kind == QLatin1String("ROW SECURITY"))
            known = o.tables.contains(e.tag);
        else if (e.kind == QLatin1String("ACL"))
            known = true;
        else if (e.kind == QLatin1String("COMMENT") && e.tag.startsWith(QLatin1String("TABLE ")))
            known = o.tables.contains(e.tag.mid(6));
        else if (e.kind == QLatin1String("COMMENT") && e.tag.startsWith(QLatin1String("FUNCTION "))) {
            // The search folding names itself in its function's comment (the
            // entry names the arguments, the function's own entry their types).
            const QString name = e.tag.mid(9).section(QLatin1Char('('), 0, 0) + QLatin1Char('(');
            for (const QString &f : o.functions)
                known = known || f.startsWith(name);
        }
        if (!known)
            problems << QStringLiteral("лишний объект: %1").arg(what);
        seen[e.kind].insert(e.tag);
    }
    const std::vector<std::pair<QString, const QSet<QString> *>> required{
        {QStringLiteral("TABLE"), &o.tables},
        {QStringLiteral("TABLE DATA"), &o.dataTables},
        {QStringLiteral("INDEX"), &o.indexes},
        {QStringLiteral("CONSTRAINT"), &o.ownConstraints},
        {QStringLiteral("FK CONSTRAINT"), &o.foreignKeys},
        {QStringLiteral("TRIGGER"), &o.triggers},
        {QStringLiteral("FUNCTION"), &o.functions},
        {QStringLiteral("SEQUENCE"), &o.sequences},
    };
    for (const auto &[kind, names] : required) {
        QStringList missing;
        for (const QString &n : *names)
            if (!seen[kind].contains(n))
                missing << n;
        missing.sort();
        for (const QString &n : missing)
            problems << QStringLiteral("нет объекта: %1 %2").arg(kind, n);
    }
    return problems;
}

// Throws unless the table of contents is the program's own schema.
void requireProgramSchema(const QByteArray &toc, const SchemaObjects &o, const QString &schema) {
    const QStringList problems = contentsProblems(tocEntries(toc), o, schema);
    if (problems.isEmpty())
        return;
    QStringList shown = problems.mid(0, 8);
    if (problems.size() > shown.size())
        shown << QStringLiteral("и ещё %1").arg(problems.size() - shown.size());
    throw Error(
        QStringLiteral("Файл не является копией базы данных программы: %1").arg(shown.join(QStringLiteral("; "))));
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

} // namespace

QString dumpFileName(const QDateTime &when, bool byHand) {
    QString name = copyFileName(when, byHand);
    name.chop(3); // ".db"
    return name + QStringLiteral(".dump");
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
    // The child never asks on a terminal. It inherits every way libpq finds
    // a password (PGPASSWORD, PGPASSFILE, ~/.pgpass); the password the
    // program asked for, when there is one, reaches this child alone,
    // through its environment, and comes first.
    call.arguments << QStringLiteral("--no-password");
    // The child reaches the server as the program does (another machine
    // only with its certificate checked, unless the address says otherwise).
    const QString tls = tlsModeFor(uri);
    if (!tls.isEmpty())
        call.environment.insert(QStringLiteral("PGSSLMODE"), tls);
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

namespace {

// Dumps what the transaction open on `s` sees into `target`: its snapshot
// is exported and handed to pg_dump (--snapshot), and the rows per table are
// counted in it, so both see the same data. The transaction must be at
// REPEATABLE READ and must not have read anything yet (its snapshot is taken
// here). Checked, flushed and published with its rows file; a failure
// leaves nothing.
DumpResult dumpInTransaction(Session &s, const Tools &tools, const QString &uri, const QString &password,
                             const QString &folder, const QString &fileName, const Progress &progress,
                             const Cancelled &cancelled) {
    if (!platform::makePrivateFolder(folder))
        throw Error(QStringLiteral("Не удалось создать папку резервных копий: %1").arg(folder));
    const QString target = QDir(folder).filePath(fileName);
    if (QFileInfo::exists(target))
        throw Error(QStringLiteral("Копия уже существует: %1").arg(target));
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    DumpResult result;
    try {
        const QString snapshot = s.value(QStringLiteral("select pg_catalog.pg_export_snapshot()"));
        result.counts = serverCounts(s);
        // pg_dump would make the file with the umask's mode.
        platform::createPrivateFile(temp);
        const ChildCall dump = clientCall(tools.pgDump, uri, password,
                                          {QStringLiteral("--format=custom"), QStringLiteral("--snapshot=") + snapshot,
                                           // A Руководитель is no superuser: the rows come through
                                           // the tables' row security (which lets them read all).
                                           QStringLiteral("--enable-row-security"), QStringLiteral("--file=") + temp});
        requireSuccess(runChild(dump, kStageDump, progress, cancelled), QStringLiteral("Программа pg_dump"));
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

} // namespace

DumpResult dumpServer(const QString &uri, const QString &password, const QString &folder, const QDateTime &when,
                      const Progress &progress, const Cancelled &cancelled, const QString &fileName) {
    Session s(uri, password);
    const Tools tools = findTools(uri, serverMajor(s));
    // The transaction stays open until pg_dump has taken up its snapshot.
    s.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    DumpResult result = dumpInTransaction(s, tools, uri, password, folder,
                                          fileName.isEmpty() ? dumpFileName(when) : fileName, progress, cancelled);
    s.exec(QStringLiteral("COMMIT"));
    return result;
}

QString copyDumpInto(const QString &dumpPath, const QString &folder) {
    if (!platform::makePrivateFolder(folder))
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
    Tools tools;
    QString schema;
    {
        Session s(uri, password);
        tools = findTools(uri, serverMajor(s));
        schema = s.value(QStringLiteral("select current_schema()"));
    }
    const SchemaObjects objects = programSchema(uri, password);
    RoleNames roles;
    verifyDump(
        dumpPath, tools, uri, expected, progress, cancelled,
        [&](const QByteArray &toc) { requireProgramSchema(toc, objects, schema); }, &roles);
    requireSameDatabase(roles, uri, password);
}

QString beforeRestoreDumpName(const QDateTime &when) {
    return QStringLiteral("Vendrake (до восстановления %1).dump")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
}

namespace {

// The schema the target's tables live in (where the restore writes).
QString targetSchema(Session &s) {
    return s.value(QStringLiteral("select current_schema()"));
}

// A dump's rows go into the open transaction of `s`, table by table, with
// COPY; the dump's definitions never run. Each COPY names only a table and
// columns the program makes (quoted here, not taken as text), and a
// sequence's position is set only for the program's own sequences.
class RowLoader {
public:
    RowLoader(Session &s, const SchemaObjects &o, const QString &schema) : m_s(s), m_o(o), m_schema(schema) {}

    DataScript::Handler handler() {
        return {[this](const CopyHeader &h) { begin(h); }, [this](QByteArrayView row) { add(row); }, [this] { end(); },
                [this](QByteArrayView line) { other(line); }};
    }

private:
    void begin(const CopyHeader &h) {
        if (h.schema != m_schema || !m_o.dataTables.contains(h.table) || h.columns.isEmpty())
            throw Error(QStringLiteral("Копия содержит данные чужой таблицы: %1.%2").arg(h.schema, h.table));
        m_skipping = kServerOwnTables.contains(h.table);
        if (m_skipping)
            return;
        QStringList columns;
        for (const QString &c : h.columns)
            columns << quoteIdentifier(c);
        m_s.beginCopy(
            QStringLiteral("COPY %1.%2 (%3) FROM STDIN")
                .arg(quoteIdentifier(m_schema), quoteIdentifier(h.table), columns.join(QStringLiteral(", "))));
    }
    void add(QByteArrayView row) {
        if (m_skipping)
            return;
        m_buffer.append(row).append('\n');
        if (m_buffer.size() >= 1 << 20) {
            m_s.putCopy(m_buffer);
            m_buffer.clear();
        }
    }
    void end() {
        if (std::exchange(m_skipping, false))
            return;
        m_s.putCopy(m_buffer);
        m_buffer.clear();
        m_s.endCopy();
    }
    void other(QByteArrayView line) {
        static const QRegularExpression setval(
            QStringLiteral("^SELECT pg_catalog\\.setval\\('([^']+)', (\\d+), (true|false)\\);$"));
        const QRegularExpressionMatch m = setval.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            return;
        const QString name = m.captured(1).section(QLatin1Char('.'), -1).remove(QLatin1Char('"'));
        if (!m_o.sequences.contains(name))
            throw Error(QStringLiteral("Копия задаёт чужую последовательность: %1").arg(m.captured(1)));
        m_s.exec(QStringLiteral("select pg_catalog.setval(($1::text)::regclass, $2::bigint, $3::boolean)"),
                 {quoteIdentifier(m_schema) + QLatin1Char('.') + quoteIdentifier(name), m.captured(2), m.captured(3)});
    }

    Session &m_s;
    const SchemaObjects &m_o;
    QString m_schema;
    QByteArray m_buffer;
    bool m_skipping = false;
};

QString tableList(const QString &schema, const QStringList &tables) {
    QStringList out;
    for (const QString &t : tables)
        out << quoteIdentifier(schema) + QLatin1Char('.') + quoteIdentifier(t);
    return out.join(QStringLiteral(", "));
}

// The tables in the order the restore locks them: those that carry
// triggers (where a writer's statement starts) before those only triggers
// write, each group in name order.
QStringList lockOrder(const SchemaObjects &objects) {
    QSet<QString> triggered;
    for (const QString &t : objects.triggers)
        triggered.insert(t.section(QLatin1Char(' '), 0, 0));
    QStringList first, last;
    for (const QString &t : objects.topTables)
        (triggered.contains(t) ? first : last) << t;
    return first + last;
}

constexpr int kLockAttempts = 5;

QString restoreServerSteps(const QString &dumpPath, const QString &uri, const QString &password, const QString &folder,
                           const QDateTime &when, const Progress &progress, const Cancelled &cancelled) {
    const RowCounts expected = dumpRowCounts(dumpPath);
    Tools tools;
    QString schema;
    {
        Session s(uri, password);
        tools = findTools(uri, serverMajor(s));
        schema = targetSchema(s);
    }
    const SchemaObjects objects = programSchema(uri, password);
    // Before anything runs: the table of contents is the program's own
    // schema and the rows are those recorded.
    try {
        RoleNames roles;
        verifyDump(
            dumpPath, tools, uri, expected, progress, cancelled,
            [&](const QByteArray &toc) { requireProgramSchema(toc, objects, schema); }, &roles);
        requireSameDatabase(roles, uri, password);
    } catch (const Error &e) {
        if (e.message() == kCancelledMessage)
            throw;
        throw Error(QStringLiteral("Копия %1 не прошла проверку, восстановление отменено:\n%2\n\nДанные на сервере не "
                                   "изменены.")
                        .arg(dumpPath, e.message()));
    }

    // From the dump of the data before until the restored data is committed,
    // no other workstation writes: the tables are locked against writes
    // (reads go on) before the snapshot of that dump is taken, so every
    // write that committed is in it and any later one waits for the end of
    // the restore. A lock held elsewhere for 30 s fails the restore,
    // changing nothing.
    //
    // A writer's statement on a table goes on, through the server's
    // triggers, to the history and the search index, so those are locked
    // after the tables whose triggers write them: taken the other way round,
    // the restore would hold the history while a writer that holds the
    // payments waits for it. A writer whose transaction spans several tables
    // can still cross the order; the server then ends one side with a
    // deadlock, and the restore lets the writer go and tries again.
    Session guard(uri, password);
    const QString tables = tableList(schema, lockOrder(objects));
    QString before;
    for (int attempt = 1;; ++attempt) {
        try {
            guard.exec(QStringLiteral("SET lock_timeout = '30s'"));
            guard.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
            guard.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(tables));
            break;
        } catch (const Error &e) {
            const bool deadlock = guard.lastState() == QLatin1String("40P01");
            try {
                guard.exec(QStringLiteral("ROLLBACK"));
            } catch (const Error &) {
            }
            if (deadlock && attempt < kLockAttempts)
                continue;
            throw Error(QStringLiteral("Не удалось закрыть таблицы для записи другими рабочими местами: %1\n\nДанные "
                                       "на сервере не изменены.")
                            .arg(e.message()));
        }
    }
    before =
        dumpInTransaction(guard, tools, uri, password, folder, beforeRestoreDumpName(when), progress, cancelled).path;
    try {
        // The tables are emptied and filled from the copy in this
        // transaction: its triggers (search index, notices) stay off while
        // the copy's own rows, index rows included, go in.
        guard.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(tables));
        for (const QString &t : objects.topTables)
            guard.exec(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER").arg(tableList(schema, {t})));
        QStringList loaded = lockOrder(objects);
        for (const QString &t : kServerOwnTables)
            loaded.removeAll(t);
        guard.exec(QStringLiteral("TRUNCATE %1").arg(tableList(schema, loaded)));
        RowLoader loader(guard, objects, schema);
        DataScript script(loader.handler());
        ChildCall rows{tools.pgRestore,
                       hostArguments(uri) +
                           QStringList{QStringLiteral("--data-only"), QStringLiteral("--file=-"), dumpPath},
                       QProcessEnvironment::systemEnvironment()};
        requireSuccess(runChild(rows, kStageRestore, progress, cancelled, [&](const QByteArray &b) { script.feed(b); }),
                       QStringLiteral("Программа pg_restore"));
        if (script.inCopy())
            throw Error(QStringLiteral("Данные таблицы в копии оборваны"));
        for (const QString &t : objects.topTables)
            guard.exec(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER USER").arg(tableList(schema, {t})));
        // The server's own tables kept their rows, whatever the copy held.
        auto data = [&](RowCounts counts) {
            std::erase_if(counts, [&](const auto &c) {
                return kServerOwnTables.contains(c.first.section(QLatin1Char('.'), -1));
            });
            return counts;
        };
        const RowCounts restored = serverCounts(guard);
        if (data(restored) != data(expected))
            throw Error(QStringLiteral("После восстановления число строк не совпадает с копией.\nКопия: %1\nСервер: %2")
                            .arg(describeCounts(expected), describeCounts(restored)));
        // The other workstations read every table again (on both channels: a
        // table's name alone names no rows).
        for (const QString &t : objects.topTables)
            for (const char *channel : {kChangeChannel, kRowChangeChannel})
                guard.exec(QStringLiteral("select pg_catalog.pg_notify($1, $2)"), {QString::fromLatin1(channel), t});
        guard.exec(QStringLiteral("COMMIT"));
    } catch (const Error &e) {
        if (e.message() == kCancelledMessage)
            throw;
        throw Error(QStringLiteral("Восстановление не выполнено: %1\n\nДанные на сервере не изменены. Копия перед "
                                   "восстановлением: %2")
                        .arg(e.message(), before));
    }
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
