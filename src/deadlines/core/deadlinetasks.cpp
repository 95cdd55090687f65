/*
 * Turns a reckoned term into a plan, stores the plan as task rows, and reads such rows back as
 * lists of open deadlines. planDeadline() works without the database; createDeadlineTasks() takes
 * its result, looks for an equal deadline made earlier, and writes one or two tasks. A row in
 * deadline_task marks the row with the same GUID in task, and the queries join the two to tell
 * deadlines from other tasks. Without the deadline_task table the reading functions still return a
 * result, while creating tasks throws.
 */
#include "deadlinetasks.h"

#include "prodcalendar.h"

#include "cases/core/taskcore.h"
#include "data/changelog.h"
#include "data/database.h"
#include "data/error.h"
#include "data/storage.h"

#include <QDateTime>
#include <QJsonObject>

namespace vd::deadlines {

namespace {

// Reads only the first ten characters, so a value with a time after the date, such as "2027-02-01
// 09:00:00", still gives 1 February 2027. Text that does not fit the pattern gives an invalid
// QDate, not an error.
QDate storedDate(const QString &text) {
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

// These values are stored in the Kind column and compared in the queries below, so changing one
// would leave rows already written unmatched.
const QString kDeadlineKind = QStringLiteral("deadline");
const QString kWarningKind = QStringLiteral("warning");

// One task of the plan, with its mark and its history record.
void insertTask(Database &db, const QString &guid, const QString &caseGuid, QDate day, const QString &text,
                const QString &kind, const QString &rule, QDate event, const QString &deadline,
                const QString &reasoning) {
    // Taken once, so the creation time, the editing time and the history record agree to the
    // second.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = kDeadlineTaskTime.toString(QStringLiteral("HH:mm:ss"));
    db.exec(QStringLiteral("INSERT INTO \"task\" (\"GUID\", \"TaskDate\", \"TaskTime\", \"TaskType\", "
                           "\"TaskComplite\", \"Job_fer\", \"TaskResult\", \"DateTimeCreate\", \"DateTimeEditing\") "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {guid, date, time, text, cases::taskNotDone(), caseGuid, QString(), now, now});
    // The mark reuses the task's GUID, which the joins below rely on. `deadline` is empty for the
    // deadline itself and holds the deadline task's GUID for its warning.
    db.exec(QStringLiteral("INSERT INTO \"deadline_task\" (\"GUID\", \"Kind\", \"Rule\", \"EventDate\", "
                           "\"Deadline\", \"Reasoning\") VALUES (?, ?, ?, ?, ?, ?)"),
            {guid, kind, rule, event.toString(QStringLiteral("yyyy-MM-dd")), deadline, reasoning});
    // The history describes the task row and leaves the mark out. A value changed in the INSERT
    // above has to change here too, or the record and the row will differ.
    changelog::record(db, QStringLiteral("task"), guid, changelog::Action::Insert, {},
                      QJsonObject{{QStringLiteral("TaskDate"), date},
                                  {QStringLiteral("TaskTime"), time},
                                  {QStringLiteral("TaskType"), text},
                                  {QStringLiteral("TaskComplite"), cases::taskNotDone()},
                                  {QStringLiteral("Job_fer"), caseGuid},
                                  {QStringLiteral("DateTimeCreate"), now},
                                  {QStringLiteral("DateTimeEditing"), now}});
}

} // namespace

// Both values go in through one arg() call, so a "%2" typed in the caption stays as it is. For a
// deadline without a rule, existingDeadline() compares this very text, so new wording would keep
// it from finding the ones stored before.
QString DeadlinePlan::deadlineText() const {
    return QStringLiteral("%1: последний день %2").arg(caption, dayText(reckoning.lastDay));
}

QString DeadlinePlan::warningText() const {
    return QStringLiteral("Предупреждение: %1, последний день %2").arg(caption, dayText(reckoning.lastDay));
}

DeadlinePlan planDeadline(const ProductionCalendar &calendar, const QString &caseGuid, const QString &ruleName,
                          const QString &caption, QDate event, const Term &term, int warningDays, const QString &code) {
    DeadlinePlan plan;
    plan.caseGuid = caseGuid;
    plan.ruleName = ruleName;
    plan.caption = caption.isEmpty() ? QStringLiteral("Срок %1").arg(describeTerm(term)) : caption;
    // Has to come before the warning is placed, which needs the start and the last day. If
    // reckon() throws, no plan is returned.
    plan.reckoning = reckon(calendar, event, term, code);
    plan.warningDays = qMax(0, warningDays);
    if (plan.warningDays > 0) {
        // With a term of 10 working days and a lead of 5, the last day is the 10th working day and
        // the warning falls on the 5th. With a term of 3 the same lead would land before the term,
        // so it is pulled up to the start.
        QDate w = workingDaysBefore(calendar, plan.reckoning.lastDay, plan.warningDays);
        if (w < plan.reckoning.start)
            w = plan.reckoning.start;
        // A one-day term that starts on a working day has its start and last day on the same date;
        // warningDay then stays invalid and no warning task is made.
        if (w < plan.reckoning.lastDay)
            plan.warningDay = w;
    }
    return plan;
}

ExistingDeadline existingDeadline(Database &db, const DeadlinePlan &plan) {
    ExistingDeadline out;
    if (!hasDeadlineTable(db))
        return out;
    // A rule names the deadline; a length of one's own only its text does.
    const bool byRule = !plan.ruleName.isEmpty();
    // Looks for the deadline mark only, since a warning is written together with its deadline.
    // Completion is not tested, so a finished task counts as well. coalesce() lets a row whose
    // Rule is NULL take part in the comparison, which would otherwise never be true for it.
    Statement st(db, QStringLiteral("SELECT t.\"GUID\", t.\"TaskType\", t.\"TaskDate\" FROM \"deadline_task\" d "
                                    "JOIN \"task\" t ON t.\"GUID\" = d.\"GUID\" WHERE d.\"Kind\" = ? AND "
                                    "t.\"Job_fer\" = ? AND coalesce(d.\"Rule\", '') = ? AND d.\"EventDate\" = ? ") +
                         (byRule ? QString() : QStringLiteral("AND t.\"TaskType\" = ? ")) +
                         QStringLiteral("ORDER BY t.\"TaskDate\""));
    st.bind(1, kDeadlineKind);
    st.bind(2, plan.caseGuid);
    st.bind(3, plan.ruleName);
    st.bind(4, plan.reckoning.event.toString(QStringLiteral("yyyy-MM-dd")));
    // The fifth placeholder is in the query only when there is no rule, so this condition must
    // stay the same as the one that builds the text.
    if (!byRule)
        st.bind(5, plan.deadlineText());
    // Several rows may match; the order by task date makes the earliest one the answer.
    if (st.step()) {
        out.taskGuid = st.text(0);
        out.text = st.text(1);
        out.day = storedDate(st.text(2));
    }
    return out;
}

DuplicateDeadlineError::DuplicateDeadlineError(const ExistingDeadline &existing)
    : Error(QStringLiteral("Этот срок по делу уже рассчитан от того же события: «%1» (задача на %2); вторые задачи "
                           "не созданы")
                .arg(existing.text, dayText(existing.day))),
      m_existing(existing) {}

// Checks, inserts and commits in that order. Any exception on the way leaves before commit() is
// reached.
CreatedTasks createDeadlineTasks(Database &db, const DeadlinePlan &plan) {
    if (!hasDeadlineTable(db))
        throw Error(QStringLiteral("В базе данных нет таблицы сроков: обновите её (vendrake-db upgrade)"));
    CreatedTasks out;
    // Chosen before anything is written, because the warning's mark refers to the deadline by this
    // GUID.
    out.deadline = newRecordGuid();
    const QString reasoning = plan.reckoning.reasons.join(QLatin1Char('\n'));
    // Opened before the duplicate check, so that the check and the inserts belong to one write
    // transaction and not to two separate steps.
    Transaction tx(db, Transaction::Kind::Write);
    if (const ExistingDeadline existing = existingDeadline(db, plan); !existing.taskGuid.isEmpty())
        throw DuplicateDeadlineError(existing);
    insertTask(db, out.deadline, plan.caseGuid, plan.reckoning.lastDay, plan.deadlineText(), kDeadlineKind,
               plan.ruleName, plan.reckoning.event, QString(), reasoning);
    if (plan.warningDay.isValid()) {
        out.warning = newRecordGuid();
        // Carries the same rule, event and reasoning as the deadline; the day, the text, the kind
        // and the link to the deadline differ.
        insertTask(db, out.warning, plan.caseGuid, plan.warningDay, plan.warningText(), kWarningKind, plan.ruleName,
                   plan.reckoning.event, out.deadline, reasoning);
    }
    tx.commit();
    return out;
}

bool hasDeadlineTable(Database &db) {
    return db.hasTable(QStringLiteral("deadline_task"));
}

// Blank parts are dropped along with their separators: number "12" with only a plaintiff "A" gives
// "№ 12 A", and both parties without a number give "A — B". With nothing filled, a placeholder is
// returned so that a list row is not blank.
QString caseName(const QString &number, const QString &plaintiff, const QString &respondent) {
    QStringList sides;
    if (!plaintiff.trimmed().isEmpty())
        sides << plaintiff.trimmed();
    if (!respondent.trimmed().isEmpty())
        sides << respondent.trimmed();
    QStringList parts;
    if (!number.trimmed().isEmpty())
        parts << QStringLiteral("№ %1").arg(number.trimmed());
    if (!sides.isEmpty())
        parts << sides.join(QStringLiteral(" — "));
    return parts.isEmpty() ? QStringLiteral("(дело без номера и сторон)") : parts.join(QLatin1Char(' '));
}

QList<OpenDeadline> openDeadlines(Database &db) {
    QList<OpenDeadline> out;
    if (!hasDeadlineTable(db))
        return out;
    // The LEFT JOIN keeps a deadline whose case row is not found. coalesce() keeps a task whose
    // TaskComplite is NULL, as comparing NULL with <> would drop it. Dates written as yyyy-MM-dd
    // sort by time even as text.
    Statement st(db, QStringLiteral("SELECT t.\"GUID\", t.\"Job_fer\", t.\"TaskDate\", t.\"TaskType\", d.\"Rule\", "
                                    "j.\"NumJobLayer\", j.\"PlaintiffName\", j.\"RespondentName\" "
                                    "FROM \"deadline_task\" d JOIN \"task\" t ON t.\"GUID\" = d.\"GUID\" "
                                    "LEFT JOIN \"job_ex\" j ON j.\"GUID\" = t.\"Job_fer\" "
                                    "WHERE d.\"Kind\" = ? AND coalesce(t.\"TaskComplite\", '') <> ? "
                                    "ORDER BY t.\"TaskDate\", t.\"TaskType\""));
    st.bind(1, kDeadlineKind);
    st.bind(2, cases::taskDone());
    while (st.step()) {
        OpenDeadline d;
        d.taskGuid = st.text(0);
        d.caseGuid = st.text(1);
        d.lastDay = storedDate(st.text(2));
        d.text = st.text(3);
        d.rule = st.text(4);
        d.caseName = caseName(st.text(5), st.text(6), st.text(7));
        out.append(d);
    }
    return out;
}

QList<CaseRef> casesWithoutDeadline(Database &db) {
    QList<CaseRef> out;
    const bool marks = hasDeadlineTable(db);
    // NOT EXISTS selects a case with no deadlines at all as well as one whose deadlines are all
    // done. Without the marks table no deadline can be recognised, so every case is listed. The
    // GUID settles the order among equal numbers.
    Statement st(db,
                 marks ? QStringLiteral("SELECT j.\"GUID\", j.\"NumJobLayer\", j.\"PlaintiffName\", "
                                        "j.\"RespondentName\" FROM \"job_ex\" j WHERE NOT EXISTS ("
                                        "SELECT 1 FROM \"deadline_task\" d JOIN \"task\" t ON t.\"GUID\" = d.\"GUID\" "
                                        "WHERE t.\"Job_fer\" = j.\"GUID\" AND d.\"Kind\" = ? "
                                        "AND coalesce(t.\"TaskComplite\", '') <> ?) "
                                        "ORDER BY j.\"NumJobLayer\", j.\"GUID\"")
                       : QStringLiteral("SELECT j.\"GUID\", j.\"NumJobLayer\", j.\"PlaintiffName\", "
                                        "j.\"RespondentName\" FROM \"job_ex\" j "
                                        "ORDER BY j.\"NumJobLayer\", j.\"GUID\""));
    // The plain query has no placeholders, so values are bound only for the one with marks.
    if (marks) {
        st.bind(1, kDeadlineKind);
        st.bind(2, cases::taskDone());
    }
    while (st.step())
        out.append({st.text(0), caseName(st.text(1), st.text(2), st.text(3))});
    return out;
}

} // namespace vd::deadlines
