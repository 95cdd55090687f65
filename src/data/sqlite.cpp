/*
 * Runs SQL on one SQLite file through the C library and turns its error codes into thrown Error
 * values. Database holds the connection and, for a real file, a second descriptor that carries the
 * advisory lock. Statement compiles one statement on that connection, takes values by position or
 * by name and is stepped row by row. A caller opens or creates first, binds before stepping, and
 * resets before binding the same statement again.
 */
#include "sqlite.h"

#include <QDate>
#include <QFileInfo>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vd {

QString sqliteMessage(sqlite3 *db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

Statement::Statement(sqlite3 *db, const QString &sql) : m_db(db) {
    if (!db)
        throw Error(QStringLiteral("The database is not open"));
    const QByteArray utf8 = sql.toUtf8();
    // Compiles only the first statement of the text; whatever follows it is not run, so two
    // statements need two calls.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        const QString msg = sqliteMessage(db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw Error(msg);
    }
    // An empty text or a lone comment compiles with SQLITE_OK but yields no statement.
    if (!m_stmt)
        throw Error(QStringLiteral("The query text holds no statement"));
}

Statement::Statement(Statement &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) {
    // The emptied source still gets destroyed; finalizing a null statement does nothing.
    other.m_stmt = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, const QVariant &value) {
    int rc = SQLITE_OK;
    // In Qt 6 a variant that holds a null QString is not null itself, so it goes to the default
    // case and is bound as empty text, not as NULL.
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
            // SQLITE_TRANSIENT makes SQLite copy the bytes, as the local array is gone before the
            // statement is stepped.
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

// The name comes without its prefix. Each spelling the statement uses is bound, so :id and @id
// both get the value; a name it does not use is ignored.
void Statement::bindNamed(const QString &name, const QVariant &value) {
    for (const char *prefix : {":", "@", "$"}) {
        const QByteArray key = QByteArray(prefix) + name.toUtf8();
        const int idx = sqlite3_bind_parameter_index(m_stmt, key.constData());
        if (idx > 0)
            bind(idx, value);
    }
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset ends the failed run but keeps the bindings; the message is taken first, while it still
    // describes this failure.
    const QString msg = sqliteMessage(m_db);
    sqlite3_reset(m_stmt);
    throw Error(msg);
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    // Reset alone keeps the old values, and a parameter not bound again would carry the previous
    // run's value.
    sqlite3_clear_bindings(m_stmt);
}

Database::~Database() {
    close();
}

void Database::open(const QString &path) {
    // An empty name would give SQLite's private temporary database: the
    // program would then run on nothing instead of saying so.
    if (path.isEmpty())
        throw Error(QStringLiteral("Файл базы данных не указан"));
    openWith(path, SQLITE_OPEN_READWRITE);
}

// An existing file is opened as it is, not emptied.
void Database::create(const QString &path) {
    openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void Database::openWith(const QString &path, int flags) {
    // The former connection goes first, so after a failed open the object is closed rather than
    // still on the old file.
    close();
    sqlite3 *db = nullptr;
    const QByteArray p = path.toUtf8();
    // One connection used by the user-interface thread only: no mutex.
    const int rc = sqlite3_open_v2(p.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = sqliteMessage(db);
        // A failed open usually still hands back a handle, which has to be closed once its message
        // is read.
        sqlite3_close_v2(db);
        if (!(flags & SQLITE_OPEN_CREATE) && !QFileInfo::exists(path))
            msg = QStringLiteral("Файл базы данных не найден:\n") + path;
        throw Error(msg);
    }
    m_db = db;
    m_path = path;
    // While the program has the file open, it holds a shared advisory lock
    // on it, so another running copy sees the file as in use at its start.
    // SQLite's own locks are POSIX record locks and are not affected.
    if (!path.isEmpty() && path != QLatin1String(":memory:")) {
        m_lockFd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
        // Failing to get the descriptor or the lock does not stop the opening.
        if (m_lockFd >= 0)
            ::flock(m_lockFd, LOCK_SH | LOCK_NB);
    }
    try {
        // No waiting: a file locked by another connection fails at once.
        sqlite3_busy_timeout(m_db, 0);
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        exec(QStringLiteral("PRAGMA read_uncommitted = false"));
        // Any read proves the file is a database; a foreign file fails here.
        Statement probe(m_db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        probe.step();
    } catch (...) {
        // The probe is already finalized by unwinding here; close() then releases both the
        // connection and the lock descriptor.
        close();
        throw;
    }
}

void Database::close() {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    // Comes after SQLite's close, because closing any descriptor of a file drops the POSIX record
    // locks this process holds on it.
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void Database::exec(const QString &sql, const QVariantList &params) {
    Statement st(m_db, sql);
    // SQLite numbers parameters from 1, so params[0] goes to parameter 1.
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    while (st.step()) {
    }
}

qint64 Database::lastInsertRowId() const {
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}
// A SELECT leaves the count of the last insert, update or delete in place, so read it right after
// the change.
int Database::changes() const {
    return m_db ? sqlite3_changes(m_db) : 0;
}
QString Database::lastError() const {
    return sqliteMessage(m_db);
}

} // namespace vd
