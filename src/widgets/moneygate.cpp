/*
 * Keeps the one installed gate for the whole process; a callback left empty counts as allowed.
 */
#include "moneygate.h"

namespace vd::ui {

namespace {
MoneyGate &installed() {
    static MoneyGate gate;
    return gate;
}
} // namespace

void setMoneyGate(MoneyGate gate) {
    installed() = std::move(gate);
}

bool moneyGateOpen() {
    return !installed().isOpen || installed().isOpen();
}

bool passMoneyGate() {
    return !installed().pass || installed().pass();
}

// Matches the whole name in any letter case: "Bills" is money, "bills2" is not.
bool isMoneyTable(const QString &table) {
    return table.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
           table.compare(QLatin1String("bills"), Qt::CaseInsensitive) == 0;
}

} // namespace vd::ui
