#include "folders.h"

#include "atomicfile.h"
#include "data/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/file.h>

namespace vd::platform {

QString dataFolderFor(const QString &base) {
    QString b = base;
    while (b.endsWith(QLatin1Char('/')))
        b.chop(1);
    return b + QStringLiteral("/Vendrake/");
}

QString resolveDataFolder() {
    const QString folder = dataFolderFor(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // The database, the layout and the calendar live here: the user's alone.
    makePrivateFolder(folder);
    return folder;
}

QString executablePath() {
    return QCoreApplication::applicationFilePath();
}

QString executableFolder() {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString programFilesFolderFor(const QString &exeFolder) {
    QString exe = exeFolder;
    if (!exe.endsWith(QLatin1Char('/')))
        exe += QLatin1Char('/');
    const QString installed = QDir::cleanPath(exe + QStringLiteral("../share/vendrake"));
    if (QFileInfo(installed).isDir())
        return installed + QLatin1Char('/');
    return exe;
}

QString programFilesFolder() {
    return programFilesFolderFor(executableFolder());
}

QString settingsFolder() {
    return programFilesFolder() + QStringLiteral("settings/");
}

qint64 GetFileSize(const QString &path) {
    if (path.isEmpty())
        return -1;
    const QFileInfo info(path);
    // Opening a folder for reading succeeds on Linux; it is no file, though.
    if (!info.isFile())
        return -1;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Windows opened the file denying others to read it, which fails while
    // another program has it open. The nearest Linux form: an exclusive
    // advisory lock, refused while another program holds a lock on the file
    // (a running copy of the program that locks its database). The lock goes
    // with the descriptor when the file is closed.
    if (::flock(f.handle(), LOCK_EX | LOCK_NB) != 0)
        return -1;
    return f.size();
}

QString autostartFile() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/vendrake.desktop");
}

QString autostartExec(const QString &exePath) {
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; '%'
    // starts a field code and is doubled.
    QString quoted;
    for (QChar c : exePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // The whole value is then a string of the desktop-entry format, where a
    // backslash and the control characters are escaped once more.
    QString value;
    for (QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

void writeAutostartEntry(const QString &exePath) {
    const QString path = autostartFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Vendrake\n"
                                        "Comment=Органайзер юридической практики\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(autostartExec(exePath));
    writeFileAtomically(path, text.toUtf8());
}

void removeAutostartEntry() {
    const QString path = autostartFile();
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw Error(QStringLiteral("Не удалось удалить файл %1").arg(path));
}

} // namespace vd::platform
