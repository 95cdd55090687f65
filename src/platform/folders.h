#pragma once

#include <QString>

namespace vd::platform {

// The data folder: the user's data location (XDG data home) followed by
// "Vendrake" and a separator. When the system gives no location the base is
// empty, so the folder is "/Vendrake/". Pure: creates nothing.
QString dataFolderFor(const QString &base);
// Resolves the user's data folder and creates it with every missing parent
// when it does not exist; a folder that cannot be created is not reported
// (later reads and writes in it fail as they happen).
QString resolveDataFolder();

// The folder of the files that come with the program (the help, the
// translation file, the list files), ending with a separator: for a program
// installed in <prefix>/bin, <prefix>/share/vendrake/ when that folder
// exists; otherwise the executable's own folder (a build tree keeps them
// beside the executable). Pure but for the test whether the folder exists.
QString programFilesFolderFor(const QString &exeFolder);
// The same for the running executable.
QString programFilesFolder();
// The program's files folder followed by "settings/": the list files.
QString settingsFolder();
// Full path of the running executable.
QString executablePath();
// The folder of the running executable, ending with a separator.
QString executableFolder();

// Size of a file in bytes, or -1 when it cannot be opened for reading: no
// such file, no right to read it, not a regular file (a folder, a device, a
// pipe), or a file on which another open file holds an advisory lock
// (flock). Linux has no sharing modes: a file that another program merely
// has open, without such a lock, counts as readable.
qint64 GetFileSize(const QString &path);

// Start at log-in: an XDG autostart entry, <XDG config>/autostart/vendrake.desktop,
// that runs the executable. It is kept in step with the "Vendrake" value of
// the registry's Run key.
QString autostartFile();
// The Exec line's value for an executable path: the path between double
// quotes, with the characters that the desktop-entry format reserves escaped.
QString autostartExec(const QString &exePath);
// Writes the entry atomically; throws vd::Error when it cannot be written.
void writeAutostartEntry(const QString &exePath);
// Removes the entry; a missing entry is not an error.
void removeAutostartEntry();

} // namespace vd::platform
