#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

namespace vd {
class Database;
}

namespace vd::deadlines {

// A task not done whose day has come or comes tomorrow.
struct DueTask {
    enum When { Overdue, Today, Tomorrow };
    QString guid;
    QDate date;
    QString text;
    QString caseName; // empty for a free task
    When when = Today;
};

// The tasks not marked done dated up to tomorrow, earliest first.
QList<DueTask> dueTasks(Database &db, QDate today);

struct DueCounts {
    int overdue = 0, today = 0, tomorrow = 0;
    int total() const { return overdue + today + tomorrow; }
};
DueCounts countDue(const QList<DueTask> &tasks);
// "Сроки: просрочено 1, сегодня 2, завтра 0" (empty counts are left out;
// "Сроков на сегодня и завтра нет" when there is none).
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
