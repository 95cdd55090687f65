/*
 * Turns the main window's task commands into calls of the cases functions, handing them the data
 * module and, where a row is edited or a case is picked, a callback that runs the dialog. The
 * stored pointers go through required() at the moment of use, so a missing picker does not stop
 * the commands that need only the editor.
 */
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
    return required(m_dm, "The database is not connected");
}

TTaskFrm &TaskCommands::editor() const {
    return required(m_editor, "The task editor is not available");
}

TJobListFrm &TaskCommands::picker() const {
    return required(m_picker, "The case picker is not available");
}

namespace {

// The editor bound to the dataset the command works on, then shown.
cases::ShowTaskEditor showOn(TTaskFrm &f) {
    // Holds the editor by reference, so the callback must not outlive it.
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
    // An empty optional tells bindTask() that nothing was picked; JobGUID is read only after OK.
    cases::bindTask(dm(), [&p]() -> std::optional<QString> {
        if (p.exec() != kModalOk)
            return std::nullopt;
        return p.JobGUID;
    });
}

} // namespace vd
