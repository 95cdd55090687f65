/*
 * Exports a small table as CSV and as XLSX and checks the result from two sides. The text helpers
 * for single cells (formula detection, neutralising, formatting, quoting) are called directly from
 * data tables. Whole files are written into a temporary folder of the test's own and read back by
 * Python through readBack(), whose first element describes the file and whose others are its rows.
 * The tests of cancelling and of failure look instead at the outcome or exception and at which
 * files remain in the folder.
 */
#include "export/core/tableexport.h"
#include "readback.h"

#include "data/error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

using namespace vd::exporting;

namespace {

// A small table with every kind of cell and the texts that trip writers up.
struct Sample {
    // Values in the column order of table(). The two read-back tests spell out these five rows in
    // their expected lists, and csvLineEnds() removes one by its index, so a row added, moved or
    // changed here has to be followed there.
    std::vector<std::vector<QVariant>> rows{
        {QStringLiteral("Иванов; сыновья"), QDate(2024, 3, 5), QTime(9, 30, 0), 1234.5, true},
        {QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), QDate(1999, 12, 31), QTime(23, 59, 59), -0.25, false},
        {QStringLiteral("+7 999 123"), QVariant(), QVariant(), 0.0, QVariant()},
        {QStringLiteral("строка 1\nстрока 2 \"в кавычках\""), QDate(2026, 1, 1), QTime(0, 0, 1), 1e6, true},
        {QStringLiteral("@SUM(A1)"), QDate(2024, 2, 29), QTime(12, 0, 0), 10.0, false},
    };
    // The value callback keeps a pointer to this Sample and reads `rows` whenever it is called, so
    // the Sample must outlive the table made from it.
    Table table() const {
        Table t;
        t.columns = {{QStringLiteral("Плательщик"), CellKind::Text, 30},
                     {QStringLiteral("Дата оплаты"), CellKind::Date, 12},
                     {QStringLiteral("Время"), CellKind::Time, 10},
                     {QStringLiteral("Сумма платежа"), CellKind::Money, 14},
                     {QStringLiteral("Закрыто"), CellKind::Boolean, 8}};
        // The count is taken now while the cells are read later, so rows have to be removed before
        // table() is called, or the callback would index past the end.
        t.rowCount = int(rows.size());
        t.value = [this](int r, int c) { return rows[size_t(r)][size_t(c)]; };
        // Counted from zero: column 3 is the money column.
        t.sumColumn = 3;
        // The total is supplied ready made and does not follow changes to `rows`: 1234.5 - 0.25 +
        // 0 + 1000000 + 10 = 1001244.25, which both read-back tests expect in the row after the
        // data.
        t.sums = {{QStringLiteral("Итого"), 1234.5 - 0.25 + 1e6 + 10}};
        return t;
    }
};

// Marks a JSON null as "<null>", so that an empty cell cannot pass for an empty text. Other
// elements must be strings, as readBack() makes them: toString() turns a JSON number into an empty
// text.
QStringList texts(const QJsonArray &row) {
    QStringList out;
    for (const QJsonValue &v : row)
        out << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return out;
}

// Hidden files are listed too, so a temporary file left behind under a name with a leading dot is
// also noticed.
QStringList filesIn(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Qt Test runs each private slot as a test, once for every row that the slot of the same name with
// "_data" supplies. The tests that write files each create their own QTemporaryDir, so no file
// carries over from one row to the next.
class TestTableExport : public QObject {
    Q_OBJECT
private slots:
    // Only the first character counts: "=", "+", "-", "@", a tab or a carriage return makes a text
    // look like a formula, while "a=b" and the empty text do not.
    void formulaTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("formula");
        QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"x\")") << true;
        QTest::newRow("plus") << QStringLiteral("+7 999") << true;
        QTest::newRow("minus") << QStringLiteral("-2+3") << true;
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << true;
        QTest::newRow("tab") << QStringLiteral("\t=1") << true;
        QTest::newRow("cr") << QStringLiteral("\r=1") << true;
        QTest::newRow("inside") << QStringLiteral("a=b") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("plain") << QStringLiteral("Иванов") << false;
    }
    void formulaTexts() {
        QFETCH(QString, text);
        QFETCH(bool, formula);
        QCOMPARE(looksLikeFormula(text), formula);
        // Neutralising puts one apostrophe in front and changes nothing else: "+7 999" becomes
        // "'+7 999", although it is only a phone number.
        QCOMPARE(neutralizeFormula(text), formula ? QLatin1Char('\'') + text : text);
        // A text cell of CSV is neutralised, a caption too; a number is not.
        QCOMPARE(csvText(text, CellKind::Text), neutralizeFormula(text));
    }

    void csvCells_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << QVariant(QDate(2024, 3, 5)) << int(CellKind::Date) << "05.03.2024";
        QTest::newRow("time") << QVariant(QTime(7, 5, 9)) << int(CellKind::Time) << "07:05:09";
        // The time is given in UTC and must come out with the same clock reading, whatever the
        // time zone of the machine running the test.
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(7, 5, 9), Qt::UTC))
                                   << int(CellKind::DateTime) << "05.03.2024 07:05:09";
        QTest::newRow("money") << QVariant(1234.5) << int(CellKind::Money) << "1234,50";
        // Money is rounded to two decimals rather than cut off: -0.255 gives -0,26, not -0,25.
        QTest::newRow("negative money") << QVariant(-0.255) << int(CellKind::Money) << "-0,26";
        QTest::newRow("money from integer") << QVariant(qlonglong(7)) << int(CellKind::Money) << "7,00";
        // A plain number keeps the decimals it has, where a money cell would be brought to two.
        QTest::newRow("number") << QVariant(0.125) << int(CellKind::Number) << "0,125";
        QTest::newRow("integer") << QVariant(qlonglong(-42)) << int(CellKind::Number) << "-42";
        QTest::newRow("boolean") << QVariant(true) << int(CellKind::Boolean) << "Да";
        QTest::newRow("boolean stored as 0") << QVariant(qlonglong(0)) << int(CellKind::Boolean) << "Нет";
        // A null stays an empty field and is not written as 0,00.
        QTest::newRow("null") << QVariant() << int(CellKind::Money) << "";
        // A value that does not fit its column's kind is written as text and so is neutralised as
        // well: "-" begins like a formula and becomes "'-".
        QTest::newRow("text in a date column") << QVariant(QStringLiteral("-")) << int(CellKind::Date) << "'-";
    }
    void csvCells() {
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QCOMPARE(csvText(value, CellKind(kind)), text);
    }

    // A field is put in quotes when it holds the separator, a quote or a line break, or starts
    // with a blank; quotes inside it are doubled. A comma alone must not cause quoting, since it
    // is the decimal sign of the amounts here.
    void csvQuoting_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "abc"
                               << "abc";
        QTest::newRow("separator") << "a;b"
                                   << "\"a;b\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed") << "a\nb"
                                   << "\"a\nb\"";
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\rb\"";
        QTest::newRow("leading blank") << " a"
                                       << "\" a\"";
        QTest::newRow("comma is no separator") << "1,5"
                                               << "1,5";
    }
    void csvQuoting() {
        QFETCH(QString, field);
        QFETCH(QString, quoted);
        QCOMPARE(csvQuote(field), quoted);
    }

    // What Python's csv module reads back is the table's values in the
    // Russian forms, the formula-looking texts kept as texts.
    void csvReadBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        Sample s;
        QCOMPARE(writeCsv(path, s.table()), Outcome::Written);
        const QJsonArray rows = readBack(path);
        // The description from readBack(), the header, five data rows and the total: 8 elements.
        QCOMPARE(rows.size(), 1 + 1 + 5 + 1);
        QCOMPARE(rows[0].toObject().value(QStringLiteral("bom")).toBool(), true);
        // readBack() compares the number of CRLFs with the number of LFs. Seven records end in
        // CRLF and the fourth data row holds one bare LF, so it finds 7 against 8.
        QCOMPARE(rows[0].toObject().value(QStringLiteral("crlf")).toBool(), false); // a memo keeps its own \n
        QCOMPARE(texts(rows[1].toArray()),
                 QStringList({QStringLiteral("Плательщик"), QStringLiteral("Дата оплаты"), QStringLiteral("Время"),
                              QStringLiteral("Сумма платежа"), QStringLiteral("Закрыто")}));
        // The apostrophe is part of the field's text as another program sees it. readBack() turns
        // empty fields into null, so the missing date, time and flag of the third row appear as
        // "<null>", while its sum of zero is a real 0,00.
        const QList<QStringList> expected{
            {QStringLiteral("Иванов; сыновья"), "05.03.2024", "09:30:00", "1234,50", QStringLiteral("Да")},
            {QStringLiteral("'=HYPERLINK(\"http://x\",\"y\")"), "31.12.1999", "23:59:59", "-0,25",
             QStringLiteral("Нет")},
            {QStringLiteral("'+7 999 123"), "<null>", "<null>", "0,00", "<null>"},
            {QStringLiteral("строка 1\nстрока 2 \"в кавычках\""), "01.01.2026", "00:00:01", "1000000,00",
             QStringLiteral("Да")},
            {QStringLiteral("'@SUM(A1)"), "29.02.2024", "12:00:00", "10,00", QStringLiteral("Нет")},
            {QStringLiteral("Итого"), "<null>", "<null>", "1001244,25", "<null>"},
        };
        // Skips the description and the header, which was compared above.
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(texts(rows[r + 2].toArray()), expected[r]);
    }

    // CRLF ends every record (checked on a table without line breaks in
    // its values).
    void csvLineEnds() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        Sample s;
        // Index 3 is the row with the line feed in its text; without it the counts of CRLF and LF
        // must agree.
        s.rows.erase(s.rows.begin() + 3);
        QCOMPARE(writeCsv(path, s.table()), Outcome::Written);
        QCOMPARE(readBack(path)[0].toObject().value(QStringLiteral("crlf")).toBool(), true);
    }

    // openpyxl reads real dates, times, numbers with the two-decimal
    // format, texts as texts (no formula), a bold frozen header and an
    // auto-filter over the data; the same whatever the locale the program
    // runs under (a Russian one writes numbers with a decimal comma).
    void xlsxReadBack_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("C") << QByteArray("C.UTF-8");
        QTest::newRow("ru_RU") << QByteArray("ru_RU.UTF-8");
    }
    void xlsxReadBack() {
        QFETCH(QByteArray, locale);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.xlsx"));
        Sample s;
        {
            // Lives only for this block, so the locale is in force while the workbook is written
            // and is set back before Python reads it. The check of LC_NUMERIC has to stay inside
            // the block, because the destructor restores the earlier locale.
            const ScopedLocale under(locale.constData());
            QVERIFY2(under.ok(), "the locale is missing: scripts/deps generates it");
            QCOMPARE(writeXlsx(path, s.table()), Outcome::Written);
            // The caller's locale is left as it was.
            QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), locale);
        }
        // Looks at the raw XML, including column widths and page margins, which readBack() does
        // not return. A file that is no workbook fails here too, as it yields "<unreadable>"
        // instead of an empty list.
        QCOMPARE(unsoundNumbers(path), QStringList());
        const QJsonArray rows = readBack(path);
        QCOMPARE(rows.size(), 1 + 1 + 5 + 1);
        const QJsonObject meta = rows[0].toObject();
        QCOMPARE(meta.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
        // The header and five data rows. The total stands in row 7, outside the range, so
        // filtering leaves it alone.
        QCOMPARE(meta.value(QStringLiteral("filter")).toString(), QStringLiteral("A1:E6"));
        for (const QJsonValue &b : meta.value(QStringLiteral("bold")).toArray())
            QCOMPARE(b.toBool(), true);
        // This list starts at the sheet's second row: formats[0] is the first data row and
        // formats[5] the total, which must have the money format as well.
        const QJsonArray formats = meta.value(QStringLiteral("formats")).toArray();
        QCOMPARE(formats[0].toArray()[1].toString(), QStringLiteral("dd.mm.yyyy"));
        QCOMPARE(formats[0].toArray()[2].toString(), QStringLiteral("hh:mm:ss"));
        QCOMPARE(formats[0].toArray()[3].toString(), QStringLiteral("#,##0.00"));
        QCOMPARE(formats[5].toArray()[3].toString(), QStringLiteral("#,##0.00"));
        // Text cells are strings ("s"), never formulas ("f").
        for (const QJsonValue &row : meta.value(QStringLiteral("types")).toArray())
            QCOMPARE(row.toArray()[0].toString(), QStringLiteral("s"));

        // Unlike in CSV, the texts carry no apostrophe, because a string cell is not evaluated.
        // Dates come back from openpyxl as date-times at midnight, and whole amounts as integers,
        // hence "1000000" and "0" without decimals.
        const QList<QStringList> expected{
            {QStringLiteral("Плательщик"), QStringLiteral("Дата оплаты"), QStringLiteral("Время"),
             QStringLiteral("Сумма платежа"), QStringLiteral("Закрыто")},
            {QStringLiteral("Иванов; сыновья"), "2024-03-05T00:00:00", "09:30:00", "1234.5", "TRUE"},
            {QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), "1999-12-31T00:00:00", "23:59:59", "-0.25", "FALSE"},
            {QStringLiteral("+7 999 123"), "<null>", "<null>", "0", "<null>"},
            {QStringLiteral("строка 1\nстрока 2 \"в кавычках\""), "2026-01-01T00:00:00", "00:00:01", "1000000", "TRUE"},
            {QStringLiteral("@SUM(A1)"), "2024-02-29T00:00:00", "12:00:00", "10", "FALSE"},
            {QStringLiteral("Итого"), "<null>", "<null>", "1001244.25", "<null>"},
        };
        // The header is part of the expected list here, so only the description is skipped.
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(texts(rows[r + 1].toArray()), expected[r]);
    }

    // A cancel during the rows, or a failure, leaves neither the file nor
    // a temporary one, and an existing file as it was.
    void cancelLeavesNothing_data() {
        QTest::addColumn<bool>("xlsx");
        QTest::addColumn<bool>("existing");
        QTest::newRow("csv") << false << false;
        QTest::newRow("xlsx") << true << false;
        QTest::newRow("csv over a file") << false << true;
        QTest::newRow("xlsx over a file") << true << true;
    }
    void cancelLeavesNothing() {
        QFETCH(bool, xlsx);
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString path = dir.filePath(xlsx ? QStringLiteral("out.xlsx") : QStringLiteral("out.csv"));
        // The file object ends with this block, which flushes and closes it before the export
        // begins.
        if (existing) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // Three progress steps' worth of rows, so that the callback is reached a second time while
        // rows are still being written.
        std::vector<QVariant> values(kProgressStep * 3, QStringLiteral("значение"));
        Table t;
        t.columns = {{QStringLiteral("A"), CellKind::Text, 10}};
        t.rowCount = int(values.size());
        t.value = [&](int r, int) { return values[size_t(r)]; };
        int calls = 0;
        // Lets the first call continue and refuses the second. A count of exactly 2 afterwards
        // shows that the writer does not call again once it has been refused.
        const auto cancelOnSecond = [&](int done, int total) {
            // QVERIFY contains a bare return, which does not compile in a lambda returning bool,
            // so it gets a void lambda of its own. A failure is recorded but does not stop the
            // callback.
            [&] { QVERIFY(done <= total); }();
            return ++calls < 2;
        };
        const Outcome outcome = xlsx ? writeXlsx(path, t, cancelOnSecond) : writeCsv(path, t, cancelOnSecond);
        QCOMPARE(outcome, Outcome::Cancelled);
        QCOMPARE(calls, 2);
        // With an existing file its name must be the only one left; otherwise the folder must be
        // empty.
        QCOMPARE(filesIn(dir.path()), existing ? QStringList{QFileInfo(path).fileName()} : QStringList{});
        if (existing) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
        }
    }

    void failureThrows_data() {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("csv") << false;
        QTest::newRow("xlsx") << true;
    }
    void failureThrows() {
        QFETCH(bool, xlsx);
        QTemporaryDir dir;
        // The folder "missing" is never created, so the file cannot be opened for writing.
        const QString path = dir.filePath(QStringLiteral("missing/out.") + (xlsx ? "xlsx" : "csv"));
        Sample s;
        QVERIFY_THROWS_EXCEPTION(vd::Error, xlsx ? writeXlsx(path, s.table()) : writeCsv(path, s.table()));
        QCOMPARE(filesIn(dir.path()), QStringList{});
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestTableExport)
#include "test_tableexport.moc"
