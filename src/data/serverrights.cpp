#include "serverrights.h"

#include "database.h"
#include "error.h"
#include "searchschema.h"
#include "sqltext.h"
#include "upgrade.h"

#include <QCryptographicHash>
#include <QMap>

namespace vd::rights {

namespace {

using people::Role;

constexpr Access N = Access::None, R = Access::Read, W = Access::Write, O = Access::Own;

// The role keys in the order of the columns of TableRights, then the owner.
const QStringList &groupKeys() {
    static const QStringList keys{QStringLiteral("head"), QStringLiteral("lawyer"), QStringLiteral("accountant"),
                                  QStringLiteral("assistant")};
    return keys;
}
const QString kOwner = QStringLiteral("owner");

// Functions that keep the table's rows and are entered by a trigger but need
// no rights of their own: the change notices (transition tables and
// pg_notify only) and the bill's lawyer (which asks a SECURITY DEFINER
// function).
const QStringList kInvokerTriggerFunctions{QStringLiteral("vendrake_notify_rows"),
                                           QStringLiteral("vendrake_bill_lawyer")};

// The functions only a Руководитель may call (each checks it again).
const QStringList kPeopleFunctions{
    QStringLiteral("vendrake_person_add(text, text, text, text, text)"),
    QStringLiteral("vendrake_person_set_role(text, text, text)"),
    QStringLiteral("vendrake_person_set_active(text, boolean)"),
    QStringLiteral("vendrake_person_set_password(text, text)"),
};

const QStringList kOwnerOnlyFunctions{
    QStringLiteral("vendrake_person_grant(text, text)"),
    QStringLiteral("vendrake_person_target(text)"),
    QStringLiteral("vendrake_check_person_values(text, text, text)"),
    QStringLiteral("vendrake_history_fields(jsonb, oid)"),
};

// A row of a table with Access::Own belongs to the person when its "Lawyer"
// is the name of the lawyer record linked to them. The sub-select is run
// once per statement (an InitPlan), so the (Lawyer, DatePayment) index
// serves the lawyer's payment filter as it serves the owner's.
const QString kOwnRow = QStringLiteral("\"Lawyer\" = (SELECT vendrake_my_lawyer())");

// Bump when the functions' or policies' text changes in a way the catalog
// checks below would not see.
constexpr int kRightsVersion = 2;

QString roleNamePrefix(Database &db) {
    const QString database = db.scalar(QStringLiteral("SELECT current_database()")).toString();
    QString plain;
    for (const QChar c : database.toLower())
        plain += (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                     ? c
                     : QLatin1Char('_');
    // Two databases whose names differ only in what the plain form drops
    // still get roles of their own.
    if (plain != database || plain.size() > 32)
        plain =
            plain.left(32) + QLatin1Char('_') +
            QString::fromLatin1(QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
    return QStringLiteral("vendrake_") + plain;
}

bool hasTable(Database &db, const QString &table) {
    return db.scalar(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {quoteIdentifier(table)}).toBool();
}

QMap<QString, QString> storedNames(Database &db) {
    QMap<QString, QString> names;
    if (!hasTable(db, QStringLiteral("vendrake_roles")))
        return names;
    Statement st(db, QStringLiteral("SELECT \"RoleKey\", \"RoleName\" FROM \"vendrake_roles\""));
    while (st.step())
        names.insert(st.text(0), st.text(1));
    return names;
}

QStringList rolesWith(const TableRights &t, std::initializer_list<Access> wanted, const QMap<QString, QString> &names) {
    QStringList out;
    for (int i = 0; i < 4; ++i)
        if (std::find(wanted.begin(), wanted.end(), access(t, people::kRoles[i])) != wanted.end())
            out << quoteIdentifier(names.value(groupKeys()[i]));
    return out;
}

QString sqlList(const QStringList &items) {
    QStringList quoted;
    for (const QString &i : items)
        quoted << QLatin1Char('\'') + QString(i).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

// What a role sees of a table that also lists other tables' rows by GUID
// (the history, the search index): all of a table the role reads, and of a
// table it reads in part, the rows it sees there (`guid` names the GUID in
// the listing table; `deleted` what else shows a row was the person's).
QString visibleRows(Role role, const std::function<QString(const QString &table)> &tableTest, const QString &guid,
                    const std::function<QString(const QString &table)> &deleted) {
    QStringList whole, parts;
    for (const TableRights &t : tableRights()) {
        const Access a = access(t, role);
        if (a == Access::Read || a == Access::Write)
            whole << QString::fromLatin1(t.table);
        else if (a == Access::Own) {
            const QString name = QString::fromLatin1(t.table);
            QString part =
                QStringLiteral("EXISTS (SELECT 1 FROM %1 t WHERE t.\"GUID\" = %2)").arg(quoteIdentifier(name), guid);
            if (deleted)
                part = QStringLiteral("(%1 OR %2)").arg(part, deleted(name));
            parts << QStringLiteral("(%1 AND %2)").arg(tableTest(name), part);
        }
    }
    QStringList any;
    if (!whole.isEmpty())
        any << tableTest(QString()).arg(sqlList(whole));
    any << parts;
    return any.isEmpty() ? QStringLiteral("false") : any.join(QStringLiteral(" OR "));
}

// The grants and policies of every table, with the roles' names; also what
// the fingerprint of the rights is made of.
QStringList grantsAndPolicies(Database &db, const QMap<QString, QString> &names) {
    QStringList out;
    const QString owner = quoteIdentifier(names.value(kOwner));
    QStringList groups;
    for (const QString &k : groupKeys())
        groups << quoteIdentifier(names.value(k));
    for (const TableRights &t : tableRights()) {
        const QString table = QString::fromLatin1(t.table);
        if (!hasTable(db, table))
            continue;
        const QString q = quoteIdentifier(table);
        if (const QStringList readers = rolesWith(t, {R}, names); !readers.isEmpty())
            out << QStringLiteral("GRANT SELECT ON %1 TO %2").arg(q, readers.join(QStringLiteral(", ")));
        if (const QStringList writers = rolesWith(t, {W, O}, names); !writers.isEmpty())
            out << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2")
                       .arg(q, writers.join(QStringLiteral(", ")));
        if (const QStringList all = rolesWith(t, {R, W}, names); !all.isEmpty())
            out << QStringLiteral("CREATE POLICY vendrake_all ON %1 TO %2 USING (true) WITH CHECK (true)")
                       .arg(q, all.join(QStringLiteral(", ")));
        if (const QStringList own = rolesWith(t, {O}, names); !own.isEmpty())
            out << QStringLiteral("CREATE POLICY vendrake_own ON %1 TO %2 USING (%3) WITH CHECK (%3)")
                       .arg(q, own.join(QStringLiteral(", ")), kOwnRow);
    }
    // The history: read only, each role the rows of what it may read.
    out << QStringLiteral("GRANT SELECT ON \"changes\" TO %1").arg(groups.join(QStringLiteral(", ")));
    for (int i = 0; i < 4; ++i) {
        const Role role = people::kRoles[i];
        const QString using_ =
            role == Role::Head
                ? QStringLiteral("true")
                : visibleRows(
                      role,
                      [](const QString &table) {
                          return table.isEmpty() ? QStringLiteral("tablename IN (%1)")
                                                 : QStringLiteral("tablename = %1").arg(sqlList({table}));
                      },
                      QStringLiteral("changes.recordguid"),
                      // A deleted row of the person's: its last fields name them.
                      [](const QString &) {
                          return QStringLiteral("(action = 'delete' AND (fieldsbefore::jsonb ->> 'Lawyer') = "
                                                "(SELECT vendrake_my_lawyer()))");
                      });
        out << QStringLiteral("CREATE POLICY vendrake_%1 ON \"changes\" FOR SELECT TO %2 USING (%3)")
                   .arg(groupKeys()[i], groups[i], using_);
    }
    // The search index names records of every kind: each role finds what it
    // may read.
    if (hasTable(db, QStringLiteral("search_index"))) {
        out << QStringLiteral("GRANT SELECT ON \"search_index\" TO %1").arg(groups.join(QStringLiteral(", ")));
        for (int i = 0; i < 4; ++i) {
            const Role role = people::kRoles[i];
            // Kinds by the tables a role reads whole.
            QStringList wholeKinds;
            QStringList parts;
            for (const fulltext::Kind &k : fulltext::indexDefinition().kinds) {
                const auto line = std::find_if(tableRights().begin(), tableRights().end(),
                                               [&](const TableRights &t) { return k.table == QLatin1String(t.table); });
                const Access a = line == tableRights().end() ? Access::None : access(*line, role);
                if (a == Access::Read || a == Access::Write)
                    wholeKinds << QString::number(k.id);
                else if (a == Access::Own)
                    parts << QStringLiteral("(kind = %1 AND EXISTS (SELECT 1 FROM %2 t WHERE t.\"GUID\" = "
                                            "search_index.\"GUID\"))")
                                 .arg(k.id)
                                 .arg(quoteIdentifier(k.table));
            }
            QStringList any;
            if (!wholeKinds.isEmpty())
                any << QStringLiteral("kind IN (%1)").arg(wholeKinds.join(QStringLiteral(", ")));
            any << parts;
            out << QStringLiteral("CREATE POLICY vendrake_%1 ON \"search_index\" FOR SELECT TO %2 USING (%3)")
                       .arg(groupKeys()[i], groups[i],
                            any.isEmpty() ? QStringLiteral("false") : any.join(QStringLiteral(" OR ")));
        }
    }
    // The people: a Руководитель reads them all, everyone their own line;
    // written through the functions below only.
    out << QStringLiteral("GRANT SELECT ON \"people\" TO %1").arg(groups.join(QStringLiteral(", ")));
    out << QStringLiteral("CREATE POLICY vendrake_all ON \"people\" FOR SELECT TO %1 USING (true)").arg(groups[0]);
    out << QStringLiteral("CREATE POLICY vendrake_self ON \"people\" FOR SELECT TO %1 USING (\"Login\" = "
                          "session_user)")
               .arg(groups.mid(1).join(QStringLiteral(", ")));
    out << QStringLiteral("GRANT SELECT ON \"vendrake_roles\" TO PUBLIC");
    out << QStringLiteral("CREATE POLICY vendrake_all ON \"vendrake_roles\" FOR SELECT TO PUBLIC USING (true)");
    for (const QString &f : kPeopleFunctions) {
        out << QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC").arg(f);
        out << QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(f, groups[0]);
    }
    // What those functions call as the owner: nobody else calls it.
    for (const QString &f : kOwnerOnlyFunctions)
        out << QStringLiteral("REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC").arg(f);
    (void)owner;
    return out;
}

// The functions: the history, the person's lawyer, the bill's lawyer and
// the people's management. Each SECURITY DEFINER one runs as the owner with
// a search_path fixed to the tables' schema, so nothing a caller creates
// elsewhere is found before them.
QStringList functionsSql(const QString &schema, const QMap<QString, QString> &names) {
    QString text = QStringLiteral(R"SQL(
CREATE OR REPLACE FUNCTION vendrake_role_name(key text) RETURNS text LANGUAGE sql STABLE
SET search_path = {schema}, pg_temp AS $f$
  SELECT "RoleName"::text FROM vendrake_roles WHERE "RoleKey" = key
$f$;
CREATE OR REPLACE FUNCTION vendrake_my_lawyer() RETURNS text LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = {schema}, pg_temp AS $f$
  SELECT l."NameLawyer"::text FROM people p JOIN lawyers l ON l."GUID" = p."LawyerGUID"
  WHERE p."Login" = session_user AND p."RoleKey" = 'lawyer'
    AND pg_has_role(session_user, vendrake_role_name('lawyer'), 'MEMBER')
  LIMIT 1
$f$;
CREATE OR REPLACE FUNCTION vendrake_history_fields(fields jsonb, rel oid) RETURNS jsonb LANGUAGE sql STABLE
SET search_path = {schema}, pg_temp AS $f$
  SELECT coalesce(jsonb_object_agg(e.key, CASE
      WHEN e.value = 'null'::jsonb THEN e.value
      WHEN a.atttypid = 'timestamp'::regtype THEN to_jsonb(replace(left(e.value #>> '{}', 19), 'T', ' '))
      WHEN a.atttypid = 'boolean'::regtype THEN to_jsonb(CASE WHEN (e.value #>> '{}')::boolean THEN 1 ELSE 0 END)
      ELSE e.value END), '{}'::jsonb)
  FROM jsonb_each(fields) e
  LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = rel AND a.attname = e.key AND NOT a.attisdropped
  -- a document's extracted text (for the search) is no field a person edits
  WHERE NOT (e.key = 'Text' AND rel::regclass::text = 'document')
$f$;
CREATE OR REPLACE FUNCTION vendrake_history() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = {schema}, pg_temp AS $f$
DECLARE
  was jsonb;
  now_ jsonb;
BEGIN
  IF TG_OP <> 'INSERT' THEN was := vendrake_history_fields(to_jsonb(OLD), TG_RELID); END IF;
  IF TG_OP <> 'DELETE' THEN now_ := vendrake_history_fields(to_jsonb(NEW), TG_RELID); END IF;
  IF TG_OP = 'UPDATE' THEN
    SELECT jsonb_object_agg(n.key, n.value) INTO now_ FROM jsonb_each(now_) n
      WHERE n.value IS DISTINCT FROM was -> n.key;
    IF now_ IS NULL THEN RETURN NULL; END IF;
    SELECT jsonb_object_agg(n.key, coalesce(was -> n.key, 'null'::jsonb)) INTO was FROM jsonb_each(now_) n;
  END IF;
  INSERT INTO changes (changedat, workstation, username, tablename, recordguid, action, fieldsbefore, fieldsafter)
  VALUES (date_trunc('second', now() AT TIME ZONE 'UTC'), host(inet_client_addr()), session_user, TG_TABLE_NAME,
          CASE WHEN TG_OP = 'DELETE' THEN OLD."GUID" ELSE NEW."GUID" END, lower(TG_OP), was::text, now_::text);
  RETURN NULL;
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_bill_lawyer() RETURNS trigger LANGUAGE plpgsql
SET search_path = {schema}, pg_temp AS $f$
BEGIN
  IF NEW."Lawyer" IS NULL THEN
    NEW."Lawyer" := vendrake_my_lawyer();
  END IF;
  RETURN NEW;
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_require_head() RETURNS void LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = {schema}, pg_temp AS $f$
BEGIN
  IF NOT coalesce((SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = session_user), false)
     AND NOT pg_has_role(session_user, vendrake_role_name('head'), 'MEMBER') THEN
    RAISE EXCEPTION 'людьми и их правами распоряжается только Руководитель' USING ERRCODE = '42501';
  END IF;
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_check_person_values(p_role text, p_lawyer text, p_verifier text)
RETURNS void LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = {schema}, pg_temp AS $f$
BEGIN
  IF p_role IS NULL OR p_role NOT IN ('head', 'lawyer', 'accountant', 'assistant') THEN
    RAISE EXCEPTION 'неизвестная роль: %', p_role USING ERRCODE = '22023';
  END IF;
  IF p_role = 'lawyer' AND (p_lawyer IS NULL OR NOT EXISTS (SELECT 1 FROM lawyers WHERE "GUID" = p_lawyer)) THEN
    RAISE EXCEPTION 'Юристу нужна запись юриста из справочника' USING ERRCODE = '22023';
  END IF;
  IF p_role <> 'lawyer' AND coalesce(p_lawyer, '') <> '' THEN
    RAISE EXCEPTION 'запись юриста связывается только с ролью Юрист' USING ERRCODE = '22023';
  END IF;
  -- A verifier made by the client; a password in clear text is refused.
  IF p_verifier IS NOT NULL AND p_verifier !~ '^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$' THEN
    RAISE EXCEPTION 'пароль передан не в виде SCRAM-SHA-256' USING ERRCODE = '22023';
  END IF;
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_person_target(p_login text) RETURNS void LANGUAGE plpgsql STABLE
SECURITY DEFINER SET search_path = {schema}, pg_temp AS $f$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM people WHERE "Login" = p_login)
     OR EXISTS (SELECT 1 FROM vendrake_roles WHERE "RoleName" = p_login)
     OR coalesce((SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = p_login), true) THEN
    RAISE EXCEPTION 'нет такого пользователя: %', p_login USING ERRCODE = '42704';
  END IF;
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_person_grant(p_login text, p_role text) RETURNS void LANGUAGE plpgsql
SECURITY DEFINER SET search_path = {schema}, pg_temp AS $f$
DECLARE
  k text;
BEGIN
  FOREACH k IN ARRAY ARRAY['head', 'lawyer', 'accountant', 'assistant'] LOOP
    IF pg_has_role(p_login, vendrake_role_name(k), 'MEMBER') THEN
      EXECUTE format('REVOKE %I FROM %I', vendrake_role_name(k), p_login);
    END IF;
  END LOOP;
  IF p_role IS NOT NULL THEN
    EXECUTE format('GRANT %I TO %I', vendrake_role_name(p_role), p_login);
  END IF;
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_person_add(p_login text, p_verifier text, p_role text, p_full_name text,
                                               p_lawyer text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = {schema}, pg_temp AS $f$
BEGIN
  PERFORM vendrake_require_head();
  IF p_login IS NULL OR p_login !~ '^[[:alnum:]_.@-]+$' OR octet_length(p_login) > 63 OR p_login ILIKE 'pg\_%' THEN
    RAISE EXCEPTION 'недопустимое имя пользователя: %', p_login USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = p_login) THEN
    RAISE EXCEPTION 'пользователь % уже есть на сервере', p_login USING ERRCODE = '42710';
  END IF;
  IF p_verifier IS NULL THEN
    RAISE EXCEPTION 'нужен пароль' USING ERRCODE = '22023';
  END IF;
  PERFORM vendrake_check_person_values(p_role, p_lawyer, p_verifier);
  EXECUTE format('CREATE ROLE %I LOGIN INHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION PASSWORD %L',
                 p_login, p_verifier);
  PERFORM vendrake_person_grant(p_login, p_role);
  INSERT INTO people ("Login", "FullName", "RoleKey", "LawyerGUID")
  VALUES (p_login, nullif(p_full_name, ''), p_role, nullif(p_lawyer, ''));
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_person_set_role(p_login text, p_role text, p_lawyer text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = {schema}, pg_temp AS $f$
BEGIN
  PERFORM vendrake_require_head();
  PERFORM vendrake_person_target(p_login);
  PERFORM vendrake_check_person_values(p_role, p_lawyer, NULL);
  IF p_login = session_user AND p_role <> 'head' THEN
    RAISE EXCEPTION 'свою роль Руководителя сменить нельзя: это сделает другой Руководитель' USING ERRCODE = '42501';
  END IF;
  UPDATE people SET "RoleKey" = p_role, "LawyerGUID" = nullif(p_lawyer, '') WHERE "Login" = p_login;
  IF (SELECT rolcanlogin FROM pg_catalog.pg_roles WHERE rolname = p_login) THEN
    PERFORM vendrake_person_grant(p_login, p_role);
  END IF;
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_person_set_active(p_login text, p_active boolean)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = {schema}, pg_temp AS $f$
BEGIN
  PERFORM vendrake_require_head();
  PERFORM vendrake_person_target(p_login);
  IF p_login = session_user AND NOT p_active THEN
    RAISE EXCEPTION 'себя отключить нельзя' USING ERRCODE = '42501';
  END IF;
  -- A disabled person loses the group's rights at once, also in a session
  -- already signed in; NOLOGIN keeps them from signing in again.
  IF p_active THEN
    EXECUTE format('ALTER ROLE %I LOGIN', p_login);
    PERFORM vendrake_person_grant(p_login, (SELECT "RoleKey" FROM people WHERE "Login" = p_login));
  ELSE
    EXECUTE format('ALTER ROLE %I NOLOGIN', p_login);
    PERFORM vendrake_person_grant(p_login, NULL);
  END IF;
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_person_set_password(p_login text, p_verifier text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = {schema}, pg_temp AS $f$
BEGIN
  PERFORM vendrake_require_head();
  PERFORM vendrake_person_target(p_login);
  IF p_verifier IS NULL THEN
    RAISE EXCEPTION 'нужен пароль' USING ERRCODE = '22023';
  END IF;
  PERFORM vendrake_check_person_values('head', NULL, p_verifier);
  EXECUTE format('ALTER ROLE %I PASSWORD %L', p_login, p_verifier);
END
$f$
)SQL");
    text.replace(QStringLiteral("{schema}"), quoteIdentifier(schema));
    (void)names;
    QStringList out;
    for (const QString &s : text.split(QStringLiteral("$f$;\n")))
        if (!s.trimmed().isEmpty())
            out << (s.trimmed().endsWith(QLatin1String("$f$")) ? s.trimmed() : s.trimmed() + QStringLiteral("$f$"));
    return out;
}

QString fingerprint(Database &db, const QString &schema, const QMap<QString, QString> &names) {
    QByteArray all = QByteArray::number(kRightsVersion);
    for (const QString &s : grantsAndPolicies(db, names) + functionsSql(schema, names))
        all += s.toUtf8() + '\n';
    return QStringLiteral("vendrake rights ") +
           QString::fromLatin1(QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

const std::vector<TableRights> &tableRights() {
    // Read: SELECT; Write: SELECT, INSERT, UPDATE, DELETE; Own: as Write over
    // the person's own rows. Never TRUNCATE, TRIGGER or REFERENCES: only the
    // owner empties a table or touches its triggers.
    //                               Руководитель Юрист Бухгалтер Помощник
    static const std::vector<TableRights> rights{
        {"main", W, O, W, N},
        {"bills", W, O, W, N},
        {"bill_numbers", W, W, W, N},
        {"clients", W, W, W, W},
        {"Correspondence", W, W, W, W},
        {"job_ex", W, W, R, W},
        {"cliens_ref_jobs", W, W, R, W},
        {"task", W, W, R, W},
        {"deadline_task", W, W, R, W},
        {"deadline_rule", W, W, R, W},
        {"calendar_year", W, R, R, R},
        {"document", W, W, R, W},
        {"document_part", W, W, R, W},
        {"document_template", W, W, R, W},
        {"document_deleted", W, W, R, W},
        {"document_version", W, W, R, W},
        {"lawyers", W, R, R, R},
    };
    return rights;
}

Access access(const TableRights &rights, people::Role role) {
    switch (role) {
    case Role::Head:
        return rights.head;
    case Role::Lawyer:
        return rights.lawyer;
    case Role::Accountant:
        return rights.accountant;
    case Role::Assistant:
        return rights.assistant;
    }
    return Access::None;
}

const QStringList &historyTables() {
    static const QStringList tables{
        QStringLiteral("main"),  QStringLiteral("lawyers"),        QStringLiteral("clients"),
        QStringLiteral("task"),  QStringLiteral("job_ex"),         QStringLiteral("cliens_ref_jobs"),
        QStringLiteral("bills"), QStringLiteral("Correspondence"), QStringLiteral("document")};
    return tables;
}

QString roleName(Database &db, const QString &key) {
    if (!db.isServer())
        return {};
    return storedNames(db).value(key);
}

bool secured(Database &db) {
    if (!db.isServer())
        return true;
    const QMap<QString, QString> names = storedNames(db);
    if (names.size() != 5)
        return false;
    for (const QString &name : names)
        if (!db.scalar(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ?"), {name}).isValid())
            return false;
    const QString schema = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
    if (db.scalar(QStringLiteral("SELECT coalesce(obj_description('vendrake_roles'::regclass, 'pg_class'), '')"))
            .toString() != fingerprint(db, schema, names))
        return false;
    const QString owner = names.value(kOwner);
    // Every table the owner's, with row security forced.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid "
                                 "= c.relnamespace WHERE n.nspname = ? AND c.relkind IN ('r', 'p') AND "
                                 "(pg_get_userbyid(c.relowner) <> ? OR NOT c.relrowsecurity OR NOT "
                                 "c.relforcerowsecurity)"),
                  {schema, owner})
            .toLongLong() != 0)
        return false;
    // Every function the owner's; every trigger function but the two that
    // need nothing runs as the owner with a fixed search_path.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid "
                                 "= p.pronamespace WHERE n.nspname = ? AND (pg_get_userbyid(p.proowner) <> ? OR "
                                 "(p.prorettype = 'trigger'::regtype AND p.proname <> ALL (?::text[]) AND (NOT "
                                 "p.prosecdef OR p.proconfig IS NULL)))"),
                  {schema, owner, QStringLiteral("{%1}").arg(kInvokerTriggerFunctions.join(QLatin1Char(',')))})
            .toLongLong() != 0)
        return false;
    for (const QString &table : historyTables())
        if (hasTable(db, table) &&
            !db.scalar(QStringLiteral("SELECT 1 FROM pg_catalog.pg_trigger WHERE tgrelid = to_regclass(?) AND "
                                      "tgname = 'vendrake_history'"),
                       {quoteIdentifier(table)})
                 .isValid())
            return false;
    return true;
}

void secure(Database &db) {
    if (!db.isServer())
        return;
    const QString schema = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
    const QString qschema = quoteIdentifier(schema);
    const bool superuser =
        db.scalar(QStringLiteral("SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user")).toBool();
    QMap<QString, QString> names = storedNames(db);
    if (names.size() != 5) {
        const QString prefix = roleNamePrefix(db);
        names.insert(kOwner, prefix + QStringLiteral("_owner"));
        for (const QString &k : groupKeys())
            names.insert(k, prefix + QLatin1Char('_') + k);
    }
    const QString owner = names.value(kOwner);
    const QString qowner = quoteIdentifier(owner);
    // The role that owned the tables so far (a login of an earlier version).
    const QString formerOwner =
        db.scalar(QStringLiteral("SELECT pg_get_userbyid(relowner) FROM pg_catalog.pg_class WHERE oid = "
                                 "to_regclass('\"main\"')"))
            .toString();

    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QVariant canLogin =
            db.scalar(QStringLiteral("SELECT rolcanlogin FROM pg_catalog.pg_roles WHERE rolname = ?"), {it.value()});
        if (canLogin.isValid() && canLogin.toBool())
            throw Error(QStringLiteral("на сервере уже есть пользователь %1: это имя нужно роли программы; "
                                       "переименуйте его")
                            .arg(it.value()));
        if (!canLogin.isValid())
            db.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoteIdentifier(it.value())));
    }
    // The owner adds people and changes their roles (its functions check
    // that a Руководитель asks); nobody signs in as it.
    db.exec(QStringLiteral("ALTER ROLE %1 NOLOGIN CREATEROLE").arg(qowner));
    // A role that is not a superuser hands its tables over only as a member
    // of the new owner; it is no member once done.
    const bool joined =
        !superuser && !db.scalar(QStringLiteral("SELECT pg_has_role(current_user, ?, 'MEMBER')"), {owner}).toBool();
    if (joined)
        db.exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(qowner));
    db.exec(QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2").arg(qschema, qowner));
    for (const QString &k : groupKeys())
        db.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(qschema, quoteIdentifier(names.value(k))));

    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"vendrake_roles\" (\"RoleKey\" varchar(20) PRIMARY KEY, "
                           "\"RoleName\" varchar(63) NOT NULL)"));
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        db.exec(QStringLiteral("INSERT INTO \"vendrake_roles\" (\"RoleKey\", \"RoleName\") VALUES (?, ?) ON CONFLICT "
                               "(\"RoleKey\") DO UPDATE SET \"RoleName\" = excluded.\"RoleName\""),
                {it.key(), it.value()});
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"people\" (\"Login\" varchar(63) PRIMARY KEY, "
                           "\"FullName\" varchar(255), \"RoleKey\" varchar(20) NOT NULL, \"LawyerGUID\" "
                           "varchar(38))"));
    // A bill is a lawyer's as a payment is, by bills."Lawyer" (an earlier
    // upgrade step).
    if (hasTable(db, QStringLiteral("bills")))
        addBillLawyer(db);

    for (const QString &f : functionsSql(schema, names))
        db.exec(f);
    for (const QString &table : historyTables()) {
        if (!hasTable(db, table))
            continue;
        const QString q = quoteIdentifier(table);
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS vendrake_history ON %1").arg(q));
        db.exec(QStringLiteral("CREATE TRIGGER vendrake_history AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW "
                               "EXECUTE FUNCTION vendrake_history()")
                    .arg(q));
    }
    if (hasTable(db, QStringLiteral("bills"))) {
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS vendrake_bill_lawyer ON \"bills\""));
        db.exec(QStringLiteral("CREATE TRIGGER vendrake_bill_lawyer BEFORE INSERT ON \"bills\" FOR EACH ROW EXECUTE "
                               "FUNCTION vendrake_bill_lawyer()"));
    }

    // Everything of the schema to the owner; the trigger functions run as it.
    auto each = [&](const QString &sql, const std::function<void(const QString &)> &f) {
        QStringList items;
        {
            Statement st(db, sql);
            st.bind(1, schema);
            while (st.step())
                items << st.text(0);
        }
        for (const QString &i : items)
            f(i);
    };
    QStringList groups;
    for (const QString &k : groupKeys())
        groups << quoteIdentifier(names.value(k));
    each(QStringLiteral("SELECT c.oid::regclass::text FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                        "n.oid = c.relnamespace WHERE n.nspname = ? AND c.relkind IN ('r', 'p') ORDER BY 1"),
         [&](const QString &table) {
             db.exec(QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(table, qowner));
             db.exec(QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC, %2").arg(table, groups.join(QStringLiteral(", "))));
             db.exec(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(table));
             db.exec(QStringLiteral("ALTER TABLE %1 FORCE ROW LEVEL SECURITY").arg(table));
         });
    each(QStringLiteral("SELECT format('%I.%I', n.nspname, c.relname) FROM pg_catalog.pg_class c JOIN "
                        "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relkind = 'S'"),
         [&](const QString &sequence) {
             db.exec(QStringLiteral("REVOKE ALL ON SEQUENCE %1 FROM PUBLIC, %2")
                         .arg(sequence, groups.join(QStringLiteral(", "))));
             db.exec(QStringLiteral("GRANT SELECT ON SEQUENCE %1 TO %2").arg(sequence, groups[0]));
         });
    each(QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n "
                        "ON n.oid = p.pronamespace WHERE n.nspname = ?"),
         [&](const QString &function) {
             db.exec(QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(function, qowner));
         });
    each(QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n "
                        "ON n.oid = p.pronamespace WHERE n.nspname = ? AND p.prorettype = 'trigger'::regtype AND "
                        "p.proname NOT IN ('vendrake_notify_rows', 'vendrake_bill_lawyer')"),
         [&](const QString &function) {
             db.exec(QStringLiteral("ALTER FUNCTION %1 SECURITY DEFINER SET search_path = %2, pg_temp")
                         .arg(function, qschema));
         });
    // Policies made anew: the owner's (its functions keep the history and
    // the index), then each table's.
    each(QStringLiteral("SELECT format('%I ON %I.%I', policyname, schemaname, tablename) FROM pg_catalog.pg_policies "
                        "WHERE schemaname = ?"),
         [&](const QString &policy) { db.exec(QStringLiteral("DROP POLICY %1").arg(policy)); });
    each(QStringLiteral("SELECT c.oid::regclass::text FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                        "n.oid = c.relnamespace WHERE n.nspname = ? AND c.relkind IN ('r', 'p')"),
         [&](const QString &table) {
             db.exec(QStringLiteral("CREATE POLICY vendrake_owner ON %1 TO %2 USING (true) WITH CHECK (true)")
                         .arg(table, qowner));
             // A Руководитель copies the whole database (pg_dump reads every
             // table and partition): they read everything.
             db.exec(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(table, groups[0]));
             db.exec(QStringLiteral("CREATE POLICY vendrake_backup ON %1 FOR SELECT TO %2 USING (true)")
                         .arg(table, groups[0]));
         });
    for (const QString &s : grantsAndPolicies(db, names))
        db.exec(s);

    // The role that owned the tables keeps every right as a Руководитель.
    if (!formerOwner.isEmpty() && !names.values().contains(formerOwner) &&
        !db.scalar(QStringLiteral("SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = ?"), {formerOwner})
             .toBool()) {
        db.exec(QStringLiteral("GRANT %1 TO %2")
                    .arg(quoteIdentifier(names.value(QStringLiteral("head"))), quoteIdentifier(formerOwner)));
        db.exec(QStringLiteral("INSERT INTO \"people\" (\"Login\", \"RoleKey\") VALUES (?, 'head') ON CONFLICT DO "
                               "NOTHING"),
                {formerOwner});
    }
    db.exec(QStringLiteral("COMMENT ON TABLE \"vendrake_roles\" IS '%1'").arg(fingerprint(db, schema, names)));
    if (joined)
        db.exec(QStringLiteral("REVOKE %1 FROM CURRENT_USER").arg(qowner));
}

} // namespace vd::rights
