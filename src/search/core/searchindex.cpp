#include "searchindex.h"

#include "data/error.h"
#include "data/sqlite.h"
#include "data/sqliteengine.h"
#include "data/transfer.h"
#include "searchkinds.h"
#include "serverindex.h"
#include "textfold.h"

#include <QStringList>

#include <sqlite3.h>

namespace vd::search {

namespace {

const QString kTable = QString::fromLatin1(kIndexTable);
// Prefix indexes of a word's first one and two letters: a query of one or two
// letters reads one doclist in rowid order and stops at the limit, instead of
// merging the doclists of every word that begins so.
const QString kPrefixOption = QStringLiteral("prefix = '1 2'");

QString fieldSql(const SearchField &f, const QString &prefix) {
    QString v = f.sql.arg(prefix);
    if (f.caseNumber)
        for (qsizetype i = 0; i < kLookalikeLatin.size(); ++i)
            v = QStringLiteral("replace(%1, '%2', '%3')").arg(v, kLookalikeLatin.at(i), kLookalikeCyrillic.at(i));
    if (!f.date)
        return QStringLiteral("coalesce(%1, '')").arg(v);
    return QStringLiteral("coalesce(%1, '') || ' ' || (CASE WHEN %1 GLOB "
                          "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' THEN substr(%1, 9, 2) || '.' || "
                          "substr(%1, 6, 2) || '.' || substr(%1, 1, 4) ELSE '' END)")
        .arg(v);
}

// The plain columns a kind's text is made of: a change to one of them
// re-indexes the record.
QStringList watchedColumns(const SearchKind &k) {
    QStringList cols;
    for (const SearchField &f : k.fields) {
        if (f.sql.startsWith(QStringLiteral("%1\"")))
            cols << f.sql.mid(2);
    }
    for (const QString &c : k.extraColumns)
        cols << QLatin1Char('"') + c + QLatin1Char('"');
    return cols;
}

QString rowidSql(const SearchKind &k, const QString &prefix) {
    return QStringLiteral("((%1 << %2) | %3rowid)").arg(k.id).arg(kKindShift).arg(prefix);
}

QString insertSql(const SearchKind &k, const QString &prefix) {
    return QStringLiteral("INSERT INTO %1 (rowid, body) VALUES (%2, %3);")
        .arg(kTable, rowidSql(k, prefix), bodySql(k.id, prefix));
}
QString deleteSql(const SearchKind &k, const QString &prefix) {
    return QStringLiteral("DELETE FROM %1 WHERE rowid = %2;").arg(kTable, rowidSql(k, prefix));
}

QStringList triggerNames() {
    QStringList names;
    for (const SearchKind &k : searchKinds())
        for (const char *suffix : {"_ai", "_au", "_ad"})
            names << QStringLiteral("search_") + k.name + QLatin1String(suffix);
    names << QStringLiteral("search_party_names");
    return names;
}

void dropAll(Database &db) {
    for (const QString &t : triggerNames())
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(t));
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
}

} // namespace

QString bodySql(int kind, const QString &prefix) {
    const SearchKind *k = kindById(kind);
    if (!k)
        throw Error(QStringLiteral("no searched kind %1").arg(kind));
    QStringList parts;
    for (const SearchField &f : k->fields)
        parts << fieldSql(f, prefix);
    return QStringLiteral("replace(replace(%1, 'ё', 'е'), 'Ё', 'Е')").arg(parts.join(QStringLiteral(" || ' ' || ")));
}

std::vector<const SearchKind *> presentKinds(Database &db) {
    std::vector<const SearchKind *> out;
    for (const SearchKind &k : searchKinds())
        if (hasTable(db, k.table))
            out.push_back(&k);
    return out;
}

bool indexesEveryKind(Database &db) {
    if (db.isServer())
        return server::indexesEveryKind(db, presentKinds(db));
    if (!hasIndex(db))
        return false;
    for (const SearchKind *k : presentKinds(db))
        if (!db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?"),
                       {QStringLiteral("search_") + k->name + QStringLiteral("_ai")})
                 .isValid())
            return false;
    return true;
}

bool hasIndex(Database &db) {
    if (db.isServer())
        return server::hasIndex(db);
    SqliteStatement st(db.handle(), QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    st.bind(1, kTable);
    return st.step();
}

bool hasPrefixIndexes(Database &db) {
    if (db.isServer())
        return server::hasIndex(db);
    SqliteStatement st(db.handle(), QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
    st.bind(1, kTable);
    return st.step() &&
           QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0))).contains(kPrefixOption);
}

bool hasCurrentFolding(Database &db) {
    if (db.isServer())
        return server::hasIndex(db) && server::hasCurrentFolding(db);
    // The cases' insert trigger folds the look-alike letters of case numbers.
    SqliteStatement st(db.handle(),
                       QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"));
    st.bind(1, QStringLiteral("search_cases_ai"));
    return st.step() && QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)))
                            .contains(QStringLiteral("replace("));
}

void createIndex(Database &db) {
    if (db.isServer()) {
        server::createIndex(db);
        return;
    }
    db.exec(QStringLiteral("SAVEPOINT search_index"));
    try {
        dropAll(db);
        db.exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(body, tokenize = 'unicode61 remove_diacritics 2', "
                               "columnsize = 0, %2)")
                    .arg(kTable, kPrefixOption));
        for (const SearchKind *kind : presentKinds(db)) {
            const SearchKind &k = *kind;
            const QString t = QLatin1Char('"') + k.table + QLatin1Char('"');
            const QString n = QStringLiteral("search_") + k.name;
            db.exec(QStringLiteral("INSERT INTO %1 (rowid, body) SELECT %2, %3 FROM %4 AS t")
                        .arg(kTable, rowidSql(k, QStringLiteral("t.")), bodySql(k.id, QStringLiteral("t.")), t));
            db.exec(QStringLiteral("CREATE TRIGGER %1_ai AFTER INSERT ON %2 BEGIN %3 END")
                        .arg(n, t, insertSql(k, QStringLiteral("new."))));
            db.exec(QStringLiteral("CREATE TRIGGER %1_au AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
                        .arg(n, watchedColumns(k).join(QStringLiteral(", ")), t, deleteSql(k, QStringLiteral("old.")),
                             insertSql(k, QStringLiteral("new."))));
            db.exec(QStringLiteral("CREATE TRIGGER %1_ad AFTER DELETE ON %2 BEGIN %3 END")
                        .arg(n, t, deleteSql(k, QStringLiteral("old."))));
        }
        // A party's text holds its client's name: renaming a client re-indexes
        // the client's parties.
        const SearchKind *parties = nullptr;
        for (const SearchKind &k : searchKinds())
            if (k.table == QLatin1String("cliens_ref_jobs"))
                parties = &k;
        if (parties) {
            db.exec(
                QStringLiteral("CREATE TRIGGER search_party_names AFTER UPDATE OF NameClient, GUID ON clients BEGIN "
                               "DELETE FROM %1 WHERE rowid IN (SELECT %2 FROM cliens_ref_jobs AS p WHERE "
                               "p.ref_cliens IN (old.GUID, new.GUID)); "
                               "INSERT INTO %1 (rowid, body) SELECT %2, %3 FROM cliens_ref_jobs AS p WHERE "
                               "p.ref_cliens IN (old.GUID, new.GUID); END")
                    .arg(kTable, rowidSql(*parties, QStringLiteral("p.")), bodySql(parties->id, QStringLiteral("p."))));
        }
        db.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('optimize')").arg(kTable));
        db.exec(QStringLiteral("RELEASE search_index"));
    } catch (...) {
        db.exec(QStringLiteral("ROLLBACK TO search_index"));
        db.exec(QStringLiteral("RELEASE search_index"));
        throw;
    }
}

void dropIndex(Database &db) {
    if (db.isServer()) {
        server::dropIndex(db);
        return;
    }
    dropAll(db);
}

IndexSize indexSize(Database &db) {
    IndexSize s;
    SqliteStatement st(db.handle(), QStringLiteral("SELECT name, tbl_name, type FROM sqlite_master"));
    QStringList indexParts, tableParts;
    while (st.step()) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
        const QString tbl = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 1)));
        if (name.startsWith(kTable + QLatin1Char('_')))
            indexParts << name;
        for (const SearchKind &k : searchKinds())
            if (tbl == k.table)
                tableParts << name;
    }
    auto sum = [&db](const QStringList &names) {
        qint64 total = 0;
        SqliteStatement q(db.handle(), QStringLiteral("SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name = ?"));
        for (const QString &n : names) {
            q.reset();
            q.bind(1, n);
            if (q.step())
                total += sqlite3_column_int64(q.get(), 0);
        }
        return total;
    };
    tableParts.removeDuplicates();
    s.index = sum(indexParts);
    s.tables = sum(tableParts);
    return s;
}

} // namespace vd::search
