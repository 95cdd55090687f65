/*
 * Runs the PostgreSQL programs as child processes to make, stop, restart and replicate a cluster
 * inside one temporary folder. They go through run(), which puts the reason of a failure in
 * m_error. m_started and m_standbyStarted record which servers are up; they decide what stop(),
 * start() and the standby calls may do and what the destructor has to stop. SQL goes through
 * vd::Database with the address from uri(), which holds no password, so writePasswordFile() must
 * have run before the first connection, and runs again once the standby has a port.
 */
#include "pgserver.h"

#include "data/database.h"
#include "data/seed.h"
#include "documents/core/demotemplates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vdtest {

namespace {

const char kBin[] = "/usr/lib/postgresql/15/bin/";

// A port no one listens on now: the kernel's pick for a socket bound to 0.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof(a);
    // Stays 0 when bind() or getsockname() fails.
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool writeFile(const QString &path, const QByteArray &text, QFileDevice::Permissions perms) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    f.close();
    // Set explicitly, since the mode of a new file depends on the umask, and libpq ignores a
    // password file that the group or others can read.
    return f.setPermissions(perms);
}

} // namespace

// Each early return leaves m_error set and m_started false, so the destructor then has no server
// to stop.
PgServer::PgServer() : m_dir(QDir::tempPath() + QStringLiteral("/vd-pg-XXXXXX")) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder");
        return;
    }
    m_data = m_dir.path() + QStringLiteral("/data");
    // The server refuses to run as root: the cluster then belongs to the
    // "postgres" user.
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam("postgres");
        if (!pw) {
            m_error = QStringLiteral("running as root and there is no postgres user");
            return;
        }
        m_asPostgres = true;
        // QTemporaryDir gives access to the owner alone, so postgres could not enter the folder
        // before owning it. Root can still write there afterwards.
        if (::chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand the temporary folder to postgres");
            return;
        }
    }
    const QString pwfile = m_dir.path() + QStringLiteral("/pw");
    // Readable by others because initdb may run as postgres while the file belongs to root. The
    // folder around it stays open to its owner only.
    if (!writeFile(pwfile, password().toUtf8() + '\n',
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther)) {
        m_error = QStringLiteral("cannot write the password file");
        return;
    }
    m_port = freePort();
    // Unix socket connections are trusted, TCP ones need the password, which initdb stores from
    // the file so that it holds from the first start. There is no syncing to disk, as the cluster
    // does not outlive the test program.
    if (!run({QString::fromLatin1(kBin) + QStringLiteral("initdb"), QStringLiteral("-D"), m_data, QStringLiteral("-U"),
              user(), QStringLiteral("--pwfile=") + pwfile, QStringLiteral("--auth-local=trust"),
              QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--encoding=UTF8"),
              QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")}))
        return;
    QFile::remove(pwfile);
    if (!startCluster(m_data, m_port, m_dir.path() + QStringLiteral("/log")))
        return;
    m_started = true;
    writePasswordFile();
}

// Immediate mode skips the final checkpoint, which is of no use for data about to be deleted. With
// -w each call waits for its server to end, and m_dir removes the files only after this body.
PgServer::~PgServer() {
    const QString pgCtl = QString::fromLatin1(kBin) + QStringLiteral("pg_ctl");
    if (m_standbyStarted)
        run({pgCtl, QStringLiteral("-D"), m_standbyData, QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("-w"), QStringLiteral("stop")});
    if (m_started)
        run({pgCtl, QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("-w"), QStringLiteral("stop")});
}

// Used for both servers, and -w makes it return once connections are accepted. The sockets can
// share one folder because their file names contain the port. With fsync off, writes still survive
// an immediate stop, since the operating system keeps them; only a crash of the machine could lose
// them.
bool PgServer::startCluster(const QString &data, int port, const QString &log) {
    return run({QString::fromLatin1(kBin) + QStringLiteral("pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-l"),
                log, QStringLiteral("-w"), QStringLiteral("-o"),
                QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(port).arg(m_dir.path()),
                QStringLiteral("start")});
}

void PgServer::writePasswordFile() {
    // The administrator's password, where libpq looks for it.
    const QString pgpass = m_dir.path() + QStringLiteral("/pgpass");
    QByteArray lines = QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(m_port).arg(user(), password()).toUtf8();
    // The port is 0 until startStandby() picks one, so the constructor's call writes a single
    // line.
    if (m_standbyPort)
        lines += QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(m_standbyPort).arg(user(), password()).toUtf8();
    writeFile(pgpass, lines, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("PGPASSFILE", QFile::encodeName(pgpass));
}

bool PgServer::stop(bool immediate) {
    if (!m_started)
        return false;
    // When pg_ctl fails, m_started stays true and the destructor tries to stop the server again.
    m_started = !run({QString::fromLatin1(kBin) + QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_data,
                      QStringLiteral("-m"), immediate ? QStringLiteral("immediate") : QStringLiteral("fast"),
                      QStringLiteral("-w"), QStringLiteral("stop")});
    return !m_started;
}

bool PgServer::start() {
    if (m_started)
        return true;
    // The same data folder and port as before, so addresses from uri() and the password file
    // remain valid.
    m_started = startCluster(m_data, m_port, m_dir.path() + QStringLiteral("/log"));
    return m_started;
}

bool PgServer::startStandby(bool synchronous) {
    // The backup is taken from the running server, and one object has at most one standby.
    if (!m_started || m_standbyStarted)
        return false;
    m_standbyData = m_dir.path() + QStringLiteral("/standby");
    m_standbyPort = freePort();
    // The base backup with the standby's settings (-R: standby.signal and
    // primary_conninfo), made through a replication connection as the
    // administrator.
    if (!run({QString::fromLatin1(kBin) + QStringLiteral("pg_basebackup"), QStringLiteral("-h"),
              QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-U"), user(),
              QStringLiteral("-D"), m_standbyData, QStringLiteral("-R"), QStringLiteral("-X"), QStringLiteral("stream"),
              QStringLiteral("--no-sync")},
             {QStringLiteral("PGPASSWORD=") + password()}))
        return false;
    if (!startCluster(m_standbyData, m_standbyPort, m_dir.path() + QStringLiteral("/standby.log")))
        return false;
    // Set before the wait below, so the destructor stops the standby even if it never streams.
    m_standbyStarted = true;
    writePasswordFile();
    vd::Database admin;
    admin.open(uri(QStringLiteral("postgres")));
    if (synchronous) {
        // ALTER SYSTEM only writes the setting to a file; the reload puts it in force. It comes
        // after the standby has started, as commits wait from then on. The * accepts a standby of
        // any name.
        admin.exec(QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = '*'"));
        admin.exec(QStringLiteral("SELECT pg_reload_conf()"));
    }
    // Until the standby streams, a synchronous commit would wait for it.
    for (int i = 0; i < 300; ++i) {
        const QString state =
            admin.scalar(QStringLiteral("SELECT sync_state FROM pg_stat_replication LIMIT 1")).toString();
        // "sync" shows up only when the reloaded setting has taken effect as well. Other answers
        // are asked for again, 300 times 100 ms, so for about 30 seconds.
        if (state == (synchronous ? QLatin1String("sync") : QLatin1String("async")))
            return true;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("the standby does not stream:\n") + log();
    return false;
}

// Leaves the first server as it is, and uri() goes on naming that server's port; the promoted one
// is reached through standbyPort().
bool PgServer::promoteStandby() {
    if (!m_standbyStarted)
        return false;
    return run({QString::fromLatin1(kBin) + QStringLiteral("pg_ctl"), QStringLiteral("-D"), m_standbyData,
                QStringLiteral("-w"), QStringLiteral("promote")});
}

bool PgServer::run(const QStringList &command, const QStringList &environment) {
    QStringList args = command;
    QString program = args.takeFirst();
    if (m_asPostgres) {
        // "initdb -D x" becomes "runuser -u postgres -- initdb -D x"; the -- keeps runuser from
        // taking the program's options as its own.
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args;
        program = QStringLiteral("runuser");
    }
    QProcess p;
    if (!environment.isEmpty()) {
        // The extra variables are added to the inherited ones. Each is split at its first =, so
        // "A=b=c" sets A to "b=c". pg_basebackup gets its password this way because, run as
        // postgres, it could not read a password file owned by root.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &e : environment)
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
    }
    // The postgres user may have no access to the directory the tests were started in.
    p.setWorkingDirectory(m_dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Covers a program that did not start, ran over 120 seconds, crashed or returned an error
    // code. The merged channels put its error output into the message.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2\n%3").arg(command.first(), QString::fromLocal8Bit(p.readAll()), log());
        return false;
    }
    return true;
}

QString PgServer::uri(const QString &database) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user()).arg(m_port).arg(database);
}

QString PgServer::createPracticeDatabase(const QString &name, QDate demoToday) {
    const QString created = createDatabase(name);
    vd::Database db;
    db.open(created);
    // As `vendrake-db create` makes it: the tables, the demo rows, then
    // every upgrade step (the history, the search index).
    db.exec(QStringLiteral("BEGIN"));
    vd::seed::Contents contents;
    // A valid demoToday both turns the demo rows on and dates them; without one the current date
    // is used and no demo is asked for.
    contents.today = demoToday.isValid() ? demoToday : QDate::currentDate();
    contents.demo = demoToday.isValid();
    if (contents.demo)
        contents.finish = vd::documents::addDemoTemplates;
    vd::seed::buildDatabase(db, contents);
    db.exec(QStringLiteral("COMMIT"));
    return created;
}

QString PgServer::createDatabase(const QString &name) {
    vd::Database admin;
    // CREATE DATABASE has to be sent from a database that already exists, and outside a
    // transaction. The quotes keep the case of the name, so it matches the one in the returned
    // address.
    admin.open(uri(QStringLiteral("postgres")));
    admin.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    return uri(name);
}

QString PgServer::log() const {
    // This is the first server's log; the standby writes to standby.log. Only the last 4000 bytes
    // are returned, where the cause of a failure usually is.
    QFile f(m_dir.path() + QStringLiteral("/log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(4000)) : QString();
}

} // namespace vdtest
