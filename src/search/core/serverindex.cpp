#include "serverindex.h"

#include "data/database.h"
#include "data/error.h"
#include "data/sqltext.h"
#include "searchkinds.h"

namespace vd::search::server {

namespace {

const QString kTable = QStringLiteral("\"search_index\"");
const QString kVector = QStringLiteral("\"vendrake_search_vector\"");
const QString kPartyNames = QStringLiteral("\"search_party_names\"");

QString functionName(const SearchKind &k) {
    return quoteIdentifier(QStringLiteral("search_") + k.name);
}

// One field as text: a date also as shown.
QString fieldSql(const SearchField &f, const QString &prefix) {
    const QString v = f.sql.arg(prefix);
    if (!f.date)
        return QStringLiteral("coalesce((%1)::text, '')").arg(v);
    return QStringLiteral("coalesce(to_char(%1, 'DD.MM.YYYY') || ' ' || to_char(%1, 'YYYY-MM-DD'), '')").arg(v);
}

// The record's tsvector over the row prefix ("NEW.", "t.").
QString vectorSql(const SearchKind &k, const QString &prefix) {
    QStringList parts;
    for (const SearchField &f : k.fields)
        parts << fieldSql(f, prefix);
    return QStringLiteral("%1(%2)").arg(kVector, parts.join(QStringLiteral(" || ' ' || ")));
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

// The folding of the program's textfold, as SQL over one text.
QString vectorFunctionSql() {
    const QString upper = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯё"
                                         "ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝàáâãäåçèéêëìíîïñòóôõöùúûüýÿ");
    const QString lower = QStringLiteral("абвгдеежзийклмнопрстуфхцчшщъыьэюяе"
                                         "aaaaaaceeeeiiiinooooouuuuyaaaaaaceeeeiiiinooooouuuuyy");
    Q_ASSERT(upper.size() == lower.size());
    return QStringLiteral("CREATE FUNCTION %1(body text) RETURNS tsvector LANGUAGE sql IMMUTABLE PARALLEL SAFE "
                          "AS $f$ SELECT to_tsvector('simple'::regconfig, regexp_replace(lower(translate(body, "
                          "'%2', '%3')), '[^0-9a-zß-öø-ÿЀ-ӿ]+', ' ', 'g')) $f$")
        .arg(kVector, upper, lower);
}

void dropAll(Database &db) {
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kTable));
    db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1() CASCADE").arg(kPartyNames));
    for (const SearchKind &k : searchKinds())
        db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1() CASCADE").arg(functionName(k)));
    db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1(text) CASCADE").arg(kVector));
}

} // namespace

bool hasIndex(Database &db) {
    return db.scalar(QStringLiteral("SELECT to_regclass('search_index') IS NOT NULL")).toBool();
}

QStringList createIndexSql() {
    QStringList out;
    out << vectorFunctionSql();
    out << QStringLiteral("CREATE TABLE %1 (\"kind\" smallint NOT NULL, \"GUID\" varchar(38) NOT NULL, "
                          "\"seq\" bigserial NOT NULL, \"body\" tsvector NOT NULL, PRIMARY KEY (\"kind\", \"GUID\"))")
               .arg(kTable);
    for (const SearchKind &k : searchKinds()) {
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
    // Built after the fill: one pass instead of row by row.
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
        for (const QString &statement : createIndexSql())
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

QString kindQuerySql(int kind) {
    const SearchKind *k = kindById(kind);
    if (!k)
        throw Error(QStringLiteral("no searched kind %1").arg(kind));
    QStringList cols{QStringLiteral("(%1)::text").arg(k->openKey.arg(QStringLiteral("t.")))};
    for (const SearchField &f : k->fields)
        cols << QStringLiteral("(%1)::text").arg(f.sql.arg(QStringLiteral("t.")));
    return QStringLiteral("SELECT %1 FROM %2 AS s JOIN %3 AS t ON t.\"GUID\" = s.\"GUID\" "
                          "WHERE s.\"kind\" = ? AND s.\"body\" @@ (?)::tsquery ORDER BY s.\"seq\" DESC LIMIT ?")
        .arg(cols.join(QStringLiteral(", ")), kTable, quoteIdentifier(k->table));
}

QString bareQuerySql() {
    return QStringLiteral("SELECT s.\"GUID\" FROM %1 AS s WHERE s.\"kind\" = ? AND s.\"body\" @@ (?)::tsquery "
                          "ORDER BY s.\"seq\" DESC LIMIT ?")
        .arg(kTable);
}

} // namespace vd::search::server
