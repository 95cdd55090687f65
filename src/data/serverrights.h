#pragma once

// Who may read and write what on a server database, enforced by the server
// itself whatever program connects: one role owns every table, function and
// trigger and cannot sign in; one more (the people role, the only one with
// CREATEROLE) owns just the functions that manage the people; four group
// roles (Руководитель, Юрист, Бухгалтер, Помощник) get GRANTs and FORCE ROW
// LEVEL SECURITY policies; row triggers write the history (`changes`)
// through SECURITY DEFINER functions with a fixed search_path; no function
// is PUBLIC's. A file database has none of it.

#include "people.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vd {
class Database;
}

namespace vd::rights {

// What a role may do with a table. Own: read and write only the rows whose
// "Lawyer" is the lawyer record linked to the signed-in person (a Юрист).
enum class Access : unsigned char { None, Read, Write, Own };

// One table's rights per role. A table the program adds is one more line in
// tableRights(); a table of the database that has no line is closed to every
// role (its owner only).
struct TableRights {
    const char *table;
    Access head, lawyer, accountant, assistant;
};
const std::vector<TableRights> &tableRights();
Access access(const TableRights &rights, people::Role role);

// The tables whose every insert, update and delete the server records in
// `changes`.
const QStringList &historyTables();

// The role names of this database ("owner" and each role's key), as made
// by secure(); empty when the database has none.
QString roleName(Database &db, const QString &key);

// True when the server database has the roles, owner, grants, policies and
// triggers as this version makes them (true for a file, which has none).
bool secured(Database &db);
// Makes them, or brings them up to date; idempotent. The role that owned the
// tables (when it was not a superuser) becomes a Руководитель (one of the
// people only when it may do no more than a person). Needs a superuser, or
// a role with CREATEROLE that owns the tables. Throws, naming it, when a
// role of the program's names exists that was not made for this database.
void secure(Database &db);

} // namespace vd::rights
