#pragma once

#include "widgets/feature.h"

#include <functional>
#include <optional>

namespace vd {

class BillsPage;
class Settings;
class TBillFrm;

// The page "Счета" with its commands (on the page), its list print at the
// end of "Файл › Печать", and the settings page "Реквизиты". Like the
// payments, behind the payments password.
class BillsFeature : public ui::Feature {
public:
    // settings: the program's (kept by the caller, which outlives the
    // feature), where the invoices' requisites are read.
    explicit BillsFeature(const Settings *settings);

    // The bill editor and the lawyer picker ("Оплата по счёту") the
    // commands open; a command without one fails with an error.
    void setDialogs(TBillFrm *bill, std::function<std::optional<QString>()> chooseLawyer);

    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override;
    void applyRights(const people::Person *person) override;
    QList<ui::SettingsPageSpec> settingsPages() const override;

    BillsPage *page() const { return m_page; }

private:
    const Settings *m_settings = nullptr;
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
    BillsPage *m_page = nullptr;
};

} // namespace vd
