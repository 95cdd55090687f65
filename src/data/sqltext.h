#pragma once

#include "engine.h"

#include <QString>
#include <QStringList>

namespace vd {

// A query text with its parameters numbered for the server: ":name" and "?"
// become "$1", "$2"... in the order they first appear (a name used twice
// keeps its number, every "?" takes a new one, as SQLite numbers them).
// Quoted texts, quoted identifiers, comments and "::" casts are left alone.
struct NumberedSql {
    QString sql;
    QStringList names; // the name of each number ("" for a "?")
};
NumberedSql numberParameters(const QString &sql);

// A query part whose text differs between the engines; both texts are kept
// side by side in one table.
enum class SqlPhrase {
    // The payment filter's lawyer column when no period is chosen: SQLite is
    // kept off the (Lawyer, DatePayment) index by a unary plus, since one pass
    // over the table is faster then; the server's planner decides by itself.
    LawyerColumnWithoutIndex,
    // The larger of two values in one row (SQLite's scalar max()).
    Greatest,
    // A row when the table bound to its one parameter exists (the server
    // reads the parameter as a quoted name).
    TableExists,
    // The order of groups by the first row of each as the table holds them
    // (after GROUP BY): a file keeps its rows' order, a server has none, so
    // its groups come by the first column.
    FirstRowOrder,
};
QString sqlPhrase(SqlPhrase phrase, Dialect dialect);

// "name" with any double quote doubled, for a table or column name.
QString quoteIdentifier(const QString &name);

} // namespace vd
