#pragma once

#include "error.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vd {

// RAII owner of one prepared statement.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3 *db, const QString &sql);
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

    // Binds a value by its 1-based position; the kind follows the QVariant:
    // null -> NULL, bool/int/long -> integer, double -> real, QDate -> "yyyy-mm-dd",
    // anything else -> UTF-8 text.
    void bind(int index, const QVariant &value);
    // Binds ":name" (or "@name", "$name"); a name the statement lacks is ignored.
    void bindNamed(const QString &name, const QVariant &value);
    // Steps once; true while a row is available. Throws the engine's message.
    bool step();
    void reset();

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// RAII owner of one connection.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing database file and applies the connection settings:
    // foreign keys on, uncommitted reads off, no busy wait. A missing file is
    // an error ("not found"); opening never makes a file.
    void open(const QString &path);
    // Makes a new database file (or opens an existing one) with the same
    // settings; for the tools that build databases, never for the program.
    void create(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    const QString &path() const { return m_path; }

    // Runs one statement that returns no rows, every value bound.
    void exec(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertRowId() const;
    int changes() const;

    QString lastError() const;

private:
    void openWith(const QString &path, int flags);

    sqlite3 *m_db = nullptr;
    QString m_path;
    int m_lockFd = -1; // a shared advisory lock that marks the file as in use
};

QString sqliteMessage(sqlite3 *db);

} // namespace vd
