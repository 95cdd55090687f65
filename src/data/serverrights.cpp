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
// The role the people functions run as: it may create and alter login
// roles (CREATEROLE), owns nothing else and nobody is its member.
const QString kPeopleKey = QStringLiteral("people");

// Every role the program makes for a database, by key.
QStringList allKeys() {
    return groupKeys() + QStringList{kOwner, kPeopleKey};
}

// Functions that keep the table's rows and are entered by a trigger but need
// no rights of their own: the change notices (transition tables and
// pg_notify only) and the bill's lawyer (which asks a SECURITY DEFINER
// function).
const QStringList kInvokerTriggerFunctions{QStringLiteral("vendrake_notify_rows"),
                                           QStringLiteral("vendrake_bill_lawyer")};

// The functions that create and alter login roles: they run as the people
// role, the only one of the program's roles with CREATEROLE.
const QStringList kPeopleRoleFunctions{
    QStringLiteral("vendrake_person_add"),         QStringLiteral("vendrake_person_set_role"),
    QStringLiteral("vendrake_person_set_active"),  QStringLiteral("vendrake_person_set_password"),
    QStringLiteral("vendrake_person_grant"),       QStringLiteral("vendrake_person_target"),
    QStringLiteral("vendrake_check_person_values")};

// The functions only a Руководитель may call (each checks it again).
const QStringList kPeopleFunctions{
    QStringLiteral("vendrake_person_add(text, text, text, text, text)"),
    QStringLiteral("vendrake_person_set_role(text, text, text)"),
    QStringLiteral("vendrake_person_set_active(text, boolean)"),
    QStringLiteral("vendrake_person_set_password(text, text)"),
};

// A row of a table with Access::Own belongs to the person when its "Lawyer"
// is the name of the lawyer record linked to them. The sub-select is run
// once per statement (an InitPlan), so the (Lawyer, DatePayment) index
// serves the lawyer's payment filter as it serves the owner's.
const QString kOwnRow = QStringLiteral("\"Lawyer\" = (SELECT vendrake_my_lawyer())");

// Bump when the functions' or policies' text changes in a way the catalog
// checks below would not see.
constexpr int kRightsVersion = 3;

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

// The history entries a role reads: those of every table it reads whole,
// and of a table it reads in part (a Юрист's payments and bills), those
// whose row was the person's when the change was made (the lawyer the
// server stored with the entry, or the row's lawyer before an update that
// handed it to another). A row there now with the same GUID shows nothing.
QString visibleHistory(Role role) {
    QStringList whole, parts;
    for (const TableRights &t : tableRights()) {
        const Access a = access(t, role);
        if (a == Access::Read || a == Access::Write)
            whole << QString::fromLatin1(t.table);
        else if (a == Access::Own)
            parts << QStringLiteral("(tablename = %1 AND (lawyer = (SELECT vendrake_my_lawyer()) OR (action = "
                                    "'update' AND (fieldsbefore::jsonb ->> 'Lawyer') = (SELECT "
                                    "vendrake_my_lawyer()))))")
                         .arg(sqlList({QString::fromLatin1(t.table)}));
    }
    QStringList any;
    if (!whole.isEmpty())
        any << QStringLiteral("tablename IN (%1)").arg(sqlList(whole));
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
        const QString using_ = role == Role::Head ? QStringLiteral("true") : visibleHistory(role);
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
    // The people role reads and writes the people (and reads the lawyers
    // a Юрист is linked to) for the functions that run as it.
    const QString peopleRole = quoteIdentifier(names.value(kPeopleKey));
    out << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2")
               .arg(quoteIdentifier(db.scalar(QStringLiteral("SELECT current_schema()")).toString()), peopleRole);
    out << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON \"people\" TO %1").arg(peopleRole);
    out << QStringLiteral("CREATE POLICY vendrake_people ON \"people\" TO %1 USING (true) WITH CHECK (true)")
               .arg(peopleRole);
    out << QStringLiteral("GRANT SELECT ON \"lawyers\" TO %1").arg(peopleRole);
    out << QStringLiteral("CREATE POLICY vendrake_people ON \"lawyers\" FOR SELECT TO %1 USING (true)").arg(peopleRole);
    // No function of the program is anyone's but by these grants (EXECUTE
    // is taken from PUBLIC for each in secure()). A trigger runs its
    // function whoever writes; attaching one needs EXECUTE.
    for (const QString &f : kPeopleFunctions)
        out << QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(f, groups[0]);
    // The next invoice number: for whoever writes bills.
    {
        QStringList billWriters;
        for (const TableRights &t : tableRights())
            if (QLatin1String(t.table) == QLatin1String("bills"))
                billWriters = rolesWith(t, {W, O}, names);
        out << QStringLiteral("GRANT EXECUTE ON FUNCTION vendrake_next_bill_number() TO %1")
                   .arg(billWriters.join(QStringLiteral(", ")));
        out << QStringLiteral("GRANT EXECUTE ON FUNCTION vendrake_raise_bill_number(integer) TO %1").arg(groups[0]);
    }
    // The policies and the bill's trigger ask for the person's lawyer.
    out << QStringLiteral("GRANT EXECUTE ON FUNCTION vendrake_my_lawyer() TO %1")
               .arg(groups.join(QStringLiteral(", ")));
    for (const QString &f :
         {QStringLiteral("vendrake_require_head()"), QStringLiteral("vendrake_role_name(text)"),
          QStringLiteral("vendrake_privileged(oid)"), QStringLiteral("vendrake_login_skeleton(text)")})
        out << QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(f, peopleRole);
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
  -- a document's extracted text (for the search) is no field a person
  -- edits; a template's file and an imported calendar are kept whole
  -- elsewhere (their names, sizes and times are recorded)
  WHERE NOT (e.key = 'Text' AND rel::regclass::text = 'document')
    AND NOT (e.key = 'Content' AND rel::regclass::text IN ('document_template', 'calendar_year'))
$f$;
CREATE OR REPLACE FUNCTION vendrake_history() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = {schema}, pg_temp AS $f$
DECLARE
  was jsonb;
  now_ jsonb;
  row_ jsonb;
BEGIN
  -- Only the program's own tables (the owner's, in this schema) have a
  -- history: the function attached to any other table writes nothing.
  IF TG_TABLE_SCHEMA IS DISTINCT FROM current_schema()
     OR (SELECT relowner FROM pg_catalog.pg_class WHERE oid = TG_RELID)
        IS DISTINCT FROM (SELECT oid FROM pg_catalog.pg_roles WHERE rolname = current_user) THEN
    RAISE EXCEPTION 'история ведётся только для таблиц программы' USING ERRCODE = '42501';
  END IF;
  IF TG_OP <> 'INSERT' THEN was := vendrake_history_fields(to_jsonb(OLD), TG_RELID); END IF;
  IF TG_OP <> 'DELETE' THEN now_ := vendrake_history_fields(to_jsonb(NEW), TG_RELID); END IF;
  IF TG_OP = 'UPDATE' THEN
    SELECT jsonb_object_agg(n.key, n.value) INTO now_ FROM jsonb_each(now_) n
      WHERE n.value IS DISTINCT FROM was -> n.key;
    IF now_ IS NULL THEN RETURN NULL; END IF;
    SELECT jsonb_object_agg(n.key, coalesce(was -> n.key, 'null'::jsonb)) INTO was FROM jsonb_each(now_) n;
  END IF;
  -- The row's key (a person's login, a document part's document) and
  -- its lawyer: who may read the entry is who could read the row then.
  row_ := CASE WHEN TG_OP = 'DELETE' THEN to_jsonb(OLD) ELSE to_jsonb(NEW) END;
  INSERT INTO changes (changedat, workstation, username, tablename, recordguid, action, fieldsbefore, fieldsafter,
                       lawyer)
  VALUES (date_trunc('second', now() AT TIME ZONE 'UTC'), host(inet_client_addr()), session_user, TG_TABLE_NAME,
          coalesce(row_ ->> 'GUID', row_ ->> 'Login'), lower(TG_OP), was::text, now_::text, row_ ->> 'Lawyer');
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
CREATE OR REPLACE FUNCTION vendrake_next_bill_number() RETURNS integer LANGUAGE plpgsql SECURITY DEFINER
SET search_path = {schema}, pg_temp AS $f$
DECLARE
  n integer;
BEGIN
  -- The counter, never below a number any bill carries (every lawyer's).
  UPDATE bill_numbers SET last = greatest(last, (SELECT coalesce(max("BillNumber"), 0) FROM bills)) + 1
    RETURNING last INTO n;
  RETURN n;
END
$f$;
CREATE OR REPLACE FUNCTION vendrake_raise_bill_number(p_at_least integer) RETURNS integer LANGUAGE plpgsql
SECURITY DEFINER SET search_path = {schema}, pg_temp AS $f$
DECLARE
  n integer;
BEGIN
  PERFORM vendrake_require_head();
  UPDATE bill_numbers SET last = greatest(last, p_at_least) RETURNING last INTO n;
  RETURN n;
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
CREATE OR REPLACE FUNCTION vendrake_privileged(p_role oid) RETURNS boolean LANGUAGE sql STABLE
SET search_path = {schema}, pg_temp AS $f$
  -- A role the program never manages: one that may administer the server
  -- (or bypass row security), owns anything on it (a database, a table, in
  -- any database) or belongs to any role but the practice's groups.
  SELECT r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication OR r.rolbypassrls
      OR EXISTS (SELECT 1 FROM pg_catalog.pg_shdepend d WHERE d.refclassid = 'pg_catalog.pg_authid'::regclass
                 AND d.refobjid = r.oid AND d.deptype = 'o')
      OR EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members m WHERE m.member = r.oid
                 AND m.roleid NOT IN (SELECT g.oid FROM pg_catalog.pg_roles g JOIN vendrake_roles v
                                      ON v."RoleName" = g.rolname
                                      WHERE v."RoleKey" IN ('head', 'lawyer', 'accountant', 'assistant')))
  FROM pg_catalog.pg_roles r WHERE r.oid = p_role
$f$;
CREATE OR REPLACE FUNCTION vendrake_login_skeleton(p text) RETURNS text LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp AS $f$
  -- What a login looks like: Cyrillic letters drawn as Latin ones, 0 as o,
  -- 1 as l, any case.
  SELECT translate(lower(translate(p, 'АВЕКМНОРСТУХІЈЅ', 'abekmhopctyxijs')),
                   'аеорсухкмтнвіјѕёһԁӏԛԝү01', 'aeopcyxkmthbijsehdlqwyol')
$f$;
CREATE OR REPLACE FUNCTION vendrake_person_target(p_login text) RETURNS void LANGUAGE plpgsql STABLE
SECURITY DEFINER SET search_path = {schema}, pg_temp AS $f$
DECLARE
  r oid;
BEGIN
  SELECT oid INTO r FROM pg_catalog.pg_roles WHERE rolname = p_login;
  IF r IS NULL OR NOT EXISTS (SELECT 1 FROM people WHERE "Login" = p_login)
     OR EXISTS (SELECT 1 FROM vendrake_roles WHERE "RoleName" = p_login) THEN
    RAISE EXCEPTION 'нет такого пользователя: %', p_login USING ERRCODE = '42704';
  END IF;
  IF vendrake_privileged(r) THEN
    RAISE EXCEPTION 'пользователь % управляет сервером или владеет объектами на нём: программа им не распоряжается',
      p_login USING ERRCODE = '42501';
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
  -- The program's own roles are named vendrake_…: no login takes such a
  -- name (nor one that looks like it), so no database's role is made
  -- before the database by somebody else.
  IF vendrake_login_skeleton(p_login) LIKE 'vendrake\_%' THEN
    RAISE EXCEPTION 'имя пользователя % занято программой (vendrake_…): выберите другое', p_login
      USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = p_login) THEN
    RAISE EXCEPTION 'пользователь % уже есть на сервере', p_login USING ERRCODE = '42710';
  END IF;
  -- Latin and Cyrillic letters in one login, or a login drawn as another's,
  -- would let one person pass for another.
  IF p_login ~ '[A-Za-z]' AND p_login ~ '[Ѐ-ӿ]' THEN
    RAISE EXCEPTION 'имя пользователя % смешивает латинские и русские буквы', p_login USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles
             WHERE vendrake_login_skeleton(rolname) = vendrake_login_skeleton(p_login)) THEN
    RAISE EXCEPTION 'имя пользователя % выглядит как имя уже существующего пользователя', p_login
      USING ERRCODE = '42710';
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

// The history keeps the lawyer of each entry's row (who could read it
// then), and keys of up to 63 characters (a person's login). Entries made
// before have the lawyer their fields name, else their row's now (or at
// its deletion).
void addHistoryLawyer(Database &db) {
    if (!db.scalar(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
                                  "AND table_name = 'changes' AND column_name = 'lawyer'"))
             .isValid()) {
        db.exec(QStringLiteral("ALTER TABLE changes ADD COLUMN lawyer varchar(255)"));
        for (const TableRights &t : tableRights()) {
            if (t.lawyer != Access::Own || !hasTable(db, QString::fromLatin1(t.table)))
                continue;
            db.exec(QStringLiteral(
                        "UPDATE changes c SET lawyer = coalesce(c.fieldsafter::jsonb ->> 'Lawyer', "
                        "c.fieldsbefore::jsonb ->> 'Lawyer', (SELECT r.\"Lawyer\" FROM %1 r WHERE r.\"GUID\" = "
                        "c.recordguid), (SELECT d.fieldsbefore::jsonb ->> 'Lawyer' FROM changes d WHERE d.tablename "
                        "= c.tablename AND d.recordguid = c.recordguid AND d.action = 'delete' ORDER BY d.id DESC "
                        "LIMIT 1)) WHERE c.tablename = ?")
                        .arg(quoteIdentifier(QString::fromLatin1(t.table))),
                    {QString::fromLatin1(t.table)});
        }
    }
    if (db.scalar(QStringLiteral("SELECT character_maximum_length FROM information_schema.columns WHERE "
                                 "table_schema = current_schema() AND table_name = 'changes' AND column_name = "
                                 "'recordguid'"))
            .toInt() < 63)
        db.exec(QStringLiteral("ALTER TABLE changes ALTER COLUMN recordguid TYPE varchar(63)"));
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
        // Changed only through vendrake_next_bill_number() (and a
        // Руководитель's vendrake_raise_bill_number()).
        {"bill_numbers", R, R, R, N},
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
    // (A document's parts are its file's bytes: the document's own row
    // records the file.)
    static const QStringList tables{QStringLiteral("main"),          QStringLiteral("lawyers"),
                                    QStringLiteral("clients"),       QStringLiteral("task"),
                                    QStringLiteral("job_ex"),        QStringLiteral("cliens_ref_jobs"),
                                    QStringLiteral("bills"),         QStringLiteral("Correspondence"),
                                    QStringLiteral("document"),      QStringLiteral("deadline_task"),
                                    QStringLiteral("deadline_rule"), QStringLiteral("bill_numbers"),
                                    QStringLiteral("calendar_year"), QStringLiteral("document_template"),
                                    QStringLiteral("people")};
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
    if (names.size() != allKeys().size())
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
    // The owner makes no roles.
    if (db.scalar(QStringLiteral("SELECT rolcreaterole FROM pg_catalog.pg_roles WHERE rolname = ?"), {owner}).toBool())
        return false;
    // Every function the owner's (the people functions the people role's),
    // none left to PUBLIC; every trigger function but the two that need
    // nothing runs as the owner with a fixed search_path.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid "
                                 "= p.pronamespace WHERE n.nspname = ? AND (pg_get_userbyid(p.proowner) <> CASE WHEN "
                                 "p.proname = ANY (?::text[]) THEN ? ELSE ? END OR "
                                 "(p.prorettype = 'trigger'::regtype AND p.proname <> ALL (?::text[]) AND (NOT "
                                 "p.prosecdef OR p.proconfig IS NULL)) OR EXISTS (SELECT 1 FROM "
                                 "aclexplode(coalesce(p.proacl, acldefault('f', p.proowner))) a WHERE a.grantee = 0))"),
                  {schema, QStringLiteral("{%1}").arg(kPeopleRoleFunctions.join(QLatin1Char(','))),
                   names.value(kPeopleKey), owner,
                   QStringLiteral("{%1}").arg(kInvokerTriggerFunctions.join(QLatin1Char(',')))})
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
    // The roles this database names already (made by the program for it
    // before), and the names of the ones it lacks.
    QMap<QString, QString> names = storedNames(db);
    QStringList made;
    const QString prefix = roleNamePrefix(db);
    for (const QString &k : allKeys())
        if (!names.contains(k)) {
            names.insert(k, prefix + QLatin1Char('_') + k);
            made << k;
        }
    const QString owner = names.value(kOwner);
    const QString qowner = quoteIdentifier(owner);
    const QString peopleRole = names.value(kPeopleKey);
    const QString qpeople = quoteIdentifier(peopleRole);
    // The role that owned the tables so far (a login of an earlier version).
    const QString formerOwner =
        db.scalar(QStringLiteral("SELECT pg_get_userbyid(relowner) FROM pg_catalog.pg_class WHERE oid = "
                                 "to_regclass('\"main\"')"))
            .toString();

    // A role of the program's is made here and marked as this database's;
    // one that exists already and was not made for this database is never
    // taken over (whoever made it would own the tables, or manage people).
    // (The mark names the database: one made anew under the same name, as
    // after a loss, takes its roles back.)
    const QString database = db.scalar(QStringLiteral("SELECT current_database()")).toString();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const QString mark = QStringLiteral("vendrake %1 of database %2").arg(it.key(), database);
        const QString markSql = QString(mark).replace(QLatin1Char('\''), QStringLiteral("''"));
        bool exists = false, canLogin = false, privileged = false;
        QString comment;
        {
            Statement st(db, QStringLiteral("SELECT rolcanlogin, rolsuper OR rolreplication OR rolbypassrls OR "
                                            "rolcreatedb, coalesce(shobj_description(oid, 'pg_authid'), '') FROM "
                                            "pg_catalog.pg_roles WHERE rolname = ?"));
            st.bind(1, it.value());
            if ((exists = st.step())) {
                canLogin = st.value(0).toBool();
                privileged = st.value(1).toBool();
                comment = st.text(2);
            }
        }
        if (!exists) {
            db.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoteIdentifier(it.value())));
            db.exec(QStringLiteral("COMMENT ON ROLE %1 IS '%2'").arg(quoteIdentifier(it.value()), markSql));
            continue;
        }
        if (canLogin)
            throw Error(QStringLiteral("на сервере уже есть пользователь %1: это имя нужно роли программы; "
                                       "переименуйте его")
                            .arg(it.value()));
        // Made by somebody else (a person of another database, a role made
        // by hand), or marked for another database: refused, named. A role
        // this database names already (made by an earlier version, unmarked)
        // or that bears this database's mark (only a role that may create
        // roles sets one) is the program's.
        if (privileged || (made.contains(it.key()) ? comment != mark : !comment.isEmpty() && comment != mark))
            throw Error(QStringLiteral("на сервере уже есть роль %1, которую программа не создавала для этой базы "
                                       "данных; программа не берёт чужие роли: удалите или переименуйте её "
                                       "(это делает администратор сервера)")
                            .arg(it.value()));
        if (comment.isEmpty())
            db.exec(QStringLiteral("COMMENT ON ROLE %1 IS '%2'").arg(quoteIdentifier(it.value()), markSql));
    }
    // Nobody signs in as the owner, and it creates no roles: the people
    // functions run as the people role, the one role of the program that
    // may (CREATEROLE), which owns nothing but them.
    db.exec(QStringLiteral("ALTER ROLE %1 NOLOGIN NOCREATEROLE").arg(qowner));
    db.exec(QStringLiteral("ALTER ROLE %1 NOLOGIN CREATEROLE").arg(qpeople));
    // A role that is not a superuser hands its tables and functions over
    // only as a member of the new owners; it is no member once done.
    QStringList joined;
    for (const QString &role : {owner, peopleRole})
        if (!superuser &&
            !db.scalar(QStringLiteral("SELECT pg_has_role(current_user, ?, 'MEMBER')"), {role}).toBool()) {
            db.exec(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(quoteIdentifier(role)));
            joined << role;
        }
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

    addHistoryLawyer(db);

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
             db.exec(QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC, %2, %3")
                         .arg(table, groups.join(QStringLiteral(", ")), qpeople));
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
             db.exec(QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(function));
         });
    // The people functions to the people role (which needs CREATE on the
    // schema only while it takes them).
    db.exec(QStringLiteral("GRANT CREATE ON SCHEMA %1 TO %2").arg(qschema, qpeople));
    each(QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n "
                        "ON n.oid = p.pronamespace WHERE n.nspname = ? AND p.proname = ANY ('{%1}'::text[])")
             .arg(kPeopleRoleFunctions.join(QLatin1Char(','))),
         [&](const QString &function) {
             db.exec(QStringLiteral("ALTER FUNCTION %1 OWNER TO %2").arg(function, qpeople));
             db.exec(QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(function));
         });
    db.exec(QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2").arg(qschema, qpeople));
    // No login of the cluster makes temporary tables here (where it could
    // attach the program's trigger functions to tables of its own), nor
    // objects in the program's schema.
    db.exec(QStringLiteral("REVOKE TEMPORARY ON DATABASE %1 FROM PUBLIC")
                .arg(quoteIdentifier(db.scalar(QStringLiteral("SELECT current_database()")).toString())));
    db.exec(QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM PUBLIC").arg(qschema));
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
    // It is a person the Руководитель manages only when it may do nothing
    // more than a person (a server's administrator, a role that may create
    // roles or databases, or that owns anything, never is: a Руководитель
    // would otherwise set its password and sign in as it).
    if (!formerOwner.isEmpty() && !names.values().contains(formerOwner) &&
        !db.scalar(QStringLiteral("SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = ?"), {formerOwner})
             .toBool()) {
        db.exec(QStringLiteral("GRANT %1 TO %2")
                    .arg(quoteIdentifier(names.value(QStringLiteral("head"))), quoteIdentifier(formerOwner)));
        db.exec(QStringLiteral("INSERT INTO \"people\" (\"Login\", \"RoleKey\") SELECT ?, 'head' WHERE NOT "
                               "vendrake_privileged((SELECT oid FROM pg_catalog.pg_roles WHERE rolname = ?)) ON "
                               "CONFLICT DO NOTHING"),
                {formerOwner, formerOwner});
    }
    // Nor is any such role left among the people (an earlier version
    // entered the administrator that made the database).
    db.exec(QStringLiteral("DELETE FROM \"people\" p USING pg_catalog.pg_roles r WHERE r.rolname = p.\"Login\" AND "
                           "vendrake_privileged(r.oid)"));
    db.exec(QStringLiteral("COMMENT ON TABLE \"vendrake_roles\" IS '%1'").arg(fingerprint(db, schema, names)));
    for (const QString &role : joined)
        db.exec(QStringLiteral("REVOKE %1 FROM CURRENT_USER").arg(quoteIdentifier(role)));
}

} // namespace vd::rights
