#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vd {

// The parts of a server database's address that the settings dialog edits.
// No password: it comes from ~/.pgpass or is asked for once per run.
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString sslMode = QStringLiteral("prefer");
};

// libpq's TLS modes, from none to a checked certificate and host name.
QStringList sslModes();

// "postgresql://host:port/database?user=NAME&sslmode=MODE", every part
// escaped. Throws (a message naming the field) when the host or database is
// missing, the port is out of range, the mode is not one of sslModes(), or a
// field tries to carry more than itself (a password or another host).
QString serverUri(const ServerAddress &address);

// The parts of a server URI (nullopt when the text is not one). A URI with a
// password is refused (throws), so the dialog never shows or keeps one.
std::optional<ServerAddress> parseServerUri(const QString &uri);

} // namespace vd
