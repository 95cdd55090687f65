// The reminders against a real session bus: the test starts its own
// dbus-daemon and puts a stand-in for the desktop's notification service on
// it that records every notice it receives.
#include "data/upgrade.h"
#include "deadlines/notifier/desktopnotifier.h"
#include "deadlines/reminderservice.h"
#include "platform/registry.h"
#include "support/dmfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace vd;

namespace {

// The service is given this date through setToday, so the results don't depend on the day the test
// is run. The task dates below are chosen around it.
const QDate kToday(2026, 12, 15);

// What a desktop shows notices with; it records them and can report a click.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString app, summary, body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };
    // In order of arrival: the notice at index i has the id i + 1.
    QList<Notice> received;

public slots:
    // Qt derives the D-Bus signature from these parameter types, so even the unnamed ones must
    // stay, or the notifier's calls would no longer match the method.
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int) {
        // The id is taken before the append, so the first notice gets 1. The test later reports a
        // click on id 2, which is the second one received.
        Notice n{app, summary, body, actions, hints, uint(received.size() + 1)};
        received.append(n);
        return n.id;
    }
    // Announces "actions", so that a client that asks first knows it may offer a click.
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// A session bus of the test's own, with no services to start on demand.
class SessionBus {
public:
    // Starts the daemon and waits for its address. If a step fails, the address stays empty, and
    // the test checks for that before going on.
    SessionBus() {
        const QString config = m_dir.filePath(QStringLiteral("session.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        // The bus listens inside the temporary directory, apart from the desktop's own session
        // bus. The policy lets any client own any name, which the test needs to take over the
        // notification service's name.
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <type>session</type>\n"
                "  <listen>unix:dir=" +
                m_dir.path().toUtf8() +
                "</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n");
        // The file must be closed before the daemon starts, or part of the configuration could
        // still be in the buffer.
        f.close();
        // With --nofork the daemon stays the process that QProcess started, so the destructor can
        // stop it. The address is printed to standard output, where it is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // Asks the daemon to quit and kills it if it is still running after five seconds. The process
    // has to end before the members go, since the directory with its socket is removed last.
    ~SessionBus() {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    const QString &address() const { return m_address; }
    // Qt keeps connections by name within the process, and a name already in use returns the
    // existing connection. Each side of the test therefore needs its own.
    QDBusConnection connect(const QString &name) const { return QDBusConnection::connectToBus(m_address, name); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace

class TestReminders : public QObject {
    Q_OBJECT
private slots:
    // Points the registry at a temporary file, so the test neither reads nor changes the user's
    // settings.
    void init() { Registry::setFileForTesting(m_registry.filePath(QStringLiteral("registry.ini"))); }
    void cleanup() {
        // The next test function starts with no values left from this one.
        QFile::remove(m_registry.filePath(QStringLiteral("registry.ini")));
        Registry::setFileForTesting(QString());
    }
    void noticesOverTheSessionBus();

private:
    QTemporaryDir m_registry;
};

void TestReminders::noticesOverTheSessionBus() {
    // Created first and so destroyed last, after the notifier and the other objects that use the
    // bus.
    SessionBus bus;
    QVERIFY2(!bus.address().isEmpty(), "dbus-daemon did not start");

    vdtest::DataModuleFixture fx;
    upgradeDatabase(fx.db.raw());
    fx.db.raw().exec(QStringLiteral("INSERT INTO job_ex (GUID, NumJobLayer) VALUES ('{C1}', '12/26')"));
    // Seen from 15 December, the first three are overdue, due today and due tomorrow, and they are
    // announced. {T4} is five days away, and {T5} is past its date but done, so neither appears.
    const std::tuple<const char *, const char *, const char *, const char *> tasks[] = {
        {"{T1}", "2026-12-10", "Невыполнено", "Отзыв на иск"},
        {"{T2}", "2026-12-15", "Невыполнено", "Апелляционная жалоба: последний день 15.12.2026"},
        {"{T3}", "2026-12-16", "Невыполнено", "Позвонить клиенту"},
        {"{T4}", "2026-12-20", "Невыполнено", "Не сейчас"},
        {"{T5}", "2026-12-14", "Выполнено", "Сделано"},
    };
    // The names follow the order of the tuple, not of the columns: text goes to TaskType and mark
    // to TaskComplite. Only {T2} is tied to the case, so only its notice names one.
    for (const auto &[guid, day, mark, text] : tasks)
        fx.db.raw().exec(
            QStringLiteral("INSERT INTO task (GUID, TaskDate, TaskTime, TaskType, TaskComplite, Job_fer) "
                           "VALUES (?, ?, '09:00:00', ?, ?, ?)"),
            {QString::fromLatin1(guid), QString::fromLatin1(day), QString::fromUtf8(text), QString::fromUtf8(mark),
             QString::fromLatin1(guid) == QLatin1String("{T2}") ? QStringLiteral("{C1}") : QStringLiteral("")});
    fx.connect();

    StandInNotifications standIn;
    QDBusConnection service = bus.connect(QStringLiteral("stand-in"));
    QVERIFY(service.isConnected());
    // The object is registered before the service name is taken, so whoever finds the name can
    // already call it. ExportAllSlots is needed because the methods are ordinary slots.
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &standIn,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    deadlines::DesktopNotifier notifier(bus.address(), QStringLiteral("program"));
    QVERIFY(notifier.available());
    QMainWindow window;
    {
        // The inner block ends this service's life, so the next block can act as a restarted
        // program.
        ReminderService reminders(&window, &fx.dm, &notifier);
        reminders.setToday(kToday);
        reminders.check();
        // The calls arrive through the event loop of this same thread, so the test has to keep it
        // running while it waits.
        QTRY_COMPARE(standIn.received.size(), 3);
        const auto &overdue = standIn.received[0];
        QCOMPARE(overdue.app, QStringLiteral("Vendrake"));
        QCOMPARE(overdue.summary, QStringLiteral("Просрочено с 10.12.2026"));
        QCOMPARE(overdue.body, QStringLiteral("Отзыв на иск"));
        // The overdue notice has the highest urgency, 2, while the one due today has the normal
        // level, 1.
        QCOMPARE(overdue.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QVERIFY(overdue.actions.contains(QStringLiteral("default")));
        QCOMPARE(standIn.received[1].summary, QStringLiteral("Сегодня, 15.12.2026"));
        QCOMPARE(standIn.received[1].body,
                 QStringLiteral("Апелляционная жалоба: последний день 15.12.2026\nДело № 12/26"));
        QCOMPARE(standIn.received[1].hints.value(QStringLiteral("urgency")).toInt(), 1);
        QCOMPARE(standIn.received[2].summary, QStringLiteral("Завтра, 16.12.2026"));
        QCOMPARE(reminders.statusButton()->text(), QStringLiteral("Сроки: просрочено 1, сегодня 1, завтра 1"));
        QVERIFY(reminders.tray()->toolTip().contains(QStringLiteral("просрочено 1")));
        QCOMPARE(reminders.trayMenu()->actions().size(), 1 + 1 + 3); // the page, a separator, the tasks

        // A click on the notice of today's task asks for that task.
        QTRY_COMPARE(notifier.shown(), 3);
        QSignalSpy open(&reminders, &ReminderService::openTaskRequested);
        QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("ActionInvoked"));
        // Carries the id of the notice and the key of the action; id 2 belongs to {T2}.
        click << uint(2) << QStringLiteral("default");
        QVERIFY(service.send(click));
        QTRY_COMPARE(open.count(), 1);
        QCOMPARE(open[0][0].toString(), QStringLiteral("{T2}"));

        // Checked again the same day, nothing is announced twice.
        reminders.check();
        // Gives an unwanted notice time to arrive. QTRY_COMPARE would pass at once here, since the
        // count is already 3.
        QTest::qWait(200);
        QCOMPARE(standIn.received.size(), 3);
    }
    {
        // Nor after a restart that day; a task due since is.
        fx.db.raw().exec(QStringLiteral("INSERT INTO task (GUID, TaskDate, TaskType, TaskComplite, Job_fer) "
                                        "VALUES ('{T6}', '2026-12-15', 'Новая', 'Невыполнено', '')"));
        // A new object over the same data: if the old one had kept its announcements only in
        // memory, the first three tasks would come again and the count would reach 7.
        ReminderService restarted(&window, &fx.dm, &notifier);
        restarted.setToday(kToday);
        restarted.check();
        QTRY_COMPARE(standIn.received.size(), 4);
        // The fourth notice has come; this wait would let a fifth one show up.
        QTest::qWait(200);
        QCOMPARE(standIn.received.size(), 4);
        QCOMPARE(standIn.received[3].body, QStringLiteral("Новая"));
    }

    // Without the service the count still shows; the notifier stops trying.
    QVERIFY(service.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    ReminderService alone(&window, &fx.dm, &notifier);
    // The next day changes what is due, so there is something new to announce and the notifier has
    // a reason to try the service that is gone.
    alone.setToday(kToday.addDays(1));
    alone.check();
    QTRY_VERIFY(!notifier.available());
    QCOMPARE(standIn.received.size(), 4);
    // On 16 December {T1}, {T2} and {T6} are overdue and {T3} is due today. Nothing is due
    // tomorrow, so that part is left out of the text.
    QCOMPARE(alone.statusButton()->text(), QStringLiteral("Сроки: просрочено 3, сегодня 1"));
    QSignalSpy page(&alone, &ReminderService::showDeadlinesRequested);
    alone.statusButton()->click();
    QCOMPARE(page.count(), 1);

    // Owned by a window whose status bar is already there, as the program
    // makes it: closing the window deletes the status bar (and the count's
    // button on it) before the service, and nothing is deleted twice.
    auto owned = std::make_unique<QMainWindow>();
    owned->statusBar()->showMessage(QStringLiteral("Готово"));
    // No pointer is kept, because the window owns the service and deletes it.
    new ReminderService(owned.get(), &fx.dm, &notifier);
    // There is nothing to compare: the check is that destroying the window doesn't crash.
    owned.reset();
}

// Windows, a tray icon and a status bar need a full QApplication, which QTEST_MAIN creates when
// the widgets module is used.
QTEST_MAIN(TestReminders)
#include "test_reminders.moc"
