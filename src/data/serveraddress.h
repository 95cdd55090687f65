#pragma once

#include "serverhosts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vd {

// The parts of a server database's address that the settings dialog edits,
// and every other option of the address, kept as it was. No password: it
// comes from ~/.pgpass or the sign-in.
struct ServerAddress {
    // One host, or several separated by commas (libpq tries them in turn);
    // an entry may carry its own ":port", else it takes `port`.
    QString host;
    int port = 5432;
    QString database;
    QString user;
    // libpq's TLS mode; empty: the default for the host (defaultSslMode).
    QString sslMode = QStringLiteral("prefer");
    // The root certificate that signs the server's (sslrootcert); empty:
    // libpq's default, ~/.postgresql/root.crt.
    QString sslRootCert;
    // Every other option of the address (target_session_attrs,
    // connect_timeout, sslcert …), in their order, as read.
    QList<std::pair<QString, QString>> otherOptions;
};

// libpq's TLS modes, from none to a checked certificate and host name.
QStringList sslModes();

// What a mode weaker than "verify-full" risks on the way to another
// machine, in a sentence for the user; empty for "verify-full".
QString sslModeRisk(const QString &mode);

// "postgresql://host:port/database?user=NAME&sslmode=MODE&…", every part
// escaped, the other options after the dialog's own. Throws (a message
// naming the field) when the host or database is missing, the port is out
// of range, the mode is not one of sslModes(), or a field tries to carry
// more than itself (a password or another host).
QString serverUri(const ServerAddress &address);

// The parts of a server URI (nullopt when the text is not one). A URI with a
// password is refused (throws), so the dialog never shows or keeps one.
// Throws for a text that is not a URI libpq reads.
std::optional<ServerAddress> parseServerUri(const QString &uri);

// The value of one option of a server URI (the user also from the part
// before "@"); nullopt when the URI does not give it.
std::optional<QString> uriOption(const QString &uri, const QString &key);

// The same URI connecting as `user` (the signed-in person); every other
// part kept as it was.
QString uriWithUser(const QString &uri, const QString &user);

} // namespace vd
