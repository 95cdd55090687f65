#include "taskcommands.h"

#include "cases/core/casecore.h"
#include "cases/core/taskcore.h"
#include "data/error.h"
#include "frmjoblist.h"
#include "frmtask.h"

namespace vd {

TaskCommands::TaskCommands(TDM *dm, TTaskFrm *editor, TJobListFrm *picker)
    : m_dm(dm), m_editor(editor), m_picker(picker) {}

TDM &TaskCommands::dm() const {
    TDM *dm = m_dm;
    if (!dm)
        throw Error(QStringLiteral("The database is not connected"));
    return *dm;
}

TTaskFrm &TaskCommands::editor() const {
    TTaskFrm *f = m_editor;
    if (!f)
        throw Error(QStringLiteral("The task editor is not available"));
    return *f;
}

TJobListFrm &TaskCommands::picker() const {
    TJobListFrm *f = m_picker;
    if (!f)
        throw Error(QStringLiteral("The case picker is not available"));
    return *f;
}

namespace {

// The editor bound to the dataset the command works on, then shown.
cases::ShowTaskEditor showOn(TTaskFrm &f) {
    return [&f](Dataset &ds) {
        f.bindTo(&ds);
        return f.exec();
    };
}

} // namespace

void TaskCommands::createForCase() {
    cases::createTaskForCase(dm(), showOn(editor()));
}

void TaskCommands::createFree() {
    cases::createFreeTask(dm(), showOn(editor()));
}

void TaskCommands::editCaseTask() {
    cases::editCaseTask(dm(), showOn(editor()));
}

void TaskCommands::editTask() {
    cases::editTask(dm(), showOn(editor()));
}

void TaskCommands::deleteTask() {
    cases::deleteTask(dm());
}

void TaskCommands::unbind() {
    cases::unbindTask(dm());
}

void TaskCommands::bind() {
    TJobListFrm &p = picker();
    cases::bindTask(dm(), [&p]() -> std::optional<QString> {
        if (p.exec() != cases::kModalOk)
            return std::nullopt;
        return p.JobGUID;
    });
}

} // namespace vd
