#include "export/readback.h"
#include "reportfixture.h"
#include "reports/reportsmenu.h"
#include "reports/reportwindow.h"
#include "widgets/dialogs.h"
#include "widgets/gridexport.h"

#include "data/sqlite.h"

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
#include <QMenu>
#include <QMenuBar>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;
using namespace vd::reports;

namespace {

// The table a window shows, as texts: captions first, then every row.
QList<QStringList> shown(const ReportWindow &w) {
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

QAction *statusAction(ReportWindow &w, const QString &text) {
    for (QAction *a : w.statusMenu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

const QString nbsp = QStringLiteral("\u00a0");
QString amount(const char *text) {
    return QString::fromUtf8(text).replace(QLatin1Char(' '), nbsp);
}

} // namespace

class TestReportWindow : public QObject {
    Q_OBJECT
    ReportFixture *m_fx = nullptr;
    Database m_con;
    QStringList m_statuses{QStringLiteral("Оплачено"), QStringLiteral("Частично оплачено"), QStringLiteral("Странный")};

private slots:
    void initTestCase() {
        ui::dlg::testing::setAutoAnswer(true);
        m_fx = new ReportFixture;
        m_con.open(m_fx->db.path());
    }
    void cleanupTestCase() {
        m_con.close();
        delete m_fx;
    }
    void cleanup() { QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList()); }

    // Revenue by lawyer: the whole ledger by months at first; the
    // statuses, the period and the periods' length at the top change it.
    void lawyersReport() {
        ReportWindow w(ReportKind::LawyerRevenue, &m_con, m_statuses);
        QAbstractItemModelTester tester(w.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        w.refresh();
        QCOMPARE(w.windowTitle(), QStringLiteral("Выручка по юристам"));
        QVERIFY(w.wholePeriodBox()->isChecked());
        QCOMPARE(shown(w).first(), (QStringList{QStringLiteral("Юрист"), "12.2023", "01.2024", "02.2024", "03.2024",
                                                "04.2024", "05.2024", QStringLiteral("Итого")}));
        QCOMPARE(shown(w).last(), (QStringList{QStringLiteral("Итого"), "100,00", amount("1 500,00"),
                                               amount("2 300,00"), "300,00", "700,00", "400,00", amount("5 300,00")}));
        // A stacked bar per month, one set per lawyer.
        auto *series = qobject_cast<QStackedBarSeries *>(w.chartView()->chart()->series().value(0));
        QVERIFY(series);
        QCOMPARE(series->count(), 3);
        QCOMPARE(series->barSets()[1]->label(), QStringLiteral("Борис"));
        QCOMPARE(series->barSets()[1]->at(2), 2000.0);

        w.bucketBox()->setCurrentIndex(2); // years
        QCOMPARE(shown(w).size(), 1 + 3 + 1);
        QCOMPARE(shown(w)[2], (QStringList{QStringLiteral("Борис"), "100,00", amount("2 700,00"), amount("2 800,00")}));

        // Leaving out the payments of the status "Странный".
        statusAction(w, QStringLiteral("Странный"))->setChecked(false);
        QCOMPARE(shown(w)[2], (QStringList{QStringLiteral("Борис"), "100,00", amount("2 000,00"), amount("2 100,00")}));

        // A period: the first quarter of 2024.
        w.wholePeriodBox()->setChecked(false);
        w.fromEdit()->setDate(QDate(2024, 1, 1));
        w.toEdit()->setDate(QDate(2024, 3, 31));
        QCOMPARE(shown(w).last(), (QStringList{QStringLiteral("Итого"), amount("4 100,00"), amount("4 100,00")}));
    }

    void clientsReport() {
        ReportWindow w(ReportKind::ClientRevenue, &m_con, m_statuses);
        w.refresh();
        QCOMPARE(w.windowTitle(), QStringLiteral("Выручка по клиентам"));
        QCOMPARE(shown(w),
                 (QList<QStringList>{{QStringLiteral("Клиент"), QStringLiteral("Выручка"), QStringLiteral("Доля, %")},
                                     {QStringLiteral("Гамма"), amount("2 100,00"), "39,62"},
                                     {QStringLiteral("Альфа"), amount("2 000,00"), "37,74"},
                                     {QStringLiteral("Бета"), "800,00", "15,09"},
                                     {QStringLiteral("Дельта"), "400,00", "7,55"},
                                     {QStringLiteral("Итого"), amount("5 300,00"), "100,00"}}));
        auto *pie = qobject_cast<QPieSeries *>(w.chartView()->chart()->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->count(), 4);
        QCOMPARE(pie->slices()[0]->label(), QStringLiteral("Гамма"));
    }

    void debtsReport() {
        ReportWindow w(ReportKind::Debts, &m_con, {QStringLiteral("Не оплачено"), QStringLiteral("Частично оплачено")});
        w.setToday(QDate(2024, 6, 30));
        w.refresh();
        QCOMPARE(w.windowTitle(), QStringLiteral("Задолженность"));
        QCOMPARE(shown(w).first(),
                 (QStringList{QStringLiteral("Клиент"), QStringLiteral("0–30 дней"), QStringLiteral("31–60 дней"),
                              QStringLiteral("61–90 дней"), QStringLiteral("Более 90 дней"), QStringLiteral("Итого")}));
        QCOMPARE(shown(w).last(),
                 (QStringList{QStringLiteral("Итого"), "350,00", "200,00", "600,00", "800,00", amount("1 950,00")}));
        // Only the bills paid in part: what is left of Дельта's.
        statusAction(w, QStringLiteral("Не оплачено"))->setChecked(false);
        QCOMPARE(shown(w), (QList<QStringList>{shown(w).first(),
                                               {QStringLiteral("Дельта"), "0,00", "0,00", "600,00", "0,00", "600,00"},
                                               {QStringLiteral("Итого"), "0,00", "0,00", "600,00", "0,00", "600,00"}}));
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
        QCOMPARE(rows.size(), 1 + 1 + 4 + 1);
        QCOMPARE(rows[2].toArray()[0].toString(), QStringLiteral("Гамма"));
        QCOMPARE(rows[2].toArray()[1].toString(), QStringLiteral("2100"));
        QCOMPARE(rows[6].toArray()[1].toString(), QStringLiteral("5300"));

        const QString pdf = dir.filePath(QStringLiteral("clients.pdf"));
        ui::dlg::testing::queueFileAnswer(pdf);
        w.findChild<QPushButton *>(QStringLiteral("pdfButton"))->click();
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");

        ui::testing::cancelExportAfterRows(0);
        ui::dlg::testing::queueFileAnswer(dir.filePath(QStringLiteral("cancelled.csv")));
        w.exportReport();
        ui::testing::cancelExportAfterRows(-1);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cancelled.csv"))));
    }

    // A long table runs over several pages.
    void renderPages() {
        vdtest::TempDb db;
        db.raw().exec(QStringLiteral("BEGIN"));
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

    // The menu "Отчёты" opens each report in a window of its own, once.
    void menuOpensWindows() {
        QWidget owner;
        QMenuBar bar(&owner);
        QMenu *menu = addReportsMenu(&bar, &owner, [this] { return &m_con; });
        QCOMPARE(menu->title(), QStringLiteral("Отчёты"));
        QStringList titles;
        for (QAction *a : menu->actions()) {
            titles << a->text();
            a->trigger();
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Выручка по юристам"), QStringLiteral("Выручка по клиентам"),
                                      QStringLiteral("Задолженность")}));
        const auto windows = owner.findChildren<ReportWindow *>();
        QCOMPARE(windows.size(), 3);
        for (ReportWindow *w : windows) {
            QVERIFY(w->isWindow() && w->isVisible());
            QVERIFY(w->model()->rowCount() > 0);
        }
        menu->actions()[0]->trigger();
        QCOMPARE(owner.findChildren<ReportWindow *>().size(), 3);

        QMenu *noDb = addReportsMenu(&bar, &owner, [] { return nullptr; });
        noDb->actions()[0]->trigger();
        QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList{QStringLiteral("Нет соединения с базой данных")});
        qDeleteAll(windows);
    }
};

QTEST_MAIN(TestReportWindow)
#include "test_reportwindow.moc"
