#include "casecommands.h"

#include "cases/core/casecore.h"
#include "data/error.h"
#include "frmjob.h"

namespace vd {

CaseCommands::CaseCommands(TDM *dm, TJobFrm *editor) : m_dm(dm), m_editor(editor) {}

TDM &CaseCommands::dm() const {
    TDM *dm = m_dm;
    if (!dm)
        throw Error(QStringLiteral("The database is not connected"));
    return *dm;
}

TJobFrm &CaseCommands::editor() const {
    TJobFrm *f = m_editor;
    if (!f)
        throw Error(QStringLiteral("The case editor is not available"));
    return *f;
}

void CaseCommands::addCase() {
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
