#pragma once

#include "widgets/feature.h"

namespace vd {

// The menu "Отчёты": revenue by lawyer and by client, and the debts; each
// report behind the payments password.
class ReportsFeature : public ui::Feature {
public:
    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override { m_dm = dm; }
    void applyRights(const people::Person *person) override;

private:
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
};

} // namespace vd
