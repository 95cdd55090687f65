/*
 * Hooks the deadlines page, two commands and the reminders into the host window. install() has to
 * run first, since it sets the host and the page that the later steps use; attach() then hands
 * over the data module, and startReminders() passes on whichever module is set at that moment.
 * Requests to open a task or a case, from the page or from a reminder, end in the two callbacks
 * given to the constructor.
 */
#include "deadlinesfeature.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "deadlines/deadlinecommands.h"
#include "deadlines/deadlinespage.h"
#include "deadlines/notifier/desktopnotifier.h"
#include "deadlines/reminderservice.h"
#include "widgets/guard.h"

#include <QAction>
#include <QMainWindow>

namespace vd {

DeadlinesFeature::DeadlinesFeature(Settings *settings, Open openTask, Open openCase)
    : m_settings(settings), m_openTask(std::move(openTask)), m_openCase(std::move(openCase)) {}

void DeadlinesFeature::install(ui::FeatureHost &host) {
    m_host = &host;
    QWidget *owner = host.window();
    // The open deadlines of every case and the cases without one.
    m_page = new DeadlinesPage;
    host.addPage({Page::Deadlines,
                  m_page,
                  QStringLiteral("DeadlinesSheet"),
                  QStringLiteral("Сроки"),
                  QStringLiteral("GoDeadlines"),
                  [this] {
                      m_page->reload();
                      return true;
                  },
                  {}});
    // An empty callback is allowed: the double click then does nothing. The same holds for cases
    // and for the reminders' requests.
    QObject::connect(m_page, &DeadlinesPage::openTaskRequested, owner, [this, owner](const QString &guid) {
        guarded(owner, [&] {
            if (m_openTask)
                m_openTask(guid);
        });
    });
    QObject::connect(m_page, &DeadlinesPage::openCaseRequested, owner, [this, owner](const QString &guid) {
        guarded(owner, [&] {
            if (m_openCase)
                m_openCase(guid);
        });
    });

    QAction *calendar = host.addCommand(
        {QStringLiteral("ProductionCalendar"), QStringLiteral("Производственный календарь…"), {}, {}, [this] {
             calendarClick();
         }});
    QAction *deadline = host.addCommand({QStringLiteral("CalculateDeadline"),
                                         QStringLiteral("Рассчитать срок…"),
                                         {},
                                         QStringLiteral("Рассчитать процессуальный срок и создать задачи по делу"),
                                         [this] { deadlineClick(); }});
    // One action stands in both menus, so applyRights() switches both entries with a single
    // setEnabled().
    host.place(deadline, QStringLiteral("CaseMenu"), 20);
    host.place(deadline, QStringLiteral("dxBarPopupMenu1"), 20);
    host.place(calendar, QStringLiteral("ServiceMenu"), 60);
}

void DeadlinesFeature::attach(TDM *dm) {
    m_dm = dm;
    m_page->attach(dm);
}

// The action is found by the name install() gave it, so the two strings must stay the same. The
// calendar command does not depend on the right to write cases.
void DeadlinesFeature::applyRights(const people::Person *person) {
    if (QAction *a = m_host->action(QStringLiteral("CalculateDeadline")))
        a->setEnabled(ui::allows(person, people::Right::WriteCases));
}

// m_dm goes on as it is, null before attach(), while deadlineClick() passes it through
// requireDataModule().
void DeadlinesFeature::calendarClick() {
    deadlinecmd::showProductionCalendar(m_host->window(), m_dm);
}

void DeadlinesFeature::deadlineClick() {
    if (!m_settings)
        throw Error(QStringLiteral("The settings are not available"));
    deadlinecmd::calculateDeadline(m_host->window(), requireDataModule(m_dm), *m_settings, m_openTask);
}

void DeadlinesFeature::bringUp() {
    // raise() and activateWindow() do not restore a minimized window, hence showNormal() first.
    QWidget *w = m_host->window();
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

void DeadlinesFeature::startReminders() {
    // A second call must not make a second service, which would be connected and started beside
    // the first.
    if (m_reminders)
        return;
    auto *window = qobject_cast<QMainWindow *>(m_host->window());
    auto *notifier = new deadlines::DesktopNotifier(window);
    m_reminders = new ReminderService(window, m_dm, notifier);
    QObject::connect(m_reminders, &ReminderService::openTaskRequested, window, [this](const QString &guid) {
        bringUp();
        guarded(m_host->window(), [&] {
            if (m_openTask)
                m_openTask(guid);
        });
    });
    QObject::connect(m_reminders, &ReminderService::showDeadlinesRequested, window, [this] {
        bringUp();
        m_host->setActivePage(Page::Deadlines);
    });
    m_reminders->start();
}

} // namespace vd
