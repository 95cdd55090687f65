#include "atomicfile.h"
#include "filereason.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vd::platform {
namespace {

int &injectedError() {
    static int error = 0;
    return error;
}

// An open file descriptor, closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// Flushes a file (or folder) to the disk; throws naming it on failure.
void syncPath(const QString &path, bool folder) {
    Fd f(::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC));
    if (f.fd < 0 || ::fsync(f.fd) != 0)
        throw Error(QStringLiteral("%1: %2").arg(path, systemReason(errno)));
}

} // namespace

namespace {

struct Reason {
    int error;
    const char *text;
};
// The reasons a person meets, in their words.
constexpr Reason kReasons[] = {
    {EACCES, "нет прав доступа"},
    {EPERM, "операция не разрешена"},
    {ENOENT, "нет такого файла или папки"},
    {ENOTDIR, "часть пути — не папка"},
    {EISDIR, "это папка, а не файл"},
    {EEXIST, "файл уже существует"},
    {ENOSPC, "на диске нет места"},
    {EDQUOT, "превышена дисковая квота"},
    {EROFS, "диск доступен только для чтения"},
    {EIO, "ошибка ввода-вывода (диск неисправен или отключён)"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {EBUSY, "файл или устройство занято"},
    {ETXTBSY, "файл занят"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "открыто слишком много файлов"},
    {ENOMEM, "недостаточно памяти"},
    {EXDEV, "файлы на разных дисках"},
    {ELOOP, "слишком много символьных ссылок в пути"},
    {EFBIG, "файл слишком велик"},
    {EINVAL, "недопустимое значение"},
    {ENODEV, "нет такого устройства"},
    {ENXIO, "нет такого устройства или адреса"},
};

} // namespace

QString systemReason(int error) {
    for (const Reason &r : kReasons)
        if (r.error == error)
            return QString::fromUtf8(r.text);
    return QString::fromLocal8Bit(std::strerror(error));
}

QString fileReason(const QFileDevice &file) {
    const QString said = file.errorString();
    // Qt's own words when the name is a folder's.
    if (said == QLatin1String("file to open is a directory"))
        return systemReason(EISDIR);
    for (const Reason &r : kReasons)
        if (said == QString::fromLocal8Bit(std::strerror(r.error)))
            return QString::fromUtf8(r.text);
    return said;
}

void syncFile(const QString &path) {
    syncPath(path, false);
}

void syncFolder(const QString &folder) {
    syncPath(folder, true);
}

FileWriteError::FileWriteError(const QString &path, const QString &reason)
    : Error(QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(path), reason)),
      m_reason(reason) {}

void writeFileAtomically(const QString &path, const QByteArray &bytes) {
    auto fail = [&](const QString &reason) { return FileWriteError(path, reason); };

    QSaveFile file(path);
    // Unbuffered: every write reaches the system at once, so a full disk is
    // seen by write() itself and not by a flush whose failure commit() may
    // overlook.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw fail(fileReason(file));
    // Anything that fails from here on leaves the target untouched: the
    // temporary file goes when `file` is destroyed without a commit.
    // QSaveFile gives the new file the old one's mode: a file written anew
    // is private whatever it was.
    if (::fchmod(file.handle(), kPrivateFileMode) != 0) {
        const QString reason = systemReason(errno);
        file.cancelWriting();
        throw fail(reason);
    }
    if (const int error = injectedError()) {
        file.cancelWriting();
        throw fail(systemReason(error));
    }
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || file.error() != QFileDevice::NoError) {
        const QString reason = file.error() != QFileDevice::NoError ? fileReason(file) : systemReason(ENOSPC);
        file.cancelWriting();
        throw fail(reason);
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = fileReason(file);
        file.cancelWriting();
        throw fail(reason);
    }
    // The data must be on the disk before the rename makes it the file:
    // otherwise a crash just after the rename can leave an empty file.
    if (::fsync(file.handle()) != 0) {
        const QString reason = systemReason(errno);
        file.cancelWriting();
        throw fail(reason);
    }
    if (!file.commit())
        throw fail(fileReason(file));
}

namespace testing {
void failWritesWith(int error) {
    injectedError() = error;
}
} // namespace testing

// Copies a file byte for byte and flushes the copy; a failure removes it.
void copyFileSynced(const QString &from, const QString &to) {
    Fd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        throw Error(QStringLiteral("%1: %2").arg(from, systemReason(errno)));
    try {
        Fd out(::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode));
        if (out.fd < 0 || ::fchmod(out.fd, kPrivateFileMode) != 0)
            throw Error(QStringLiteral("%1: %2").arg(to, systemReason(errno)));
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw Error(QStringLiteral("%1: %2").arg(from, systemReason(errno)));
            if (n == 0)
                break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out.fd, buffer.data() + done, size_t(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    throw Error(QStringLiteral("%1: %2").arg(to, systemReason(errno)));
                done += w;
            }
        }
        if (::fsync(out.fd) != 0)
            throw Error(QStringLiteral("%1: %2").arg(to, systemReason(errno)));
    } catch (...) {
        QFile::remove(to);
        throw;
    }
}

void renameInto(const QString &from, const QString &to) {
    if (::chmod(QFile::encodeName(from).constData(), kPrivateFileMode) != 0)
        throw Error(QStringLiteral("%1: %2").arg(from, systemReason(errno)));
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Error(QStringLiteral("%1: %2").arg(to, systemReason(errno)));
    syncFolder(QFileInfo(to).absolutePath());
}

void createPrivateFile(const QString &path) {
    Fd f(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode));
    if (f.fd < 0 || ::fchmod(f.fd, kPrivateFileMode) != 0)
        throw Error(QStringLiteral("%1: %2").arg(path, systemReason(errno)));
}

namespace {
bool tighten(const QString &path, unsigned mode) {
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0)
        return false;
    if ((st.st_mode & 07777) == mode || (st.st_mode & 077) == 0)
        return true;
    return st.st_uid == ::geteuid() && ::chmod(p.constData(), mode) == 0;
}
} // namespace

bool makePrivate(const QString &path) {
    return tighten(path, kPrivateFileMode);
}

bool makePrivateFolder(const QString &folder) {
    if (folder.isEmpty())
        return false;
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    // The missing parents, outermost first, each made 0700.
    QStringList missing;
    for (QString f = absolute; !QFileInfo::exists(f); f = QFileInfo(f).absolutePath()) {
        missing.prepend(f);
        if (QFileInfo(f).absolutePath() == f)
            break;
    }
    for (const QString &f : missing)
        if (::mkdir(QFile::encodeName(f).constData(), kPrivateFolderMode) != 0 && errno != EEXIST)
            return false;
    if (!QFileInfo(absolute).isDir())
        return false;
    tighten(absolute, kPrivateFolderMode);
    return true;
}

} // namespace vd::platform
