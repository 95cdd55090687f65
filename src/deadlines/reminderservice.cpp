/*
 * Counts the person's due tasks, shows the count in the status bar and the tray, and sends desktop
 * notices for those not yet announced today. Everything passes through check(): start() calls it
 * directly, m_timer repeats it, and m_followTimer runs it shortly after a change elsewhere.
 * check() replaces m_due, which the tray menu is then built from, and only afterwards turns to the
 * notices and the registry. Clicks leave as signals, so opening a page or a task is up to whoever
 * is connected.
 */
#include "reminderservice.h"

#include "data/datamodule.h"
#include "deadlines/notifier/desktopnotifier.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "widgets/guard.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

namespace vd {

using namespace deadlines;

namespace {

const QString kAnnouncedValue = registrykeys::kRemindersAnnounced;
// At most this many notices at once; the rest are counted in one more.
constexpr int kNoticesAtOnce = 8;

// A missing key or value is read as empty text, so a first run gets an AnnouncedTasks object like
// any other.
AnnouncedTasks readAnnounced(QDate today) {
    Registry reg;
    if (!reg.openKey(Registry::kProgramKey, true) || !reg.valueExists(kAnnouncedValue))
        return AnnouncedTasks::fromText(QString(), today);
    return AnnouncedTasks::fromText(reg.readString(kAnnouncedValue), today);
}

void writeAnnounced(const AnnouncedTasks &a) {
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    reg.writeString(kAnnouncedValue, a.toText());
}

// The program's icon with the count on a red disc.
QIcon countIcon(int count) {
    QPixmap pm = QApplication::windowIcon().pixmap(32, 32);
    // Without a window icon the pixmap is null and cannot be painted on, so a plain square takes
    // its place.
    if (pm.isNull()) {
        pm = QPixmap(32, 32);
        pm.fill(QColor(0x2f, 0x5d, 0x8a));
    }
    if (count > 0) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0xc0, 0x10, 0x10));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRect(12, 12, 20, 20));
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setBold(true);
        // Two digits need a smaller font to fit the 20 pixel disc: 7 is drawn at 13 pixels, 42 at
        // 10, and 120 is shown as 99.
        f.setPixelSize(count > 9 ? 10 : 13);
        p.setFont(f);
        p.drawText(QRect(12, 12, 20, 20), Qt::AlignCenter, count > 99 ? QStringLiteral("99") : QString::number(count));
    }
    return QIcon(pm);
}

} // namespace

ReminderService::ReminderService(QMainWindow *window, TDM *dm, DesktopNotifier *notifier)
    : QObject(window), m_dm(dm), m_notifier(notifier) {
    m_status = new QToolButton(window->statusBar());
    m_status->setObjectName(QStringLiteral("DeadlineStatus"));
    m_status->setAutoRaise(true);
    m_status->setAccessibleName(QStringLiteral("Сроки"));
    m_status->setToolTip(QStringLiteral("Открыть «Сроки»"));
    window->statusBar()->addPermanentWidget(m_status);
    connect(m_status, &QToolButton::clicked, this, &ReminderService::showDeadlinesRequested);

    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    // The tray icon belongs to the service and goes with it. The menu needs a widget as parent, so
    // it hangs on the window, and setContextMenu() does not take ownership of it.
    m_tray = new QSystemTrayIcon(this);
    m_tray->setObjectName(QStringLiteral("DeadlineTray"));
    m_tray->setContextMenu(m_menu);
    m_tray->setIcon(countIcon(0));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // A right click arrives as Context and is left out, since it opens the menu.
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
            emit showDeadlinesRequested();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();

    if (m_notifier)
        connect(m_notifier, &DesktopNotifier::activated, this, &ReminderService::openTaskRequested);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this, window] { guarded(window, [this] { check(); }); });
    // Tasks, cases or deadlines changed on another workstation, or the
    // person's role here: the count follows at once (a burst of notices
    // counts once).
    m_followTimer = new QTimer(this);
    // Each start() of a running timer begins its 100 ms anew: changes at 0, 40 and 80 ms lead to
    // one check at 180 ms.
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(100);
    connect(m_followTimer, &QTimer::timeout, this, [this, window] {
        // Before start() has been called a change is ignored, because start() makes a full check
        // anyway.
        if (m_timer->isActive())
            guarded(window, [this] { check(); });
    });
    if (m_dm) {
        connect(m_dm, &TDM::tableChangedElsewhere, this, [this](const QString &table) {
            if (followsTable(table))
                m_followTimer->start();
        });
        // The role decides the audience whose tasks are counted, so a new person needs a recount.
        // QTimer::start is overloaded, and qOverload<>() picks the form without an interval.
        connect(m_dm, &TDM::personChanged, m_followTimer, qOverload<>(&QTimer::start));
    }
}

bool ReminderService::followsTable(const QString &table) {
    // Empty: a lost connection came back, any table may have changed.
    return table.isEmpty() || table == QLatin1String("task") || table == QLatin1String("job_ex") ||
           table == QLatin1String("deadline_task");
}

ReminderService::~ReminderService() {
    // Both are QPointers: if the window has already destroyed the widgets they are null, and
    // delete does nothing.
    delete m_status;
    delete m_menu;
}

void ReminderService::start(int intervalMs) {
    m_timer->start(intervalMs);
    check();
}

void ReminderService::check() {
    // While the server is away the status bar says so; the next check
    // after it is back counts again.
    if (!m_dm || !m_dm->isConnected() || m_dm->connectionLost())
        return;
    // The day is taken once, so a check that runs over midnight uses the same date for the query
    // and for the announced tasks.
    const QDate day = today();
    m_due = dueTasks(m_dm->Con(), day, audienceOf(m_dm->person()));
    const DueCounts counts = countDue(m_due);
    m_status->setText(dueSummary(counts));
    m_status->setStyleSheet(counts.overdue ? QStringLiteral("color: #c00000; font-weight: bold") : QString());
    updateTray(counts);

    // The count is already up to date here. Leaving before the registry is touched means that no
    // task is recorded as announced while notices cannot be sent.
    if (!m_notifier || !m_notifier->available())
        return;
    AnnouncedTasks announced = readAnnounced(day);
    const QList<DueTask> fresh = announced.takeFresh(m_due, day);
    if (fresh.isEmpty())
        return;
    for (int i = 0; i < fresh.size() && i < kNoticesAtOnce; ++i) {
        const DueTask &t = fresh[i];
        m_notifier->notify(notificationTitle(t), notificationBody(t), t.guid, t.critical());
    }
    // With 11 fresh tasks, eight get their own notice and this one says that 3 more remain. It
    // stands for no single task, so its key is empty.
    if (fresh.size() > kNoticesAtOnce)
        m_notifier->notify(QStringLiteral("Ещё задач: %1").arg(fresh.size() - kNoticesAtOnce), dueSummary(counts),
                           QString(), false);
    // The write is reached only when something was fresh, so a check that finds nothing new leaves
    // the registry alone.
    writeAnnounced(announced);
}

void ReminderService::updateTray(const DueCounts &counts) {
    m_tray->setIcon(countIcon(counts.total()));
    m_tray->setToolTip(QStringLiteral("Vendrake — %1").arg(dueSummary(counts)));
    // clear() deletes the actions the menu owns, and their connections go with them, so rebuilding
    // at each check does not pile up handlers.
    m_menu->clear();
    QAction *page = m_menu->addAction(QStringLiteral("Открыть «Сроки»"));
    page->setObjectName(QStringLiteral("TrayShowDeadlines"));
    connect(page, &QAction::triggered, this, &ReminderService::showDeadlinesRequested);
    if (!m_due.isEmpty())
        m_menu->addSeparator();
    for (int i = 0; i < m_due.size() && i < 15; ++i) {
        const DueTask &t = m_due[i];
        QAction *a = m_menu->addAction(QStringLiteral("%1: %2").arg(notificationTitle(t), t.text));
        // The handler runs long after this loop, when m_due may have been replaced, so it keeps
        // its own copy of the guid instead of the reference t.
        const QString guid = t.guid;
        connect(a, &QAction::triggered, this, [this, guid] { emit openTaskRequested(guid); });
    }
}

} // namespace vd
