#pragma once

// The storage engine under Database and Statement: one small interface with
// an implementation for an SQLite file and one for a PostgreSQL server.
// Datasets, the data module and the windows use Database and Statement only.

#include "error.h"
#include "storage.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace vd {

// Which text of a dialect pair a connection runs (see sqltext.h).
enum class Dialect { SQLite, PostgreSQL };

// How a stored row is addressed by updates and deletes.
enum class RowIdentity {
    RowId,       // the table's row id, read as an extra column; no version check
    GuidVersion, // the GUID plus the row version read as an extra column
};

// One value of the current row, as the engine holds it: valid until the
// statement steps again. Date, Time and DateTime come only to a reader that
// asked for typed values (StatementEngine::readTyped): `i` holds the Julian
// day, the milliseconds of the day, or the Julian day times 86,400,000 plus
// the milliseconds of the day.
enum class CellType : uint8_t { Null, Integer, Float, Text, Blob, Date, Time, DateTime };
struct Cell {
    CellType type = CellType::Null;
    int len = 0;                // bytes of text or blob
    const char *data = nullptr; // text (UTF-8) or blob bytes
    int64_t i = 0;
    double d = 0;
};

// How a column's values are wanted: as the engine holds them, or as text
// whatever they are (text, date and time fields read every value as text).
enum class Fetch : uint8_t { Native, Text };

struct ColumnInfo {
    QString name;          // as the query names the column
    DeclaredType declared; // the kind its declared type stands for
    QString table;         // the table it comes from; empty for an expression
    QString column;        // its name in that table
};

class StatementEngine {
public:
    virtual ~StatementEngine() = default;
    // Binds a value by its 1-based position (see Statement::bind).
    virtual void bind(int index, const QVariant &value) = 0;
    // Binds ":name" (or "@name", "$name"); a name the text lacks is ignored.
    virtual void bindNamed(const QString &name, const QVariant &value) = 0;
    // True while a row is available; throws the engine's message.
    virtual bool step() = 0;
    // Back to before the first step, bindings cleared.
    virtual void reset() = 0;
    // Result columns; the statement may run to learn them.
    virtual int columnCount() = 0;
    virtual ColumnInfo column(int c) = 0;
    // Views of columns [first, first + n) of the current row into `cells`,
    // each as `fetch[c - first]` asks.
    virtual void readRow(Cell *cells, const Fetch *fetch, int first, int n) = 0;
    // Called before the statement runs by a reader that takes every kind of
    // cell whatever it fetches (a number where it asked for text, a Date,
    // Time or DateTime for a date or time column): the engine may then read
    // its rows in a form that needs no text parsing.
    virtual void readTyped() {}
    // Rows the last step of a statement that writes changed.
    virtual qint64 changes() const = 0;
};

// A change notice from another connection: its channel and payload.
struct Notice {
    QString channel;
    QString payload;
};

class ConnectionEngine {
public:
    virtual ~ConnectionEngine() = default;
    virtual std::unique_ptr<StatementEngine> prepare(const QString &sql) = 0;
    virtual Dialect dialect() const = 0;
    virtual RowIdentity rowIdentity() const = 0;
    // The extra column that identifies (row id) or versions (server) a row of
    // `table`; empty when the table has none.
    virtual QString rowTagColumn(const QString &table) = 0;
    // The clause a write appends to return the row's new version; empty when
    // rows carry no version.
    virtual QString returningVersion() const = 0;
    virtual qint64 lastInsertRowId() const = 0;
    virtual qint64 changes() const = 0;
    virtual QString lastError() const = 0;
    // True while a transaction is open (also one the engine has marked as
    // failed); false in autocommit, e.g. after the engine rolled back.
    virtual bool inTransaction() const = 0;
    virtual sqlite3 *sqliteHandle() const { return nullptr; }
    // The SCRAM-SHA-256 verifier of a password for `user`, made here by the
    // client, so that a role's password never travels in clear text. Only a
    // server has it.
    virtual QByteArray encryptPassword(const QString &user, const QString &password) {
        (void)user;
        (void)password;
        throw Error(QStringLiteral("Пароли пользователей есть только у базы данных на сервере"));
    }

    // Change notices between connections (a server's LISTEN/NOTIFY); an
    // engine without them has no socket (-1) and never has a notice.
    virtual int noticeSocket() const { return -1; }
    // Subscribes this connection to a channel's notices.
    virtual void listen(const QString &channel) { (void)channel; }
    // Reads what the socket holds and returns the notices other connections
    // sent since the last call, in order; this connection's own are dropped.
    // Throws when the connection is broken.
    virtual std::vector<Notice> takeNotices() { return {}; }
    // Called when a statement leaves notices from other connections behind
    // (they were read with its result, so the socket shows nothing more).
    virtual void setNoticeHook(std::function<void()> hook) { (void)hook; }
    // Called when a lost connection has been made again (from within the
    // statement that made it: the hook only schedules its work). Whatever
    // changed while the connection was down sent notices nobody heard.
    virtual void setReconnectHook(std::function<void()> hook) { (void)hook; }
};

// An update or delete that found the row changed or deleted by another
// workstation since it was read. The edit stays as it was; the caller may
// reload the row or write over it.
class ConflictError : public Error {
public:
    ConflictError(const QString &table, bool rowStillExists);
    bool rowStillExists() const { return m_exists; }
    const QString &table() const { return m_table; }

private:
    QString m_table;
    bool m_exists;
};

// The connection to the server broke (a restart, a network drop). Nothing
// of the statement under way was done; the next statement reconnects.
class ConnectionLostError : public Error {
public:
    explicit ConnectionLostError(const QString &serverMessage);
    const QString &serverMessage() const { return m_serverMessage; }

private:
    QString m_serverMessage;
};

// The server asks for a password and none (or a wrong one) was given: the
// caller may ask the user and try again with Database::setPassword.
class PasswordRequiredError : public Error {
public:
    using Error::Error;
};

} // namespace vd
