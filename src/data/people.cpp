/*
 * Reads and changes who may sign in to a server database and with which role. Most changes run as
 * SQL functions on the server through one helper, and a password is turned into a verifier on the
 * client before any statement carries it. The signed-in person's role comes from group membership,
 * while the list of people takes roles from the stored rows. A change of role or sign-in is
 * followed by a notice, sent only once the change itself has succeeded.
 */
#include "people.h"

#include "database.h"
#include "error.h"
#include "schema.h"
#include "serverrights.h"

namespace vd::people {

namespace {

// The file check comes first because installed() is also false for a file, which would then be
// told to run an upgrade.
void requireServer(Database &db) {
    if (!db.isServer())
        throw Error(QStringLiteral("Пользователи есть только у базы данных на сервере"));
    if (!installed(db))
        throw Error(QStringLiteral("В базе данных на сервере ещё нет ролей программы: обновите её командой "
                                   "vendrake-db upgrade"));
}

// A field left empty goes out as a null QVariant, so a missing name or lawyer is not handed over
// as an empty text.
QVariant orNull(const QString &text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The server gets only the verifier, so the length can be checked nowhere but here. size() counts
// UTF-16 units: seven letters are refused, eight pass. The login is an input too, so a verifier
// must be made for the login it is stored under.
QString verifier(Database &db, const QString &login, const QString &password) {
    if (password.isEmpty())
        throw Error(QStringLiteral("Пароль не может быть пустым"));
    if (password.size() < kMinPasswordLength)
        throw Error(QStringLiteral("Пароль должен быть не короче %1 символов").arg(kMinPasswordLength));
    return QString::fromLatin1(db.engine().encryptPassword(login, password));
}

void call(Database &db, const QString &sql, const QVariantList &params) {
    // SELECT of a function returning void: one row, read and dropped.
    Statement st(db, sql);
    // Placeholders count from 1 and the list from 0: params[0] fills the first question mark.
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    while (st.step()) {
    }
}

// Tells the workstations that a person's role or sign-in changed: each reads
// its own person again at once (a demoted person's money leaves the screen
// without waiting for a refused query). The notice names no rows: a table
// no dataset reads.
void announcePeopleChanged(Database &db) {
    // ChangeListener::poll parses payloads of this channel as JSON, and this one comes out as
    // tableChanged("people") with an empty row list. PostgreSQL delivers a notice at commit, so
    // inside a transaction nobody hears it before the change is visible.
    call(db, QStringLiteral("SELECT pg_notify(?, ?)"),
         {QString::fromLatin1(kRowChangeChannel), QString::fromLatin1(R"({"table":"people"})")});
}

} // namespace

// The switch has no default, so a compiler can warn about a role added without a caption.
// Assistant shares the final return with a value outside the enum.
QString roleCaption(Role role) {
    switch (role) {
    case Role::Head:
        return QStringLiteral("Руководитель");
    case Role::Lawyer:
        return QStringLiteral("Юрист");
    case Role::Accountant:
        return QStringLiteral("Бухгалтер");
    case Role::Assistant:
        break;
    }
    return QStringLiteral("Помощник");
}

// These keys are compared with RoleKey values read from the database and passed to its functions,
// so changing one here alone breaks the match.
QString roleKey(Role role) {
    switch (role) {
    case Role::Head:
        return QStringLiteral("head");
    case Role::Lawyer:
        return QStringLiteral("lawyer");
    case Role::Accountant:
        return QStringLiteral("accountant");
    case Role::Assistant:
        break;
    }
    return QStringLiteral("assistant");
}

// Searches roleKey's own results, so there is no second table to keep in step. The match is exact:
// "Head" or "owner" gives nullopt, and the caller decides what that means.
std::optional<Role> roleFromKey(const QString &key) {
    for (const Role r : kRoles)
        if (roleKey(r) == key)
            return r;
    return std::nullopt;
}

// An Accountant, for example, gets Payments but not WriteCases, and an Assistant the reverse. A
// right added without a case here is refused to everyone, the Head included.
bool may(Role role, Right right) {
    switch (right) {
    case Right::Payments:
        return role != Role::Assistant;
    case Right::WriteClients:
    case Right::ReadCases:
        return true;
    case Right::WriteCases:
        return role != Role::Accountant;
    case Right::WriteLawyers:
    case Right::ManagePeople:
        return role == Role::Head;
    }
    return false;
}

// to_regclass and to_regproc give NULL for an unknown name instead of an error, so a database
// without the roles answers false rather than throwing.
bool installed(Database &db) {
    if (!db.isServer())
        return false;
    return db
        .scalar(QStringLiteral("SELECT to_regclass('people') IS NOT NULL AND to_regclass('vendrake_roles') IS NOT NULL "
                               "AND to_regproc('vendrake_person_add') IS NOT NULL"))
        .toBool();
}

// The join starts from a one-row subquery, so a superuser with no row in people is still reported.
// Membership is asked of session_user, which SET ROLE does not change.
Person current(Database &db) {
    requireServer(db);
    // The groups the session user belongs to, the Руководитель first; a
    // superuser counts as one.
    Statement st(
        db, QStringLiteral("SELECT (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = session_user), "
                           "(SELECT string_agg(r.\"RoleKey\", ',') FROM \"vendrake_roles\" r WHERE r.\"RoleKey\" <> "
                           "'owner' AND pg_has_role(session_user, r.\"RoleName\", 'MEMBER')), "
                           "p.\"FullName\", p.\"LawyerGUID\", NULL, session_user::text "
                           "FROM (SELECT 1) one LEFT JOIN \"people\" p ON p.\"Login\" = session_user"));
    if (!st.step())
        throw Error(QStringLiteral("Не удалось узнать, кто вошёл в базу данных"));
    Person p;
    p.login = st.text(5);
    p.fullName = st.text(2).isEmpty() ? p.login : st.text(2);
    // Skipping empty parts turns an empty text into no keys, not into one empty key.
    const QStringList keys = st.text(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool superuser = st.value(0).toBool();
    // The fixed order below decides, not the order string_agg gave: "assistant,lawyer" yields
    // Lawyer. Testing !role keeps a later match from replacing the first.
    std::optional<Role> role;
    if (superuser || keys.contains(QLatin1String("head")))
        role = Role::Head;
    else
        for (const Role r : {Role::Lawyer, Role::Accountant, Role::Assistant})
            if (!role && keys.contains(roleKey(r)))
                role = r;
    if (!role)
        throw Error(QStringLiteral("Пользователь %1 не входит ни в одну из ролей программы (Руководитель, Юрист, "
                                   "Бухгалтер, Помощник) или отключён: обратитесь к руководителю")
                        .arg(p.login));
    p.role = *role;
    // For the other roles the lawyer fields stay empty, even when the people row carries a GUID.
    if (p.role == Role::Lawyer) {
        p.lawyerGuid = st.text(3);
        // Asked only of a Юрист: the function is the groups' alone.
        p.lawyerName = db.scalar(QStringLiteral("SELECT vendrake_my_lawyer()")).toString();
    }
    return p;
}

std::vector<Person> list(Database &db) {
    requireServer(db);
    // The role is read from the server on each call, and current() itself throws for someone in no
    // group, so the query below runs for a Head alone.
    if (current(db).role != Role::Head)
        throw ReasonedRefusalError(QStringLiteral("Недостаточно прав: список пользователей видит только "
                                                  "Руководитель"));
    std::vector<Person> out;
    // Left joins keep a person whose login role or lawyer record is gone; without a login role the
    // person shows as inactive.
    Statement st(db, QStringLiteral("SELECT p.\"Login\", p.\"FullName\", p.\"RoleKey\", p.\"LawyerGUID\", "
                                    "l.\"NameLawyer\", coalesce(r.rolcanlogin, false) FROM \"people\" p "
                                    "LEFT JOIN pg_catalog.pg_roles r ON r.rolname = p.\"Login\" "
                                    "LEFT JOIN \"lawyers\" l ON l.\"GUID\" = p.\"LawyerGUID\" ORDER BY p.\"Login\""));
    while (st.step()) {
        Person p;
        p.login = st.text(0);
        p.fullName = st.text(1);
        // An unknown key is shown as Assistant, so one odd row does not fail the whole list.
        p.role = roleFromKey(st.text(2)).value_or(Role::Assistant);
        p.lawyerGuid = st.text(3);
        p.lawyerName = st.text(4);
        p.active = st.value(5).toBool();
        out.push_back(std::move(p));
    }
    return out;
}

void add(Database &db, const Person &person, const QString &password) {
    requireServer(db);
    // The verifier is made while the arguments are built, so a refused password throws before the
    // function is called. A lawyer GUID left over from another role is dropped.
    call(db, QStringLiteral("SELECT vendrake_person_add(?, ?, ?, ?, ?)"),
         {person.login, verifier(db, person.login, password), roleKey(person.role), orNull(person.fullName),
          orNull(person.role == Role::Lawyer ? person.lawyerGuid : QString())});
    // The function takes no active flag, so a disabled person is first created and then switched
    // off.
    if (!person.active)
        setActive(db, person.login, false);
}

void setRole(Database &db, const QString &login, Role role, const QString &lawyerGuid) {
    requireServer(db);
    // Moving a Юрист to another role sends a null lawyer, whatever GUID the caller still holds.
    call(db, QStringLiteral("SELECT vendrake_person_set_role(?, ?, ?)"),
         {login, roleKey(role), orNull(role == Role::Lawyer ? lawyerGuid : QString())});
    announcePeopleChanged(db);
}

void setActive(Database &db, const QString &login, bool active) {
    requireServer(db);
    call(db, QStringLiteral("SELECT vendrake_person_set_active(?, ?)"), {login, active});
    announcePeopleChanged(db);
}

void setPassword(Database &db, const QString &login, const QString &password) {
    requireServer(db);
    call(db, QStringLiteral("SELECT vendrake_person_set_password(?, ?)"), {login, verifier(db, login, password)});
}

void changeOwnPassword(Database &db, const QString &password) {
    // Only a server is required, not the program's roles: the statement below uses none of its
    // functions.
    if (!db.isServer())
        throw Error(QStringLiteral("Пароли пользователей есть только у базы данных на сервере"));
    const QString login = db.scalar(QStringLiteral("SELECT session_user::text")).toString();
    const QString v = verifier(db, login, password);
    // ALTER ROLE takes no parameters; the verifier is the client's own
    // SCRAM text (letters, digits, "+/=$:"), never the password.
    for (const QChar c : v)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("+/=$:-").contains(c))
            throw Error(QStringLiteral("Не удалось зашифровать пароль"));
    // The check above lets through no quote or backslash, so the literal ends at the closing quote
    // written here.
    db.exec(QStringLiteral("ALTER ROLE SESSION_USER PASSWORD '%1'").arg(v));
}

// The GUID is copied before the second step, which moves off that row and serves only to detect a
// duplicate name.
QString lawyerGuidByName(Database &db, const QString &name) {
    Statement st(db, QStringLiteral("SELECT \"GUID\" FROM \"lawyers\" WHERE \"NameLawyer\" = ?"));
    st.bind(1, name);
    if (!st.step())
        return {};
    const QString guid = st.text(0);
    if (st.step())
        throw Error(QStringLiteral("В справочнике два юриста с именем «%1»").arg(name));
    return guid;
}

} // namespace vd::people
