#include "pgengine.h"
#include "pgconnect.h"

#include "pgbinary.h"
#include "serverhosts.h"
#include "sqltext.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <sys/socket.h>
#include <vector>

namespace vd {

namespace {

// Type OIDs of the server's built-in types (pg_type.dat).
constexpr int64_t kMsecsPerDay = 86400000;

enum : Oid {
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kXid = 28,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

struct ResultFree {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

struct ConnFree {
    void operator()(PGconn *c) const { PQfinish(c); }
};

QString trimmedMessage(const char *text) {
    return QString::fromUtf8(text ? text : "").trimmed();
}

DeclaredType declaredFromType(Oid type, int mod) {
    DeclaredType t;
    switch (type) {
    case kVarchar:
    case kBpchar:
        t.kind = FieldKind::Text;
        t.width = mod >= 4 ? mod - 4 : 0;
        break;
    case kText:
        t.kind = FieldKind::LongText;
        break;
    case kDate:
        t.kind = FieldKind::Date;
        break;
    case kTime:
    case kTimeTz:
        t.kind = FieldKind::Time;
        break;
    case kTimestamp:
    case kTimestampTz:
        t.kind = FieldKind::DateTime;
        break;
    case kNumeric:
    case kFloat4:
    case kFloat8:
        t.kind = FieldKind::Float;
        break;
    case kInt2:
    case kInt4:
        t.kind = FieldKind::Integer;
        break;
    case kBool:
        t.kind = FieldKind::Boolean;
        break;
    default:
        t.kind = FieldKind::Other;
        break;
    }
    return t;
}

// How a column's text is read as a native value.
enum class Native : uint8_t { Text, Integer, Float, Bool };

Native nativeOf(Oid type) {
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
    case kXid:
        return Native::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return Native::Float;
    case kBool:
        return Native::Bool;
    default:
        return Native::Text;
    }
}

// How a column's binary value is read (see pgbinary.h); Unsupported for a
// type whose binary form is not read here (its rows are fetched as text).
enum class Binary : uint8_t { Unsupported, Text, Signed, Unsigned, Real, Numeric, Bool, Date, Time, Timestamp };

Binary binaryOf(Oid type) {
    switch (type) {
    case kText:
    case kVarchar:
    case kBpchar:
        return Binary::Text;
    case kInt2:
    case kInt4:
    case kInt8:
        return Binary::Signed;
    case kOid:
    case kXid:
        return Binary::Unsigned;
    case kFloat4:
    case kFloat8:
        return Binary::Real;
    case kNumeric:
        return Binary::Numeric;
    case kBool:
        return Binary::Bool;
    case kDate:
        return Binary::Date;
    case kTime:
        return Binary::Time;
    case kTimestamp:
        return Binary::Timestamp;
    default:
        return Binary::Unsupported;
    }
}

// One value of a binary row; a value that does not read reads as NULL (a
// number) or as an empty text (a date or time, which the reader then takes
// for an unreadable one, as it takes the text of a date it cannot name).
void readBinary(Cell &cell, Binary kind, const char *s, int len) {
    switch (kind) {
    case Binary::Unsupported:
    case Binary::Text:
        cell.type = CellType::Text;
        cell.data = s;
        cell.len = len;
        return;
    case Binary::Signed:
    case Binary::Unsigned:
        if (const std::optional<int64_t> v = pgbinary::integer(s, len, kind == Binary::Signed)) {
            cell.type = CellType::Integer;
            cell.i = *v;
            return;
        }
        break;
    case Binary::Real:
        if (const std::optional<double> v = pgbinary::real(s, len)) {
            cell.type = CellType::Float;
            cell.d = *v;
            return;
        }
        break;
    case Binary::Numeric:
        if (const std::optional<double> v = pgbinary::numericValue(s, len)) {
            cell.type = CellType::Float;
            cell.d = *v;
            return;
        }
        break;
    case Binary::Bool:
        cell.type = CellType::Integer;
        cell.i = len > 0 && s[0] != 0 ? 1 : 0;
        return;
    case Binary::Date:
        if (const std::optional<int64_t> jd = pgbinary::dateJulianDay(s, len)) {
            cell.type = CellType::Date;
            cell.i = *jd;
            return;
        }
        cell.type = CellType::Text;
        cell.len = 0;
        cell.data = "";
        return;
    case Binary::Time:
        if (const std::optional<int64_t> ms = pgbinary::timeMsecs(s, len)) {
            cell.type = CellType::Time;
            cell.i = *ms;
            return;
        }
        cell.type = CellType::Text;
        cell.len = 0;
        cell.data = "";
        return;
    case Binary::Timestamp:
        if (const std::optional<pgbinary::DayAndTime> t = pgbinary::timestampParts(s, len)) {
            cell.type = CellType::DateTime;
            cell.i = t->julianDay * kMsecsPerDay + t->msecs;
            return;
        }
        cell.type = CellType::Text;
        cell.len = 0;
        cell.data = "";
        return;
    }
    cell.type = CellType::Null;
}

// The text form a bound value is sent in (the server converts it to the
// parameter's type); nothing for NULL.
std::optional<QByteArray> parameterText(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QByteArray(value.toBool() ? "1" : "0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        return value.toString().toUtf8();
    }
}

class PgConnection;

class PgStatement final : public StatementEngine {
public:
    PgStatement(PgConnection &con, const QString &sql);
    ~PgStatement() override { finish(); }

    void bind(int index, const QVariant &value) override {
        if (index < 1 || index > int(m_params.size()))
            throw Error(QStringLiteral("Parameter %1 is out of range").arg(index));
        restartIfRun();
        m_params[size_t(index - 1)] = parameterText(value);
    }
    void bindNamed(const QString &name, const QVariant &value) override {
        restartIfRun();
        for (qsizetype i = 0; i < m_names.size(); ++i)
            if (!m_names[i].isEmpty() && m_names[i] == name)
                m_params[size_t(i)] = parameterText(value);
    }
    bool step() override;
    void reset() override {
        finish();
        for (auto &p : m_params)
            p.reset();
    }
    int columnCount() override {
        run();
        return PQnfields(m_res.get());
    }
    ColumnInfo column(int c) override;
    void readRow(Cell *cells, const Fetch *fetch, int first, int n) override {
        PGresult *res = m_res.get();
        if (m_binary) {
            for (int k = 0; k < n; ++k) {
                const int col = first + k;
                // NULL has length 0: only then is it worth asking.
                const int len = PQgetlength(res, m_row, col);
                if (len == 0 && PQgetisnull(res, m_row, col))
                    cells[k].type = CellType::Null;
                else
                    readBinary(cells[k], m_binaryKinds[size_t(col)], PQgetvalue(res, m_row, col), len);
            }
            return;
        }
        for (int k = 0; k < n; ++k) {
            const int col = first + k;
            Cell &cell = cells[k];
            if (PQgetisnull(res, m_row, col)) {
                cell.type = CellType::Null;
                continue;
            }
            const char *s = PQgetvalue(res, m_row, col);
            const int len = PQgetlength(res, m_row, col);
            const Native native = fetch[k] == Fetch::Text ? Native::Text : m_native[size_t(col)];
            switch (native) {
            case Native::Text:
                cell.type = CellType::Text;
                cell.data = s;
                cell.len = len;
                break;
            case Native::Integer: {
                cell.type = CellType::Integer;
                if (std::from_chars(s, s + len, cell.i).ec != std::errc())
                    cell.type = CellType::Null;
                break;
            }
            case Native::Float:
                cell.type = CellType::Float;
                if (std::from_chars(s, s + len, cell.d).ec != std::errc())
                    cell.type = CellType::Null;
                break;
            case Native::Bool:
                cell.type = CellType::Integer;
                cell.i = (len > 0 && s[0] == 't') ? 1 : 0;
                break;
            }
        }
    }
    qint64 changes() const override { return m_changes; }
    void readTyped() override { m_typed = true; }

private:
    // Runs the statement (declares its cursor and fetches the first batch)
    // unless it has run.
    void run();
    void fetch();
    void restartIfRun() {
        if (m_ran)
            finish();
    }
    // Closes the cursor and ends the transaction it opened.
    void finish();
    // Drops what a failed run left (the cursor, its own transaction); the
    // caller rethrows.
    void abandon();

    PgConnection &m_con;
    QByteArray m_sql;
    QStringList m_names;
    std::vector<std::optional<QByteArray>> m_params;
    bool m_query = false; // read through a cursor
    bool m_ran = false;
    bool m_cursorOpen = false;
    bool m_ownTransaction = false;
    bool m_done = false;   // the cursor has no more rows
    bool m_typed = false;  // the reader takes typed values (readTyped)
    bool m_binary = false; // rows are fetched in the binary format
    std::vector<Binary> m_binaryKinds;
    QByteArray m_cursor;
    Result m_res;
    std::vector<Native> m_native;
    int m_row = -1;
    qint64 m_changes = 0;
};

class PgConnection final : public ConnectionEngine {
public:
    explicit PgConnection(PGconn *conn) : m_conn(conn) {}

    std::unique_ptr<StatementEngine> prepare(const QString &sql) override {
        reconnectIfLost(sql);
        return std::make_unique<PgStatement>(*this, sql);
    }
    Dialect dialect() const override { return Dialect::PostgreSQL; }
    RowIdentity rowIdentity() const override { return RowIdentity::GuidVersion; }
    QString rowTagColumn(const QString &) override { return QStringLiteral("xmin"); }
    QString returningVersion() const override { return QStringLiteral(" RETURNING xmin"); }
    qint64 lastInsertRowId() const override { return 0; }
    qint64 changes() const override { return m_changes; }
    QString lastError() const override { return trimmedMessage(PQerrorMessage(m_conn.get())); }
    QByteArray encryptPassword(const QString &user, const QString &password) override {
        char *verifier = PQencryptPasswordConn(m_conn.get(), password.toUtf8().constData(), user.toUtf8().constData(),
                                               "scram-sha-256");
        if (!verifier)
            throw Error(QStringLiteral("Не удалось зашифровать пароль: %1").arg(lastError()));
        QByteArray out(verifier);
        PQfreemem(verifier);
        return out;
    }

    int noticeSocket() const override { return PQsocket(m_conn.get()); }
    void listen(const QString &channel) override {
        const QString sql = QStringLiteral("LISTEN ") + quoteIdentifier(channel);
        command(sql.toUtf8().constData());
        if (!m_channels.contains(channel))
            m_channels << channel;
    }
    std::vector<Notice> takeNotices() override {
        // A connection the server ended (a restart, pg_terminate_backend)
        // may read its last message without an error: its state tells.
        if (PQconsumeInput(m_conn.get()) == 0 || PQstatus(m_conn.get()) != CONNECTION_OK)
            throw ConnectionLostError(lastError());
        // The server may have said its last words (why it ends the session)
        // and closed: the end is read now, not when the socket next stirs.
        char byte;
        if (::recv(PQsocket(m_conn.get()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0 &&
            (PQconsumeInput(m_conn.get()) == 0 || PQstatus(m_conn.get()) != CONNECTION_OK))
            throw ConnectionLostError(lastError());
        collectNotices();
        std::vector<Notice> out;
        out.swap(m_notices);
        return out;
    }
    void setNoticeHook(std::function<void()> hook) override { m_noticeHook = std::move(hook); }
    void setReconnectHook(std::function<void()> hook) override { m_reconnectHook = std::move(hook); }
    // Runs a text whose failure the caller does not care about (closing a
    // cursor, ending a transaction).
    void runQuietly(const char *sql) {
        PQclear(PQexec(m_conn.get(), sql));
        collectNotices();
    }

    PGconn *conn() const { return m_conn.get(); }
    void setChanges(qint64 n) { m_changes = n; }
    QByteArray nextCursorName() { return "vd_cursor_" + QByteArray::number(++m_cursors); }

    // Runs a text without parameters; throws the server's message.
    Result command(const char *sql) {
        const PGTransactionStatusType before = PQtransactionStatus(m_conn.get());
        Result r(PQexec(m_conn.get(), sql));
        collectNotices();
        check(r.get(), before, readsOnly(QByteArray::fromRawData(sql, int(qstrlen(sql)))));
        return r;
    }
    Result execParams(const QByteArray &sql, const std::vector<std::optional<QByteArray>> &params,
                      int resultFormat = 0) {
        std::vector<const char *> values(params.size());
        std::vector<int> lengths(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            values[i] = params[i] ? params[i]->constData() : nullptr;
            lengths[i] = params[i] ? int(params[i]->size()) : 0;
        }
        const PGTransactionStatusType before = PQtransactionStatus(m_conn.get());
        Result r(PQexecParams(m_conn.get(), sql.constData(), int(params.size()), nullptr, values.data(), lengths.data(),
                              nullptr, resultFormat));
        collectNotices();
        check(r.get(), before, readsOnly(sql));
        return r;
    }
    // The columns of a cursor's rows.
    Result describePortal(const QByteArray &name) {
        const PGTransactionStatusType before = PQtransactionStatus(m_conn.get());
        Result r(PQdescribePortal(m_conn.get(), name.constData()));
        collectNotices();
        check(r.get(), before, true);
        return r;
    }
    // A statement that only reads (a query, a cursor over one): a refusal
    // of it wrote nothing because nothing was to be written.
    static bool readsOnly(const QByteArray &sql) {
        const QByteArray head = sql.trimmed().left(8).toLower();
        return head.startsWith("select") || head.startsWith("with") || head.startsWith("declare") ||
               head.startsWith("fetch") || head.startsWith("show");
    }
    void check(PGresult *r, PGTransactionStatusType before, bool read) {
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_EMPTY_QUERY)
            return;
        const QString msg = r ? trimmedMessage(PQresultErrorMessage(r)) : QString();
        if (PQstatus(m_conn.get()) == CONNECTION_BAD) {
            // A transaction the caller began is gone with the connection:
            // its later statements must not run outside it on a new one.
            if (before != PQTRANS_IDLE && m_ownTransactions == 0)
                m_lostCallerTransaction = true;
            // Whoever watches the connection learns of the loss now, not
            // when the socket next stirs (a broken one has none to watch).
            if (m_noticeHook)
                m_noticeHook();
            throw ConnectionLostError(msg.isEmpty() ? lastError() : msg);
        }
        const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        if (state && qstrcmp(state, "42501") == 0) {
            // The program's own functions refuse with a reason of their own
            // (RAISE … USING ERRCODE = '42501'): that reason is the message.
            const char *source = PQresultErrorField(r, PG_DIAG_SOURCE_FUNCTION);
            const QString primary = trimmedMessage(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
            if (source && qstrcmp(source, "exec_stmt_raise") == 0 && !primary.isEmpty())
                throw ReasonedRefusalError(QStringLiteral("Недостаточно прав: %1").arg(primary));
            const QString text = QStringLiteral("Недостаточно прав: %1").arg(msg.isEmpty() ? lastError() : msg);
            if (read)
                throw ReadRefusedError(text);
            throw InsufficientRightsError(text);
        }
        throw Error(msg.isEmpty() ? lastError() : msg);
    }
    // A statement's own read transaction (see PgStatement::run).
    void ownTransactionBegun() { ++m_ownTransactions; }
    void ownTransactionEnded() {
        if (m_ownTransactions > 0)
            --m_ownTransactions;
    }

    // Sets what every session of the program needs (also after a reconnect).
    void setUpSession() {
        command("SET DateStyle = 'ISO, YMD'");
        command("SET TimeZone = 'UTC'");
    }

    // A broken connection is made again before the next statement, with the
    // same parameters (and password). A transaction the caller began ends
    // with it: until the caller's ROLLBACK, its statements fail.
    void reconnectIfLost(const QString &sql) {
        if (PQstatus(m_conn.get()) == CONNECTION_OK)
            return;
        const bool rollback = sql.trimmed().startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive);
        if (m_lostCallerTransaction && !rollback)
            throw ConnectionLostError(QStringLiteral("the transaction under way ended with the connection"));
        // The caller's ROLLBACK ends the transaction that died with the
        // connection, whether or not the server is back for it to run on.
        m_lostCallerTransaction = false;
        PQreset(m_conn.get());
        if (PQstatus(m_conn.get()) != CONNECTION_OK)
            throw ConnectionLostError(lastError());
        m_lostCallerTransaction = false;
        m_ownTransactions = 0;
        setUpSession();
        // The new session listens where the old one did; the listener is told
        // so that it watches the new socket.
        for (const QString &channel : std::as_const(m_channels))
            command((QStringLiteral("LISTEN ") + quoteIdentifier(channel)).toUtf8().constData());
        if (m_noticeHook)
            m_noticeHook();
        if (m_reconnectHook)
            m_reconnectHook();
    }
    bool idle() const { return PQtransactionStatus(m_conn.get()) == PQTRANS_IDLE; }
    bool inTransaction() const override {
        // A broken connection reports no state (unknown): no transaction of
        // its survives, and the next statement runs on a new session. One
        // the caller began stays open for the caller until its ROLLBACK,
        // so that nothing of it runs outside it.
        if (m_lostCallerTransaction)
            return true;
        const PGTransactionStatusType s = PQtransactionStatus(m_conn.get());
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }
    bool failedTransaction() const { return PQtransactionStatus(m_conn.get()) == PQTRANS_INERROR; }

    // The table a result column comes from and its name there.
    std::pair<QString, QString> origin(Oid table, int column) {
        if (table == InvalidOid || column <= 0)
            return {};
        auto it = m_tables.find(table);
        if (it == m_tables.end()) {
            TableNames names;
            Result r = execParams("select c.relname, a.attnum, a.attname from pg_catalog.pg_class c "
                                  "join pg_catalog.pg_attribute a on a.attrelid = c.oid "
                                  "where c.oid = $1 and a.attnum > 0",
                                  {QByteArray::number(table)});
            for (int i = 0; i < PQntuples(r.get()); ++i) {
                names.table = QString::fromUtf8(PQgetvalue(r.get(), i, 0));
                names.columns.insert(QByteArray(PQgetvalue(r.get(), i, 1)).toInt(),
                                     QString::fromUtf8(PQgetvalue(r.get(), i, 2)));
            }
            it = m_tables.insert(table, names);
        }
        return {it->table, it->columns.value(column)};
    }

private:
    struct NotifyFree {
        void operator()(PGnotify *n) const { PQfreemem(n); }
    };
    // Moves the notices libpq has read (while a statement ran, or from the
    // socket) into m_notices; they would otherwise wait unseen until the
    // socket next has data.
    void collectNotices() {
        const int own = PQbackendPID(m_conn.get());
        const bool had = !m_notices.empty();
        while (std::unique_ptr<PGnotify, NotifyFree> n{PQnotifies(m_conn.get())})
            if (n->be_pid != own)
                m_notices.push_back({QString::fromUtf8(n->relname), QString::fromUtf8(n->extra)});
        if (!had && !m_notices.empty() && m_noticeHook)
            m_noticeHook();
    }

    std::vector<Notice> m_notices;
    std::function<void()> m_noticeHook;
    std::function<void()> m_reconnectHook;
    QStringList m_channels; // channels LISTENed to, again after a reconnect
    struct TableNames {
        QString table;
        QHash<int, QString> columns;
    };
    std::unique_ptr<PGconn, ConnFree> m_conn;
    int m_ownTransactions = 0;
    bool m_lostCallerTransaction = false;
    qint64 m_changes = 0;
    quint64 m_cursors = 0;
    QHash<Oid, TableNames> m_tables;
};

PgStatement::PgStatement(PgConnection &con, const QString &sql) : m_con(con) {
    const NumberedSql numbered = numberParameters(sql);
    m_sql = numbered.sql.toUtf8();
    m_names = numbered.names;
    m_params.resize(size_t(m_names.size()));
    const QString head = sql.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toLower();
    m_query = head == QLatin1String("select") || head == QLatin1String("with");
}

void PgStatement::abandon() {
    m_res.reset();
    if (m_ownTransaction) {
        m_con.runQuietly("ROLLBACK");
        m_ownTransaction = false;
        m_con.ownTransactionEnded();
    }
    m_cursorOpen = false;
    m_ran = false;
}

void PgStatement::run() {
    if (m_ran)
        return;
    m_ran = true;
    m_done = false;
    m_row = -1;
    try {
        if (!m_query) {
            m_res = m_con.execParams(m_sql, m_params);
            m_changes = QByteArray(PQcmdTuples(m_res.get())).toLongLong();
            m_con.setChanges(m_changes);
            m_done = true;
        } else {
            // Rows are read in batches through a cursor, inside a transaction
            // of their own unless one is open.
            if (m_con.idle()) {
                m_con.command("BEGIN");
                m_ownTransaction = true;
                m_con.ownTransactionBegun();
            }
            m_cursor = m_con.nextCursorName();
            m_con.execParams("DECLARE " + m_cursor + " NO SCROLL CURSOR FOR " + m_sql, m_params);
            m_cursorOpen = true;
            // A reader that takes typed values gets the rows in the binary
            // format when every column's type has one read here: numbers,
            // dates and times then need no parsing.
            m_binary = false;
            if (m_typed) {
                const Result described = m_con.describePortal(m_cursor);
                m_binaryKinds.resize(size_t(PQnfields(described.get())));
                m_binary = true;
                for (int c = 0; c < int(m_binaryKinds.size()); ++c) {
                    m_binaryKinds[size_t(c)] = binaryOf(PQftype(described.get(), c));
                    if (m_binaryKinds[size_t(c)] == Binary::Unsupported)
                        m_binary = false;
                }
            }
            fetch();
        }
    } catch (const Error &) {
        abandon();
        throw;
    }
    m_native.resize(size_t(PQnfields(m_res.get())));
    for (int c = 0; c < int(m_native.size()); ++c)
        m_native[size_t(c)] = nativeOf(PQftype(m_res.get(), c));
}

void PgStatement::fetch() {
    m_res = m_con.execParams("FETCH FORWARD " + QByteArray::number(kServerFetchRows) + " FROM " + m_cursor, {},
                             m_binary ? 1 : 0);
    m_row = -1;
    if (PQntuples(m_res.get()) < kServerFetchRows)
        m_done = true;
}

bool PgStatement::step() {
    run();
    if (++m_row < PQntuples(m_res.get()))
        return true;
    if (m_done || !m_query)
        return false;
    try {
        fetch();
    } catch (const Error &) {
        abandon();
        throw;
    }
    return ++m_row < PQntuples(m_res.get());
}

ColumnInfo PgStatement::column(int c) {
    run();
    PGresult *res = m_res.get();
    ColumnInfo info;
    info.name = QString::fromUtf8(PQfname(res, c));
    info.declared = declaredFromType(PQftype(res, c), PQfmod(res, c));
    const auto [table, column] = m_con.origin(PQftable(res, c), PQftablecol(res, c));
    info.table = table;
    info.column = column;
    return info;
}

void PgStatement::finish() {
    m_res.reset();
    if (m_cursorOpen && !m_con.failedTransaction())
        m_con.runQuietly(("CLOSE " + m_cursor).constData());
    m_cursorOpen = false;
    if (m_ownTransaction) {
        m_con.runQuietly(m_con.failedTransaction() ? "ROLLBACK" : "COMMIT");
        m_con.ownTransactionEnded();
    }
    m_ownTransaction = false;
    m_ran = false;
    m_row = -1;
}

} // namespace

void refusePasswordInUri(const QString &uri) {
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), &error);
    if (!options) {
        const QString msg = trimmedMessage(error);
        PQfreemem(error);
        throw Error(QStringLiteral("Неверный адрес сервера базы данных:\n%1").arg(msg));
    }
    bool hasPassword = false;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            hasPassword = true;
    PQconninfoFree(options);
    if (hasPassword)
        throw Error(QStringLiteral("Адрес сервера базы данных содержит пароль. Пароль не хранится в настройках: "
                                   "уберите его из адреса — его возьмут из файла ~/.pgpass или спросят при "
                                   "подключении."));
}

namespace {

// Where a connection to the URI goes and the TLS mode it names: libpq's
// host and hostaddr lists (an address, when given, is where it connects;
// the name is then only checked against the certificate), each taken from
// the environment (PGHOST, PGHOSTADDR) when the URI has none. A service
// (the URI's or PGSERVICE) comes from a file whose hosts are not read here.
struct Destination {
    QStringList targets;
    bool known = true;
    QString sslMode;
};

Destination destinationOf(const QString &uri) {
    Destination d;
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), nullptr);
    if (!options) {
        d.known = false;
        return d;
    }
    QString host, hostaddr, service;
    bool hasHost = false, hasAddress = false, hasService = false;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString value = QString::fromUtf8(o->val);
        if (qstrcmp(o->keyword, "sslmode") == 0 && !value.isEmpty())
            d.sslMode = value;
        else if (qstrcmp(o->keyword, "host") == 0)
            hasHost = true, host = value;
        else if (qstrcmp(o->keyword, "hostaddr") == 0)
            hasAddress = true, hostaddr = value;
        else if (qstrcmp(o->keyword, "service") == 0)
            hasService = !value.isEmpty();
    }
    PQconninfoFree(options);
    if (d.sslMode.isEmpty())
        d.sslMode = qEnvironmentVariable("PGSSLMODE");
    if (!hasHost)
        host = qEnvironmentVariable("PGHOST");
    if (!hasAddress)
        hostaddr = qEnvironmentVariable("PGHOSTADDR");
    if (hasService || !qEnvironmentVariable("PGSERVICE").isEmpty())
        d.known = false;
    // The two lists pair up entry by entry; an entry's address wins over
    // its name.
    const QStringList names = host.isEmpty() ? QStringList() : host.split(QLatin1Char(','));
    const QStringList addresses = hostaddr.isEmpty() ? QStringList() : hostaddr.split(QLatin1Char(','));
    for (qsizetype i = 0; i < std::max(names.size(), addresses.size()); ++i) {
        const QString address = addresses.value(i).trimmed();
        d.targets << (address.isEmpty() ? names.value(i).trimmed() : address);
    }
    return d;
}

bool reachesThisMachine(const Destination &d) {
    if (!d.known)
        return false;
    for (const QString &t : d.targets)
        if (!isThisMachine(t))
            return false;
    return true;
}

} // namespace

QString tlsModeFor(const QString &uri) {
    const Destination d = destinationOf(uri);
    if (!d.sslMode.isEmpty())
        return QString(); // the user's own choice (the URI's, or PGSSLMODE for every connection)
    return reachesThisMachine(d) ? QStringLiteral("prefer") : QStringLiteral("verify-full");
}

QString weakTlsRefusal(const QString &uri) {
    const Destination d = destinationOf(uri);
    if ((d.sslMode != QLatin1String("disable") && d.sslMode != QLatin1String("allow")) || reachesThisMachine(d))
        return QString();
    return QStringLiteral("режим шифрования «%1» для сервера на другом компьютере: пароль и данные пошли бы по сети "
                          "открытым текстом. Укажите sslmode=verify-full (или другой режим с шифрованием)")
        .arg(d.sslMode);
}

namespace {

struct ConnectionDefault {
    const char *key;
    const char *env; // the libpq environment variable of the same setting
    const char *value;
};
constexpr ConnectionDefault kConnectionDefaults[] = {
    {"connect_timeout", "PGCONNECT_TIMEOUT", "5"},
    {"keepalives_idle", "", "10"},
    {"keepalives_interval", "", "5"},
    {"keepalives_count", "", "3"},
};

// True when the URI sets the option.
bool uriNames(const QString &uri, const char *key) {
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), nullptr);
    if (!options)
        return false;
    bool named = false;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, key) == 0 && o->val && *o->val)
            named = true;
    PQconninfoFree(options);
    return named;
}

} // namespace

PGconn *openServerConnection(const QString &uri, const QString &password) {
    refusePasswordInUri(uri);
    const QByteArray u = uri.toUtf8();
    const QByteArray p = password.toUtf8();
    // An address that names no TLS mode and leads to another machine is
    // reached with the server's certificate and name checked.
    const QByteArray tls = tlsModeFor(uri).toLatin1();
    std::vector<const char *> keys = {"dbname", "application_name"};
    std::vector<const char *> values = {u.constData(), "Vendrake"};
    if (!tls.isEmpty()) {
        keys.push_back("sslmode");
        values.push_back(tls.constData());
    }
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(p.constData());
    }
    // A server that is down or out of reach is found out in seconds (each
    // try to reconnect waits no longer), and a connection whose network
    // died silently is found dead by the kernel within half a minute,
    // unless the address or the environment says otherwise.
    for (const auto &[key, env, value] : kConnectionDefaults)
        if (!(*env && qEnvironmentVariableIsSet(env)) && !uriNames(uri, key)) {
            keys.push_back(key);
            values.push_back(value);
        }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    std::unique_ptr<PGconn, ConnFree> conn(PQconnectdbParams(keys.data(), values.data(), 1));
    if (!conn)
        throw Error(QStringLiteral("Не удалось подключиться к серверу базы данных: нет памяти"));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        const QString msg = QStringLiteral("Не удалось подключиться к серверу базы данных:\n%1")
                                .arg(trimmedMessage(PQerrorMessage(conn.get())));
        if (PQconnectionNeedsPassword(conn.get()))
            throw PasswordRequiredError(msg);
        throw Error(msg);
    }
    // The server's notices (a statement that did nothing, say) are not the
    // user's business and must not reach the terminal.
    PQsetNoticeProcessor(
        conn.get(), [](void *, const char *) {}, nullptr);
    if (PQsetClientEncoding(conn.get(), "UTF8") != 0)
        throw Error(trimmedMessage(PQerrorMessage(conn.get())));
    return conn.release();
}

std::unique_ptr<ConnectionEngine> connectServer(const QString &uri, const QString &password) {
    auto con = std::make_unique<PgConnection>(openServerConnection(uri, password));
    // Dates and times travel in the stored forms the datasets read.
    con->setUpSession();
    return con;
}

} // namespace vd
