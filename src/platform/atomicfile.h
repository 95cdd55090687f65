#pragma once

#include "data/error.h"

#include <QByteArray>
#include <QString>

namespace vd::platform {

// The failure of a file write: the message names the file and the reason;
// reason() is the system's reason alone, for callers that say in their own
// words what was being saved.
class FileWriteError : public Error {
public:
    FileWriteError(const QString &path, const QString &reason);
    const QString &reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

// Replaces the file at `path` with `bytes` as one step: the bytes go to a
// temporary file in the same folder, which is written unbuffered, checked
// for errors and for the number of bytes written, flushed to the disk
// (fsync), and only then renamed over the target. Any failure (a full disk,
// no right to write, a vanished folder) removes the temporary file, leaves
// the target as it was and throws FileWriteError. The folder must exist.
void writeFileAtomically(const QString &path, const QByteArray &bytes);

// The system's text for an errno value, in Russian for the reasons a person
// meets (no right, no such file, a full disk…); see also filereason.h.
QString systemReason(int error);
// Flush a file or a folder (after a rename in it) to the disk; throw
// vd::Error naming it on failure.
void syncFile(const QString &path);
void syncFolder(const QString &folder);
// Copies a file byte for byte and flushes the copy; a failure removes it.
void copyFileSynced(const QString &from, const QString &to);
// Renames `from` over `to` and flushes the folder, so that the rename
// survives a crash.
void renameInto(const QString &from, const QString &to);

// Every file the program writes is private to its user (0600) and every
// folder it keeps them in too (0700): the database, its copies and dumps,
// the registry with the password's hash. writeFileAtomically(),
// copyFileSynced() and renameInto() give what they write mode 0600, so a
// file written anew is private whatever it was before.
constexpr unsigned kPrivateFileMode = 0600;
constexpr unsigned kPrivateFolderMode = 0700;
// Makes an empty file of mode 0600 (truncating one that exists) for a
// program or library that writes it by name and would create it with
// the umask's mode.
void createPrivateFile(const QString &path);
// Sets a file's mode to 0600 when it allows more and the file is the user's
// own; false when that failed (a file of another owner stays as it is).
bool makePrivate(const QString &path);
// Makes `folder` and its missing parents (those with mode 0700) and sets
// the folder's own mode to 0700 when it allows more; false when the folder
// could not be made.
bool makePrivateFolder(const QString &folder);

namespace testing {
// While set to a non-zero errno value, every writeFileAtomically() fails as
// if the data write had failed with that error, after the temporary file was
// created and before anything is committed. 0 turns the failure off.
void failWritesWith(int error);
} // namespace testing

} // namespace vd::platform
