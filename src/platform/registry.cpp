#include "registry.h"

#include "data/error.h"

#include "atomicfile.h"
#include "listfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <optional>
#include <utility>
#include <vector>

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

// The file in the form the INI format of QSettings gives it, read and
// written here line by line so that every operation sees exactly what is
// on the disk and a value is taken as its line holds it: QSettings would
// cut a clear-text "abc;def" at the ';' (a comment to it) and turn "x, y"
// into a list.
//
// Section and value names are escaped as QSettings escapes keys (letters,
// digits, '_', '-' and '.' stay, other characters become %XX or %UXXXX);
// values as QSettings escapes text (backslash sequences, between double
// quotes when they hold ';', ',' or '=' or have outer spaces; a leading '@'
// doubled). Values are kept as the raw text after '=', so the lines that an
// operation does not change are written back as they were.
struct IniEntry {
    QString name;
    QByteArray raw;
};
struct IniSection {
    QString name;
    std::vector<IniEntry> entries;
    IniEntry *find(const QString &entry) {
        for (IniEntry &e : entries)
            if (e.name == entry)
                return &e;
        return nullptr;
    }
};

bool hexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool plainKeyChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' ||
           c == u'.';
}

QByteArray escapedKey(const QString &key) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (QChar qc : key) {
        const char16_t c = qc.unicode();
        if (plainKeyChar(c)) {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hex[(c >> shift) & 0xF];
        }
    }
    return out;
}

QString unescapedKey(const QString &key) {
    QString out;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c == u'%') {
            const bool wide = i + 1 < key.size() && key.at(i + 1) == u'U';
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype from = i + (wide ? 2 : 1);
            bool ok = false;
            const uint code = key.mid(from, digits).toUInt(&ok, 16);
            if (ok && key.mid(from, digits).size() == digits) {
                out += QChar(char16_t(code));
                i = from + digits - 1;
                continue;
            }
        }
        // QSettings writes a '/' of a key as a backslash.
        out += c == u'\\' ? QChar(u'/') : c;
    }
    return out;
}

// The control characters written as a backslash and a letter.
constexpr std::pair<char16_t, char> kControlEscapes[] = {{u'\a', 'a'}, {u'\b', 'b'}, {u'\f', 'f'}, {u'\n', 'n'},
                                                         {u'\r', 'r'}, {u'\t', 't'}, {u'\v', 'v'}};

char escapeLetter(char16_t control) {
    for (const auto &[c, letter] : kControlEscapes)
        if (c == control)
            return letter;
    return 0;
}

char16_t escapedControl(char16_t letter) {
    for (const auto &[c, l] : kControlEscapes)
        if (l == letter)
            return c;
    return 0;
}

QByteArray escapedValue(const QString &value) {
    const QString text = value.startsWith(u'@') ? QLatin1Char('@') + value : value;
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        if (escapeNextIfHex && hexDigit(c)) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case u'\0':
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (const char letter = escapeLetter(c)) {
                out += '\\';
                out += letter;
            } else if (c <= 0x1F) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                escapeNextIfHex = true;
            } else {
                out += QString(qc).toUtf8();
            }
        }
    }
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

// Backslash sequences of a value; an unknown one stays as it is written.
QString unescapedText(const QString &text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        if (const char16_t control = escapedControl(n.unicode())) {
            out += QChar(control);
            continue;
        }
        switch (n.unicode()) {
        case u'"':
        case u'\'':
        case u'?':
        case u'\\':
            out += n;
            break;
        case u'x': {
            qsizetype j = i + 1;
            uint code = 0;
            while (j < text.size() && j - i <= 4 && hexDigit(text.at(j).unicode()))
                code = code * 16 + uint(QString(text.at(j++)).toUInt(nullptr, 16));
            if (j == i + 1) {
                out += QLatin1String("\\x");
            } else {
                out += QChar(char16_t(code));
                i = j - 1;
            }
            break;
        }
        default:
            if (n >= u'0' && n <= u'7') {
                uint code = 0;
                qsizetype j = i;
                while (j < text.size() && j - i < 3 && text.at(j) >= u'0' && text.at(j) <= u'7')
                    code = code * 8 + (text.at(j++).unicode() - u'0');
                out += QChar(char16_t(code));
                i = j - 1;
            } else {
                out += QLatin1Char('\\');
                out += n;
            }
        }
    }
    return out;
}

// The forms in which QSettings stores values that are not text.
bool isTypedForm(const QString &value) {
    static const char *const kinds[] = {"@ByteArray(", "@Variant(", "@DateTime(", "@Invalid(",
                                        "@Rect(",      "@Size(",    "@Point("};
    if (!value.endsWith(u')'))
        return false;
    for (const char *k : kinds)
        if (value.startsWith(QLatin1String(k)))
            return true;
    return false;
}

// The value of a line as text; nullopt when it holds another type.
std::optional<QString> textOf(const QByteArray &raw) {
    const QString value = QString::fromUtf8(raw).trimmed();
    // One quoted string, as QSettings writes a value with ';', ',' or '='.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) {
        bool closedEarly = false;
        for (qsizetype i = 1; i < value.size() - 1; ++i) {
            if (value.at(i) == u'\\')
                ++i;
            else if (value.at(i) == u'"')
                closedEarly = true;
        }
        // A backslash before the last quote escapes it: not a closed string.
        qsizetype slashes = 0;
        for (qsizetype i = value.size() - 2; i > 0 && value.at(i) == u'\\'; --i)
            ++slashes;
        if (!closedEarly && slashes % 2 == 0)
            return unescapedText(value.mid(1, value.size() - 2));
    }
    if (value.startsWith(QLatin1String("@@")))
        return unescapedText(value.mid(1));
    if (isTypedForm(value))
        return std::nullopt;
    // Anything else is taken whole, as a user writing it by hand means it.
    return unescapedText(value);
}

class IniFile {
public:
    explicit IniFile(const QString &path) : m_path(path) {}

    // Reads the file as it is now; a missing file is an empty one.
    void load() {
        m_sections.clear();
        const QFileInfo info(m_path);
        if (!info.exists())
            return;
        QFile f(m_path);
        if (info.isDir() || !f.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Не удалось прочитать файл реестра %1").arg(QDir::toNativeSeparators(m_path)));
        QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("Не удалось прочитать файл реестра %1: %2")
                            .arg(QDir::toNativeSeparators(m_path), f.errorString()));
        if (!parse(bytes))
            throw Error(damagedMessage(m_path));
    }

    void save() const {
        QByteArray out;
        for (const IniSection &s : m_sections) {
            if (!out.isEmpty())
                out += '\n';
            out += '[' + escapedKey(s.name) + "]\n";
            for (const IniEntry &e : s.entries)
                out += escapedKey(e.name) + '=' + e.raw + '\n';
        }
        platform::makePrivateFolder(QFileInfo(m_path).absolutePath());
        platform::writeFileAtomically(m_path, out);
    }

    IniSection *section(const QString &name) {
        for (IniSection &s : m_sections)
            if (s.name == name)
                return &s;
        return nullptr;
    }
    IniSection &addSection(const QString &name) {
        m_sections.push_back(IniSection{name, {}});
        return m_sections.back();
    }

    // False when the bytes are no INI text: not UTF-8, a NUL byte, or a
    // line that is neither a section, a value, a comment nor empty.
    bool parse(QByteArray bytes) {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        if (bytes.contains('\0'))
            return false;
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (utf8.hasError())
            return false;
        IniSection *current = nullptr;
        for (const QString &l : platform::splitLines(text)) {
            const QString line = l.trimmed();
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
                continue;
            if (line.startsWith(u'[')) {
                if (!line.endsWith(u']') || line.size() < 3)
                    return false;
                const QString name = unescapedKey(line.mid(1, line.size() - 2).trimmed());
                current = section(name);
                if (!current)
                    current = &addSection(name);
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                return false;
            if (!current)
                current = section(QStringLiteral("General")) ? section(QStringLiteral("General"))
                                                             : &addSection(QStringLiteral("General"));
            const QString name = unescapedKey(line.left(eq).trimmed());
            const QByteArray raw = line.mid(eq + 1).trimmed().toUtf8();
            if (IniEntry *e = current->find(name))
                e->raw = raw;
            else
                current->entries.push_back(IniEntry{name, raw});
        }
        return true;
    }

    static QString damagedMessage(const QString &path) {
        return QStringLiteral("Файл настроек %1 повреждён").arg(QDir::toNativeSeparators(path));
    }

private:
    QString m_path;
    std::vector<IniSection> m_sections;
};

IniFile loaded(const QString &path) {
    IniFile f(path);
    f.load();
    return f;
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
    return loaded(m_file).section(key) != nullptr;
}

bool Registry::openKey(const QString &key, bool canCreate) {
    if (key.isEmpty() || key.contains(QLatin1Char('/')))
        throw Error(QStringLiteral("Invalid registry key '%1'").arg(key));
    IniFile f = loaded(m_file);
    if (!f.section(key)) {
        if (!canCreate)
            return false;
        f.addSection(key).entries.push_back(IniEntry{kDefaultValue, QByteArray()});
        f.save();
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
    IniFile f = loaded(m_file);
    IniSection *s = f.section(m_key);
    return s && s->find(name);
}

QString Registry::readString(const QString &name) const {
    requireKey(QStringLiteral("ReadString"));
    checkName(name);
    IniFile f = loaded(m_file);
    IniSection *s = f.section(m_key);
    const IniEntry *e = s ? s->find(name) : nullptr;
    if (!e)
        return QString();
    const std::optional<QString> text = textOf(e->raw);
    if (!text)
        throw Error(QStringLiteral("Invalid data type for '%1'").arg(name));
    return *text;
}

void Registry::writeString(const QString &name, const QString &value) {
    requireKey(QStringLiteral("WriteString"));
    checkName(name);
    IniFile f = loaded(m_file);
    IniSection *s = f.section(m_key);
    if (!s)
        s = &f.addSection(m_key);
    if (IniEntry *e = s->find(name))
        e->raw = escapedValue(value);
    else
        s->entries.push_back(IniEntry{name, escapedValue(value)});
    f.save();
}

bool Registry::deleteValue(const QString &name) {
    requireKey(QStringLiteral("DeleteValue"));
    checkName(name);
    IniFile f = loaded(m_file);
    IniSection *s = f.section(m_key);
    if (!s || !s->find(name))
        return false;
    std::erase_if(s->entries, [&](const IniEntry &e) { return e.name == name; });
    // The key itself stays, as a registry key outlives its last value.
    if (s->entries.empty())
        s->entries.push_back(IniEntry{kDefaultValue, QByteArray()});
    f.save();
    return true;
}

std::optional<QString> Registry::setAsideDamagedFile(const QString &file) {
    if (!QFileInfo::exists(file))
        return std::nullopt;
    QFile raw(file);
    if (!raw.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать файл реестра %1: %2")
                        .arg(QDir::toNativeSeparators(file), raw.errorString()));
    if (IniFile(file).parse(raw.readAll()))
        return std::nullopt;
    raw.close();
    const QString copy =
        file + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile::remove(copy);
    if (!QFile::rename(file, copy))
        throw Error(QStringLiteral("%1; не удалось сохранить его копию %2")
                        .arg(IniFile::damagedMessage(file), QDir::toNativeSeparators(copy)));
    return copy;
}

} // namespace vd
