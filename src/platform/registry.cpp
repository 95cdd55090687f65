#include "registry.h"

#include "data/error.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace vd {

const QString Registry::kProgramKey = QStringLiteral("SOFTWARE\\Halvorsk\\Vendrake\\1.1");
const QString Registry::kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

namespace {

// A key exists while its section exists; an INI section lives only as long
// as it holds a line, so a created key keeps an empty default value, the
// unnamed value every registry key has, under this name.
const QString kDefaultValue = QStringLiteral("(Default)");

QString &testFile() {
    static QString path;
    return path;
}

// One fresh view of the file per operation: QSettings re-reads the file when
// it changed since the last look.
std::unique_ptr<QSettings> openFile(const QString &file) {
    auto s = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (s->status() == QSettings::AccessError)
        throw Error(QStringLiteral("Не удалось прочитать файл реестра %1").arg(QDir::toNativeSeparators(file)));
    if (s->status() == QSettings::FormatError)
        throw Error(QStringLiteral("Файл реестра %1 повреждён").arg(QDir::toNativeSeparators(file)));
    return s;
}

void commit(QSettings &s, const QString &name) {
    s.sync();
    if (s.status() != QSettings::NoError)
        throw Error(QStringLiteral("Failed to set data for '%1'").arg(name));
}

void checkName(const QString &name) {
    if (name.isEmpty() || name == kDefaultValue || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        throw Error(QStringLiteral("Invalid registry value name '%1'").arg(name));
}

} // namespace

Registry::Registry() : m_file(defaultFile()) {}

Registry::Registry(const QString &file) : m_file(file) {}

QString Registry::defaultFile() {
    if (!testFile().isEmpty())
        return testFile();
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Vendrake/registry.ini");
}

void Registry::setFileForTesting(const QString &path) {
    testFile() = path;
}

bool Registry::keyExists(const QString &key) const {
    auto s = openFile(m_file);
    return s->childGroups().contains(key);
}

bool Registry::openKey(const QString &key, bool canCreate) {
    if (key.isEmpty() || key.contains(QLatin1Char('/')))
        throw Error(QStringLiteral("Invalid registry key '%1'").arg(key));
    auto s = openFile(m_file);
    if (!s->childGroups().contains(key)) {
        if (!canCreate)
            return false;
        s->beginGroup(key);
        s->setValue(kDefaultValue, QStringLiteral(""));
        s->endGroup();
        s->sync();
        if (s->status() != QSettings::NoError)
            throw Error(QStringLiteral("Failed to create key %1").arg(key));
    }
    m_key = key;
    return true;
}

void Registry::requireKey(const QString &op) const {
    if (m_key.isEmpty())
        throw Error(QStringLiteral("%1: no registry key is open").arg(op));
}

bool Registry::valueExists(const QString &name) const {
    requireKey(QStringLiteral("ValueExists"));
    checkName(name);
    auto s = openFile(m_file);
    s->beginGroup(m_key);
    return s->contains(name);
}

QString Registry::readString(const QString &name) const {
    requireKey(QStringLiteral("ReadString"));
    checkName(name);
    auto s = openFile(m_file);
    s->beginGroup(m_key);
    if (!s->contains(name))
        return QString();
    const QVariant v = s->value(name);
    // An INI line reads back as text unless it holds a list, a byte array or
    // a serialised value of another type.
    if (v.metaType().id() != QMetaType::QString)
        throw Error(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v.toString();
}

void Registry::writeString(const QString &name, const QString &value) {
    requireKey(QStringLiteral("WriteString"));
    checkName(name);
    auto s = openFile(m_file);
    s->beginGroup(m_key);
    s->setValue(name, value);
    s->endGroup();
    commit(*s, name);
}

bool Registry::deleteValue(const QString &name) {
    requireKey(QStringLiteral("DeleteValue"));
    checkName(name);
    auto s = openFile(m_file);
    s->beginGroup(m_key);
    if (!s->contains(name))
        return false;
    s->remove(name);
    s->endGroup();
    commit(*s, name);
    return true;
}

} // namespace vd
