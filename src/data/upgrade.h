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
};
const std::vector<UpgradeStep> &upgradeSteps();

// The payment's link to the bill it pays: "Оплата по счёту" stores the bill's
// GUID in the payment's column `BillGUID` (a column added by an upgrade step,
// so a database of an earlier version works without it).
inline constexpr char kPaymentBillColumn[] = "BillGUID";
bool hasPaymentBillLink(Database &db);
// Adds the column (and its index of the linked payments) when missing.
void addPaymentBillLink(Database &db);

// Runs the steps not yet applied, all in one transaction; returns their
// names (empty when the database was up to date).
QStringList upgradeDatabase(Database &db);

} // namespace vd
