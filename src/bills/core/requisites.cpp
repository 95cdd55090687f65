#include "requisites.h"

#include "platform/registrykeys.h"

#include <cmath>

namespace vd::bills {

namespace rk = registrykeys;

Requisites loadRequisites(const ReadValue &read) {
    Requisites r;
    r.name = read(rk::kRequisitesName);
    r.inn = read(rk::kRequisitesInn);
    r.kpp = read(rk::kRequisitesKpp);
    r.address = read(rk::kRequisitesAddress);
    r.bank = read(rk::kRequisitesBank);
    r.bik = read(rk::kRequisitesBik);
    r.corrAccount = read(rk::kRequisitesCorrAccount);
    r.account = read(rk::kRequisitesAccount);
    r.signatory = read(rk::kRequisitesSignatory);
    bool ok = false;
    const int rate = read(rk::kRequisitesVat).trimmed().toInt(&ok);
    r.vatRate = ok && rate > 0 && rate < 100 ? rate : 0;
    return r;
}

void saveRequisites(const Requisites &r, const WriteValue &write) {
    write(rk::kRequisitesName, r.name);
    write(rk::kRequisitesInn, r.inn);
    write(rk::kRequisitesKpp, r.kpp);
    write(rk::kRequisitesAddress, r.address);
    write(rk::kRequisitesBank, r.bank);
    write(rk::kRequisitesBik, r.bik);
    write(rk::kRequisitesCorrAccount, r.corrAccount);
    write(rk::kRequisitesAccount, r.account);
    write(rk::kRequisitesSignatory, r.signatory);
    write(rk::kRequisitesVat, QString::number(r.vatRate));
}

double vatIncluded(double amount, int ratePercent) {
    if (ratePercent <= 0)
        return 0;
    return std::round(amount * ratePercent / (100.0 + ratePercent) * 100.0) / 100.0;
}

} // namespace vd::bills
