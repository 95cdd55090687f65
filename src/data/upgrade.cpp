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
        // The full-text index is a file's own (FTS5); a server searches its
        // tables directly.
        {QStringLiteral("search index (table search_index)"),
         [](Database &db) { return db.isServer() || search::hasIndex(db); },
         [](Database &db) {
             if (!db.isServer())
                 search::createIndex(db);
         }},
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
