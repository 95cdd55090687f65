/*
 * Exports a small ledger grid to CSV and xlsx files and reads them back to compare them with what
 * the grid shows. Each export takes its path from a queued answer to the file dialog, so the
 * answer must be queued before exportGrid() or the export action runs. The files come back as JSON
 * rows, which dataOf() turns into string lists without the leading description. Other tests cover
 * a missing file ending, cancelling, the menu action and the choice of a page's grid. The cancel
 * setting and the shown messages outlive a test and are reset in cleanup().
 */
#include "data/dataset.h"
#include "export/readback.h"
#include "support/gridcolumns.h"
#include "support/testdb.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/gridexport.h"

#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;
using namespace vd::ui;

namespace {

using vdtest::column;

// A ledger grid: a hidden key column, then date, payer, time of creation
// (a date-time), sum with a footer sum.
struct Ledger {
    // Members are built in this order and destroyed in reverse: the dataset needs the connection's
    // address, and the grid must go before the dataset it shows.
    vdtest::TempDb db;
    Database con;
    Dataset ds{QStringLiteral("qMain"), &con};
    DataGrid grid;
    Ledger() {
        con.open(db.path());
        // Each payer tests one hazard of the file formats: a leading "=", a ";" inside the text,
        // double quotes, and a leading "-". The last row also has no date, which must come out as
        // an empty cell.
        const struct {
            const char *client;
            const char *lawyer;
            double sum;
            const char *date;
        } rows[] = {
            {"=HYPERLINK(\"http://example.com\",\"нажми\")", "Иванова", 100.25, "2024-05-10"},
            {"Петров; и партнёры", "Петров", 200.5, "2024-05-11"},
            {"ООО \"Ромашка\"", "Иванова", 300.0, "2024-05-12"},
            {"-минус", "Петров", 0.1, nullptr},
        };
        // The values are bound and not pasted into the SQL, so the quotes in the names need no
        // escaping. A null date pointer becomes a null QVariant and so a NULL in the table.
        for (const auto &r : rows)
            db.raw().exec(QStringLiteral("insert into main (GUID, ClientPayment, Lawyer, SummaPayment, DatePayment) "
                                         "values (?, ?, ?, ?, ?)"),
                          {newRecordGuid(), QString::fromUtf8(r.client), QString::fromUtf8(r.lawyer), r.sum,
                           r.date ? QVariant(QString::fromLatin1(r.date)) : QVariant()});
        ds.setSql(QStringLiteral("select * from main"));
        ds.setUpdateTable(QStringLiteral("main"));
        ds.open();
        grid.addColumn(column(QStringLiteral("vGUID"), QStringLiteral("GUID"), QStringLiteral("Ключ"), 64, false));
        grid.addColumn(
            column(QStringLiteral("vDate"), QStringLiteral("DatePayment"), QStringLiteral("Дата оплаты"), 65));
        grid.addColumn(
            column(QStringLiteral("vClient"), QStringLiteral("ClientPayment"), QStringLiteral("Плательщик"), 120));
        grid.addColumn(column(QStringLiteral("vLawyer"), QStringLiteral("Lawyer"), QStringLiteral("Юрист"), 94));
        grid.addColumn(
            column(QStringLiteral("vSum"), QStringLiteral("SummaPayment"), QStringLiteral("Сумма платежа"), 44));
        grid.setReadOnly(true);
        grid.setGroupByBoxVisible(true);
        grid.setDataset(&ds);
        grid.setFooterSum(QStringLiteral("SummaPayment"));
        grid.resize(640, 300);
    }
};

// QJsonValue::toString() gives an empty string for a JSON number, so the comparisons hold only
// while the cells are read back as strings. A null cell and an empty one look the same here.
QStringList texts(const QJsonValue &row) {
    QStringList out;
    for (const QJsonValue &v : row.toArray())
        out << (v.isNull() ? QString() : v.toString());
    return out;
}

QList<QStringList> dataOf(const QJsonArray &rows) {
    QList<QStringList> out;
    for (int i = 1; i < rows.size(); ++i) // element 0 is the file's description
        out << texts(rows[i]);
    return out;
}

} // namespace

class TestGridExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { dlg::testing::setAutoAnswer(true); }
    void cleanup() {
        // Undoes the 0 set by cancelLeavesNothing(). It is done here because a failed check
        // returns from the test at once and would skip a reset at its end.
        testing::cancelExportAfterRows(-1);
        dlg::testing::takeShownMessages();
    }

    // The visible columns in display order, the rows as the grid shows them
    // (filter, sort, groups), the footer sum of the rows shown as the last
    // row; the same values in both forms.
    void rowsAsShown_data() {
        QTest::addColumn<QString>("arrangement");
        QTest::addColumn<QList<QStringList>>("csv");
        QTest::addColumn<QList<QStringList>>("xlsx");
        // The payer stands before the date because rowsAsShown() moves that column; the hidden key
        // column is missing.
        const QStringList header{QStringLiteral("Плательщик"), QStringLiteral("Дата оплаты"), QStringLiteral("Юрист"),
                                 QStringLiteral("Сумма платежа")};
        // A spreadsheet may run a CSV cell that begins with "=" as a formula, so the CSV is
        // expected to carry an apostrophe in front of it, and likewise before "-минус". The xlsx
        // text is expected unchanged.
        const QString hyperlink = QStringLiteral("=HYPERLINK(\"http://example.com\",\"нажми\")");
        // The CSV repeats the grid's wording (10.05.2024 and 100,25), while the xlsx cells read
        // back as an ISO date-time and a number with a point. The footer is 100.25 + 200.5 + 300 +
        // 0.1 = 600.85.
        QTest::newRow("every row")
            << "plain"
            << QList<QStringList>{header,
                                  {QLatin1Char('\'') + hyperlink, "10.05.2024", QStringLiteral("Иванова"), "100,25"},
                                  {QStringLiteral("Петров; и партнёры"), "11.05.2024", QStringLiteral("Петров"),
                                   "200,50"},
                                  {QStringLiteral("ООО \"Ромашка\""), "12.05.2024", QStringLiteral("Иванова"),
                                   "300,00"},
                                  {QStringLiteral("'-минус"), "", QStringLiteral("Петров"), "0,10"},
                                  {QStringLiteral("Итого"), "", "", "600,85"}}
            << QList<QStringList>{
                   header,
                   {hyperlink, "2024-05-10T00:00:00", QStringLiteral("Иванова"), "100.25"},
                   {QStringLiteral("Петров; и партнёры"), "2024-05-11T00:00:00", QStringLiteral("Петров"), "200.5"},
                   {QStringLiteral("ООО \"Ромашка\""), "2024-05-12T00:00:00", QStringLiteral("Иванова"), "300"},
                   {QStringLiteral("-минус"), "", QStringLiteral("Петров"), "0.1"},
                   {QStringLiteral("Итого"), "", "", "600.85"}};
        // The filter keeps the two rows of "Иванова", sorting puts 300 before 100.25, and the
        // footer follows the filter: 400.25.
        QTest::newRow("filtered and sorted by sum, descending")
            << "filter"
            << QList<QStringList>{header,
                                  {QStringLiteral("ООО \"Ромашка\""), "12.05.2024", QStringLiteral("Иванова"),
                                   "300,00"},
                                  {QLatin1Char('\'') + hyperlink, "10.05.2024", QStringLiteral("Иванова"), "100,25"},
                                  {QStringLiteral("Итого"), "", "", "400,25"}}
            << QList<QStringList>{
                   header,
                   {QStringLiteral("ООО \"Ромашка\""), "2024-05-12T00:00:00", QStringLiteral("Иванова"), "300"},
                   {hyperlink, "2024-05-10T00:00:00", QStringLiteral("Иванова"), "100.25"},
                   {QStringLiteral("Итого"), "", "", "400.25"}};
        // Collapsing a group drops its rows from the file but not from the total: the two rows
        // left add up to 200.6, yet the footer stays at 600.85.
        QTest::newRow("grouped by lawyer, one group collapsed")
            << "grouped"
            << QList<QStringList>{header,
                                  {QStringLiteral("Петров; и партнёры"), "11.05.2024", QStringLiteral("Петров"),
                                   "200,50"},
                                  {QStringLiteral("'-минус"), "", QStringLiteral("Петров"), "0,10"},
                                  {QStringLiteral("Итого"), "", "", "600,85"}}
            << QList<QStringList>{
                   header,
                   {QStringLiteral("Петров; и партнёры"), "2024-05-11T00:00:00", QStringLiteral("Петров"), "200.5"},
                   {QStringLiteral("-минус"), "", QStringLiteral("Петров"), "0.1"},
                   {QStringLiteral("Итого"), "", "", "600.85"}};
    }
    void rowsAsShown() {
        QFETCH(QString, arrangement);
        QFETCH(QList<QStringList>, csv);
        QFETCH(QList<QStringList>, xlsx);
        // The program runs under the desktop's locale; a Russian one must
        // not change a number in the files.
        const ScopedLocale russian("ru_RU.UTF-8");
        QVERIFY2(russian.ok(), "the locale ru_RU.UTF-8 is missing: scripts/deps generates it");
        Ledger l;
        // The payer column dragged before the date.
        QHeaderView *header = l.grid.tableView()->horizontalHeader();
        // moveSection() takes visual positions, so both column indexes go through visualIndex()
        // first; the two differ as soon as a column has been moved.
        header->moveSection(header->visualIndex(l.grid.columnIndex(QStringLiteral("vClient"))),
                            header->visualIndex(l.grid.columnIndex(QStringLiteral("vDate"))));
        if (arrangement == QLatin1String("filter")) {
            l.grid.setFilterText(QStringLiteral("Иванова"));
            l.grid.sortBy(QStringLiteral("vSum"), Qt::DescendingOrder);
        } else if (arrangement == QLatin1String("grouped")) {
            l.grid.groupBy(QStringLiteral("Lawyer"));
            l.grid.setGroupExpanded(0, false); // Иванова
        }
        QTemporaryDir dir;
        for (const QString &name : {QStringLiteral("out.csv"), QStringLiteral("out.xlsx")}) {
            const QString path = dir.filePath(name);
            // One answer for each export: the file dialog takes it in place of a user, and its
            // ending selects the format.
            dlg::testing::queueFileAnswer(path);
            QVERIFY(exportGrid(&l.grid, nullptr));
            QCOMPARE(dataOf(readBack(path)), name.endsWith(QLatin1String("csv")) ? csv : xlsx);
            if (name.endsWith(QLatin1String("xlsx")))
                QCOMPARE(unsoundNumbers(path), QStringList());
        }
        // Neither export may have shown a message, not even one that was answered automatically.
        QCOMPARE(dlg::testing::takeShownMessages(), QStringList());
    }

    // A name without an ending gets the one of the type chosen; a cancel
    // of the file dialog writes nothing.
    void fileChoice() {
        Ledger l;
        QTemporaryDir dir;
        dlg::testing::queueFileAnswer(dir.filePath(QStringLiteral("ledger")));
        QVERIFY(exportGrid(&l.grid, nullptr));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("ledger.xlsx"))));
        // An empty answer stands for a cancelled dialog.
        dlg::testing::queueFileAnswer(QString());
        QVERIFY(!exportGrid(&l.grid, nullptr));
        // Hidden files are listed too, so a temporary file left behind by either call would fail
        // the comparison.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ledger.xlsx")});
    }

    // "Отмена" on the progress bar leaves no file.
    void cancelLeavesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << "out.xlsx";
        QTest::newRow("csv") << "out.csv";
    }
    void cancelLeavesNothing() {
        QFETCH(QString, name);
        Ledger l;
        QTemporaryDir dir;
        // Set before the call, because exportGrid() returns only when the export has ended.
        testing::cancelExportAfterRows(0);
        dlg::testing::queueFileAnswer(dir.filePath(name));
        QVERIFY(!exportGrid(&l.grid, nullptr));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // The export is offered in the grid's own menus: its context menu
    // (while its window shows none of its own) and the header's.
    void offeredInTheGridsMenu() {
        Ledger l;
        QMenu *menu = l.grid.contextMenu();
        QVERIFY(menu->actions().contains(l.grid.exportAction()));
        QCOMPARE(l.grid.exportAction()->text(), QStringLiteral("Экспорт…"));
        QTemporaryDir dir;
        dlg::testing::queueFileAnswer(dir.filePath(QStringLiteral("menu.csv")));
        l.grid.exportAction()->trigger();
        // The description, the header, the four payments and the footer make seven elements. The
        // file can be read at once, since trigger() returns after the export.
        QCOMPARE(readBack(dir.filePath(QStringLiteral("menu.csv"))).size(), 1 + 1 + 4 + 1);
    }

    // The grid of a page to export: the focused one, else the first shown.
    void gridOfAPage() {
        // The page owns both grids as their parent and deletes them when it goes out of scope.
        QWidget page;
        auto *upper = new DataGrid(&page);
        auto *lower = new DataGrid(&page);
        upper->move(0, 0);
        lower->move(0, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(gridToExport(&page), upper);
        lower->tableView()->setFocus();
        // Focus may arrive only after the event loop has run, so the check is repeated until it
        // holds or times out.
        QTRY_COMPARE(gridToExport(&page), lower);
        QCOMPARE(gridToExport(nullptr), nullptr);
    }
};

QTEST_MAIN(TestGridExport)
#include "test_gridexport.moc"
