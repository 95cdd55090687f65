/*
 * Joins the ledger, lawyers and clients pages to the main window and decides who may see or change
 * payments. install() registers pages, commands and the money gate; attach() then supplies or
 * withdraws the data module, and applyRights() sets commands and read-only state for the signed-in
 * person. Access to payments goes by that person's role when there is one, and otherwise by the
 * payments password, whose state m_paymentsLock keeps. Payment commands run through
 * paymentCommand(), which asks for access first when another page is in front.
 */
#include "paymentsfeature.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "payments/clientspage.h"
#include "payments/frmpassword.h"
#include "payments/lawyerspage.h"
#include "payments/paymentcommands.h"
#include "payments/paymentspage.h"
#include "platform/listfile.h"
#include "platform/registry.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/gridprinter.h"
#include "widgets/guard.h"
#include "widgets/icons.h"
#include "widgets/moneygate.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

namespace vd {

PaymentsFeature::PaymentsFeature(QString settingsFolder) : m_settingsFolder(std::move(settingsFolder)) {}

PaymentsFeature::~PaymentsFeature() {
    // The gate's callbacks capture this, so they must not outlive the feature. Without install()
    // no gate was set here and there is nothing to clear.
    if (m_host)
        ui::setMoneyGate({});
}

void PaymentsFeature::install(ui::FeatureHost &host) {
    m_host = &host;
    QWidget *owner = host.window();

    m_paymentsPage = new PaymentsPage;
    m_paymentsPage->setReadable([this] { return m_host->pageAllowed(Page::Payments); });
    m_lawyersPage = new LawyersPage;
    m_clientsPage = new ClientsPage;
    // Builds a page's opening step from a pointer to a TDM member. The dataset is looked up when
    // the page opens, because m_dm stays null until attach() and may change later. A closed
    // dataset is skipped and the step still answers true, so the page opens anyway.
    auto refresh = [this](Dataset *TDM::*dataset) {
        return [this, dataset] {
            if (m_dm && (m_dm->*dataset)->isActive())
                (m_dm->*dataset)->refresh();
            return true;
        };
    };
    // Evaluated each time it is asked, so it follows the current person; without a data module
    // that person is null.
    auto paymentsAllowed = [this] { return ui::allows(m_dm ? m_dm->person() : nullptr, people::Right::Payments); };
    // A role without payments sees "Недостаточно прав" there.
    host.addPage({Page::Payments, m_paymentsPage, QStringLiteral("cxTabSheet1"), QStringLiteral("Сводная оплата"),
                  QStringLiteral("dxBarButton23"),
                  [this] { return !m_host->pageAllowed(Page::Payments) || CheckPaymentsPassword(); }, paymentsAllowed});
    // Lawyers, clients and contacts, edited in place.
    host.addPage({Page::Lawyers,
                  m_lawyersPage,
                  QStringLiteral("cxTabSheet3"),
                  QStringLiteral("Юристы"),
                  QStringLiteral("dxBarButton24"),
                  refresh(&TDM::qLawyers),
                  {}});
    host.addPage({Page::Clients,
                  m_clientsPage,
                  QStringLiteral("cxTabSheet5"),
                  QStringLiteral("Клиенты и контакты"),
                  QStringLiteral("dxBarButton25"),
                  refresh(&TDM::qClients),
                  {}});

    auto command = [&](const char *name, const QString &caption, void (PaymentsFeature::*handler)(),
                       const QIcon &icon = {}, const QString &hint = {}) {
        return host.addCommand(
            {QString::fromLatin1(name), caption, icon, hint, [this, handler] { (this->*handler)(); }});
    };
    QAction *add = command("dxBarButton10", QStringLiteral("Добавить платеж"), &PaymentsFeature::dxBarButton10Click,
                           icon(IconAddPayment));
    QAction *edit = command("dxBarButton22", QStringLiteral("Изменить платеж"), &PaymentsFeature::dxBarButton22Click,
                            icon(IconEditPayment));
    QAction *remove = command("dxBarButton11", QStringLiteral("Удалить платеж"), &PaymentsFeature::dxBarButton11Click,
                              icon(IconDeletePayment));
    QAction *copy = command("dxBarButton18", QStringLiteral("Копировать платеж"), &PaymentsFeature::dxBarButton18Click);
    QAction *print = command("dxBarButton30", QStringLiteral("Список платежей..."),
                             &PaymentsFeature::dxBarButton30Click, {}, QStringLiteral("Список платежей"));
    QAction *side =
        command("dxBarButton5", QStringLiteral("Сменить положение панели фильтраций"),
                &PaymentsFeature::dxBarButton5Click, {}, QStringLiteral("Сменить положение панели фильтра"));
    QAction *setPassword =
        command("dxBarButton20", QStringLiteral("Установить пароль"), &PaymentsFeature::dxBarButton20Click);
    QAction *removePassword =
        command("dxBarButton21", QStringLiteral("Удалить пароль"), &PaymentsFeature::dxBarButton21Click);

    for (QAction *a : {add, edit, remove, copy})
        host.place(a, QStringLiteral("FileMenu"), 10);
    host.place(print, QStringLiteral("dxBarSubItem11Menu"), 10);
    host.place(side, QStringLiteral("ViewMenu"), 10);
    host.addMenu({QStringLiteral("Пароль"),
                  QStringLiteral("dxBarSubItem10Menu"),
                  QStringLiteral("dxBarSubItem10"),
                  QStringLiteral("ServiceMenu"),
                  10,
                  {}});
    host.place(setPassword, QStringLiteral("dxBarSubItem10Menu"), 10);
    host.place(removePassword, QStringLiteral("dxBarSubItem10Menu"), 20);
    for (QAction *a : {add, edit, remove})
        host.addToolbarCommand(a, 0);
    host.addPopup(QStringLiteral("dxBarPopupMenu2"));
    for (QAction *a : {add, edit, remove, copy})
        host.place(a, QStringLiteral("dxBarPopupMenu2"), 10);

    // A double click in the grid takes the same route as the edit command, password step included.
    // It does not pass through host.addCommand(), so it brings its own guard for errors.
    QObject::connect(m_paymentsPage, &PaymentsPage::editRequested, owner,
                     [this, owner] { guarded(owner, [this] { dxBarButton22Click(); }); });
    QObject::connect(m_paymentsPage, &PaymentsPage::contextMenuRequested, owner,
                     [this](const QPoint &pos) { m_host->showPopup(QStringLiteral("dxBarPopupMenu2"), pos); });
    PaymentsPage *page = m_paymentsPage;
    host.setPanelWidthAccess([page] { return page->panelWidth(); }, [page](int width) { page->setPanelWidth(width); });

    // Every view and command of payments and bills asks this one step.
    ui::setMoneyGate({[this] { return paymentsUnlocked(); }, [this] { return CheckPaymentsPassword(); }});
}

void PaymentsFeature::attach(TDM *dm) {
    m_dm = dm;
    m_lawyersPage->attach(dm);
    m_clientsPage->attach(dm);
    m_paymentsPage->attach(dm);
    if (!dm)
        return;
    // A post or delete of a lawyer rebuilds the filter's lawyer list, and so
    // do lawyers changed elsewhere.
    dm->onLawyersChanged = [this] { RescanListLayers(); };
    QWidget *owner = m_host->window();
    // m_dm is tested when the signal arrives, since attach(nullptr) may have come in between. A
    // change that does not name qLawyers leaves the list alone.
    QObject::connect(dm, &TDM::changedElsewhere, owner, [this, owner](const QStringList &datasets) {
        if (m_dm && datasets.contains(m_dm->qLawyers->name()))
            guarded(owner, [this] { RescanListLayers(); });
    });
}

void PaymentsFeature::applyRights(const people::Person *person) {
    const bool payments = ui::allows(person, people::Right::Payments);
    for (const char *n : {"dxBarButton10", "dxBarButton22", "dxBarButton11", "dxBarButton18", "dxBarButton30"})
        if (QAction *a = m_host->action(QString::fromLatin1(n)))
            a->setEnabled(payments);
    // The payments password gives way to the person's rights on a server.
    for (const char *n : {"dxBarSubItem10", "dxBarButton20", "dxBarButton21"})
        if (QAction *a = m_host->action(QString::fromLatin1(n)))
            a->setEnabled(!person);
    m_lawyersPage->grid()->setReadOnly(!ui::allows(person, people::Right::WriteLawyers));
    // A Юрист's filter offers their own lawyer only.
    const QString own = person && person->role == people::Role::Lawyer ? person->lawyerName : QString();
    // A rebuild ticks every listed lawyer again, so it is done only when the own lawyer has
    // changed. The name goes to the page first because the rebuild selects by it: with own lawyer
    // A, only rows named A are listed. Before the first show the list is still empty, and shown()
    // fills it.
    if (own != m_ownLawyer) {
        m_ownLawyer = own;
        m_paymentsPage->setOwnLawyer(own);
        if (m_paymentsPage->lawyerList()->count() > 0)
            guarded(m_host->window(), [this] { RescanListLayers(); });
    }
    m_clientsPage->grid()->setReadOnly(!ui::allows(person, people::Right::WriteClients));
}

void PaymentsFeature::created() {
    QWidget *owner = m_host->window();
    // The status file is loaded under its own guard, so after a failure the period dates are still
    // set.
    guarded(owner, [&] {
        m_paymentsPage->fillStatusList(platform::loadListFile(m_settingsFolder + QStringLiteral("statuspayment.cfg")));
    });
    m_paymentsPage->setPeriodDates(QDate::currentDate());
}

// The lawyer list has to be built first: choosing status entry 0 can run the filter, which takes
// its lawyers from the ticks in that list. On the first show the status box goes from no entry to
// entry 0, which makes the first run; on a later show with entry 0 still chosen, nothing is run
// again.
void PaymentsFeature::shown(bool first) {
    if (first)
        RescanListLayers();
    m_paymentsPage->chooseStatusEntry(0);
}

void PaymentsFeature::openLawyersInstead() {
    m_host->showPage(Page::Lawyers);
    // The page was switched directly and not through its button, so the button has to be marked as
    // well; setChecked() does this without triggering the action.
    if (QAction *go = m_host->action(QStringLiteral("dxBarButton24")))
        go->setChecked(true);
}

void PaymentsFeature::beforeFirstShow() {
    // A person signed in has their role's pages; nothing to ask.
    if (m_dm && m_dm->person()) {
        if (!m_host->pageAllowed(Page::Payments))
            openLawyersInstead();
        return;
    }
    // Fails closed: an error in reading or checking the password is shown
    // and counts as a refusal.
    bool allowed = false;
    guarded(m_host->window(), [&] { allowed = CheckPaymentsPassword(); });
    if (!allowed)
        openLawyersInstead();
}

// Throws instead of returning null, so an absent prompt is not mistaken for a passed check: in
// beforeFirstShow() the guard stops the error and access stays refused.
TPasswordFrm &PaymentsFeature::passwordDialog() const {
    if (!m_password)
        throw Error(QStringLiteral("The password prompt is not available"));
    return *m_password;
}

bool PaymentsFeature::CheckPaymentsPassword() {
    // A person signed in to a server: their role, never the password.
    if (m_dm && m_dm->person())
        return people::may(m_dm->person()->role, people::Right::Payments);
    // The lock is asked first and the dialog is fetched only when the lock is closed, so a missing
    // prompt is an error only if a password is really needed.
    Registry registry;
    if (m_paymentsLock.isOpen(registry))
        return true;
    return m_paymentsLock.pass(registry, passwordDialog().checkedPrompt());
}

// Makes the same decision as CheckPaymentsPassword() but without a prompt, for callers that only
// want to know the present state. Both must keep the same order of tests, person first and lock
// second, or the two halves of the money gate would disagree.
bool PaymentsFeature::paymentsUnlocked() const {
    if (m_dm && m_dm->person())
        return people::may(m_dm->person()->role, people::Right::Payments);
    try {
        Registry registry;
        return m_paymentsLock.isOpen(registry);
    } catch (const Error &) {
        return false; // an unreadable password shows nothing of the money
    }
}

void PaymentsFeature::RescanListLayers() {
    // Without an open lawyers dataset (no database, or its table missing) the
    // list is simply empty; the data module has already reported why.
    if (!m_dm || !m_dm->qLawyers->isActive()) {
        // With no entries at all, a later filter run stops early and shows no message.
        m_paymentsPage->lawyerList()->clear();
        return;
    }
    m_paymentsPage->RescanListLayers();
}

// The access step is skipped on the payments page, which has its own opening step. A refusal ends
// the command without a message from here, and errors of the command itself pass on to the caller.
void PaymentsFeature::paymentCommand(const std::function<void()> &command) {
    if (m_host->activePage() != Page::Payments && !CheckPaymentsPassword())
        return;
    command();
}

void PaymentsFeature::dxBarButton10Click() {
    // PaymentCommands is built anew for each click from the current m_dm and m_payment, as both
    // can be set or replaced after the command was registered.
    paymentCommand([this] { PaymentCommands(m_host->window(), m_dm, m_payment).add(); });
}
void PaymentsFeature::dxBarButton22Click() {
    paymentCommand([this] { PaymentCommands(m_host->window(), m_dm, m_payment).edit(); });
}
void PaymentsFeature::dxBarButton11Click() {
    paymentCommand([this] { PaymentCommands(m_host->window(), m_dm, m_payment).remove(); });
}
void PaymentsFeature::dxBarButton18Click() {
    paymentCommand([this] { PaymentCommands(m_host->window(), m_dm, m_payment).copy(); });
}
void PaymentsFeature::dxBarButton30Click() {
    paymentCommand([this] { ui::GridPrinter::preview(m_paymentsPage->grid(), m_host->window()); });
}
void PaymentsFeature::dxBarButton5Click() {
    m_paymentsPage->swapPanelSide();
}
void PaymentsFeature::dxBarButton20Click() {
    Registry registry;
    if (!m_password)
        return;
    // An empty text means there is nothing to tell the user, so no message box opens.
    if (const QString said = password::setOutcomeMessage(password::setPassword(registry, m_password->prompt()));
        !said.isEmpty())
        ui::dlg::message(m_host->window(), said, QStringLiteral("Внимание"), QMessageBox::Warning);
}
void PaymentsFeature::dxBarButton21Click() {
    Registry registry;
    if (m_password)
        password::removePassword(registry, m_password->prompt());
}

} // namespace vd
