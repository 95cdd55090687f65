#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vd {
class Database;
}

namespace vd::reports {

// What a report covers: a period (an invalid bound is open) and the
// payment statuses counted (none chosen = every status, also an empty or
// unknown one). The entry noStatusCaption() among the statuses stands for
// rows with an empty status.
struct ReportFilter {
    QDate from;
    QDate to;
    std::optional<QStringList> statuses;
};

enum class Bucket { Month, Quarter, Year };

// The caption of the rows of payments with no lawyer or no client.
QString unnamedCaption();
// The entry of the status lists for rows without a status.
QString noStatusCaption();
// The caption of the period of payments without a date.
QString undatedCaption();

// The payment statuses that say no money came in: such payments are not
// revenue and pay no bill.
QStringList notReceivedStatuses();
bool isReceived(const QString &status);
// Of the statuses offered, those a revenue report counts at first: every one
// but the statuses of money not received.
QStringList receivedStatuses(const QStringList &offered);

// Revenue per lawyer and period: one row per lawyer (by name), one column
// per period from the first to the last with payments (empty periods
// between them included), then a column undatedCaption() of the payments
// without a readable date when there are any (a report over the whole
// period), with row and column totals.
struct LawyerRevenue {
    QStringList lawyers;
    QStringList periods;                   // "2024-03", "2024-Q1", "2024"; "" undated
    QStringList periodCaptions;            // "03.2024", "I кв. 2024", "2024"
    std::vector<std::vector<double>> sums; // [lawyer][period]
    std::vector<double> lawyerTotals;
    std::vector<double> periodTotals;
    double total = 0;
};
LawyerRevenue lawyerRevenue(Database &db, const ReportFilter &filter, Bucket bucket);

// Revenue per client, largest first (equal sums by name), with each one's
// share of the total (0..1).
struct ClientRevenueRow {
    QString client;
    double sum = 0;
    double share = 0;
};
struct ClientRevenue {
    std::vector<ClientRevenueRow> rows;
    double total = 0;
};
ClientRevenue clientRevenue(Database &db, const ReportFilter &filter);

// Money owed on bills, per client and currency, by the bill's age on `asOf`
// (days from its date; a bill without a date counts as over 90): 0–30,
// 31–60, 61–90, over 90; and what clients paid beyond their bills (an
// advance, in roubles). Amounts of different currencies are never added:
// each currency has rows and totals of its own.
//
// Which bills are owed: every bill but a draft or a cancelled one (bill
// status "Черновик", "Отменён") and one whose payment status is "Оплачено".
// What a bill owes is its amount less what was set against it. Only
// received payments (isReceived) are set against bills, each kopeck once,
// whatever order they were entered in:
//  - a payment made by "Оплата по счёту" names its bill and pays it first:
//    a rouble bill up to what it still owes, the rest going as below; a
//    bill in another currency whole (the roubles received are its price);
//  - the other payments of a client and subject that bills exist for, dated
//    or not, pay that client's open rouble bills of that subject oldest
//    first (by date, undated last, then creation), whatever their own
//    dates: a payment made before its bill is an advance that the bill
//    takes when it comes. Bills marked paid, drafts and cancelled bills
//    take nothing, nor do bills in another currency (the ledger holds
//    roubles);
//  - what no bill takes is the client's credit (DebtRow::credit).
// The filter's period and statuses choose which bills are shown (the period
// by the bill's date, the statuses by its payment status); the payments are
// set against every bill whether shown or not, and credits are shown
// whatever the filter.
struct DebtRow {
    QString client;
    QString currency; // "RUB", "USD", …
    double aged[4] = {0, 0, 0, 0};
    double total = 0;  // owed
    double credit = 0; // paid beyond the bills
};
struct Debts {
    std::vector<DebtRow> rows;   // clients by name, each with roubles first, then other currencies by code
    std::vector<DebtRow> totals; // one per currency of the rows (roubles first; just roubles when none), no client
};
Debts debts(Database &db, const ReportFilter &filter, QDate asOf);
// The currency code of a bill's currency field: upper case, an empty one
// and the rouble's other spellings "RUB".
QString currencyCode(const QString &stored);
// The bill statuses of bills that are not owed: a draft and a cancelled one.
QStringList notOwedBillStatuses();
QStringList ageCaptions();

// The statuses to offer: the list file's lines, then any other status the
// ledger's payments (or the bills) hold, in order of first sight; an empty
// status is left out.
QStringList paymentStatuses(Database &db, const QStringList &listed);
QStringList billPaymentStatuses(Database &db, const QStringList &listed);

// The SQL the lawyers report runs (for benchmarks comparing it with the
// bare engine); parameters as lawyerRevenue() binds them.
QString lawyerRevenueSql(const ReportFilter &filter, Bucket bucket);

} // namespace vd::reports
