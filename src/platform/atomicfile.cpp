#include "atomicfile.h"

#include <QDir>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vd::platform {
namespace {

int &injectedError() {
    static int error = 0;
    return error;
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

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
        throw fail(file.errorString());
    // Anything that fails from here on leaves the target untouched: the
    // temporary file goes when `file` is destroyed without a commit.
    if (const int error = injectedError()) {
        file.cancelWriting();
        throw fail(systemReason(error));
    }
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || file.error() != QFileDevice::NoError) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : systemReason(ENOSPC);
        file.cancelWriting();
        throw fail(reason);
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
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
        throw fail(file.errorString());
}

namespace testing {
void failWritesWith(int error) {
    injectedError() = error;
}
} // namespace testing

} // namespace vd::platform
