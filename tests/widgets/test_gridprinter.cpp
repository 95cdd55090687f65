/*
 * Prints a payments grid to PDF and checks the result through the text that pdftotext extracts
 * from it. Report builds the database, dataset and grid, and a test may change the query, columns,
 * groups or filter before it prints. Most checks then search the text, count payers or compare
 * word positions with the page margins. Where the tool is missing those tests are skipped, while
 * the page layout, the page count of a long list and the error for a bad path are still checked.
 */
#include "data/dataset.h"
#include "data/error.h"
#include "support/gridcolumns.h"
#include "support/testdb.h"
#include "widgets/core/gridformat.h"
#include "widgets/datagrid.h"
#include "widgets/gridprinter.h"

#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;
using namespace vd::ui;

namespace {

using vdtest::column;

// Payments of two lawyers, shown in a read-only payments grid.
struct Report {
    // Destroyed in reverse order: the directory with the PDFs first, then the grid, before the
    // dataset it shows.
    vdtest::TempDb db;
    Database con;
    Dataset ds{QStringLiteral("qMain"), &con};
    DataGrid grid;
    QTemporaryDir dir;
    explicit Report(int payments = 6) {
        con.open(db.path());
        // Even numbers belong to Ivanova and odd ones to Petrov, and each third payment from 0 on
        // is Due. Payment 3 is thus Payer003x, Petrov, 40, 2024-06-13, Due. The day runs from 10
        // to 29, so it keeps two digits and stays within June for any number of payments.
        for (int i = 0; i < payments; ++i)
            db.raw().exec(QStringLiteral("insert into main (GUID, ClientPayment, Lawyer, SummaPayment, DatePayment, "
                                         "StatusPayment) values (?, ?, ?, ?, ?, ?)"),
                          {newRecordGuid(), QStringLiteral("Payer%1x").arg(i, 3, 10, QLatin1Char('0')),
                           i % 2 ? QStringLiteral("Petrov") : QStringLiteral("Ivanova"), 10.0 * (i + 1),
                           QStringLiteral("2024-06-%1").arg(10 + i % 20),
                           i % 3 ? QStringLiteral("Paid") : QStringLiteral("Due")});
        ds.setSql(QStringLiteral("select * from main"));
        ds.setUpdateTable(QStringLiteral("main"));
        ds.open();
        grid.addColumn(column(QStringLiteral("g"), QStringLiteral("GUID"), QString(), 64, false, false));
        grid.addColumn(column(QStringLiteral("date"), QStringLiteral("DatePayment"), QStringLiteral("Date"), 65));
        grid.addColumn(column(QStringLiteral("payer"), QStringLiteral("ClientPayment"), QStringLiteral("Payer"), 80));
        grid.addColumn(column(QStringLiteral("lawyer"), QStringLiteral("Lawyer"), QStringLiteral("Lawyer"), 94));
        grid.addColumn(column(QStringLiteral("sum"), QStringLiteral("SummaPayment"), QStringLiteral("Amount"), 44));
        grid.addColumn(column(QStringLiteral("status"), QStringLiteral("StatusPayment"), QStringLiteral("Status"), 51));
        grid.setReadOnly(true);
        grid.setFooterSum(QStringLiteral("SummaPayment"));
        grid.setDataset(&ds);
        grid.resize(700, 400);
    }
    // The text of the PDF, or a null string when pdftotext is missing.
    QString pdfText() {
        // QSKIP returns from the function it stands in without a value, so it cannot be used here;
        // the null string lets the calling test skip itself.
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (tool.isEmpty())
            return {};
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        GridPrinter::writePdf(&grid, pdf);
        QProcess proc;
        // "-layout" keeps the columns of a line side by side, and the final "-" sends the text to
        // standard output.
        proc.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        proc.waitForFinished();
        return QString::fromUtf8(proc.readAllStandardOutput());
    }
};

// Returns the payers in the order of the text and keeps duplicates, so a row printed twice is
// noticed. The header "Payer" has no digits and does not match.
QStringList payers(const QString &text) {
    QStringList out;
    static const QRegularExpression re(QStringLiteral("Payer\\d{3}x"));
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured();
    return out;
}

} // namespace

class TestGridPrinter : public QObject {
    Q_OBJECT
private slots:
    void pageSettings();
    void printsWhatTheGridShows();
    void datesAndNamesPrintWhole();
    void printsGroupsInOrder();
    void longListsRepeatTheHeader();
    void marginsCarryNoText();
    void unwritablePathFails();
};

void TestGridPrinter::pageSettings() {
    const QPageLayout l = GridPrinter::pageLayout();
    QCOMPARE(l.pageSize().id(), QPageSize::A4);
    QCOMPARE(l.orientation(), QPageLayout::Portrait);
    // 12.7 mm is half an inch, or 36 points; marginsCarryNoText() calculates with the same width.
    QCOMPARE(l.margins(QPageLayout::Millimeter), QMarginsF(12.7, 12.7, 12.7, 12.7));
}

void TestGridPrinter::printsWhatTheGridShows() {
    Report r;
    // A narrowed query, and a column hidden through the column chooser.
    r.ds.close();
    r.ds.setSql(QStringLiteral("select * from main where Lawyer = :l"));
    r.ds.setParam(QStringLiteral("l"), QStringLiteral("Petrov"));
    r.ds.open();
    // The chooser's action is found by the column's name, and triggering it hides the visible
    // column.
    r.grid.columnChooserMenu()->findChild<QAction *>(QStringLiteral("lawyer"))->trigger();
    const QString text = r.pdfText();
    if (text.isNull())
        QSKIP("pdftotext is not installed");
    QCOMPARE(payers(text),
             QStringList({QStringLiteral("Payer001x"), QStringLiteral("Payer003x"), QStringLiteral("Payer005x")}));
    // The query selects by this name, but its column is hidden, so neither the name nor the header
    // may be printed.
    QVERIFY(!text.contains(QStringLiteral("Petrov")));
    QVERIFY(!text.contains(QStringLiteral("Lawyer")));
    QVERIFY(text.contains(QStringLiteral("Payer")));
    QVERIFY(text.contains(QStringLiteral("11.06.2024")));
    // Payments 1, 3 and 5 add up to 20 + 40 + 60 = 120. The formatted amount may contain no-break
    // spaces that come out of the PDF as plain ones, so both forms are accepted.
    QVERIFY(text.contains(formatAmount(120.0).replace(QChar(0xA0), QLatin1Char(' '))) ||
            text.contains(formatAmount(120.0)));
}

// Columns the grid shows too narrow (or a page too narrow for a long name):
// dates and amounts still print whole, and a long name runs on over more
// lines instead of being cut.
void TestGridPrinter::datesAndNamesPrintWhole() {
    Report r(2);
    const QString longName = QStringLiteral("Общество с ограниченной ответственностью «Северная строительная "
                                            "компания и партнёры» филиал в Санкт-Петербурге и Ленинградской области");
    r.db.raw().exec(QStringLiteral("insert into main (GUID, ClientPayment, Lawyer, SummaPayment, DatePayment) "
                                   "values (?, ?, 'Petrov', 1234567.89, '2026-10-21')"),
                    {newRecordGuid(), longName});
    // The row was inserted behind the dataset's back, so it has to be read again before it can
    // print.
    r.ds.refresh();
    r.grid.clearColumns();
    // Width 2 is far too narrow for a date or an amount, and the two columns of 300 compete for
    // the rest of the page.
    r.grid.addColumn(column(QStringLiteral("date"), QStringLiteral("DatePayment"), QStringLiteral("Date"), 2));
    r.grid.addColumn(column(QStringLiteral("payer"), QStringLiteral("ClientPayment"), QStringLiteral("Payer"), 300));
    r.grid.addColumn(column(QStringLiteral("lawyer"), QStringLiteral("Lawyer"), QStringLiteral("Lawyer"), 300));
    r.grid.addColumn(column(QStringLiteral("sum"), QStringLiteral("SummaPayment"), QStringLiteral("Amount"), 2));
    const QString text = r.pdfText();
    if (text.isNull())
        QSKIP("pdftotext is not installed");
    QVERIFY2(text.contains(QStringLiteral("21.10.2026")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("10.06.2024")));
    QVERIFY(text.contains(formatAmount(1234567.89).replace(QChar(0xA0), QLatin1Char(' '))) ||
            text.contains(formatAmount(1234567.89)));
    QVERIFY(!text.contains(QChar(0x2026))); // nothing elided
    // The name is spread over several lines with other cells between them, so it is looked for
    // word by word.
    for (const QString &word : longName.split(QLatin1Char(' ')))
        QVERIFY2(text.contains(word), qPrintable(word));
}

void TestGridPrinter::printsGroupsInOrder() {
    Report r;
    r.grid.groupBy(QStringLiteral("StatusPayment"));
    r.grid.setFilterText(QStringLiteral("Ivanova"));
    const QString text = r.pdfText();
    if (text.isNull())
        QSKIP("pdftotext is not installed");
    const int due = text.indexOf(QStringLiteral("Status : Due"));
    const int paid = text.indexOf(QStringLiteral("Status : Paid"));
    // indexOf() gives -1 for a missing caption; the two conditions together require both groups
    // and their order.
    QVERIFY(due >= 0 && paid > due);
    // Rows under their group, in the dataset's order: 0 due; 2, 4 paid.
    QCOMPARE(payers(text),
             QStringList({QStringLiteral("Payer000x"), QStringLiteral("Payer002x"), QStringLiteral("Payer004x")}));
    QVERIFY(text.indexOf(QStringLiteral("Payer000x")) < paid);
}

void TestGridPrinter::longListsRepeatTheHeader() {
    Report r(150);
    // Uses render() directly because its result, the number of pages, is needed below; the printer
    // therefore has to be set up here. With setFullPage() the coordinates start at the corner of
    // the paper and not at the margins.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(r.dir.filePath(QStringLiteral("long.pdf")));
    printer.setPageLayout(GridPrinter::pageLayout());
    printer.setFullPage(true);
    const int pages = GridPrinter::render(&r.grid, &printer);
    // Checked before the tool is looked up, so it also runs where pdftotext is missing.
    QVERIFY(pages >= 2);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        QSKIP("pdftotext is not installed");
    QProcess proc;
    proc.start(tool, {QStringLiteral("-layout"), printer.outputFileName(), QStringLiteral("-")});
    proc.waitForFinished();
    const QString text = QString::fromUtf8(proc.readAllStandardOutput());
    // The word occurs only in the column header, as the cells say Paid or Due, so one hit per page
    // means that the header was repeated on each.
    QCOMPARE(text.count(QStringLiteral("Status")), pages);
    QCOMPARE(payers(text).size(), 150);
}

void TestGridPrinter::marginsCarryNoText() {
    // Every word on every page lies inside the margins, where the grid is
    // drawn: the header and footer bands print nothing of their own.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        QSKIP("pdftotext is not installed");
    Report r(150);
    const QString pdf = r.dir.filePath(QStringLiteral("bands.pdf"));
    GridPrinter::writePdf(&r.grid, pdf);
    QProcess proc;
    proc.start(tool, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QVERIFY(proc.waitForFinished());
    const QString boxes = QString::fromUtf8(proc.readAllStandardOutput());
    // Matches either a page, with its height in group 1, or a word, with its top, bottom and text
    // in groups 2 to 4. Horizontal positions are matched but not captured.
    static const QRegularExpression re(
        QStringLiteral("<page width=\"[\\d.]+\" height=\"([\\d.]+)\">|"
                       "<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">([^<]*)<"));
    // In points, as in pdftotext's boxes: 12.7 / 25.4 * 72 = 36. On an A4 page about 842 high a
    // word must lie between 35.5 and 806.4, half a point being allowed for rounding.
    const double margin = 12.7 / 25.4 * 72;
    double height = 0;
    int pages = 0, words = 0;
    for (auto it = re.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Matches come in document order, so this height applies to the words that follow until
        // the next page.
        if (!m.captured(1).isEmpty()) {
            height = m.captured(1).toDouble();
            ++pages;
            continue;
        }
        ++words;
        const double top = m.captured(2).toDouble(), bottom = m.captured(3).toDouble();
        QVERIFY2(top >= margin - 0.5 && bottom <= height - margin + 0.5,
                 qPrintable(
                     QStringLiteral("\"%1\" on page %2 at %3..%4").arg(m.captured(4)).arg(pages).arg(top).arg(bottom)));
    }
    QVERIFY(pages >= 2);
    // Without this a pattern that matched no word would pass, since the loop would have checked
    // nothing.
    QVERIFY(words > 150);
}

void TestGridPrinter::unwritablePathFails() {
    Report r;
    // The failure has to reach the caller as vd::Error; returning normally or throwing another
    // type fails the test.
    QVERIFY_THROWS_EXCEPTION(vd::Error, GridPrinter::writePdf(&r.grid, QStringLiteral("/nonexistent/dir/x.pdf")));
}

QTEST_MAIN(TestGridPrinter)
#include "test_gridprinter.moc"
