#pragma once

#include "reckoning.h"

#include "data/error.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

namespace vd {
class Database;
}

namespace vd::deadlines {

class ProductionCalendar;

// A deadline reckoned for a case and the tasks it makes: the last day and,
// unless there is no room for it, a warning some working days earlier.
struct DeadlinePlan {
    QString caseGuid;
    QString ruleName; // "ГПК 321"; empty for a free length
    QString caption; // "Апелляционная жалоба (ГПК ст. 321)" or "Срок 10 рабочих дней"
    Reckoning reckoning;
    int warningDays = 0;
    QDate warningDay;             // invalid: no warning task
    QString deadlineText() const; // "<caption>: последний день 01.02.2027"
    QString warningText() const; // "Предупреждение: <caption>, последний день 01.02.2027 (через 5 раб. дн.)"
};

// The default lead of the warning, in working days.
inline constexpr int kDefaultWarningDays = 5;
// The time of day both tasks are set for (a calendar export needs one).
inline const QTime kDeadlineTaskTime(9, 0);

// Reckons the term and places the warning `warningDays` working days before
// the last day (not before the term starts; none when that leaves no day
// before the last one, or for 0). `code` is the rule's code, whose articles
// the reasons cite. Throws what reckon() throws.
DeadlinePlan planDeadline(const ProductionCalendar &calendar, const QString &caseGuid, const QString &ruleName,
                          const QString &caption, QDate event, const Term &term, int warningDays,
                          const QString &code = {});

struct CreatedTasks {
    QString deadline; // the GUID of the task of the last day
    QString warning;  // the GUID of the warning task; empty when none
};

// The deadline a plan would make again: made earlier for the same case and
// event day by the same rule (by a length of one's own: with the same
// text), done or not.
struct ExistingDeadline {
    QString taskGuid; // empty: none
    QString text;
    QDate day;
};
ExistingDeadline existingDeadline(Database &db, const DeadlinePlan &plan);

// What createDeadlineTasks() throws instead of making a deadline twice.
class DuplicateDeadlineError : public Error {
public:
    explicit DuplicateDeadlineError(const ExistingDeadline &existing);
    const ExistingDeadline &existing() const { return m_existing; }

private:
    ExistingDeadline m_existing;
};

// Stores the plan's tasks on its case (not done, at kDeadlineTaskTime) and
// marks them as a deadline and its warning, in one transaction with their
// history records. A deadline made before (existingDeadline) is not made
// again: DuplicateDeadlineError.
CreatedTasks createDeadlineTasks(Database &db, const DeadlinePlan &plan);

// --- the marks (table deadline_task) ----------------------------------------

// The table is made by an upgrade step (data/schema.h).
bool hasDeadlineTable(Database &db);

// An open deadline: a deadline task not marked done.
struct OpenDeadline {
    QString taskGuid;
    QString caseGuid;
    QString caseName; // "№ дела у юриста" and the parties, as far as filled
    QDate lastDay;    // the task's date (the user may have moved it)
    QString text;     // the task's text
    QString rule;
};
// Every open deadline of every case, earliest first.
QList<OpenDeadline> openDeadlines(Database &db);

struct CaseRef {
    QString guid;
    QString name;
};
// The cases with no open deadline, by their number at the lawyer.
QList<CaseRef> casesWithoutDeadline(Database &db);

// How a case is named in lists: its number at the lawyer, then "истец —
// ответчик", whatever of them is filled.
QString caseName(const QString &number, const QString &plaintiff, const QString &respondent);

} // namespace vd::deadlines
