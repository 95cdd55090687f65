/*
 * Keeps the history of changed rows and restores deleted ones from it. record() stores the fields
 * before and after a change as compact JSON text; historyOf() and deletionsIn() read them back
 * through readChanges(), and bringBack() inserts the fields saved with a deletion and records that
 * insert in the same transaction. On a server that has the vendrake_history function, record()
 * writes nothing and readChanges() takes the stored times as UTC.
 */
#include "changelog.h"

#include "database.h"
#include "error.h"
#include "sqltext.h"

#include <QJsonDocument>
#include <QSet>
#include <QSysInfo>
#include <QTimeZone>

#include <pwd.h>
#include <unistd.h>

namespace vd::changelog {

namespace {

// Empty text, malformed JSON and JSON that is not an object all give an empty object, so a null
// column reads as "no fields".
QJsonObject parseObject(const QString &text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString toText(const QJsonObject &o) {
    return o.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// These words are stored in the Action column and matched again by readChanges() and
// deletionsIn(); changing one would leave the rows already stored unmatched.
QString actionName(Action action) {
    switch (action) {
    case Action::Insert:
        return QStringLiteral("insert");
    case Action::Delete:
        return QStringLiteral("delete");
    case Action::Update:
        break;
    }
    return QStringLiteral("update");
}

// The text holds two statements, the table and an index on the two columns historyOf() filters by.
// The names are unquoted, so PostgreSQL folds them to lower case; the queries here leave them
// unquoted too and so match on both engines.
QString createTableSql(Dialect dialect) {
    // The same table on both engines; a server numbers the records itself
    // with an identity column, a file with its integer primary key.
    const QString id = dialect == Dialect::PostgreSQL
                           ? QStringLiteral("  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,\n")
                           : QStringLiteral("  id INTEGER PRIMARY KEY,\n");
    const QString stamp = dialect == Dialect::PostgreSQL ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
    return QStringLiteral("CREATE TABLE changes (\n") + id + QStringLiteral("  ChangedAt %1,\n").arg(stamp) +
           QStringLiteral("  Workstation VARCHAR(255),\n"
                          "  UserName VARCHAR(255),\n"
                          "  TableName VARCHAR(255),\n"
                          "  RecordGUID VARCHAR(38),\n"
                          "  Action VARCHAR(10),\n"
                          "  FieldsBefore TEXT,\n"
                          "  FieldsAfter TEXT\n"
                          ");\n"
                          "CREATE INDEX changes_record ON changes (TableName, RecordGUID);\n");
}

bool available(Database &db) {
    return db.hasTable(QStringLiteral("changes"));
}

QString workstation() {
    return QSysInfo::machineHostName();
}

// The account entry of the real user id comes first; the USER variable, which a process can be
// started with at will, serves only when there is no entry.
QString systemUser() {
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

void record(Database &db, const QString &table, const QString &guid, Action action, const QJsonObject &before,
            const QJsonObject &after) {
    static const QString sql = QStringLiteral(
        "INSERT INTO changes (ChangedAt, Workstation, UserName, TableName, RecordGUID, Action, FieldsBefore, "
        "FieldsAfter) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // On a file, preparing fails at once when the table is missing; only then
    // is it worth asking whether it exists. A server aborts the transaction
    // on any failed statement, so there the question comes first.
    // A server that keeps the history itself (its row triggers name the
    // signed-in person) is not written to by the program.
    if (db.dialect() == Dialect::PostgreSQL && !db.scalar(QStringLiteral("SELECT to_regclass('changes') IS NOT NULL "
                                                                         "AND to_regproc('vendrake_history') IS NULL"))
                                                    .toBool())
        return;
    // Declared outside the try so that only preparing is covered by it; an error while binding or
    // running reaches the caller and its transaction.
    Statement st;
    try {
        st = Statement(db, sql);
    } catch (const Error &) {
        if (!available(db))
            return;
        throw;
    }
    // Both names are looked up at the first change recorded and kept for the rest of the run.
    static const QString host = workstation();
    static const QString user = systemUser();
    // Local time in whole seconds, in the same pattern that readChanges() parses: the two must
    // change together. The list follows the column order of the insert, and an empty GUID or field
    // set is stored as null, not as empty text.
    const QVariantList values{QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                              host,
                              user,
                              table,
                              guid.isEmpty() ? QVariant() : QVariant(guid),
                              actionName(action),
                              before.isEmpty() ? QVariant() : QVariant(toText(before)),
                              after.isEmpty() ? QVariant() : QVariant(toText(after))};
    // Parameters count from 1 and the list from 0, so values[0] goes to parameter 1.
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    while (st.step()) {
    }
}

namespace {

// The condition is pasted into the SQL as it stands, so it must be fixed text with question marks;
// values belong in params, in the order of the marks.
std::vector<Change> readChanges(Database &db, const QString &where, const QVariantList &params) {
    std::vector<Change> out;
    if (!available(db))
        return out;
    const bool serverTime = db.dialect() == Dialect::PostgreSQL &&
                            db.scalar(QStringLiteral("SELECT to_regproc('vendrake_history') IS NOT NULL")).toBool();
    // Sorted by id and not by time, because the stamps read here have whole seconds and two
    // changes can share one.
    Statement st(db, QStringLiteral("SELECT id, ChangedAt, Workstation, UserName, TableName, RecordGUID, "
                                    "Action, FieldsBefore, FieldsAfter FROM changes WHERE %1 "
                                    "ORDER BY id DESC")
                         .arg(where));
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    while (st.step()) {
        Change c;
        c.id = st.int64(0);
        c.when = QDateTime::fromString(st.text(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The server's own records are in UTC (its sessions' time zones
        // differ), shown in the workstation's time.
        if (serverTime) {
            // setTimeZone() relabels the clock time without shifting it, and toLocalTime() then
            // shifts it: a stored 09:00:00 shows as 12:00:00 on a workstation at UTC+3.
            c.when.setTimeZone(QTimeZone::utc());
            c.when = c.when.toLocalTime();
        }
        c.workstation = st.text(2);
        c.user = st.text(3);
        c.table = st.text(4);
        c.guid = st.text(5);
        const QString a = st.text(6);
        // A word that is neither insert nor delete reads as an update.
        c.action = a == QLatin1String("insert")   ? Action::Insert
                   : a == QLatin1String("delete") ? Action::Delete
                                                  : Action::Update;
        c.before = parseObject(st.text(7));
        c.after = parseObject(st.text(8));
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace

std::vector<Change> historyOf(Database &db, const QString &table, const QString &guid) {
    return readChanges(db, QStringLiteral("TableName = ? AND RecordGUID = ?"), {table, guid});
}

// A record that was brought back stays in this list, since bringBack() adds a history row and
// removes none.
std::vector<Change> deletionsIn(Database &db, const QString &table) {
    return readChanges(db, QStringLiteral("TableName = ? AND Action = 'delete'"), {table});
}

// The checks all come before the transaction, so a refusal leaves the database untouched.
void bringBack(Database &db, const Change &deletion) {
    if (deletion.action != Action::Delete || deletion.before.isEmpty())
        throw Error(QStringLiteral("Эта запись истории не об удалении: вернуть нечего"));
    // Held in lower case, as the saved field names may differ in case from the catalog's.
    QSet<QString> columns;
    {
        Statement st(db, db.dialect() == Dialect::PostgreSQL
                             ? QStringLiteral("SELECT column_name FROM information_schema.columns "
                                              "WHERE table_schema = current_schema() AND table_name = ?")
                             : QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        st.bind(1, deletion.table);
        while (st.step())
            columns.insert(st.text(0).toLower());
    }
    // The catalog queries do not fail for an unknown table, they just return no rows, so an empty
    // set is how a missing table shows.
    if (columns.isEmpty())
        throw Error(QStringLiteral("Таблица %1 не найдена").arg(deletion.table));
    // A deletion saved without a GUID skips this check, and the insert itself then decides.
    if (!deletion.guid.isEmpty()) {
        Statement st(db, QStringLiteral("SELECT 1 FROM %1 WHERE \"GUID\" = ?").arg(quoteIdentifier(deletion.table)));
        st.bind(1, deletion.guid);
        if (st.step())
            throw Error(QStringLiteral("Запись уже есть в базе данных: вернуть её второй раз нельзя"));
    }
    QStringList names, marks;
    QVariantList values;
    // The three lists grow together, so the nth mark belongs to the nth value. Column names cannot
    // be bound as parameters, so they are matched against the table and quoted.
    for (auto it = deletion.before.begin(); it != deletion.before.end(); ++it) {
        if (!columns.contains(it.key().toLower()))
            throw Error(QStringLiteral("В таблице %1 нет поля %2").arg(deletion.table, it.key()));
        names << quoteIdentifier(it.key());
        marks << QStringLiteral("?");
        values << it.value().toVariant();
    }
    // A nested write also works inside a caller's transaction. If the insert or record() throws,
    // the scope undoes both.
    Transaction scope(db, Transaction::Kind::NestedWrite);
    db.exec(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quoteIdentifier(deletion.table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        values);
    record(db, deletion.table, deletion.guid, Action::Insert, {}, deletion.before);
    scope.commit();
}

} // namespace vd::changelog
