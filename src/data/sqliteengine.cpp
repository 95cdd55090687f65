#include "sqliteengine.h"

#include "filedb.h"

#include <QDate>
#include <QFileInfo>
#include <QStringList>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vd {

QString sqliteMessage(sqlite3 *db) {
    if (!db)
        return QStringLiteral("недостаточно памяти");
    // What the file or the disk did is said in Russian; a fault of a
    // statement (the program's own) keeps SQLite's words.
    switch (sqlite3_errcode(db) & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("файл не является базой данных");
    case SQLITE_CORRUPT:
        return QStringLiteral("файл базы данных повреждён");
    case SQLITE_CANTOPEN:
        return QStringLiteral("не удалось открыть файл базы данных (нет файла, папки или прав доступа к ним)");
    case SQLITE_READONLY:
        return QStringLiteral("база данных доступна только для чтения: нет права записи в файл или его папку");
    case SQLITE_FULL:
        return QStringLiteral("на диске нет места");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("нет прав доступа к базе данных");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("база данных занята другой программой или другим рабочим местом");
    case SQLITE_IOERR:
        return QStringLiteral("ошибка чтения или записи файла базы данных");
    case SQLITE_NOMEM:
        return QStringLiteral("недостаточно памяти");
    default:
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
}

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db) {
    if (!db)
        throw Error(QStringLiteral("The database is not open"));
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        const QString msg = sqliteMessage(db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw Error(msg);
    }
    if (!m_stmt)
        throw Error(QStringLiteral("The query text holds no statement"));
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    other.m_stmt = nullptr;
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, const QVariant &value) {
    int rc = SQLITE_OK;
    if (value.isNull() || !value.isValid()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray t = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throw Error(sqliteMessage(m_db));
}

void SqliteStatement::bindNamed(const QString &name, const QVariant &value) {
    for (const char *prefix : {":", "@", "$"}) {
        const QByteArray key = QByteArray(prefix) + name.toUtf8();
        const int idx = sqlite3_bind_parameter_index(m_stmt, key.constData());
        if (idx > 0)
            bind(idx, value);
    }
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString msg = sqliteMessage(m_db);
    sqlite3_reset(m_stmt);
    throw Error(msg);
}

void SqliteStatement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

namespace {

class SqliteStatementEngine final : public StatementEngine {
public:
    SqliteStatementEngine(sqlite3 *db, const QString &sql) : m_st(db, sql), m_db(db) {}

    void bind(int index, const QVariant &value) override { m_st.bind(index, value); }
    void bindNamed(const QString &name, const QVariant &value) override { m_st.bindNamed(name, value); }
    bool step() override { return m_st.step(); }
    void reset() override { m_st.reset(); }
    int columnCount() override { return sqlite3_column_count(m_st.get()); }
    ColumnInfo column(int c) override {
        sqlite3_stmt *st = m_st.get();
        ColumnInfo info;
        info.name = QString::fromUtf8(sqlite3_column_name(st, c));
        info.declared = kindFromDeclaredType(QByteArrayView(sqlite3_column_decltype(st, c)));
        info.table = QString::fromUtf8(sqlite3_column_table_name(st, c));
        info.column = QString::fromUtf8(sqlite3_column_origin_name(st, c));
        return info;
    }
    // The same calls per value as reading the statement directly: a value
    // wanted as text asks for its text first and for its type only when
    // there is none (a NULL).
    void readRow(Cell *cells, const Fetch *fetch, int first, int n) override {
        sqlite3_stmt *st = m_st.get();
        for (int k = 0; k < n; ++k) {
            const int col = first + k;
            Cell &cell = cells[k];
            if (fetch[k] == Fetch::Text) {
                const char *s = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
                if (!s && sqlite3_column_type(st, col) == SQLITE_NULL) {
                    cell.type = CellType::Null;
                    continue;
                }
                cell.type = CellType::Text;
                cell.data = s ? s : "";
                cell.len = s ? sqlite3_column_bytes(st, col) : 0;
                continue;
            }
            switch (sqlite3_column_type(st, col)) {
            case SQLITE_NULL:
                cell.type = CellType::Null;
                break;
            case SQLITE_INTEGER:
                cell.type = CellType::Integer;
                cell.i = sqlite3_column_int64(st, col);
                break;
            case SQLITE_FLOAT:
                cell.type = CellType::Float;
                cell.d = sqlite3_column_double(st, col);
                break;
            case SQLITE_BLOB:
                cell.type = CellType::Blob;
                cell.data = static_cast<const char *>(sqlite3_column_blob(st, col));
                cell.len = sqlite3_column_bytes(st, col);
                break;
            default: {
                const char *s = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
                cell.type = CellType::Text;
                cell.data = s ? s : "";
                cell.len = sqlite3_column_bytes(st, col);
                break;
            }
            }
        }
    }
    qint64 changes() const override { return sqlite3_changes64(m_db); }

private:
    SqliteStatement m_st;
    sqlite3 *m_db;
};

class SqliteConnection final : public ConnectionEngine {
public:
    SqliteConnection(sqlite3 *db, int lockFd) : m_db(db), m_lockFd(lockFd) {}
    ~SqliteConnection() override {
        sqlite3_close_v2(m_db);
        if (m_lockFd >= 0)
            ::close(m_lockFd);
    }
    std::unique_ptr<StatementEngine> prepare(const QString &sql) override {
        return std::make_unique<SqliteStatementEngine>(m_db, sql);
    }
    Dialect dialect() const override { return Dialect::SQLite; }
    RowIdentity rowIdentity() const override { return RowIdentity::RowId; }
    // SQLite names a table's row id by three names, each of which a column of
    // the table may take for itself: the first one no column takes, or nothing
    // when the table defines all three (or has no row id).
    QString rowTagColumn(const QString &table) override {
        QStringList columns;
        SqliteStatement st(m_db, QStringLiteral("select name from pragma_table_xinfo(?)"));
        st.bind(1, table);
        while (st.step())
            columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
        for (const char *name : {"rowid", "_rowid_", "oid"})
            if (!columns.contains(QLatin1String(name), Qt::CaseInsensitive))
                return QString::fromLatin1(name);
        return {};
    }
    QString returningVersion() const override { return {}; }
    qint64 lastInsertRowId() const override { return sqlite3_last_insert_rowid(m_db); }
    qint64 changes() const override { return sqlite3_changes64(m_db); }
    QString lastError() const override { return sqliteMessage(m_db); }
    bool inTransaction() const override { return sqlite3_get_autocommit(m_db) == 0; }
    sqlite3 *sqliteHandle() const override { return m_db; }

private:
    sqlite3 *m_db;
    int m_lockFd;
};

// The file is held by another connection. Only the start-up's check of the
// file, run by this process on a thread while the program is in use, is
// waited for (a second or so on a large file); anything else fails at once,
// as before.
int waitForOwnCheck(void *, int tries) {
    constexpr int kStepMs = 5;
    constexpr int kMostTries = 60000 / kStepMs;
    if (!filedb::liveCheckRunning() || tries >= kMostTries)
        return 0;
    sqlite3_sleep(kStepMs);
    return 1;
}

} // namespace

std::unique_ptr<ConnectionEngine> openSqlite(const QString &path, bool create) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *db = nullptr;
    const QByteArray p = path.toUtf8();
    // One connection used by the user-interface thread only: no mutex.
    const int rc = sqlite3_open_v2(p.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = sqliteMessage(db);
        sqlite3_close_v2(db);
        if (!create && !QFileInfo::exists(path))
            msg = QStringLiteral("Файл базы данных не найден:\n") + path;
        throw Error(msg);
    }
    // While the program has the file open, it holds a shared advisory lock
    // on it, so another running copy sees the file as in use at its start.
    // SQLite's own locks are POSIX record locks and are not affected.
    int lockFd = -1;
    if (!path.isEmpty() && path != QLatin1String(":memory:")) {
        lockFd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
        if (lockFd >= 0)
            ::flock(lockFd, LOCK_SH | LOCK_NB);
    }
    auto con = std::make_unique<SqliteConnection>(db, lockFd);
    sqlite3_busy_handler(db, waitForOwnCheck, nullptr);
    // A double-quoted name is always a name, as on the server: a name that
    // matches no column is an error, never taken for a text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // A file made here gets 16 KiB pages rather than SQLite's 4 KiB: a
    // document's 1 MiB part then takes 64 page writes instead of 256, which
    // halves the processor time of storing a large file, while a ledger row
    // still costs one small page. An existing file keeps its page size (the
    // pragma only takes effect before the first table is made).
    if (create) {
        SqliteStatement st(db, QStringLiteral("PRAGMA page_size = %1").arg(kNewFilePageSize));
        while (st.step()) {
        }
    }
    for (const char *pragma : {"PRAGMA foreign_keys = ON", "PRAGMA read_uncommitted = false"}) {
        SqliteStatement st(db, QString::fromLatin1(pragma));
        while (st.step()) {
        }
    }
    // Any read proves the file is a database; a foreign file fails here.
    SqliteStatement probe(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    probe.step();
    // The practice's data is the user's alone: a file made here, or one
    // that proved to hold the program's tables, made with the umask's mode
    // (or left readable by others) is made 0600, which its journals then
    // take too. Any other file (a text, a PDF, another program's SQLite
    // file) given by mistake keeps its mode, as does another owner's file.
    if (lockFd >= 0) {
        SqliteStatement ours(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'main'"));
        struct stat st {};
        if ((create || ours.step()) && ::fstat(lockFd, &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
            ::fchmod(lockFd, 0600);
    }
    return con;
}

} // namespace vd
