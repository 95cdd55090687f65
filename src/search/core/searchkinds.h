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

// How a column read with a found record (not searched) is shown.
enum class TitleKind {
    Date,  // stored "yyyy-mm-dd", shown "dd.mm.yyyy"
    Money, // two decimals, thousands apart
    Case,  // the case a record belongs to, shown as "дело …"
};

// One kind of searched record as the results show it. What the index holds
// of it (its table, its fields, the columns read with it) is the data
// layer's (data/searchschema.h); this adds what the person reads and where a
// found record opens. A new kind is an entry in both tables, joined by id and
// the fields' names.
struct SearchKind {
    const fulltext::Kind *index = nullptr;
    int id = 0;
    QString caption; // the group heading in the results
    Target target = Target::Client;
    QStringList fieldCaptions;     // of index->fields, in their order
    std::vector<int> titleFields;  // the fields that name the record in a result line
    std::vector<TitleKind> titles; // how each of index->titleColumns is shown
};

// Every kind, in the index's order.
const std::vector<SearchKind> &searchKinds();
const SearchKind *kindById(int id);

inline constexpr int kKindShift = fulltext::kKindShift;
using fulltext::indexRowid;

} // namespace vd::search
