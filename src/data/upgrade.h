#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vd {

class Database;

// The steps that bring a database made by an earlier version up to date, in
// the order they run. Each knows whether it has been applied, so upgrading
// twice changes nothing; a new step is added at the end of the list.
struct UpgradeStep {
    QString name;
    std::function<bool(Database &)> applied;
    std::function<void(Database &)> apply;
    // Made after the rows when a database is filled in one go (a copy into
    // new tables): the server's history would otherwise record every row.
    bool afterRows = false;
};
const std::vector<UpgradeStep> &upgradeSteps();

// The payment's link to the bill it pays: "Оплата по счёту" stores the bill's
// GUID in the payment's column `BillGUID` (a column added by an upgrade step,
// so a database of an earlier version works without it).
inline constexpr char kPaymentBillColumn[] = "BillGUID";
bool hasPaymentBillLink(Database &db);
// Adds the column (and its index of the linked payments) when missing.
void addPaymentBillLink(Database &db);

// A bill's lawyer: the name of the lawyer record whose bill it is, as a
// payment names its lawyer (bills.Lawyer). A server's Юрист sees only their
// own bills by it. A server step; a file has it only from a server's copy.
inline constexpr char kBillLawyerColumn[] = "Lawyer";
bool hasBillLawyer(Database &db);
// Adds the column when missing and gives each bill the lawyer of a payment
// made from it.
void addBillLawyer(Database &db);

// A case's lawyer: the name of the lawyer record who leads the case
// (job_ex.Lawyer), as a payment names its lawyer. Reminders and "Сроки" show
// each person the cases of their lawyer by it; it gives no rights.
inline constexpr char kCaseLawyerColumn[] = "Lawyer";
bool hasCaseLawyer(Database &db);
// Adds the column when missing.
void addCaseLawyer(Database &db);

// Runs the steps not yet applied, all in one transaction; returns their
// names (empty when the database was up to date).
QStringList upgradeDatabase(Database &db);

} // namespace vd
