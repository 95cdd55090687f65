#pragma once

#include "payments/core/password.h"
#include "widgets/feature.h"

#include <QString>

namespace vd {

class PaymentsPage;
class LawyersPage;
class ClientsPage;
class TPaymentFrm;
class TPasswordFrm;

// The ledger: the pages "Сводная оплата", "Юристы" and "Клиенты и контакты",
// the payment commands and their context menu, the filter panel's side, and
// the payments password — the one step (ui::MoneyGate) in front of every
// view and command of payments and bills, asked once per run.
class PaymentsFeature : public ui::Feature {
public:
    // settingsFolder: where the list of payment statuses lies.
    explicit PaymentsFeature(QString settingsFolder);
    ~PaymentsFeature() override;

    // The payment editor and the password prompt the commands open; a
    // command whose dialog is missing fails with an error.
    void setDialogs(TPaymentFrm *payment, TPasswordFrm *password) {
        m_payment = payment;
        m_password = password;
    }

    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override;
    void applyRights(const people::Person *person) override;
    void created() override;
    // Asks the payments password; a refusal opens the window on "Юристы".
    void beforeFirstShow() override;
    void shown(bool first) override;

    // The payments password, asked once per run: true when none is set, it
    // was given before in this run, or the user gives it now. On a server
    // with the practice's roles the person's role decides, never a password.
    bool CheckPaymentsPassword();
    // True when nothing would be asked now.
    bool paymentsUnlocked() const;

    // The payment filter (the payments page).
    void RescanListLayers();

    PaymentsPage *paymentsPage() const { return m_paymentsPage; }
    LawyersPage *lawyersPage() const { return m_lawyersPage; }
    ClientsPage *clientsPage() const { return m_clientsPage; }

    // Commands.
    void dxBarButton10Click(); // add payment
    void dxBarButton22Click(); // edit payment
    void dxBarButton11Click(); // delete payment
    void dxBarButton18Click(); // copy payment
    void dxBarButton30Click(); // print payments
    void dxBarButton5Click();  // filter panel side
    void dxBarButton20Click(); // set password
    void dxBarButton21Click(); // remove password

private:
    // Runs a payment command, first asking the password off the payments
    // page.
    void paymentCommand(const std::function<void()> &command);
    TPasswordFrm &passwordDialog() const;
    void openLawyersInstead();

    QString m_settingsFolder;
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
    QString m_ownLawyer; // a Юрист's lawyer, the one the ledger filter offers
    TPaymentFrm *m_payment = nullptr;
    TPasswordFrm *m_password = nullptr;
    PaymentsPage *m_paymentsPage = nullptr;
    LawyersPage *m_lawyersPage = nullptr;
    ClientsPage *m_clientsPage = nullptr;
    password::PaymentsLock m_paymentsLock;
};

} // namespace vd
