/*
 * Builds a page of three stacked tables and fills them from the database in reload(). A read is
 * set off by entering the page, by the "Мои" box, or by m_follow, the timer that gathers the data
 * module's notices. attach() swaps the module and sets the box through personChanged(), but reads
 * nothing itself. Double clicks leave as signals with the guid that cell() stored in column 0 of
 * the row.
 */
#include "deadlinespage.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "deadlines/core/deadlinetasks.h"
#include "deadlines/core/prodcalendar.h"
#include "deadlines/core/reckoning.h"
#include "deadlines/core/reminders.h"
#include "deadlines/reminderservice.h"
#include "widgets/guard.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vd {

using namespace deadlines;

namespace {

// The number of columns comes from the headers, so four headers give four columns. Editing is off,
// so that a double click opens the record and not a cell editor.
QTableWidget *table(QWidget *parent, const QString &name, const QString &accessible, const QStringList &headers) {
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(name);
    t->setAccessibleName(accessible);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setAlternatingRowColors(true);
    return t;
}

// Only the cells of column 0 are given a guid; the double-click handlers look there whichever
// column was hit.
QTableWidgetItem *cell(const QString &text, const QString &guid = QString()) {
    auto *item = new QTableWidgetItem(text);
    if (!guid.isEmpty())
        item->setData(Qt::UserRole, guid);
    return item;
}

} // namespace

DeadlinesPage::DeadlinesPage(QWidget *parent) : QWidget(parent) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    m_mine = new QCheckBox(QStringLiteral("Мои"), this);
    m_mine->setObjectName(QStringLiteral("MineOnly"));
    m_mine->setToolTip(QStringLiteral("Только дела вашего юриста, дела без юриста и задачи без дела"));
    lay->addWidget(m_mine);
    auto *split = new QSplitter(Qt::Vertical, this);
    auto *dueBox = new QWidget(split);
    auto *dueLay = new QVBoxLayout(dueBox);
    dueLay->setContentsMargins(0, 0, 0, 0);
    m_dueCaption = new QLabel(QStringLiteral("<b>Напоминания</b>"), dueBox);
    dueLay->addWidget(m_dueCaption);
    m_due = table(dueBox, QStringLiteral("DueTable"), QStringLiteral("Напоминания"),
                  {QStringLiteral("Когда"), QStringLiteral("Дело"), QStringLiteral("Юрист"), QStringLiteral("Задача")});
    dueLay->addWidget(m_due);
    auto *top = new QWidget(split);
    auto *topLay = new QVBoxLayout(top);
    topLay->setContentsMargins(0, 0, 0, 0);
    topLay->addWidget(new QLabel(QStringLiteral("<b>Открытые сроки</b>"), top));
    m_deadlines = table(top, QStringLiteral("DeadlinesTable"), QStringLiteral("Открытые сроки"),
                        {QStringLiteral("Последний день"), QStringLiteral("Осталось рабочих дней"),
                         QStringLiteral("Дело"), QStringLiteral("Срок"), QStringLiteral("Юрист")});
    topLay->addWidget(m_deadlines);
    auto *bottom = new QWidget(split);
    auto *bottomLay = new QVBoxLayout(bottom);
    bottomLay->setContentsMargins(0, 0, 0, 0);
    m_casesCaption = new QLabel(QStringLiteral("<b>Дела без сроков</b>"), bottom);
    bottomLay->addWidget(m_casesCaption);
    m_cases = table(bottom, QStringLiteral("CasesWithoutDeadline"), QStringLiteral("Дела без сроков"),
                    {QStringLiteral("Дело"), QStringLiteral("Юрист")});
    bottomLay->addWidget(m_cases);
    split->addWidget(dueBox);
    split->addWidget(top);
    split->addWidget(bottom);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 1);
    lay->addWidget(split);

    connect(m_due, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem *i = m_due->item(row, 0))
            emit openTaskRequested(i->data(Qt::UserRole).toString());
    });
    connect(m_deadlines, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem *i = m_deadlines->item(row, 0))
            emit openTaskRequested(i->data(Qt::UserRole).toString());
    });
    connect(m_cases, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem *i = m_cases->item(row, 0))
            emit openCaseRequested(i->data(Qt::UserRole).toString());
    });
    connect(m_mine, &QCheckBox::toggled, this, [this] { guarded(this, [this] { reload(); }); });
    // Changes elsewhere come in bursts: the page reads once after them.
    m_follow = new QTimer(this);
    // start() on a running timer begins the interval again: notices at 0, 40 and 90 ms lead to one
    // read, at 190 ms.
    m_follow->setSingleShot(true);
    m_follow->setInterval(100);
    connect(m_follow, &QTimer::timeout, this, [this] {
        // A notice that comes while the page is hidden is dropped here, as entering the page reads
        // everything again.
        if (isVisible())
            guarded(this, [this] { reload(); });
    });
}

void DeadlinesPage::attach(TDM *dm) {
    // Without this the former module would go on setting off reads of the new one, and attaching
    // the same module twice would double each connection.
    if (m_dm)
        disconnect(m_dm, nullptr, this, nullptr);
    m_dm = dm;
    // Comes before the null check, so that taking the module away resets the "Мои" box too.
    personChanged();
    if (!dm)
        return;
    connect(dm, &TDM::tableChangedElsewhere, this, [this](const QString &table) {
        if (ReminderService::followsTable(table))
            m_follow->start();
    });
    connect(dm, &TDM::personChanged, this, [this] {
        // The box is set before the delayed read, which takes its filter from it.
        personChanged();
        m_follow->start();
    });
}

void DeadlinesPage::personChanged() {
    const Audience who = audienceOf(m_dm ? m_dm->person() : nullptr);
    // setChecked() would otherwise emit toggled and read the database at once; the caller decides
    // whether a read follows.
    const QSignalBlocker quiet(m_mine);
    m_mine->setEnabled(who.kind != Audience::Everyone);
    m_mine->setChecked(who.kind != Audience::Everyone);
}

void DeadlinesPage::reload() {
    // The tables are emptied before the connection is checked, so rows of a closed database do not
    // stay on show. If a later query throws, the tables not yet filled remain empty.
    m_due->setRowCount(0);
    m_deadlines->setRowCount(0);
    m_cases->setRowCount(0);
    if (!m_dm || !m_dm->isConnected())
        return;
    Database &db = m_dm->Con();
    const ProductionCalendar cal = ProductionCalendar::forDatabase(db);
    const QDate today = m_today.isValid() ? m_today : QDate::currentDate();
    // With the box off a default Audience stands in for the person's own. The same value filters
    // all three tables, so they cannot disagree about whose cases are shown.
    const Audience who = m_mine->isChecked() ? audienceOf(m_dm->person()) : Audience();
    const QHash<QString, QString> lawyers = caseLawyers(db);
    const QColor overdue(0xc0, 0, 0);

    // What the reminders count, as they count it.
    const QList<DueTask> due = dueTasks(db, today, who);
    m_due->setRowCount(int(due.size()));
    for (int r = 0; r < due.size(); ++r) {
        const DueTask &t = due[r];
        m_due->setItem(r, 0, cell(notificationTitle(t), t.guid));
        m_due->setItem(r, 1, cell(t.caseName));
        m_due->setItem(r, 2, cell(t.lawyer));
        m_due->setItem(r, 3, cell(t.text));
        // The colour is set after the four setItem() calls, because item() returns null for a cell
        // that has no item yet. A new column needs its item set above this loop as well.
        if (t.critical())
            for (int c = 0; c < m_due->columnCount(); ++c)
                m_due->item(r, c)->setForeground(overdue);
    }
    m_due->resizeColumnToContents(0);
    m_due->setColumnWidth(1, 340);
    m_due->resizeColumnToContents(2);
    m_dueCaption->setText(QStringLiteral("<b>Напоминания: %1</b>").arg(dueSummary(countDue(due))));

    QList<OpenDeadline> open = openDeadlines(db);
    // openDeadlines() takes no audience, so the filter is applied here. A case missing from the
    // map of lawyers gives an empty lawyer, and includes() decides on that. remove_if keeps the
    // order of the rows that stay.
    open.erase(
        std::remove_if(open.begin(), open.end(),
                       [&](const OpenDeadline &d) { return !who.includes(d.caseGuid, lawyers.value(d.caseGuid)); }),
        open.end());
    m_deadlines->setRowCount(int(open.size()));
    for (int r = 0; r < open.size(); ++r) {
        const OpenDeadline &d = open[r];
        QString left;
        // Caught for each row: a last day in a year the calendar lacks costs only its own count of
        // days, and the other deadlines are still listed.
        try {
            left = daysLeftText(cal, today, d.lastDay);
        } catch (const Error &) {
            left = QStringLiteral("— (год не в календаре)");
        }
        m_deadlines->setItem(r, 0, cell(dayText(d.lastDay), d.taskGuid));
        m_deadlines->setItem(r, 1, cell(left));
        m_deadlines->setItem(r, 2, cell(d.caseName));
        m_deadlines->setItem(r, 3, cell(d.text));
        m_deadlines->setItem(r, 4, cell(lawyers.value(d.caseGuid)));
        // Strictly earlier: a deadline whose last day is the 10th is still plain on the 10th and
        // turns red on the 11th. The working days left play no part, so a row without a count is
        // coloured too.
        if (d.lastDay < today) {
            for (int c = 0; c < m_deadlines->columnCount(); ++c)
                m_deadlines->item(r, c)->setForeground(overdue);
        }
    }
    m_deadlines->resizeColumnToContents(0);
    m_deadlines->resizeColumnToContents(1);
    m_deadlines->setColumnWidth(2, 340);
    m_deadlines->setColumnWidth(3, 340);
    QList<CaseRef> cases = casesWithoutDeadline(db);
    // The same filter as for the deadlines, with the case's own guid as the key to its lawyer.
    cases.erase(std::remove_if(cases.begin(), cases.end(),
                               [&](const CaseRef &c) { return !who.includes(c.guid, lawyers.value(c.guid)); }),
                cases.end());
    m_cases->setRowCount(int(cases.size()));
    for (int r = 0; r < cases.size(); ++r) {
        m_cases->setItem(r, 0, cell(cases[r].name, cases[r].guid));
        m_cases->setItem(r, 1, cell(lawyers.value(cases[r].guid)));
    }
    m_cases->setColumnWidth(0, 340);
    m_casesCaption->setText(QStringLiteral("<b>Дела без сроков: %1</b>").arg(cases.size()));
}

} // namespace vd
