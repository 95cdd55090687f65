#pragma once

#include "widgets/feature.h"

namespace vd {

class BillsPage;
class TBillFrm;
class TLawyerFrm;

// The page "Счета" with its commands (on the page), and its list print at
// the end of "Файл › Печать". Like the payments, behind the payments
// password.
class BillsFeature : public ui::Feature {
public:
    void setDialogs(TBillFrm *bill, TLawyerFrm *lawyers);

    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override;
    void applyRights(const people::Person *person) override;

    BillsPage *page() const { return m_page; }

private:
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
    BillsPage *m_page = nullptr;
};

} // namespace vd
