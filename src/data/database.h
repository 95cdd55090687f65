#pragma once

#include "engine.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace vd {

class Database;

// One prepared statement of a connection, whichever engine it runs on.
class Statement {
public:
    Statement() = default;
    Statement(Database &db, const QString &sql);
    Statement(Statement &&other) noexcept = default;
    Statement &operator=(Statement &&other) noexcept = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    explicit operator bool() const { return m_impl != nullptr; }

    // Binds a value by its 1-based position; the kind follows the QVariant:
    // null -> NULL, bool/int/long -> integer, double -> real, QDate -> "yyyy-mm-dd",
    // anything else -> UTF-8 text.
    void bind(int index, const QVariant &value) { m_impl->bind(index, value); }
    // Binds ":name" (or "@name", "$name"); a name the statement lacks is ignored.
    void bindNamed(const QString &name, const QVariant &value) { m_impl->bindNamed(name, value); }
    // Steps once; true while a row is available. Throws the engine's message.
    bool step() { return m_impl->step(); }
    void reset() { m_impl->reset(); }

    int columnCount() { return m_impl->columnCount(); }
    ColumnInfo column(int c) { return m_impl->column(c); }
    void readRow(Cell *cells, const Fetch *fetch, int first, int n) { m_impl->readRow(cells, fetch, first, n); }
    // See StatementEngine::readTyped.
    void readTyped() { m_impl->readTyped(); }
    qint64 changes() const { return m_impl->changes(); }

    // One value of the current row, for tools and tests: NULL reads as an
    // invalid QVariant, integers as qlonglong, reals as double, text as QString.
    QVariant value(int c);
    qint64 int64(int c);
    double real(int c);
    QString text(int c);

private:
    std::unique_ptr<StatementEngine> m_impl;
};

// The one transaction scope: everything done on the connection while it
// lives is undone unless commit() was called (rollback() undoes it at once).
// An error in the rollback is swallowed: when the engine met a fatal error
// it has rolled back already.
class Transaction {
public:
    enum class Kind {
        // A write: a file takes its write lock at once (BEGIN IMMEDIATE), so
        // two writers never interleave; a server locks what it writes.
        Write,
        // A write that may run inside another's transaction: there it is a
        // savepoint, undone alone; outermost, a file takes its write lock at
        // the first write, a server begins a transaction.
        NestedWrite,
        // Reads that must see one moment: a file's shared lock is held from
        // the first read to the end.
        Read,
    };

    explicit Transaction(Database &db, Kind kind);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();

private:
    Database &m_db;
    bool m_open = false;
    bool m_savepoint = false;          // a savepoint inside another's transaction
    bool m_outermostSavepoint = false; // a file's savepoint that began the transaction
};

// True for a "postgresql://" (or "postgres://") address of a server database.
bool isServerUri(const QString &path);

// One connection: an SQLite file or a PostgreSQL server database, chosen by
// the path (a server URI or a file name).
class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing database file and applies the connection settings:
    // foreign keys on, uncommitted reads off, no busy wait. A missing file is
    // an error ("not found"); opening never makes a file. A server URI
    // connects to the server (see setPassword); a URI that carries a
    // password is refused.
    void open(const QString &path);
    // Makes a new database file (or opens an existing one) with the same
    // settings; for the tools that build databases, never for the program.
    // A server URI connects as open() does (the database must exist).
    void create(const QString &path);
    void close();
    bool isOpen() const { return m_engine != nullptr; }
    const QString &path() const { return m_path; }

    // The password for the next server connection, kept in memory only;
    // without one libpq reads ~/.pgpass. A connection the server refuses for
    // want of a password throws PasswordRequiredError.
    void setPassword(const QString &password);
    // The password this connection was made with (empty: none was asked);
    // for the client programs a server copy runs.
    const QString &password() const { return m_password; }

    bool isServer() const { return isOpen() && m_engine->dialect() == Dialect::PostgreSQL; }
    Dialect dialect() const { return m_engine ? m_engine->dialect() : Dialect::SQLite; }
    RowIdentity rowIdentity() const { return m_engine ? m_engine->rowIdentity() : RowIdentity::RowId; }
    ConnectionEngine &engine() const;
    // The SQLite connection of a file database (null on a server), for the
    // benchmarks' bare floors.
    sqlite3 *handle() const { return m_engine ? m_engine->sqliteHandle() : nullptr; }

    // True when the database has a table of this name.
    bool hasTable(const QString &table);

    // Runs one statement that returns no rows, every value bound.
    void exec(const QString &sql, const QVariantList &params = {});
    // The first column of the first row of a query (invalid when no row).
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertRowId() const;
    int changes() const;
    // True while a transaction is open on the connection.
    bool inTransaction() const { return m_engine && m_engine->inTransaction(); }

    QString lastError() const;

    // A second connection to the same file, for reading alongside this one
    // in another thread; null where there is none to be had: a server, or a
    // file in WAL mode (whose readers may each see another moment).
    std::unique_ptr<Database> openSideReader();

private:
    std::unique_ptr<ConnectionEngine> m_engine;
    QString m_path;
    QString m_password;
};

} // namespace vd
