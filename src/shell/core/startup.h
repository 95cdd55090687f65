#pragma once

#include <QString>
#include <QStringList>

namespace vd {

class Registry;

// First part of the registry step: a registry file that is damaged (no INI
// text) is moved aside, so the registry starts from nothing and the default
// database path applies. Returns the message to show once, naming the file
// and its kept copy; empty when the file is sound or missing.
QString setAsideDamagedRegistry(const Registry &registry);

// True when a file exists at the path and its size is greater than 0, and
// for a server URI (a server is checked by connecting).
bool databaseFileUsable(const QString &path);

// The message of a failed database-file check: the text, a line feed and a
// carriage return, then the path on a line of its own.
QString databaseFileMessage(const QString &path);

// The payment filter's status list: "Все" followed by the entries of
// "statuspayment.cfg" in the settings folder. Throws vd::Error naming the
// file when it cannot be loaded (then nothing, not even "Все", is listed).
QStringList statusFilterEntries(const QString &settingsFolder);

// The entry that stands for every status.
inline QString allStatusesEntry() {
    return QStringLiteral("Все");
}

} // namespace vd
