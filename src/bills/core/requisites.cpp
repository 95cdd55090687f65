/*
 * Checks the payee details of an invoice, carries them to and from named text values and works out
 * the VAT inside an amount. requisitesFaults trims its own copies of the fields, passes over empty
 * ones and collects a sentence for each check that fails. The БИК is judged before the accounts
 * because their control key is computed from it. Loading and saving go through the caller's
 * functions and do not run these checks.
 */
#include "requisites.h"

#include "platform/registrykeys.h"

#include <algorithm>
#include <cmath>

namespace vd::bills {

namespace rk = registrykeys;

namespace {

// Accepts ASCII digits only and refuses an empty string. digit() subtracts '0' without checking,
// so text has to pass here first.
bool allDigits(const QString &s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

int digit(const QString &s, int i) {
    return s[i].unicode() - u'0';
}

// The check digit of an ИНН over its first digits with these weights.
int innCheck(const QString &inn, std::initializer_list<int> weights) {
    int sum = 0, i = 0;
    for (int w : weights)
        sum += digit(inn, i++) * w;
    // A remainder of 10 counts as 0. For the first nine digits 123456789 the weighted sum is 279
    // and 279 % 11 is 4, so the tenth digit must be 4.
    return sum % 11 % 10;
}

bool innValid(const QString &inn) {
    if (!allDigits(inn))
        return false;
    if (inn.size() == 10)
        return innCheck(inn, {2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(inn, 9);
    // Twelve digits carry two check digits: the eleventh covers the first ten, and the twelfth
    // covers the first eleven, the other check digit included.
    if (inn.size() == 12)
        return innCheck(inn, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(inn, 10) &&
               innCheck(inn, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == digit(inn, 11);
    return false;
}

bool kppValid(const QString &kpp) {
    if (kpp.size() != 9)
        return false;
    for (int i = 0; i < 9; ++i) {
        const QChar c = kpp[i];
        const bool isDigit = c >= u'0' && c <= u'9';
        const bool isLetter = c >= u'A' && c <= u'Z';
        // Positions count from zero, so 4 and 5 are the fifth and sixth characters. Lower-case
        // letters are refused.
        if (!isDigit && !(isLetter && (i == 4 || i == 5)))
            return false;
    }
    return true;
}

// The Bank of Russia's control key: the 3 digits taken from the БИК, then
// the 20 of the account, weighted 7, 1, 3 in turn; the sum ends in 0.
bool accountKeyValid(const QString &bikPart, const QString &account) {
    const QString all = bikPart + account;
    static const int weights[] = {7, 1, 3};
    // Both parts must already be digits. The three digits in front use up one full round of
    // weights, so the account itself starts again at 7.
    int sum = 0;
    for (int i = 0; i < all.size(); ++i)
        sum += digit(all, i) * weights[i % 3];
    return sum % 10 == 0;
}

} // namespace

QStringList requisitesFaults(const Requisites &r) {
    QStringList faults;
    const QString inn = r.inn.trimmed(), kpp = r.kpp.trimmed(), bik = r.bik.trimmed();
    const QString account = r.account.trimmed(), corr = r.corrAccount.trimmed();
    // A number of the right length that fails gets the check-digit message; anything else gets the
    // one about length.
    if (!inn.isEmpty() && !innValid(inn))
        faults << (allDigits(inn) && (inn.size() == 10 || inn.size() == 12)
                       ? QStringLiteral("ИНН %1: контрольные цифры не сходятся — проверьте номер").arg(inn)
                       : QStringLiteral("ИНН состоит из 10 цифр (организация) или 12 (индивидуальный "
                                        "предприниматель)"));
    if (!kpp.isEmpty() && !kppValid(kpp))
        faults << QStringLiteral("КПП состоит из 9 знаков: цифр (пятый и шестой могут быть латинскими буквами)");
    // False for an empty БИК too, in which case the accounts are still checked for 20 digits but
    // not against the key.
    const bool bikOk = allDigits(bik) && bik.size() == 9;
    if (!bik.isEmpty() && !bikOk)
        faults << QStringLiteral("БИК состоит из 9 цифр");
    auto checkAccount = [&](const QString &number, const QString &caption, const QString &bikPart) {
        if (number.isEmpty())
            return;
        if (!allDigits(number) || number.size() != 20)
            faults << QStringLiteral("%1 состоит из 20 цифр").arg(caption);
        else if (bikOk && !accountKeyValid(bikPart, number))
            faults << QStringLiteral("%1 %2 не сходится с БИК %3 по контрольному ключу — проверьте оба номера")
                          .arg(caption, number, bik);
    };
    // For a БИК of 123456789 the correspondent account is checked with "056" and the settlement
    // account below with "789".
    checkAccount(corr, QStringLiteral("Корр. счёт"), bikOk ? QStringLiteral("0") + bik.mid(4, 2) : QString());
    checkAccount(account, QStringLiteral("Расчётный счёт"), bikOk ? bik.right(3) : QString());
    return faults;
}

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
    // Text that is no number, and rates outside 1 to 99, become 0: "20" stays 20, "150" gives 0.
    // The rate need not be one of kVatRates.
    r.vatRate = ok && rate > 0 && rate < 100 ? rate : 0;
    return r;
}

// Each value goes under the same key that loadRequisites reads, so a new field has to be added to
// both.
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
    // Scaling by 100 around the rounding keeps two decimals: 1000 at 20 % is 166.666…, rounded as
    // 16667 kopecks to 166.67.
    return std::round(amount * ratePercent / (100.0 + ratePercent) * 100.0) / 100.0;
}

} // namespace vd::bills
