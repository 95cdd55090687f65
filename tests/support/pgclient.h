#pragma once

// A raw libpq client for tests that try a server as a person would from
// psql: one statement at a time, its outcome (the SQLSTATE of a refusal).

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <memory>

namespace vdtest {

struct ConnFree {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnFree>;

// What one statement did: done or refused (with the SQLSTATE), the rows it
// touched or returned, and its first value.
struct Outcome {
    bool ok = false;
    QString state;
    QString message;
    qint64 rows = 0;
    QString value;
};

inline Outcome run(PGconn *c, const QString &sql) {
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    Outcome o;
    const ExecStatusType s = PQresultStatus(r);
    o.ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    if (!o.ok) {
        o.state = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        o.message = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    } else if (s == PGRES_TUPLES_OK) {
        o.rows = PQntuples(r);
        if (o.rows > 0 && PQnfields(r) > 0)
            o.value = QString::fromUtf8(PQgetvalue(r, 0, 0));
    } else {
        o.rows = QByteArray(PQcmdTuples(r)).toLongLong();
    }
    PQclear(r);
    return o;
}

// Connects with the URI and password, the server's notices dropped.
inline Conn connectUri(const QString &uri, const QString &password) {
    const QByteArray u = uri.toUtf8(), pw = password.toUtf8();
    const char *keys[] = {"dbname", "password", nullptr};
    const char *values[] = {u.constData(), pw.constData(), nullptr};
    Conn c(PQconnectdbParams(keys, values, 1));
    PQsetNoticeProcessor(
        c.get(), [](void *, const char *) {}, nullptr);
    return c;
}

} // namespace vdtest
