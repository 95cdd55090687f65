/*
 * Runs report windows against small ledgers in temporary databases and compares the texts, charts,
 * workbooks and PDFs they produce with figures worked out by hand. Tests build a ReportWindow on
 * an open connection, fix today's date where ages matter, call refresh() and read the table back
 * through shown(). A shared fixture and connection serve the tests that need only the common
 * ledger; tests with special data fill a TempDb of their own and open a second connection on it.
 * Dialogs are answered by hooks, so a file answer must be queued before the export that asks for
 * it.
 */
#include "bills/core/billops.h"
#include "data/dataset.h"
#include "export/readback.h"
#include "reportfixture.h"
#include "reports/reportsmenu.h"
#include "reports/reportwindow.h"
#include "widgets/dialogs.h"
#include "widgets/gridexport.h"

#include "data/database.h"

#include <QAbstractBarSeries>
#include <QAbstractItemModelTester>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

using namespace vd;
using namespace vd::reports;

namespace {

// The widest text of a view's column (in the row's own font) with a little
// of the cell's padding: what a column must hold to show every value whole.
int contentWidth(const QAbstractItemView *view, int column) {
    int w = 0;
    const QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex idx = m->index(r, column);
        // The model may give a cell its own font, as it does with the bold totals. Measuring those
        // in the view's plain font would come out too narrow.
        const QVariant font = idx.data(Qt::FontRole);
        const QFontMetrics fm(font.isValid() ? font.value<QFont>() : view->font());
        w = std::max(w, fm.horizontalAdvance(idx.data().toString()));
    }
    return w + 4;
}

// The table a window shows, as texts: captions first, then every row.
QList<QStringList> shown(const ReportWindow &w) {
    // The captions take place 0, so model row r is found at r + 1, and last() is a totals row.
    QList<QStringList> out;
    const QAbstractItemModel *m = w.tableView()->model();
    QStringList header;
    for (int c = 0; c < m->columnCount(); ++c)
        header << m->headerData(c, Qt::Horizontal).toString();
    out << header;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(r, c).data().toString();
        out << row;
    }
    return out;
}

// Gives null when no entry has exactly this text. Callers use the result at once, so they must
// name a status that was offered to the window.
QAction *statusAction(ReportWindow &w, const QString &text) {
    for (QAction *a : w.statusMenu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

const QString nbsp = QStringLiteral("\u00a0");
// Lets expected figures be typed with ordinary spaces: "1 500,00" becomes the same text with a
// no-break space, which is how the window groups thousands. Figures below a thousand have no group
// and are compared as plain literals.
QString amount(const char *text) {
    return QString::fromUtf8(text).replace(QLatin1Char(' '), nbsp);
}

} // namespace

class TestReportWindow : public QObject {
    Q_OBJECT
    ReportFixture *m_fx = nullptr;
    Database m_con;
    // The statuses offered to the windows on the shared ledger. The last one is no known payment
    // status, so it shows how the reports treat an unfamiliar text.
    QStringList m_statuses{QStringLiteral("Оплачено"), QStringLiteral("Частично оплачено"), QStringLiteral("Странный")};

private slots:
    void initTestCase() {
        // Set before any window exists, so that a message box cannot stop the run waiting for a
        // click.
        ui::dlg::testing::setAutoAnswer(true);
        m_fx = new ReportFixture;
        m_con.open(m_fx->db.path());
    }
    void cleanupTestCase() {
        // The connection is closed first because it has the fixture's database open.
        m_con.close();
        delete m_fx;
    }
    // Runs after each test and fails it if a message was shown that the test did not take. A test
    // that expects a message must therefore call takeShownMessages() itself, as menuOpensWindows
    // does.
    void cleanup() { QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList()); }

    // Revenue by lawyer: the whole ledger by months at first; the
    // statuses, the period and the periods' length at the top change it.
    void lawyersReport() {
        ReportWindow w(ReportKind::LawyerRevenue, &m_con, m_statuses);
        // Attached before the first refresh, so that the model's signals are checked through every
        // change of filter below as well.
        QAbstractItemModelTester tester(w.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        w.refresh();
        QCOMPARE(w.windowTitle(), QStringLiteral("Выручка по юристам"));
        QVERIFY(w.wholePeriodBox()->isChecked());
        QCOMPARE(shown(w).first(), (QStringList{QStringLiteral("Юрист"), "12.2023", "01.2024", "02.2024", "03.2024",
                                                "04.2024", "05.2024", QStringLiteral("Итого")}));
        // The last column is the sum of the months: 100 + 1 500 + 2 300 + 300 + 700 + 400 = 5 300.
        QCOMPARE(shown(w).last(), (QStringList{QStringLiteral("Итого"), "100,00", amount("1 500,00"),
                                               amount("2 300,00"), "300,00", "700,00", "400,00", amount("5 300,00")}));
        // A stacked bar per month, one set per lawyer.
        auto *series = qobject_cast<QStackedBarSeries *>(w.chartView()->chart()->series().value(0));
        QVERIFY(series);
        QCOMPARE(series->count(), 3);
        QCOMPARE(series->barSets()[1]->label(), QStringLiteral("Борис"));
        // Index 2 is the third month, 02.2024. The totals row must not become a set of its own,
        // hence three sets for three lawyers.
        QCOMPARE(series->barSets()[1]->at(2), 2000.0);

        w.bucketBox()->setCurrentIndex(2); // years
        // Captions, three lawyers and the totals. With years as periods the six months fold into
        // two columns, 2023 and 2024.
        QCOMPARE(shown(w).size(), 1 + 3 + 1);
        QCOMPARE(shown(w)[2], (QStringList{QStringLiteral("Борис"), "100,00", amount("2 700,00"), amount("2 800,00")}));

        // Leaving out the payments of the status "Странный".
        statusAction(w, QStringLiteral("Странный"))->setChecked(false);
        // The status took away 700: 2 700 falls to 2 000 for 2024 and the row's total from 2 800
        // to 2 100, while 2023 stays as it was.
        QCOMPARE(shown(w)[2], (QStringList{QStringLiteral("Борис"), "100,00", amount("2 000,00"), amount("2 100,00")}));

        // A period: the first quarter of 2024.
        w.wholePeriodBox()->setChecked(false);
        w.fromEdit()->setDate(QDate(2024, 1, 1));
        w.toEdit()->setDate(QDate(2024, 3, 31));
        // The quarter's months give 1 500 + 2 300 + 300 = 4 100. The status is still left out
        // here, but its 700 lies outside the quarter. Periods are still years, so the one year
        // column equals the total.
        QCOMPARE(shown(w).last(), (QStringList{QStringLiteral("Итого"), amount("4 100,00"), amount("4 100,00")}));
    }

    void clientsReport() {
        ReportWindow w(ReportKind::ClientRevenue, &m_con, m_statuses);
        w.refresh();
        QCOMPARE(w.windowTitle(), QStringLiteral("Выручка по клиентам"));
        // Clients come by falling revenue, and the share is taken of the grand total: 2 100 / 5
        // 300 = 39,62 %. The rounded shares here add up to exactly 100,00.
        QCOMPARE(shown(w),
                 (QList<QStringList>{{QStringLiteral("Клиент"), QStringLiteral("Выручка"), QStringLiteral("Доля, %")},
                                     {QStringLiteral("Гамма"), amount("2 100,00"), "39,62"},
                                     {QStringLiteral("Альфа"), amount("2 000,00"), "37,74"},
                                     {QStringLiteral("Бета"), "800,00", "15,09"},
                                     {QStringLiteral("Дельта"), "400,00", "7,55"},
                                     {QStringLiteral("Итого"), amount("5 300,00"), "100,00"}}));
        auto *pie = qobject_cast<QPieSeries *>(w.chartView()->chart()->series().value(0));
        QVERIFY(pie);
        // Four clients, four slices: the totals row is not drawn, or it would take half of the
        // pie.
        QCOMPARE(pie->count(), 4);
        QCOMPARE(pie->slices()[0]->label(), QStringLiteral("Гамма"));
    }

    void debtsReport() {
        ReportWindow w(ReportKind::Debts, &m_con, {QStringLiteral("Не оплачено"), QStringLiteral("Частично оплачено")});
        // Ages of debts are counted from this day, so it is fixed before the refresh; otherwise
        // the amounts would wander between the columns as the calendar moves on.
        w.setToday(QDate(2024, 6, 30));
        w.refresh();
        QCOMPARE(w.windowTitle(), QStringLiteral("Задолженность"));
        QCOMPARE(shown(w).first(),
                 (QStringList{QStringLiteral("Клиент"), QStringLiteral("0–30 дней"), QStringLiteral("31–60 дней"),
                              QStringLiteral("61–90 дней"), QStringLiteral("Более 90 дней"), QStringLiteral("Итого"),
                              QStringLiteral("Аванс")}));
        // The age columns add up to the debt: 50 + 200 + 600 + 800 = 1 650. The advance of 700
        // stands apart and is not taken off it.
        QCOMPARE(shown(w).last(), (QStringList{QStringLiteral("Итого"), "50,00", "200,00", "600,00", "800,00",
                                               amount("1 650,00"), "700,00"}));
        // Only the bills paid in part: what is left of Дельта's; Альфа's
        // credit stays.
        statusAction(w, QStringLiteral("Не оплачено"))->setChecked(false);
        // The caption row is compared with itself, so only the rows below it are tested here. A
        // client with no debt keeps a row as long as there is an advance to show.
        QCOMPARE(shown(w),
                 (QList<QStringList>{shown(w).first(),
                                     {QStringLiteral("Альфа"), "0,00", "0,00", "0,00", "0,00", "0,00", "700,00"},
                                     {QStringLiteral("Дельта"), "0,00", "0,00", "600,00", "0,00", "600,00", "0,00"},
                                     {QStringLiteral("Итого"), "0,00", "0,00", "600,00", "0,00", "600,00", "700,00"}}));
    }

    // Bills in dollars and in roubles, and a client who paid ahead: each
    // currency has its rows and its totals, the advance its column; the
    // chart draws the roubles alone and says so.
    void debtsInTwoCurrencies() {
        vdtest::TempDb db;
        ReportFixture::upgrade(db);
        // Волкова's bill of 10 000 is covered by the payment of 12 500 and leaves 2 500 as an
        // advance. The bill's status still says it is unpaid, so the row shows that the debt is
        // reckoned from the payments.
        ReportFixture::bill(db, QStringLiteral("Волкова"), QStringLiteral("Договор"), {2026, 12, 15}, 10000,
                            QStringLiteral("Не оплачено"));
        ReportFixture::payment(db, QStringLiteral("Анна"), {2026, 12, 10}, QStringLiteral("Оплачено"), 12500,
                               QStringLiteral("Волкова"), QStringLiteral("Договор"));
        ReportFixture::bill(db, QStringLiteral("Орлов"), QStringLiteral("Иск"), {2026, 12, 1}, 4000,
                            QStringLiteral("Не оплачено"));
        const QString usd = ReportFixture::bill(db, QStringLiteral("Орлов"), QStringLiteral("Консультация"),
                                                {2026, 11, 1}, 1000, QStringLiteral("Не оплачено"));
        // The bill is made like the others and then turned into dollars by its GUID. It has to
        // happen before the refresh, which is what reads the currency.
        db.raw().exec(QStringLiteral("update bills set BillCurrency = 'USD' where GUID = ?"), {usd});
        Database con;
        con.open(db.path());
        ReportWindow w(ReportKind::Debts, &con, billPaymentStatuses(con, {}));
        w.setToday(QDate(2026, 12, 20));
        w.refresh();
        // A currency column appears after the client, moving the amounts one place right. By 20
        // December the bill of 1 December is 19 days old and falls under 0–30; the one of 1
        // November is 49 days old and falls under 31–60.
        QCOMPARE(shown(w).mid(1), (QList<QStringList>{{QStringLiteral("Волкова"), "RUB", "0,00", "0,00", "0,00", "0,00",
                                                       "0,00", amount("2 500,00")},
                                                      {QStringLiteral("Орлов"), "RUB", amount("4 000,00"), "0,00",
                                                       "0,00", "0,00", amount("4 000,00"), "0,00"},
                                                      {QStringLiteral("Орлов"), "USD", "0,00", amount("1 000,00"),
                                                       "0,00", "0,00", amount("1 000,00"), "0,00"},
                                                      {QStringLiteral("Итого"), "RUB", amount("4 000,00"), "0,00",
                                                       "0,00", "0,00", amount("4 000,00"), amount("2 500,00")},
                                                      {QStringLiteral("Итого"), "USD", "0,00", amount("1 000,00"),
                                                       "0,00", "0,00", amount("1 000,00"), "0,00"}}));
        // Both totals rows bold.
        for (int r = 3; r <= 4; ++r)
            QVERIFY(w.model()->index(r, 0).data(Qt::FontRole).value<QFont>().bold());
        // Row 2 is Орлов's dollar row, the last before the totals, so the bold type must start
        // exactly at row 3.
        QVERIFY(!w.model()->index(2, 0).data(Qt::FontRole).value<QFont>().bold());
        QChart *chart = w.chartView()->chart();
        QCOMPARE(chart->title(), QStringLiteral("Задолженность, RUB"));
        auto *series = qobject_cast<QAbstractBarSeries *>(chart->series().value(0));
        QVERIFY(series);
        // One set per age column; the clients are the categories inside each set.
        QCOMPARE(series->barSets().size(), 4);
        QCOMPARE(series->barSets()[0]->count(), 1); // Орлов's roubles; Волкова owes nothing
        QCOMPARE(series->barSets()[0]->at(0), 4000.0);
    }

    // The three reports exported under a Russian locale, as the program runs
    // on a Russian desktop: the workbook is read by openpyxl with every
    // number whole (a decimal comma in the file's XML corrupts it).
    void exportUnderRussianLocale_data() {
        QTest::addColumn<int>("kind");
        // Where the checked figure stands in the totals row, counted from 0. For the lawyers it is
        // 7, after the name and six months; for the debts it is 6, the advance, which is 700 plus
        // the extra 0,67.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("total");
        QTest::newRow("lawyers") << int(ReportKind::LawyerRevenue) << 7 << QStringLiteral("5300.67");
        QTest::newRow("clients") << int(ReportKind::ClientRevenue) << 1 << QStringLiteral("5300.67");
        QTest::newRow("debts") << int(ReportKind::Debts) << 6 << QStringLiteral("700.67");
    }
    void exportUnderRussianLocale() {
        QFETCH(int, kind);
        QFETCH(int, column);
        QFETCH(QString, total);
        // Kopecks: a payment beyond Альфа's bill of her "Иск".
        ReportFixture::payment(m_fx->db, QStringLiteral("Анна"), {2024, 5, 2}, QStringLiteral("Оплачено"), 0.67,
                               QStringLiteral("Альфа"), QStringLiteral("Иск"));
        ReportWindow w(ReportKind(kind), &m_con, m_statuses);
        w.setToday(QDate(2024, 6, 30));
        w.refresh();
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("report.xlsx"));
        {
            const ScopedLocale russian("ru_RU.UTF-8");
            QVERIFY2(russian.ok(), "the locale ru_RU.UTF-8 is missing: scripts/deps generates it");
            ui::dlg::testing::queueFileAnswer(xlsx);
            w.exportReport();
        }
        // The ledger is shared, so the payment goes before the comparisons below: a failing
        // QCOMPARE returns from the test at once and would leave it to spoil the totals of later
        // tests.
        m_fx->db.raw().exec(QStringLiteral("delete from main where DatePayment = '2024-05-02'"));
        QCOMPARE(unsoundNumbers(xlsx), QStringList());
        const QJsonArray rows = readBack(xlsx);
        // The model's rows include the totals. The two extra rows of the sheet stand above them:
        // the captions and one more row.
        QCOMPARE(rows.size(), 1 + w.model()->rowCount() + 1);
        const QJsonArray last = rows.last().toArray();
        QCOMPARE(last[0].toString(), QStringLiteral("Итого"));
        QCOMPARE(last[column].toString(), total);
    }

    // The report's export writes the table shown; its PDF holds the table
    // and the chart; a cancelled export leaves nothing.
    void exportAndPdf() {
        ReportWindow w(ReportKind::ClientRevenue, &m_con, m_statuses);
        w.refresh();
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("clients.xlsx"));
        ui::dlg::testing::queueFileAnswer(xlsx);
        w.findChild<QPushButton *>(QStringLiteral("exportButton"))->click();
        const QJsonArray rows = readBack(xlsx);
        // Two rows above the data, four clients and the totals make seven, so the first client is
        // rows[2] and the totals are rows[6].
        QCOMPARE(rows.size(), 1 + 1 + 4 + 1);
        QCOMPARE(rows[2].toArray()[0].toString(), QStringLiteral("Гамма"));
        // Read back as a bare number: neither the grouping nor the ",00" of the window's text goes
        // into the cell.
        QCOMPARE(rows[2].toArray()[1].toString(), QStringLiteral("2100"));
        QCOMPARE(rows[6].toArray()[1].toString(), QStringLiteral("5300"));

        const QString pdf = dir.filePath(QStringLiteral("clients.pdf"));
        ui::dlg::testing::queueFileAnswer(pdf);
        w.findChild<QPushButton *>(QStringLiteral("pdfButton"))->click();
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the signature is looked at: a PDF begins with these five bytes.
        QVERIFY(f.read(5) == "%PDF-");

        ui::testing::cancelExportAfterRows(0);
        ui::dlg::testing::queueFileAnswer(dir.filePath(QStringLiteral("cancelled.csv")));
        w.exportReport();
        // The hook outlives the call, so it is switched off before the check; a failure there must
        // not leave later exports cancelled.
        ui::testing::cancelExportAfterRows(-1);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cancelled.csv"))));
    }

    // A long table runs over several pages.
    void renderPages() {
        vdtest::TempDb db;
        // All the payments go in as one transaction. It must be committed before the other
        // connection opens and reads, since uncommitted rows would not be seen there.
        db.raw().exec(QStringLiteral("BEGIN"));
        // Each payment has its own client, so the report gets 120 rows, too many for one page.
        for (int i = 0; i < 120; ++i)
            ReportFixture::payment(db, QString(), QDate(2024, 1, 1), QString(), i + 1,
                                   QStringLiteral("Клиент %1").arg(i));
        db.raw().exec(QStringLiteral("COMMIT"));
        Database con;
        con.open(db.path());
        ReportWindow w(ReportKind::ClientRevenue, &con, {});
        w.refresh();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        QVERIFY(w.render(&pdf) > 1);
    }

    // A revenue report counts the money received at first, and its header
    // names the statuses it counts; choosing another status names it too.
    void revenueCountsReceivedAtFirst() {
        const QStringList offered{QStringLiteral("Оплачено"),          QStringLiteral("Не оплачено"),
                                  QStringLiteral("Частично оплачено"), QStringLiteral("Ожидает оплаты"),
                                  QStringLiteral("Возвращено"),        QStringLiteral("Странный")};
        for (const ReportKind kind : {ReportKind::LawyerRevenue, ReportKind::ClientRevenue}) {
            ReportWindow w(kind, &m_con, offered);
            w.refresh();
            QStringList checked;
            for (QAction *a : w.statusMenu()->actions())
                if (a->isChecked())
                    checked << a->text();
            // The unpaid, awaited and returned statuses start unchecked. The unfamiliar one starts
            // checked, so money under an unknown status is not silently dropped from the revenue.
            QCOMPARE(checked, (QStringList{QStringLiteral("Оплачено"), QStringLiteral("Частично оплачено"),
                                           QStringLiteral("Странный")}));
            QVERIFY2(w.header()->text().contains(
                         QStringLiteral("учтены платежи со статусами: Оплачено, Частично оплачено, Странный")),
                     qPrintable(w.header()->text()));
            statusAction(w, QStringLiteral("Возвращено"))->setChecked(true);
            // The status chosen last appears in the middle: the header keeps the order in which
            // the statuses were offered, not the order of the clicks.
            QVERIFY(w.header()->text().contains(QStringLiteral("Частично оплачено, Возвращено, Странный")));
        }
        // The debts count every bill at first.
        ReportWindow debts(ReportKind::Debts, &m_con, {QStringLiteral("Не оплачено"), QStringLiteral("Оплачено")});
        debts.refresh();
        QVERIFY(debts.header()->text().contains(QStringLiteral("счета со статусами оплаты: Не оплачено, Оплачено")));
    }

    // "Оплата по счёту" of the December bill: the payment names its bill,
    // the November bill stays owed, and the open debts report shows it
    // without being asked; a hidden report catches up when shown again.
    void debtReportFollowsBillPayment() {
        vdtest::TempDb db;
        ReportFixture::upgrade(db);
        const QString client = QStringLiteral("Альфа"), subject = QStringLiteral("Договор");
        ReportFixture::bill(db, client, subject, {2026, 11, 1}, 2000, QStringLiteral("Не оплачено"));
        const QString december =
            ReportFixture::bill(db, client, subject, {2026, 12, 1}, 3000, QStringLiteral("Не оплачено"));
        Database con;
        con.open(db.path());
        // Declared before the window, so they are destroyed after it and the window never follows
        // a dataset that is gone.
        Dataset qMain(QStringLiteral("qMain"), &con), qBill(QStringLiteral("qBill"), &con);
        qMain.setSql(QStringLiteral("select * from \"main\""));
        qMain.setUpdateTable(QStringLiteral("main"));
        qBill.setSql(QStringLiteral("select * from \"bills\""));
        qBill.setUpdateTable(QStringLiteral("bills"));
        qMain.open();
        qBill.open();

        ReportWindow w(ReportKind::Debts, &con, billPaymentStatuses(con, {}));
        w.setToday(QDate(2026, 12, 20));
        w.followChanges({&qMain, &qBill});
        w.refresh();
        w.show();
        // The window has to be really on screen, because a hidden one only notes that it is out of
        // date and does not refresh.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Place 5 is the whole debt, after the client and four age columns; both bills are open, 2
        // 000 + 3 000.
        QCOMPARE(shown(w).last()[5], amount("5 000,00"));

        // payBill gets no GUID; it works with the record on which qBill stands, so the cursor must
        // be on the December bill first.
        QVERIFY(qBill.locate(QStringLiteral("GUID"), december));
        bills::payBill(con, qMain, qBill, QStringLiteral("Анна"), QDate(2026, 12, 10));
        QCOMPARE(db.scalar(QStringLiteral("select BillGUID from main")).toString(), december);
        // The refresh comes some time after the change, so the value is polled rather than
        // compared at once.
        QTRY_COMPARE(shown(w).last()[5], amount("2 000,00"));
        // The remaining 2 000 is the November bill, 49 days old. Had the payment gone to the
        // oldest bill, the rest would stand under 0–30 instead.
        QCOMPARE(shown(w)[1],
                 (QStringList{client, "0,00", amount("2 000,00"), "0,00", "0,00", amount("2 000,00"), "0,00"}));

        // An edit half typed is not data yet; its post is.
        w.hide();
        qBill.first();
        qBill.edit();
        qBill.setValue(QStringLiteral("BillSumma"), 2500);
        QTest::qWait(300);
        QVERIFY(w.isStale());
        qBill.post();
        // Time enough for a delayed refresh to have run, so that the unchanged figure below means
        // the hidden window held back and was not merely late.
        QTest::qWait(300);
        QCOMPARE(shown(w).last()[5], amount("2 000,00")); // hidden: not run yet
        w.show();
        QTRY_COMPARE(shown(w).last()[5], amount("2 500,00"));
        QVERIFY(!w.isStale());
    }

    // Every column of a report is seen whole beside the chart, however large
    // the amounts, and the value axis climbs in round steps.
    void everyColumnSeen() {
        vdtest::TempDb db;
        ReportFixture::upgrade(db);
        // A long name together with an amount in the billions makes the table as wide as it can be
        // expected to get; the second client keeps an ordinary figure beside it.
        ReportFixture::bill(db, QStringLiteral("Общество с ограниченной ответственностью «Северный ветер»"),
                            QStringLiteral("Договор"), {2026, 9, 1}, 1929000000.55, QStringLiteral("Не оплачено"));
        ReportFixture::bill(db, QStringLiteral("Бета"), QStringLiteral("Иск"), {2026, 12, 10}, 58500,
                            QStringLiteral("Не оплачено"));
        Database con;
        con.open(db.path());
        ReportWindow w(ReportKind::Debts, &con, billPaymentStatuses(con, {}));
        w.setToday(QDate(2026, 12, 20));
        w.refresh();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTableView *view = w.tableView();
        QHeaderView *header = view->horizontalHeader();
        int right = 0;
        for (int c = 0; c < w.model()->columnCount(); ++c) {
            // The figures whole; a long name may give up room on a narrow screen.
            int need = std::max(header->sectionSizeHint(c), contentWidth(view, c));
            if (c == 0)
                need = std::min(need, 160);
            QVERIFY2(view->columnWidth(c) >= need, qPrintable(w.model()->headerData(c, Qt::Horizontal).toString()));
            right = header->sectionViewportPosition(c) + header->sectionSize(c);
        }
        // After the loop this is the right edge of the last column. Beyond the viewport it could
        // be seen only by scrolling.
        QVERIFY2(right <= view->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(right).arg(view->viewport()->width())));
        QVERIFY(w.chartView()->width() >= 300);

        auto *axis = w.chartView()->chart()->findChild<QValueAxis *>(QStringLiteral("valueAxis"));
        QVERIFY(axis);
        QCOMPARE(axis->min(), 0.0);
        // The largest bar is about 1 929 million. Steps of 500 million reach over it after four,
        // so the axis ends at 2 000 million.
        QCOMPARE(axis->tickInterval(), 500000000.0);
        QCOMPARE(axis->max(), 2000000000.0);
        QVERIFY(w.chartView()->chart()->localizeNumbers());
        // The axis must group its digits with the same no-break space as the table's amounts.
        QCOMPARE(w.chartView()->chart()->locale().groupSeparator(), QStringLiteral("\u00a0"));
    }

    void roundAxisSteps_data() {
        QTest::addColumn<double>("largest");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("top");
        // In these rows the step is 1, 2, 2.5 or 5 times a power of ten and the axis has at most
        // five steps. For 12 000 a step of 2 000 would need six, so it is 2 500, and five of them
        // end at 12 500. A figure already on a step, such as 5 000, gets no spare step above it.
        QTest::newRow("1 929 000") << 1929000.0 << 500000.0 << 2000000.0;
        QTest::newRow("58 500") << 58500.0 << 20000.0 << 60000.0;
        QTest::newRow("a round figure itself") << 5000.0 << 1000.0 << 5000.0;
        QTest::newRow("7 277 346,36") << 7277346.36 << 2000000.0 << 8000000.0;
        QTest::newRow("12 000") << 12000.0 << 2500.0 << 12500.0;
        QTest::newRow("kopecks") << 0.4 << 0.1 << 0.4;
        // With nothing to draw the axis still runs from 0 to 1, since a step or a length of zero
        // would give no usable scale.
        QTest::newRow("nothing") << 0.0 << 1.0 << 1.0;
    }
    void roundAxisSteps() {
        QFETCH(double, largest);
        QFETCH(double, step);
        QFETCH(double, top);
        const AxisSteps s = roundAxis(largest);
        QCOMPARE(s.step, step);
        QCOMPARE(s.top, top);
        // QCOMPARE takes doubles that are nearly equal as equal, so this checks exactly that the
        // largest bar does not rise above the axis.
        QVERIFY(s.top >= largest);
    }

    // The pie's slices are told apart by colour: no two of the first ten
    // are alike, and the window gives them those colours.
    void pieSlicesApart() {
        for (int i = 0; i < 10; ++i)
            for (int j = i + 1; j < 10; ++j) {
                const QColor a = sliceColor(i), b = sliceColor(j);
                // The differences of the three channels added up, from 0 for the same colour to
                // 765 for black against white; 90 is the least allowed for a pair.
                const int distance =
                    std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                QVERIFY2(distance >= 90, qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
            }
        ReportWindow w(ReportKind::ClientRevenue, &m_con, m_statuses);
        w.refresh();
        auto *pie = qobject_cast<QPieSeries *>(w.chartView()->chart()->series().value(0));
        QVERIFY(pie);
        // Slice i takes colour i, so the distances checked above hold for the slices really drawn.
        for (int i = 0; i < pie->count(); ++i)
            QCOMPARE(pie->slices()[i]->color(), sliceColor(i));
    }

    // The menu "Отчёты" opens each report in a window of its own, once.
    void menuOpensWindows() {
        QWidget owner;
        QMenuBar bar(&owner);
        // The menu is given a function that yields the connection, not the connection itself, so
        // it can answer null, as in the last case below.
        QMenu *menu = addReportsMenu(&bar, &owner, [this] { return &m_con; });
        QCOMPARE(menu->title(), QStringLiteral("Отчёты"));
        QStringList titles;
        for (QAction *a : menu->actions()) {
            titles << a->text();
            a->trigger();
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Выручка по юристам"), QStringLiteral("Выручка по клиентам"),
                                      QStringLiteral("Задолженность")}));
        // The windows are found as children of the owner, although each is a top-level window on
        // screen.
        const auto windows = owner.findChildren<ReportWindow *>();
        QCOMPARE(windows.size(), 3);
        for (ReportWindow *w : windows) {
            QVERIFY(w->isWindow() && w->isVisible());
            QVERIFY(w->model()->rowCount() > 0);
        }
        menu->actions()[0]->trigger();
        // A second trigger of the first entry must reuse its window: the count stays at three.
        QCOMPARE(owner.findChildren<ReportWindow *>().size(), 3);

        QMenu *noDb = addReportsMenu(&bar, &owner, [] { return nullptr; });
        noDb->actions()[0]->trigger();
        // Without a connection the entry only shows this message. Taking it here also empties the
        // list that cleanup() compares with nothing.
        QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList{QStringLiteral("Нет соединения с базой данных")});
        // Deleted while the shared connection is still open. Each window leaves its parent's list
        // of children as it goes, so the owner does not delete it again.
        qDeleteAll(windows);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to be
// included after it, at the end.
QTEST_MAIN(TestReportWindow)
#include "test_reportwindow.moc"
