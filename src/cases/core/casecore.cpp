/*
 * Carries out the commands on cases and their parties, with the dialogs and message box passed in
 * as callbacks. Inserts and edits go through a PendingEdit, whose finish() takes the dialog's
 * result: true posts the row, false cancels it. Parties live in qPerson and point to their case by
 * GUID, while the case row in qJob_ex holds copies of two party names, which addParty refreshes.
 */
#include "casecore.h"

#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/pendingedit.h"
#include "data/upgrade.h"

namespace vd::cases {

PartyNames findPartyNames(const Dataset &persons) {
    PartyNames names;
    if (!persons.isActive())
        return names;
    const int status = persons.fieldIndexOrThrow(QStringLiteral("status"));
    const int name = persons.fieldIndexOrThrow(QStringLiteral("NameClient"));
    const QString plaintiff = statusPlaintiff();
    const QString respondent = statusRespondent();
    // Rows are read by index, so the current party stays where it is. With rows Ответчик A, Истец
    // B, Истец C the result is respondent A and plaintiff B; the loop ends before C because both
    // are found.
    for (int row = 0; row < persons.rowCount() && !(names.plaintiffFound && names.respondentFound); ++row) {
        const QString s = persons.valueAt(row, status).toString();
        if (!names.plaintiffFound && s == plaintiff) {
            names.plaintiffFound = true;
            names.plaintiff = persons.valueAt(row, name).toString();
        }
        if (!names.respondentFound && s == respondent) {
            names.respondentFound = true;
            names.respondent = persons.valueAt(row, name).toString();
        }
    }
    return names;
}

void fillPartyNames(const Dataset &persons, Dataset &cases) {
    const PartyNames names = findPartyNames(persons);
    // A found party with no client gives the empty text, not NULL.
    auto text = [](const QString &s) { return QVariant(s.isNull() ? QStringLiteral("") : s); };
    if (names.plaintiffFound)
        cases.setValue(QStringLiteral("PlaintiffName"), text(names.plaintiff));
    if (names.respondentFound)
        cases.setValue(QStringLiteral("RespondentName"), text(names.respondent));
}

void reopen(Dataset &ds) {
    ds.close();
    ds.open();
}

// Never calls cases.edit(), so the caller must already have the case in edit or insert state when
// the names are filled at the end. The names are then posted or cancelled with that edit.
void addParty(TDM &dm, const ShowDialog &showPersonEditor) {
    Dataset &persons = *dm.qPerson;
    Dataset &cases = *dm.qJob_ex;
    QVariant caseGuid;
    if (cases.isActive() && !cases.isEmpty())
        caseGuid = cases.value(QStringLiteral("GUID"));

    persons.insert();
    PendingEdit pending(persons);
    persons.setValue(QStringLiteral("ref_job"), caseGuid);
    persons.setValue(QStringLiteral("status"), statusPlaintiff());
    const bool ok = showPersonEditor() == kModalOk;
    pending.finish(ok);
    if (!ok)
        return;
    reopen(persons); // fills NameClient of the new party
    persons.first();
    fillPartyNames(persons, cases);
}

void deleteParty(TDM &dm, const ShowMessage &showMessage) {
    Dataset &persons = *dm.qPerson;
    if (!persons.isActive())
        throw Error(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(persons.name()));
    if (persons.isEmpty())
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Only the delete is inside the try; an error from reading the GUID or from the reopen reaches
    // the caller.
    const QVariant guid = persons.value(QStringLiteral("GUID"));
    try {
        dm.ExecSQL(QStringLiteral("delete from \"cliens_ref_jobs\" where \"GUID\" = ?"), {guid});
    } catch (const Error &e) {
        showMessage(e.message());
    }
    reopen(persons);
}

void addCase(TDM &dm, const ShowDialog &showCaseEditor) {
    Dataset &cases = *dm.qJob_ex;
    cases.insert();
    // A Юрист's new case is led by their lawyer (changed in the editor if
    // not); the reminders of its tasks go to them.
    if (const people::Person *p = dm.person(); p && p->role == people::Role::Lawyer && !p->lawyerName.isEmpty())
        if (const int f = cases.fieldIndex(QString::fromLatin1(kCaseLawyerColumn)); f >= 0)
            cases.setValue(f, p->lawyerName);
    // Posting before the editor opens lets parties added there take this case's GUID in addParty.
    PendingEdit(cases).finish(true); // the case exists with its GUID from here on
    cases.edit();
    PendingEdit pending(cases);
    if (showCaseEditor() == kModalOk) {
        pending.finish(true);
    } else {
        // Cancelling drops only the edits made since the post above, so the row itself still has
        // to be removed.
        pending.finish(false);
        cases.remove();
    }
}

void editCase(TDM &dm, const ShowDialog &showCaseEditor) {
    Dataset &cases = *dm.qJob_ex;
    cases.edit();
    PendingEdit pending(cases);
    pending.finish(showCaseEditor() == kModalOk);
}

void deleteCase(TDM &dm) {
    dm.qJob_ex->remove();
}

} // namespace vd::cases
