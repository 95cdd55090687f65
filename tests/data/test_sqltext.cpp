/*
 * Turns SQL text into the form a PostgreSQL server takes and checks the result as plain strings,
 * with no connection opened. Qt Test runs numbering once for each row that numbering_data adds; a
 * row holds the source SQL, the text expected from numberParameters and the names expected beside
 * it. serverSchema asks schemaSql for the PostgreSQL dialect and searches the returned script for
 * table, key, column and index declarations.
 */
#include "data/schema.h"
#include "data/sqltext.h"
#include "data/transfer.h"

#include <QRegularExpression>
#include <QtTest>

using namespace vd;

class TestSqlText : public QObject {
    Q_OBJECT
private slots:
    void numbering_data();
    void numbering();
    void serverSchema();
};

void TestSqlText::numbering_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("numbered");
    // Entry i names the parameter $(i+1); a positional mark has an empty name, so the list is as
    // long as the highest number given out.
    QTest::addColumn<QStringList>("names");
    QTest::newRow("positional") << "insert into t values (?, ?, ?)"
                                << "insert into t values ($1, $2, $3)" << QStringList{"", "", ""};
    // A repeated name keeps its number: three marks here give two parameters, and the list holds
    // D1 once.
    QTest::newRow("named, one reused") << "where a = :D1 and b between :D1 and :D2"
                                       << "where a = $1 and b between $1 and $2" << QStringList{"D1", "D2"};
    // A positional mark takes the next free number after the named ones, so the two styles share
    // one sequence.
    QTest::newRow("named then positional") << "where g = :GUID and x = ?"
                                           << "where g = $1 and x = $2" << QStringList{"GUID", ""};
    // The doubled quote in 'it''s ?' does not end the text, so the mark after it stays; a quoted
    // column name is passed over in the same way.
    QTest::newRow("marks inside texts stay")
        << "select ':a', 'it''s ?', \"col:b?\" from t where c = :c"
        << "select ':a', 'it''s ?', \"col:b?\" from t where c = $1" << QStringList{"c"};
    QTest::newRow("comments stay") << "select 1 -- :x ?\n, /* :y ? */ :z"
                                   << "select 1 -- :x ?\n, /* :y ? */ $1" << QStringList{"z"};
    // In :v::date the name ends at the double colon, and x::text gives no parameter.
    QTest::newRow("casts stay") << "select :v::date, x::text"
                                << "select $1::date, x::text" << QStringList{"v"};
    QTest::newRow("Cyrillic name") << "where a = :Имя"
                                   << "where a = $1" << QStringList{"Имя"};
    QTest::newRow("unterminated text") << "select 'abc :x"
                                       << "select 'abc :x" << QStringList{};
}

void TestSqlText::numbering() {
    QFETCH(QString, sql);
    QFETCH(QString, numbered);
    QFETCH(QStringList, names);
    const NumberedSql n = numberParameters(sql);
    QCOMPARE(n.sql, numbered);
    QCOMPARE(n.names, names);
}

// The server schema: the eight tables with quoted names, GUID the primary
// key of each, money as numeric(15,2), no type the server lacks.
void TestSqlText::serverSchema() {
    const QString sql = schemaSql(Dialect::PostgreSQL);
    for (const QString &table : schemaTables()) {
        const qsizetype at = sql.indexOf(QStringLiteral("CREATE TABLE \"%1\" (").arg(table));
        QVERIFY2(at >= 0, qPrintable(table));
        // The cut ends at the first ");" after the table's own start, so a key found in it belongs
        // to this table and not to the next one.
        const QString body = sql.mid(at, sql.indexOf(QStringLiteral(");"), at) - at);
        QVERIFY2(body.contains(QStringLiteral("\"GUID\" varchar(38) PRIMARY KEY")), qPrintable(body));
    }
    QVERIFY(sql.contains(QStringLiteral("\"SummaPayment\" numeric(15,2)")));
    QVERIFY(sql.contains(QStringLiteral("\"ISK_ taking\" date")));
    QVERIFY(sql.contains(QStringLiteral("\"TaskTime\" time")));
    QVERIFY(sql.contains(QStringLiteral("\"DateTimeEditing\" timestamp")));
    QVERIFY(sql.contains(QStringLiteral("\"IsClient\" boolean")));
    QVERIFY(
        sql.contains(QStringLiteral("CREATE INDEX \"main_lawyer_date\" ON \"main\" (\"Lawyer\", \"DatePayment\");")));
    // The search is case-sensitive: the lower-case varchar(38) checked above passes, an upper-case
    // VARCHAR left in the script does not.
    for (const char *type : {"REAL", "DATETIME", "VARCHAR"})
        QVERIFY2(!sql.contains(QLatin1String(type)), type);
}

QTEST_GUILESS_MAIN(TestSqlText)
#include "test_sqltext.moc"
