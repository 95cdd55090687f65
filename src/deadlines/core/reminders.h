#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace vd {
class Database;
namespace people {
struct Person;
}
} // namespace vd

namespace vd::deadlines {

// Whose tasks a person is reminded of and sees as "Мои" on "Сроки": on a
// file, the Руководитель's and a Помощник's, the whole practice's; a
// Юрист's, the tasks of the cases their lawyer leads, of cases nobody leads
// yet, and free tasks; a Бухгалтер's, none (they act on no case).
struct Audience {
    enum Kind { Everyone, OwnCases, Nobody };
    Kind kind = Everyone;
    QString lawyer; // OwnCases: the lawyer's name, as cases name it
    // Whether a task of the case led by `caseLawyer` (no case: `caseGuid`
    // empty) is the person's.
    bool includes(const QString &caseGuid, const QString &caseLawyer) const;
};
Audience audienceOf(const people::Person *person);

// A task not done that calls for attention: its day has come or comes
// tomorrow. Its urgency follows the day it is about: a deadline's last day,
// a warning's deadline (a warning is no later than the term it warns of),
// a plain task's own day.
struct DueTask {
    enum When { Overdue, Today, Tomorrow, Ahead };
    enum Kind { Plain, Deadline, Warning };
    QString guid;
    QDate date;    // the task's own day
    QDate lastDay; // the day its urgency follows
    QString text;
    QString caseGuid;
    QString caseName; // empty for a free task
    QString lawyer;   // the lawyer who leads the case
    Kind kind = Plain;
    When when = Today;
    // Shown as critical: a term that has passed or ends today.
    bool critical() const { return when == Overdue || (when == Today && kind != Plain); }
};

// The tasks of `audience` not marked done dated up to tomorrow, earliest
// first; a warning whose deadline is done is left out.
QList<DueTask> dueTasks(Database &db, QDate today, const Audience &audience = {});

// The lawyer of every case that has one, by the case's GUID (none on a
// database without cases' lawyers).
QHash<QString, QString> caseLawyers(Database &db);

struct DueCounts {
    int overdue = 0, today = 0, tomorrow = 0, ahead = 0;
    int total() const { return overdue + today + tomorrow + ahead; }
};
DueCounts countDue(const QList<DueTask> &tasks);
// "Сроки: просрочено 1, сегодня 2, предупреждений 1" (empty counts are left
// out; "Сроков на сегодня и завтра нет" when there is none).
QString dueSummary(const DueCounts &counts);

// What a desktop notification of a task says.
QString notificationTitle(const DueTask &task);
QString notificationBody(const DueTask &task);

// Which tasks were announced on which day: a task is announced once a day.
// The record keeps one day only; a new day starts it empty.
class AnnouncedTasks {
public:
    // From the stored text ("yyyy-MM-dd guid guid …"); a record of another
    // day than `today`, or a damaged one, starts empty.
    static AnnouncedTasks fromText(const QString &text, QDate today);
    QString toText() const;

    // The tasks not yet announced today; marks them announced.
    QList<DueTask> takeFresh(const QList<DueTask> &due, QDate today);

private:
    QDate m_day;
    QSet<QString> m_guids;
};

} // namespace vd::deadlines
