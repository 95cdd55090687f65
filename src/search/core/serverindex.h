#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vd {
class Database;
}

namespace vd::search {
struct SearchKind;
}

namespace vd::search::server {

// The full-text index of a server database: the table search_index with one
// row per record (its kind and GUID, a sequence number that orders the
// records newest first, and a tsvector of its folded text), partitioned by
// kind, under a GIN index and a (kind, sequence) index, kept by PL/pgSQL row
// triggers on the searched tables. Built-in full-text
// search only: no extension (unaccent, pg_trgm) is needed, so a managed
// server that grants no superuser can hold it.
//
// The text is folded in SQL as the program folds a query (lower case,
// diacritics dropped from Latin letters, "ё" as "е", under an ICU
// collation, so the server's locale does not matter), everything but letters
// and digits of any script becomes a blank, a very long word is cut, and
// to_tsvector('simple') keeps every word with its position. Case numbers are
// indexed with their look-alike Latin letters as Cyrillic. Dates are
// indexed as stored ("yyyy-mm-dd") and as shown ("dd.mm.yyyy").

bool hasIndex(Database &db);
// True when the index has the triggers of each of `kinds`.
bool indexesEveryKind(Database &db, const std::vector<const SearchKind *> &kinds);
// True when the index folds its text as this version of the program does.
bool hasCurrentFolding(Database &db);
// The collation whose character classes are Unicode's: ICU's root
// collation when the server has ICU, else the database's own.
QString unicodeCollation(Database &db);
// Makes (or makes anew) the index, its function and triggers and fills it
// from the tables; inside the open transaction (a savepoint) or in one of
// its own.
void createIndex(Database &db);
// Removes the index, its function and triggers.
void dropIndex(Database &db);

// The statements createIndex runs, in order, for the kinds whose tables the
// database holds (for the tool and the tests).
QStringList createIndexSql(const QString &collation, const std::vector<const SearchKind *> &kinds);

// The query of the index: for every kind at most :limit records whose text
// holds the bound :query (a tsquery text), newest first, each as its kind
// and a JSON array of texts: its open key, then its fields. Without
// `withPayments` the payments are not looked at (a role that may not read
// them would be refused the whole statement).
QString searchSql(const std::vector<const SearchKind *> &kinds, bool withPayments = true);
// The bare lookup the search is built on (benchmarks): the same statement
// returning each record's kind and GUID only.
QString bareSql();

} // namespace vd::search::server
