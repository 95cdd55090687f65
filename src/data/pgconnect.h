#pragma once

#include <QString>

#include <libpq-fe.h>

namespace vd {

// Opens a connection to the server database a "postgresql://" URI names, as
// every connection of the program does: a URI with a password refused, the
// TLS default for another machine, the server's notices kept off the
// terminal, UTF-8. The caller owns the result (PQfinish). Throws the
// server's message (PasswordRequiredError when it wanted a password and had
// none). Inside the data layer only.
PGconn *openServerConnection(const QString &uri, const QString &password);

} // namespace vd
