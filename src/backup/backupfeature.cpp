/*
 * Adds the backup menu with its two commands to the host window and hands each click on to
 * backupui with the window, the data module and the settings. install() stores the host that
 * applyRights() and both click handlers go through, so it must run before them; the data module
 * arrives separately through attach(). The settings page needs neither of the two, since its
 * factory gets the settings as an argument.
 */
#include "backupfeature.h"

#include "backup/backupcommands.h"
#include "backup/backupsettingspage.h"
#include "data/datamodule.h"
#include "widgets/moneygate.h"

#include <QAction>

namespace vd {

BackupFeature::BackupFeature(const Settings *settings, std::function<void()> restored)
    : m_settings(settings), m_restored(std::move(restored)) {}

QList<ui::SettingsPageSpec> BackupFeature::settingsPages() const {
    // The copy folders and how many copies are kept.
    return {{QStringLiteral("Резервные копии"), QStringLiteral("BackupPage"), 20, [](Settings &settings) {
                 auto *page = new BackupSettingsPage(settings);
                 return ui::SettingsPage{page, [page] { page->load(); }};
             }}};
}

void BackupFeature::install(ui::FeatureHost &host) {
    m_host = &host;
    host.addMenu({QStringLiteral("Резервная копия"),
                  QStringLiteral("backupMenu"),
                  QStringLiteral("backupMenuItem"),
                  QStringLiteral("ServiceMenu"),
                  50,
                  {}});
    QAction *now = host.addCommand({QStringLiteral("backupNowAction"),
                                    QStringLiteral("Создать сейчас"),
                                    {},
                                    QStringLiteral("Создать и проверить резервную копию базы данных"),
                                    [this] { backupNowClick(); }});
    QAction *restore = host.addCommand({QStringLiteral("restoreAction"),
                                        QStringLiteral("Восстановить…"),
                                        {},
                                        QStringLiteral("Восстановить базу данных из резервной копии"),
                                        [this] { restoreClick(); }});
    // "backupMenu" has to stay the same string as the one given to addMenu() above.
    host.place(now, QStringLiteral("backupMenu"), 10);
    host.place(restore, QStringLiteral("backupMenu"), 20);
}

void BackupFeature::applyRights(const people::Person *person) {
    const bool manage = ui::allows(person, people::Right::ManagePeople);
    // These names repeat the ones given in install(); a name the host returns no action for is
    // skipped without a word, so rename them together.
    for (const char *n : {"backupNowAction", "restoreAction", "backupMenuItem"})
        if (QAction *a = m_host->action(QString::fromLatin1(n)))
            a->setEnabled(manage);
}

void BackupFeature::backupNowClick() {
    backupui::makeCopyNow(m_host->window(), requireDataModule(m_dm), *m_settings);
}

void BackupFeature::restoreClick() {
    // A restore replaces every payment and bill: past the payments password
    // only.
    if (!ui::passMoneyGate())
        return;
    backupui::restoreFromCopy(m_host->window(), requireDataModule(m_dm), *m_settings);
    // restoreFromCopy() returns nothing, so this runs after a declined restore too; m_restored
    // must bear being called with the data unchanged. An exception skips it.
    if (m_restored)
        m_restored();
}

} // namespace vd
