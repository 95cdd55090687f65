#pragma once

#include "data/pendingedit.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace vd {
class Dataset;
class TDM;
} // namespace vd

namespace vd::cases {

// Shows a dialog modally and returns its modal result.
using ShowDialog = std::function<int()>;
// Shows a plain message box with an OK button.
using ShowMessage = std::function<void(const QString &)>;

// The procedural statuses the party editor offers; a status is free text, and
// only these exact texts fill the case's names.
inline QString statusPlaintiff() {
    return QStringLiteral("Истец");
}
inline QString statusRespondent() {
    return QStringLiteral("Ответчик");
}
inline QString statusThirdParty() {
    return QStringLiteral("Третье лицо");
}

// The names the parties of a case give: the client of the first party whose
// status is exactly "Истец", and of the first whose status is exactly
// "Ответчик", in the order the parties dataset holds them. A found party with
// no client gives an empty name.
struct PartyNames {
    bool plaintiffFound = false;
    QString plaintiff;
    bool respondentFound = false;
    QString respondent;
};
PartyNames findPartyNames(const Dataset &persons);

// Copies the found names into the case row (which must be in edit or insert
// state); a name with no matching party keeps its current value.
void fillPartyNames(const Dataset &persons, Dataset &cases);

// "Добавить лицо": a new party of the current case with the status "Истец",
// the party editor shown on it; on OK the party is posted, the parties are
// read again (first row current) and the case's plaintiff and respondent names
// are filled from them; otherwise the new party is cancelled.
void addParty(TDM &dm, const ShowDialog &showPersonEditor);

// "Удалить лицо": deletes the current party through the connection by its
// GUID (a bound value). An error of that statement is caught and its message
// shown; the parties are read again in any case. An empty or closed parties
// list throws before anything runs.
void deleteParty(TDM &dm, const ShowMessage &showMessage);

// "Добавить дело": a new case (a Юрист's led by their lawyer) posted at once,
// then edited in the case editor; OK posts it, anything else cancels the edit
// and deletes the case again (parties added meanwhile stay in the database).
void addCase(TDM &dm, const ShowDialog &showCaseEditor);
// "Редактировать дело": the current case (a new one in an empty list) in the
// case editor; OK posts, anything else cancels.
void editCase(TDM &dm, const ShowDialog &showCaseEditor);
// "Удалить дело": deletes the current case at once; its parties and tasks stay.
void deleteCase(TDM &dm);

// Closes and reopens a dataset so that it is read again from the database.
void reopen(Dataset &ds);

} // namespace vd::cases
