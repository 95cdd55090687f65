/*
 * Follows values between Qt types and a database file in both directions. The tests of declared
 * types, stored date texts, record GUIDs and refused conversions call the functions directly.
 * roundTrip and readForms make a new temporary database for each row: the first writes through a
 * Dataset and looks at the file through a separate connection, the second writes raw and reads
 * through a Dataset. Together they fix which stored forms are written, which foreign forms are
 * tolerated on reading, and what an unreadable value becomes.
 */
#include "data/dataset.h"
#include "data/error.h"
#include "data/storage.h"
#include "support/testdb.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace vd;

class TestStorage : public QObject {
    Q_OBJECT
private slots:
    void declaredTypes_data();
    void declaredTypes();
    void parseStored_data();
    void parseStored();
    void recordGuid();
    void roundTrip_data();
    void roundTrip();
    void readForms_data();
    void readForms();
    void convertRefusesWrongKind_data();
    void convertRefusesWrongKind();
};

void TestStorage::declaredTypes_data() {
    QTest::addColumn<QString>("declared");
    QTest::addColumn<int>("kind");
    // Width is the length of a Text column and 0 for the other kinds listed here, long text
    // included.
    QTest::addColumn<int>("width");
    QTest::newRow("varchar") << "VARCHAR(255)" << int(FieldKind::Text) << 255;
    QTest::newRow("lower nvarchar") << "nvarchar(38)" << int(FieldKind::Text) << 38;
    // The first number is the width: CHAR(10, 2) gives 10, and the second is ignored.
    QTest::newRow("char two numbers") << "CHAR(10, 2)" << int(FieldKind::Text) << 10;
    QTest::newRow("text") << "TEXT" << int(FieldKind::LongText) << 0;
    QTest::newRow("clob") << "CLOB" << int(FieldKind::LongText) << 0;
    QTest::newRow("date") << "DATE" << int(FieldKind::Date) << 0;
    QTest::newRow("time") << "time" << int(FieldKind::Time) << 0;
    QTest::newRow("datetime") << "DATETIME" << int(FieldKind::DateTime) << 0;
    QTest::newRow("timestamp") << "TIMESTAMP" << int(FieldKind::DateTime) << 0;
    QTest::newRow("real") << "REAL" << int(FieldKind::Float) << 0;
    QTest::newRow("double precision") << "DOUBLE PRECISION" << int(FieldKind::Float) << 0;
    // The precision does not become a width: NUMERIC(10,2) is a Float with width 0.
    QTest::newRow("numeric") << "NUMERIC(10,2)" << int(FieldKind::Float) << 0;
    QTest::newRow("money") << "MONEY" << int(FieldKind::Float) << 0;
    QTest::newRow("integer") << "INTEGER" << int(FieldKind::Integer) << 0;
    QTest::newRow("smallint") << "SMALLINT" << int(FieldKind::Integer) << 0;
    // The word is matched as a whole, since a search for INT inside BIGINT would have made this an
    // Integer.
    QTest::newRow("bigint is not integer") << "BIGINT" << int(FieldKind::Other) << 0;
    QTest::newRow("boolean") << "BOOLEAN" << int(FieldKind::Boolean) << 0;
    QTest::newRow("none") << "" << int(FieldKind::Other) << 0;
}

void TestStorage::declaredTypes() {
    QFETCH(QString, declared);
    QFETCH(int, kind);
    QFETCH(int, width);
    const DeclaredType t = kindFromDeclaredType(declared.toUtf8());
    QCOMPARE(int(t.kind), kind);
    QCOMPARE(t.width, width);
}

void TestStorage::parseStored_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("ok");
    // 30.12.1899 is both the date given to a time that stands alone and the date left by a failed
    // parse. The ok flag is what tells them apart: "09:15:00" and "tomorrow" give the same date,
    // with ok true and false.
    const QDate zero(1899, 12, 30);
    QTest::newRow("date") << "2013-06-05" << QDate(2013, 6, 5) << QTime(0, 0) << true;
    QTest::newRow("date time") << "2013-06-05 14:03:07" << QDate(2013, 6, 5) << QTime(14, 3, 7) << true;
    QTest::newRow("fraction") << "2013-06-05 14:03:07.845" << QDate(2013, 6, 5) << QTime(14, 3, 7, 845) << true;
    QTest::newRow("time alone") << "09:15:00" << zero << QTime(9, 15) << true;
    QTest::newRow("short time") << "9:15" << zero << QTime(9, 15) << true;
    QTest::newRow("unpadded date") << "2013-6-5" << QDate(2013, 6, 5) << QTime(0, 0) << true;
    QTest::newRow("dotted date") << "05.06.2013" << zero << QTime(0, 0) << false;
    // A day the month lacks is refused, not carried over to 2 March.
    QTest::newRow("impossible day") << "2013-02-30" << zero << QTime(0, 0) << false;
    // The calendar's edges in the written form.
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29) << QTime(0, 0) << true;
    QTest::newRow("no leap day") << "2023-02-29" << zero << QTime(0, 0) << false;
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 has one.
    QTest::newRow("no leap day in 1900") << "1900-02-29" << zero << QTime(0, 0) << false;
    QTest::newRow("leap day in 2000") << "2000-02-29" << QDate(2000, 2, 29) << QTime(0, 0) << true;
    QTest::newRow("first year") << "0001-01-01" << QDate(1, 1, 1) << QTime(0, 0) << true;
    QTest::newRow("last day") << "9999-12-31" << QDate(9999, 12, 31) << QTime(0, 0) << true;
    // The zero day written out is a valid date, so the date alone must not be taken as a sign of
    // failure.
    QTest::newRow("zero day") << "1899-12-30" << zero << QTime(0, 0) << true;
    QTest::newRow("year zero") << "0000-01-01" << zero << QTime(0, 0) << false;
    QTest::newRow("month 13") << "2013-13-01" << zero << QTime(0, 0) << false;
    QTest::newRow("day 00") << "2013-06-00" << zero << QTime(0, 0) << false;
    QTest::newRow("letter") << "2013-06-0a" << zero << QTime(0, 0) << false;
    QTest::newRow("garbage") << "tomorrow" << zero << QTime(0, 0) << false;
    QTest::newRow("empty") << "" << zero << QTime(0, 0) << false;
}

void TestStorage::parseStored() {
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(bool, ok);
    const StoredDateTime r = parseStoredDateTime(text.toUtf8());
    // Date and time are compared for refused texts too: a failed parse must leave the zero day and
    // midnight, not the parts read before the error.
    QCOMPARE(r.date, date);
    QCOMPARE(r.time, time);
    QCOMPARE(r.ok, ok);
}

void TestStorage::recordGuid() {
    const QString a = newRecordGuid(), b = newRecordGuid();
    QVERIFY(isRecordGuid(a));
    QVERIFY(isRecordGuid(b));
    QVERIFY(a != b);
    // The accepted form is upper case, so the same GUID in lower case is not a record GUID.
    QVERIFY(!isRecordGuid(a.toLower()));
}

// Each kind written through a dataset and read back, with the stored form
// checked by an independent connection.
void TestStorage::roundTrip_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    // Each row holds one value at three points: as given to setValue, as the separate connection
    // finds it in the file, and as the reopened dataset returns it. The last two differ from the
    // first where storing loses or converts something.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("readBack");
    QTest::newRow("date") << "main"
                          << "DatePayment" << QVariant(QDate(2013, 6, 5)) << QVariant("2013-06-05")
                          << QVariant(QDate(2013, 6, 5));
    QTest::newRow("time") << "task"
                          << "TaskTime" << QVariant(QTime(9, 15)) << QVariant("09:15:00") << QVariant(QTime(9, 15));
    // The fraction is cut, not rounded: 14:03:07.845 is stored as 14:03:07, where rounding would
    // give 14:03:08.
    QTest::newRow("date-time ms dropped")
        << "lawyers"
        << "DateTimeEditing" << QVariant(makeDateTime(QDate(2013, 6, 5), QTime(14, 3, 7, 845)))
        << QVariant("2013-06-05 14:03:07") << QVariant(makeDateTime(QDate(2013, 6, 5), QTime(14, 3, 7)));
    QTest::newRow("float") << "main"
                           << "SummaPayment" << QVariant(1234.5) << QVariant(1234.5) << QVariant(1234.5);
    // The raw connection returns a 64-bit integer, hence qlonglong in the stored column.
    QTest::newRow("integer") << "job_ex"
                             << "ID_in_pellomir" << QVariant(42) << QVariant(qlonglong(42)) << QVariant(42);
    QTest::newRow("boolean true") << "clients"
                                  << "IsClient" << QVariant(true) << QVariant(qlonglong(1)) << QVariant(true);
    QTest::newRow("boolean false") << "clients"
                                   << "IsClient" << QVariant(false) << QVariant(qlonglong(0)) << QVariant(false);
    QTest::newRow("text") << "main"
                          << "Notes" << QVariant(QStringLiteral("Счёт «№ 5»")) << QVariant("Счёт «№ 5»")
                          << QVariant(QStringLiteral("Счёт «№ 5»"));
    // An invalid QVariant stands for null at all three points, so a null text must not come back
    // as an empty string.
    QTest::newRow("null") << "main"
                          << "Notes" << QVariant() << QVariant() << QVariant();
    // Text typed with a decimal comma is converted before it is written: "12,5" reaches the file
    // as the number 12.5.
    QTest::newRow("typed number") << "main"
                                  << "SummaPayment" << QVariant(QStringLiteral("12,5")) << QVariant(12.5)
                                  << QVariant(12.5);
}

void TestStorage::roundTrip() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, readBack);
    // The file is declared before the connection and the dataset because C++ destroys locals in
    // reverse order: the dataset goes first, then the connection, and the file last.
    vdtest::TempDb db;
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("q"), &con);
    ds.setSql(QStringLiteral("select * from ") + table);
    // The query text alone does not say where edits go, so the table that post writes to is named
    // before the dataset is opened.
    ds.setUpdateTable(table);
    ds.open();
    ds.insert();
    ds.setValue(QStringLiteral("GUID"), newRecordGuid());
    ds.setValue(field, value);
    ds.post();
    // The key is kept before the dataset is closed, as both the raw query and the later locate
    // need it.
    const QString guid = ds.value(QStringLiteral("GUID")).toString();
    // Names cannot be bound as parameters, so the field and table are put into the text, the field
    // in quotes, while the GUID is bound.
    QCOMPARE(db.scalar(QStringLiteral("select \"%1\" from %2 where GUID = ?").arg(field, table), {guid}), stored);
    // Closing and opening again runs the query anew, so the comparison below sees what the file
    // holds and not the value left in the edited row.
    ds.close();
    ds.open();
    QVERIFY(ds.locate(QStringLiteral("GUID"), guid));
    QCOMPARE(ds.value(field), readBack);
}

// Stored texts written by other programs, read through a dataset.
void TestStorage::readForms_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");
    // The letter takes two bytes in UTF-8, so this row also shows that the width of 255 counts
    // characters: the expected text is 510 bytes long.
    const QString longText(300, QChar(u'ж'));
    QTest::newRow("cut to width") << "main"
                                  << "Notes" << QVariant(longText) << QVariant(longText.left(255));
    // A date that cannot be read comes back as the zero day, not as null, so the field still holds
    // a valid QDate.
    QTest::newRow("dotted date is zero") << "main"
                                         << "DatePayment" << QVariant("05.06.2013") << QVariant(QDate(1899, 12, 30));
    QTest::newRow("date drops time") << "main"
                                     << "DatePayment" << QVariant("2013-06-05 10:30:00") << QVariant(QDate(2013, 6, 5));
    // Any non-zero number reads as true, not just the 1 that the dataset itself writes; a null
    // stays null and does not become false.
    QTest::newRow("bool 2") << "clients"
                            << "IsClient" << QVariant(2) << QVariant(true);
    QTest::newRow("bool 7") << "clients"
                            << "IsClient" << QVariant(7) << QVariant(true);
    QTest::newRow("bool 0") << "clients"
                            << "IsClient" << QVariant(0) << QVariant(false);
    QTest::newRow("bool null") << "clients"
                               << "IsClient" << QVariant() << QVariant();
    // A text with a number at its start is not read as 12.5: the whole value becomes null.
    QTest::newRow("text in float") << "main"
                                   << "SummaPayment" << QVariant("12.5abc") << QVariant();
    QTest::newRow("unparsable time") << "task"
                                     << "TaskTime" << QVariant("noon") << QVariant(QTime(0, 0));
    // The value is 4294967301, that is 2^32 + 5; cutting it to 32 bits would leave 5.
    QTest::newRow("integer 64 bits") << "job_ex"
                                     << "ID_in_pellomir" << QVariant(qlonglong(1) << 32 | 5)
                                     << QVariant(qlonglong(1) << 32 | 5);
}

void TestStorage::readForms() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    vdtest::TempDb db;
    // The row goes in through the raw connection, past the conversion done by the dataset, which
    // would refuse or rewrite some of these values.
    db.raw().exec(QStringLiteral("insert into %1 (GUID, \"%2\") values ('{X}', ?)").arg(table, field), {stored});
    Database con;
    con.open(db.path());
    Dataset ds(QStringLiteral("q"), &con);
    ds.setSql(QStringLiteral("select * from ") + table);
    ds.open();
    QCOMPARE(ds.rowCount(), 1);
    QCOMPARE(ds.value(field), expected);
}

void TestStorage::convertRefusesWrongKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("given");
    QTest::addColumn<QString>("message"); // how the message starts; empty: any message
    const double inf = std::numeric_limits<double>::infinity();
    const QString outOfRange = QStringLiteral("вне допустимого диапазона: число должно быть меньше");
    QTest::newRow("float") << int(FieldKind::Float) << QVariant(QStringLiteral("сто рублей")) << QString();
    QTest::newRow("integer") << int(FieldKind::Integer) << QVariant(QStringLiteral("1.5")) << QString();
    QTest::newRow("date") << int(FieldKind::Date) << QVariant(QStringLiteral("31.02.2020")) << QString();
    QTest::newRow("time") << int(FieldKind::Time) << QVariant(QStringLiteral("25:61")) << QString();
    // Typed into a grid cell, or a computed value: no infinity or NaN is
    // stored, with the editors' wording.
    QTest::newRow("typed nan") << int(FieldKind::Float) << QVariant(QStringLiteral("nan"))
                               << QStringLiteral("Значение «nan» не является числом.");
    QTest::newRow("typed inf") << int(FieldKind::Float) << QVariant(QStringLiteral("inf"))
                               << QStringLiteral("Значение «inf» ") + outOfRange;
    // The text is recognised in spite of the spaces around it, but the message quotes it exactly
    // as typed.
    QTest::newRow("typed -inf") << int(FieldKind::Float) << QVariant(QStringLiteral(" -inf "))
                                << QStringLiteral("Значение « -inf » ") + outOfRange;
    // Infinity and NaN are refused as doubles too, not just as typed words, so a computed value
    // cannot bring them in.
    QTest::newRow("double infinity") << int(FieldKind::Float) << QVariant(-inf) << QString();
    QTest::newRow("double nan") << int(FieldKind::Float) << QVariant(std::nan("")) << QString();
}

void TestStorage::convertRefusesWrongKind() {
    QFETCH(int, kind);
    QFETCH(QVariant, given);
    QFETCH(QString, message);
    try {
        const QVariant v = convertToKind(given, FieldKind(kind), 0);
        // Reached when the conversion accepts the value; the result is printed to show what the
        // text was taken for.
        QFAIL(qPrintable(QStringLiteral("taken as ") + v.toString()));
    } catch (const Error &e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
