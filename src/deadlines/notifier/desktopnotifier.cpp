/*
 * Sends notices to the freedesktop notification service over D-Bus and turns clicks on them back
 * into the keys the caller gave. notify() posts a call without waiting; its reply brings the id
 * the service chose, and m_keys ties that id to the key until the service reports the notice
 * closed. The signals that listen() subscribes to come for the notices of other programs too, so a
 * lookup in m_keys decides which are ours.
 */
#include "desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace vd::deadlines {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

struct DesktopNotifier::Bus {
    QDBusConnection connection;
};

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent), m_bus(new Bus{QDBusConnection::sessionBus()}) {
    // This tells only that the bus was reached; a service missing from it shows up as an error
    // reply to the first notify().
    m_available = m_bus->connection.isConnected();
    if (m_available)
        listen();
}

DesktopNotifier::DesktopNotifier(const QString &busAddress, const QString &connectionName, QObject *parent)
    : QObject(parent), m_bus(new Bus{QDBusConnection::connectToBus(busAddress, connectionName)}) {
    m_available = m_bus->connection.isConnected();
    if (m_available)
        listen();
}

// Defaulted here, where Bus is complete, because unique_ptr cannot delete an incomplete type.
DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::listen() {
    m_bus->connection.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                              SLOT(onActionInvoked(uint, QString)));
    m_bus->connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                              SLOT(onClosed(uint, uint)));
}

void DesktopNotifier::notify(const QString &summary, const QString &body, const QString &key, bool urgent) {
    if (!m_available)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The urgency hint must travel as a D-Bus byte, hence uchar: 2 is critical, 1 normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(urgent ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vendrake"));
    // "default" is the click on the notice itself.
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Открыть")};
    // The argument types must give the signature of Notify, so the numbers are cast: uint 0
    // replaces no earlier notice, int -1 leaves the time on screen to the service.
    call << QStringLiteral("Vendrake") << uint(0) << QStringLiteral("vendrake") << summary << body << actions << hints
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus->connection.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            // Nothing sets this back to true, so after one error or a 5 second timeout later
            // notify() calls return at once.
            m_available = false;
            emit failed(reply.error().message());
            return;
        }
        m_keys.insert(reply.value(), key);
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action) {
    const auto it = m_keys.constFind(id);
    if (it == m_keys.cend())
        return; // another program's notice
    if (action == QLatin1String("default") || action == QLatin1String("Открыть"))
        emit activated(*it);
}

void DesktopNotifier::onClosed(uint id, uint) {
    // Removing an id that is not in the table does nothing, so the closing of another program's
    // notice needs no check.
    m_keys.remove(id);
}

} // namespace vd::deadlines
