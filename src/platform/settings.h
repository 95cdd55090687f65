#pragma once

#include "platform/registrykeys.h"

#include <QHash>
#include <QString>

#include <functional>
#include <span>

namespace vd {

class Registry;

// How a setting's stored text is read, and so what stands for it while it is
// absent or unusable.
enum class SettingType {
    // Any text; absent: the key's default text.
    Text,
    // A file or folder; absent or empty: the data folder followed by the
    // key's default text.
    InDataFolder,
    // A whole number from `min` to `max`; absent or anything else: `number`.
    WholeNumber,
};

struct SettingKey {
    QLatin1String name;
    SettingType type;
    QLatin1String text; // the default of Text and InDataFolder
    int number = 0;     // the default of WholeNumber
    int min = 0;
    int max = 0;
};

// Every setting of the program's key (Registry::kProgramKey): the values the
// person chooses in "Настройки" and the database path. The records the
// program keeps for itself as it runs (the password's hash, the last backup,
// the reminders announced today, the clean end, the last sign-in name) are
// no settings and are not in it.
std::span<const SettingKey> settingKeys();

// The program's settings, read from the registry once at start-up and passed
// down to whatever needs one of them. A change is stored through store(),
// which writes the one value at once and keeps it here.
class Settings {
public:
    using ReadValue = std::function<QString(const QString &name)>;
    using WriteValue = std::function<void(const QString &name, const QString &value)>;

    // No stored value: every setting its default.
    Settings() = default;
    explicit Settings(QString dataFolder) : m_dataFolder(std::move(dataFolder)) {}

    // Reads every setting of the table from the program's key (creating the
    // key). An absent or empty database path is written as the data folder's
    // "Vendrake.db" first, so every later start finds it. Throws vd::Error
    // when the file cannot be read or a value is not text; then nothing is
    // written.
    static Settings read(Registry &registry, const QString &dataFolder);
    // The same from the current user's registry.
    static Settings read(const QString &dataFolder);

    // The per-user data folder; ends with a separator.
    const QString &dataFolder() const { return m_dataFolder; }

    // The configured database: a file or a server address. Empty only when
    // the registry could not be read.
    QString databasePath() const { return stored(registrykeys::kDatabasePath); }

    // The stored text of a setting; empty when absent.
    QString stored(QLatin1String name) const { return m_values.value(QString(name)); }
    bool isStored(QLatin1String name) const { return m_values.contains(QString(name)); }
    // The value with the table's default applied.
    QString text(QLatin1String name) const;
    int number(QLatin1String name) const;

    // The stored texts by name (empty when absent), for the loaders that
    // read a group of settings at once.
    ReadValue reader() const;
    // Stores through store(), for the savers that write a group at once.
    WriteValue writer();

    // Writes one value to the program's key of the current user's registry
    // and keeps it. Throws vd::Error when the file cannot be written; then
    // the value here stays as it was.
    void store(const QString &name, const QString &value);

    // Whether the program starts at log-in: the log-in key's value.
    static bool startsAtLogin();
    // Writes or deletes the log-in key's value (the quoted executable).
    // False when the log-in key is missing: nothing was changed.
    static bool setStartAtLogin(bool on, const QString &executable);

private:
    const SettingKey *key(QLatin1String name) const;

    QString m_dataFolder;
    QHash<QString, QString> m_values;
};

} // namespace vd
