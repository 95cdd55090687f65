#pragma once

#include "engine.h"

#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vd {

QString sqliteMessage(sqlite3 *db);

// RAII owner of one bare SQLite statement, for the SQLite engine and the
// benchmarks' floors.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3 *db, const QString &sql);
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement();

    sqlite3_stmt *get() const { return m_stmt; }
    void bind(int index, const QVariant &value);
    void bindNamed(const QString &name, const QVariant &value);
    bool step();
    void reset();

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// The page size of a database file this program makes.
inline constexpr int kNewFilePageSize = 16384;

// Opens an SQLite file (creating it when `create`): foreign keys on,
// uncommitted reads off, no busy wait, a shared advisory lock on the file.
std::unique_ptr<ConnectionEngine> openSqlite(const QString &path, bool create);

} // namespace vd
