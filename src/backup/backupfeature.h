#pragma once

#include "widgets/feature.h"

#include <QString>

#include <functional>

namespace vd {

class Settings;

// "Сервис › Резервная копия": a checked copy now, and the restore from a copy;
// the settings page "Резервные копии".
class BackupFeature : public ui::Feature {
public:
    // settings: the program's (kept by the caller, which outlives the
    // feature), where the copy folder is read; restored: what is read again
    // after a restore (beyond what the data module reconnects).
    BackupFeature(const Settings *settings, std::function<void()> restored);

    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override { m_dm = dm; }
    void applyRights(const people::Person *person) override;
    QList<ui::SettingsPageSpec> settingsPages() const override;

    void backupNowClick(); // make a backup copy now
    void restoreClick();   // restore from a backup copy

private:
    const Settings *m_settings = nullptr;
    std::function<void()> m_restored;
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
};

} // namespace vd
