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

    // Stops the server as a restart does ("fast": every session is ended;
    // `immediate`: as a crash or a power cut would), and starts it again on
    // the same port. False with error() set when pg_ctl fails.
    bool stop(bool immediate = false);
    bool start();

    // A hot standby of this server: a base backup (pg_basebackup -R) started
    // on a port of its own, streaming from this one; with `synchronous`,
    // this server waits for it at every commit. The password file lists
    // its port too.
    bool startStandby(bool synchronous);
    int standbyPort() const { return m_standbyPort; }
    // Makes the standby a primary (pg_ctl promote) and waits until it takes
    // writes.
    bool promoteStandby();

private:
    bool run(const QStringList &command, const QStringList &environment = {});
    bool startCluster(const QString &data, int port, const QString &log);
    void writePasswordFile();

    QTemporaryDir m_dir;
    QString m_data;
    QString m_error;
    int m_port = 0;
    int m_standbyPort = 0;
    QString m_standbyData;
    bool m_started = false;
    bool m_standbyStarted = false;
    bool m_asPostgres = false;
};

} // namespace vdtest
