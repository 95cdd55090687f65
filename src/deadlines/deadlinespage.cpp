#include "deadlinespage.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "deadlines/core/deadlinetasks.h"
#include "deadlines/core/prodcalendar.h"
#include "deadlines/core/reckoning.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vd {

using namespace deadlines;

namespace {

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
    auto *split = new QSplitter(Qt::Vertical, this);
    auto *top = new QWidget(split);
    auto *topLay = new QVBoxLayout(top);
    topLay->setContentsMargins(0, 0, 0, 0);
    topLay->addWidget(new QLabel(QStringLiteral("<b>Открытые сроки</b>"), top));
    m_deadlines = table(top, QStringLiteral("DeadlinesTable"), QStringLiteral("Открытые сроки"),
                        {QStringLiteral("Последний день"), QStringLiteral("Осталось рабочих дней"),
                         QStringLiteral("Дело"), QStringLiteral("Срок")});
    topLay->addWidget(m_deadlines);
    auto *bottom = new QWidget(split);
    auto *bottomLay = new QVBoxLayout(bottom);
    bottomLay->setContentsMargins(0, 0, 0, 0);
    m_casesCaption = new QLabel(QStringLiteral("<b>Дела без сроков</b>"), bottom);
    bottomLay->addWidget(m_casesCaption);
    m_cases = table(bottom, QStringLiteral("CasesWithoutDeadline"), QStringLiteral("Дела без сроков"),
                    {QStringLiteral("Дело")});
    bottomLay->addWidget(m_cases);
    split->addWidget(top);
    split->addWidget(bottom);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    lay->addWidget(split);

    connect(m_deadlines, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem *i = m_deadlines->item(row, 0))
            emit openTaskRequested(i->data(Qt::UserRole).toString());
    });
    connect(m_cases, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem *i = m_cases->item(row, 0))
            emit openCaseRequested(i->data(Qt::UserRole).toString());
    });
}

void DeadlinesPage::reload() {
    m_deadlines->setRowCount(0);
    m_cases->setRowCount(0);
    if (!m_dm || !m_dm->isConnected())
        return;
    Database &db = m_dm->Con();
    const ProductionCalendar cal = ProductionCalendar::forDatabase(db);
    const QDate today = m_today.isValid() ? m_today : QDate::currentDate();
    const QList<OpenDeadline> open = openDeadlines(db);
    m_deadlines->setRowCount(int(open.size()));
    for (int r = 0; r < open.size(); ++r) {
        const OpenDeadline &d = open[r];
        QString left;
        try {
            left = daysLeftText(cal, today, d.lastDay);
        } catch (const Error &) {
            left = QStringLiteral("— (год не в календаре)");
        }
        m_deadlines->setItem(r, 0, cell(dayText(d.lastDay), d.taskGuid));
        m_deadlines->setItem(r, 1, cell(left));
        m_deadlines->setItem(r, 2, cell(d.caseName));
        m_deadlines->setItem(r, 3, cell(d.text));
        if (d.lastDay < today) {
            for (int c = 0; c < m_deadlines->columnCount(); ++c)
                m_deadlines->item(r, c)->setForeground(QColor(0xc0, 0, 0));
        }
    }
    m_deadlines->resizeColumnToContents(0);
    m_deadlines->resizeColumnToContents(1);
    m_deadlines->setColumnWidth(2, 340);
    const QList<CaseRef> cases = casesWithoutDeadline(db);
    m_cases->setRowCount(int(cases.size()));
    for (int r = 0; r < cases.size(); ++r)
        m_cases->setItem(r, 0, cell(cases[r].name, cases[r].guid));
    m_casesCaption->setText(QStringLiteral("<b>Дела без сроков: %1</b>").arg(cases.size()));
}

} // namespace vd
