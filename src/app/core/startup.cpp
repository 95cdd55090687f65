/*
 * Finds the database path for a run, tests that file, words the message for a failed test, and
 * builds the status filter's entries.
 */
#include "startup.h"

#include "platform/folders.h"
#include "platform/listfile.h"
#include "platform/registry.h"

#include <QFileInfo>

namespace vd {

QString readConfiguredDatabasePath(Registry &registry, const QString &dataFolder) {
    registry.openKey(Registry::kProgramKey, true);
    QString path = registry.readString(QStringLiteral("BDPath"));
    if (path.isEmpty()) {
        // The name is appended directly, so `dataFolder` must end with a separator: "/d/" gives
        // "/d/Vendrake.db".
        path = dataFolder + QStringLiteral("Vendrake.db");
        registry.writeString(QStringLiteral("BDPath"), path);
    }
    registry.closeKey();
    return path;
}

bool databaseFileUsable(const QString &path) {
    // Content is not examined: a one-byte file passes, an empty one does not.
    return !path.isEmpty() && QFileInfo::exists(path) && platform::GetFileSize(path) > 0;
}

QString databaseFileMessage(const QString &path) {
    return QStringLiteral("Файл не найден, либо имеет нулевой размер:") + QStringLiteral("\n\r") + path;
}

QStringList statusFilterEntries(const QString &settingsFolder) {
    QStringList entries = platform::loadListFile(settingsFolder + QStringLiteral("statuspayment.cfg"));
    // Added after loading, so it stays at index 0 whatever the file lists.
    entries.prepend(allStatusesEntry());
    return entries;
}

} // namespace vd
