#pragma once

// The pages the program's features add to the settings dialog, collected
// from the features as the program collects them. For the GUI tests and the
// screenshot tools (they link the GUI library).
#include "backup/backupfeature.h"
#include "bills/billsfeature.h"
#include "widgets/feature.h"

namespace vdtest {

inline QList<vd::ui::SettingsPageSpec> featureSettingsPages() {
    // The specs hold nothing of the features, so these may go at once.
    const vd::BillsFeature bills(nullptr);
    const vd::BackupFeature backup(nullptr, {});
    return vd::ui::settingsPagesOf({&bills, &backup});
}

} // namespace vdtest
