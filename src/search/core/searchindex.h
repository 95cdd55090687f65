#pragma once

#include "data/fulltext.h"

#include <QString>

#include <vector>

namespace vd {
class Database;
}

namespace vd::search {

struct SearchKind;

// The full-text index of the searched records (see data/fulltext.h and
// data/searchschema.h, which defines it): one row per record, kept up to
// date by triggers on the searched tables that the engine runs. The indexed
// text is folded as a query is ("ё" as "е", case, the accents of Latin
// letters, look-alike letters in case numbers) and holds every date also in
// its displayed form "dd.mm.yyyy".

inline constexpr const char *kIndexTable = fulltext::kIndexTable;

// The searched kinds and the folding, as the index is made from them
// (fulltext::indexDefinition()).
const fulltext::Definition &indexDefinition();

bool hasIndex(Database &db);
// True when a file's index has the prefix indexes for short queries (a file
// made by an earlier version lacks them); on a server, hasIndex().
bool hasPrefixIndexes(Database &db);
// True when the index folds text as this version does; an older index is
// made anew by the upgrade.
bool hasCurrentFolding(Database &db);
// True when the index covers every kind whose table the database holds (a
// kind added by a later version, or whose table an upgrade step added after
// the index was made, is missing from an older index).
bool indexesEveryKind(Database &db);
// The kinds whose tables the database holds (the documents' table comes with
// an upgrade step), in the kinds' order.
std::vector<const SearchKind *> presentKinds(Database &db);

// Makes (or makes anew) the index and its triggers and fills it from the
// tables, in one savepoint. Also the upgrade of a database made without it.
void createIndex(Database &db);
// Removes the index and its triggers.
void dropIndex(Database &db);

// Index and table sizes in bytes of a file (dbstat): the index's shadow
// tables and the searched tables with their own indexes.
using IndexSize = fulltext::IndexSize;
IndexSize indexSize(Database &db);

// The bare lookup a server's search is built on (benchmarks): for every kind
// at most :limit records whose text holds :query, as kind and GUID.
QString bareServerSql();

} // namespace vd::search
