#pragma once

#include "engine.h"

#include <QString>

#include <memory>

namespace vd {

// Connects to the server database a "postgresql://" URI names. A URI that
// carries a password is refused; the password is `password` when not empty,
// else whatever libpq finds (~/.pgpass). A refused connection throws the
// server's own message (PasswordRequiredError when it wanted a password and
// had none).
std::unique_ptr<ConnectionEngine> connectServer(const QString &uri, const QString &password);

// The TLS mode a connection to the URI adds when neither the URI nor
// PGSSLMODE names one (else empty): "prefer" when every place libpq would
// connect to is this machine (its host and hostaddr lists, PGHOST and
// PGHOSTADDR), "verify-full" otherwise and whenever a service names the
// server (its file is not read here).
QString tlsModeFor(const QString &uri);

// A Russian refusal when the URI (or PGSSLMODE) asks for no encryption
// ("disable", "allow": the password may go in clear) to a server that is
// not surely this machine; empty otherwise.
QString weakTlsRefusal(const QString &uri);

// Throws when the URI carries a password (or is not a valid URI).
void refusePasswordInUri(const QString &uri);

// Rows fetched from the server at a time while a query is read.
inline constexpr int kServerFetchRows = 10000;

} // namespace vd
