/*
 * Passes the case commands to the functions of the cases core, giving add and edit a callback that
 * runs the editor.
 */
#include "casecommands.h"

#include "cases/core/casecore.h"
#include "data/error.h"
#include "frmjob.h"

namespace vd {

CaseCommands::CaseCommands(TDM *dm, TJobFrm *editor) : m_dm(dm), m_editor(editor) {}

TDM &CaseCommands::dm() const {
    return required(m_dm, "The database is not connected");
}

TJobFrm &CaseCommands::editor() const {
    return required(m_editor, "The case editor is not available");
}

void CaseCommands::addCase() {
    // Fetched before the core is called, so a missing editor fails before the command starts.
    TJobFrm &f = editor();
    cases::addCase(dm(), [&f] { return f.exec(); });
}

void CaseCommands::editCase() {
    TJobFrm &f = editor();
    cases::editCase(dm(), [&f] { return f.exec(); });
}

void CaseCommands::deleteCase() {
    cases::deleteCase(dm());
}

} // namespace vd
