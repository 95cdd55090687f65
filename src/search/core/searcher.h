#pragma once

#include "data/database.h"
#include "searchkinds.h"
#include "textfold.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace vd {
class Database;
class SqliteStatement;
} // namespace vd

namespace vd::search {

// One found record.
struct Hit {
    int kind = 0;
    qint64 rowid = 0;  // the record's rowid in its table
    QString openGuid;  // the GUID of the record to open (a party's case)
    QString title;     // what names the record
    QStringList where; // the captions of the fields the words were found in
};

struct Results {
    QString query;
    std::vector<Hit> hits; // grouped by kind, in the kinds' order; newest first in a kind
    bool indexed = true;   // false: the database has no index and was scanned
    bool server = false;   // searched on a server
    int perKind = 0;       // the most records listed of one kind
    std::vector<int> cut;  // the kinds that have more records than listed
};

// Searches one connection, a file or a server. With the full-text index the
// words are looked up there (on a file a bound MATCH expression and a rowid
// range per kind, on a server a bound tsquery per kind); without it every
// searched table is read and matched here. Either way each found record is
// checked against its fields, which says where the words were found.
class Searcher {
public:
    explicit Searcher(Database &db);
    ~Searcher();
    Searcher(const Searcher &) = delete;
    Searcher &operator=(const Searcher &) = delete;

    bool indexed() const { return m_indexed; }
    // At most `perKind` records of each kind; without `withPayments` no
    // payment is looked at (the person may not read them).
    Results search(const QString &query, int perKind = 25, bool withPayments = true);

    // The bare full-text query the search is built on (benchmarks, files
    // only): the rowids of at most `perKind` + 1 records of each kind.
    std::vector<qint64> bareQuery(const QString &query, int perKind = 25);
    // The same, then each of those records' listed fields read from its
    // table by rowid with every value touched (benchmarks, files only): the
    // engine's part of a search, without checking or folding anything.
    // Returns the records read.
    size_t bareQueryWithRows(const QString &query, int perKind = 25);

private:
    // Checks a record (its open key, then its fields as text) against the
    // terms; false when no field holds a term (or, with requireAll, when one
    // term is in no field).
    static bool readHit(const SearchKind &k, const QStringList &values, const std::vector<Term> &terms, bool requireAll,
                        Hit &hit);
    SqliteStatement &rowStatement(const SearchKind &k);
    void searchServer(const std::vector<Term> &terms, Results &r);
    void searchServerIn(const std::vector<Term> &terms, Results &r);
    // Resets every statement, so the connection holds no lock between searches.
    void release();

    Database &m_db;
    bool m_indexed = false;
    std::vector<const SearchKind *> m_kinds; // those whose tables the database holds
    std::map<int, SqliteStatement> m_rows;
    std::unique_ptr<SqliteStatement> m_match;
    std::map<int, Statement> m_server; // the plain scan per kind
    std::unique_ptr<Statement> m_serverSearch;
    bool m_serverSearchPayments = true; // what m_serverSearch looks at
    bool m_withPayments = true;         // what the search under way may look at
};

} // namespace vd::search
