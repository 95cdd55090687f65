/*
 * Turns the program's registry values into settings with defaults. A constexpr table gives each
 * setting its type, default and range; read() walks that table once and keeps the stored texts in
 * a hash, leaving absent ones out. Defaults are applied only on lookup, in text() and number(), so
 * the hash holds raw text. store() writes to the registry first and to the hash second, while the
 * log-in functions go straight to the registry and need no Settings object.
 */
#include "settings.h"

#include "data/error.h"
#include "platform/registry.h"

#include <array>

namespace vd {

namespace k = registrykeys;

namespace {

constexpr QLatin1String kNone("");

constexpr SettingKey text(QLatin1String name) {
    return {name, SettingType::Text, kNone};
}
constexpr SettingKey text(QLatin1String name, QLatin1String fallback) {
    return {name, SettingType::Text, fallback};
}
constexpr SettingKey inDataFolder(QLatin1String name, QLatin1String fallback) {
    return {name, SettingType::InDataFolder, fallback};
}
// Arguments follow the field order of SettingKey: the fallback lands in number, then min and max,
// both inclusive.
constexpr SettingKey wholeNumber(QLatin1String name, int fallback, int min, int max) {
    return {name, SettingType::WholeNumber, kNone, fallback, min, max};
}

// The defaults are the ones the program has always applied; stored files
// depend on them.
constexpr std::array kKeys{
    inDataFolder(k::kDatabasePath, k::kDefaultDatabaseFile),
    text(k::kCalendarKind, k::kCalendarKindIcs),
    inDataFolder(k::kCalendarFile, k::kDefaultCalendarFile),
    text(k::kCalendarUrl),
    text(k::kRequisitesName),
    text(k::kRequisitesInn),
    text(k::kRequisitesKpp),
    text(k::kRequisitesAddress),
    text(k::kRequisitesBank),
    text(k::kRequisitesBik),
    text(k::kRequisitesCorrAccount),
    text(k::kRequisitesAccount),
    text(k::kRequisitesSignatory),
    text(k::kRequisitesVat),
    inDataFolder(k::kBackupFolder, k::kDefaultBackupFolder),
    text(k::kBackupSecondFolder),
    wholeNumber(k::kBackupDaily, 7, 0, 999),
    wholeNumber(k::kBackupWeekly, 4, 0, 999),
    wholeNumber(k::kBackupMonthly, 12, 0, 999),
    wholeNumber(k::kDeadlineWarningDays, 5, 0, 60),
};

} // namespace

std::span<const SettingKey> settingKeys() {
    return kKeys;
}

Settings Settings::read(Registry &registry, const QString &dataFolder) {
    Settings s(dataFolder);
    registry.openKey(Registry::kProgramKey, true);
    for (const SettingKey &key : kKeys) {
        // readString() gives an empty string for an absent value too, so this test is what lets
        // isStored() tell absent from stored but empty.
        if (!registry.valueExists(key.name))
            continue;
        // A value of another form than text stands for its default, so it
        // does not keep the program from its database; the database path
        // itself must be text.
        try {
            s.m_values.insert(key.name, registry.readString(key.name));
        } catch (const Error &) {
            // Swallowing the error here would leave the path empty, and the block below would then
            // overwrite the stored line with the default.
            if (key.name == k::kDatabasePath)
                throw;
        }
    }
    if (s.databasePath().isEmpty()) {
        const QString path = dataFolder + k::kDefaultDatabaseFile;
        registry.writeString(k::kDatabasePath, path);
        s.m_values.insert(k::kDatabasePath, path);
    }
    registry.closeKey();
    return s;
}

Settings Settings::read(const QString &dataFolder) {
    Registry registry;
    return read(registry, dataFolder);
}

const SettingKey *Settings::key(QLatin1String name) const {
    for (const SettingKey &key : kKeys) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

QString Settings::text(QLatin1String name) const {
    const QString value = stored(name);
    const SettingKey *k = key(name);
    if (!k)
        return value;
    switch (k->type) {
    case SettingType::Text:
        // A stored empty text stays empty; only an absent value yields the default.
        return isStored(name) ? value : QString(k->text);
    case SettingType::InDataFolder:
        // The two parts are joined without a separator, so the data folder must end with one.
        return value.trimmed().isEmpty() ? m_dataFolder + k->text : value;
    case SettingType::WholeNumber:
        return QString::number(number(name));
    }
    return value;
}

int Settings::number(QLatin1String name) const {
    const SettingKey *k = key(name);
    bool ok = false;
    const int n = stored(name).trimmed().toInt(&ok);
    if (!k)
        return ok ? n : 0;
    // With the range 0 to 999 and fallback 7, "0" gives 0, while "1000", "abc" and an empty text
    // give 7.
    return ok && n >= k->min && n <= k->max ? n : k->number;
}

Settings::ReadValue Settings::reader() const {
    // Captures this, so the function must not outlive the object. It returns raw texts without the
    // table's defaults.
    return [this](const QString &name) { return m_values.value(name); };
}

Settings::WriteValue Settings::writer() {
    return [this](const QString &name, const QString &value) { store(name, value); };
}

void Settings::store(const QString &name, const QString &value) {
    Registry registry;
    // Opens the current user's registry, even if read() was given another one.
    registry.openKey(Registry::kProgramKey, true);
    registry.writeString(name, value);
    m_values.insert(name, value);
}

bool Settings::startsAtLogin() {
    Registry registry;
    registry.openKey(Registry::kRunKey, true);
    return registry.valueExists(k::kStartAtLogin);
}

bool Settings::setStartAtLogin(bool on, const QString &executable) {
    Registry registry;
    // Does not create the key, unlike startsAtLogin(), which leaves it existing.
    if (!registry.openKey(Registry::kRunKey, false))
        return false;
    if (on)
        registry.writeString(k::kStartAtLogin, QLatin1Char('"') + executable + QLatin1Char('"'));
    else if (registry.valueExists(k::kStartAtLogin))
        registry.deleteValue(k::kStartAtLogin);
    return true;
}

} // namespace vd
