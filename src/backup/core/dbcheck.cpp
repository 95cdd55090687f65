/*
 * Judges a database file in stages and stops at the first that fails: file health, integrity, then
 * a comparison with the program's schema. The expected layout is built afresh in memory by
 * seed::createSchema, so no list of tables has to be kept in step here. Only table and column
 * names are compared, not types, indexes or triggers, and extra tables or columns do not fail the
 * file. An Error raised after the health stage becomes a failed verdict too.
 */
#include "dbcheck.h"

#include "backupcopy.h"
#include "data/database.h"
#include "data/error.h"
#include "data/seed.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace vd::backup {

namespace {

// Table -> its columns, in the order the database has them.
QMap<QString, QStringList> tableColumns(Database &db) {
    QMap<QString, QStringList> out;
    // The names are collected first, so the listing statement is finished before the column
    // queries start.
    QStringList tables;
    {
        Statement st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                        "'sqlite_%'"));
        while (st.step())
            tables << st.text(0);
    }
    for (const QString &t : tables) {
        Statement st(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        st.bind(1, t);
        QStringList cols;
        while (st.step())
            cols << st.text(0);
        // Only the key is lower-cased, for lookups that ignore case. Columns keep their spelling
        // for the messages and are folded when compared.
        out.insert(t.toLower(), cols);
    }
    return out;
}

} // namespace

Verdict checkDatabaseFile(const QString &path) {
    const HealthReport health = checkHealth(path);
    // Just these two health values end the check here; any other goes on to the integrity check.
    if (health.health == FileHealth::Missing)
        return {false, QStringLiteral("%1: no such file").arg(path), QStringLiteral("файл не найден")};
    if (health.health == FileHealth::NotADatabase)
        return {false, QStringLiteral("%1: not an SQLite database").arg(path),
                QStringLiteral("файл не является базой данных SQLite")};
    try {
        const QString problems = integrityProblems(path);
        // Problems are split at line breaks and joined with semicolons because the verdict's line
        // must stay a single line for scripts.
        if (!problems.isEmpty())
            return {false,
                    QStringLiteral("%1: integrity check failed: %2")
                        .arg(path, problems.split(QLatin1Char('\n')).join(QStringLiteral("; "))),
                    QStringLiteral("проверка целостности не пройдена: %1")
                        .arg(problems.split(QLatin1Char('\n')).join(QStringLiteral("; ")))};
        Database expected;
        expected.create(QStringLiteral(":memory:"));
        seed::createSchema(expected);
        const QMap<QString, QStringList> want = tableColumns(expected);
        Database actual;
        actual.open(path);
        const QMap<QString, QStringList> have = tableColumns(actual);
        QStringList missing, missingRu;
        // Walking the expected tables, not the file's, is what lets extra tables pass. All gaps
        // are gathered before returning, so one verdict names them all.
        for (auto it = want.begin(); it != want.end(); ++it) {
            if (!have.contains(it.key())) {
                missing << QStringLiteral("table %1").arg(it.key());
                missingRu << QStringLiteral("таблица %1").arg(it.key());
                // A missing table is reported once, without a further entry for each of its
                // columns.
                continue;
            }
            QSet<QString> present;
            for (const QString &c : have.value(it.key()))
                present.insert(c.toLower());
            for (const QString &c : it.value())
                if (!present.contains(c.toLower())) {
                    missing << QStringLiteral("%1.%2").arg(it.key(), c);
                    missingRu << QStringLiteral("поле %1.%2").arg(it.key(), c);
                }
        }
        if (!missing.isEmpty())
            return {false, QStringLiteral("%1: missing %2").arg(path, missing.join(QStringLiteral(", "))),
                    QStringLiteral("файл не является базой данных программы, нет: %1")
                        .arg(missingRu.join(QStringLiteral(", ")))};
        // The number is that of the expected tables, not of the tables in the file.
        return {
            true, QStringLiteral("%1: ok (integrity ok, %2 tables with every column)").arg(path).arg(want.size()), {}};
    } catch (const Error &e) {
        return {false, QStringLiteral("%1: %2").arg(path, e.message()), e.message()};
    }
}

} // namespace vd::backup
