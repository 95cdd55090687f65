/*
 * Carries out the task commands on two datasets: qJobTask for the tasks of the current case and
 * qTask for the full list. The create commands share createTask and the edit commands share
 * editWith, so they differ only in dataset and case reference. The binding to a case is just the
 * text in Job_fer, which unbindTask empties and bindTask fills.
 */
#include "taskcore.h"

#include "casecore.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/pendingedit.h"

namespace vd::cases {

namespace {

bool isBlank(QChar c) {
    // The tests complement each other: codes up to 0x20 cover space, tab and line breaks, the
    // control category adds U+007F to U+009F, and isSpace() adds such characters as the no-break
    // space.
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control || c.isSpace();
}

// Both create commands: a new row, not done, with the given case reference.
void createTask(Dataset &tasks, const QString &jobFer, const ShowTaskEditor &showEditor) {
    tasks.insert();
    PendingEdit pending(tasks);
    // Set before the editor opens, so that it shows these values and can change them.
    tasks.setValue(QStringLiteral("TaskComplite"), taskNotDone());
    tasks.setValue(QStringLiteral("Job_fer"), jobFer);
    pending.finish(showEditor(tasks) == kModalOk);
}

void editWith(Dataset &tasks, const ShowTaskEditor &showEditor) {
    tasks.edit();
    PendingEdit pending(tasks);
    pending.finish(showEditor(tasks) == kModalOk);
}

} // namespace

QString trimBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    // For a tab, "12" and a space, begin stops at 1 and end at 3, giving "12". All-blank text
    // leaves begin equal to end and gives an empty result.
    return text.mid(begin, end - begin);
}

bool isBound(const QVariant &jobFer) {
    if (!jobFer.isValid() || jobFer.isNull())
        return false;
    return !trimBlanks(jobFer.toString()).isEmpty();
}

QString bindingText(const QVariant &jobFer) {
    return isBound(jobFer) ? QStringLiteral(" Есть") : QStringLiteral(" Нет");
}

void createTaskForCase(TDM &dm, const ShowTaskEditor &showEditor) {
    Dataset &cases = *dm.qJob_ex;
    const QString caseGuid = (cases.isActive() && !cases.isEmpty()) ? cases.text(QStringLiteral("GUID")) : QString();
    // The empty text, never NULL, when there is no case: the task is free.
    createTask(*dm.qJobTask, caseGuid.isNull() ? QStringLiteral("") : caseGuid, showEditor);
}

void createFreeTask(TDM &dm, const ShowTaskEditor &showEditor) {
    createTask(*dm.qTask, QStringLiteral(""), showEditor);
}

void editCaseTask(TDM &dm, const ShowTaskEditor &showEditor) {
    editWith(*dm.qJobTask, showEditor);
}

void editTask(TDM &dm, const ShowTaskEditor &showEditor) {
    editWith(*dm.qTask, showEditor);
}

void deleteTask(TDM &dm) {
    dm.qTask->remove();
}

void unbindTask(TDM &dm) {
    Dataset &tasks = *dm.qJobTask;
    tasks.edit();
    PendingEdit pending(tasks);
    tasks.setValue(QStringLiteral("Job_fer"), QStringLiteral(""));
    pending.finish(true);
}

void bindTask(TDM &dm, const PickCase &pickCase) {
    Dataset &tasks = *dm.qTask;
    tasks.edit();
    PendingEdit pending(tasks);
    const std::optional<QString> guid = pickCase();
    if (guid)
        tasks.setValue(QStringLiteral("Job_fer"), *guid);
    // Having a value decides, not its text: even an empty GUID would be posted.
    pending.finish(guid.has_value());
}

} // namespace vd::cases
