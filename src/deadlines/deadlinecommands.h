#pragma once

class QAction;
class QToolBar;
class QWidget;

namespace vd {

class TDM;

// The deadline commands. Entered through the caller's error guard: every
// error propagates.
namespace deadlinecmd {

// "Рассчитать срок…" for the current case of qJob_ex (also while the case
// editor holds it in edit): the window "Расчёт срока"; on "Создать задачи"
// the deadline's task and its warning are stored on the case and the case's
// task list is read again. The warning's lead is kept as a setting.
void calculateDeadline(QWidget *owner, TDM &dm);

// "Производственный календарь…": the calendar window over the database.
void showProductionCalendar(QWidget *owner, TDM *dm);

// The action "Рассчитать срок…" (object name CalculateDeadline) for a window
// that shows cases; it runs calculateDeadline in the standard guard.
QAction *makeCalculateAction(QWidget *owner, TDM *dm);
// Puts it on the case editor's toolbar, after a separator.
void addToCaseEditor(QToolBar *toolbar, QWidget *editor, TDM *dm);

// The warning's lead in working days, as the setting holds it.
int storedWarningDays();

} // namespace deadlinecmd
} // namespace vd
