#include "searchindex.h"

#include "searchkinds.h"
#include "textfold.h"

namespace vd::search {

namespace {

fulltext::Definition makeDefinition() {
    fulltext::Definition def;
    for (const SearchKind &k : searchKinds()) {
        fulltext::Kind f;
        f.id = k.id;
        f.name = k.name;
        f.table = k.table;
        f.openKey = k.openKey;
        for (const SearchField &field : k.fields)
            f.fields.push_back({field.sql, field.date, field.caseNumber, field.longText});
        f.extraColumns = k.extraColumns;
        for (const TitleColumn &c : k.titleColumns)
            f.titleColumns << c.sql;
        f.clientColumn = k.clientColumn;
        def.kinds.push_back(std::move(f));
    }
    def.folding.lookalikeLatin = kLookalikeLatin;
    def.folding.lookalikeCyrillic = kLookalikeCyrillic;
    def.folding.latinClass = latinClass();
    def.folding.foldedMarkClass = foldedMarkClass();
    def.folding.maxWordLength = int(kMaxWordLength);
    // Names the folding the index was made with: an index of another folding
    // is made anew by the upgrade.
    def.folding.version = QStringLiteral("vendrake fold 2: every script, case numbers");
    return def;
}

} // namespace

const fulltext::Definition &indexDefinition() {
    static const fulltext::Definition def = makeDefinition();
    return def;
}

bool hasIndex(Database &db) {
    return fulltext::hasIndex(db);
}

bool hasPrefixIndexes(Database &db) {
    return fulltext::hasPrefixIndexes(db);
}

bool hasCurrentFolding(Database &db) {
    return fulltext::hasCurrentFolding(db, indexDefinition());
}

bool indexesEveryKind(Database &db) {
    return fulltext::indexesEveryKind(db, indexDefinition());
}

std::vector<const SearchKind *> presentKinds(Database &db) {
    std::vector<const SearchKind *> out;
    for (const fulltext::Kind *k : fulltext::presentKinds(db, indexDefinition()))
        out.push_back(kindById(k->id));
    return out;
}

void createIndex(Database &db) {
    fulltext::createIndex(db, indexDefinition());
}

void dropIndex(Database &db) {
    fulltext::dropIndex(db, indexDefinition());
}

IndexSize indexSize(Database &db) {
    return fulltext::indexSize(db, indexDefinition());
}

QString bareServerSql() {
    return fulltext::bareServerSql(indexDefinition());
}

} // namespace vd::search
