// The values a dataset reads from a server (rows fetched in the binary
// format, or as text when a column's type has no binary reader) equal the
// same values read from a database file: money to the kopeck, dates before
// 2000 and after 2038, midnight, NULL beside empty text, Cyrillic.
#include "data/dataset.h"
#include "data/seed.h"
#include "data/sqltext.h"
#include "data/upgrade.h"
#include "support/pgserver.h"
#include "support/testdb.h"

#include <QtTest>

#include <memory>

using namespace vd;

namespace {

// Equal values; doubles to the last bit (QVariant may compare them within
// a tolerance).
bool same(const QVariant &a, const QVariant &b) {
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    return a == b;
}

} // namespace

class TestPgFormats : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    std::unique_ptr<vdtest::TempDb> m_file;
    std::unique_ptr<Database> m_pg;
    QString m_uri;
    int m_rows = 0;

private slots:
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
        m_uri = m_server->createDatabase(QStringLiteral("formats"));
        m_pg = std::make_unique<Database>();
        m_pg->open(m_uri);
        seed::createSchema(*m_pg);
        for (const UpgradeStep &step : upgradeSteps())
            if (!step.applied(*m_pg))
                step.apply(*m_pg);
        m_file = std::make_unique<vdtest::TempDb>();
    }
    void cleanupTestCase() {
        m_pg.reset();
        m_server.reset();
    }
    void sameAsTheFile_data();
    void sameAsTheFile();
};

void TestPgFormats::sameAsTheFile_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");
    const QVariant null;
    auto row = [](const char *name, const char *table, const char *column, const QVariant &stored,
                  const QVariant &expected) {
        QTest::newRow(name) << QString::fromLatin1(table) << QString::fromLatin1(column) << stored << expected;
    };
    // Money: numeric(15,2) on the server, a real in the file.
    row("money negative", "main", "SummaPayment", -1234.56, -1234.56);
    row("money zero", "main", "SummaPayment", 0.0, 0.0);
    row("money one kopeck", "main", "SummaPayment", 0.01, 0.01);
    row("money minus one kopeck", "main", "SummaPayment", -0.01, -0.01);
    row("money ten kopecks", "main", "SummaPayment", 0.1, 0.1);
    row("money large", "main", "SummaPayment", 1234567890.12, 1234567890.12);
    row("money largest", "main", "SummaPayment", 9999999999999.99, 9999999999999.99);
    row("money whole 10000", "main", "SummaPayment", 10000.0, 10000.0);
    row("money 20000.05", "main", "SummaPayment", 20000.05, 20000.05);
    row("money NULL", "main", "SummaPayment", null, null);
    row("amount of a case", "job_ex", "ISK_Summ", 70000.7, 70000.7);
    // Dates: days from 2000-01-01 on the server.
    row("date 1999-12-31", "main", "DatePayment", QStringLiteral("1999-12-31"), QDate(1999, 12, 31));
    row("date 2000-01-01", "main", "DatePayment", QStringLiteral("2000-01-01"), QDate(2000, 1, 1));
    row("date 1899-12-30", "main", "DatePayment", QStringLiteral("1899-12-30"), QDate(1899, 12, 30));
    row("date 0001-01-01", "main", "DatePayment", QStringLiteral("0001-01-01"), QDate(1, 1, 1));
    row("date 2038-01-20", "main", "DatePayment", QStringLiteral("2038-01-20"), QDate(2038, 1, 20));
    row("date 2400-02-29", "main", "DatePayment", QStringLiteral("2400-02-29"), QDate(2400, 2, 29));
    row("date 9999-12-31", "main", "DatePayment", QStringLiteral("9999-12-31"), QDate(9999, 12, 31));
    row("date NULL", "main", "DatePayment", null, null);
    // Times: microseconds from midnight on the server.
    row("time midnight", "task", "TaskTime", QStringLiteral("00:00:00"), QTime(0, 0));
    row("time last second", "task", "TaskTime", QStringLiteral("23:59:59"), QTime(23, 59, 59));
    row("time with a fraction", "task", "TaskTime", QStringLiteral("12:00:00.5"), QTime(12, 0, 0, 500));
    row("time NULL", "task", "TaskTime", null, null);
    // Date-times: microseconds from 2000-01-01 00:00 on the server.
    row("date-time midnight", "task", "DateTimeCreate", QStringLiteral("2026-01-01 00:00:00"),
        makeDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    row("date-time before 2000", "task", "DateTimeCreate", QStringLiteral("1999-12-31 23:59:59"),
        makeDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));
    row("date-time before 1970", "task", "DateTimeCreate", QStringLiteral("1969-07-20 20:17:40"),
        makeDateTime(QDate(1969, 7, 20), QTime(20, 17, 40)));
    row("date-time after 2038", "task", "DateTimeCreate", QStringLiteral("2040-06-30 00:00:01"),
        makeDateTime(QDate(2040, 6, 30), QTime(0, 0, 1)));
    row("date-time NULL", "task", "DateTimeCreate", null, null);
    // Text.
    row("text empty", "main", "Notes", QStringLiteral(""), QStringLiteral(""));
    row("text NULL", "main", "Notes", null, null);
    row("text Cyrillic", "main", "ClientPayment", QStringLiteral("Ёлка «в кавычках» 'и' \"двойных\""),
        QStringLiteral("Ёлка «в кавычках» 'и' \"двойных\""));
    // Booleans and whole numbers.
    row("boolean true", "clients", "IsClient", true, true);
    row("boolean false", "clients", "IsClient", false, false);
    row("boolean NULL", "clients", "IsClient", null, null);
    row("integer negative", "job_ex", "ID_in_pellomir", -7, qlonglong(-7));
    row("integer zero", "job_ex", "ID_in_pellomir", 0, qlonglong(0));
    row("integer largest", "job_ex", "ID_in_pellomir", 2147483647, qlonglong(2147483647));
    row("integer smallest", "job_ex", "ID_in_pellomir", qlonglong(-2147483648LL), qlonglong(-2147483648LL));
    row("integer NULL", "job_ex", "ID_in_pellomir", null, null);
}

// One row holding the value is written to both databases and read by a
// dataset from each: every field of the two rows is equal, and the value is
// the one written. On the server the rows are read once in the binary
// format and once as text (a column of a type without a binary reader
// beside them), and both read the same.
void TestPgFormats::sameAsTheFile() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    const QString guid = QStringLiteral("{00000000-0000-0000-0000-%1}").arg(++m_rows, 12, 10, QLatin1Char('0'));
    const QString insert = QStringLiteral("INSERT INTO %1 (\"GUID\", %2) VALUES (?, ?)")
                               .arg(quoteIdentifier(table), quoteIdentifier(column));
    m_file->raw().exec(insert, {guid, stored});
    m_pg->exec(insert, {guid, stored});

    const QString sql = QStringLiteral("select * from %1 where \"GUID\" = :g").arg(quoteIdentifier(table));
    // The extra column's type (timestamptz) has no binary reader: the rows
    // come as text.
    const QString asText =
        QStringLiteral("select *, now() AS vd_tz from %1 where \"GUID\" = :g").arg(quoteIdentifier(table));
    Dataset file(QStringLiteral("file"), &m_file->raw());
    Dataset binary(QStringLiteral("binary"), m_pg.get());
    Dataset text(QStringLiteral("text"), m_pg.get());
    for (auto [ds, query] : {std::pair{&file, sql}, std::pair{&binary, sql}, std::pair{&text, asText}}) {
        ds->setSql(query);
        ds->setUpdateTable(table);
        ds->setParam(QStringLiteral("g"), guid);
        ds->open();
        QCOMPARE(ds->rowCount(), 1);
    }
    QCOMPARE(binary.fieldCount(), file.fieldCount());
    QCOMPARE(text.fieldCount(), file.fieldCount() + 1);
    for (int f = 0; f < file.fieldCount(); ++f) {
        const QString name = file.field(f).name;
        QCOMPARE(binary.field(f).kind, file.field(f).kind);
        QVERIFY2(same(binary.valueAt(0, f), file.valueAt(0, f)),
                 qPrintable(QStringLiteral("%1: %2 vs %3")
                                .arg(name, binary.valueAt(0, f).toString(), file.valueAt(0, f).toString())));
        QVERIFY2(same(text.valueAt(0, f), binary.valueAt(0, f)),
                 qPrintable(QStringLiteral("%1 as text: %2 vs %3")
                                .arg(name, text.valueAt(0, f).toString(), binary.valueAt(0, f).toString())));
        QCOMPARE(binary.valueAt(0, f).isNull(), file.valueAt(0, f).isNull());
    }
    const QVariant read = binary.value(column);
    QCOMPARE(read.isNull(), expected.isNull());
    if (!expected.isNull()) {
        QVERIFY2(same(read, expected), qPrintable(read.toString() + QStringLiteral(" vs ") + expected.toString()));
    }
}

QTEST_GUILESS_MAIN(TestPgFormats)
#include "test_pgformats.moc"
