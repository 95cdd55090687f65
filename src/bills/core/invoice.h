#pragma once

#include "requisites.h"

#include <QDate>
#include <QString>

namespace vd {
class Dataset;
}

namespace vd::bills {

// What an invoice says about one bill.
struct Invoice {
    QString number;  // the bill's stored invoice number
    QDate date;      // the bill's date
    QString buyer;   // the client
    QString subject; // the one line of work billed
    QString period;  // the period billed, may be empty
    double amount = 0;
    QString currency; // "RUB" (or empty) is written in roubles
};

// The invoice of the current row of qBill (an empty list is an error).
Invoice invoiceOfCurrentBill(const Dataset &qBill);

// "Счёт на оплату № 7 от 15 декабря 2026 г."
QString invoiceTitle(const Invoice &invoice);
// The work line of the invoice: the subject, followed by the period when
// there is one ("Абонентское обслуживание за декабрь 2026").
QString invoiceLine(const Invoice &invoice);
// "42 500,00": two decimals, groups of three split by a space, a decimal
// comma.
QString formatMoney(double amount);
// Whether the bill's currency is the rouble (amount written in words).
bool isRoubles(const QString &currency);
// The currency's code as sums are kept apart by: upper case, "RUB" for the
// rouble in any of its spellings (and for none).
QString currencyCode(const QString &currency);

// The invoice as a page of rich text (HTML that QTextDocument lays out):
// the bank block, the title, supplier and buyer, the one work line, the
// total with the VAT as set, the amount in words and the signature line.
QString invoiceHtml(const Invoice &invoice, const Requisites &requisites);

} // namespace vd::bills
