#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;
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

// Start-up's quick_check of the database file, unless the file is exactly
// as the last clean end of a run left it, without holding the window:
// prepare() decides whether the file is checked and reports at once a file
// that is no database (left alone); start(), once the window shows, runs the
// engine's check on a thread of its own while the program is in use (a
// write of the program waits for it to end). A damaged file is reported
// when the check ends, with the offer to restore the newest good copy
// (refused: nothing changes); the data module then reads the restored file
// and `restored` is called.
class StartupCheck {
public:
    // Null when there is nothing to check.
    static std::unique_ptr<StartupCheck> prepare(QWidget *parent, const QString &databasePath);
    ~StartupCheck(); // stops a check under way and waits for its thread
    StartupCheck(const StartupCheck &) = delete;
    StartupCheck &operator=(const StartupCheck &) = delete;

    // `settings` and `dm` outlive the check.
    void start(TDM *dm, const Settings *settings, std::function<void()> restored);
    // True once the check has ended and its finding has been answered; a run
    // that ends before is not recorded as a clean end, so that the next
    // start checks the file again.
    bool finished() const { return m_finished; }

private:
    StartupCheck(QWidget *parent, QString databasePath);
    void answer(const QStringList &lines);

    struct Run;
    QWidget *m_parent;
    QString m_path;
    TDM *m_dm = nullptr;
    const Settings *m_settings = nullptr;
    std::function<void()> m_restored;
    std::unique_ptr<QObject> m_context; // receives the check's end on this thread
    std::unique_ptr<Run> m_run;
    bool m_finished = false;
};

// The clean end of a run, the database closed: remembers the file's state,
// so that the next start need not check it again.
void recordCleanEnd(const QString &databasePath);

} // namespace backupui
} // namespace vd
