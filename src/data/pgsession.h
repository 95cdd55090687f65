#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace vd {

// The options a server URI sets, by libpq keyword, with the environment
// variable that would set each. Throws for an address libpq cannot read.
struct ServerUriOption {
    QByteArray keyword;
    QByteArray envvar;
    QString value;
};
std::vector<ServerUriOption> serverUriOptions(const QString &uri);

// A plain connection to a server database of its own, for work that runs
// beside the program's data module rather than through it (the copies and
// the restore, which stream rows in with COPY and hold table locks while
// the program's own connection may be inside an edit). Every value is bound
// as text; each failure throws the server's message. The password, when one
// is given, is the one the program asked for; otherwise libpq takes its own
// (PGPASSWORD, the password file). An address that leads to another machine
// and names no TLS mode is reached with the certificate checked, as the
// program's own connection is.
class ServerSession {
public:
    ServerSession(const QString &uri, const QString &password);
    ~ServerSession();
    ServerSession(const ServerSession &) = delete;
    ServerSession &operator=(const ServerSession &) = delete;

    // Every row of the statement's result, each value as text.
    std::vector<QStringList> rows(const QString &sql, const QStringList &params = {});
    void exec(const QString &sql, const QStringList &params = {}) { rows(sql, params); }
    // The first column of every row; the first row's first value.
    QStringList column(const QString &sql, const QStringList &params = {});
    QString value(const QString &sql, const QStringList &params = {}) { return column(sql, params).value(0); }
    // The SQLSTATE of the last statement that failed, else empty.
    const QString &lastState() const { return m_lastState; }

    // COPY … FROM STDIN: begun, fed in pieces of whole lines, ended.
    void beginCopy(const QString &sql);
    void putCopy(const QByteArray &data);
    void endCopy();

private:
    struct Connection;
    QString lastError() const;
    std::unique_ptr<Connection> m_conn;
    QString m_lastState;
};

} // namespace vd
