#include "reportfixture.h"
#include "reports/core/reportdata.h"

#include <QTest>

using namespace vd::reports;

Q_DECLARE_METATYPE(vd::reports::ReportFilter)

namespace {

using Rows = QList<QList<double>>;

QStringList statuses(std::initializer_list<const char *> names) {
    QStringList out;
    for (const char *n : names)
        out << QString::fromUtf8(n);
    return out;
}

ReportFilter filter(QDate from = {}, QDate to = {}, std::optional<QStringList> chosen = std::nullopt) {
    return ReportFilter{from, to, std::move(chosen)};
}

} // namespace

class TestReportData : public QObject {
    Q_OBJECT
private slots:
    void lawyers_data() {
        QTest::addColumn<ReportFilter>("filter");
        QTest::addColumn<int>("bucket");
        QTest::addColumn<QStringList>("lawyers");
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<Rows>("sums"); // per lawyer, then the period totals; row totals last in each
        const QStringList all{QStringLiteral("Анна"), QStringLiteral("Борис"), unnamedCaption()};
        QTest::newRow("months, whole ledger")
            << filter() << int(Bucket::Month) << all
            << QStringList{"12.2023", "01.2024", "02.2024", "03.2024", "04.2024", "05.2024"}
            << Rows{{0, 1500, 0, 250, 0, 400, 2150},
                    {100, 0, 2000, 0, 700, 0, 2800},
                    {0, 0, 300, 50, 0, 0, 350},
                    {100, 1500, 2300, 300, 700, 400, 5300}};
        QTest::newRow("quarters")
            << filter() << int(Bucket::Quarter) << all
            << QStringList{QStringLiteral("IV кв. 2023"), QStringLiteral("I кв. 2024"), QStringLiteral("II кв. 2024")}
            << Rows{{0, 1750, 400, 2150}, {100, 2000, 700, 2800}, {0, 350, 0, 350}, {100, 4100, 1100, 5300}};
        QTest::newRow("years") << filter() << int(Bucket::Year) << all << QStringList{"2023", "2024"}
                               << Rows{{0, 2150, 2150}, {100, 2700, 2800}, {0, 350, 350}, {100, 5200, 5300}};
        QTest::newRow("first quarter, paid only")
            << filter({2024, 1, 1}, {2024, 3, 31}, statuses({"Оплачено"})) << int(Bucket::Month) << all
            << QStringList{"01.2024", "02.2024", "03.2024"}
            << Rows{{1500, 0, 0, 1500}, {0, 2000, 0, 2000}, {0, 300, 50, 350}, {1500, 2300, 50, 3850}};
        QTest::newRow("the unknown status alone")
            << filter({}, {}, statuses({"Странный"})) << int(Bucket::Month) << QStringList{QStringLiteral("Борис")}
            << QStringList{"04.2024"} << Rows{{700, 700}, {700, 700}};
        QTest::newRow("no status chosen")
            << filter({}, {}, QStringList{}) << int(Bucket::Month) << QStringList{} << QStringList{} << Rows{{0}};
        QTest::newRow("bounds are inclusive")
            << filter({2024, 3, 31}, {2024, 4, 2}) << int(Bucket::Month)
            << QStringList{QStringLiteral("Борис"), unnamedCaption()} << QStringList{"03.2024", "04.2024"}
            << Rows{{0, 700, 700}, {50, 0, 50}, {50, 700, 750}};
    }
    void lawyers() {
        QFETCH(ReportFilter, filter);
        QFETCH(int, bucket);
        QFETCH(QStringList, lawyers);
        QFETCH(QStringList, periods);
        QFETCH(Rows, sums);
        ReportFixture fx;
        const LawyerRevenue r = lawyerRevenue(fx.db.raw(), filter, Bucket(bucket));
        QCOMPARE(r.lawyers, lawyers);
        QCOMPARE(r.periodCaptions, periods);
        Rows got;
        for (size_t i = 0; i < r.sums.size(); ++i) {
            got << QList<double>(r.sums[i].begin(), r.sums[i].end());
            got.back() << r.lawyerTotals[i];
        }
        got << QList<double>(r.periodTotals.begin(), r.periodTotals.end());
        got.back() << r.total;
        QCOMPARE(got, sums);
    }

    void clients_data() {
        QTest::addColumn<ReportFilter>("filter");
        QTest::addColumn<QStringList>("clients");
        QTest::addColumn<QList<double>>("sums");
        QTest::addColumn<double>("total");
        QTest::newRow("whole ledger") << filter()
                                      << QStringList{QStringLiteral("Гамма"), QStringLiteral("Альфа"),
                                                     QStringLiteral("Бета"), QStringLiteral("Дельта")}
                                      << QList<double>{2100, 2000, 800, 400} << 5300.0;
        QTest::newRow("the unknown status alone")
            << filter({}, {}, statuses({"Странный"})) << QStringList{QStringLiteral("Альфа")} << QList<double>{700}
            << 700.0;
        QTest::newRow("2024, paid or in part")
            << filter({2024, 1, 1}, {2024, 12, 31}, statuses({"Оплачено", "Частично оплачено"}))
            << QStringList{QStringLiteral("Гамма"), QStringLiteral("Альфа"), QStringLiteral("Бета"),
                           QStringLiteral("Дельта")}
            << QList<double>{2000, 1300, 800, 400} << 4500.0;
    }
    void clients() {
        QFETCH(ReportFilter, filter);
        QFETCH(QStringList, clients);
        QFETCH(QList<double>, sums);
        QFETCH(double, total);
        ReportFixture fx;
        const ClientRevenue r = clientRevenue(fx.db.raw(), filter);
        QStringList names;
        QList<double> got;
        double shares = 0;
        for (const ClientRevenueRow &row : r.rows) {
            names << row.client;
            got << row.sum;
            QCOMPARE(row.share, row.sum / total);
            shares += row.share;
        }
        QCOMPARE(names, clients);
        QCOMPARE(got, sums);
        QCOMPARE(r.total, total);
        QVERIFY(qFuzzyCompare(shares, 1.0));
    }

    void debtsByAge_data() {
        QTest::addColumn<ReportFilter>("filter");
        QTest::addColumn<QStringList>("clients");
        QTest::addColumn<Rows>("aged"); // per client, then the totals; each ends with its total
        QTest::newRow("all bills") << filter()
                                   << QStringList{QStringLiteral("Альфа"), QStringLiteral("Гамма"),
                                                  QStringLiteral("Дельта"), unnamedCaption()}
                                   << Rows{{300, 0, 0, 800, 1100},
                                           {0, 200, 0, 0, 200},
                                           {0, 0, 600, 0, 600},
                                           {50, 0, 0, 0, 50},
                                           {350, 200, 600, 800, 1950}};
        QTest::newRow("unpaid only") << filter({}, {}, statuses({"Не оплачено"}))
                                     << QStringList{QStringLiteral("Альфа")}
                                     << Rows{{300, 0, 0, 800, 1100}, {300, 0, 0, 800, 1100}};
        QTest::newRow("bills from April")
            << filter({2024, 4, 1}, {})
            << QStringList{QStringLiteral("Альфа"), QStringLiteral("Гамма"), QStringLiteral("Дельта"), unnamedCaption()}
            << Rows{{300, 0, 0, 0, 300},
                    {0, 200, 0, 0, 200},
                    {0, 0, 600, 0, 600},
                    {50, 0, 0, 0, 50},
                    {350, 200, 600, 0, 1150}};
    }
    void debtsByAge() {
        QFETCH(ReportFilter, filter);
        QFETCH(QStringList, clients);
        QFETCH(Rows, aged);
        ReportFixture fx;
        const Debts d = debts(fx.db.raw(), filter, QDate(2024, 6, 30));
        QStringList names;
        Rows got;
        for (const DebtRow &row : d.rows) {
            names << row.client;
            got << QList<double>{row.aged[0], row.aged[1], row.aged[2], row.aged[3], row.total};
        }
        got << QList<double>{d.aged[0], d.aged[1], d.aged[2], d.aged[3], d.total};
        QCOMPARE(names, clients);
        QCOMPARE(got, aged);
    }

    // The age boundaries: 30 days is still the first column, 31 the second,
    // 90 the third, 91 the last.
    void ageBoundaries_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("column");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("30") << 30 << 0;
        QTest::newRow("31") << 31 << 1;
        QTest::newRow("60") << 60 << 1;
        QTest::newRow("61") << 61 << 2;
        QTest::newRow("90") << 90 << 2;
        QTest::newRow("91") << 91 << 3;
    }
    void ageBoundaries() {
        QFETCH(int, days);
        QFETCH(int, column);
        vdtest::TempDb db;
        ReportFixture::bill(db, QStringLiteral("Эпсилон"), QStringLiteral("S"), QDate(2024, 1, 1), 10,
                            QStringLiteral("Не оплачено"));
        const Debts d = debts(db.raw(), filter(), QDate(2024, 1, 1).addDays(days));
        QCOMPARE(int(d.rows.size()), 1);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(d.rows[0].aged[i], i == column ? 10.0 : 0.0);
    }

    void statusLists() {
        ReportFixture fx;
        QCOMPARE(paymentStatuses(fx.db.raw(), statuses({"Оплачено", "Не оплачено"})),
                 statuses({"Оплачено", "Не оплачено", "Частично оплачено", "Странный"}));
        QCOMPARE(billPaymentStatuses(fx.db.raw(), statuses({"Оплачено"})),
                 statuses({"Оплачено", "Частично оплачено", "Не оплачено", "Ожидает оплаты"}));
    }
};

QTEST_GUILESS_MAIN(TestReportData)
#include "test_reportdata.moc"
