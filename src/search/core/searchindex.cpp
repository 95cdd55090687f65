/*
 * Binds the generic full-text functions to the one definition of what is searched, so that callers
 * here need not pass it. Nearly all functions simply forward; presentKinds also translates the
 * result, and the index itself is built and removed in the fulltext layer.
 */
#include "searchindex.h"

#include "data/searchschema.h"
#include "searchkinds.h"

namespace vd::search {

const fulltext::Definition &indexDefinition() {
    return fulltext::indexDefinition();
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
    // The ids are shared by both kinds of description, and the order of fulltext::presentKinds is
    // kept.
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
