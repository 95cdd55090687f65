#pragma once

#include <QString>
#include <QStringList>

namespace vd {

// The host names of a libpq host list ("db1,db2:5433,[::1]:5432"), each
// without its port or brackets; an empty list stands for the local socket.
QStringList hostsOf(const QString &hostList);

// True when every host of the list names this machine: a loopback name or
// address, a socket folder, this machine's own name or one of its
// addresses. An empty list (libpq's local socket) is this machine.
bool isThisMachine(const QString &hostList);

// The TLS mode an address takes when it names none: a server on another
// machine is reached only with its certificate and name checked
// ("verify-full"); this machine keeps libpq's "prefer".
QString defaultSslMode(const QString &hostList);

} // namespace vd
