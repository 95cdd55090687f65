#pragma once

#include "database.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace vd {

// The eight tables of a Vendrake database, in the order they are copied.
QStringList schemaTables();

// What a table holds, for checking a copy: its rows and, per money column,
// the sum in kopecks.
struct TableTally {
    QString table;
    qint64 rows = 0;
    QVector<QPair<QString, qint64>> kopecks;
    bool operator==(const TableTally &) const = default;
};
// The tables whose rows are copied: the eight, then those of the tables
// upgrade steps added (the deadline tables) that `db` holds.
QStringList addedTables();
bool hasTable(Database &db, const QString &table);
QStringList copiedTables(Database &db);
QVector<TableTally> tallyTables(Database &db);

// Copies every row of the copied tables from one database to another (file to
// server, server to file, or alike) in one transaction of the target. The
// target must hold the tables and no rows; with `makeTables` it holds none
// of them yet, and the same transaction makes them as `vendrake-db create`
// does (the tables and every upgrade step, before the rows). Row counts and money sums are
// compared on both sides before the transaction is committed; any
// difference or failure rolls it back and throws. Returns the tally.
QVector<TableTally> copyDatabase(Database &from, Database &to, bool makeTables = false);

} // namespace vd
