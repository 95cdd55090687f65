#pragma once

#include <QDate>
#include <QString>
#include <QTemporaryDir>

namespace vdtest {

// A throwaway PostgreSQL 15 server for one test program: a cluster made by
// initdb in a temporary folder, listening on 127.0.0.1 and a free port, run
// as the unprivileged "postgres" user when the tests run as root. Host
// connections need a password (SCRAM); the administrator's is in a password
// file the process's libpq reads (PGPASSFILE), as ~/.pgpass would be.
// Stopped and removed when destroyed.
class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // Empty when the server started; else why not (tests then fail with it).
    const QString &error() const { return m_error; }
    int port() const { return m_port; }
    static QString user() { return QStringLiteral("vdadmin"); }
    static QString password() { return QStringLiteral("s3cret-Пароль"); }

    // A new empty database; returns its URI (no password in it).
    QString createDatabase(const QString &name);
    // The same made as `vendrake-db create` makes it (the tables, then every
    // upgrade step: the history, the search index) and, for a valid
    // `demoToday`, filled with the demo practice as of that day.
    QString createPracticeDatabase(const QString &name, QDate demoToday = {});
    QString uri(const QString &database) const;
    // The server's log so far, for failure messages.
    QString log() const;

private:
    bool run(const QStringList &command);

    QTemporaryDir m_dir;
    QString m_data;
    QString m_error;
    int m_port = 0;
    bool m_started = false;
    bool m_asPostgres = false;
};

} // namespace vdtest
