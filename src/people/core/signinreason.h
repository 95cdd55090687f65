#pragma once

#include <QString>

namespace vd::signin {

// Why a connection to the server failed, for the person signing in: a
// Russian sentence that says what to do, then the server's (or libpq's) own
// words for whoever sets the server up. `message` is the error as libpq
// gave it; `user` the name that was tried.
QString reasonInRussian(const QString &message, const QString &user);

// The short reason alone (the first part of reasonInRussian), empty when the
// message is not one this knows.
QString knownReason(const QString &message, const QString &user);

// True when the failure says the server was not reached (down, starting,
// stopping, out of the network's reach), not that it refused the person:
// trying again later may succeed without anything typed.
bool serverUnreachable(const QString &message);

} // namespace vd::signin
