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

// Runs the steps not yet applied, all in one transaction; returns their
// names (empty when the database was up to date).
QStringList upgradeDatabase(Database &db);

} // namespace vd
