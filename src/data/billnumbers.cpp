/*
 * Hands out invoice numbers from a counter table and sets up the column, index and counter they
 * need. create() has to come first, because take(), last() and raiseTo() work on the counter row
 * it inserts. take() and raiseTo() call the server's own functions where serverCounter() finds
 * them and otherwise update the row directly.
 */
#include "billnumbers.h"

#include "database.h"
#include "error.h"
#include "sqltext.h"

namespace vd::billnumbers {

namespace {

const QString kCounter = QStringLiteral("bill_numbers");

// Reads the column names from a query that can return no rows, which needs no catalog lookup and
// works alike on both engines. The table must exist, or the query itself fails.
bool hasColumn(Database &db, const QString &table, const QString &column) {
    Statement st(db, QStringLiteral("select * from %1 where 1 = 0").arg(quoteIdentifier(table)));
    for (int c = 0; c < st.columnCount(); ++c)
        if (st.column(c).name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool hasTable(Database &db, const QString &table) {
    const QString sql = db.dialect() == Dialect::PostgreSQL
                            ? QStringLiteral("select count(*) from pg_catalog.pg_tables where schemaname = "
                                             "current_schema() and tablename = ?")
                            : QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = ?");
    return db.scalar(sql, {table}).toLongLong() > 0;
}

// A server's counter is changed by its functions only (no person may
// write the table); true when the database has them.
bool serverCounter(Database &db) {
    // to_regproc() gives null for an unknown name instead of failing, so the test does not abort a
    // running transaction. The dialect is checked first because SQLite has no such function.
    return db.dialect() == Dialect::PostgreSQL &&
           db.scalar(QStringLiteral("select to_regproc('vendrake_next_bill_number') is not null")).toBool();
}

} // namespace

bool available(Database &db) {
    return hasTable(db, kCounter) && hasColumn(db, QStringLiteral("bills"), QLatin1String(kColumn));
}

void create(Database &db) {
    const QString bills = quoteIdentifier(QStringLiteral("bills"));
    const QString number = quoteIdentifier(QLatin1String(kColumn));
    const QString counter = quoteIdentifier(kCounter);
    // The column and the counter are checked separately, so a database that has the column but no
    // counter gets just the counter.
    if (!hasColumn(db, QStringLiteral("bills"), QLatin1String(kColumn))) {
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER").arg(bills, number));
        if (db.dialect() == Dialect::PostgreSQL) {
            // The GUID breaks ties, so the order is fully determined. One undated bill and two
            // dated ones get 1 for the undated bill, then 2 and 3 by date.
            db.exec(QStringLiteral("UPDATE %1 AS b SET %2 = n.rn FROM (SELECT \"GUID\", row_number() OVER (ORDER BY "
                                   "\"BillDate\" NULLS FIRST, \"DateTimeCreate\" NULLS FIRST, \"GUID\") AS rn FROM "
                                   "%1) AS n WHERE b.\"GUID\" = n.\"GUID\"")
                        .arg(bills, number));
        } else {
            // The invoices printed so far carried the row number.
            db.exec(QStringLiteral("UPDATE %1 SET %2 = rowid").arg(bills, number));
        }
        // Built after the existing rows are numbered; rows whose number is still null do not
        // clash, as both engines treat nulls as distinct in a unique index.
        db.exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)")
                    .arg(quoteIdentifier(QStringLiteral("bills_number")), bills, number));
    }
    if (!hasTable(db, kCounter)) {
        db.exec(QStringLiteral("CREATE TABLE %1 (%2 INTEGER NOT NULL)")
                    .arg(counter, quoteIdentifier(QStringLiteral("last"))));
        // With 41 as the highest stored number the counter starts at 41; with no bills coalesce()
        // makes it 0, so the first number taken is 1.
        db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT coalesce(max(%3), 0) FROM %4")
                    .arg(counter, quoteIdentifier(QStringLiteral("last")), number, bills));
    }
}

// With the counter at 7 and 9 the highest number stored, the direct update stores and returns 10;
// with the counter at 12 it gives 13.
qint64 take(Database &db) {
    const QString last = quoteIdentifier(QStringLiteral("last"));
    // The counter, but never below a number already stored (a bill brought
    // in by a copy of the tables); one statement, so the server's row lock
    // hands out each number once.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = %3(%2, (SELECT coalesce(max(%4), 0) FROM %5)) + 1 "
                                       "RETURNING %2")
                            .arg(quoteIdentifier(kCounter), last, sqlPhrase(SqlPhrase::Greatest, db.dialect()),
                                 quoteIdentifier(QLatin1String(kColumn)), quoteIdentifier(QStringLiteral("bills")));
    const QVariant n = db.scalar(serverCounter(db) ? QStringLiteral("select vendrake_next_bill_number()") : sql);
    // An update of an empty counter table touches no row and returns none, which scalar() reports
    // as an invalid value.
    if (!n.isValid() || n.isNull())
        throw Error(QStringLiteral("Счётчик номеров счетов пуст: обновите базу данных (vendrake-db upgrade)"));
    return n.toLongLong();
}

// Reads without changing the counter; an empty counter table gives 0, as an invalid value converts
// to 0.
qint64 last(Database &db) {
    return db
        .scalar(
            QStringLiteral("SELECT %1 FROM %2").arg(quoteIdentifier(QStringLiteral("last")), quoteIdentifier(kCounter)))
        .toLongLong();
}

void raiseTo(Database &db, qint64 number) {
    if (serverCounter(db)) {
        db.scalar(QStringLiteral("select vendrake_raise_bill_number(?)"), {number});
        return;
    }
    const QString last = quoteIdentifier(QStringLiteral("last"));
    // The greater value wins, so the counter cannot go down: at 12, raising to 9 leaves 12 and
    // raising to 20 makes it 20.
    db.exec(QStringLiteral("UPDATE %1 SET %2 = %3(%2, ?)")
                .arg(quoteIdentifier(kCounter), last, sqlPhrase(SqlPhrase::Greatest, db.dialect())),
            {number});
}

} // namespace vd::billnumbers
