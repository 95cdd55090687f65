#pragma once

#include "data/pendingedit.h"

#include <QDate>
#include <QString>

#include <functional>

namespace vd {
class Dataset;
}

namespace vd::payments {

// Copies one row of a dataset whose first field is its GUID key: when guid is
// not empty the row with that GUID is made current first (the current row
// stays when there is none); fields 1..n-1 of the current row go into a new
// record (which gets its own GUID from the data module) that is posted and
// stays current.
void UnivCopyRecByGuid(Dataset &ds, const QString &guid);

// What a caller of the payment editor does when it returns: with OK a row
// still in edit or insert state is posted, with anything else it is
// cancelled; a row a picker or the editor's own save has already stored
// (browse state) is left alone. The editor has closed by then, so a refused
// post cancels the row too (the error propagates): it is never left pending
// for the next move to store.
void applyClosingRule(Dataset &qMain, int modalResult);

// The four payment commands, free of windows: the editor and the question
// are passed in.
using ShowEditor = std::function<int()>;

// Starts a new payment dated today (with `lawyer`, when given: a Юрист's
// own), shows the editor, applies the closing rule. However the command
// ends, qMain is left in browse state.
void addPayment(Dataset &qMain, QDate today, const ShowEditor &showEditor, const QString &lawyer = {});
// Reloads the editor's lists (an error stops the command before the payment
// is touched), puts the current payment into edit state (a new one in an
// empty list), shows the editor, applies the closing rule.
void editPayment(Dataset &qMain, const std::function<void()> &reloadLists, const ShowEditor &showEditor);
// Deletes the current payment when confirm() says so.
void deletePayment(Dataset &qMain, const std::function<bool()> &confirm);
// Copies the current payment.
void copyPayment(Dataset &qMain);

// A pick from the client or lawyer list: the payment goes into edit state
// (unless it already is in edit or insert state), the field takes the picked
// name and the payment is stored at once.
void pickName(Dataset &qMain, const QString &field, const QString &name);

// "Добавить клиента": a new record of qClients, the editor shown on it; on OK
// it is marked as a client, posted, and qClientsOnly reopened; otherwise the
// new record is cancelled. A refused post cancels the new record too and leaves
// qClientsOnly as it was (the error propagates).
void addClient(Dataset &qClients, Dataset &qClientsOnly, const ShowEditor &showEditor);

// Closes and reopens a dataset (the client list re-read on every show).
void reopen(Dataset &ds);

} // namespace vd::payments
