// The person signed in to a server database and what their role may do:
// pages, commands, the status bar, "Пользователи" and "Сменить пароль…".
#include "mainwindow.h"

#include "bills/billspage.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "data/people.h"
#include "payments/paymentspage.h"
#include "people/frmusers.h"
#include "search/searchbox.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace vd {

namespace {

// A null person means nobody is signed in through a server database, and then every right is
// granted. Code that needs an actual person must test for one itself, because this helper answers
// true without one.
bool may(const people::Person *person, people::Right right) {
    return !person || people::may(person->role, right);
}

} // namespace

// Payments and bills share the one Payments right, and every other page is open to any role. With
// no data module or no person all pages are allowed.
bool TMainFrm::pageAllowed(Page page) const {
    const people::Person *person = m_dm ? m_dm->person() : nullptr;
    switch (page) {
    case Page::Payments:
    case Page::Bills:
        return may(person, people::Right::Payments);
    default:
        return true;
    }
}

// Recomputes every right from the current person and pushes it to the commands, the grids, the
// status bar and the page on show. It sets both the on and the off state, so it can be run again
// after the person or the role changes.
void TMainFrm::applyRights() {
    const people::Person *person = m_dm ? m_dm->person() : nullptr;
    const bool payments = may(person, people::Right::Payments);
    const bool writeCases = may(person, people::Right::WriteCases);
    const bool writeClients = may(person, people::Right::WriteClients);
    const bool writeLawyers = may(person, people::Right::WriteLawyers);
    const bool manage = may(person, people::Right::ManagePeople);
    auto enable = [this](std::initializer_list<const char *> names, bool on) {
        for (const char *n : names)
            if (QAction *a = action(QString::fromLatin1(n)))
                a->setEnabled(on);
    };
    enable({"dxBarButton10", "dxBarButton22", "dxBarButton11", "dxBarButton18", "dxBarButton30", "ReportsMenuItem"},
           payments);
    // The bill commands are looked up on the bills page, not among the window's own actions, so
    // the helper above cannot reach them.
    for (const char *n :
         {"BillAdd", "BillEdit", "BillDelete", "BillCopy", "BillPay", "BillPrint", "BillPdf", "BillListPrint"})
        if (QAction *a = m_billsPage->action(QString::fromLatin1(n)))
            a->setEnabled(payments);
    if (QAction *reports = findChild<QAction *>(QStringLiteral("ReportsMenuItem")))
        reports->setEnabled(payments);
    enable({"dxBarButton9", "dxBarButton16", "dxBarButton17", "dxBarButton6", "dxBarButton8", "dxBarButton33",
            "dxBarButton32", "dxBarButton7", "dxBarButton34", "LinkBarBtn", "CalculateDeadline"},
           writeCases);
    enable({"backupNowAction", "restoreAction"}, manage);
    if (QAction *backups = findChild<QAction *>(QStringLiteral("backupMenuItem")))
        backups->setEnabled(manage);
    // The payments password gives way to the person's rights on a server.
    enable({"dxBarSubItem10", "dxBarButton20", "dxBarButton21"}, !person);
    // The person is tested as well as the right, since may() grants ManagePeople when there is no
    // person and would leave this command enabled.
    enable({"usersAction"}, person && manage);
    enable({"changePasswordAction"}, person != nullptr);
    if (ui::DataGrid *g = lawyersGrid())
        g->setReadOnly(!writeLawyers);
    if (ui::DataGrid *g = clientsGrid())
        g->setReadOnly(!writeClients);

    if (person) {
        // The login stands alone when there is no full name. A person "Anna" with the login
        // "anna1" reads "Anna (anna1)", followed by a comma and the role's caption.
        const QString name =
            person->fullName.isEmpty() ? person->login : QStringLiteral("%1 (%2)").arg(person->fullName, person->login);
        m_personPanel->setText(QStringLiteral("%1, %2").arg(name, people::roleCaption(person->role)));
    } else {
        m_personPanel->clear();
    }
    m_personPanel->setAccessibleName(m_personPanel->text().isEmpty() ? QStringLiteral("Пользователь")
                                                                     : m_personPanel->text());
    m_personPanel->setVisible(person != nullptr);
    // The page on show follows: its data, or "Недостаточно прав".
    showPage(m_page);
    // Results already listed may include payments, whose visibility depends on the Payments right
    // through pageAllowed(), so the query runs again under the new rights.
    if (m_searchBox)
        m_searchBox->searchNow();
}

// Reads the person again and returns a sentence about the new role when it has changed. The result
// is empty without a signed-in person or when the role is the same as before.
QString TMainFrm::rightsRefused() {
    if (!m_dm || !m_dm->person())
        return QString();
    QString added;
    guarded(this, [&] {
        if (m_dm->rereadPerson())
            added = QStringLiteral("Ваша роль изменена: теперь вы — %1. Команды, недоступные этой роли, отключены.")
                        .arg(people::roleCaption(m_dm->person()->role));
    });
    return added;
}

// The right is tested again here, so the dialog does not depend on the action's enabled state
// alone. people::may() is called directly after the person test, because the local may() would let
// a missing person through.
void TMainFrm::usersClick() {
    TDM &dm = requireDataModule(m_dm);
    if (!dm.person() || !people::may(dm.person()->role, people::Right::ManagePeople))
        throw Error(QStringLiteral("Недостаточно прав"));
    TUsersFrm users(dm.Con(), this);
    users.exec();
}

// Without a person there is no password of one's own to change, so the command ends silently. The
// five-second message appears only when the change is reported as done.
void TMainFrm::changePasswordClick() {
    TDM &dm = requireDataModule(m_dm);
    if (!dm.person())
        return;
    if (signin::changeOwnPassword(this, dm.Con()))
        statusBar()->showMessage(QStringLiteral("Пароль изменён"), 5000);
}

} // namespace vd
