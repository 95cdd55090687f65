#include "serverindex.h"

#include "data/database.h"
#include "data/error.h"
#include "data/sqltext.h"
#include "searchindex.h"
#include "searchkinds.h"
#include "textfold.h"

#include <algorithm>

namespace vd::search::server {

namespace {

const QString kTable = QStringLiteral("\"search_index\"");
const QString kVector = QStringLiteral("\"vendrake_search_vector\"");
// The vector of a text of any length: a tsvector holds at most a megabyte of
// distinct words, so a text with more (a long document's) is indexed by its
// beginning rather than refused with the row.
const QString kVectorLong = QStringLiteral("\"vendrake_search_vector_long\"");
// Characters of a long text indexed when the whole is too much: even at four
// bytes a character, their words stay under the tsvector's megabyte.
constexpr int kLongTextIndexed = 200000;
const QString kPartyNames = QStringLiteral("\"search_party_names\"");
// Names the folding the index was made with: an index of another folding is
// made anew by the upgrade.
const QString kFoldVersion = QStringLiteral("vendrake fold 2: every script, case numbers");

QString functionName(const SearchKind &k) {
    return quoteIdentifier(QStringLiteral("search_") + k.name);
}

// One field as text: a date also as shown.
QString fieldSql(const SearchField &f, const QString &prefix) {
    const QString v = f.sql.arg(prefix);
    if (f.caseNumber)
        return QStringLiteral("coalesce(translate((%1)::text, '%2', '%3'), '')")
            .arg(v, kLookalikeLatin, kLookalikeCyrillic);
    if (!f.date)
        return QStringLiteral("coalesce((%1)::text, '')").arg(v);
    return QStringLiteral("coalesce(to_char(%1, 'DD.MM.YYYY') || ' ' || to_char(%1, 'YYYY-MM-DD'), '')").arg(v);
}

// The record's tsvector over the row prefix ("NEW.", "t.").
QString vectorSql(const SearchKind &k, const QString &prefix) {
    QStringList parts;
    for (const SearchField &f : k.fields)
        parts << fieldSql(f, prefix);
    const bool longText =
        std::any_of(k.fields.begin(), k.fields.end(), [](const SearchField &f) { return f.longText; });
    return QStringLiteral("%1(%2)").arg(longText ? kVectorLong : kVector, parts.join(QStringLiteral(" || ' ' || ")));
}

QStringList watchedColumns(const SearchKind &k) {
    QStringList cols{QStringLiteral("\"GUID\"")};
    for (const SearchField &f : k.fields)
        if (f.sql.startsWith(QStringLiteral("%1\"")))
            cols << f.sql.mid(2);
    for (const QString &c : k.extraColumns)
        cols << quoteIdentifier(c);
    return cols;
}

QString upsertSql(const QString &select) {
    return QStringLiteral("INSERT INTO %1 (\"kind\", \"GUID\", \"body\") %2 "
                          "ON CONFLICT (\"kind\", \"GUID\") DO UPDATE SET \"body\" = EXCLUDED.\"body\"")
        .arg(kTable, select);
}

const SearchKind *partiesKind() {
    for (const SearchKind &k : searchKinds())
        if (k.table == QLatin1String("cliens_ref_jobs"))
            return &k;
    return nullptr;
}

// The folding of the program's textfold, as SQL over one text: lower case,
// the diacritics of decomposed Latin letters dropped,
// composed again, "ё" as "е"; then every run of what is neither a letter nor
// a decimal digit (in Unicode's classes, which an ICU collation gives
// whatever the server's locale) becomes a blank, and a word is cut to
// kMaxWordLength characters.
QString vectorFunctionSql(const QString &collation) {
    const QString c = QStringLiteral(" COLLATE ") + quoteIdentifier(collation);
    const QString folded =
        QStringLiteral("translate(normalize(regexp_replace(normalize(lower(body%1), NFD), '([%2])[%3]+', "
                       "'\\1', 'g'), NFC), 'ё', 'е')")
            .arg(c, latinClass(), foldedMarkClass());
    const QString letters = QStringLiteral("regexp_replace(regexp_replace(%1%2, '[^[:alnum:]]+', ' ', 'g')%2, "
                                           "'([[:alnum:]]{%3})[[:alnum:]]+', '\\1', 'g')")
                                .arg(folded, c)
                                .arg(kMaxWordLength);
    return QStringLiteral("CREATE FUNCTION %1(body text) RETURNS tsvector LANGUAGE sql IMMUTABLE PARALLEL SAFE "
                          "AS $f$ SELECT to_tsvector('simple'::regconfig, %2) $f$")
        .arg(kVector, letters);
}

void dropAll(Database &db) {
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
    db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1() CASCADE").arg(kPartyNames));
    for (const SearchKind &k : searchKinds())
        db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1() CASCADE").arg(functionName(k)));
    db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1(text) CASCADE").arg(kVectorLong));
    db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1(text) CASCADE").arg(kVector));
}

} // namespace

bool hasIndex(Database &db) {
    return db.scalar(QStringLiteral("SELECT to_regclass('search_index') IS NOT NULL")).toBool();
}

bool indexesEveryKind(Database &db, const std::vector<const SearchKind *> &kinds) {
    if (!hasIndex(db))
        return false;
    for (const SearchKind *k : kinds)
        if (!db.scalar(QStringLiteral("SELECT to_regprocedure(?) IS NOT NULL"),
                       {functionName(*k) + QStringLiteral("()")})
                 .toBool())
            return false;
    return true;
}

bool hasCurrentFolding(Database &db) {
    return db.scalar(QStringLiteral("SELECT coalesce(obj_description(to_regprocedure('%1(text)'), 'pg_proc'), '')")
                         .arg(kVector))
               .toString() == kFoldVersion;
}

QString unicodeCollation(Database &db) {
    const bool icu =
        db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'und-x-icu')")).toBool();
    return icu ? QStringLiteral("und-x-icu") : QStringLiteral("default");
}

QStringList createIndexSql(const QString &collation, const std::vector<const SearchKind *> &kinds) {
    QStringList out;
    out << vectorFunctionSql(collation);
    out << QStringLiteral("COMMENT ON FUNCTION %1(text) IS '%2'").arg(kVector, kFoldVersion);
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
    for (const SearchKind &k : searchKinds())
        out << QStringLiteral("CREATE TABLE %1 PARTITION OF %2 FOR VALUES IN (%3)")
                   .arg(quoteIdentifier(QStringLiteral("search_index_") + k.name), kTable)
                   .arg(k.id);
    for (const SearchKind *kind : kinds) {
        const SearchKind &k = *kind;
        const QString t = quoteIdentifier(k.table);
        out << upsertSql(QStringLiteral("SELECT %1, t.\"GUID\", %2 FROM %3 AS t WHERE t.\"GUID\" IS NOT NULL")
                             .arg(k.id)
                             .arg(vectorSql(k, QStringLiteral("t.")), t));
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
                                      .arg(vectorSql(k, QStringLiteral("NEW.")))));
        out << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF %2 ON %3 "
                              "FOR EACH ROW EXECUTE FUNCTION %1()")
                   .arg(functionName(k), watchedColumns(k).join(QStringLiteral(", ")), t);
    }
    // A party's text holds its client's name: renaming a client re-indexes
    // the client's parties.
    if (const SearchKind *p = partiesKind()) {
        out << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
                              "BEGIN\n"
                              "  %2;\n"
                              "  RETURN NULL;\n"
                              "END\n"
                              "$body$")
                   .arg(kPartyNames, upsertSql(QStringLiteral("SELECT %1, t.\"GUID\", %2 FROM \"cliens_ref_jobs\" AS t "
                                                              "WHERE t.\"ref_cliens\" IN (OLD.\"GUID\", NEW.\"GUID\")")
                                                   .arg(p->id)
                                                   .arg(vectorSql(*p, QStringLiteral("t.")))));
        out << QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF \"NameClient\", \"GUID\" ON \"clients\" "
                              "FOR EACH ROW EXECUTE FUNCTION %1()")
                   .arg(kPartyNames);
    }
    // Built after the fill: one pass instead of row by row (each partition
    // gets its own).
    out << QStringLiteral("CREATE INDEX \"search_index_body\" ON %1 USING gin (\"body\")").arg(kTable);
    out << QStringLiteral("CREATE INDEX \"search_index_seq\" ON %1 (\"kind\", \"seq\")").arg(kTable);
    out << QStringLiteral("ANALYZE %1").arg(kTable);
    return out;
}

void createIndex(Database &db) {
    const bool own = !db.inTransaction();
    db.exec(own ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT search_index"));
    try {
        dropAll(db);
        for (const QString &statement : createIndexSql(unicodeCollation(db), presentKinds(db)))
            db.exec(statement);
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

void dropIndex(Database &db) {
    dropAll(db);
}

QString searchSql(const std::vector<const SearchKind *> &kinds, bool withPayments) {
    // The kind is written in (not bound), so the plan reads only the kind's
    // partition, with its statistics; one statement, one snapshot, one round
    // of the cursor.
    QStringList parts;
    for (const SearchKind *kind : kinds) {
        const SearchKind &k = *kind;
        if (!withPayments && k.target == Target::Payment)
            continue;
        QStringList cols{k.openKey.arg(QStringLiteral("t."))};
        for (const SearchField &f : k.fields)
            cols << f.sql.arg(QStringLiteral("t."));
        for (const TitleColumn &c : k.titleColumns)
            cols << c.sql.arg(QStringLiteral("t."));
        for (QString &c : cols)
            c = QStringLiteral("(%1)::text").arg(c);
        // The records are chosen in the index alone, as the bare lookup does,
        // and only those are joined to their table.
        parts << QStringLiteral("(SELECT %1 AS \"kind\", json_build_array(%2)::text AS \"values\" FROM (SELECT "
                                "s.\"GUID\", s.\"seq\" FROM %3 AS s WHERE s.\"kind\" = %1 AND s.\"body\" @@ "
                                "(:query)::tsquery ORDER BY s.\"seq\" DESC LIMIT :limit) AS s JOIN %4 AS t ON "
                                "t.\"GUID\" = s.\"GUID\" ORDER BY s.\"seq\" DESC)")
                     .arg(QString::number(k.id), cols.join(QStringLiteral(", ")), kTable, quoteIdentifier(k.table));
    }
    return parts.join(QStringLiteral(" UNION ALL "));
}

QString bareSql() {
    QStringList parts;
    for (const SearchKind &k : searchKinds())
        parts << QStringLiteral("(SELECT %1 AS \"kind\", s.\"GUID\" FROM %2 AS s WHERE s.\"kind\" = %1 AND "
                                "s.\"body\" @@ (:query)::tsquery ORDER BY s.\"seq\" DESC LIMIT :limit)")
                     .arg(QString::number(k.id), kTable);
    return parts.join(QStringLiteral(" UNION ALL "));
}

} // namespace vd::search::server
