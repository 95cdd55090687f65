#pragma once

// What happens when a write on a server meets another workstation's change,
// or when the connection to the server is lost. The data layer only
// describes the situation and asks; the program's windows install the
// questions (a dialog), tools and plain data code get the errors.

#include "error.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace vd {

class Dataset;
class ConflictError;

// One field whose stored value differs from the one the user has.
struct ConflictField {
    QString name;
    QVariant theirs; // stored now (empty when the row is gone)
    QVariant mine;   // the edit buffer, or the row as read for a delete
};

struct ConflictInfo {
    QString dataset;
    QString table;
    bool deleting = false;      // the refused write was a delete
    bool rowStillExists = true; // false: the other workstation deleted it
    bool canContinue = true;    // an editor is still open to go back to
    std::vector<ConflictField> fields;
};

enum class ConflictChoice {
    TakeTheirs,      // drop my edit (or delete) and read the row again
    KeepMine,        // write over the other change; insert a deleted row again
    ContinueEditing, // nothing written, the edit stays open as it was
};

using ConflictResolver = std::function<ConflictChoice(const ConflictInfo &)>;

// The question asked when a post or delete is refused by a conflict; none:
// the ConflictError reaches the caller.
void setConflictResolver(ConflictResolver resolver);
const ConflictResolver &conflictResolver();

// Thrown when the user chose to go on editing: the write did not happen and
// the edit is open as it was. Not an error to report; the user has been told.
class EditContinuesError : public Error {
public:
    EditContinuesError() : Error(QStringLiteral("Запись не сохранена: правка продолжается.")) {}
};

// While one lives, a conflict offers no "go on editing": the code posting the
// row has no editor left to go back to (the dialog has closed).
class NoEditorToReturnTo {
public:
    NoEditorToReturnTo();
    ~NoEditorToReturnTo();
    NoEditorToReturnTo(const NoEditorToReturnTo &) = delete;
    NoEditorToReturnTo &operator=(const NoEditorToReturnTo &) = delete;
    static bool active();
};

// The description of a refused write of the current row of `ds`: the stored
// values (read again from the server) beside the user's, for the fields
// that differ.
ConflictInfo describeConflict(Dataset &ds, const ConflictError &error, bool deleting);

// Asks for the user's password for a server database that wants one; an
// empty answer gives up. None installed: the connection error propagates.
using PasswordPrompt = std::function<QString(const QString &uri)>;
void setPasswordPrompt(PasswordPrompt prompt);
const PasswordPrompt &passwordPrompt();

} // namespace vd
