/*
 * Puts SQLite and PostgreSQL behind one interface. Database picks the engine from the form of the
 * path, Statement prepares and reads through that engine, and Transaction opens a transaction or
 * savepoint and undoes it unless commit() succeeded. exec(), hasTable() and scalar() each run a
 * short-lived Statement of their own. Preparing goes through engine(), which throws while no
 * database is open.
 */
#include "database.h"

#include "pgengine.h"
#include "sqliteengine.h"
#include "sqltext.h"
#include "writeconflict.h"

namespace vd {

ConflictError::ConflictError(const QString &table, bool rowStillExists)
    : Error(rowStillExists
                ? QStringLiteral("Запись таблицы %1 изменена на другом рабочем месте после того, как была прочитана "
                                 "здесь. Ваши изменения не сохранены.")
                      .arg(table)
                : QStringLiteral("Запись таблицы %1 удалена на другом рабочем месте после того, как была прочитана "
                                 "здесь. Ваши изменения не сохранены.")
                      .arg(table)),
      m_table(table), m_exists(rowStillExists) {}

// The server's own message is kept in m_serverMessage and does not appear in the error text.
ConnectionLostError::ConnectionLostError(const QString &serverMessage)
    : Error(QStringLiteral("Связь с сервером базы данных потеряна: ничего не записано. Введённое не потеряно и "
                           "остаётся в окне: сохраните его, когда связь восстановится (программа подключается "
                           "снова сама, а «Повторить» пробует сейчас).")),
      m_serverMessage(serverMessage) {}

Statement::Statement(Database &db, const QString &sql) : m_impl(db.engine().prepare(sql)) {}

Statement::~Statement() = default;

// Reads one cell in its stored type; a null gives an invalid QVariant. Text and blob bytes are
// copied, so the result does not depend on the cell's buffer.
QVariant Statement::value(int c) {
    Cell cell;
    const Fetch fetch = Fetch::Native;
    m_impl->readRow(&cell, &fetch, c, 1);
    switch (cell.type) {
    case CellType::Null:
        return {};
    case CellType::Integer:
        return qlonglong(cell.i);
    case CellType::Float:
        return cell.d;
    case CellType::Text:
        return QString::fromUtf8(cell.data, cell.len);
    case CellType::Blob:
        return QByteArray(cell.data, cell.len);
    case CellType::Date:
        return QDate::fromJulianDay(cell.i);
    case CellType::Time:
        return QTime::fromMSecsSinceStartOfDay(int(cell.i));
    case CellType::DateTime:
        // Day and time share one count of milliseconds: the quotient by 86400000 is the Julian day
        // and the remainder the time. A value of 2 * 86400000 + 3600000 gives day 2 at 01:00.
        return makeDateTime(QDate::fromJulianDay(cell.i / 86400000),
                            QTime::fromMSecsSinceStartOfDay(int(cell.i % 86400000)));
    }
    return {};
}

qint64 Statement::int64(int c) {
    return value(c).toLongLong();
}
double Statement::real(int c) {
    return value(c).toDouble();
}
// Asks the engine for the text form whatever the column's type, so numbers and dates come back as
// the engine writes them; null gives a null string.
QString Statement::text(int c) {
    Cell cell;
    const Fetch fetch = Fetch::Text;
    m_impl->readRow(&cell, &fetch, c, 1);
    return cell.type == CellType::Null ? QString() : QString::fromUtf8(cell.data, cell.len);
}

namespace {
// One name serves all nesting levels, because both engines resolve it to the most recent
// savepoint. Nested scopes must therefore end in reverse order.
const QString kSavepoint = QStringLiteral("vd_write");
} // namespace

Transaction::Transaction(Database &db, Kind kind) : m_db(db) {
    const bool server = db.dialect() == Dialect::PostgreSQL;
    QString begin;
    switch (kind) {
    case Kind::Write:
        // IMMEDIATE takes SQLite's write lock here and not at the first write, so a file locked by
        // another writer shows up before any work is done.
        begin = server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
        break;
    case Kind::Read:
        begin = QStringLiteral("BEGIN");
        break;
    case Kind::NestedWrite:
        // A server takes savepoints only inside a transaction; the outermost
        // scope there begins one itself.
        if (db.inTransaction() || !server) {
            // Outside a transaction a SAVEPOINT makes SQLite begin one. This is noted before the
            // statement runs, since inTransaction() would answer differently afterwards.
            m_savepoint = true;
            m_outermostSavepoint = !db.inTransaction();
            begin = QStringLiteral("SAVEPOINT ") + kSavepoint;
        } else {
            begin = QStringLiteral("BEGIN");
        }
        break;
    }
    m_db.exec(begin);
    // Set only once the statement has succeeded; if it throws, the constructor fails and no
    // destructor runs.
    m_open = true;
}

// Undoes a scope that was not committed. Errors stop here, because one leaving a destructor would
// end the program.
Transaction::~Transaction() {
    try {
        rollback();
    } catch (const Error &) {
    }
}

void Transaction::rollback() {
    if (!m_open)
        return;
    // Cleared before any statement runs, so a rollback that throws is not tried again by the
    // destructor.
    m_open = false;
    // The engine has already rolled the transaction back (a full disk, an
    // I/O error): there is nothing left to undo.
    if (!m_db.inTransaction())
        return;
    // ROLLBACK TO undoes the work but keeps the savepoint, hence the RELEASE after it; the
    // surrounding transaction goes on.
    if (m_savepoint && !m_outermostSavepoint) {
        m_db.exec(QStringLiteral("ROLLBACK TO ") + kSavepoint);
        m_db.exec(QStringLiteral("RELEASE ") + kSavepoint);
        return;
    }
    // Ends the transaction the scope began, also when its commit failed
    // (the file busy): no half-open transaction stays.
    m_db.exec(QStringLiteral("ROLLBACK"));
}

// If the statement fails, m_open stays true and the destructor rolls back. Releasing an inner
// savepoint only hands its changes to the surrounding transaction, while releasing SQLite's
// outermost one commits.
void Transaction::commit() {
    m_db.exec(m_savepoint ? QStringLiteral("RELEASE ") + kSavepoint : QStringLiteral("COMMIT"));
    m_open = false;
}

bool isServerUri(const QString &path) {
    return path.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

Database::Database() = default;

Database::~Database() {
    close();
}

void Database::open(const QString &path) {
    // An empty name would give SQLite's private temporary database: the
    // program would then run on nothing instead of saying so.
    if (path.isEmpty())
        throw Error(QStringLiteral("Файл базы данных не указан"));
    // The old connection goes first, so a failed open leaves the database closed, not on the
    // previous file.
    close();
    if (!isServerUri(path)) {
        m_engine = openSqlite(path, false);
    } else {
        try {
            m_engine = connectServer(path, m_password);
        } catch (const PasswordRequiredError &) {
            // Asked once; the answer lives in memory for the rest of the run.
            const PasswordPrompt &ask = passwordPrompt();
            // With no prompt installed, or an empty answer, the original password error goes on to
            // the caller.
            const QString answer = ask ? ask(path) : QString();
            if (answer.isEmpty())
                throw;
            // A wrong answer is not kept: the next open asks again.
            m_engine = connectServer(path, answer);
            m_password = answer;
        }
    }
    m_path = path;
}

// For a server address this connects with the password already held and, unlike open(), does not
// handle a request for one by prompting.
void Database::create(const QString &path) {
    close();
    m_engine = isServerUri(path) ? connectServer(path, m_password) : openSqlite(path, true);
    m_path = path;
}

void Database::close() {
    m_engine.reset();
}

// Takes effect at the next open() or create(); a connection already open is left alone.
void Database::setPassword(const QString &password) {
    m_password = password;
}

ConnectionEngine &Database::engine() const {
    if (!m_engine)
        throw Error(QStringLiteral("The database is not open"));
    return *m_engine;
}

// Steps to the end and drops any rows, so statements that return some also run to completion.
void Database::exec(const QString &sql, const QVariantList &params) {
    Statement st(*this, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    while (st.step()) {
    }
}

bool Database::hasTable(const QString &table) {
    Statement st(*this, sqlPhrase(SqlPhrase::TableExists, dialect()));
    st.bind(1, isServer() ? quoteIdentifier(table) : table);
    return st.step();
}

// Gives the first column of the first row. No row and a null value both come back as an invalid
// QVariant, so a caller cannot tell them apart.
QVariant Database::scalar(const QString &sql, const QVariantList &params) {
    Statement st(*this, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    return st.step() ? st.value(0) : QVariant();
}

// This and the next two getters give a fallback instead of throwing when no database is open.
qint64 Database::lastInsertRowId() const {
    return m_engine ? m_engine->lastInsertRowId() : 0;
}
int Database::changes() const {
    return m_engine ? int(m_engine->changes()) : 0;
}
QString Database::lastError() const {
    return m_engine ? m_engine->lastError() : QStringLiteral("out of memory");
}

// Opens a second connection to the same file, or gives null when there is to be none, so callers
// must be ready to go on without it.
std::unique_ptr<Database> Database::openSideReader() {
    // Opening ":memory:" again would give a separate empty database, not a second view of this
    // one.
    if (!isOpen() || isServer() || m_path.isEmpty() || m_path == QLatin1String(":memory:"))
        return nullptr;
    const QString mode = scalar(QStringLiteral("PRAGMA journal_mode")).toString().toLower();
    if (mode == QLatin1String("wal") || mode == QLatin1String("memory"))
        return nullptr;
    auto side = std::make_unique<Database>();
    try {
        // A failure to open counts as "no side reader" and is not passed on as an error.
        side->open(m_path);
    } catch (const Error &) {
        return nullptr;
    }
    return side;
}

} // namespace vd
