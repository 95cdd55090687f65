#include "upgrade.h"

#include "changelog.h"
#include "search/core/searchindex.h"
#include "sqlite.h"

namespace vd {

namespace {

// Runs a script of statements separated by ";" at line ends.
void execScript(Database &db, const QString &script) {
    for (const QString &statement : script.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
        if (!statement.trimmed().isEmpty())
            db.exec(statement);
    }
}

} // namespace

const std::vector<UpgradeStep> &upgradeSteps() {
    static const std::vector<UpgradeStep> steps{
        {QStringLiteral("history of changes (table changes)"), [](Database &db) { return changelog::available(db); },
         [](Database &db) { execScript(db, changelog::createTableSql(db.dialect())); }},
        {QStringLiteral("search index (table search_index)"), [](Database &db) { return search::hasIndex(db); },
         [](Database &db) { search::createIndex(db); }},
        // A file's index made without the prefix indexes of one- and
        // two-letter word beginnings is made anew with them.
        {QStringLiteral("search index for short words (prefix indexes)"),
         [](Database &db) { return search::hasPrefixIndexes(db); }, [](Database &db) { search::createIndex(db); }},
        // An index whose text folding is older (a server's that kept only
        // some scripts' letters; case numbers not folded) is made anew.
        {QStringLiteral("search index folding (letters of every script, case numbers)"),
         [](Database &db) { return search::hasCurrentFolding(db); }, [](Database &db) { search::createIndex(db); }},
    };
    return steps;
}

QStringList upgradeDatabase(Database &db) {
    QStringList done;
    WriteTransaction tx(db);
    for (const UpgradeStep &step : upgradeSteps()) {
        if (step.applied(db))
            continue;
        step.apply(db);
        done << step.name;
    }
    tx.commit();
    return done;
}

} // namespace vd
