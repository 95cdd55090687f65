#include "backupcommands.h"

#include "backup/core/backupcopy.h"
#include "backup/core/backupsettings.h"
#include "backup/core/serverdump.h"
#include "backup/frmrestore.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "data/filedb.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "platform/settings.h"
#include "widgets/dialogs.h"
#include "widgets/feature.h"
#include "widgets/guard.h"
#include "widgets/workprogress.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <thread>

namespace vd::backupui {

namespace {

backup::ReadValue readerOf(Registry &reg) {
    return [&reg](const QString &name) { return reg.valueExists(name) ? reg.readString(name) : QString(); };
}

backup::WriteValue writerOf(Registry &reg) {
    return [&reg](const QString &name, const QString &value) { reg.writeString(name, value); };
}

backup::BackupSettings backupSettings(const Settings &settings) {
    return backup::loadBackupSettings(settings.reader(), settings.dataFolder());
}

QString displayTime(const QDateTime &when) {
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The window of a copy: a server copy runs in a child program and can be
// cancelled, a file copy cannot.
class CopyProgress : public ui::WorkProgress {
public:
    explicit CopyProgress(QWidget *parent, bool cancellable = false)
        : ui::WorkProgress(parent, QStringLiteral("Резервная копия"), QStringLiteral("backupProgress"), cancellable) {}
    backup::Progress callback() {
        return [this](const QString &stage, double done) { step(stage, done); };
    }
    backup::Cancelled cancelled() {
        return [this] { return canceled(); };
    }
};

// A checked copy into the copy folder and the second one, each rotated.
// Problems with the second folder do not undo the first copy: they are
// returned for the caller to tell.
// A checked dump of the server database into the copy folder, the same file
// into the second one, each rotated.
QString makeServerCopy(QWidget *parent, TDM &dm, const Settings &stored, bool byHand, QStringList &warnings) {
    const backup::BackupSettings settings = backupSettings(stored);
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    CopyProgress progress(parent, true);
    const QDateTime now = QDateTime::currentDateTime();
    // The mark before the dump: a write that comes during it makes the next
    // exit copy again.
    const QString mark = backup::serverContentMark(dm.Con());
    const backup::DumpResult dump =
        backup::dumpServer(dm.Con().path(), dm.Con().password(), settings.folder, now, progress.callback(),
                           progress.cancelled(), backup::dumpFileName(now, byHand));
    backup::saveLastCopy({now, mark}, writerOf(reg));
    backup::rotateCopies(settings.folder, settings.policy, backup::CopyKind::ServerDump);
    if (!settings.secondFolder.isEmpty() && QDir(settings.secondFolder) != QDir(settings.folder)) {
        try {
            backup::copyDumpInto(dump.path, settings.secondFolder);
            backup::rotateCopies(settings.secondFolder, settings.policy, backup::CopyKind::ServerDump);
        } catch (const Error &e) {
            warnings
                << QStringLiteral("Копия во вторую папку (%1) не создана:\n%2").arg(settings.secondFolder, e.message());
        }
    }
    return dump.path;
}

// A copy made by hand ("Создать сейчас") is marked in its name and stays
// until the user removes it.
backup::CopyResult makeCopy(QWidget *parent, TDM &dm, const Settings &stored, bool byHand, QStringList &warnings) {
    if (!dm.isConnected())
        throw Error(QStringLiteral("База данных не открыта: копировать нечего"));
    if (dm.Con().isServer()) {
        backup::CopyResult result;
        result.path = makeServerCopy(parent, dm, stored, byHand, warnings);
        return result;
    }
    backup::requireFileDatabase(dm.Con().path());
    const backup::BackupSettings settings = backupSettings(stored);
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    CopyProgress progress(parent);
    const QDateTime now = QDateTime::currentDateTime();
    const backup::CopyResult copy = backup::copyDatabase(dm.Con(), settings.folder, now, progress.callback(), byHand);
    backup::saveLastCopy({now, backup::databaseMark(dm.Con().path())}, writerOf(reg));
    backup::rotateCopies(settings.folder, settings.policy);
    if (!settings.secondFolder.isEmpty() && QDir(settings.secondFolder) != QDir(settings.folder)) {
        try {
            backup::copyDatabase(dm.Con(), settings.secondFolder, now, progress.callback(), byHand);
            backup::rotateCopies(settings.secondFolder, settings.policy);
        } catch (const Error &e) {
            warnings
                << QStringLiteral("Копия во вторую папку (%1) не создана:\n%2").arg(settings.secondFolder, e.message());
        }
    }
    return copy;
}

} // namespace

void makeCopyNow(QWidget *parent, TDM &dm, const Settings &settings) {
    QStringList warnings;
    const backup::CopyResult copy = makeCopy(parent, dm, settings, true, warnings);
    QString text = QStringLiteral("Резервная копия создана и проверена:\n%1").arg(copy.path);
    if (!warnings.isEmpty())
        text += QStringLiteral("\n\n") + warnings.join(QStringLiteral("\n\n"));
    ui::dlg::message(parent, text, QApplication::applicationName(),
                     warnings.isEmpty() ? QMessageBox::Information : QMessageBox::Warning);
}

void copyOnExit(QWidget *parent, TDM &dm, const Settings &settings) {
    if (!dm.isConnected())
        return;
    // Copies of a server are the Руководитель's (the others may not read
    // every table): nobody else's quit tries one.
    if (!ui::allows(dm.person(), people::Right::ManagePeople))
        return;
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    const backup::LastCopy last = backup::loadLastCopy(readerOf(reg));
    reg.closeKey();
    const QString mark =
        dm.Con().isServer() ? backup::serverContentMark(dm.Con()) : backup::databaseMark(dm.Con().path());
    if (!backup::copyDueOnExit(last.when, QDateTime::currentDateTime(), last.mark, mark))
        return;
    QStringList warnings;
    try {
        makeCopy(parent, dm, settings, false, warnings);
    } catch (const Error &e) {
        // Said in the program's words, with what the copy met after them.
        throw Error(QStringLiteral("Резервная копия при выходе не создана (она будет сделана при следующем "
                                   "выходе).\n\nПричина: %1")
                        .arg(e.message()));
    }
    if (!warnings.isEmpty())
        ui::dlg::showError(parent, warnings.join(QStringLiteral("\n\n")));
}

namespace {

// The copies of one kind in the copy folder and the second one, newest
// first; with them the copies a restore kept of the data it replaced (a
// file's beside the database, a server's in the copy folder).
std::vector<backup::CopyInfo> copiesOf(const backup::BackupSettings &settings, backup::CopyKind kind,
                                       const QString &database) {
    std::vector<backup::CopyInfo> copies = backup::listCopies(settings.folder, kind);
    if (!settings.secondFolder.isEmpty() && QDir(settings.secondFolder) != QDir(settings.folder))
        for (backup::CopyInfo &c : backup::listCopies(settings.secondFolder, kind))
            copies.push_back(std::move(c));
    const QFileInfo db(database);
    const std::vector<backup::CopyInfo> kept =
        kind == backup::CopyKind::File
            ? backup::listBeforeRestoreCopies(db.absolutePath(), db.completeBaseName(), db.suffix())
            : backup::listBeforeRestoreCopies(settings.folder, QStringLiteral("Vendrake"), QStringLiteral("dump"));
    copies.insert(copies.end(), kept.begin(), kept.end());
    std::stable_sort(copies.begin(), copies.end(),
                     [](const backup::CopyInfo &a, const backup::CopyInfo &b) { return a.when > b.when; });
    return copies;
}

// What differs between restoring a file and a server database.
struct RestoreWay {
    backup::CopyKind kind;
    // The confirmation for the copy made at `when`.
    std::function<QString(const QString &when)> question;
    // Replaces the data with the chosen copy; returns the message of success.
    std::function<QString(const QString &chosen, const QString &when)> restore;
};

// "Восстановить…": the copies listed, the chosen one confirmed, the data
// module closed while the data is replaced and opened again afterwards,
// also when the restore failed (the data was left as it was).
void restoreChosenCopy(QWidget *parent, TDM &dm, const backup::BackupSettings &settings, const RestoreWay &way) {
    TRestoreFrm dialog(parent);
    dialog.setCopies(copiesOf(settings, way.kind, dm.databasePath()));
    if (dialog.exec() != QDialog::Accepted || !dialog.chosenInfo())
        return;
    const QString chosen = dialog.chosenCopy();
    const QString when = displayTime(dialog.chosenInfo()->when);
    const int answer = ui::dlg::message(parent, way.question(when), QApplication::applicationName(),
                                        QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    dm.Disconnect();
    QString done;
    try {
        done = way.restore(chosen, when);
    } catch (...) {
        try {
            dm.DataModuleCreate();
        } catch (const Error &) {
        }
        throw;
    }
    dm.DataModuleCreate();
    ui::dlg::message(parent, done, QApplication::applicationName(), QMessageBox::Information);
}

} // namespace

void restoreFromCopy(QWidget *parent, TDM &dm, const Settings &stored) {
    const QString database = dm.databasePath();
    const backup::BackupSettings settings = backupSettings(stored);
    if (isServerUri(database)) {
        // A server's dump replaces the data of every workstation; the
        // current data is dumped first.
        const QString password = dm.Con().password();
        restoreChosenCopy(
            parent, dm, settings,
            {backup::CopyKind::ServerDump,
             [&](const QString &when) {
                 return QStringLiteral(
                            "Восстановить базу данных %1 из копии от %2?\n\nДанные заменяются на сервере: все "
                            "рабочие места увидят восстановленные данные, а изменения, сделанные после этой копии, "
                            "пропадут.\nПеред восстановлением будет сделана копия текущих данных.")
                     .arg(backup::serverDisplayName(database), when);
             },
             [&](const QString &chosen, const QString &when) {
                 CopyProgress progress(parent, true);
                 const QString before =
                     backup::restoreServer(chosen, database, password, settings.folder, QDateTime::currentDateTime(),
                                           progress.callback(), progress.cancelled());
                 return QStringLiteral("Данные восстановлены из копии от %1.\n\nКопия данных перед "
                                       "восстановлением:\n%2")
                     .arg(when, before);
             }});
        return;
    }
    backup::requireFileDatabase(database);
    restoreChosenCopy(parent, dm, settings,
                      {backup::CopyKind::File,
                       [&](const QString &when) {
                           return QStringLiteral(
                                      "Восстановить базу данных %1 из копии от %2?\n\nДанные файла заменяются данными "
                                      "копии: изменения, сделанные после этой копии, пропадут.\nТекущий файл будет "
                                      "сохранён рядом под другим именем.")
                               .arg(QDir::toNativeSeparators(database), when);
                       },
                       [&](const QString &chosen, const QString &) {
                           const QString kept = backup::restoreCopy(chosen, database, QDateTime::currentDateTime());
                           QString text = QStringLiteral("Данные восстановлены из копии:\n%1").arg(chosen);
                           if (!kept.isEmpty())
                               text += QStringLiteral("\n\nПрежний файл сохранён как:\n%1").arg(kept);
                           return text;
                       }});
}

namespace {

// Whether start-up checks the file: not when it is exactly as the last clean
// end of a run left it.
bool checkDue(const QString &databasePath) {
    if (databasePath.isEmpty() || databasePath.contains(QLatin1String("://")))
        return false;
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    return backup::startupCheckDue(databasePath, readerOf(reg)(registrykeys::kCleanEndMark));
}

void reportNotADatabase(QWidget *parent, const QString &databasePath) {
    ui::dlg::message(parent,
                     QStringLiteral("Файл «%1» не является базой данных.\nФайл оставлен без изменений; укажите "
                                    "файл базы данных в «Сервис › Настройки».")
                         .arg(databasePath),
                     QApplication::applicationName(), QMessageBox::Warning);
}

// A damaged file: the check's words, and the offer to restore the newest
// good copy, which `restore` puts in place of the file (returning where the
// damaged file was kept).
void offerGoodCopy(QWidget *parent, const QString &databasePath, const Settings &stored, const QString &detail,
                   const std::function<QString(const QString &good)> &restore) {
    const backup::BackupSettings settings = backupSettings(stored);
    QString good = backup::newestGoodCopy(settings.folder);
    if (good.isEmpty() && !settings.secondFolder.isEmpty())
        good = backup::newestGoodCopy(settings.secondFolder);
    const QString damaged =
        QStringLiteral("Файл базы данных повреждён:\n%1\n\nПроверка сообщает: %2").arg(databasePath, detail);
    if (good.isEmpty()) {
        ui::dlg::message(parent,
                         damaged + QStringLiteral("\n\nИсправной резервной копии в папке %1 нет.").arg(settings.folder),
                         QApplication::applicationName(), QMessageBox::Warning);
        return;
    }
    const QString when = displayTime(*backup::copyTime(QFileInfo(good).fileName()));
    const int answer = ui::dlg::message(
        parent,
        damaged + QStringLiteral("\n\nВосстановить данные из последней исправной резервной копии от %1?\nПовреждённый "
                                 "файл будет сохранён рядом под другим именем.")
                      .arg(when),
        QApplication::applicationName(), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    const QString kept = restore(good);
    ui::dlg::message(
        parent,
        QStringLiteral("Данные восстановлены из копии от %1.\n\nПовреждённый файл сохранён как:\n%2").arg(when, kept),
        QApplication::applicationName(), QMessageBox::Information);
}

} // namespace

// The check's thread and its stop.
struct StartupCheck::Run {
    explicit Run(const QString &path) : check(path) {}
    filedb::LiveCheck check;
    std::thread thread;
};

StartupCheck::StartupCheck(QWidget *parent, QString databasePath)
    : m_parent(parent), m_path(std::move(databasePath)), m_context(std::make_unique<QObject>()) {}

StartupCheck::~StartupCheck() {
    if (m_run) {
        m_run->check.stop();
        if (m_run->thread.joinable())
            m_run->thread.join();
    }
}

std::unique_ptr<StartupCheck> StartupCheck::prepare(QWidget *parent, const QString &databasePath) {
    if (!checkDue(databasePath))
        return nullptr;
    // What the file's first bytes tell is told before anything reads it.
    const backup::HealthReport head = backup::headerHealth(databasePath);
    if (head.health == backup::FileHealth::NotADatabase)
        reportNotADatabase(parent, databasePath);
    if (head.health == backup::FileHealth::Missing || head.health == backup::FileHealth::NotADatabase)
        return nullptr;
    return std::unique_ptr<StartupCheck>(new StartupCheck(parent, databasePath));
}

void StartupCheck::start(TDM *dm, const Settings *settings, std::function<void()> restored) {
    if (m_run)
        return;
    m_dm = dm;
    m_settings = settings;
    m_restored = std::move(restored);
    m_run = std::make_unique<Run>(m_path);
    QObject *context = m_context.get();
    filedb::LiveCheck *check = &m_run->check;
    m_run->thread = std::thread([this, context, check] {
        std::optional<QStringList> lines;
        try {
            lines = check->run();
        } catch (const Error &e) {
            lines = QStringList{e.message()};
        } catch (const std::exception &e) {
            lines = QStringList{QString::fromLocal8Bit(e.what())};
        }
        // Unchecked (stopped, or the file stayed held): nothing to answer.
        if (lines)
            QMetaObject::invokeMethod(
                context, [this, found = *lines] { answer(found); }, Qt::QueuedConnection);
    });
}

void StartupCheck::answer(const QStringList &lines) {
    m_finished = true;
    if (lines != QStringList{QStringLiteral("ok")}) {
        guarded(m_parent, [&] {
            offerGoodCopy(m_parent, m_path, *m_settings, lines.join(QLatin1Char('\n')), [&](const QString &good) {
                // The data module lets go of the file while the copy takes
                // its place, then reads the copy.
                if (m_dm)
                    m_dm->Disconnect();
                QString kept;
                try {
                    kept = backup::restoreCopy(good, m_path, QDateTime::currentDateTime());
                } catch (...) {
                    if (m_dm)
                        guarded(m_parent, [&] { m_dm->DataModuleCreate(); });
                    throw;
                }
                if (m_dm)
                    m_dm->DataModuleCreate();
                if (m_restored)
                    m_restored();
                return kept;
            });
        });
    }
}

void recordCleanEnd(const QString &databasePath) {
    if (databasePath.isEmpty() || databasePath.contains(QLatin1String("://")))
        return;
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    reg.writeString(registrykeys::kCleanEndMark, backup::closedFileMark(databasePath));
}

} // namespace vd::backupui
