#pragma once

#include <QDate>
#include <QWidget>

class QLabel;
class QTableWidget;

namespace vd {

class TDM;

// The page "Сроки": every open deadline of every case by its last day, with
// the working days left (overdue ones in red), and below it the cases with no
// open deadline. A double click on a deadline asks for its task, on a case
// for the case.
class DeadlinesPage : public QWidget {
    Q_OBJECT
public:
    explicit DeadlinesPage(QWidget *parent = nullptr);

    void attach(TDM *dm) { m_dm = dm; }
    // Reads both lists again (entering the page does).
    void reload();
    // The day the working days are counted from (today by default).
    void setToday(QDate today) { m_today = today; }

    QTableWidget *deadlinesTable() const { return m_deadlines; }
    QTableWidget *casesTable() const { return m_cases; }

signals:
    void openTaskRequested(const QString &taskGuid);
    void openCaseRequested(const QString &caseGuid);

private:
    TDM *m_dm = nullptr;
    QDate m_today;
    QTableWidget *m_deadlines = nullptr;
    QTableWidget *m_cases = nullptr;
    QLabel *m_casesCaption = nullptr;
};

} // namespace vd
