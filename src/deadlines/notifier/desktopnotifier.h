#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace vd::deadlines {

// The desktop's notification service (org.freedesktop.Notifications on the
// session bus). Calls never wait for the service: a missing or silent one
// only leaves the notices unshown (available() turns false on the first
// failed call). A click on a notice raises activated() with the key the
// notice was sent with. Qt D-Bus stays inside this library: its header
// names no D-Bus type, so the code that uses it builds without Qt D-Bus.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // The notifier on the user's session bus.
    explicit DesktopNotifier(QObject *parent = nullptr);
    // The notifier on another bus, by its address (tests).
    DesktopNotifier(const QString &busAddress, const QString &connectionName, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // False when there is no session bus, or a call to the service failed.
    bool available() const { return m_available; }
    // Sends a notice; `urgent` asks for the critical urgency.
    void notify(const QString &summary, const QString &body, const QString &key, bool urgent);
    // Notices shown whose id the service has returned and not yet closed.
    int shown() const { return int(m_keys.size()); }

signals:
    void activated(const QString &key);
    // A call failed (the service is missing or refused it).
    void failed(const QString &message);

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    struct Bus;
    void listen();

    std::unique_ptr<Bus> m_bus;
    bool m_available = false;
    QHash<uint, QString> m_keys;
};

} // namespace vd::deadlines
