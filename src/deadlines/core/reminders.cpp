/*
 * Finds the open tasks that need attention around a given day and words them for the user.
 * dueTasks reads the rows, keeps those the Audience includes and grades each by its last day;
 * countDue and dueSummary boil that list down to one line, while notificationTitle and
 * notificationBody word a single task. AnnouncedTasks filters the same list so that a task comes
 * out of takeFresh once a day. Its memory outlives the object only as text, so toText has to be
 * taken after takeFresh for the new marks to be kept.
 */
#include "reminders.h"

#include "deadlinetasks.h"
#include "reckoning.h"

#include "cases/core/taskcore.h"
#include "data/database.h"
#include "data/people.h"
#include "data/upgrade.h"

#include <algorithm>

namespace vd::deadlines {

// The names are compared exactly, case included. Only the case's side is trimmed here, so `lawyer`
// must already be trimmed, as audienceOf leaves it. With an empty `lawyer`, an OwnCases audience
// still gets free tasks and cases nobody leads, but no others.
bool Audience::includes(const QString &caseGuid, const QString &caseLawyer) const {
    switch (kind) {
    case Everyone:
        return true;
    case Nobody:
        return false;
    case OwnCases:
        // A free task and a case nobody leads yet are everyone's to mind: a
        // term missed there is missed by the practice.
        return caseGuid.isEmpty() || caseLawyer.trimmed().isEmpty() || caseLawyer.trimmed() == lawyer;
    }
    return false;
}

// Starts from the default kind, Everyone, and narrows it by role. No person therefore means the
// whole practice's tasks, and so does a role that has no case in the switch: a new role that
// should see less needs its own case.
Audience audienceOf(const people::Person *person) {
    Audience a;
    if (!person)
        return a;
    switch (person->role) {
    case people::Role::Head:
    case people::Role::Assistant:
        break;
    case people::Role::Accountant:
        a.kind = Audience::Nobody;
        break;
    case people::Role::Lawyer:
        a.kind = Audience::OwnCases;
        a.lawyer = person->lawyerName.trimmed();
        break;
    }
    return a;
}

QList<DueTask> dueTasks(Database &db, QDate today, const Audience &audience) {
    QList<DueTask> out;
    if (audience.kind == Audience::Nobody)
        return out;
    const QDate tomorrow = today.addDays(1);
    // A database may lack the deadline table or the cases' lawyer column. The query then selects
    // NULL in their place, so the column numbers read below (7 the lawyer, 8 to 10 the deadline's
    // marks) stay the same in every variant.
    const bool marks = hasDeadlineTable(db);
    const bool caseLawyer = hasCaseLawyer(db);
    // Dates are stored as "yyyy-mm-dd": compared as text on a file, as
    // dates on a server; both order as the calendar does. A warning carries
    // its deadline's task (its day, whether it is done).
    const QString sql =
        QStringLiteral("SELECT t.\"GUID\", t.\"TaskDate\", t.\"TaskType\", j.\"GUID\", j.\"NumJobLayer\", "
                       "j.\"PlaintiffName\", j.\"RespondentName\", %1, %2 FROM \"task\" t "
                       "LEFT JOIN \"job_ex\" j ON j.\"GUID\" = t.\"Job_fer\" %3"
                       "WHERE t.\"TaskDate\" IS NOT NULL AND t.\"TaskDate\" <= ? "
                       "AND coalesce(t.\"TaskComplite\", '') <> ? "
                       "ORDER BY t.\"TaskDate\", t.\"TaskTime\"")
            .arg(caseLawyer ? QStringLiteral("j.\"Lawyer\"") : QStringLiteral("NULL"),
                 marks ? QStringLiteral("d.\"Kind\", dt.\"TaskDate\", dt.\"TaskComplite\"")
                       : QStringLiteral("NULL, NULL, NULL"),
                 marks ? QStringLiteral("LEFT JOIN \"deadline_task\" d ON d.\"GUID\" = t.\"GUID\" "
                                        "LEFT JOIN \"task\" dt ON dt.\"GUID\" = d.\"Deadline\" ")
                       : QString());
    Statement st(db, sql);
    // Tomorrow is the bound on the task's own day, not on its last day: a warning dated today is
    // read even when the term it warns of ends next week.
    st.bind(1, tomorrow);
    st.bind(2, cases::taskDone());
    while (st.step()) {
        DueTask t;
        t.guid = st.text(0);
        // Only the first ten characters are parsed, so a time stored after the day does no harm:
        // "2027-01-15 00:00:00" gives 15.01.2027. A row whose day can't be read is passed over.
        t.date = QDate::fromString(st.text(1).left(10), QStringLiteral("yyyy-MM-dd"));
        if (!t.date.isValid())
            continue;
        t.text = st.text(2);
        t.caseGuid = st.text(3);
        if (!t.caseGuid.isEmpty())
            t.caseName = caseName(st.text(4), st.text(5), st.text(6));
        t.lawyer = st.text(7).trimmed();
        if (!audience.includes(t.caseGuid, t.lawyer))
            continue;
        const QString kind = st.text(8);
        // A task without a deadline record, or with a kind not named here, counts as Plain.
        t.kind = kind == QLatin1String("deadline")  ? DueTask::Deadline
                 : kind == QLatin1String("warning") ? DueTask::Warning
                                                    : DueTask::Plain;
        t.lastDay = t.date;
        if (t.kind == DueTask::Warning) {
            // The term warned of is over (done) or gone: nothing to warn of.
            if (st.text(10) == cases::taskDone())
                continue;
            // The deadline's day replaces the warning's own only when it is readable and later;
            // otherwise the warning is graded by its own day.
            const QDate last = QDate::fromString(st.text(9).left(10), QStringLiteral("yyyy-MM-dd"));
            if (last.isValid() && last > t.date)
                t.lastDay = last;
        }
        // A warning dated 12.01 for a term ending 15.01 is Ahead on the 12th and 13th, Tomorrow on
        // the 14th, Today on the 15th and Overdue from the 16th. Only a warning can be Ahead,
        // since the query lets no other task's day pass tomorrow.
        t.when = t.lastDay < today       ? DueTask::Overdue
                 : t.lastDay == today    ? DueTask::Today
                 : t.lastDay == tomorrow ? DueTask::Tomorrow
                                         : DueTask::Ahead;
        out.append(t);
    }
    return out;
}

// Blank names are left out, so a case missing from the result has no lawyer. Names are trimmed as
// in dueTasks, which keeps the two comparable.
QHash<QString, QString> caseLawyers(Database &db) {
    QHash<QString, QString> out;
    if (!hasCaseLawyer(db))
        return out;
    Statement st(db, QStringLiteral("SELECT \"GUID\", \"Lawyer\" FROM \"job_ex\" WHERE \"Lawyer\" IS NOT NULL"));
    while (st.step())
        if (const QString lawyer = st.text(1).trimmed(); !lawyer.isEmpty())
            out.insert(st.text(0), lawyer);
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
        case DueTask::Ahead:
            ++c.ahead;
            break;
        }
    }
    return c;
}

// The empty case returns first, so the prefix is never left without a count after it. The last
// count is worded as warnings because dueTasks grades nothing else as Ahead.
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
    if (c.ahead)
        parts << QStringLiteral("предупреждений %1").arg(c.ahead);
    return QStringLiteral("Сроки: ") + parts.join(QStringLiteral(", "));
}

QString notificationTitle(const DueTask &t) {
    // A term is named by its last day; a plain task by its own.
    const bool term = t.kind != DueTask::Plain;
    switch (t.when) {
    case DueTask::Overdue:
        return term ? QStringLiteral("Срок пропущен: последний день был %1").arg(dayText(t.lastDay))
                    : QStringLiteral("Просрочено с %1").arg(dayText(t.date));
    case DueTask::Today:
        return term ? QStringLiteral("Сегодня последний день, %1").arg(dayText(t.lastDay))
                    : QStringLiteral("Сегодня, %1").arg(dayText(t.date));
    case DueTask::Tomorrow:
        return term ? QStringLiteral("Завтра последний день, %1").arg(dayText(t.lastDay))
                    : QStringLiteral("Завтра, %1").arg(dayText(t.date));
    case DueTask::Ahead:
        return QStringLiteral("Предупреждение: последний день %1").arg(dayText(t.lastDay));
    }
    return QString();
}

// Both values go in through one arg call, so a "%2" typed in the task's text is not taken for a
// placeholder.
QString notificationBody(const DueTask &t) {
    return t.caseName.isEmpty() ? t.text : QStringLiteral("%1\nДело %2").arg(t.text, t.caseName);
}

// The day is set before the text is looked at, so every way out leaves a record of `today`.
// "2027-01-15 a b" read on 15.01 holds a and b; read on 16.01 it holds nothing.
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
    // A QSet has no fixed order; sorting makes equal records give equal text. GUIDs are split at
    // spaces on reading, so they must contain none.
    std::sort(guids.begin(), guids.end());
    guids.prepend(m_day.toString(QStringLiteral("yyyy-MM-dd")));
    return guids.join(QLatin1Char(' '));
}

// If a and b are due, the first call returns both; a later call the same day with a, b and c
// returns only c. A GUID stays marked until the day changes, so a task that drops out of the list
// and comes back is not announced twice. The order of `due` is kept.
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
