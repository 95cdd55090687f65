#pragma once

#include <QString>

#include <vector>

namespace vd {
class Database;
}

namespace vd::search {

struct SearchKind;

// The full-text index of the searched records: one FTS5 table, search_index,
// with one row per record (its rowid names the kind and the record's rowid),
// kept up to date by triggers on the searched tables. The indexed text is
// folded ("ё" as "е"; the tokenizer folds case and removes Latin accents)
// and holds every date also in its displayed form "dd.mm.yyyy".

inline constexpr const char *kIndexTable = "search_index";

// The index of a file (FTS5) or of a server (see serverindex.h).
bool hasIndex(Database &db);
// True when the file's index has the prefix indexes for short queries (a
// file made by an earlier version lacks them); on a server, hasIndex().
bool hasPrefixIndexes(Database &db);
// True when the index folds text as this version does (on a server, every
// script; on both, case numbers with look-alike letters folded); an older
// index is made anew by the upgrade.
bool hasCurrentFolding(Database &db);
// True when the index covers every kind whose table the database holds (a
// kind added by a later version, or whose table an upgrade step added after
// the index was made, is missing from an older index).
bool indexesEveryKind(Database &db);
// The kinds whose tables the database holds (the documents' table comes with
// an upgrade step), in the kinds' order.
std::vector<const SearchKind *> presentKinds(Database &db);

// Makes (or makes anew) the index and its triggers and fills it from the
// tables, in one savepoint. Also the upgrade of a file made without it.
void createIndex(Database &db);
// Removes the index and its triggers (a file as older versions made it).
void dropIndex(Database &db);

// The SQL of the indexed text of a record of the kind, over the row prefix
// ("new.", "t.").
QString bodySql(int kind, const QString &prefix);

// Index and table sizes in bytes (dbstat): the index's shadow tables and the
// searched tables with their own indexes.
struct IndexSize {
    qint64 index = 0;
    qint64 tables = 0;
};
IndexSize indexSize(Database &db);

} // namespace vd::search
