/*
 * Supplies checks and texts for program start: a damaged settings file, an unusable database file
 * and the payment filter's list. The functions keep no state between calls.
 */
#include "startup.h"

#include "data/database.h"
#include "platform/folders.h"
#include "platform/listfile.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>

namespace vd {

QString setAsideDamagedRegistry(const Registry &registry) {
    const std::optional<QString> copy = Registry::setAsideDamagedFile(registry.file());
    if (!copy)
        return QString();
    // Both paths go into one arg call, so a %2 inside the first path is not taken for a
    // placeholder.
    return QStringLiteral("Файл настроек %1 повреждён. Его копия сохранена как %2, настройки начаты заново.")
        .arg(QDir::toNativeSeparators(registry.file()), QDir::toNativeSeparators(*copy));
}

bool databaseFileUsable(const QString &path) {
    // A server database is checked by connecting to it (the connect step
    // shows the server's own message).
    if (isServerUri(path))
        return true;
    return !path.isEmpty() && QFileInfo::exists(path) && platform::GetFileSize(path) > 0;
}

QString databaseFileMessage(const QString &path) {
    return QStringLiteral("Файл не найден, либо имеет нулевой размер:") + QStringLiteral("\n\r") + path;
}

QStringList statusFilterEntries(const QString &settingsFolder) {
    // The folder must end with a separator, as the file name is simply appended.
    QStringList entries = platform::loadListFile(settingsFolder + QStringLiteral("statuspayment.cfg"));
    entries.prepend(allStatusesEntry());
    return entries;
}

} // namespace vd
