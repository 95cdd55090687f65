/*
 * Checks the figures behind the reports: revenue by lawyer and by client, debts by age, and the
 * lists of statuses offered as filters. The revenue and age tables run on the ledger of
 * ReportFixture, built anew for each data row, and other tests enter a few rows of their own. The
 * cases that set payments against bills run on a file database and on a server, which
 * debtsDatabase opens on first use and keeps; each pass empties both tables before it enters its
 * rows. Expected sums are worked out by hand, so a change to the fixture's payments or bills means
 * working them out again.
 */
#include "reportfixture.h"
#include "reports/core/reportdata.h"
#include "support/pgserver.h"

#include "data/error.h"

#include <QTest>

#include <algorithm>
#include <map>
#include <memory>

using namespace vd::reports;

// Lets QTest carry the type in a data column. The macro has to stand outside any namespace and
// before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(vd::reports::ReportFilter)

namespace {

// A row of a debts case: a bill, or a payment of the bill named (made by
// "Оплата по счёту"), of a bill no longer there, or of no bill (a ledger
// payment of the same client and subject).
struct DebtEntry {
    // A Bill goes to the bills table and the other kinds to main. They differ in the bill GUID
    // stored: that of the named bill, one that no bill has, or NULL.
    enum Kind { Bill, ByBill, ByMissingBill, Ledger } kind;
    QString bill; // "N" (November), "D" (December) or "U" (in dollars): the bill made or paid
    // An invalid date is stored as NULL, which is how a case makes an undated payment.
    QDate date;
    double sum = 0;
    QString status; // the bill's payment status, the payment's status
    // Bills and payments share this subject unless a case says otherwise. It is what ties a ledger
    // payment to a bill, since every entry has the same client.
    QString subject = QStringLiteral("Договор");
    // With this default a bill counts as a debt; the draft and cancelled cases replace it.
    QString billStatus = QStringLiteral("Выставлен");
    QString currency = QStringLiteral("RUB");
};
using DebtEntries = std::vector<DebtEntry>;

} // namespace

// The alias lives in the unnamed namespace, which is closed and opened again around the macro
// because the macro must be at global scope.
Q_DECLARE_METATYPE(DebtEntries)

namespace {

using Rows = QList<QList<double>>;

QStringList statuses(std::initializer_list<const char *> names) {
    QStringList out;
    for (const char *n : names)
        out << QString::fromUtf8(n);
    return out;
}

// No list and an empty list are different filters: without a list every status counts, while an
// empty list lets nothing through. An empty date leaves that end of the period open.
ReportFilter filter(QDate from = {}, QDate to = {}, std::optional<QStringList> chosen = std::nullopt) {
    return ReportFilter{from, to, std::move(chosen)};
}

} // namespace

class TestReportData : public QObject {
    Q_OBJECT
    // One database per engine for the debt cases, made as the tool makes
    // it (created, then every upgrade step), emptied between cases.
    std::unique_ptr<vdtest::TempDb> m_file;
    // Declared before m_serverDb, so the connection is destroyed before the server even if
    // cleanupTestCase has not run.
    std::unique_ptr<vdtest::PgServer> m_server;
    vd::Database m_serverDb;

    // Returns the database for the engine, making it on the first call. Rows of earlier cases may
    // still be in it, so the caller has to empty the tables.
    vd::Database &debtsDatabase(const QString &engine) {
        if (engine == QLatin1String("file")) {
            if (!m_file) {
                m_file = std::make_unique<vdtest::TempDb>();
                ReportFixture::upgrade(*m_file);
            }
            return m_file->raw();
        }
        // The server object is kept even when it failed to start. Later rows then skip a new start
        // and meet the same stored error below.
        if (!m_server) {
            m_server = std::make_unique<vdtest::PgServer>();
            if (m_server->error().isEmpty())
                m_serverDb.open(m_server->createPracticeDatabase(QStringLiteral("debts")));
        }
        // Stands outside the block above so that each server row fails with the reason, not only
        // the first one.
        if (!m_server->error().isEmpty())
            throw vd::Error(m_server->error());
        return m_serverDb;
    }

private slots:
    // The connection is closed first, while its server is still running.
    void cleanupTestCase() {
        m_serverDb.close();
        m_server.reset();
    }
    void lawyers_data() {
        QTest::addColumn<ReportFilter>("filter");
        // Bucket is not declared as a metatype here, so it travels as an int and is cast back in
        // the test.
        QTest::addColumn<int>("bucket");
        QTest::addColumn<QStringList>("lawyers");
        QTest::addColumn<QStringList>("periods");
        QTest::addColumn<Rows>("sums"); // per lawyer, then the period totals; row totals last in each
        // Payments without a lawyer share one row at the end, whether the name is empty or NULL:
        // the 300 and the 50 of the fixture make its 350.
        const QStringList all{QStringLiteral("Анна"), QStringLiteral("Борис"), unnamedCaption()};
        QTest::newRow("months, whole ledger")
            << filter() << int(Bucket::Month) << all
            << QStringList{"12.2023", "01.2024", "02.2024", "03.2024", "04.2024", "05.2024"}
            << Rows{{0, 1500, 0, 250, 0, 400, 2150},
                    {100, 0, 2000, 0, 700, 0, 2800},
                    {0, 0, 300, 50, 0, 0, 350},
                    {100, 1500, 2300, 300, 700, 400, 5300}};
        // Анна's first quarter is 1500 + 0 + 250 = 1750, and with 2000 and 350 from the others the
        // column comes to 4100. December 2023 stays apart as a quarter of another year.
        QTest::newRow("quarters")
            << filter() << int(Bucket::Quarter) << all
            << QStringList{QStringLiteral("IV кв. 2023"), QStringLiteral("I кв. 2024"), QStringLiteral("II кв. 2024")}
            << Rows{{0, 1750, 400, 2150}, {100, 2000, 700, 2800}, {0, 350, 0, 350}, {100, 4100, 1100, 5300}};
        QTest::newRow("years") << filter() << int(Bucket::Year) << all << QStringList{"2023", "2024"}
                               << Rows{{0, 2150, 2150}, {100, 2700, 2800}, {0, 350, 350}, {100, 5200, 5300}};
        // Анна's 250 in March was paid only in part and drops out, but March keeps its column
        // because of the 50 without a lawyer.
        QTest::newRow("first quarter, paid only")
            << filter({2024, 1, 1}, {2024, 3, 31}, statuses({"Оплачено"})) << int(Bucket::Month) << all
            << QStringList{"01.2024", "02.2024", "03.2024"}
            << Rows{{1500, 0, 0, 1500}, {0, 2000, 0, 2000}, {0, 300, 50, 350}, {1500, 2300, 50, 3850}};
        QTest::newRow("the unknown status alone")
            << filter({}, {}, statuses({"Странный"})) << int(Bucket::Month) << QStringList{QStringLiteral("Борис")}
            << QStringList{"04.2024"} << Rows{{700, 700}, {700, 700}};
        // With no lawyers and no periods the table shrinks to its last row, which holds nothing
        // but the grand total of 0.
        QTest::newRow("no status chosen")
            << filter({}, {}, QStringList{}) << int(Bucket::Month) << QStringList{} << QStringList{} << Rows{{0}};
        // The fixture has a payment on each bound, 50 on 31.03 and 700 on 02.04; leaving out
        // either end would lose a row and a column.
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
        // Flattens the result into the layout of the expected table: each lawyer's sums with the
        // lawyer's total appended, then the period totals ending in the grand total. sums and
        // lawyerTotals run in parallel.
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
        // Rows come with the largest sum first. Альфа's 2000 is 1000 + 250 + 50 + 700, which puts
        // her just behind Гамма's 2000 + 100.
        QTest::newRow("whole ledger") << filter()
                                      << QStringList{QStringLiteral("Гамма"), QStringLiteral("Альфа"),
                                                     QStringLiteral("Бета"), QStringLiteral("Дельта")}
                                      << QList<double>{2100, 2000, 800, 400} << 5300.0;
        QTest::newRow("the unknown status alone")
            << filter({}, {}, statuses({"Странный"})) << QStringList{QStringLiteral("Альфа")} << QList<double>{700}
            << 700.0;
        // The dates take 100 of December 2023 from Гамма, and the statuses take the 700 of unknown
        // status from Альфа, leaving 1300.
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
            // A share is a fraction of the whole, so 2100 of 5300 is about 0.396. The expected
            // total divides here, so a data row with a total of zero would not fit this test.
            QCOMPARE(row.share, row.sum / total);
            shares += row.share;
        }
        QCOMPARE(names, clients);
        QCOMPARE(got, sums);
        QCOMPARE(r.total, total);
        // The quotients are rounded one by one, so their sum may miss 1 by a last digit.
        QVERIFY(qFuzzyCompare(shares, 1.0));
    }

    void debtsByAge_data() {
        QTest::addColumn<ReportFilter>("filter");
        QTest::addColumn<QStringList>("clients");
        QTest::addColumn<Rows>("aged"); // per client, then the totals; each ends with its total
        // Альфа's payment of 10.01 pays her "Иск" bill of 15.06 and leaves
        // 700 of credit, shown whatever the filter.
        QTest::newRow("all bills") << filter()
                                   << QStringList{QStringLiteral("Альфа"), QStringLiteral("Гамма"),
                                                  QStringLiteral("Дельта"), unnamedCaption()}
                                   << Rows{{0, 0, 0, 800, 800},
                                           {0, 200, 0, 0, 200},
                                           {0, 0, 600, 0, 600},
                                           {50, 0, 0, 0, 50},
                                           {50, 200, 600, 800, 1650}};
        // Альфа has two unpaid bills, but "Иск" is covered by her payment, so only the 800
        // remains. The bills of the other clients have other payment statuses.
        QTest::newRow("unpaid only") << filter({}, {}, statuses({"Не оплачено"}))
                                     << QStringList{QStringLiteral("Альфа")}
                                     << Rows{{0, 0, 0, 800, 800}, {0, 0, 0, 800, 800}};
        // Her bill of 05.01 falls outside the period, which leaves Альфа no debt. She keeps a row
        // of zeros because the row also carries her credit.
        QTest::newRow("bills from April")
            << filter({2024, 4, 1}, {})
            << QStringList{QStringLiteral("Альфа"), QStringLiteral("Гамма"), QStringLiteral("Дельта"), unnamedCaption()}
            << Rows{{0, 0, 0, 0, 0},
                    {0, 200, 0, 0, 200},
                    {0, 0, 600, 0, 600},
                    {50, 0, 0, 0, 50},
                    {50, 200, 600, 0, 850}};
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
        // All the fixture's bills are in roubles, so there is one total.
        QCOMPARE(int(d.totals.size()), 1);
        const DebtRow &t = d.totals[0];
        got << QList<double>{t.aged[0], t.aged[1], t.aged[2], t.aged[3], t.total};
        QCOMPARE(names, clients);
        QCOMPARE(got, aged);
        QCOMPARE(t.credit, 700.0);
        // Альфа comes first in every case above, so her credit can be read from the first row.
        QCOMPARE(d.rows[0].credit, 700.0);
    }

    // A client with a November and a December bill for the same subject
    // (and, in some cases, a bill in dollars of 05.12): what each still owes
    // on 20.12.2026 (November's in 31–60 days, December's and the dollars'
    // in 0–30) and the client's credit, whatever the order the bills and
    // payments were entered in, on a file and on a server.
    void debtsSetAgainstBills_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<DebtEntries>("entries");
        QTest::addColumn<double>("november");
        QTest::addColumn<double>("december");
        QTest::addColumn<double>("credit");
        QTest::addColumn<double>("dollars");
        // On 20.12.2026 this bill is 49 days old, the December one 19 and the dollar one 15. The
        // first two therefore land in different columns, which lets the test tell them apart in
        // the result.
        const DebtEntry n{DebtEntry::Bill, QStringLiteral("N"), {2026, 11, 1}, 2000, QStringLiteral("Не оплачено")};
        const DebtEntry d{DebtEntry::Bill, QStringLiteral("D"), {2026, 12, 1}, 3000, QStringLiteral("Не оплачено")};
        DebtEntry u{DebtEntry::Bill, QStringLiteral("U"), {2026, 12, 5}, 1000, QStringLiteral("Не оплачено")};
        u.currency = QStringLiteral("USD");
        const QString paid = QStringLiteral("Оплачено");
        // Takes the entry by value, so the shared n and d stay as they are for the other cases. It
        // sets any bill status, "Отменён" as well as "Черновик".
        auto draft = [](DebtEntry e, const char *status) {
            e.billStatus = QString::fromUtf8(status);
            return e;
        };
        // The numbers are what should be left once the payments are set against the bills: the
        // rest of each rouble bill, the client's rouble credit, and the rest of the dollar bill.
        // Zero also stands for a bill that the case does not have.
        struct Case {
            const char *name;
            DebtEntries entries;
            double november, december, credit, dollars;
        };
        // A payment made by a bill goes to that bill first and only the excess moves on: 3500 for
        // December's 3000 leaves 500, which cuts November from 2000 to 1500. Ledger money goes to
        // the oldest bill first, so 4000 clears November's 2000 and leaves December 1000; 6000
        // against 5000 of bills leaves a credit of 1000. Currencies stay apart: of 2500 roubles,
        // 2000 pay November and 500 become credit while the dollar bill still stands at 1000.
        // Roubles entered by the dollar bill itself settle it whole, with no excess for November.
        const Case cases[] = {
            {"the December bill paid by bill leaves November's debt",
             {n, d, {DebtEntry::ByBill, QStringLiteral("D"), {2026, 12, 10}, 3000, paid}},
             2000,
             0,
             0,
             0},
            {"a ledger payment pays the oldest bill first",
             {n, d, {DebtEntry::Ledger, {}, {2026, 12, 15}, 2500, paid}},
             0,
             2500,
             0,
             0},
            {"two ledger payments, the later one first in the ledger",
             {{DebtEntry::Ledger, {}, {2026, 12, 18}, 1000, paid},
              n,
              d,
              {DebtEntry::Ledger, {}, {2026, 11, 20}, 1500, paid}},
             0,
             2500,
             0,
             0},
            {"each rouble once: a bill's own payment and a ledger payment",
             {n,
              d,
              {DebtEntry::ByBill, QStringLiteral("D"), {2026, 12, 10}, 3000, paid},
              {DebtEntry::Ledger, {}, {2026, 12, 12}, 1500, paid}},
             500,
             0,
             0,
             0},
            {"a bill's overpayment pays the oldest other bill",
             {n, d, {DebtEntry::ByBill, QStringLiteral("D"), {2026, 12, 10}, 3500, paid}},
             1500,
             0,
             0,
             0},
            {"a payment made before its bill pays it",
             {n, d, {DebtEntry::Ledger, {}, {2026, 11, 15}, 2500, paid}},
             0,
             2500,
             0,
             0},
            {"an advance before every bill pays them when they come",
             {n, d, {DebtEntry::Ledger, {}, {2026, 10, 15}, 4000, paid}},
             0,
             1000,
             0,
             0},
            {"an undated payment counts", {n, d, {DebtEntry::Ledger, {}, {}, 2500, paid}}, 0, 2500, 0, 0},
            {"money beyond the bills is a credit",
             {n, d, {DebtEntry::Ledger, {}, {2026, 12, 15}, 6000, paid}},
             0,
             0,
             1000,
             0},
            {"money not received pays nothing",
             {n,
              d,
              {DebtEntry::Ledger, {}, {2026, 12, 15}, 2000, QStringLiteral("Ожидает оплаты")},
              {DebtEntry::ByBill, QStringLiteral("N"), {2026, 12, 15}, 2000, QStringLiteral("Возвращено")}},
             2000,
             3000,
             0,
             0},
            {"another subject's payment pays nothing",
             {n, d, {DebtEntry::Ledger, {}, {2026, 12, 15}, 2000, paid, QStringLiteral("Иск")}},
             2000,
             3000,
             0,
             0},
            {"a bill marked paid takes nothing",
             {{DebtEntry::Bill, QStringLiteral("N"), {2026, 11, 1}, 2000, paid},
              d,
              {DebtEntry::Ledger, {}, {2026, 12, 15}, 2000, paid}},
             0,
             1000,
             0,
             0},
            {"a draft is no debt and takes nothing",
             {draft(n, "Черновик"), d, {DebtEntry::Ledger, {}, {2026, 12, 15}, 2000, paid}},
             0,
             1000,
             0,
             0},
            {"a cancelled bill is no debt", {draft(n, "Отменён"), d}, 0, 3000, 0, 0},
            {"an advance with only a draft is a credit",
             {draft(d, "Черновик"), {DebtEntry::Ledger, {}, {2026, 12, 15}, 1200, paid}},
             0,
             0,
             1200,
             0},
            {"a payment of a deleted bill counts as a ledger payment",
             {n, d, {DebtEntry::ByMissingBill, {}, {2026, 12, 10}, 1000, paid}},
             1000,
             3000,
             0,
             0},
            {"kopecks: three payments of a third",
             {{DebtEntry::Bill, QStringLiteral("N"), {2026, 11, 1}, 100, {}},
              d,
              {DebtEntry::Ledger, {}, {2026, 11, 2}, 33.33, paid},
              {DebtEntry::Ledger, {}, {2026, 11, 3}, 33.33, paid},
              {DebtEntry::Ledger, {}, {2026, 11, 4}, 33.34, paid}},
             0,
             3000,
             0,
             0},
            {"roubles never pay a bill in dollars",
             {n, u, {DebtEntry::Ledger, {}, {2026, 12, 15}, 2500, paid}},
             0,
             0,
             500,
             1000},
            {"the roubles received for a bill in dollars pay it whole",
             {n, u, {DebtEntry::ByBill, QStringLiteral("U"), {2026, 12, 15}, 95000, paid}},
             2000,
             0,
             0,
             0},
        };
        // Runs each case once per engine and puts the engine into the row name, so a failure shows
        // where it happened.
        for (const char *engine : {"file", "server"})
            for (const Case &c : cases)
                QTest::addRow("%s: %s", engine, c.name)
                    << QString::fromLatin1(engine) << c.entries << c.november << c.december << c.credit << c.dollars;
    }
    void debtsSetAgainstBills() {
        QFETCH(QString, engine);
        QFETCH(DebtEntries, entries);
        QFETCH(double, november);
        QFETCH(double, december);
        QFETCH(double, credit);
        QFETCH(double, dollars);
        vd::Database &db = debtsDatabase(engine);
        // The same entries are put in forwards and then backwards, and both passes must give the
        // same result: the outcome may depend on dates but not on the order of entry.
        for (const bool reversed : {false, true}) {
            // The database outlives the case, so rows of the earlier pass or case would add to
            // this one's sums.
            db.exec(QStringLiteral("DELETE FROM \"main\""));
            db.exec(QStringLiteral("DELETE FROM \"bills\""));
            const QString client = QStringLiteral("Альфа");
            DebtEntries order = entries;
            if (reversed)
                std::reverse(order.begin(), order.end());
            // Bills get their GUIDs as they are made; payments of a bill
            // entered before it name it by the GUID it will have.
            std::map<QString, QString> guids{{QStringLiteral("N"), vd::newRecordGuid()},
                                             {QStringLiteral("D"), vd::newRecordGuid()},
                                             {QStringLiteral("U"), vd::newRecordGuid()}};
            for (const DebtEntry &e : order) {
                const QVariant date = e.date.isValid() ? QVariant(vd::formatStoredDate(e.date)) : QVariant();
                if (e.kind == DebtEntry::Bill) {
                    // All bills get the same creation time, so that column cannot tell which of
                    // them was entered first.
                    db.exec(
                        QStringLiteral("INSERT INTO \"bills\" (\"GUID\", \"Client\", \"BillSubject\", \"BillDate\", "
                                       "\"BillSumma\", \"BillStatusPayment\", \"BillStatus\", \"BillCurrency\", "
                                       "\"DateTimeCreate\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {guids[e.bill], client, e.subject, date, e.sum, ReportFixture::orNull(e.status), e.billStatus,
                         e.currency, QStringLiteral("2026-12-20 10:00:00")});
                    continue;
                }
                // The fresh GUID matches no bill, just as if the bill had been deleted after its
                // payment was made. Such money must be treated like a ledger payment and not be
                // lost.
                const QVariant link = e.kind == DebtEntry::ByBill          ? QVariant(guids[e.bill])
                                      : e.kind == DebtEntry::ByMissingBill ? QVariant(vd::newRecordGuid())
                                                                           : QVariant();
                db.exec(QStringLiteral("INSERT INTO \"main\" (\"GUID\", \"ClientPayment\", \"SubjectPayment\", "
                                       "\"DatePayment\", \"SummaPayment\", \"StatusPayment\", \"BillGUID\") "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {vd::newRecordGuid(), client, e.subject, date, e.sum, e.status, link});
            }
            const Debts d = debts(db, filter(), QDate(2026, 12, 20));
            // These stay at zero when there is no row in a currency, which is what the cases
            // expect of a settled or missing bill.
            double owed[2] = {0, 0}, got = 0, usd = 0;
            for (const DebtRow &r : d.rows) {
                QCOMPARE(r.client, client);
                if (r.currency == QLatin1String("RUB")) {
                    // November's bill is in the 31–60 column and December's in the 0–30 one, hence
                    // the crossed indexes.
                    owed[0] = r.aged[1];
                    owed[1] = r.aged[0];
                    got = r.credit;
                    // Adds only the first two columns, so a debt wrongly placed in an older one
                    // would show up as a difference.
                    QCOMPARE(r.total, r.aged[0] + r.aged[1]);
                } else {
                    QCOMPARE(r.currency, QStringLiteral("USD"));
                    // Money is received in roubles, so a dollar row never carries a credit.
                    QCOMPARE(r.credit, 0.0);
                    usd = r.total;
                }
            }
            // qFuzzyCompare works relative to the size of its arguments and is of no use against
            // zero, so both sides are moved up by 1. That also lets through a tiny remainder such
            // as 33.33 + 33.33 + 33.34 against 100 may leave.
            const auto same = [](double a, double b) { return qFuzzyCompare(1 + a, 1 + b); };
            QVERIFY2(same(owed[0], november) && same(owed[1], december) && same(got, credit) && same(usd, dollars),
                     qPrintable(QStringLiteral("%1 order: November %2, December %3, credit %4, dollars %5")
                                    .arg(reversed ? QStringLiteral("reversed") : QStringLiteral("given"))
                                    .arg(owed[0])
                                    .arg(owed[1])
                                    .arg(got)
                                    .arg(usd)));
            // A total per currency, roubles first; never one over both.
            QCOMPARE(int(d.totals.size()), dollars > 0 ? 2 : 1);
            // The rouble total is there in every case, even where the only figure is a credit,
            // while a dollar total appears only if dollars are still owed.
            QCOMPARE(d.totals[0].currency, QStringLiteral("RUB"));
            QVERIFY(same(d.totals[0].total, november + december));
            QVERIFY(same(d.totals[0].credit, credit));
            if (dollars > 0)
                QVERIFY(same(d.totals[1].total, dollars));
        }
    }

    // Revenue by lawyer over the whole period shows the payments without a
    // date in a column of their own, so its totals are the ledger's; over a
    // period there are none.
    void undatedPayments() {
        vdtest::TempDb db;
        ReportFixture::upgrade(db);
        ReportFixture::payment(db, QStringLiteral("Анна"), {2024, 1, 10}, QStringLiteral("Оплачено"), 1000,
                               QStringLiteral("Альфа"));
        ReportFixture::payment(db, QStringLiteral("Анна"), QDate(), QStringLiteral("Оплачено"), 111,
                               QStringLiteral("Бета"));
        ReportFixture::payment(db, QStringLiteral("Борис"), QDate(), QStringLiteral("Оплачено"), 0.5,
                               QStringLiteral("Бета"));
        for (const int bucket : {int(Bucket::Month), int(Bucket::Quarter), int(Bucket::Year)}) {
            const LawyerRevenue r = lawyerRevenue(db.raw(), filter(), Bucket(bucket));
            QCOMPARE(r.periodCaptions.last(), undatedCaption());
            // The 1000 dated in January 2024 makes one column whatever the bucket, and 111 + 0.5
            // without a date make the other, placed last.
            QCOMPARE(r.periodCaptions.size(), 2);
            QCOMPARE(r.periodTotals.back(), 111.5);
            // Compared with a plain sum over the table, 1111.5, and then with the revenue by
            // client, so neither report can drop undated money unnoticed.
            QCOMPARE(r.total, db.scalar(QStringLiteral("select sum(SummaPayment) from main")).toDouble());
            QCOMPARE(r.total, clientRevenue(db.raw(), filter()).total);
        }
        // A payment without a date cannot be said to fall within a period, so 111.5 is left out,
        // and so is its column.
        const LawyerRevenue year = lawyerRevenue(db.raw(), filter({2024, 1, 1}, {2024, 12, 31}), Bucket::Month);
        QCOMPARE(year.periodCaptions, QStringList{QStringLiteral("01.2024")});
        QCOMPARE(year.total, 1000.0);
        // Only undated payments: no dated period at all.
        db.raw().exec(QStringLiteral("delete from main where DatePayment like '2%'"));
        // With the dated payment deleted there is no first or last period to span, and the undated
        // column must stand alone.
        const LawyerRevenue undated = lawyerRevenue(db.raw(), filter(), Bucket::Month);
        QCOMPARE(undated.periodCaptions, QStringList{undatedCaption()});
        QCOMPARE(undated.total, 111.5);
    }

    // Revenue counts received money at first: the statuses offered less
    // those that say no money came in; payments without a status are
    // chosen through their own entry.
    void receivedAndUnstatused() {
        // Three statuses that mean no money are taken out and the rest keep their order. A status
        // the program does not know stays in and is counted as received.
        QCOMPARE(receivedStatuses(statuses(
                     {"Оплачено", "Не оплачено", "Частично оплачено", "Ожидает оплаты", "Возвращено", "Странный"})),
                 statuses({"Оплачено", "Частично оплачено", "Странный"}));
        vdtest::TempDb db;
        ReportFixture::upgrade(db);
        ReportFixture::payment(db, QStringLiteral("Анна"), {2024, 1, 10}, QStringLiteral("Оплачено"), 1000,
                               QStringLiteral("Альфа"));
        ReportFixture::payment(db, QStringLiteral("Анна"), {2024, 1, 11}, QString(), 20, QStringLiteral("Альфа"));
        ReportFixture::payment(db, QStringLiteral("Анна"), {2024, 1, 12}, QStringLiteral(""), 3,
                               QStringLiteral("Альфа"));
        ReportFixture::payment(db, QStringLiteral("Анна"), {2024, 1, 13}, QStringLiteral("Не оплачено"), 400,
                               QStringLiteral("Альфа"));
        // The missing status and the empty one share a single entry, which comes after the real
        // statuses.
        QCOMPARE(paymentStatuses(db.raw(), {}),
                 (QStringList{QStringLiteral("Оплачено"), QStringLiteral("Не оплачено"), noStatusCaption()}));
        // The entry without a status covers the NULL and the empty one, 20 + 3 = 23. Together with
        // "Оплачено" it gives 1023, and the unpaid 400 stays out of both sums.
        QCOMPARE(clientRevenue(db.raw(), filter({}, {}, QStringList{noStatusCaption()})).total, 23.0);
        QCOMPARE(
            clientRevenue(db.raw(), filter({}, {}, QStringList{QStringLiteral("Оплачено"), noStatusCaption()})).total,
            1023.0);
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
        // The bill's date is fixed and the report date moves, so days is exactly the age of the
        // bill.
        const Debts d = debts(db.raw(), filter(), QDate(2024, 1, 1).addDays(days));
        QCOMPARE(int(d.rows.size()), 1);
        // The other columns must be zero as well, so a bill counted on both sides of a boundary
        // fails.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(d.rows[0].aged[i], i == column ? 10.0 : 0.0);
    }

    void statusLists() {
        ReportFixture fx;
        // The statuses passed in come first, in their order and even if no payment has them, like
        // "Не оплачено" here. Those found only in the ledger follow without repeats.
        QCOMPARE(paymentStatuses(fx.db.raw(), statuses({"Оплачено", "Не оплачено"})),
                 statuses({"Оплачено", "Не оплачено", "Частично оплачено", "Странный"}));
        // One bill of the fixture has no payment status, so the list ends with the entry for that.
        // The payments all have one, and their list above lacks it.
        QCOMPARE(billPaymentStatuses(fx.db.raw(), statuses({"Оплачено"})),
                 statuses({"Оплачено", "Частично оплачено", "Не оплачено", "Ожидает оплаты"}) << noStatusCaption());
    }
};

QTEST_GUILESS_MAIN(TestReportData)
#include "test_reportdata.moc"
