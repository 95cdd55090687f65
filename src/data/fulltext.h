#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vd {

class Database;
class Statement;

// The full-text index of the searched records, on either engine: the engine
// keeps it (triggers on the searched tables), this is where its statements
// are made and run. What is indexed, and how text is folded, is given by the
// caller as a Definition; the caller builds the query texts too.
//
// A file's index is one FTS5 table, search_index, with one row per record:
// its rowid is the kind's id shifted by kKindShift, or'ed with the record's
// rowid. A server's index is the table search_index (kind, GUID, a sequence
// number for newest first, a tsvector) partitioned by kind, under a GIN
// index and a (kind, sequence) index, kept by PL/pgSQL row triggers;
// built-in full-text search only, so a managed server that grants no
// superuser can hold it.
namespace fulltext {

inline constexpr const char *kIndexTable = "search_index";
inline constexpr int kKindShift = 40;
inline qint64 indexRowid(int kind, qint64 rowid) {
    return (qint64(kind) << kKindShift) | rowid;
}

// One searched field: an SQL expression over the row, "%1" standing for
// the row's prefix ("new.", "t."); every name quoted, so the text runs on
// both engines.
struct Field {
    QString sql;
    // Names the field to whoever shows it: its column, or for an expression
    // the column it reads elsewhere.
    QString name;
    bool date = false;       // stored "yyyy-mm-dd", also indexed as "dd.mm.yyyy"
    bool caseNumber = false; // indexed with look-alike Latin letters as Cyrillic
    bool longText = false;   // of any length: a server keeps what one tsvector holds
};

// One kind of indexed record.
struct Kind {
    int id = 0;
    QString name; // names its triggers
    QString table;
    QString openKey;           // expression of the GUID the record is opened by
    std::vector<Field> fields; // searched
    QStringList extraColumns;  // other columns whose change changes the text
    QStringList titleColumns;  // expressions read with a record but not searched
    // The column naming the client whose name the text holds (a party's):
    // renaming the client re-indexes the record. Empty for none; one kind at most.
    QString clientColumn = {};
};

// How text is folded into words, in SQL as the program folds a query.
struct Folding {
    QString lookalikeLatin; // letters replaced, by position, in case numbers
    QString lookalikeCyrillic;
    QString latinClass;      // regular-expression class of the Latin letters
    QString foldedMarkClass; // and of the marks dropped from them
    int maxWordLength = 255;
    QString version; // names the folding: an index of another is made anew
};

struct Definition {
    std::vector<Kind> kinds;
    Folding folding;
};

// True when the database has an index.
bool hasIndex(Database &db);
// True when a file's index has the prefix indexes for short queries (a file
// made by an earlier version lacks them); on a server, hasIndex().
bool hasPrefixIndexes(Database &db);
// True when the index folds text as `def` does.
bool hasCurrentFolding(Database &db, const Definition &def);
// The kinds whose tables the database holds, in the definition's order.
std::vector<const Kind *> presentKinds(Database &db, const Definition &def);
// True when the index covers every present kind.
bool indexesEveryKind(Database &db, const Definition &def);
// Makes (or makes anew) the index and its triggers and fills it from the
// tables, inside the open transaction (a savepoint) or in one of its own.
void createIndex(Database &db, const Definition &def);
// Removes the index and its triggers.
void dropIndex(Database &db, const Definition &def);

// A file's index and searched tables in bytes (dbstat); zero on a server.
struct IndexSize {
    qint64 index = 0;
    qint64 tables = 0;
};
IndexSize indexSize(Database &db, const Definition &def);

// The query texts of the typed words for each engine (an FTS5 MATCH
// expression, a tsquery); each holds only quoted words.
struct Query {
    QString match;
    QString tsquery;
};

// A record found or read: its kind, its rowid on a file (0 on a server) and
// its values as text: the open key, the fields, the title columns.
struct Record {
    int kind = 0;
    qint64 rowid = 0;
    QStringList values;
};

// The bare lookup of a server's index (benchmarks): for every kind at most
// :limit records whose text holds :query, as their kind and GUID.
QString bareServerSql(const Definition &def);

// The lookups of one connection; statements are kept between searches and
// reset after each, so no lock is held in between.
class Lookup {
public:
    Lookup(Database &db, const Definition &def);
    ~Lookup();
    Lookup(const Lookup &) = delete;
    Lookup &operator=(const Lookup &) = delete;

    bool indexed() const { return m_indexed; }
    const std::vector<const Kind *> &kinds() const { return m_kinds; }

    // At most `limit` records of each of `kinds` whose indexed text holds
    // the query, grouped by kind in the given order, newest first.
    std::vector<Record> find(const Query &query, const std::vector<const Kind *> &kinds, int limit);
    // Reads the records of each of `kinds` newest first (one snapshot; for a
    // database without the index),
    // handing each to `take`, which returns false when it wants no more of
    // that kind.
    void scan(const std::vector<const Kind *> &kinds, const std::function<bool(const Record &)> &take);

    // The words of a file's index that begin with `prefix` (a folded word of
    // the query), in the index's order. Searching a query's last word as
    // these whole words finds what searching it as a prefix finds, but a
    // whole word's list of records is read only as far as the search needs,
    // where a prefix first merges the lists of every word it begins: a word
    // in every payment ("клиент") costs a merge of a million entries for
    // each kind. Nothing (std::nullopt), so the word stays a prefix, where
    // that does not hold or does not pay: on a server or without the index,
    // for a word of one or two letters (a prefix index holds its list), for
    // more than `limit` words, and for a word with characters other than
    // lower-case Latin and Cyrillic letters and decimal digits (the index's
    // tokenizer might read those otherwise than the query's folding).
    std::optional<QStringList> wordsBeginning(const QString &prefix, int limit);

    // The bare full-text query (benchmarks, files only): the index rowids of
    // at most `limit` records of each kind.
    std::vector<qint64> bareIds(const QString &match, int limit);
    // The same, then each record's values read by rowid with every value
    // touched; returns the records read.
    size_t bareIdsWithRows(const QString &match, int limit);

private:
    void release();
    Statement &rowStatement(const Kind &k);
    Statement &scanStatement(const Kind &k);

    Database &m_db;
    const Definition &m_def;
    bool m_indexed = false;
    std::vector<const Kind *> m_kinds;
    std::map<int, Statement> m_rows;  // a file's record by rowid
    std::map<int, Statement> m_scans; // a kind's records newest first
    std::unique_ptr<Statement> m_match;
    std::unique_ptr<Statement> m_words; // the index's next word from one on
    std::unique_ptr<Statement> m_serverFind;
    QString m_serverFindKinds; // which kinds m_serverFind looks at
};

} // namespace fulltext

} // namespace vd
