#pragma once

#include "rotation.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace vd::backup {

// Where copies go and how many are kept, as the settings hold them.
struct BackupSettings {
    QString folder;       // ends with a separator
    QString secondFolder; // empty: none
    RotationPolicy policy;
};

using ReadValue = std::function<QString(const QString &name)>;
using WriteValue = std::function<void(const QString &name, const QString &value)>;

// Reads the settings (absent or unusable values give their defaults; the
// folder defaults to the data folder's "Backups/").
BackupSettings loadBackupSettings(const ReadValue &read, const QString &dataFolder);
void saveBackupSettings(const BackupSettings &settings, const WriteValue &write);

// The last good copy as recorded: its time and the database's content mark
// then (the mark names the file, so a copy of another database does not
// count).
struct LastCopy {
    std::optional<QDateTime> when;
    QString mark;
};
LastCopy loadLastCopy(const ReadValue &read);
void saveLastCopy(const LastCopy &last, const WriteValue &write);

// The content mark of a database file, bound to its path.
QString databaseMark(const QString &databasePath);

} // namespace vd::backup
