#pragma once

#include <QString>

class QWidget;

namespace vd {

class TDM;
class Settings;

// The backup commands of the "Сервис › Резервная копия" menu, the copy at the
// end of a run and the database check at start-up. The copy folders and the
// rotation come from `settings`; the records of the last copy and of the
// last clean end are kept in the registry as the commands go.
namespace backupui {

// "Создать сейчас": a checked copy into the copy folder (and the second
// one), the rotation, and a message naming the copy.
void makeCopyNow(QWidget *parent, TDM &dm, const Settings &settings);

// The end of a run: a copy when the database changed since the last copy and
// none was made today. Silent when it succeeds.
void copyOnExit(QWidget *parent, TDM &dm, const Settings &settings);

// "Восстановить…": the list of copies; when the user confirms, the chosen
// one replaces the database (the current file kept beside it; a server's
// data dumped first) and the data module reconnects.
void restoreFromCopy(QWidget *parent, TDM &dm, const Settings &settings);

// Start-up: quick_check of the database file, unless the file is exactly as
// the last clean end of a run left it. A damaged file is reported with the
// offer to restore the newest good copy (refused: nothing changes); a file
// that is not a database is reported and left alone.
void checkDatabaseAtStartup(QWidget *parent, const QString &databasePath, const Settings &settings);

// The clean end of a run, the database closed: remembers the file's state,
// so that the next start need not check it again.
void recordCleanEnd(const QString &databasePath);

} // namespace backupui
} // namespace vd
