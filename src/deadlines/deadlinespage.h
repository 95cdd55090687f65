#pragma once

#include <QDate>
#include <QWidget>

class QCheckBox;
class QLabel;
class QTableWidget;
class QTimer;

namespace vd {

class TDM;

// The page "Сроки": the tasks due (what the reminders count: overdue, today,
// tomorrow, warned of), every open deadline of every case by its last day,
// with the working days left (overdue ones in red), and below them the cases
// with no open deadline; each with the lawyer who leads the case. "Мои"
// (on by default where the person has cases of their own) shows only the
// person's own (deadlines::Audience), so the reminders' count and the list
// of tasks due agree. A double click on a task or deadline asks for its
// task, on a case for the case. The page follows tasks, cases and deadlines
// changed on another workstation, and the person's role, while it shows.
class DeadlinesPage : public QWidget {
    Q_OBJECT
public:
    explicit DeadlinesPage(QWidget *parent = nullptr);

    // Follows the data module's notices of other workstations' changes and
    // its person.
    void attach(TDM *dm);
    // Reads both lists again (entering the page does).
    void reload();
    // The day the working days are counted from (today by default).
    void setToday(QDate today) { m_today = today; }

    QTableWidget *dueTable() const { return m_due; }
    QTableWidget *deadlinesTable() const { return m_deadlines; }
    QCheckBox *mineOnly() const { return m_mine; }
    QTableWidget *casesTable() const { return m_cases; }

signals:
    void openTaskRequested(const QString &taskGuid);
    void openCaseRequested(const QString &caseGuid);

private:
    // "Мои" follows the person: on, and enabled, when they have own cases.
    void personChanged();

    TDM *m_dm = nullptr;
    QDate m_today;
    QCheckBox *m_mine = nullptr;
    QTableWidget *m_due = nullptr;
    QLabel *m_dueCaption = nullptr;
    QTimer *m_follow = nullptr;
    QTableWidget *m_deadlines = nullptr;
    QTableWidget *m_cases = nullptr;
    QLabel *m_casesCaption = nullptr;
};

} // namespace vd
