#pragma once

#include "widgets/feature.h"

#include <QString>

#include <functional>

namespace vd {

// "Сервис › Резервная копия": a checked copy now, and the restore from a copy.
class BackupFeature : public ui::Feature {
public:
    // dataFolder: where the default copy folder lies; restored: what is read
    // again after a restore (beyond what the data module reconnects).
    BackupFeature(QString dataFolder, std::function<void()> restored);

    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override { m_dm = dm; }
    void applyRights(const people::Person *person) override;

    void backupNowClick(); // make a backup copy now
    void restoreClick();   // restore from a backup copy

private:
    QString m_dataFolder;
    std::function<void()> m_restored;
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
};

} // namespace vd
