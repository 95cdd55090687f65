#pragma once

#include "data/database.h"
#include "data/fulltext.h"
#include "searchkinds.h"
#include "textfold.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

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
// words are looked up there (see data/fulltext.h); without it every searched
// table is read and matched here. Either way each found record is checked
// against its fields, which says where the words were found.
class Searcher {
public:
    explicit Searcher(Database &db);
    ~Searcher();
    Searcher(const Searcher &) = delete;
    Searcher &operator=(const Searcher &) = delete;

    bool indexed() const { return m_lookup.indexed(); }
    // Whether a query's words are looked up as the index's whole words that
    // begin with them, where that is cheaper (the default; see
    // fulltext::Lookup::wordsBeginning), or always as prefixes. Either finds
    // the same records; tests and benchmarks compare the two.
    void setWholeWords(bool on) { m_wholeWords = on; }
    // At most `perKind` records of each kind; without `withPayments` no
    // payment is looked at (the person may not read them).
    Results search(const QString &query, int perKind = 25, bool withPayments = true);

    // The bare full-text query the search is built on (benchmarks, files
    // only): the look-up of the words, then the index rowids of at most
    // `perKind` + 1 records of each kind.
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

    // The MATCH expression of the terms for a file's index.
    QString matchOf(const std::vector<Term> &terms);

    Database &m_db;
    fulltext::Lookup m_lookup;
    bool m_wholeWords = true;
};

} // namespace vd::search
