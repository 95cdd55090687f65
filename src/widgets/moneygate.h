#pragma once

#include <QString>

#include <functional>

namespace vd::ui {

// The one password step in front of every view and command that shows or
// writes payments or bills: the payments page, the bills page and their
// commands, the reports, the search box's payment results, exports, prints
// and the history of such records. The payments feature installs the step
// (the payments password, asked once per run); the others only ask it.
// Without an installed step everything is allowed (no window that could ask
// exists).
struct MoneyGate {
    // True when nothing needs asking now: no password is set, or it was
    // given earlier in this run. Never asks.
    std::function<bool()> isOpen;
    // True when allowed; asks the user when the gate is not open yet.
    std::function<bool()> pass;
};
void setMoneyGate(MoneyGate gate);

bool moneyGateOpen();
bool passMoneyGate();

// Whether rows of a table are money (payments or bills) behind the gate.
bool isMoneyTable(const QString &table);

} // namespace vd::ui
