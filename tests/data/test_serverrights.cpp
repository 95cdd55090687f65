// The people of a server database and what the server lets each of them
// do, tried past the program with raw libpq as each person would from psql,
// on a real PostgreSQL 15 server the test starts.
#include "backup/core/serverdump.h"
#include "data/changelog.h"
#include "data/database.h"
#include "data/error.h"
#include "data/people.h"
#include "data/seed.h"
#include "data/upgrade.h"
#include "support/pgclient.h"
#include "support/pgserver.h"

#include <QProcess>
#include <QtTest>

#include <libpq-fe.h>

#include <memory>

using namespace vd;
using people::Role;

namespace {

// Spaces and Cyrillic letters take the password through its non-ASCII handling. It must not
// contain a single quote, because upgradeOfEarlierDatabase pastes it into a CREATE ROLE statement.
const QString kPassword = QStringLiteral("Верный пароль 1");
// The "Lawyer" columns of main and bills hold these names as text, while a person is tied to a
// lawyer by GUID. So kMine has to be a name that people::lawyerGuidByName finds in the demo data.
const QString kMine = QStringLiteral("Иванова Мария Сергеевна");
const QString kOther = QStringLiteral("Петров Алексей Викторович");

using vdtest::Conn;
using vdtest::Outcome;
using vdtest::run;

} // namespace

// One server, one practice database and one login per role serve the whole class. Changes a test
// commits stay for the tests after it, so a test that alters a person makes a login of its own,
// and the rights table rolls its writes back.
class TestServerRights : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    QString m_db;  // the practice database's name
    QString m_uri; // as the administrator
    QString m_lawyerGuid;

    // A person's login in this test's database: logins are the cluster's.
    QString uriOf(const QString &login, const QString &database = {}) const {
        // The address carries no password; callers hand it over separately. For the login
        // rights_head and no database given it ends in "/rights".
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
            .arg(login)
            .arg(m_server->port())
            .arg(database.isEmpty() ? m_db : database);
    }
    // A failed sign-in is returned too, not reported here, so callers look at PQstatus themselves;
    // passwords() counts on this to see a refusal.
    Conn connectAs(const QString &login, const QString &password = kPassword, const QString &database = {}) {
        return vdtest::connectUri(uriOf(login, database), password);
    }
    // Opened once in initTestCase and kept. It is a session apart from the one under test, so it
    // sees what that session has committed and nothing still inside its transaction.
    Database m_admin;
    // NULL becomes an empty string, for example min() over no rows, so callers test for a missing
    // row with isEmpty() or size().
    QString admin(const QString &sql) { return m_admin.scalar(sql).toString(); }
    // Goes through people::add as the administrator. The login doubles as the full name and the
    // password is kPassword, so connectAs works with its defaults.
    void addPerson(const QString &login, Role role, const QString &lawyerGuid = {}) {
        Database &db = m_admin;
        people::Person p;
        p.login = login;
        p.fullName = login;
        p.role = role;
        p.lawyerGuid = lawyerGuid;
        people::add(db, p, kPassword);
    }
    // The key "head" gives rights_head. The prefix matters: forgingRefused counts role memberships
    // of logins that begin with it.
    QString loginOf(const QString &roleKey) const { return QStringLiteral("rights_") + roleKey; }

private slots:
    // If a check here fails, QtTest skips the test functions, so they may take the server, the
    // database and the four logins for granted.
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
        m_db = QStringLiteral("rights");
        m_uri = m_server->createPracticeDatabase(m_db, QDate(2026, 12, 1));
        m_admin.open(m_uri);
        Database &db = m_admin;
        m_lawyerGuid = people::lawyerGuidByName(db, kMine);
        // An empty GUID would leave the Юрист login without a lawyer, and the "own" cells would
        // have no rows to compare.
        QVERIFY(!m_lawyerGuid.isEmpty());
        // Two bills of the lawyer, one of another.
        db.exec(QStringLiteral("UPDATE bills SET \"Lawyer\" = CASE WHEN \"GUID\" IN (SELECT \"GUID\" FROM bills ORDER "
                               "BY \"GUID\" LIMIT 2) THEN ? ELSE ? END"),
                {kMine, kOther});
        // Gives the table a row with a known key, because rightsTable needs an existing row to
        // update and delete.
        db.exec(QStringLiteral("INSERT INTO \"Correspondence\" (\"GUID\", subject) VALUES ('{letter}', 'Письмо')"));
        // Makes rights_head, rights_lawyer, rights_accountant and rights_assistant. The Юрист
        // alone is tied to a lawyer, the one whose name is kMine.
        for (const Role r : people::kRoles)
            addPerson(loginOf(people::roleKey(r)), r, r == Role::Lawyer ? m_lawyerGuid : QString());
    }

    // The rights table: every cell tried as that role over raw libpq. "all"
    // and "rw" read every row and write; "own" reads and writes only the
    // rows of the person's lawyer (another's row is neither seen nor
    // changed, a row for another lawyer is refused); "r" reads and every
    // write is refused; "none" is refused everything. A refusal comes from
    // the server (SQLSTATE 42501) and changes nothing.
    void rightsTable_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expect");
        // One table with a text column that can be overwritten, then the expected right of each
        // role.
        struct Line {
            const char *table, *column, *head, *lawyer, *accountant, *assistant;
        };
        // The last four cells stand in the order of the struct's role fields. Eight lines by four
        // roles give 32 rows, so "main" yields "main as head" with "all" and "main as lawyer" with
        // "own".
        const Line lines[] = {
            {"main", "Notes", "all", "own", "all", "none"}, {"bills", "Notes", "all", "own", "all", "none"},
            {"clients", "Notes", "rw", "rw", "rw", "rw"},   {"Correspondence", "subject", "rw", "rw", "rw", "rw"},
            {"job_ex", "NumJob", "rw", "rw", "r", "rw"},    {"cliens_ref_jobs", "status", "rw", "rw", "r", "rw"},
            {"task", "TaskResult", "rw", "rw", "r", "rw"},  {"lawyers", "Notes", "rw", "r", "r", "r"},
        };
        for (const Line &l : lines) {
            // The cells are paired with people::kRoles by index, so this order must match that
            // array: a reordering there would test each role against another role's rights.
            const char *cells[] = {l.head, l.lawyer, l.accountant, l.assistant};
            for (int i = 0; i < 4; ++i) {
                const QString role = people::roleKey(people::kRoles[i]);
                QTest::addRow("%s as %s", l.table, qPrintable(role))
                    << QString::fromLatin1(l.table) << QString::fromLatin1(l.column) << role
                    << QString::fromLatin1(cells[i]);
            }
        }
    }
    void rightsTable() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, role);
        QFETCH(QString, expect);
        // Quoted because PostgreSQL folds bare names to lower case, and "Correspondence" would not
        // be found.
        const QString t = QStringLiteral("\"%1\"").arg(table);
        // A fingerprint of the whole table: the rows as text, joined in GUID order so that their
        // physical order does not matter. string_agg over no rows is NULL, which coalesce turns
        // into an empty string so that md5 still gives a value.
        const QString sum = QStringLiteral("SELECT md5(coalesce(string_agg(x::text, ',' ORDER BY x.\"GUID\"), '')) "
                                           "FROM %1 x")
                                .arg(t);
        const QString before = admin(sum);
        const qint64 total = admin(QStringLiteral("SELECT count(*) FROM %1").arg(t)).toLongLong();
        const bool own = expect == QLatin1String("own");
        // A row the person may not touch (another lawyer's) and one they may.
        const QString foreign =
            admin(own ? QStringLiteral("SELECT min(\"GUID\") FROM %1 WHERE \"Lawyer\" = '%2'").arg(t, kOther)
                      : QStringLiteral("SELECT min(\"GUID\") FROM %1").arg(t));
        // Outside the "own" tables no row is off limits by its lawyer, so both names stand for the
        // same row, the one with the lowest GUID.
        const QString mine =
            own ? admin(QStringLiteral("SELECT min(\"GUID\") FROM %1 WHERE \"Lawyer\" = '%2'").arg(t, kMine)) : foreign;
        // With an empty foreign key the zero-row checks further down would pass without having
        // tried anything.
        QVERIFY(!foreign.isEmpty() && !mine.isEmpty());

        Conn c = connectAs(loginOf(role));
        QVERIFY2(PQstatus(c.get()) == CONNECTION_OK, PQerrorMessage(c.get()));
        // The four words reduce to two flags: "all", "rw" and "own" read and write, "r" reads,
        // "none" does neither. "own" then adds checks on whose rows they are.
        const bool reads = expect != QLatin1String("none");
        const bool writes = reads && expect != QLatin1String("r");
        // A failing check inside these lambdas leaves the lambda, not the test; the failure is
        // recorded and the remaining statements still run.
        auto refused = [&](const QString &sql) {
            const Outcome o = run(c.get(), sql);
            QVERIFY2(!o.ok, qPrintable(sql));
            QCOMPARE(o.state, QStringLiteral("42501"));
        };
        // An allowed write is rolled back, so the next cell sees the same rows.
        auto allowed = [&](const QString &sql, qint64 rows) {
            // Checks wait until after ROLLBACK: an early return on a failed statement would leave
            // the session inside an aborted transaction, and the statements after it would fail
            // for that reason.
            QVERIFY(run(c.get(), QStringLiteral("BEGIN")).ok);
            const Outcome o = run(c.get(), sql);
            run(c.get(), QStringLiteral("ROLLBACK"));
            QVERIFY2(o.ok, qPrintable(sql + QLatin1Char(' ') + o.message));
            // The row count matters as much as success, since an UPDATE or DELETE that row
            // security filters down to nothing also succeeds.
            QCOMPARE(o.rows, rows);
        };

        // The two kinds of limit look different here. A missing table privilege fails the query,
        // while row security lets it succeed with a smaller count.
        const Outcome count = run(c.get(), QStringLiteral("SELECT count(*) FROM %1").arg(t));
        if (!reads) {
            QVERIFY(!count.ok);
            QCOMPARE(count.state, QStringLiteral("42501"));
        } else if (own) {
            QVERIFY(count.ok);
            QCOMPARE(
                count.value.toLongLong(),
                admin(QStringLiteral("SELECT count(*) FROM %1 WHERE \"Lawyer\" = '%2'").arg(t, kMine)).toLongLong());
            // Both bounds are needed: zero would mean that the person's own rows are hidden as
            // well, and the full total that nothing is filtered. In bills the lawyer has two rows
            // from initTestCase.
            QVERIFY(count.value.toLongLong() > 0 && count.value.toLongLong() < total);
        } else {
            QVERIFY(count.ok);
            QCOMPARE(count.value.toLongLong(), total);
        }

        // On "own" tables the row policy judges the "Lawyer" value, so the insert has to name one;
        // elsewhere the key alone will do.
        const QString insert = own ? QStringLiteral("INSERT INTO %1 (\"GUID\", \"Lawyer\") VALUES ('{rights-test}', "
                                                    "'%2')")
                                   : QStringLiteral("INSERT INTO %1 (\"GUID\") VALUES ('{rights-test}')");
        const QString update = QStringLiteral("UPDATE %1 SET \"%2\" = 'изменено' WHERE \"GUID\" = '%3'");
        const QString remove = QStringLiteral("DELETE FROM %1 WHERE \"GUID\" = '%2'");
        if (writes) {
            // Each statement has its own rolled-back transaction, so the row called mine is still
            // there after the update and can be deleted in turn.
            allowed(own ? insert.arg(t, kMine) : insert.arg(t), 1);
            allowed(update.arg(t, column, mine), 1);
            allowed(remove.arg(t, mine), 1);
        } else {
            // PostgreSQL checks table privileges before it looks at rows, so these fail with 42501
            // whichever row they name.
            refused(own ? insert.arg(t, kMine) : insert.arg(t));
            refused(update.arg(t, column, mine));
            refused(remove.arg(t, mine));
        }
        if (own) {
            // Another lawyer's rows: not seen, not changed, not written.
            refused(insert.arg(t, kOther));
            // The policy hides the row, so the statement finds nothing to change and raises no
            // error; the insert above, by contrast, offers a new row that the policy rejects.
            QCOMPARE(run(c.get(), update.arg(t, column, foreign)).rows, 0);
            QCOMPARE(run(c.get(), remove.arg(t, foreign)).rows, 0);
            // Nor is an own row handed over to another lawyer.
            refused(QStringLiteral("UPDATE %1 SET \"Lawyer\" = '%2' WHERE \"GUID\" = '%3'").arg(t, kOther, mine));
        }
        // The statements expected to be refused or to touch no rows ran outside a transaction, so
        // one that got through would have been committed and would show in this fingerprint.
        QCOMPARE(admin(sum), before);
    }

    // A change made past the program (psql, a script) is recorded by the
    // server: the signed-in person, the client's address, the fields before
    // and after in the program's own JSON forms; the program's own record
    // adds nothing on a server.
    void historyOfPsqlChange() {
        // The row has to belong to kMine, or the lawyer's update below would match nothing under
        // row security and still report success.
        const QString guid = admin(QStringLiteral("SELECT min(\"GUID\") FROM main WHERE \"Lawyer\" = '%1'").arg(kMine));
        const QString was = admin(QStringLiteral("SELECT \"SummaPayment\" FROM main WHERE \"GUID\" = '%1'").arg(guid));
        Conn c = connectAs(loginOf(QStringLiteral("lawyer")));
        // Sent without BEGIN, so it commits at once: the administrator's session can read its
        // history, and the new sum stays in the database for later tests.
        QVERIFY(
            run(c.get(), QStringLiteral("UPDATE main SET \"SummaPayment\" = 1234.5 WHERE \"GUID\" = '%1'").arg(guid))
                .ok);
        // Insert and delete of the same key leave no client behind, but two history records to
        // compare.
        QVERIFY(run(c.get(), QStringLiteral("INSERT INTO clients (\"GUID\", \"NameClient\", \"IsClient\", "
                                            "\"DateTimeCreate\", \"DateConsult\") VALUES ('{hist-client}', 'Новый', "
                                            "true, '2026-01-02 10:11:12', '2026-01-03')"))
                    .ok);
        QVERIFY(run(c.get(), QStringLiteral("DELETE FROM clients WHERE \"GUID\" = '{hist-client}'")).ok);

        Database db;
        db.open(m_uri);
        const QDateTime now = QDateTime::currentDateTime();
        const std::vector<changelog::Change> payment = changelog::historyOf(db, QStringLiteral("main"), guid);
        // Exactly one record: what rightsTable did to this table was rolled back, and its history
        // went with it.
        QCOMPARE(payment.size(), size_t(1));
        const changelog::Change &u = payment[0];
        QCOMPARE(u.action, changelog::Action::Update);
        QCOMPARE(u.user, loginOf(QStringLiteral("lawyer")));
        QCOMPARE(u.workstation, QStringLiteral("127.0.0.1"));
        QVERIFY2(qAbs(u.when.secsTo(now)) < 120, qPrintable(u.when.toString(Qt::ISODate)));
        // An update records the fields that changed, not the whole row, so one key is expected
        // here.
        QCOMPARE(u.before.keys(), QStringList{QStringLiteral("SummaPayment")});
        QCOMPARE(u.before.value(QStringLiteral("SummaPayment")).toDouble(), was.toDouble());
        QCOMPARE(u.after.value(QStringLiteral("SummaPayment")).toDouble(), 1234.5);

        const std::vector<changelog::Change> client =
            changelog::historyOf(db, QStringLiteral("clients"), QStringLiteral("{hist-client}"));
        // The newest change comes first: index 0 is the delete and index 1 the insert before it.
        QCOMPARE(client.size(), size_t(2));
        QCOMPARE(client[0].action, changelog::Action::Delete);
        QCOMPARE(client[1].action, changelog::Action::Insert);
        const QJsonObject inserted = client[1].after;
        QCOMPARE(inserted.value(QStringLiteral("DateTimeCreate")).toString(), QStringLiteral("2026-01-02 10:11:12"));
        QCOMPARE(inserted.value(QStringLiteral("DateConsult")).toString(), QStringLiteral("2026-01-03"));
        // The boolean is kept as the number 1. A JSON true would fail here, because toInt() gives
        // 0 for anything that is not a number.
        QCOMPARE(inserted.value(QStringLiteral("IsClient")).toInt(), 1);
        // isNull() is false for a key that is absent, so this also requires that an unset column
        // is written out as an explicit null.
        QVERIFY(inserted.value(QStringLiteral("Notes")).isNull());
        // Nothing touched the client in between, so the state the delete recorded must equal the
        // state the insert left, field for field.
        QCOMPARE(client[0].before, inserted);
        QVERIFY(client[0].after.isEmpty());

        // The program's own record is left to the server.
        const QString rows = admin(QStringLiteral("SELECT count(*) FROM changes"));
        // The before and after differ, so the call has a real change to record; the unchanged
        // count shows that it wrote nothing. The row in main itself is not touched.
        changelog::record(db, QStringLiteral("main"), guid, changelog::Action::Update,
                          QJsonObject{{QStringLiteral("Notes"), QStringLiteral("a")}},
                          QJsonObject{{QStringLiteral("Notes"), QStringLiteral("b")}});
        QCOMPARE(admin(QStringLiteral("SELECT count(*) FROM changes")), rows);
    }

    // Every way to forge, hide or skip the history, or to take rights one
    // was not given, is refused by the server, also for a Руководитель; the
    // history and the triggers stay as they were.
    void forgingRefused_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("sql");
        // Each of these runs as a Руководитель and as a Юрист. The groups are: writing the history
        // itself, switching off or going round its trigger and the row policies, borrowing the
        // owner's role, and changing people or the index directly.
        const char *statements[] = {
            "INSERT INTO changes (tablename, recordguid, action, username) VALUES ('main', '{x}', 'insert', 'boss')",
            "UPDATE changes SET username = 'someone'",
            "DELETE FROM changes",
            "TRUNCATE changes",
            "TRUNCATE main",
            "ALTER TABLE main DISABLE TRIGGER vendrake_history",
            "ALTER TABLE main DISABLE TRIGGER ALL",
            "DROP TRIGGER vendrake_history ON main",
            "ALTER TABLE main NO FORCE ROW LEVEL SECURITY",
            "DROP POLICY vendrake_own ON main",
            "SET session_replication_role = replica",
            "SET ROLE vendrake_rights_owner",
            "GRANT vendrake_rights_owner TO CURRENT_USER",
            "CREATE OR REPLACE FUNCTION vendrake_history() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN RETURN NULL; END $$",
            "CREATE TABLE public.lawyers_copy (x int)",
            "INSERT INTO people (\"Login\", \"RoleKey\") VALUES ('intruder', 'head')",
            "UPDATE people SET \"LawyerGUID\" = NULL",
            "SELECT vendrake_person_grant(session_user, 'head')",
            "UPDATE search_index SET body = ''",
        };
        for (const char *role : {"head", "lawyer"})
            for (const char *sql : statements)
                QTest::addRow("%s: %s", role, sql) << QString::fromLatin1(role) << QString::fromUtf8(sql);
        // The index's partitions are read through the index, by its policies
        // (a Руководитель, who copies everything, reads them whole).
        QTest::newRow("lawyer: a partition of the index")
            << QStringLiteral("lawyer") << QStringLiteral("SELECT count(*) FROM search_index_payments");
        // What a Руководитель may do only through the checked functions.
        QTest::newRow("head: a password in clear text")
            << QStringLiteral("head")
            << QStringLiteral("SELECT vendrake_person_add('cleartext', 'plain password', 'head', NULL, NULL)");
        // The second argument is shaped like a SCRAM verifier, unlike the clear text of the row
        // above, so here the group role as the target is what is being tried.
        QTest::newRow("head: a group role as a person")
            << QStringLiteral("head")
            << QStringLiteral("SELECT vendrake_person_set_password('vendrake_rights_owner', "
                              "'SCRAM-SHA-256$4096:c2FsdA==$a2V5:a2V5')");
        // The login named is the caller's own: the Юрист tries to become a Руководитель through
        // the function that sets roles.
        QTest::newRow("lawyer: adds a person") << QStringLiteral("lawyer")
                                               << QStringLiteral("SELECT vendrake_person_set_role('rights_lawyer', "
                                                                 "'head', NULL)");
    }
    void forgingRefused() {
        QFETCH(QString, role);
        QFETCH(QString, sql);
        // Joins into one string the history's count and hash, the triggers on main with their
        // enabled flags, people with their lawyers, the role memberships of the rights_ logins and
        // the number of policies. In the LIKE pattern the backslash makes the underscore literal;
        // bare, it would match any character.
        const QString state = QStringLiteral(
            "SELECT concat_ws('|', (SELECT count(*) || md5(string_agg(c::text, ',' ORDER BY id)) FROM changes c), "
            "(SELECT string_agg(tgname::text || tgenabled::text, ',' ORDER BY tgname) FROM pg_trigger WHERE tgrelid "
            "= 'main'::regclass), (SELECT string_agg(\"Login\" || coalesce(\"LawyerGUID\", ''), ',' ORDER BY "
            "\"Login\") FROM people), (SELECT count(*) FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.member "
            "WHERE r.rolname LIKE 'rights\\_%'), (SELECT count(*) FROM pg_policies))");
        const QString before = admin(state);
        Conn c = connectAs(loginOf(role));
        QVERIFY2(PQstatus(c.get()) == CONNECTION_OK, PQerrorMessage(c.get()));
        const Outcome o = run(c.get(), sql);
        QVERIFY2(!o.ok, qPrintable(QStringLiteral("done: ") + sql));
        // Accepted are insufficient privilege, invalid parameter value, undefined object and
        // feature not supported. A syntax error, 42601, is not among them, so a mistyped statement
        // cannot pass for a refusal.
        QVERIFY2(o.state == QLatin1String("42501") || o.state == QLatin1String("22023") ||
                     o.state == QLatin1String("42704") || o.state == QLatin1String("0A000"),
                 qPrintable(o.state + QLatin1Char(' ') + o.message));
        // The session cannot then write a payment unrecorded either.
        const Outcome role_ = run(c.get(), QStringLiteral("SELECT current_user = session_user"));
        // After a successful SET ROLE the two names would differ. "t" is libpq's text form of
        // true.
        QCOMPARE(role_.value, QStringLiteral("t"));
        QCOMPARE(admin(state), before);
    }

    // Signing in: a wrong password and a disabled person are refused; a
    // person disabled or given another role while signed in has the new
    // rights from the next statement on.
    void signInAndRoleChanges() {
        {
            Database db;
            db.setPassword(QStringLiteral("не тот"));
            QVERIFY_THROWS_EXCEPTION(Error, db.open(uriOf(loginOf(QStringLiteral("assistant")))));
        }
        // A login of its own, because its role and state change below and the shared role logins
        // must keep theirs.
        addPerson(QStringLiteral("rights_moving"), Role::Lawyer, m_lawyerGuid);
        // This session stays open through the changes that follow. It never signs in again, so
        // whatever it loses was taken from it while connected.
        Database session;
        session.setPassword(kPassword);
        session.open(uriOf(QStringLiteral("rights_moving")));
        QCOMPARE(people::current(session).role, Role::Lawyer);
        QCOMPARE(people::current(session).lawyerName, kMine);
        QVERIFY(session.scalar(QStringLiteral("SELECT count(*) FROM main")).toLongLong() > 0);

        Database head;
        head.setPassword(kPassword);
        head.open(uriOf(loginOf(QStringLiteral("head"))));
        people::setRole(head, QStringLiteral("rights_moving"), Role::Assistant, {});
        // As a Юрист this insert would pass, since it names the person's own lawyer; the refusal
        // therefore comes from the new role and not from the row.
        QVERIFY_THROWS_EXCEPTION(InsufficientRightsError,
                                 session.exec(QStringLiteral("INSERT INTO main (\"GUID\", \"Lawyer\") VALUES "
                                                             "('{moved}', ?)"),
                                              {kMine}));
        QCOMPARE(people::current(session).role, Role::Assistant);
        QVERIFY(!admin(QStringLiteral("SELECT 1 FROM main WHERE \"GUID\" = '{moved}'")).size());

        people::setActive(head, QStringLiteral("rights_moving"), false);
        // An Assistant may read clients, as rightsTable shows, so this refusal can come only from
        // the disabling and not from the earlier change of role.
        QVERIFY_THROWS_EXCEPTION(InsufficientRightsError,
                                 session.scalar(QStringLiteral("SELECT count(*) FROM clients")));
        QVERIFY_THROWS_EXCEPTION(Error, people::current(session));
        {
            Database again;
            again.setPassword(kPassword);
            QVERIFY_THROWS_EXCEPTION(Error, again.open(uriOf(QStringLiteral("rights_moving"))));
        }
        people::setActive(head, QStringLiteral("rights_moving"), true);
        Database again;
        again.setPassword(kPassword);
        again.open(uriOf(QStringLiteral("rights_moving")));
        // Enabling brings back the role held when the person was disabled, the Assistant, not the
        // Юрист they started as.
        QCOMPARE(people::current(again).role, Role::Assistant);

        const std::vector<people::Person> all = people::list(head);
        const auto moving = std::find_if(
            all.begin(), all.end(), [](const people::Person &p) { return p.login == QLatin1String("rights_moving"); });
        QVERIFY(moving != all.end());
        QVERIFY(moving->active);
        QCOMPARE(moving->role, Role::Assistant);
        // The change of role passed an empty lawyer, and that must have cleared the old link.
        QVERIFY(moving->lawyerGuid.isEmpty());
    }

    // Passwords: stored as SCRAM verifiers; a person changes their own, a
    // Руководитель sets another's; the old one no longer signs in.
    void passwords() {
        addPerson(QStringLiteral("rights_pw"), Role::Accountant);
        // pg_authid is readable by superusers alone, so this has to go through the administrator.
        // The prefix shows that the server holds a verifier and not the password.
        QVERIFY(admin(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = 'rights_pw'"))
                    .startsWith(QLatin1String("SCRAM-SHA-256$")));
        {
            Database own;
            own.setPassword(kPassword);
            own.open(uriOf(QStringLiteral("rights_pw")));
            // The single quote would end an SQL literal early if the password were pasted into a
            // statement unescaped; the sign-in below shows that it arrived whole.
            people::changeOwnPassword(own, QStringLiteral("новый'пароль"));
        }
        // The temporary connection lives until the end of the full expression, so PQstatus reads
        // it before it is closed.
        QVERIFY(PQstatus(connectAs(QStringLiteral("rights_pw")).get()) != CONNECTION_OK);
        QVERIFY(PQstatus(connectAs(QStringLiteral("rights_pw"), QStringLiteral("новый'пароль")).get()) ==
                CONNECTION_OK);
        Database head;
        head.setPassword(kPassword);
        head.open(uriOf(loginOf(QStringLiteral("head"))));
        people::setPassword(head, QStringLiteral("rights_pw"), kPassword);
        QVERIFY(PQstatus(connectAs(QStringLiteral("rights_pw")).get()) == CONNECTION_OK);
    }

    // A Руководитель copies the whole database (pg_dump through row
    // security, every table and partition); a Юрист cannot.
    void headCopiesTheDatabase() {
        QTemporaryDir folder;
        const backup::DumpResult dump = backup::dumpServer(uriOf(loginOf(QStringLiteral("head"))), kPassword,
                                                           folder.path(), QDateTime::currentDateTime());
        QVERIFY(QFileInfo(dump.path).size() > 0);
        // The Юрист's attempt must fail outright: a copy holding just the rows they may see would
        // look like a complete one.
        QVERIFY_THROWS_EXCEPTION(Error, backup::dumpServer(uriOf(loginOf(QStringLiteral("lawyer"))), kPassword,
                                                           folder.path(), QDateTime::currentDateTime()));
    }

    // Only a Руководитель manages people, and the server checks each value.
    void peopleRefusals_data() {
        QTest::addColumn<QString>("as");
        QTest::addColumn<QString>("login");
        // The role travels as an int, a type QtTest knows already; the enum would have to be
        // registered as a metatype first. The test casts it back.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("lawyer");
        // True means the caller lacks the right and InsufficientRightsError is expected; false
        // means a Руководитель asks, but with a value that is refused.
        QTest::addColumn<bool>("rights");
        QTest::newRow("a Юрист adds") << "lawyer"
                                      << "rights_new1" << int(Role::Assistant) << "" << true;
        QTest::newRow("a Бухгалтер adds") << "accountant"
                                          << "rights_new2" << int(Role::Head) << "" << true;
        QTest::newRow("login taken") << "head"
                                     << "rights_lawyer" << int(Role::Assistant) << "" << false;
        QTest::newRow("a group role's name") << "head"
                                             << "vendrake_rights_head" << int(Role::Head) << "" << false;
        QTest::newRow("the administrator") << "head"
                                           << "vdadmin" << int(Role::Head) << "" << false;
        // Pasted unquoted into a statement, this login would end it and drop main; the closing
        // check of the test counts the rows of main for this case.
        QTest::newRow("quotes in the login") << "head"
                                             << "x\"; DROP TABLE main; --" << int(Role::Head) << "" << false;
        QTest::newRow("a Юрист without a lawyer") << "head"
                                                  << "rights_new3" << int(Role::Lawyer) << "" << false;
        QTest::newRow("a lawyer that is not there")
            << "head"
            << "rights_new4" << int(Role::Lawyer) << "{no-such-lawyer}" << false;
    }
    void peopleRefusals() {
        QFETCH(QString, as);
        QFETCH(QString, login);
        QFETCH(int, role);
        QFETCH(QString, lawyer);
        QFETCH(bool, rights);
        // Counts server roles and people together, as in "20:6", so a role created without its
        // entry in people, or the reverse, would show as a change.
        const QString counts =
            QStringLiteral("SELECT (SELECT count(*) FROM pg_roles) || ':' || (SELECT count(*) FROM people)");
        const QString before = admin(counts);
        Database db;
        db.setPassword(kPassword);
        db.open(uriOf(loginOf(as)));
        people::Person p;
        p.login = login;
        p.role = Role(role);
        p.lawyerGuid = lawyer;
        if (rights) {
            QVERIFY_THROWS_EXCEPTION(InsufficientRightsError, people::add(db, p, kPassword));
            // Listing and disabling are tried as well, so that a caller without the right is
            // turned away from more than adding.
            QVERIFY_THROWS_EXCEPTION(InsufficientRightsError, people::list(db));
            QVERIFY_THROWS_EXCEPTION(InsufficientRightsError,
                                     people::setActive(db, loginOf(QStringLiteral("assistant")), false));
        } else {
            QVERIFY_THROWS_EXCEPTION(Error, people::add(db, p, kPassword));
        }
        QCOMPARE(admin(counts), before);
        QVERIFY(admin(QStringLiteral("SELECT count(*) FROM main")).toLongLong() > 0);
    }

    // A database made by the previous version (its tables owned by the
    // office's login, which may create roles) is upgraded by that login: the
    // roles are made, the tables handed to the owning role, the login is a
    // Руководитель and no longer the owner; the rows and their history stay;
    // a second upgrade changes nothing.
    void upgradeOfEarlierDatabase() {
        // The owning role's name is built from the database name: rights_old gives
        // vendrake_rights_old_owner, as rights gives vendrake_rights_owner.
        const QString name = QStringLiteral("rights_old");
        const QString uri = m_server->createDatabase(name);
        {
            Database su;
            su.open(m_server->uri(name));
            // CREATEROLE is what lets this login make the roles itself during the upgrade, with no
            // superuser involved. The role belongs to the whole cluster, so its name must be free
            // there.
            su.exec(QStringLiteral("CREATE ROLE rights_office LOGIN CREATEROLE PASSWORD '%1'").arg(kPassword));
            su.exec(QStringLiteral("ALTER DATABASE rights_old OWNER TO rights_office"));
        }
        const QString office = uriOf(QStringLiteral("rights_office"), name);
        {
            // What the previous version's create made: every step but this
            // version's people and rights.
            Database db;
            db.setPassword(kPassword);
            db.open(office);
            db.exec(QStringLiteral("BEGIN"));
            seed::createSchema(db);
            seed::fillDemo(db, QDate(2026, 12, 1));
            const auto &steps = upgradeSteps();
            // Stops before the last step, so with five steps it runs the first four. This relies
            // on the step for people and rights being the last in the list; the installed() check
            // below fails if another is added after it.
            for (size_t i = 0; i + 1 < steps.size(); ++i)
                if (!steps[i].applied(db))
                    steps[i].apply(db);
            // Written directly, as there is no server-side history yet. The bare column names fold
            // to lower case. This one deletion has to be found again after the upgrade.
            db.exec(QStringLiteral("INSERT INTO changes (ChangedAt, Workstation, UserName, TableName, RecordGUID, "
                                   "Action) VALUES ('2026-01-01 10:00:00', 'pc', 'anna', 'main', '{old}', 'delete')"));
            db.exec(QStringLiteral("COMMIT"));
            QVERIFY(!people::installed(db));
        }
        Database db;
        db.setPassword(kPassword);
        db.open(office);
        const QString payments =
            db.scalar(QStringLiteral("SELECT count(*) || ':' || sum(\"SummaPayment\") FROM main")).toString();
        // One step is reported, the one held back above; the second call finds nothing left to
        // apply and returns an empty list.
        QCOMPARE(upgradeDatabase(db).size(), 1);
        QCOMPARE(upgradeDatabase(db), QStringList{});
        QVERIFY(people::installed(db));
        QCOMPARE(people::current(db).role, Role::Head);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) || ':' || sum(\"SummaPayment\") FROM main")).toString(),
                 payments);
        QCOMPARE(changelog::deletionsIn(db, QStringLiteral("main")).size(), size_t(1));
        // Counts ordinary and partitioned tables that still have some other owner; a single table
        // left with the old login would make this more than zero.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM pg_class c WHERE c.relnamespace = "
                                          "'public'::regnamespace AND c.relkind IN ('r', 'p') AND "
                                          "pg_get_userbyid(c.relowner) <> 'vendrake_rights_old_owner'"))
                     .toLongLong(),
                 0);
        // Membership would let the login act as the owner through SET ROLE, and losing the
        // ownership would then change nothing.
        QVERIFY(!db.scalar(QStringLiteral("SELECT pg_has_role('rights_office', 'vendrake_rights_old_owner', "
                                          "'MEMBER')"))
                     .toBool());
        // ALTER TABLE needs ownership, so this shows in practice what the two catalogue queries
        // above say.
        QVERIFY_THROWS_EXCEPTION(Error, db.exec(QStringLiteral("ALTER TABLE main DISABLE TRIGGER vendrake_history")));
        // The former owner runs the practice: adds a Юрист, who sees their rows.
        people::Person p;
        p.login = QStringLiteral("rights_old_lawyer");
        p.role = Role::Lawyer;
        p.lawyerGuid = people::lawyerGuidByName(db, kMine);
        people::add(db, p, kPassword);
        // The database is named here because connectAs would otherwise go to the practice database
        // of the other tests.
        Conn c = connectAs(p.login, kPassword, name);
        // Row security leaves one distinct name. Zero would mean that the new Юрист sees no rows,
        // and more than one that they see other lawyers' rows.
        const Outcome o = run(c.get(), QStringLiteral("SELECT count(DISTINCT \"Lawyer\") FROM main"));
        QCOMPARE(o.value, QStringLiteral("1"));
    }

    // vendrake-db user …: the password from standard input, the people
    // listed, a role changed, a person disabled and enabled; a wrong command
    // line exits 2, a refused one 1 with one line.
    void toolCommands() {
        // Runs the tool from VENDRAKE_BIN_DIR and returns its exit code with both output streams
        // joined, standard output first.
        auto tool = [](const QStringList &args, const QByteArray &input = {}) {
            QProcess p;
            p.start(qEnvironmentVariable("VENDRAKE_BIN_DIR") + QStringLiteral("/vendrake-db"), args);
            p.write(input);
            // Closing the input gives the tool an end of file, so a command that asks for a
            // password it was not given ends instead of waiting.
            p.closeWriteChannel();
            p.waitForFinished(60000);
            return std::make_pair(p.exitCode(),
                                  QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
        };
        const QString u = m_uri;
        // The newline ends the input line and is not part of the password: the sign-in below
        // leaves it out and must succeed.
        const QString pw = QStringLiteral("из-инструмента\n");
        QCOMPARE(tool({"user", "add", u, "rights_tool", "--role", "lawyer", "--lawyer", kMine, "--name", "Т. Т."},
                      pw.toUtf8())
                     .first,
                 0);
        QVERIFY(PQstatus(connectAs(QStringLiteral("rights_tool"), QStringLiteral("из-инструмента")).get()) ==
                CONNECTION_OK);
        // Runs the list anew on each call, so it shows the state after the last command. The tab
        // in the prefix keeps a longer login such as rights_tool2 from matching; an unlisted login
        // gives an empty string.
        auto line = [&]() {
            const QStringList lines = tool({"user", "list", u}).second.split(QLatin1Char('\n'));
            for (const QString &l : lines)
                if (l.startsWith(QLatin1String("rights_tool\t")))
                    return l;
            return QString();
        };
        QCOMPARE(line(), QStringLiteral("rights_tool\tТ. Т.\tЮрист\t%1\tактивен").arg(kMine));
        QCOMPARE(tool({"user", "role", u, "rights_tool", "accountant"}).first, 0);
        QCOMPARE(tool({"user", "disable", u, "rights_tool"}).first, 0);
        // The two tabs in a row are the empty lawyer column: moving to Бухгалтер dropped the link
        // that the Юрист had.
        QCOMPARE(line(), QStringLiteral("rights_tool\tТ. Т.\tБухгалтер\t\tотключён"));
        QCOMPARE(tool({"user", "enable", u, "rights_tool"}).first, 0);
        QCOMPARE(tool({"user", "password", u, "rights_tool"}, "ещё-один\n").first, 0);
        QVERIFY(PQstatus(connectAs(QStringLiteral("rights_tool"), QStringLiteral("ещё-один")).get()) == CONNECTION_OK);

        // An unknown role word counts as a wrong command line and gives 2. An unknown lawyer,
        // tried further down, is a well-formed command that is refused, and gives 1.
        QCOMPARE(tool({"user", "add", u, "rights_tool2", "--role", "chief"}, pw.toUtf8()).first, 2);
        QCOMPARE(tool({"user", "frobnicate", u, "x"}).first, 2);
        const auto noLawyer =
            tool({"user", "add", u, "rights_tool2", "--role", "lawyer", "--lawyer", "Никто"}, pw.toUtf8());
        QCOMPARE(noLawyer.first, 1);
        // trimmed() removes the final line break, so no break left inside means a single line of
        // output.
        QCOMPARE(noLawyer.second.trimmed().count(QLatin1Char('\n')), 0);
        QVERIFY(noLawyer.second.contains(QStringLiteral("Никто")));
        // No input is passed, so the tool meets the end of file where the password should be.
        const auto noPassword = tool({"user", "add", u, "rights_tool3", "--role", "assistant"});
        QCOMPARE(noPassword.first, 1);
        // The refused commands must leave no login behind, not even one without an entry in
        // people.
        QVERIFY(
            !admin(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname IN ('rights_tool2', 'rights_tool3')")).size());
    }
};

QTEST_GUILESS_MAIN(TestServerRights)
#include "test_serverrights.moc"
