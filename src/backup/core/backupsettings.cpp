/*
 * Turns the backup options and the record of the last good copy into named strings and back,
 * through read and write functions the caller supplies. Loading tidies what it reads: folders gain
 * a closing slash and unusable counts fall back to their defaults. Saving writes counts unchecked,
 * so a number outside 0 to 999 gives way to its default on the next load.
 */
#include "backupsettings.h"

#include "backupcopy.h"
#include "platform/registrykeys.h"

#include <QDir>
#include <QFileInfo>

namespace vd::backup {

namespace {

// Zero is a valid count and is kept. Text such as "7 days", a negative number or "1000" gives the
// fallback.
int count(const ReadValue &read, QLatin1String name, int fallback) {
    bool ok = false;
    const int n = read(name).trimmed().toInt(&ok);
    return ok && n >= 0 && n <= 999 ? n : fallback;
}

// Empty stays empty: a slash added to an unset second folder would turn "none" into the root
// folder.
QString withSeparator(const QString &folder) {
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

BackupSettings loadBackupSettings(const ReadValue &read, const QString &dataFolder) {
    BackupSettings s;
    const QString folder = read(registrykeys::kBackupFolder).trimmed();
    // The two parts are joined as plain text, with no separator put between them.
    s.folder = withSeparator(folder.isEmpty() ? dataFolder + registrykeys::kDefaultBackupFolder : folder);
    s.secondFolder = withSeparator(read(registrykeys::kBackupSecondFolder).trimmed());
    const RotationPolicy defaults;
    s.policy.daily = count(read, registrykeys::kBackupDaily, defaults.daily);
    s.policy.weekly = count(read, registrykeys::kBackupWeekly, defaults.weekly);
    s.policy.monthly = count(read, registrykeys::kBackupMonthly, defaults.monthly);
    return s;
}

void saveBackupSettings(const BackupSettings &settings, const WriteValue &write) {
    write(registrykeys::kBackupFolder, withSeparator(settings.folder));
    write(registrykeys::kBackupSecondFolder, withSeparator(settings.secondFolder));
    write(registrykeys::kBackupDaily, QString::number(settings.policy.daily));
    write(registrykeys::kBackupWeekly, QString::number(settings.policy.weekly));
    write(registrykeys::kBackupMonthly, QString::number(settings.policy.monthly));
}

LastCopy loadLastCopy(const ReadValue &read) {
    LastCopy last;
    last.mark = read(registrykeys::kBackupLastMark);
    const QDateTime when = QDateTime::fromString(read(registrykeys::kBackupLastTime), Qt::ISODate);
    // An empty or unreadable time leaves `when` unset, while the mark is kept either way.
    if (when.isValid())
        last.when = when;
    return last;
}

void saveLastCopy(const LastCopy &last, const WriteValue &write) {
    write(registrykeys::kBackupLastMark, last.mark);
    // ISODate writes whole seconds, so milliseconds are lost in the round trip.
    write(registrykeys::kBackupLastTime, last.when ? last.when->toString(Qt::ISODate) : QString());
}

QString databaseMark(const QString &databasePath) {
    const QString mark = contentMark(databasePath);
    // Without a content mark the result is wholly empty, not a path with a bare bar, so isEmpty()
    // tells that there is no mark.
    return mark.isEmpty() ? QString() : QFileInfo(databasePath).absoluteFilePath() + QLatin1Char('|') + mark;
}

} // namespace vd::backup
