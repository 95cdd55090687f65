#pragma once

#include "data/fulltext.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vd::search {

// Where a found record is opened.
// Documents: the case's documents (the cases page on the case, its documents
// panel in focus).
enum class Target { Client, Lawyer, Case, Task, Payment, Documents };

// One searched field. `sql` is an expression over the row, "%1" standing for
// the row's prefix ("new.", "old." or a table alias with its dot), so the
// same text serves the index's triggers and the reading of a found row.
// Every name is quoted, so the text runs on a file and on a server alike.
struct SearchField {
    QString sql;
    QString caption;
    bool date = false;       // stored "yyyy-mm-dd", also indexed as "dd.mm.yyyy"
    bool caseNumber = false; // indexed with look-alike Latin letters as Cyrillic
    // Text of any length (a document's words): a server's index keeps as
    // much of it as one tsvector holds.
    bool longText = false;
};

// A column shown in a result line but not searched.
struct TitleColumn {
    // Case: the case a record belongs to, shown as "дело …".
    enum Kind { Date, Money, Case };
    QString sql;
    Kind kind;
};

// One kind of searched record: a table and its fields. Adding a kind is
// adding one entry to searchKinds(); its triggers and its part of the index
// follow from the entry.
struct SearchKind {
    int id;          // the index's rowid is (id << 40) | the row's rowid
    QString name;    // names the kind's triggers
    QString caption; // the group heading in the results
    QString table;
    Target target;
    QString openKey; // expression of the GUID the record is opened by
    std::vector<SearchField> fields;
    std::vector<int> titleFields; // the fields that name the record in a result line
    // Other columns whose change changes the indexed text (beyond the fields'
    // own plain columns).
    QStringList extraColumns;
    // Columns shown after the title fields but not searched (a payment's
    // date and amount), each "%1" the row prefix.
    std::vector<TitleColumn> titleColumns = {};
    // The column naming the client whose name the text holds (a party's):
    // renaming the client re-indexes the record.
    QString clientColumn = {};
};

const std::vector<SearchKind> &searchKinds();
const SearchKind *kindById(int id);

inline constexpr int kKindShift = fulltext::kKindShift;
using fulltext::indexRowid;

} // namespace vd::search
