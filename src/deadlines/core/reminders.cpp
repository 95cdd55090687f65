#include "reminders.h"

#include "deadlinetasks.h"
#include "reckoning.h"

#include "cases/core/taskcore.h"
#include "data/database.h"

#include <algorithm>

namespace vd::deadlines {

QList<DueTask> dueTasks(Database &db, QDate today) {
    QList<DueTask> out;
    const QDate tomorrow = today.addDays(1);
    // Dates are stored as "yyyy-mm-dd": compared as text on a file, as
    // dates on a server; both order as the calendar does.
    Statement st(db, QStringLiteral("SELECT t.\"GUID\", t.\"TaskDate\", t.\"TaskType\", j.\"GUID\", j.\"NumJobLayer\", "
                                    "j.\"PlaintiffName\", j.\"RespondentName\" FROM \"task\" t "
                                    "LEFT JOIN \"job_ex\" j ON j.\"GUID\" = t.\"Job_fer\" "
                                    "WHERE t.\"TaskDate\" IS NOT NULL AND t.\"TaskDate\" <= ? "
                                    "AND coalesce(t.\"TaskComplite\", '') <> ? "
                                    "ORDER BY t.\"TaskDate\", t.\"TaskTime\""));
    st.bind(1, tomorrow);
    st.bind(2, cases::taskDone());
    while (st.step()) {
        DueTask t;
        t.guid = st.text(0);
        t.date = QDate::fromString(st.text(1).left(10), QStringLiteral("yyyy-MM-dd"));
        if (!t.date.isValid())
            continue;
        t.text = st.text(2);
        if (!st.text(3).isEmpty())
            t.caseName = caseName(st.text(4), st.text(5), st.text(6));
        t.when = t.date < today ? DueTask::Overdue : t.date == today ? DueTask::Today : DueTask::Tomorrow;
        out.append(t);
    }
    return out;
}

DueCounts countDue(const QList<DueTask> &tasks) {
    DueCounts c;
    for (const DueTask &t : tasks) {
        switch (t.when) {
        case DueTask::Overdue:
            ++c.overdue;
            break;
        case DueTask::Today:
            ++c.today;
            break;
        case DueTask::Tomorrow:
            ++c.tomorrow;
            break;
        }
    }
    return c;
}

QString dueSummary(const DueCounts &c) {
    if (c.total() == 0)
        return QStringLiteral("Сроков на сегодня и завтра нет");
    QStringList parts;
    if (c.overdue)
        parts << QStringLiteral("просрочено %1").arg(c.overdue);
    if (c.today)
        parts << QStringLiteral("сегодня %1").arg(c.today);
    if (c.tomorrow)
        parts << QStringLiteral("завтра %1").arg(c.tomorrow);
    return QStringLiteral("Сроки: ") + parts.join(QStringLiteral(", "));
}

QString notificationTitle(const DueTask &t) {
    switch (t.when) {
    case DueTask::Overdue:
        return QStringLiteral("Просрочено с %1").arg(dayText(t.date));
    case DueTask::Today:
        return QStringLiteral("Сегодня, %1").arg(dayText(t.date));
    case DueTask::Tomorrow:
        return QStringLiteral("Завтра, %1").arg(dayText(t.date));
    }
    return QString();
}

QString notificationBody(const DueTask &t) {
    return t.caseName.isEmpty() ? t.text : QStringLiteral("%1\nДело %2").arg(t.text, t.caseName);
}

AnnouncedTasks AnnouncedTasks::fromText(const QString &text, QDate today) {
    AnnouncedTasks a;
    a.m_day = today;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || QDate::fromString(parts.first(), QStringLiteral("yyyy-MM-dd")) != today)
        return a;
    for (int i = 1; i < parts.size(); ++i)
        a.m_guids.insert(parts[i]);
    return a;
}

QString AnnouncedTasks::toText() const {
    QStringList guids(m_guids.cbegin(), m_guids.cend());
    std::sort(guids.begin(), guids.end());
    guids.prepend(m_day.toString(QStringLiteral("yyyy-MM-dd")));
    return guids.join(QLatin1Char(' '));
}

QList<DueTask> AnnouncedTasks::takeFresh(const QList<DueTask> &due, QDate today) {
    if (m_day != today) {
        m_day = today;
        m_guids.clear();
    }
    QList<DueTask> fresh;
    for (const DueTask &t : due) {
        if (!m_guids.contains(t.guid)) {
            m_guids.insert(t.guid);
            fresh.append(t);
        }
    }
    return fresh;
}

} // namespace vd::deadlines
