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
// unknown one).
struct ReportFilter {
    QDate from;
    QDate to;
    std::optional<QStringList> statuses;
};

enum class Bucket { Month, Quarter, Year };

// The caption of the rows of payments with no lawyer or no client.
QString unnamedCaption();

// Revenue per lawyer and period: one row per lawyer (by name), one column
// per period from the first to the last with payments (empty periods
// between them included), with row and column totals.
struct LawyerRevenue {
    QStringList lawyers;
    QStringList periods;                   // "2024-03", "2024-Q1", "2024"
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

// Money owed on bills, per client, by the bill's age on `asOf` (days from
// its date): 0–30, 31–60, 61–90, over 90. A bill is owed unless its payment
// status is "Оплачено"; what is owed is its amount less the ledger's
// payments from the same client for the same subject made on or after the
// bill's date (a bill paid in part owes the rest; nothing below zero). The
// filter's period applies to the bill's date and its statuses to the bill's
// payment status.
struct DebtRow {
    QString client;
    double aged[4] = {0, 0, 0, 0};
    double total = 0;
};
struct Debts {
    std::vector<DebtRow> rows; // clients by name
    double aged[4] = {0, 0, 0, 0};
    double total = 0;
};
Debts debts(Database &db, const ReportFilter &filter, QDate asOf);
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
