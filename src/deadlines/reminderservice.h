#pragma once

#include "deadlines/core/reminders.h"

#include <QDate>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QToolButton>

#include <functional>

class QMainWindow;
class QSystemTrayIcon;
class QTimer;

namespace vd {

class TDM;
namespace deadlines {
class DesktopNotifier;
}

// Reminders of the tasks due: at start, then every few minutes and whenever
// tasks, cases or deadlines change elsewhere or the person's role changes,
// the person's own tasks (deadlines::Audience) not done that are overdue,
// due today or tomorrow, or warned of, are counted in the status bar and the
// tray icon, and each not yet announced today is shown through
// the desktop's notification service. A click on a notice, or on a task of
// the tray's menu, asks for that task; a click on the count or the tray icon
// for the page "Сроки". Without a notification service the count still
// shows. Which tasks were announced today is kept in the registry, so a
// restart does not announce them again.
class ReminderService : public QObject {
    Q_OBJECT
public:
    // The count goes into the window's status bar; `notifier` (kept by the
    // caller) may be null: no desktop notices.
    ReminderService(QMainWindow *window, TDM *dm, deadlines::DesktopNotifier *notifier);
    ~ReminderService() override;

    // Checks now and then every `intervalMs`.
    void start(int intervalMs = 5 * 60 * 1000);
    // One check: the count and the notices of tasks new today.
    void check();
    void setToday(QDate today) { m_today = today; }

    QToolButton *statusButton() const { return m_status; }
    QSystemTrayIcon *tray() const { return m_tray; }
    QMenu *trayMenu() const { return m_menu; }
    const QList<deadlines::DueTask> &due() const { return m_due; }
    // Whether a change of `table` elsewhere changes what is due.
    static bool followsTable(const QString &table);

signals:
    void openTaskRequested(const QString &taskGuid);
    void showDeadlinesRequested();

private:
    QDate today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }
    void updateTray(const deadlines::DueCounts &counts);

    TDM *m_dm;
    deadlines::DesktopNotifier *m_notifier;
    QDate m_today;
    QTimer *m_timer = nullptr;
    QTimer *m_followTimer = nullptr;
    // Owned by the window (status bar, menu): whichever goes first, the
    // service or its widgets, neither deletes the other twice.
    QPointer<QToolButton> m_status;
    QSystemTrayIcon *m_tray = nullptr;
    QPointer<QMenu> m_menu;
    QList<deadlines::DueTask> m_due;
};

} // namespace vd
