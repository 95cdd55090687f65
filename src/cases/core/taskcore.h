#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace vd {
class Dataset;
class TDM;
} // namespace vd

namespace vd::cases {

// The completion marks of a task; other typed text is stored as typed.
inline QString taskDone() {
    return QStringLiteral("Выполнено");
}
inline QString taskNotDone() {
    return QStringLiteral("Невыполнено");
}

// Removes leading and trailing blanks and control characters.
QString trimBlanks(const QString &text);

// A task is bound when its Job_fer, trimmed, is not empty; a NULL, empty or
// blank Job_fer marks a free task.
bool isBound(const QVariant &jobFer);

// The text the "Привязка" column shows: " Есть" for a bound task, " Нет" for
// a free one (the leading space keeps it off the cell's edge).
QString bindingText(const QVariant &jobFer);

// Binds the task editor to the dataset the command works on, shows it on that
// dataset's current row and returns its modal result.
using ShowTaskEditor = std::function<int(Dataset &)>;
// Shows the case picker; the picked case's GUID on OK, nothing otherwise.
using PickCase = std::function<std::optional<QString>()>;

// "Создать задачу": a new task of qJobTask, not done, bound to the current
// case's GUID as text (the empty text when there is no case).
void createTaskForCase(TDM &dm, const ShowTaskEditor &showEditor);
// "Создать свободную задачу": a new task of qTask, not done, free.
void createFreeTask(TDM &dm, const ShowTaskEditor &showEditor);
// "Редактировать задачу" of the case-tasks list (qJobTask) and of the
// all-tasks list (qTask): edit state (a new row in an empty list), the editor,
// post on OK, cancel otherwise.
void editCaseTask(TDM &dm, const ShowTaskEditor &showEditor);
void editTask(TDM &dm, const ShowTaskEditor &showEditor);
// "Удалить задачу": deletes the current row of qTask at once.
void deleteTask(TDM &dm);
// "Отвязать задачу от дела": the current task of qJobTask gets an empty
// Job_fer, posted at once.
void unbindTask(TDM &dm);
// "Привязать задачу": the current task of qTask takes the picked case's GUID
// and is posted; a cancelled pick cancels the edit.
void bindTask(TDM &dm, const PickCase &pickCase);

} // namespace vd::cases
