/*
 * Adds the bills page and the requisites settings page to the program and guards both with the
 * payments password, the bills page also with the Payments right. install() creates the page, so
 * it has to run before attach() and applyRights(), which use m_page without a check. The callbacks
 * registered here run later and read m_host and m_dm at that time, so the feature must outlive
 * them.
 */
#include "billsfeature.h"

#include "bills/billspage.h"
#include "bills/requisitespage.h"
#include "data/datamodule.h"
#include "platform/settings.h"
#include "widgets/guard.h"
#include "widgets/moneygate.h"

#include <QAction>

namespace vd {

BillsFeature::BillsFeature(const Settings *settings) : m_settings(settings) {}

// Takes effect only after install(); before that there is no page and the dialogs are not kept.
void BillsFeature::setDialogs(TBillFrm *bill, std::function<std::optional<QString>()> chooseLawyer) {
    if (m_page)
        m_page->setDialogs(bill, std::move(chooseLawyer));
}

void BillsFeature::install(ui::FeatureHost &host) {
    m_host = &host;
    m_page = new BillsPage(m_settings);
    host.addPage({Page::Bills, m_page, QStringLiteral("BillsSheet"), QStringLiteral("Счета"), QStringLiteral("GoBills"),
                  [this] {
                      if (!m_host->pageAllowed(Page::Bills))
                          return true; // "Недостаточно прав" asks nothing
                      // A password that is not passed returns here, before the bills are re-read.
                      if (!ui::passMoneyGate())
                          return false;
                      // Re-reads the bills on each entry, so changes made elsewhere appear.
                      // Without a data module or with qBill closed there is nothing to refresh.
                      if (m_dm && m_dm->qBill->isActive())
                          m_dm->qBill->refresh();
                      return true;
                  },
                  [this] { return ui::allows(m_dm ? m_dm->person() : nullptr, people::Right::Payments); }});
    host.place(m_page->action(QStringLiteral("BillListPrint")), QStringLiteral("dxBarSubItem11Menu"), 30);
}

void BillsFeature::attach(TDM *dm) {
    m_dm = dm;
    m_page->attach(dm);
}

// Switches the actions themselves, so BillListPrint is also disabled in the menu where install()
// placed it. A name the page does not know is skipped.
void BillsFeature::applyRights(const people::Person *person) {
    const bool payments = ui::allows(person, people::Right::Payments);
    for (const char *n :
         {"BillAdd", "BillEdit", "BillDelete", "BillCopy", "BillPay", "BillPrint", "BillPdf", "BillListPrint"})
        if (QAction *a = m_page->action(QString::fromLatin1(n)))
            a->setEnabled(payments);
}

QList<ui::SettingsPageSpec> BillsFeature::settingsPages() const {
    // The practice's requisites for the invoices.
    return {{QStringLiteral("Реквизиты"), QStringLiteral("RequisitesPage"), 10, [](Settings &settings) {
                 auto *page = new RequisitesPage;
                 // Stored only when sound as a whole: a wrong ИНН or account is
                 // said on the page and never printed on an invoice.
                 QObject::connect(page, &RequisitesPage::changed, page, [page, &settings] {
                     guarded(page, [&] {
                         // A locked page has not been filled from the settings, so saving its
                         // fields could overwrite the stored requisites.
                         if (page->isLocked())
                             return;
                         const bills::Requisites r = page->requisites();
                         // One fault holds back the whole set: with a wrong account and a
                         // corrected address, neither is stored and the earlier requisites stay.
                         const QStringList faults = bills::requisitesFaults(r);
                         page->showFaults(faults);
                         if (faults.isEmpty())
                             bills::saveRequisites(r, settings.writer());
                     });
                 });
                 // Behind the payments password, asked only when the person
                 // wants to see them.
                 auto load = [page, &settings] {
                     // Shared by the two paths below. It reads the stored values again, so edits
                     // held back by a fault are dropped and their messages cleared.
                     page->setLocked(false);
                     page->load(bills::loadRequisites(settings.reader()));
                     page->showFaults({});
                 };
                 QObject::connect(page, &RequisitesPage::unlockRequested, page, [page, load] {
                     guarded(page, [&] {
                         if (ui::passMoneyGate())
                             load();
                     });
                 });
                 // Showing the page only looks whether the gate is already open and does not ask
                 // for the password. If it is closed, the page stays locked until unlockRequested
                 // leads to passMoneyGate().
                 return ui::SettingsPage{page, [page, load] {
                                             if (ui::moneyGateOpen())
                                                 load();
                                             else
                                                 page->setLocked(true);
                                         }};
             }}};
}

} // namespace vd
