#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vd::bills {

// The practice's own details printed on every invoice, and the VAT the
// invoice states.
struct Requisites {
    QString name;        // the practice as registered
    QString inn;         // ИНН
    QString kpp;         // КПП
    QString address;     // legal address
    QString bank;        // the bank keeping the settlement account
    QString bik;         // БИК of the bank
    QString corrAccount; // correspondent account of the bank
    QString account;     // settlement account of the practice
    QString signatory;   // who signs the invoice
    // VAT rate in percent; 0 prints "Без НДС".
    int vatRate = 0;

    bool operator==(const Requisites &) const = default;
};

// The rates the settings offer, in percent; 0 stands for "Без НДС".
inline constexpr int kVatRates[] = {0, 5, 7, 10, 20};

using ReadValue = std::function<QString(const QString &name)>;
using WriteValue = std::function<void(const QString &name, const QString &value)>;

// Reads the requisites from the program's registry values (an absent value
// reads as empty, an unreadable rate as none).
Requisites loadRequisites(const ReadValue &read);
// Writes every value.
void saveRequisites(const Requisites &r, const WriteValue &write);

// What is wrong with the requisites, one Russian sentence per fault, in
// the order of the fields; empty when they can be printed on an invoice. An
// empty field is no fault (the practice may leave it out). Checked: ИНН of
// 10 digits (an organisation) or 12 (a person) with its check digits; КПП
// of 9 characters (digits, the fifth and sixth may be capital Latin
// letters); БИК of 9 digits; the settlement and the correspondent account
// of 20 digits each, with the control key the Bank of Russia computes over
// the account and the БИК (the last three digits for a settlement account,
// "0" and the fifth and sixth for a correspondent one).
QStringList requisitesFaults(const Requisites &r);

// The VAT contained in an amount that includes it, rounded to kopecks:
// amount * rate / (100 + rate). 0 for no VAT.
double vatIncluded(double amount, int ratePercent);

} // namespace vd::bills
