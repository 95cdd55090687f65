#pragma once

// The people who sign in to a server database. Each person is a PostgreSQL
// login role and has rights only through one of the practice's four group
// roles; the server enforces them (grants, row security, triggers, see
// serverrights.h), this module reads and changes who is who.
//
// A refusal for lack of rights (SQLSTATE 42501) is thrown as
// vd::InsufficientRightsError (src/data/error.h), a vd::Error.

#include <QString>

#include <optional>
#include <vector>

namespace vd {
class Database;
}

namespace vd::people {

enum class Role { Head, Lawyer, Accountant, Assistant };
QString roleCaption(Role role); // "Руководитель", "Юрист", "Бухгалтер", "Помощник"
QString roleKey(Role role);     // "head", "lawyer", "accountant", "assistant"
std::optional<Role> roleFromKey(const QString &key);
inline constexpr Role kRoles[] = {Role::Head, Role::Lawyer, Role::Accountant, Role::Assistant};

// The client's copy of what each role may do (menus and pages; the server
// enforces).
enum class Right {
    Payments,     // payments (main), bills, reports (a Юрист: over their own rows)
    WriteClients, // clients and contacts
    ReadCases,    // cases, parties, tasks
    WriteCases,
    WriteLawyers,
    ManagePeople, // people and rights, backups, restore
};
bool may(Role role, Right right);

struct Person {
    QString login;
    QString fullName;
    Role role = Role::Assistant;
    QString lawyerGuid; // the lawyer record of a Юрист, else empty
    QString lawyerName;
    bool active = true; // false: NOLOGIN
};

// True when the database has the practice's roles (a server database made or
// upgraded by this version); false for a file and for a server never upgraded.
bool installed(Database &db);

// The signed-in person. A session user who is a superuser or a member of the
// Руководитель group is Role::Head. Throws a Russian Error when the session
// user belongs to none of the practice's roles. Not for a file database
// (there is no person there).
Person current(Database &db);

// Руководитель only (else InsufficientRightsError), in login order.
std::vector<Person> list(Database &db);
// The shortest password add, setPassword and changeOwnPassword accept (the
// server receives only the SCRAM verifier, never the password).
inline constexpr int kMinPasswordLength = 8;

// Adds a person: a new login role with the password's SCRAM verifier (made
// by the client, PQencryptPasswordConn), member of the role's group; a Юрист
// needs a lawyer record. Руководитель only; the server checks every value.
void add(Database &db, const Person &person, const QString &password);
void setRole(Database &db, const QString &login, Role role, const QString &lawyerGuid);
// Disables (NOLOGIN, and the group's rights are taken away at once, also from
// a session already signed in) or enables a person.
void setActive(Database &db, const QString &login, bool active);
void setPassword(Database &db, const QString &login, const QString &password);
// The signed-in person's own password.
void changeOwnPassword(Database &db, const QString &password);

// The GUID of the lawyer record named `name` (NameLawyer); empty when none.
// Throws when two records carry the name.
QString lawyerGuidByName(Database &db, const QString &name);

} // namespace vd::people
