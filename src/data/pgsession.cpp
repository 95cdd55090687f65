/*
 * Parses server URIs into their set options and runs SQL over one libpq connection that a session
 * owns. Statements go through a single parameterised call that gathers the whole result as text,
 * and the column, value and exec forms build on it. Bulk loading is a separate sequence on the
 * same connection: begin, put any number of pieces, then end, before another statement is run.
 * Failures are thrown as Error.
 */
#include "pgsession.h"

#include "error.h"
#include "pgconnect.h"

#include <libpq-fe.h>

namespace vd {

namespace {

struct FreeOptions {
    void operator()(PQconninfoOption *o) const { PQconninfoFree(o); }
};

struct FreeResult {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, FreeResult>;

} // namespace

std::vector<ServerUriOption> serverUriOptions(const QString &uri) {
    char *error = nullptr;
    // Parsing lists every option libpq knows without filling in defaults or environment values, so
    // options the URI leaves out have a null value and are skipped below.
    std::unique_ptr<PQconninfoOption, FreeOptions> options(PQconninfoParse(uri.toUtf8().constData(), &error));
    if (!options) {
        // The message is copied before PQfreemem releases it.
        const QString why = error ? QString::fromUtf8(error).trimmed() : QString();
        PQfreemem(error);
        throw Error(QStringLiteral("Неверный адрес сервера: %1").arg(why));
    }
    std::vector<ServerUriOption> out;
    for (PQconninfoOption *o = options.get(); o->keyword; ++o)
        if (o->val && *o->val)
            out.push_back({o->keyword, o->envvar ? QByteArray(o->envvar) : QByteArray(), QString::fromUtf8(o->val)});
    return out;
}

struct ServerSession::Connection {
    PGconn *conn = nullptr;
    // PQfinish accepts null, so this also holds when opening the connection throws.
    ~Connection() { PQfinish(conn); }
};

ServerSession::ServerSession(const QString &uri, const QString &password) : m_conn(std::make_unique<Connection>()) {
    m_conn->conn = openServerConnection(uri, password);
}

// Defined here because unique_ptr needs the complete Connection type to delete it.
ServerSession::~ServerSession() = default;

std::vector<QStringList> ServerSession::rows(const QString &sql, const QStringList &params) {
    // Owns the UTF-8 that the pointers in `values` refer to, so it must outlive the PQexecParams
    // call.
    std::vector<QByteArray> bytes;
    std::vector<const char *> values;
    for (const QString &p : params)
        bytes.push_back(p.toUtf8());
    for (const QByteArray &b : bytes)
        values.push_back(b.constData());
    // Null types let the server infer each parameter's type; the final 0 asks for results as text.
    // An SQL NULL therefore comes back as an empty string.
    const Result r(PQexecParams(m_conn->conn, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(),
                                nullptr, nullptr, 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // A failure raised by libpq itself, such as a lost connection, has no SQLSTATE and leaves
        // the state empty.
        const char *state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
        m_lastState = state ? QString::fromLatin1(state) : QString();
        throw Error(lastError());
    }
    m_lastState.clear();
    std::vector<QStringList> out;
    const int columns = PQnfields(r.get());
    out.reserve(size_t(PQntuples(r.get())));
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << QString::fromUtf8(PQgetvalue(r.get(), i, c));
        out.push_back(std::move(row));
    }
    return out;
}

QStringList ServerSession::column(const QString &sql, const QStringList &params) {
    QStringList out;
    for (const QStringList &row : rows(sql, params))
        out << row.value(0);
    return out;
}

void ServerSession::beginCopy(const QString &sql) {
    const Result r(PQexec(m_conn->conn, sql.toUtf8().constData()));
    if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN)
        throw Error(lastError());
}

void ServerSession::putCopy(const QByteArray &data) {
    if (!data.isEmpty() && PQputCopyData(m_conn->conn, data.constData(), int(data.size())) != 1)
        throw Error(lastError());
}

void ServerSession::endCopy() {
    if (PQputCopyEnd(m_conn->conn, nullptr) != 1)
        throw Error(lastError());
    QString failure;
    // Rows the server rejects may be reported only here. Results are read until null, even after a
    // failure, because the connection takes no new command before that; the first message is kept.
    while (PGresult *raw = PQgetResult(m_conn->conn)) {
        const Result r(raw);
        if (PQresultStatus(raw) != PGRES_COMMAND_OK && failure.isEmpty())
            failure = lastError();
    }
    if (!failure.isEmpty())
        throw Error(failure);
}

QString ServerSession::lastError() const {
    return m_conn && m_conn->conn ? QString::fromUtf8(PQerrorMessage(m_conn->conn)).trimmed()
                                  : QStringLiteral("нет памяти");
}

} // namespace vd
