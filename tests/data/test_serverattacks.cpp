// Attacks on the roles around a practice's server database, made as an
// attacker would: psql-like connections as each person, as a person of
// another practice database of the same server and as a disabled person's
// open session. Each refusal is the server's (its SQLSTATE) or a Russian
// message, and a checksum shows that nothing changed. A real PostgreSQL 15
// server is started by the test.
#include "backup/core/serverdump.h"
#include "data/database.h"
#include "data/error.h"
#include "data/people.h"
#include "data/seed.h"
#include "data/upgrade.h"
#include "support/pgclient.h"
#include "support/pgserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace vd;
using people::Role;
using vdtest::Conn;
using vdtest::Outcome;
using vdtest::run;

namespace {

const QString kPassword = QStringLiteral("Верный пароль 1");
const QString kMine = QStringLiteral("Иванова Мария Сергеевна");
const QString kOther = QStringLiteral("Петров Алексей Викторович");
// A well-formed SCRAM verifier (of no password anybody knows).
const QString kVerifier = QStringLiteral("SCRAM-SHA-256$4096:c2FsdA==$a2V5:a2V5");

// A fake PostgreSQL server on 127.0.0.1: it declines TLS ('N') and asks
// any client that goes on for its password in clear text, keeping every
// byte a client sent after declining. Reached as 0.0.0.0 (an address of no
// interface, which Linux delivers to this machine), it stands for a
// server on another machine; bounded by its poll timeouts, it stops when
// destroyed.
class FakeServer {
public:
    FakeServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_fd, 4) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n) == 0)
            m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { loop(); });
    }
    ~FakeServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;
    int port() const { return m_port; }
    QByteArray received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    static bool readAll(int c, char *to, size_t n) {
        while (n > 0) {
            const ssize_t got = ::recv(c, to, n, 0);
            if (got <= 0)
                return false;
            to += got;
            n -= size_t(got);
        }
        return true;
    }
    static quint32 be32(const char *p) {
        return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
               quint32(quint8(p[3]));
    }
    void keep(const QByteArray &bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received += bytes;
    }
    void serve(int c) {
        timeval timeout{2, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        for (int packets = 0; packets < 4; ++packets) {
            char head[4];
            if (!readAll(c, head, 4))
                return;
            const quint32 length = be32(head);
            if (length < 8 || length > 10000)
                return;
            QByteArray body(int(length - 4), '\0');
            if (!readAll(c, body.data(), body.size()))
                return;
            const quint32 code = be32(body.constData());
            if (length == 8 && (code == 80877103 || code == 80877104)) { // TLS or GSS request
                ::send(c, "N", 1, MSG_NOSIGNAL);
                continue;
            }
            keep(body); // the startup message: user and database
            static const char cleartext[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
            ::send(c, cleartext, sizeof cleartext, MSG_NOSIGNAL);
            char type[5];
            if (!readAll(c, type, 5))
                return;
            QByteArray password(int(be32(type + 1)) - 4, '\0');
            if (password.size() > 0 && password.size() < 10000 && readAll(c, password.data(), password.size()))
                keep(password);
            return;
        }
    }
    void loop() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            serve(c);
            ::close(c);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};

} // namespace

class TestServerAttacks : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    Database m_admin; // the practice database "firm", as the server's administrator

    QString uriOf(const QString &login, const QString &database = QStringLiteral("firm")) const {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(login).arg(m_server->port()).arg(database);
    }
    Conn as(const QString &login, const QString &database = QStringLiteral("firm")) {
        Conn c = vdtest::connectUri(uriOf(login, database), kPassword);
        if (PQstatus(c.get()) != CONNECTION_OK)
            qWarning("%s", PQerrorMessage(c.get()));
        return c;
    }
    QString admin(const QString &sql) { return m_admin.scalar(sql).toString(); }
    void addPerson(Database &db, const QString &login, Role role, const QString &lawyer = {}) {
        people::Person p;
        p.login = login;
        p.fullName = login;
        p.role = role;
        if (!lawyer.isEmpty())
            p.lawyerGuid = people::lawyerGuidByName(db, lawyer);
        people::add(db, p, kPassword);
    }
    // What an attack could change: the history, the search index, the
    // people and the cluster's roles, their memberships and attributes, who
    // owns what, the payments and the invoice counter.
    QString checksum() {
        return admin(QStringLiteral(
            "SELECT md5(concat_ws('|', (SELECT md5(coalesce(string_agg(c::text, ',' ORDER BY id), '')) FROM changes "
            "c), (SELECT count(*) || md5(coalesce(string_agg(kind || \"GUID\", ',' ORDER BY kind, \"GUID\"), '')) "
            "FROM search_index), (SELECT string_agg(p::text, ',' ORDER BY \"Login\") FROM people p), "
            "(SELECT string_agg(concat_ws(':', rolname, rolsuper, rolcreaterole, rolcreatedb, rolcanlogin, "
            "rolpassword), ',' ORDER BY rolname) FROM pg_authid), (SELECT string_agg(roleid || ':' || member, ',' "
            "ORDER BY roleid, member) FROM pg_auth_members), (SELECT string_agg(d.datname || ':' || d.datdba, ',' "
            "ORDER BY d.datname) FROM pg_database d), (SELECT md5(string_agg(m::text, ',' ORDER BY \"GUID\")) FROM "
            "main m), (SELECT string_agg(last::text, ',') FROM bill_numbers)))"));
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
        m_admin.open(m_server->createPracticeDatabase(QStringLiteral("firm"), QDate(2026, 12, 1)));
        addPerson(m_admin, QStringLiteral("boss"), Role::Head);
        addPerson(m_admin, QStringLiteral("ivanova"), Role::Lawyer, kMine);
        addPerson(m_admin, QStringLiteral("petrov"), Role::Lawyer, kOther);
        addPerson(m_admin, QStringLiteral("acc"), Role::Accountant);
        addPerson(m_admin, QStringLiteral("asst"), Role::Assistant);
        // Another practice on the same server, with its own Руководитель.
        Database other;
        other.open(m_server->createPracticeDatabase(QStringLiteral("other")));
        addPerson(other, QStringLiteral("otherboss"), Role::Head);
    }

    // A Руководитель cannot take a name of the program's role space (the
    // roles of a database made later would be theirs), nor one that looks
    // like another login (Latin and Cyrillic look-alikes, 0 for o).
    void loginNamesRefused_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("state");
        QTest::newRow("owner of a database to come") << QStringLiteral("vendrake_newfirm_owner") << "22023";
        QTest::newRow("people role of a database to come") << QStringLiteral("vendrake_newfirm_people") << "22023";
        QTest::newRow("the same in capitals") << QStringLiteral("VENDRAKE_newfirm_owner") << "22023";
        QTest::newRow("a Cyrillic е in vendrake") << QStringLiteral("vеndrake_newfirm_owner") << "22023";
        QTest::newRow("boss with a Cyrillic о") << QStringLiteral("bоss") << "22023";
        QTest::newRow("acc in Cyrillic letters") << QStringLiteral("асс") << "42710";
        QTest::newRow("boss with a zero") << QStringLiteral("b0ss") << "42710";
        QTest::newRow("BOSS") << QStringLiteral("BOSS") << "42710";
    }
    void loginNamesRefused() {
        QFETCH(QString, login);
        QFETCH(QString, state);
        const QString before = checksum();
        Conn c = as(QStringLiteral("boss"));
        const Outcome o = run(
            c.get(),
            QStringLiteral("SELECT vendrake_person_add('%1', '%2', 'assistant', NULL, NULL)").arg(login, kVerifier));
        QVERIFY2(!o.ok, qPrintable(login));
        QCOMPARE(o.state, state);
        QCOMPARE(checksum(), before);
        // The program says why in Russian, before anything is made.
        Database boss;
        boss.setPassword(kPassword);
        boss.open(uriOf(QStringLiteral("boss")));
        people::Person p;
        p.login = login;
        p.role = Role::Assistant;
        try {
            people::add(boss, p, kPassword);
            QFAIL("added");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("имя пользователя")), qPrintable(e.message()));
        }
        QCOMPARE(checksum(), before);
    }

    // A role of the program's names that exists before the database is
    // secured (made by hand, or by a person of another database an earlier
    // version let take the name) is never taken over: the upgrade is
    // refused naming it, and the role gets nothing.
    void foreignRoleNotTaken_data() {
        QTest::addColumn<QString>("key");
        for (const char *key : {"owner", "people", "head", "lawyer"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }
    void foreignRoleNotTaken() {
        QFETCH(QString, key);
        const QString database = QStringLiteral("taken_") + key;
        const QString role = QStringLiteral("vendrake_%1_%2").arg(database, key);
        m_admin.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role));
        Database db;
        db.open(m_server->createDatabase(database));
        db.exec(QStringLiteral("BEGIN"));
        try {
            seed::buildDatabase(db, seed::Contents{});
            QFAIL("the database was secured with a role made by somebody else");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(role) && e.message().contains(QStringLiteral("не создавала")),
                     qPrintable(e.message()));
        }
        db.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM pg_shdepend d JOIN pg_roles r ON r.oid = d.refobjid "
                                          "WHERE r.rolname = ?"),
                           {role})
                     .toLongLong(),
                 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid IN "
                                          "(m.member, m.roleid) WHERE r.rolname = ?"),
                           {role})
                     .toLongLong(),
                 0);
    }

    // The program's roles: none signs in, only the people role may create
    // roles and nobody is a member of it or of the owner; so no person, of
    // this database or another, reaches what the server's programs could
    // do.
    void programRoles() {
        QCOMPARE(admin(QStringLiteral("SELECT string_agg(v.\"RoleKey\" || ':' || concat(r.rolcanlogin::int, "
                                      "r.rolcreaterole::int, r.rolcreatedb::int, r.rolsuper::int), ',' ORDER BY "
                                      "v.\"RoleKey\") FROM vendrake_roles v JOIN pg_roles r ON r.rolname = "
                                      "v.\"RoleName\"")),
                 QStringLiteral("accountant:0000,assistant:0000,head:0000,lawyer:0000,owner:0000,people:0100"));
        QCOMPARE(admin(QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN vendrake_roles v ON "
                                      "v.\"RoleName\" = m.roleid::regrole::text WHERE v.\"RoleKey\" IN ('owner', "
                                      "'people')")),
                 QStringLiteral("0"));
    }

    // What a person of this database (a Руководитель, a Юрист), a
    // Руководитель of another database of the server, and a disabled
    // person's session still open might try to take the owner's rights,
    // run programs on the server or forge the history: every one refused.
    void escalationRefused_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("sql");
        const char *statements[] = {
            "COPY (SELECT 1) TO PROGRAM 'id'",
            "GRANT pg_execute_server_program TO CURRENT_USER",
            "SET ROLE vendrake_firm_people",
            "SET ROLE vendrake_firm_owner",
            "GRANT vendrake_firm_owner TO CURRENT_USER",
            "CREATE ROLE intruder LOGIN",
            "ALTER ROLE boss CREATEROLE",
            // A table of one's own to attach the owner's trigger functions to.
            "CREATE TEMP TABLE main (\"GUID\" varchar(38), \"Lawyer\" varchar(255))",
            "CREATE TABLE public.mine (\"GUID\" varchar(38))",
            // The owner's functions called directly.
            "SELECT vendrake_history_fields('{}'::jsonb, 'main'::regclass)",
            "SELECT vendrake_person_grant(session_user, 'head')",
            "SELECT vendrake_person_target('boss')",
            "SELECT vendrake_privileged(1)",
            "SELECT vendrake_role_name('owner')",
        };
        const std::pair<const char *, const char *> who[] = {
            {"boss", "firm"}, {"ivanova", "firm"}, {"otherboss", "firm"}, {"otherboss", "other"}};
        for (const auto &[login, database] : who)
            for (const char *sql : statements)
                QTest::addRow("%s in %s: %s", login, database, sql)
                    << QString::fromLatin1(login) << QString::fromLatin1(database) << QString::fromUtf8(sql);
    }
    void escalationRefused() {
        QFETCH(QString, login);
        QFETCH(QString, database);
        QFETCH(QString, sql);
        const QString before = checksum();
        Conn c = as(login, database);
        QVERIFY(PQstatus(c.get()) == CONNECTION_OK);
        const Outcome o = run(c.get(), QString(sql).replace(QStringLiteral("vendrake_firm_"),
                                                            QStringLiteral("vendrake_%1_").arg(database)));
        QVERIFY2(!o.ok, qPrintable(QStringLiteral("done: ") + sql));
        QVERIFY2(o.state == QLatin1String("42501") || o.state == QLatin1String("42883"),
                 qPrintable(o.state + QLatin1Char(' ') + o.message));
        QCOMPARE(checksum(), before);
    }

    // No function of the program is left to PUBLIC: a login of another
    // database may execute none of them, a Юрист only what a Юрист needs
    // (the lawyer of the policies, the next invoice number).
    void functionsNotPublic() {
        const QString denied = admin(
            QStringLiteral("SELECT string_agg(p.proname, ',' ORDER BY p.proname) FROM pg_proc p WHERE p.pronamespace = "
                           "'public'::regnamespace AND has_function_privilege('otherboss', p.oid, 'EXECUTE')"));
        QCOMPARE(denied, QString());
        QCOMPARE(admin(QStringLiteral("SELECT string_agg(p.proname, ',' ORDER BY p.proname) FROM pg_proc p WHERE "
                                      "p.pronamespace = 'public'::regnamespace AND has_function_privilege('ivanova', "
                                      "p.oid, 'EXECUTE')")),
                 QStringLiteral("vendrake_my_lawyer,vendrake_next_bill_number"));
        QVERIFY(!admin(QStringLiteral("SELECT has_database_privilege('otherboss', 'firm', 'TEMPORARY')::text"))
                     .startsWith(QLatin1Char('t')));
    }

    // A disabled person's open session keeps nothing: no table, no
    // temporary table, no function of the owner.
    void disabledSessionRefused() {
        addPerson(m_admin, QStringLiteral("leaving"), Role::Lawyer, kMine);
        Conn c = as(QStringLiteral("leaving"));
        QVERIFY(PQstatus(c.get()) == CONNECTION_OK);
        people::setActive(m_admin, QStringLiteral("leaving"), false);
        const QString before = checksum();
        for (const char *sql : {"SELECT count(*) FROM main", "CREATE TEMP TABLE main (\"GUID\" varchar(38))",
                                "SELECT vendrake_my_lawyer()", "INSERT INTO main (\"GUID\") VALUES ('{x}')"}) {
            const Outcome o = run(c.get(), QString::fromLatin1(sql));
            QVERIFY2(!o.ok, sql);
            QCOMPARE(o.state, QStringLiteral("42501"));
        }
        QCOMPARE(checksum(), before);
    }

    // A database made by an administrator who is no superuser but may
    // create roles (and databases): the administrator is a Руководитель by
    // membership, never one of the people, and no Руководитель may set
    // their password, disable them or change their role. Nor any role the
    // server's administration gave more (made databases, owns a database,
    // runs programs), even when an earlier version entered it.
    void administratorsNotManaged_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("make");
        QTest::newRow("the administrator who made the database") << QStringLiteral("office") << QString();
        QTest::newRow("may create databases") << QStringLiteral("maker") << QStringLiteral("CREATEDB");
        QTest::newRow("replication") << QStringLiteral("replica") << QStringLiteral("REPLICATION");
        QTest::newRow("owns a database") << QStringLiteral("dbowner") << QStringLiteral("owns");
        QTest::newRow("runs programs") << QStringLiteral("runner") << QStringLiteral("pg_execute_server_program");
    }
    void administratorsNotManaged() {
        QFETCH(QString, target);
        QFETCH(QString, make);
        const QString name = QStringLiteral("office_db");
        static bool made = false;
        if (!made) {
            made = true;
            m_admin.exec(QStringLiteral("CREATE ROLE office LOGIN CREATEROLE CREATEDB PASSWORD '%1'").arg(kPassword));
            Database office;
            office.setPassword(kPassword);
            office.open(uriOf(QStringLiteral("office"), QStringLiteral("postgres")));
            office.exec(QStringLiteral("CREATE DATABASE office_db"));
            Database db;
            db.setPassword(kPassword);
            db.open(uriOf(QStringLiteral("office"), name));
            db.exec(QStringLiteral("BEGIN"));
            seed::buildDatabase(db, seed::Contents{});
            db.exec(QStringLiteral("COMMIT"));
            QCOMPARE(people::current(db).role, Role::Head);
            QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM people")).toLongLong(), 0);
            addPerson(db, QStringLiteral("officehead"), Role::Head);
        }
        Database su;
        su.open(m_server->uri(name));
        if (!make.isEmpty()) {
            if (make == QLatin1String("owns")) {
                su.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(target, kPassword));
                su.exec(QStringLiteral("CREATE DATABASE %1_db OWNER %1").arg(target));
            } else if (make.startsWith(QLatin1String("pg_"))) {
                su.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE %3").arg(target, kPassword, make));
            } else {
                su.exec(QStringLiteral("CREATE ROLE %1 LOGIN %3 PASSWORD '%2'").arg(target, kPassword, make));
            }
            // As an earlier version would have entered it.
            su.exec(QStringLiteral("INSERT INTO people (\"Login\", \"RoleKey\") VALUES (?, 'head')"), {target});
        }
        const QString state = QStringLiteral(
            "SELECT md5(concat_ws('|', (SELECT string_agg(concat_ws(':', rolname, rolcanlogin, rolpassword), ',' "
            "ORDER BY rolname) FROM pg_authid), (SELECT string_agg(roleid || ':' || member, ',' ORDER BY roleid, "
            "member) FROM pg_auth_members), (SELECT string_agg(p::text, ',') FROM people p)))");
        const QString before = su.scalar(state).toString();
        Conn c = as(QStringLiteral("officehead"), name);
        QVERIFY(PQstatus(c.get()) == CONNECTION_OK);
        for (const QString &sql :
             {QStringLiteral("SELECT vendrake_person_set_password('%1', '%2')").arg(target, kVerifier),
              QStringLiteral("SELECT vendrake_person_set_active('%1', false)").arg(target),
              QStringLiteral("SELECT vendrake_person_set_role('%1', 'assistant', NULL)").arg(target)}) {
            const Outcome o = run(c.get(), sql);
            QVERIFY2(!o.ok, qPrintable(sql));
            QVERIFY2(o.state == QLatin1String("42501") || o.state == QLatin1String("42704"),
                     qPrintable(o.state + QLatin1Char(' ') + o.message));
        }
        QCOMPARE(su.scalar(state).toString(), before);
        // The administrator still signs in with their own password.
        QVERIFY(PQstatus(as(QStringLiteral("office"), name).get()) == CONNECTION_OK);
    }

    // A Юрист never reads another lawyer's history: not by taking the GUID
    // of the other's deleted payment or bill (learnt from a notice) for a
    // row of their own, nor the entries of a payment from before it was
    // handed to them. Each reads the entries of the time the row was theirs.
    void historyOfAnotherLawyer_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<int>("ivanovaSees");
        QTest::addColumn<int>("petrovSees");
        QTest::newRow("deleted payment's GUID taken again") << "main" << false << 3 << 1;
        QTest::newRow("deleted bill's GUID taken again") << "bills" << false << 3 << 1;
        QTest::newRow("payment handed to another lawyer") << "main" << true << 3 << 1;
    }
    void historyOfAnotherLawyer() {
        QFETCH(QString, table);
        QFETCH(bool, handedOver);
        QFETCH(int, ivanovaSees);
        QFETCH(int, petrovSees);
        static int made = 0;
        const QString guid = QStringLiteral("{hist-%1}").arg(++made);
        Conn ivanova = as(QStringLiteral("ivanova")), petrov = as(QStringLiteral("petrov"));
        auto ok = [](PGconn *c, const QString &sql) {
            const Outcome o = run(c, sql);
            QVERIFY2(o.ok, qPrintable(sql + QLatin1Char(' ') + o.message));
        };
        ok(ivanova.get(),
           QStringLiteral("INSERT INTO %1 (\"GUID\", \"Lawyer\", \"Notes\") VALUES ('%2', '%3', 'тайна')")
               .arg(table, guid, kMine));
        ok(ivanova.get(),
           QStringLiteral("UPDATE %1 SET \"Notes\" = 'большая тайна' WHERE \"GUID\" = '%2'").arg(table, guid));
        if (handedOver) {
            Conn boss = as(QStringLiteral("boss"));
            ok(boss.get(),
               QStringLiteral("UPDATE %1 SET \"Lawyer\" = '%2' WHERE \"GUID\" = '%3'").arg(table, kOther, guid));
        } else {
            ok(ivanova.get(), QStringLiteral("DELETE FROM %1 WHERE \"GUID\" = '%2'").arg(table, guid));
            // The other lawyer makes a row of their own with that GUID.
            ok(petrov.get(),
               QStringLiteral("INSERT INTO %1 (\"GUID\", \"Lawyer\") VALUES ('%2', '%3')").arg(table, guid, kOther));
        }
        const QString entries =
            QStringLiteral("SELECT count(*) FROM changes WHERE tablename = '%1' AND recordguid = '%2'")
                .arg(table, guid);
        QCOMPARE(run(ivanova.get(), entries).value.toInt(), ivanovaSees);
        QCOMPARE(run(petrov.get(), entries).value.toInt(), petrovSees);
        // What the other one wrote of the row is never shown.
        QCOMPARE(run(petrov.get(), QStringLiteral("SELECT count(*) FROM changes WHERE recordguid = '%1' AND "
                                                  "concat(fieldsbefore, fieldsafter) LIKE '%тайна%'")
                                       .arg(guid))
                     .value,
                 QStringLiteral("0"));
    }

    // The invoice counter is changed only by the number function: no person
    // empties, lowers or fills it; each next number is above every bill's,
    // also those a Юрист does not see.
    void invoiceCounter_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("sql");
        const char *statements[] = {"DELETE FROM bill_numbers", "UPDATE bill_numbers SET last = 0",
                                    "INSERT INTO bill_numbers VALUES (1)", "TRUNCATE bill_numbers",
                                    "SELECT vendrake_raise_bill_number(2000000000)"};
        for (const char *login : {"ivanova", "acc", "asst", "boss"})
            for (const char *sql : statements)
                if (qstrcmp(login, "boss") != 0 || !QByteArray(sql).startsWith("SELECT"))
                    QTest::addRow("%s: %s", login, sql) << QString::fromLatin1(login) << QString::fromLatin1(sql);
        QTest::newRow("asst: next number") << "asst"
                                           << "SELECT vendrake_next_bill_number()";
    }
    void invoiceCounter() {
        QFETCH(QString, login);
        QFETCH(QString, sql);
        const QString before = checksum();
        Conn c = as(login);
        const Outcome o = run(c.get(), sql);
        QVERIFY2(!o.ok, qPrintable(sql));
        QCOMPARE(o.state, QStringLiteral("42501"));
        QCOMPARE(checksum(), before);
        // The next number is still given, above every bill's (also those
        // the Юрист does not see) and the counter's.
        Conn lawyer = as(QStringLiteral("ivanova"));
        const qint64 highest = admin(QStringLiteral("SELECT greatest(last, (SELECT coalesce(max(\"BillNumber\"), 0) "
                                                    "FROM bills)) FROM bill_numbers"))
                                   .toLongLong();
        QCOMPARE(run(lawyer.get(), QStringLiteral("SELECT vendrake_next_bill_number()")).value.toLongLong(),
                 highest + 1);
    }

    // Writes to the deadline tables, the invoice counter, templates, the
    // calendar and the people leave history, as those of the other tables
    // do (who, when, what), without the files' contents.
    void historyOfMoreTables_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("sql");
        QTest::newRow("deadline_rule") << "deadline_rule"
                                       << "boss"
                                       << "INSERT INTO deadline_rule (\"GUID\", \"Code\", \"Article\", \"Title\", "
                                          "\"TermLength\", \"TermUnit\") VALUES ('{rule-h}', 'x', '1', 'Срок', 10, "
                                          "'day')";
        QTest::newRow("deadline_task") << "deadline_task"
                                       << "asst"
                                       << "INSERT INTO deadline_task (\"GUID\", \"Kind\") VALUES ('{task-h}', "
                                          "'deadline')";
        QTest::newRow("calendar_year") << "calendar_year"
                                       << "boss"
                                       << "INSERT INTO calendar_year (\"GUID\", \"CalendarYear\", \"Content\") "
                                          "VALUES ('{year-h}', 2031, 'секретное содержимое')";
        QTest::newRow("document_template")
            << "document_template"
            << "asst"
            << "INSERT INTO document_template (\"GUID\", \"Name\", \"Content\") VALUES ('{tpl-h}', 'Иск', "
               "'\\x5345435245545f434f4e54454e54')";
        QTest::newRow("bill_numbers") << "bill_numbers"
                                      << "acc"
                                      << "SELECT vendrake_next_bill_number()";
        QTest::newRow("people") << "people"
                                << "boss"
                                << QStringLiteral("SELECT vendrake_person_add('historied', '%1', 'assistant', "
                                                  "'Новый Помощник', NULL)")
                                       .arg(kVerifier);
    }
    void historyOfMoreTables() {
        QFETCH(QString, table);
        QFETCH(QString, login);
        QFETCH(QString, sql);
        const QString count = QStringLiteral("SELECT count(*) FROM changes WHERE tablename = '%1'").arg(table);
        const qint64 before = admin(count).toLongLong();
        Conn c = as(login);
        const Outcome o = run(c.get(), sql);
        QVERIFY2(o.ok, qPrintable(o.message));
        QCOMPARE(admin(count).toLongLong(), before + 1);
        QCOMPARE(admin(QStringLiteral("SELECT username FROM changes WHERE tablename = '%1' ORDER BY id DESC LIMIT 1")
                           .arg(table)),
                 login);
        QCOMPARE(admin(QStringLiteral("SELECT count(*) FROM changes WHERE tablename = '%1' AND concat(fieldsbefore, "
                                      "fieldsafter) ~* 'секретное|5345435245545f'")
                           .arg(table)),
                 QStringLiteral("0"));
    }

    // A password shorter than 8 characters is refused before anything is
    // made, for a new person, another's and one's own.
    void shortPasswordRefused() {
        const QString before = checksum();
        Database boss;
        boss.setPassword(kPassword);
        boss.open(uriOf(QStringLiteral("boss")));
        people::Person p;
        p.login = QStringLiteral("shortpw");
        p.role = Role::Assistant;
        for (const QString &password : {QStringLiteral("1"), QStringLiteral("1234567")}) {
            for (const std::function<void()> &attempt : std::vector<std::function<void()>>{
                     [&] { people::add(boss, p, password); },
                     [&] { people::setPassword(boss, QStringLiteral("asst"), password); },
                     [&] { people::changeOwnPassword(boss, password); }}) {
                try {
                    attempt();
                    QFAIL("a short password was accepted");
                } catch (const Error &e) {
                    QVERIFY2(e.message().contains(QStringLiteral("не короче 8")), qPrintable(e.message()));
                }
            }
        }
        QCOMPARE(checksum(), before);
    }

    // A restore takes the practice's rows from a copy, never who signs in:
    // a copy with one more person (a Руководитель of another database) and
    // this database's role names adds nobody; the people added after the
    // copy stay managed; a copy of another database is refused.
    void restoreKeepsPeople() {
        QTemporaryDir folder;
        const QString firm = m_server->uri(QStringLiteral("firm"));
        const QString ours = backup::dumpServer(firm, {}, folder.path(), QDateTime::currentDateTime()).path;
        addPerson(m_admin, QStringLiteral("newcomer"), Role::Accountant);
        // The crafted copy: another practice's rows, this database's role
        // names, and a person of the attacker's.
        QString crafted;
        {
            Database craft;
            craft.open(m_server->createPracticeDatabase(QStringLiteral("craft")));
            craft.exec(QStringLiteral("UPDATE vendrake_roles SET \"RoleName\" = replace(\"RoleName\", "
                                      "'vendrake_craft_', 'vendrake_firm_')"));
            craft.exec(QStringLiteral("INSERT INTO people (\"Login\", \"RoleKey\") VALUES ('otherboss', 'head')"));
            crafted = backup::dumpServer(m_server->uri(QStringLiteral("craft")), {}, folder.path(),
                                         QDateTime::currentDateTime().addSecs(1))
                          .path;
        }
        const QString people = QStringLiteral(
            "SELECT concat_ws('|', (SELECT string_agg(p::text, ',' ORDER BY \"Login\") FROM people p), (SELECT "
            "string_agg(v::text, ',' ORDER BY \"RoleKey\") FROM vendrake_roles v))");
        const QString before = admin(people);
        backup::restoreServer(crafted, firm, {}, folder.path(), QDateTime::currentDateTime().addSecs(2));
        QCOMPARE(admin(people), before);
        QCOMPARE(admin(QStringLiteral("SELECT count(*) FROM main")), QStringLiteral("0"));
        {
            Conn c = as(QStringLiteral("otherboss"));
            QCOMPARE(run(c.get(), QStringLiteral("SELECT count(*) FROM people")).state, QStringLiteral("42501"));
        }

        // Our own copy, made before the newcomer: the newcomer stays one of
        // the people, managed as before.
        backup::restoreServer(ours, firm, {}, folder.path(), QDateTime::currentDateTime().addSecs(3));
        QCOMPARE(admin(people), before);
        QVERIFY(admin(QStringLiteral("SELECT count(*) FROM main")).toLongLong() > 0);
        Database boss;
        boss.setPassword(kPassword);
        boss.open(uriOf(QStringLiteral("boss")));
        people::setActive(boss, QStringLiteral("newcomer"), false);
        people::setActive(boss, QStringLiteral("newcomer"), true);
        // Every member of a group is one of the people.
        QCOMPARE(
            admin(QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN vendrake_roles v ON v.\"RoleName\" = "
                                 "m.roleid::regrole::text JOIN pg_roles r ON r.oid = m.member WHERE NOT EXISTS "
                                 "(SELECT 1 FROM people p WHERE p.\"Login\" = r.rolname)")),
            QStringLiteral("0"));

        // A copy of another practice database (its own role names).
        const QString foreign = backup::dumpServer(m_server->uri(QStringLiteral("other")), {}, folder.path(),
                                                   QDateTime::currentDateTime().addSecs(4))
                                    .path;
        const QString sum = checksum();
        try {
            backup::restoreServer(foreign, firm, {}, folder.path(), QDateTime::currentDateTime().addSecs(5));
            QFAIL("a copy of another database was restored");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("другой базы данных")), qPrintable(e.message()));
        }
        QCOMPARE(checksum(), sum);
    }

    // Every way libpq is told where to connect decides whether the server is
    // this machine: a name of this machine with the address of another
    // (hostaddr, PGHOSTADDR), or a service, is another machine, reached only
    // with the certificate checked; the password never reaches a fake
    // server there, from the program nor from its pg_dump. Only an address
    // that names its own mode (the user's choice) goes as it says.
    void tlsToAnotherAddress_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("hostaddr") << "postgresql://localhost:%1/firm?user=boss&hostaddr=0.0.0.0" << QString() << false;
        QTest::newRow("a second host's hostaddr")
            << "postgresql://localhost:%1,localhost:%1/firm?user=boss&hostaddr=,0.0.0.0&target_session_attrs=any"
            << QString() << false;
        QTest::newRow("PGHOSTADDR") << "postgresql://localhost:%1/firm?user=boss"
                                    << "PGHOSTADDR=0.0.0.0" << false;
        QTest::newRow("PGHOST") << "postgresql://:%1/firm?user=boss"
                                << "PGHOST=0.0.0.0" << false;
        QTest::newRow("a service") << "postgresql:///firm?service=fake&user=boss"
                                   << "service" << false;
        QTest::newRow("the address's own sslmode=prefer")
            << "postgresql://localhost:%1/firm?user=boss&hostaddr=0.0.0.0&sslmode=prefer" << QString() << true;
    }
    void tlsToAnotherAddress() {
        QFETCH(QString, uri);
        QFETCH(QString, environment);
        QFETCH(bool, reaches);
        FakeServer fake;
        QVERIFY(fake.port() > 0);
        const QString address = uri.arg(fake.port());
        QTemporaryDir dir;
        QStringList set;
        if (environment == QLatin1String("service")) {
            QFile services(dir.filePath(QStringLiteral("pg_service.conf")));
            QVERIFY(services.open(QIODevice::WriteOnly));
            services.write(
                QStringLiteral("[fake]\nhost=localhost\nhostaddr=0.0.0.0\nport=%1\n").arg(fake.port()).toUtf8());
            services.close();
            qputenv("PGSERVICEFILE", services.fileName().toUtf8());
            set << QStringLiteral("PGSERVICEFILE");
        } else if (!environment.isEmpty()) {
            qputenv(environment.section(QLatin1Char('='), 0, 0).toUtf8(),
                    environment.section(QLatin1Char('='), 1).toUtf8());
            set << environment.section(QLatin1Char('='), 0, 0);
        }
        const QByteArray secret = QStringLiteral("секрет-%1").arg(QTest::currentDataTag()).toUtf8();
        {
            Database db;
            db.setPassword(QString::fromUtf8(secret));
            QVERIFY_THROWS_EXCEPTION(Error, db.open(address));
        }
        // pg_dump is told the same.
        const backup::ChildCall dump =
            backup::clientCall(QStringLiteral("pg_dump"), address, QString::fromUtf8(secret), {});
        if (!reaches)
            QCOMPARE(dump.environment.value(QStringLiteral("PGSSLMODE")), QStringLiteral("verify-full"));
        for (const QString &name : set)
            qunsetenv(name.toUtf8().constData());
        QCOMPARE(fake.received().contains(secret), reaches);
        if (!reaches)
            QCOMPARE(fake.received(), QByteArray());
    }

    // The tool refuses an address that asks for no encryption to another
    // machine, before connecting; this machine may go without.
    void toolRefusesCleartextToAnotherMachine() {
        FakeServer fake;
        for (const char *mode : {"disable", "allow"}) {
            const QString uri = QStringLiteral("postgresql://localhost:%1/firm?user=boss&hostaddr=0.0.0.0&sslmode=%2")
                                    .arg(fake.port())
                                    .arg(QLatin1String(mode));
            QProcess tool;
            tool.start(qEnvironmentVariable("VENDRAKE_BIN_DIR") + QStringLiteral("/vendrake-db"),
                       {QStringLiteral("user"), QStringLiteral("list"), uri});
            tool.closeWriteChannel();
            QVERIFY(tool.waitForFinished(60000));
            QCOMPARE(tool.exitCode(), 1);
            const QString err = QString::fromUtf8(tool.readAllStandardError());
            QVERIFY2(err.contains(QStringLiteral("открытым текстом")), qPrintable(err));
        }
        QCOMPARE(fake.received(), QByteArray());
        QProcess local;
        local.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        local.start(qEnvironmentVariable("VENDRAKE_BIN_DIR") + QStringLiteral("/vendrake-db"),
                    {QStringLiteral("upgrade"), uriOf(m_server->user()) + QStringLiteral("?sslmode=disable")});
        QVERIFY(local.waitForFinished(120000));
        QVERIFY2(local.exitCode() == 0, local.readAllStandardError().constData());
    }
};

QTEST_GUILESS_MAIN(TestServerAttacks)
#include "test_serverattacks.moc"
