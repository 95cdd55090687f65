#include "fulltext.h"

#include "database.h"
#include "error.h"
#include "sqltext.h"
#include "transfer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace vd::fulltext {

namespace {

const QString kTable = QString::fromLatin1(kIndexTable);
const QString kPartyNames = QStringLiteral("search_party_names");

bool onServer(Database &db) {
    return db.dialect() == Dialect::PostgreSQL;
}

const Kind *clientKind(const Definition &def) {
    for (const Kind &k : def.kinds)
        if (!k.clientColumn.isEmpty())
            return &k;
    return nullptr;
}

// The plain columns a kind's text is made of: a change to one of them
// re-indexes the record.
QStringList watchedColumns(const Kind &k) {
    QStringList cols;
    for (const Field &f : k.fields)
        if (f.sql.startsWith(QStringLiteral("%1\"")))
            cols << f.sql.mid(2);
    for (const QString &c : k.extraColumns)
        cols << quoteIdentifier(c);
    return cols;
}

// Runs `work` in the open transaction's savepoint, or in a transaction of its
// own; undone whole on an error.
template <typename Work> void inSavepoint(Database &db, const Work &work) {
    const bool own = onServer(db) && !db.inTransaction();
    db.exec(own ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT search_index"));
    try {
        work();
        db.exec(own ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE search_index"));
    } catch (...) {
        try {
            db.exec(own ? QStringLiteral("ROLLBACK") : QStringLiteral("ROLLBACK TO search_index"));
            if (!own)
                db.exec(QStringLiteral("RELEASE search_index"));
        } catch (const Error &) {
            // The engine ended the transaction itself.
        }
        throw;
    }
}

// ---- A file: FTS5 ----------------------------------------------------------

namespace file {

// Prefix indexes of a word's first one and two letters: a query of one or two
// letters reads one doclist in rowid order and stops at the limit, instead of
// merging the doclists of every word that begins so.
const QString kPrefixOption = QStringLiteral("prefix = '1 2'");
// The longest word a prefix index answers.
constexpr qsizetype kLongestIndexedPrefix = 2;

// Lower-case Latin and Cyrillic letters and decimal digits: a word of these
// alone is one token of the index's tokenizer, the word itself, whether
// typed or read from the index.
bool plainWord(const QString &w) {
    for (const QChar c : w) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= 0x0430 && u <= 0x044F)))
            return false;
    }
    return !w.isEmpty();
}

QString fieldSql(const Field &f, const QString &prefix, const Folding &folding) {
    QString v = f.sql.arg(prefix);
    if (f.caseNumber)
        for (qsizetype i = 0; i < folding.lookalikeLatin.size(); ++i)
            v = QStringLiteral("replace(%1, '%2', '%3')")
                    .arg(v, folding.lookalikeLatin.at(i), folding.lookalikeCyrillic.at(i));
    if (!f.date)
        return QStringLiteral("coalesce(%1, '')").arg(v);
    return QStringLiteral("coalesce(%1, '') || ' ' || (CASE WHEN %1 GLOB "
                          "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' THEN substr(%1, 9, 2) || '.' || "
                          "substr(%1, 6, 2) || '.' || substr(%1, 1, 4) ELSE '' END)")
        .arg(v);
}

// The indexed text of a record over the row prefix ("new.", "t.").
QString bodySql(const Kind &k, const QString &prefix, const Folding &folding) {
    QStringList parts;
    for (const Field &f : k.fields)
        parts << fieldSql(f, prefix, folding);
    return QStringLiteral("replace(replace(%1, 'ё', 'е'), 'Ё', 'Е')").arg(parts.join(QStringLiteral(" || ' ' || ")));
}

QString rowidSql(const Kind &k, const QString &prefix) {
    return QStringLiteral("((%1 << %2) | %3rowid)").arg(k.id).arg(kKindShift).arg(prefix);
}

QString insertSql(const Kind &k, const QString &prefix, const Folding &folding) {
    return QStringLiteral("INSERT INTO %1 (rowid, body) VALUES (%2, %3);")
        .arg(kTable, rowidSql(k, prefix), bodySql(k, prefix, folding));
}
QString deleteSql(const Kind &k, const QString &prefix) {
    return QStringLiteral("DELETE FROM %1 WHERE rowid = %2;").arg(kTable, rowidSql(k, prefix));
}

QString triggerName(const Kind &k, const char *suffix) {
    return QStringLiteral("search_") + k.name + QLatin1String(suffix);
}

bool hasSchemaEntry(Database &db, const char *type, const QString &name, const QString &holding = {}) {
    Statement st(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?"));
    st.bind(1, QString::fromLatin1(type));
    st.bind(2, name);
    return st.step() && (holding.isEmpty() || st.text(0).contains(holding));
}

void dropAll(Database &db, const Definition &def) {
    for (const Kind &k : def.kinds)
        for (const char *suffix : {"_ai", "_au", "_ad"})
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(triggerName(k, suffix)));
    db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(kPartyNames));
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
}

void createIndex(Database &db, const Definition &def) {
    const Folding &fold = def.folding;
    dropAll(db, def);
    db.exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(body, tokenize = 'unicode61 remove_diacritics 2', "
                           "columnsize = 0, %2)")
                .arg(kTable, kPrefixOption));
    for (const Kind *kind : presentKinds(db, def)) {
        const Kind &k = *kind;
        const QString t = quoteIdentifier(k.table);
        const QString n = QStringLiteral("search_") + k.name;
        db.exec(QStringLiteral("INSERT INTO %1 (rowid, body) SELECT %2, %3 FROM %4 AS t")
                    .arg(kTable, rowidSql(k, QStringLiteral("t.")), bodySql(k, QStringLiteral("t."), fold), t));
        db.exec(QStringLiteral("CREATE TRIGGER %1_ai AFTER INSERT ON %2 BEGIN %3 END")
                    .arg(n, t, insertSql(k, QStringLiteral("new."), fold)));
        db.exec(QStringLiteral("CREATE TRIGGER %1_au AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
                    .arg(n, watchedColumns(k).join(QStringLiteral(", ")), t, deleteSql(k, QStringLiteral("old.")),
                         insertSql(k, QStringLiteral("new."), fold)));
        db.exec(QStringLiteral("CREATE TRIGGER %1_ad AFTER DELETE ON %2 BEGIN %3 END")
                    .arg(n, t, deleteSql(k, QStringLiteral("old."))));
    }
    // A party's text holds its client's name: renaming a client re-indexes
    // the client's parties.
    if (const Kind *p = clientKind(def)) {
        const QString column = quoteIdentifier(p->clientColumn);
        db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF NameClient, GUID ON clients BEGIN "
                               "DELETE FROM %2 WHERE rowid IN (SELECT %3 FROM %4 AS p WHERE "
                               "p.%5 IN (old.GUID, new.GUID)); "
                               "INSERT INTO %2 (rowid, body) SELECT %3, %6 FROM %4 AS p WHERE "
                               "p.%5 IN (old.GUID, new.GUID); END")
                    .arg(kPartyNames, kTable, rowidSql(*p, QStringLiteral("p.")), quoteIdentifier(p->table), column,
                         bodySql(*p, QStringLiteral("p."), fold)));
    }
    db.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('optimize')").arg(kTable));
}

bool indexesEveryKind(Database &db, const Definition &def) {
    for (const Kind *k : presentKinds(db, def))
        if (!hasSchemaEntry(db, "trigger", triggerName(*k, "_ai")))
            return false;
    return true;
}

bool hasCurrentFolding(Database &db, const Definition &def) {
    // The insert trigger of a kind with a case number folds its look-alike
    // letters.
    for (const Kind &k : def.kinds)
        if (std::any_of(k.fields.begin(), k.fields.end(), [](const Field &f) { return f.caseNumber; }))
            return hasSchemaEntry(db, "trigger", triggerName(k, "_ai"), QStringLiteral("replace("));
    return true;
}

IndexSize indexSize(Database &db, const Definition &def) {
    QStringList indexParts, tableParts;
    {
        Statement st(db, QStringLiteral("SELECT name, tbl_name FROM sqlite_master"));
        while (st.step()) {
            const QString name = st.text(0), tbl = st.text(1);
            if (name.startsWith(kTable + QLatin1Char('_')))
                indexParts << name;
            for (const Kind &k : def.kinds)
                if (tbl == k.table)
                    tableParts << name;
        }
    }
    auto sum = [&db](const QStringList &names) {
        qint64 total = 0;
        Statement q(db, QStringLiteral("SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name = ?"));
        for (const QString &n : names) {
            q.reset();
            q.bind(1, n);
            if (q.step())
                total += q.int64(0);
        }
        return total;
    };
    tableParts.removeDuplicates();
    return {sum(indexParts), sum(tableParts)};
}

QString selectList(const Kind &k) {
    QStringList cols{QStringLiteral("t.rowid"), k.openKey.arg(QStringLiteral("t."))};
    for (const Field &f : k.fields)
        cols << f.sql.arg(QStringLiteral("t."));
    for (const QString &c : k.titleColumns)
        cols << c.arg(QStringLiteral("t."));
    return cols.join(QStringLiteral(", "));
}

} // namespace file

// ---- A server: tsvector ----------------------------------------------------

namespace server {

const QString kTable = QStringLiteral("\"search_index\"");
const QString kVector = QStringLiteral("\"vendrake_search_vector\"");
// The vector of a text of any length: a tsvector holds at most a megabyte of
// distinct words, so a text with more (a long document's) is indexed by its
// beginning rather than refused with the row.
const QString kVectorLong = QStringLiteral("\"vendrake_search_vector_long\"");
// Characters of a long text indexed when the whole is too much: even at four
// bytes a character, their words stay under the tsvector's megabyte.
constexpr int kLongTextIndexed = 200000;

QString functionName(const Kind &k) {
    return quoteIdentifier(QStringLiteral("search_") + k.name);
}

// One field as text: a date also as shown.
QString fieldSql(const Field &f, const QString &prefix, const Folding &folding) {
    const QString v = f.sql.arg(prefix);
    if (f.caseNumber)
        return QStringLiteral("coalesce(translate((%1)::text, '%2', '%3'), '')")
            .arg(v, folding.lookalikeLatin, folding.lookalikeCyrillic);
    if (!f.date)
        return QStringLiteral("coalesce((%1)::text, '')").arg(v);
    return QStringLiteral("coalesce(to_char(%1, 'DD.MM.YYYY') || ' ' || to_char(%1, 'YYYY-MM-DD'), '')").arg(v);
}

// The record's tsvector over the row prefix ("NEW.", "t.").
QString vectorSql(const Kind &k, const QString &prefix, const Folding &folding) {
    QStringList parts;
    for (const Field &f : k.fields)
        parts << fieldSql(f, prefix, folding);
    const bool longText = std::any_of(k.fields.begin(), k.fields.end(), [](const Field &f) { return f.longText; });
    return QStringLiteral("%1(%2)").arg(longText ? kVectorLong : kVector, parts.join(QStringLiteral(" || ' ' || ")));
}

QStringList watched(const Kind &k) {
    return QStringList{QStringLiteral("\"GUID\"")} + watchedColumns(k);
}

QString upsertSql(const QString &select) {
    return QStringLiteral("INSERT INTO %1 (\"kind\", \"GUID\", \"body\") %2 "
                          "ON CONFLICT (\"kind\", \"GUID\") DO UPDATE SET \"body\" = EXCLUDED.\"body\"")
        .arg(kTable, select);
}

// The folding of the program's query words, as SQL over one text: lower
// case, the diacritics of decomposed Latin letters dropped, composed again,
// "ё" as "е"; then every run of what is neither a letter nor a decimal digit
// (in Unicode's classes, which an ICU collation gives whatever the server's
// locale) becomes a blank, and a word is cut to the longest kept.
QString vectorFunctionSql(const QString &collation, const Folding &folding) {
    const QString c = QStringLiteral(" COLLATE ") + quoteIdentifier(collation);
    const QString folded =
        QStringLiteral("translate(normalize(regexp_replace(normalize(lower(body%1), NFD), '([%2])[%3]+', "
                       "'\\1', 'g'), NFC), 'ё', 'е')")
            .arg(c, folding.latinClass, folding.foldedMarkClass);
    const QString letters = QStringLiteral("regexp_replace(regexp_replace(%1%2, '[^[:alnum:]]+', ' ', 'g')%2, "
                                           "'([[:alnum:]]{%3})[[:alnum:]]+', '\\1', 'g')")
                                .arg(folded, c)
                                .arg(folding.maxWordLength);
    return QStringLiteral("CREATE FUNCTION %1(body text) RETURNS tsvector LANGUAGE sql IMMUTABLE PARALLEL SAFE "
                          "AS $f$ SELECT to_tsvector('simple'::regconfig, %2) $f$")
        .arg(kVector, letters);
}

void dropAll(Database &db, const Definition &def) {
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
    db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1() CASCADE").arg(quoteIdentifier(kPartyNames)));
    for (const Kind &k : def.kinds)
        db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1() CASCADE").arg(functionName(k)));
    db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1(text) CASCADE").arg(kVectorLong));
    db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1(text) CASCADE").arg(kVector));
}

// The collation whose character classes are Unicode's: ICU's root
// collation when the server has ICU, else the database's own.
QString unicodeCollation(Database &db) {
    const bool icu =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'und-x-icu')")).toBool();
    return icu ? QStringLiteral("und-x-icu") : QStringLiteral("default");
}

QStringList createIndexSql(const QString &collation, const Definition &def, const std::vector<const Kind *> &kinds) {
    const Folding &fold = def.folding;
    QStringList out;
    out << vectorFunctionSql(collation, fold);
    out << QStringLiteral("COMMENT ON FUNCTION %1(text) IS '%2'").arg(kVector, fold.version);
    out << QStringLiteral("CREATE FUNCTION %1(body text) RETURNS tsvector LANGUAGE plpgsql IMMUTABLE AS $f$\n"
                          "BEGIN\n"
                          "  RETURN %2(body);\n"
                          "EXCEPTION WHEN program_limit_exceeded THEN\n"
                          "  RETURN %2(left(body, %3));\n"
                          "END\n"
                          "$f$")
               .arg(kVectorLong, kVector)
               .arg(kLongTextIndexed);
    // One partition per kind: each has its own statistics, so the planner
    // knows that a word frequent among the clients is rare in the payments
    // (and reads the newest payments or looks the word up accordingly), and a
    // kind's lookup visits only its own records.
    out << QStringLiteral("CREATE TABLE %1 (\"kind\" smallint NOT NULL, \"GUID\" varchar(38) NOT NULL, "
                          "\"seq\" bigserial NOT NULL, \"body\" tsvector NOT NULL, PRIMARY KEY (\"kind\", \"GUID\")) "
                          "PARTITION BY LIST (\"kind\")")
               .arg(kTable);
    for (const Kind &k : def.kinds)
        out << QStringLiteral("CREATE TABLE %1 PARTITION OF %2 FOR VALUES IN (%3)")
                   .arg(quoteIdentifier(QStringLiteral("search_index_") + k.name), kTable)
                   .arg(k.id);
    for (const Kind *kind : kinds) {
        const Kind &k = *kind;
        const QString t = quoteIdentifier(k.table);
        out << upsertSql(QStringLiteral("SELECT %1, t.\"GUID\", %2 FROM %3 AS t WHERE t.\"GUID\" IS NOT NULL")
                             .arg(k.id)
                             .arg(vectorSql(k, QStringLiteral("t."), fold), t));
        out << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
                              "BEGIN\n"
                              "  IF TG_OP = 'DELETE' OR (TG_OP = 'UPDATE' AND OLD.\"GUID\" IS DISTINCT FROM "
                              "NEW.\"GUID\") THEN\n"
                              "    DELETE FROM %2 WHERE \"kind\" = %3 AND \"GUID\" = OLD.\"GUID\";\n"
                              "  END IF;\n"
                              "  IF TG_OP <> 'DELETE' AND NEW.\"GUID\" IS NOT NULL THEN\n"
                              "    %4;\n"
                              "  END IF;\n"
                              "  RETURN NULL;\n"
                              "END\n"
                              "$body$")
                   .arg(functionName(k), kTable)
                   .arg(k.id)
                   .arg(upsertSql(QStringLiteral("VALUES (%1, NEW.\"GUID\", %2)")
                                      .arg(k.id)
                                      .arg(vectorSql(k, QStringLiteral("NEW."), fold))));
        out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF %2 ON %3 "
                              "FOR EACH ROW EXECUTE FUNCTION %1()")
                   .arg(functionName(k), watched(k).join(QStringLiteral(", ")), t);
    }
    // A party's text holds its client's name: renaming a client re-indexes
    // the client's parties.
    if (const Kind *p = clientKind(def)) {
        const QString fn = quoteIdentifier(kPartyNames);
        out << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
                              "BEGIN\n"
                              "  %2;\n"
                              "  RETURN NULL;\n"
                              "END\n"
                              "$body$")
                   .arg(fn, upsertSql(QStringLiteral("SELECT %1, t.\"GUID\", %2 FROM %3 AS t "
                                                     "WHERE t.%4 IN (OLD.\"GUID\", NEW.\"GUID\")")
                                          .arg(p->id)
                                          .arg(vectorSql(*p, QStringLiteral("t."), fold), quoteIdentifier(p->table),
                                               quoteIdentifier(p->clientColumn))));
        out << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF \"NameClient\", \"GUID\" ON \"clients\" "
                              "FOR EACH ROW EXECUTE FUNCTION %1()")
                   .arg(fn);
    }
    // Built after the fill: one pass instead of row by row (each partition
    // gets its own).
    out << QStringLiteral("CREATE INDEX \"search_index_body\" ON %1 USING gin (\"body\")").arg(kTable);
    out << QStringLiteral("CREATE INDEX \"search_index_seq\" ON %1 (\"kind\", \"seq\")").arg(kTable);
    out << QStringLiteral("ANALYZE %1").arg(kTable);
    return out;
}

bool indexesEveryKind(Database &db, const Definition &def) {
    for (const Kind *k : presentKinds(db, def))
        if (!db.scalar(QStringLiteral("SELECT to_regprocedure(?) IS NOT NULL"),
                       {functionName(*k) + QStringLiteral("()")})
                 .toBool())
            return false;
    return true;
}

bool hasCurrentFolding(Database &db, const Definition &def) {
    return db.scalar(QStringLiteral("SELECT coalesce(obj_description(to_regprocedure('%1(text)'), 'pg_proc'), '')")
                         .arg(kVector))
               .toString() == def.folding.version;
}

QStringList textColumns(const Kind &k) {
    QStringList cols{k.openKey.arg(QStringLiteral("t."))};
    for (const Field &f : k.fields)
        cols << f.sql.arg(QStringLiteral("t."));
    for (const QString &c : k.titleColumns)
        cols << c.arg(QStringLiteral("t."));
    for (QString &c : cols)
        c = QStringLiteral("(%1)::text").arg(c);
    return cols;
}

// The query of the index: for every kind at most :limit records whose text
// holds the bound :query (a tsquery text), newest first, each as its kind and
// a JSON array of texts. The kind is written in (not bound), so the plan
// reads only the kind's partition, with its statistics; one statement, one
// snapshot, one round of the cursor. The records are chosen in the index
// alone, as the bare lookup does, and only those are joined to their table.
QString findSql(const std::vector<const Kind *> &kinds) {
    QStringList parts;
    for (const Kind *k : kinds)
        parts << QStringLiteral("(SELECT %1 AS \"kind\", json_build_array(%2)::text AS \"values\" FROM (SELECT "
                                "s.\"GUID\", s.\"seq\" FROM %3 AS s WHERE s.\"kind\" = %1 AND s.\"body\" @@ "
                                "(:query)::tsquery ORDER BY s.\"seq\" DESC LIMIT :limit) AS s JOIN %4 AS t ON "
                                "t.\"GUID\" = s.\"GUID\" ORDER BY s.\"seq\" DESC)")
                     .arg(QString::number(k->id), textColumns(*k).join(QStringLiteral(", ")), kTable,
                          quoteIdentifier(k->table));
    return parts.join(QStringLiteral(" UNION ALL "));
}

} // namespace server

QString kindIds(const std::vector<const Kind *> &kinds) {
    QStringList ids;
    for (const Kind *k : kinds)
        ids << QString::number(k->id);
    return ids.join(QLatin1Char(','));
}

} // namespace

bool hasIndex(Database &db) {
    return hasTable(db, kTable);
}

bool hasPrefixIndexes(Database &db) {
    if (onServer(db))
        return hasIndex(db);
    return file::hasSchemaEntry(db, "table", kTable, file::kPrefixOption);
}

bool hasCurrentFolding(Database &db, const Definition &def) {
    if (!hasIndex(db))
        return false;
    return onServer(db) ? server::hasCurrentFolding(db, def) : file::hasCurrentFolding(db, def);
}

std::vector<const Kind *> presentKinds(Database &db, const Definition &def) {
    std::vector<const Kind *> out;
    for (const Kind &k : def.kinds)
        if (hasTable(db, k.table))
            out.push_back(&k);
    return out;
}

bool indexesEveryKind(Database &db, const Definition &def) {
    if (!hasIndex(db))
        return false;
    return onServer(db) ? server::indexesEveryKind(db, def) : file::indexesEveryKind(db, def);
}

void createIndex(Database &db, const Definition &def) {
    inSavepoint(db, [&] {
        if (onServer(db)) {
            server::dropAll(db, def);
            for (const QString &statement :
                 server::createIndexSql(server::unicodeCollation(db), def, presentKinds(db, def)))
                db.exec(statement);
        } else {
            file::createIndex(db, def);
        }
    });
}

void dropIndex(Database &db, const Definition &def) {
    if (onServer(db))
        server::dropAll(db, def);
    else
        file::dropAll(db, def);
}

IndexSize indexSize(Database &db, const Definition &def) {
    return onServer(db) ? IndexSize{} : file::indexSize(db, def);
}

QString bareServerSql(const Definition &def) {
    QStringList parts;
    for (const Kind &k : def.kinds)
        parts << QStringLiteral("(SELECT %1 AS \"kind\", s.\"GUID\" FROM %2 AS s WHERE s.\"kind\" = %1 AND "
                                "s.\"body\" @@ (:query)::tsquery ORDER BY s.\"seq\" DESC LIMIT :limit)")
                     .arg(QString::number(k.id), server::kTable);
    return parts.join(QStringLiteral(" UNION ALL "));
}

Lookup::Lookup(Database &db, const Definition &def)
    : m_db(db), m_def(def), m_indexed(hasIndex(db)), m_kinds(presentKinds(db, def)) {}

Lookup::~Lookup() = default;

void Lookup::release() {
    // A statement left stepped holds a read lock (on a server a cursor), and
    // the program's writes would fail as "database is locked".
    for (auto &[kind, st] : m_rows)
        st.reset();
    for (auto &[kind, st] : m_scans)
        st.reset();
    if (m_match)
        m_match->reset();
    if (m_words)
        m_words->reset();
    if (m_serverFind)
        m_serverFind->reset();
}

Statement &Lookup::rowStatement(const Kind &k) {
    auto it = m_rows.find(k.id);
    if (it == m_rows.end())
        it = m_rows
                 .emplace(k.id, Statement(m_db, QStringLiteral("SELECT %1 FROM %2 AS t WHERE t.rowid = ?")
                                                    .arg(file::selectList(k), quoteIdentifier(k.table))))
                 .first;
    return it->second;
}

Statement &Lookup::scanStatement(const Kind &k) {
    auto it = m_scans.find(k.id);
    if (it == m_scans.end()) {
        // A file's rows newest first (the last rowids); the first column is
        // the rowid there.
        const QString sql = onServer(m_db)
                                ? QStringLiteral("SELECT %1 FROM %2 AS t")
                                      .arg(server::textColumns(k).join(QStringLiteral(", ")), quoteIdentifier(k.table))
                                : QStringLiteral("SELECT %1 FROM %2 AS t ORDER BY t.rowid DESC")
                                      .arg(file::selectList(k), quoteIdentifier(k.table));
        it = m_scans.emplace(k.id, Statement(m_db, sql)).first;
    }
    return it->second;
}

namespace {

// Runs a read of one snapshot on a server (a read-only transaction, rolled
// back on an error); a file's statements read their own.
template <typename Work> void inReadSnapshot(Database &db, const Work &work) {
    if (!onServer(db)) {
        work();
        return;
    }
    db.exec(QStringLiteral("BEGIN READ ONLY"));
    try {
        work();
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        if (db.inTransaction()) {
            try {
                db.exec(QStringLiteral("ROLLBACK"));
            } catch (const Error &) {
                // The connection ended the transaction itself.
            }
        }
        throw;
    }
}

QStringList rowValues(Statement &st, int first, int n) {
    QStringList values;
    values.reserve(n);
    for (int c = first; c < first + n; ++c)
        values << st.text(c);
    return values;
}

int valueCount(const Kind &k) {
    return 1 + int(k.fields.size()) + int(k.titleColumns.size());
}

} // namespace

std::vector<Record> Lookup::find(const Query &query, const std::vector<const Kind *> &kinds, int limit) {
    const std::unique_ptr<Lookup, void (*)(Lookup *)> released(this, [](Lookup *l) { l->release(); });
    std::vector<Record> out;
    if (!m_indexed || kinds.empty())
        return out;
    if (onServer(m_db)) {
        if (query.tsquery.isEmpty())
            return out;
        const QString ids = kindIds(kinds);
        if (!m_serverFind || m_serverFindKinds != ids) {
            m_serverFind.reset();
            m_serverFind = std::make_unique<Statement>(m_db, server::findSql(kinds));
            m_serverFindKinds = ids;
        }
        inReadSnapshot(m_db, [&] {
            // The rows are read through a cursor, which the planner would plan
            // for a first few rows (a walk of the newest records that may read
            // a whole kind); the search reads all that its limits let through.
            m_db.exec(QStringLiteral("SET LOCAL cursor_tuple_fraction = 1"));
            Statement &st = *m_serverFind;
            st.reset();
            st.bindNamed(QStringLiteral("query"), query.tsquery);
            st.bindNamed(QStringLiteral("limit"), limit);
            while (st.step()) {
                Record r;
                r.kind = int(st.int64(0));
                for (const QJsonValue &v : QJsonDocument::fromJson(st.text(1).toUtf8()).array())
                    r.values << v.toString();
                out.push_back(std::move(r));
            }
            st.reset();
        });
        return out;
    }
    if (query.match.isEmpty())
        return out;
    if (!m_match)
        m_match = std::make_unique<Statement>(
            m_db, QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? AND rowid >= ? AND rowid < ? "
                                 "ORDER BY rowid DESC LIMIT ?")
                      .arg(kTable));
    for (const Kind *k : kinds) {
        std::vector<qint64> ids;
        Statement &m = *m_match;
        m.reset();
        m.bind(1, query.match);
        m.bind(2, indexRowid(k->id, 0));
        m.bind(3, indexRowid(k->id + 1, 0));
        m.bind(4, limit);
        while (m.step())
            ids.push_back(m.int64(0));
        m.reset();
        Statement &row = rowStatement(*k);
        for (const qint64 id : ids) {
            row.reset();
            row.bind(1, id & ((qint64(1) << kKindShift) - 1));
            // A record the index still names but whose row is gone (the table
            // was rebuilt without the index) is left out.
            if (!row.step())
                continue;
            out.push_back({k->id, row.int64(0), rowValues(row, 1, valueCount(*k))});
        }
    }
    return out;
}

void Lookup::scan(const std::vector<const Kind *> &kinds, const std::function<bool(const Record &)> &take) {
    const std::unique_ptr<Lookup, void (*)(Lookup *)> released(this, [](Lookup *l) { l->release(); });
    const bool server = onServer(m_db);
    inReadSnapshot(m_db, [&] {
        for (const Kind *k : kinds) {
            Statement &st = scanStatement(*k);
            st.reset();
            while (st.step()) {
                const Record r{k->id, server ? 0 : st.int64(0), rowValues(st, server ? 0 : 1, valueCount(*k))};
                if (!take(r))
                    break;
            }
            st.reset();
        }
    });
}

std::optional<QStringList> Lookup::wordsBeginning(const QString &prefix, int limit) {
    if (!m_indexed || onServer(m_db) || prefix.size() <= file::kLongestIndexedPrefix || !file::plainWord(prefix))
        return std::nullopt;
    if (!m_words) {
        // The index's words, one row per occurrence: a read of its first row
        // from a word on costs a seek, however many records hold the word
        // (the "row" kind of the table counts them all first).
        m_db.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.%1_words USING fts5vocab(main, %1, instance)")
                      .arg(kTable));
        m_words = std::make_unique<Statement>(
            m_db, QStringLiteral("SELECT term FROM temp.%1_words WHERE term >= ? AND term <= ? LIMIT 1").arg(kTable));
    }
    // Every word that begins with the prefix sorts (by its bytes) below the
    // prefix followed by the last code point.
    const char32_t last = 0x10FFFF;
    const QString upper = prefix + QString::fromUcs4(&last, 1);
    const std::unique_ptr<Statement, void (*)(Statement *)> reset(m_words.get(), [](Statement *st) { st->reset(); });
    QStringList out;
    QString from = prefix;
    while (true) {
        Statement &st = *m_words;
        st.reset();
        st.bind(1, from);
        st.bind(2, upper);
        if (!st.step())
            return out;
        const QString word = st.text(0);
        if (!word.startsWith(prefix))
            return out;
        if (out.size() == limit || !file::plainWord(word))
            return std::nullopt;
        out << word;
        // The next word: the least text after this one.
        from = word + QChar(1);
    }
}

std::vector<qint64> Lookup::bareIds(const QString &match, int limit) {
    const std::unique_ptr<Lookup, void (*)(Lookup *)> released(this, [](Lookup *l) { l->release(); });
    std::vector<qint64> ids;
    if (match.isEmpty() || !m_indexed || onServer(m_db))
        return ids;
    if (!m_match)
        m_match = std::make_unique<Statement>(
            m_db, QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? AND rowid >= ? AND rowid < ? "
                                 "ORDER BY rowid DESC LIMIT ?")
                      .arg(kTable));
    for (const Kind &k : m_def.kinds) {
        Statement &m = *m_match;
        m.reset();
        m.bind(1, match);
        m.bind(2, indexRowid(k.id, 0));
        m.bind(3, indexRowid(k.id + 1, 0));
        m.bind(4, limit);
        while (m.step())
            ids.push_back(m.int64(0));
    }
    return ids;
}

size_t Lookup::bareIdsWithRows(const QString &match, int limit) {
    const std::vector<qint64> ids = bareIds(match, limit);
    const std::unique_ptr<Lookup, void (*)(Lookup *)> released(this, [](Lookup *l) { l->release(); });
    size_t read = 0;
    uint64_t sink = 0;
    for (const qint64 id : ids) {
        const int kind = int(id >> kKindShift);
        const auto k =
            std::find_if(m_def.kinds.begin(), m_def.kinds.end(), [kind](const Kind &x) { return x.id == kind; });
        if (k == m_def.kinds.end())
            continue;
        Statement &row = rowStatement(*k);
        row.reset();
        row.bind(1, id & ((qint64(1) << kKindShift) - 1));
        if (!row.step())
            continue;
        for (int c = 0, n = row.columnCount(); c < n; ++c) {
            Cell cell;
            const Fetch fetch = Fetch::Text;
            row.readRow(&cell, &fetch, c, 1);
            sink += uint64_t(cell.len) + (cell.data && cell.len ? uint8_t(cell.data[0]) : 0);
        }
        ++read;
    }
    // Kept, so that the reads are not optimised away.
    [[maybe_unused]] static volatile uint64_t touched;
    touched = sink;
    return read;
}

} // namespace vd::fulltext
