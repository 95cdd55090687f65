#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace vd {

class Database;
enum class Dialect;

// The history of changes: every insert, update and delete a dataset posts is
// recorded in the table `changes` in the same transaction as the change. A
// database without that table (made before it existed) works as before and
// records nothing.
namespace changelog {

inline constexpr const char *kTable = "changes";

enum class Action { Insert, Update, Delete };
QString actionName(Action action);

// The statement that makes the table (one step of the upgrade list).
QString createTableSql(Dialect dialect);

// True when the database has the table.
bool available(Database &db);

// Who makes the changes: the host name and the system user.
QString workstation();
QString systemUser();

// One recorded change.
struct Change {
    qint64 id = 0;
    QDateTime when;
    QString workstation;
    QString user;
    QString table;
    QString guid;
    Action action = Action::Update;
    QJsonObject before; // field -> stored value; empty for an insert
    QJsonObject after;  // empty for a delete
};

// Records a change when the table exists; a no-op otherwise. The caller
// runs it inside the transaction (or savepoint) of the change itself.
void record(Database &db, const QString &table, const QString &guid, Action action, const QJsonObject &before,
            const QJsonObject &after);

// The changes of one record (table and GUID), newest first; empty when the
// table is missing.
std::vector<Change> historyOf(Database &db, const QString &table, const QString &guid);

// The deletions recorded for a table, newest first; empty when the table is
// missing.
std::vector<Change> deletionsIn(Database &db, const QString &table);

// Puts a deleted record back from the record of its deletion: its fields as
// they were, under the same GUID, recorded as an insert. Throws when the
// change is not a deletion, the table lacks a field, or a record with the
// GUID exists again.
void bringBack(Database &db, const Change &deletion);

} // namespace changelog
} // namespace vd
