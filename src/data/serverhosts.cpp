#include "serverhosts.h"

#include <QSysInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace vd {

namespace {

bool isLoopback(const QString &host) {
    const QByteArray h = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, h.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, h.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        // ::ffff:127.x.y.z
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

// The numeric text of every address of this machine's interfaces.
QStringList ownAddresses() {
    QStringList out;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs *)> guard(list, freeifaddrs);
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(a->ifa_addr)->sin_addr, text, sizeof text);
        else if (a->ifa_addr->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 *>(a->ifa_addr)->sin6_addr, text, sizeof text);
        else
            continue;
        out << QString::fromLatin1(text);
    }
    return out;
}

// The address in its canonical text (so "0:0::1" and "::1" compare equal);
// the text itself when it is not an address.
QString canonical(const QString &host) {
    const QByteArray h = host.toLatin1();
    char text[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, h.constData(), &v4) == 1)
        inet_ntop(AF_INET, &v4, text, sizeof text);
    else if (inet_pton(AF_INET6, h.constData(), &v6) == 1)
        inet_ntop(AF_INET6, &v6, text, sizeof text);
    else
        return host.toLower();
    return QString::fromLatin1(text);
}

bool isThisHost(const QString &host) {
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')))
        return true; // a Unix socket
    const QString h = host.toLower();
    if (h == QLatin1String("localhost") || h.endsWith(QLatin1String(".localhost")) || isLoopback(h))
        return true;
    // This machine's own name, in full or its first label; any other name
    // may be another machine and is not trusted to be this one.
    const QString own = QSysInfo::machineHostName().toLower();
    if (!own.isEmpty() && (h == own || h == own.section(QLatin1Char('.'), 0, 0)))
        return true;
    const QString address = canonical(h);
    for (const QString &a : ownAddresses())
        if (canonical(a) == address)
            return true;
    return false;
}

} // namespace

QStringList hostsOf(const QString &hostList) {
    QStringList hosts;
    if (hostList.trimmed().isEmpty())
        return hosts;
    for (QString entry : hostList.split(QLatin1Char(','))) {
        entry = entry.trimmed();
        if (entry.startsWith(QLatin1Char('['))) {
            const qsizetype close = entry.indexOf(QLatin1Char(']'));
            hosts << (close > 0 ? entry.mid(1, close - 1) : entry.mid(1));
        } else if (entry.count(QLatin1Char(':')) == 1) {
            hosts << entry.section(QLatin1Char(':'), 0, 0);
        } else {
            hosts << entry; // a name, or an IPv6 address without brackets
        }
    }
    return hosts;
}

bool isThisMachine(const QString &hostList) {
    for (const QString &host : hostsOf(hostList))
        if (!isThisHost(host))
            return false;
    return true;
}

QString defaultSslMode(const QString &hostList) {
    return isThisMachine(hostList) ? QStringLiteral("prefer") : QStringLiteral("verify-full");
}

} // namespace vd
