#pragma once

#include <QString>

#include <functional>

class QAction;
class QToolBar;
class QWidget;

namespace vd {

class Settings;
class TDM;

// The deadline commands. Entered through the caller's error guard: every
// error propagates.
namespace deadlinecmd {

// "Рассчитать срок…" for the current case of qJob_ex (also while the case
// editor holds it in edit): the window "Расчёт срока"; on "Создать задачи"
// the deadline's task and its warning are stored on the case and the case's
// task list is read again. The warning's lead is kept as a setting, stored
// through `settings` (the program's). A deadline made before for the same
// case, rule and event day is not made again: the user is told, and offered
// to open its task where `openTask` is given.
void calculateDeadline(QWidget *owner, TDM &dm, Settings &settings,
                       const std::function<void(const QString &)> &openTask = {});

// "Производственный календарь…": the calendar window over the database.
void showProductionCalendar(QWidget *owner, TDM *dm);

// The action "Рассчитать срок…" (object name CalculateDeadline) for a window
// that shows cases; it runs calculateDeadline in the standard guard. A
// missing data module or settings is an error of the command.
QAction *makeCalculateAction(QWidget *owner, TDM *dm, Settings *settings);
// Puts it on the case editor's toolbar, after a separator.
void addToCaseEditor(QToolBar *toolbar, QWidget *editor, TDM *dm, Settings *settings);

// The warning's lead in working days, as the setting holds it.
int warningDays(const Settings &settings);

} // namespace deadlinecmd
} // namespace vd
