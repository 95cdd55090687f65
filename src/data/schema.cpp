/*
 * Turns the schema text built into the program into SQL for either engine, and writes the
 * PostgreSQL statements that announce changed rows. The embedded text is in SQLite's form; the
 * server's form is derived from it line by line, and the tables that get triggers are found by its
 * CREATE TABLE lines. The notice function and its triggers share the names vd_new and vd_old, so
 * the two must change together. The functions that return SQL execute nothing: the caller runs the
 * statements, in list order. The deadline tables stand outside that text and are created directly.
 */
#include "schema.h"

#include "database.h"
#include "sqltext.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// Stays outside namespace vd because Q_INIT_RESOURCE declares an external function and does not
// work inside a namespace.
static void initSchemaResource() {
    Q_INIT_RESOURCE(schema);
}

namespace vd {

// Returns an empty string when the resource cannot be opened; createSchema turns that into an
// error.
QString schemaSql() {
    initSchemaResource();
    QFile f(QStringLiteral(":/schema/vendrake.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Keeps the length of a VARCHAR by copying what follows its seven letters: "VARCHAR(38)" gives
// "varchar" + "(38)". A type without a case of its own is just lowercased, so DATE becomes date.
QString serverColumnType(const QString &declared) {
    const QString t = declared.trimmed().toUpper();
    if (t.startsWith(QLatin1String("VARCHAR")))
        return QStringLiteral("varchar") + t.mid(7);
    if (t == QLatin1String("DATETIME"))
        return QStringLiteral("timestamp");
    // Every real column of the schema is an amount of money.
    if (t == QLatin1String("REAL"))
        return QStringLiteral("numeric(15,2)");
    return t.toLower();
}

// Rewrites the text one line at a time, so a table's opening, a column and an index must each fit
// on one line to be recognised. Lines of another shape, such as the closing ");", pass through
// unchanged.
QString schemaSql(Dialect dialect) {
    const QString text = schemaSql();
    if (dialect == Dialect::SQLite)
        return text;
    static const QRegularExpression table(QStringLiteral(R"(^CREATE TABLE (\w+) \($)"));
    // Captures indent, name, type and the rest of the line. "  Price REAL NOT NULL," splits into "
    // ", "Price", "REAL" and " NOT NULL,"; the last part, constraints and comma, is copied as it
    // is, giving "numeric(15,2) NOT NULL,".
    static const QRegularExpression column(QStringLiteral(R"(^(\s+)("[^"]+"|\w+) (\w+(?:\(\d+\))?)(.*)$)"));
    static const QRegularExpression index(QStringLiteral(R"(^CREATE INDEX (\w+) ON (\w+) \(([^)]*)\);$)"));
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        if (const auto m = table.match(line); m.hasMatch()) {
            out << QStringLiteral("CREATE TABLE %1 (").arg(quoteIdentifier(m.captured(1)));
        } else if (const auto m = index.match(line); m.hasMatch()) {
            QStringList cols;
            for (const QString &c : m.captured(3).split(QLatin1Char(',')))
                cols << quoteIdentifier(c.trimmed());
            out << QStringLiteral("CREATE INDEX %1 ON %2 (%3);")
                       .arg(quoteIdentifier(m.captured(1)), quoteIdentifier(m.captured(2)),
                            cols.join(QStringLiteral(", ")));
        } else if (const auto m = column.match(line); m.hasMatch()) {
            QString name = m.captured(2);
            // Quotes already in the text come off first, or quoteIdentifier would quote them a
            // second time. A quoted name is how a column with a blank, such as "ISK_ taking", gets
            // through the pattern.
            if (name.startsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2);
            out << m.captured(1) + quoteIdentifier(name) + QLatin1Char(' ') + serverColumnType(m.captured(3)) +
                       m.captured(4);
        } else {
            out << line;
        }
    }
    return out.join(QLatin1Char('\n'));
}

QStringList changeNoticeSql() {
    // Matches against the whole text at once, hence the multiline option. It needs the SQLite
    // form: in the server's form the table names are quoted and \w+ would not match them.
    static const QRegularExpression table(QStringLiteral(R"(^CREATE TABLE (\w+) \($)"),
                                          QRegularExpression::MultilineOption);
    const QString function = quoteIdentifier(QStringLiteral("vendrake_notify_rows"));
    // One statement sends its table's name on the old channel (programs of
    // earlier versions listen there) and, on the rows channel, the GUIDs of
    // the rows it inserted, updated (before and after) or deleted, read from
    // the statement's transition tables. A payload must stay under 8000
    // bytes, so a statement of more rows, a transaction that has already
    // named that many rows of the table, a payload that would be too long
    // and a TRUNCATE send the table alone: read it whole. A transaction's
    // repeated whole-table notices fold into one.
    QStringList out;
    // The counter is a setting local to the transaction, empty or absent at its start, hence
    // nullif and coalesce. With a limit of 180, statements of 100 and 50 rows are named and leave
    // it at 150; one of 40 more would make 190, so the table goes out alone and the counter
    // becomes 181, which keeps later statements of that transaction over the limit. Counting stops
    // at 181 rows, enough to know the limit is passed. The first arg call fills %1 to %3, the next
    // two %4 and %5.
    out << QStringLiteral(
               "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
               "DECLARE\n"
               "  counter text := 'vendrake.rows_' || lower(TG_TABLE_NAME);\n"
               "  sent integer := coalesce(nullif(current_setting(counter, true), ''), '0')::integer;\n"
               "  n integer := 0;\n"
               "  payload text;\n"
               "BEGIN\n"
               "  PERFORM pg_notify('%2', TG_TABLE_NAME);\n"
               "  IF TG_OP = 'INSERT' OR TG_OP = 'UPDATE' THEN\n"
               "    SELECT count(*) INTO n FROM (SELECT 1 FROM vd_new LIMIT %4 + 1) c;\n"
               "  ELSIF TG_OP = 'DELETE' THEN\n"
               "    SELECT count(*) INTO n FROM (SELECT 1 FROM vd_old LIMIT %4 + 1) c;\n"
               "  END IF;\n"
               "  IF TG_OP <> 'TRUNCATE' AND n = 0 THEN\n"
               "    RETURN NULL;\n"
               "  END IF;\n"
               "  IF TG_OP <> 'TRUNCATE' AND sent + n <= %4 THEN\n"
               "    IF TG_OP = 'INSERT' THEN\n"
               "      SELECT json_build_object('table', TG_TABLE_NAME, 'rows', json_agg(\"GUID\"))::text\n"
               "        INTO payload FROM vd_new;\n"
               "    ELSIF TG_OP = 'UPDATE' THEN\n"
               "      SELECT json_build_object('table', TG_TABLE_NAME, 'rows', json_agg(g))::text INTO payload\n"
               "        FROM (SELECT \"GUID\" AS g FROM vd_new UNION SELECT \"GUID\" FROM vd_old) u;\n"
               "    ELSE\n"
               "      SELECT json_build_object('table', TG_TABLE_NAME, 'rows', json_agg(\"GUID\"))::text\n"
               "        INTO payload FROM vd_old;\n"
               "    END IF;\n"
               "    PERFORM set_config(counter, (sent + n)::text, true);\n"
               "  END IF;\n"
               "  IF payload IS NULL OR octet_length(payload) >= 8000 THEN\n"
               "    PERFORM set_config(counter, '%5', true);\n"
               "    payload := json_build_object('table', TG_TABLE_NAME)::text;\n"
               "  END IF;\n"
               "  PERFORM pg_notify('%3', payload);\n"
               "  RETURN NULL;\n"
               "END\n"
               "$body$")
               .arg(function, QLatin1String(kChangeChannel), QLatin1String(kRowChangeChannel))
               .arg(kRowsPerNotice)
               .arg(kRowsPerNotice + 1);
    // The function comes before the triggers that call it, and triggers are dropped before they
    // are made, so the whole list can be run again on a database that has them.
    for (auto it = table.globalMatch(schemaSql()); it.hasNext();) {
        const QString bare = it.next().captured(1);
        // What an earlier version made: one trigger without the rows.
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                   .arg(quoteIdentifier(QStringLiteral("vendrake_changed")), quoteIdentifier(bare));
        out << rowNoticeTriggerSql(bare);
    }
    // Comes last because PostgreSQL refuses to drop a function while a trigger still depends on
    // it.
    out << QStringLiteral("DROP FUNCTION IF EXISTS %1()")
               .arg(quoteIdentifier(QStringLiteral("vendrake_notify_change")));
    return out;
}

// Yields a drop and a create for each of the four triggers, eight statements in all. The function
// vendrake_notify_rows must exist before they run, and the table needs a "GUID" column, which that
// function reads.
QStringList rowNoticeTriggerSql(const QString &table) {
    struct Trigger {
        const char *name;
        const char *event;
    };
    // One trigger per event, because PostgreSQL allows transition tables only on a trigger with a
    // single event and none on TRUNCATE.
    static const Trigger triggers[] = {
        {"vendrake_inserted", "INSERT ON %1 REFERENCING NEW TABLE AS vd_new"},
        {"vendrake_updated", "UPDATE ON %1 REFERENCING OLD TABLE AS vd_old NEW TABLE AS vd_new"},
        {"vendrake_deleted", "DELETE ON %1 REFERENCING OLD TABLE AS vd_old"},
        {"vendrake_truncated", "TRUNCATE ON %1"},
    };
    const QString function = quoteIdentifier(QStringLiteral("vendrake_notify_rows"));
    const QString name = quoteIdentifier(table);
    QStringList out;
    for (const Trigger &t : triggers) {
        const QString trigger = quoteIdentifier(QString::fromLatin1(t.name));
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(trigger, name)
            << QStringLiteral("CREATE TRIGGER %1 AFTER %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(trigger, QString::fromLatin1(t.event).arg(name), function);
    }
    return out;
}

// Looks for the function alone, not for the triggers on the tables. to_regproc gives NULL for an
// unknown name instead of raising an error, so the query also works on a database without it.
bool hasRowChangeNotices(Database &db) {
    if (db.dialect() != Dialect::PostgreSQL)
        return true;
    return db.scalar(QStringLiteral("select to_regproc('vendrake_notify_rows') is not null")).toBool();
}

// The text goes to both engines without serverColumnType, so it keeps to types both accept and
// quotes its names itself. UNIQUE allows one row per year: importing a year again has to replace
// its row. Creating a table that exists fails, so the caller must check first.
void createCalendarYearTable(Database &db) {
    db.exec(QStringLiteral("CREATE TABLE \"calendar_year\" (\n"
                           "  \"GUID\" VARCHAR(38) PRIMARY KEY,\n"
                           "  \"CalendarYear\" INTEGER NOT NULL UNIQUE,\n"
                           "  \"Content\" TEXT NOT NULL,\n"
                           "  \"ImportedAt\" VARCHAR(19)\n"
                           ")"));
}

// GUID alone identifies a rule; the table accepts two rules with the same Code.
void createDeadlineRuleTable(Database &db) {
    db.exec(QStringLiteral("CREATE TABLE \"deadline_rule\" (\n"
                           "  \"GUID\" VARCHAR(38) PRIMARY KEY,\n"
                           "  \"Code\" VARCHAR(20) NOT NULL,\n"
                           "  \"Article\" VARCHAR(20) NOT NULL,\n"
                           "  \"Title\" VARCHAR(255) NOT NULL,\n"
                           "  \"TermLength\" INTEGER NOT NULL,\n"
                           "  \"TermUnit\" VARCHAR(20) NOT NULL,\n"
                           "  \"FromEvent\" VARCHAR(255)\n"
                           ")"));
}

// With the task's GUID as primary key, a task has at most one row here. No foreign keys are
// declared, so the engine does not check that the task or the Deadline it names exists.
void createDeadlineTaskTable(Database &db) {
    // GUID is the task's; a warning names its deadline's task in Deadline.
    db.exec(QStringLiteral("CREATE TABLE \"deadline_task\" (\n"
                           "  \"GUID\" VARCHAR(38) PRIMARY KEY,\n"
                           "  \"Kind\" VARCHAR(10) NOT NULL,\n"
                           "  \"Rule\" VARCHAR(255),\n"
                           "  \"EventDate\" DATE,\n"
                           "  \"Deadline\" VARCHAR(38),\n"
                           "  \"Reasoning\" TEXT\n"
                           ")"));
}

} // namespace vd
