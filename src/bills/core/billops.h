#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace vd {
class Database;
class Dataset;
} // namespace vd

namespace vd::bills {

// The currency a new bill starts with.
inline constexpr QLatin1String kDefaultCurrency("RUB");
// The payment status a paid bill and its payment in the ledger are given.
QString paidStatus();

using ShowEditor = std::function<int()>;

// Starts a new bill dated today in RUB with its creation stamp and `lawyer`
// (the person's own for a Юрист; empty: chosen in the editor), shows the
// editor and stores the bill on OK; anything else (or an error) drops it.
void addBill(Dataset &qBill, QDate today, const ShowEditor &showEditor, const QString &lawyer = {});
// Reloads the editor's lists (an error stops the command before the bill is
// touched), puts the current bill into edit state (a new one in an empty
// list), shows the editor, stores on OK and cancels otherwise.
void editBill(Dataset &qBill, const std::function<void()> &reloadLists, const ShowEditor &showEditor);
// Why the bill as typed cannot be stored: it names no subject (the line an
// invoice bills) or no amount (none, or zero); empty when it can.
QString billRefusal(const Dataset &qBill);
// The question asked before the current bill is deleted: the bill by its
// number, date, client and amount, and the payments made from it ("Оплата
// по счёту"), which stay in the ledger.
QString deleteQuestion(Database &con, const Dataset &qBill);
// Deletes the current bill when confirm() says so.
void deleteBill(Dataset &qBill, const std::function<bool()> &confirm);
// A copy of the current bill with its own GUID and fresh stamps, without
// the payment status (nothing has paid the copy); it becomes the current row.
void copyBill(Dataset &qBill);

// "Оплата по счёту": a payment of the current bill's client, subject and
// amount, dated today, by `lawyer`, goes into the ledger (qMain) and the bill
// is marked paid (a bill without a lawyer becomes that lawyer's), in one transaction on `con`: either both are stored
// or neither is. A failure rolls the file back, re-reads the datasets whose rows no longer match it and propagates. An
// empty bill list is an error. A bill in another currency is paid with the roubles received (`roubles`, which such a
// bill requires); the payment's notes then name the bill's own amount and currency.
void payBill(Database &con, Dataset &qMain, Dataset &qBill, const QString &lawyer, QDate today,
             std::optional<double> roubles = std::nullopt);

} // namespace vd::bills
