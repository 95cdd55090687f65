/*
 * Tests the payment filter on three levels: the date range worked out for a period, the SQL text
 * and parameters built from lawyers, range and status, and the rows the main dataset shows after a
 * run. The first two need no database. The others add payments to a ledger fixture and only then
 * connect it, so the main dataset opens with them. runFilter tells by its result whether it ran a
 * query, and it throws when the database refuses one.
 */
#include "ledgerfixture.h"
#include "payments/core/paymentfilter.h"

#include "data/error.h"

#include <QtTest>

using namespace vd;
using namespace vd::payments;

// QTest keeps table cells by their meta type, so Period is made known to that system for addColumn
// and QFETCH to carry it.
Q_DECLARE_METATYPE(vd::payments::Period)

class TestPaymentFilter : public QObject {
    Q_OBJECT
private slots:
    void periodTable_data();
    void periodTable();
    void queryBindsEveryValue_data();
    void queryBindsEveryValue();

    void noLawyerLeavesListUntouched();
    void onlyListedLawyersShow();
    void sameNameTwice();
    void rangeBoundsIncluded_data();
    void rangeBoundsIncluded();
    void statusCondition();
    void oddTextFiltersLikeText_data();
    void oddTextFiltersLikeText();
    void databaseErrorLeavesListClosed();
};

void TestPaymentFilter::periodTable_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<Period>("period");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const QDate ordinary(2024, 6, 14);
    // An invalid date in the from column stands for "no range"; periodTable reads it that way.
    const QDate none;
    QTest::newRow("all") << ordinary << Period::All << none << none;
    QTest::newRow("current month") << ordinary << Period::CurrentMonth << QDate(2024, 6, 1) << QDate(2024, 6, 30);
    QTest::newRow("previous month") << ordinary << Period::PreviousMonth << QDate(2024, 5, 1) << QDate(2024, 5, 31);
    QTest::newRow("current year") << ordinary << Period::CurrentYear << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    QTest::newRow("previous year") << ordinary << Period::PreviousYear << QDate(2023, 1, 1) << QDate(2023, 12, 31);
    // Free expects the two dates periodTable passes in: today and 30 days before it, so 14 June
    // gives 15 May.
    QTest::newRow("free") << ordinary << Period::Free << QDate(2024, 5, 15) << QDate(2024, 6, 14);

    // Month ends moved back clamp to the shorter month.
    QTest::newRow("31 March, previous month (leap)")
        << QDate(2024, 3, 31) << Period::PreviousMonth << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("31 March, previous month")
        << QDate(2023, 3, 31) << Period::PreviousMonth << QDate(2023, 2, 1) << QDate(2023, 2, 28);
    QTest::newRow("31 March, current month")
        << QDate(2023, 3, 31) << Period::CurrentMonth << QDate(2023, 3, 1) << QDate(2023, 3, 31);
    QTest::newRow("May, previous month") << QDate(2023, 5, 31) << Period::PreviousMonth << QDate(2023, 4, 1)
                                         << QDate(2023, 4, 30);
    // The month before January lies in the previous year, so the year has to step back together
    // with the month.
    QTest::newRow("January, previous month")
        << QDate(2024, 1, 15) << Period::PreviousMonth << QDate(2023, 12, 1) << QDate(2023, 12, 31);
    QTest::newRow("January, previous year")
        << QDate(2024, 1, 1) << Period::PreviousYear << QDate(2023, 1, 1) << QDate(2023, 12, 31);
    QTest::newRow("29 February, current month")
        << QDate(2024, 2, 29) << Period::CurrentMonth << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("29 February, previous month")
        << QDate(2024, 2, 29) << Period::PreviousMonth << QDate(2024, 1, 1) << QDate(2024, 1, 31);
    // 29 February has no counterpart in 2023; the result must still be the whole year, 1 January
    // to 31 December.
    QTest::newRow("29 February, previous year")
        << QDate(2024, 2, 29) << Period::PreviousYear << QDate(2023, 1, 1) << QDate(2023, 12, 31);
    QTest::newRow("30 June, previous month")
        << QDate(2023, 6, 30) << Period::PreviousMonth << QDate(2023, 5, 1) << QDate(2023, 5, 31);
    QTest::newRow("31 December, current year")
        << QDate(2024, 12, 31) << Period::CurrentYear << QDate(2024, 1, 1) << QDate(2024, 12, 31);
}

void TestPaymentFilter::periodTable() {
    QFETCH(QDate, today);
    QFETCH(Period, period);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // The free dates go in for every row, though only the Free row expects them back. A period
    // that wrongly used them would fail: the current month for 14 June would start on 15 May
    // instead of 1 June.
    const auto r = periodRange(period, today, today.addDays(-30), today);
    if (!from.isValid()) {
        QVERIFY(!r);
        return;
    }
    // QVERIFY returns from the test when it fails, so an empty optional is not dereferenced below.
    QVERIFY(r);
    QCOMPARE(r->from, from);
    QCOMPARE(r->to, to);
}

void TestPaymentFilter::queryBindsEveryValue_data() {
    QTest::addColumn<QStringList>("lawyers");
    QTest::addColumn<bool>("withRange");
    QTest::addColumn<QString>("status");
    QTest::newRow("one lawyer") << QStringList{QStringLiteral("A")} << false << QString();
    // The apostrophe in B' would end a quoted literal early if names were pasted into the SQL
    // text.
    QTest::newRow("three, range, status")
        << QStringList{QStringLiteral("A"), QStringLiteral("B'"), QStringLiteral("C")} << true << QStringLiteral("x");
}

void TestPaymentFilter::queryBindsEveryValue() {
    QFETCH(QStringList, lawyers);
    QFETCH(bool, withRange);
    QFETCH(QString, status);
    const auto range = withRange ? std::optional(DateRange{QDate(2024, 1, 2), QDate(2024, 3, 4)}) : std::nullopt;
    const FilterQuery q = buildFilterQuery(lawyers, range, status);
    for (int i = 0; i < lawyers.size(); ++i) {
        // Lawyer parameters are named by list position, so three lawyers give L0, L1 and L2 in the
        // order of the list.
        const QString name = QStringLiteral("L%1").arg(i);
        QVERIFY2(q.sql.contains(QLatin1Char(':') + name), qPrintable(q.sql));
        QCOMPARE(q.params.value(name).toString(), lawyers[i]);
        // Looks for the name followed by an apostrophe, the way a quoted literal would end: A' for
        // the first lawyer. A hit would mean the name stands in the SQL itself.
        QVERIFY(!q.sql.contains(lawyers[i] + QLatin1Char('\'')));
    }
    // A missing parameter reads as an empty string, so one comparison covers both cases: ISO text
    // when there is a range, nothing when there is none.
    QCOMPARE(q.params.value(QStringLiteral("D1")).toString(), withRange ? QStringLiteral("2024-01-02") : QString());
    QCOMPARE(q.params.value(QStringLiteral("D2")).toString(), withRange ? QStringLiteral("2024-03-04") : QString());
    QCOMPARE(q.sql.contains(QStringLiteral("between")), withRange);
    QCOMPARE(q.params.value(QStringLiteral("S")).toString(), status);
    QCOMPARE(q.sql.contains(QStringLiteral("StatusPayment")), !status.isEmpty());
    // The total rules out stray parameters: three lawyers, a range and a status make 3 + 2 + 1 =
    // 6, one lawyer alone makes 1.
    QCOMPARE(q.params.size(), lawyers.size() + (withRange ? 2 : 0) + (status.isEmpty() ? 0 : 1));
}

void TestPaymentFilter::noLawyerLeavesListUntouched() {
    LedgerFixture f;
    f.addPayment(QStringLiteral("A"));
    f.addPayment(QString());
    f.connect();
    Dataset &q = *f.dm.qMain;
    // Moves off the first row, because a reopened dataset would stand on row 0 again and the check
    // of currentRow would show it.
    q.next();
    QVERIFY(!runFilter(q, {}, std::nullopt, QString()));
    QVERIFY(q.isActive());
    QCOMPARE(q.rowCount(), 2);
    QCOMPARE(q.currentRow(), 1);
    QCOMPARE(q.sql(), QString::fromLatin1(TDM::kInitialMainSql));
}

void TestPaymentFilter::onlyListedLawyersShow() {
    LedgerFixture f;
    f.addPayment(QStringLiteral("A"));
    f.addPayment(QStringLiteral("B"));
    f.addPayment(QStringLiteral("Старое имя"));
    f.addPayment(QString());
    // This string is empty but not null, unlike the one before it; neither kind may match a listed
    // name.
    f.addPayment(QString(""));
    f.connect();
    Dataset &q = *f.dm.qMain;
    QVERIFY(runFilter(q, {QStringLiteral("A"), QStringLiteral("B")}, std::nullopt, QString()));
    QStringList got = f.column(q, QStringLiteral("Lawyer"));
    got.sort();
    QCOMPARE(got, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(q.currentRow(), 0);
    // Equality is exact: no case folding, no prefix match.
    QVERIFY(runFilter(q, {QStringLiteral("a")}, std::nullopt, QString()));
    QCOMPARE(q.rowCount(), 0);
}

void TestPaymentFilter::sameNameTwice() {
    LedgerFixture f;
    f.addPayment(QStringLiteral("Иванов"));
    f.addPayment(QStringLiteral("Иванов"));
    f.connect();
    // A name listed twice must not double the rows: two payments stay two, where a join on the
    // list would give four.
    QVERIFY(runFilter(*f.dm.qMain, {QStringLiteral("Иванов"), QStringLiteral("Иванов")}, std::nullopt, QString()));
    QCOMPARE(f.dm.qMain->rowCount(), 2);
    QVERIFY(runFilter(*f.dm.qMain, {QStringLiteral("Иванов")}, std::nullopt, QString()));
    QCOMPARE(f.dm.qMain->rowCount(), 2);
}

void TestPaymentFilter::rangeBoundsIncluded_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("expected");
    // Two of the dates are the bounds of February 2024 and two lie one day outside, so an
    // off-by-one at either end changes the result.
    const QStringList all{QStringLiteral("2024-01-31"), QStringLiteral("2024-02-01"), QStringLiteral("2024-02-29"),
                          QStringLiteral("2024-03-01")};
    QTest::newRow("February") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << all.mid(1, 2);
    QTest::newRow("single day") << QDate(2024, 2, 29) << QDate(2024, 2, 29) << all.mid(2, 1);
    // Reversed bounds are not swapped and raise no error; they select nothing.
    QTest::newRow("from after to") << QDate(2024, 3, 1) << QDate(2024, 1, 1) << QStringList();
}

void TestPaymentFilter::rangeBoundsIncluded() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, expected);
    LedgerFixture f;
    for (const QDate d : {QDate(2024, 1, 31), QDate(2024, 2, 1), QDate(2024, 2, 29), QDate(2024, 3, 1)})
        f.addPayment(QStringLiteral("A"), d);
    // A payment without a date belongs to no range, so it is missing from the expected lists.
    f.addPayment(QStringLiteral("A"), QDate());
    f.connect();
    QVERIFY(runFilter(*f.dm.qMain, {QStringLiteral("A")}, DateRange{from, to}, QString()));
    QStringList got = f.column(*f.dm.qMain, QStringLiteral("DatePayment"));
    // Brings the stored text to plain ISO form before comparing; text that is no date becomes
    // empty and fails the comparison.
    for (QString &s : got)
        s = QDate::fromString(s, Qt::ISODate).toString(Qt::ISODate);
    got.sort();
    QCOMPARE(got, expected);
}

void TestPaymentFilter::statusCondition() {
    LedgerFixture f;
    f.addPayment(QStringLiteral("A"), QDate(2024, 1, 1), QStringLiteral("Оплачено"));
    f.addPayment(QStringLiteral("A"), QDate(2024, 1, 1), QStringLiteral("Не оплачено"));
    f.addPayment(QStringLiteral("A"), QDate(2024, 1, 1), QString(""));
    f.addPayment(QStringLiteral("A"), QDate(2024, 1, 1), QString());
    f.connect();
    Dataset &q = *f.dm.qMain;
    // A plain empty QString as status means no status condition, so all four payments show. The
    // optional holding an empty string further down is a different request.
    QVERIFY(runFilter(q, {QStringLiteral("A")}, std::nullopt, QString()));
    QCOMPARE(q.rowCount(), 4);
    QVERIFY(runFilter(q, {QStringLiteral("A")}, std::nullopt, QStringLiteral("Оплачено")));
    QCOMPARE(f.column(q, QStringLiteral("StatusPayment")), QStringList{QStringLiteral("Оплачено")});
    // An empty entry of the status list (a blank line of the list file)
    // selects the payments whose status text is empty.
    QVERIFY(runFilter(q, {QStringLiteral("A")}, std::nullopt, std::optional<QString>(QString())));
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.value(QStringLiteral("StatusPayment")).toString(), QString());
    // A missing value would also read as empty text; isValid tells the two apart, so the row found
    // is the one stored with "" and not the one stored with a null string.
    QVERIFY(q.value(QStringLiteral("StatusPayment")).isValid());
}

// Each text means something to SQL, to LIKE patterns or to parameter binding. As a filter value it
// must match only itself.
void TestPaymentFilter::oddTextFiltersLikeText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << QStringLiteral("О'Брайен");
    QTest::newRow("double quotes") << QStringLiteral("ООО \"Ромашка\"");
    QTest::newRow("comma") << QStringLiteral("Иванов, Петров");
    QTest::newRow("brackets") << QStringLiteral("Сидоров (стажёр) [2]");
    QTest::newRow("percent and underscore") << QStringLiteral("100% _a");
    QTest::newRow("backslash") << QStringLiteral("a\\b\\");
    QTest::newRow("injection") << QStringLiteral("x' or '1'='1");
    // Pasted into the query, this text would end the literal and drop the table; the row count at
    // the end of the test shows that main survives.
    QTest::newRow("statement") << QStringLiteral("A'); drop table main; --");
    // These are names the query uses for its own parameters, so the value must not be scanned for
    // placeholders.
    QTest::newRow("parameter-like") << QStringLiteral(":L0 :S");
}

void TestPaymentFilter::oddTextFiltersLikeText() {
    QFETCH(QString, text);
    LedgerFixture f;
    f.addPayment(text, QDate(2024, 1, 1), text);
    // Two further payments that must not match; a condition the text had turned true would show
    // them as well.
    f.addPayment(QStringLiteral("A"), QDate(2024, 1, 1), QStringLiteral("B"));
    f.addPayment(QStringLiteral("1"), QDate(2024, 1, 1), QStringLiteral("1"));
    f.connect();
    Dataset &q = *f.dm.qMain;
    QVERIFY(runFilter(q, {text}, std::nullopt, QString()));
    QCOMPARE(f.column(q, QStringLiteral("Lawyer")), QStringList{text});
    // Lawyer A is listed but its status is B, so only the row that meets both conditions remains.
    QVERIFY(runFilter(q, {text, QStringLiteral("A")}, std::nullopt, text));
    QCOMPARE(f.column(q, QStringLiteral("StatusPayment")), QStringList{text});
    QCOMPARE(f.count(QStringLiteral("main")), 3);
}

void TestPaymentFilter::databaseErrorLeavesListClosed() {
    LedgerFixture f;
    f.addPayment(QStringLiteral("A"));
    f.connect();
    // Renaming the table behind the dataset makes the next select fail without touching the rows.
    f.db.raw().exec(QStringLiteral("alter table main rename to main_gone"));
    QVERIFY_THROWS_EXCEPTION(Error, runFilter(*f.dm.qMain, {QStringLiteral("A")}, std::nullopt, QString()));
    // After a failed run the list is closed and empty instead of still showing rows from before
    // the filter.
    QVERIFY(!f.dm.qMain->isActive());
    QCOMPARE(f.dm.qMain->rowCount(), 0);
    f.db.raw().exec(QStringLiteral("alter table main_gone rename to main"));
    // Once the table is back, the next run reopens the closed dataset; no new connect is needed.
    QVERIFY(runFilter(*f.dm.qMain, {QStringLiteral("A")}, std::nullopt, QString()));
    QCOMPARE(f.dm.qMain->rowCount(), 1);
}

QTEST_GUILESS_MAIN(TestPaymentFilter)
#include "test_paymentfilter.moc"
