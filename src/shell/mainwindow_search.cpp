// The main window's search box, the opening of what it finds, and the
// conflict-of-interest checks hooked into adding parties and clients.
#include "mainwindow.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "search/conflictdialog.h"
#include "search/core/searcher.h"
#include "search/searchbox.h"
#include "widgets/guard.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QToolBar>
#include <QWidgetAction>

namespace vd {

// Creates the box, puts it on the toolbar and hands it its sources as callbacks. They read m_dm
// and the rights when called, so the box follows a later change of database or person without
// being rebuilt.
void TMainFrm::buildSearch() {
    m_searchBox = new SearchBox(this);
    // The box is the window's own action, so customising the toolbar keeps it.
    auto *boxAction = new QWidgetAction(this);
    // The object name must be set before the insertion into m_actions below, which uses it as the
    // key.
    boxAction->setObjectName(QStringLiteral("searchBoxAction"));
    boxAction->setText(QStringLiteral("Поиск"));
    boxAction->setStatusTip(QStringLiteral("Поиск"));
    boxAction->setDefaultWidget(m_searchBox);
    m_actions.insert(boxAction->objectName(), boxAction);
    m_toolbar->addSeparator();
    m_toolbar->addAction(boxAction);
    m_searchBox->setPathSource([this] { return m_dm && m_dm->isConnected() ? m_dm->Con().path() : QString(); });
    m_searchBox->setPasswordSource([this] { return m_dm && m_dm->isConnected() ? m_dm->Con().password() : QString(); });
    // Found payments are listed only past the payments password.
    m_searchBox->setMoneyShown([this] { return paymentsUnlocked(); });
    // Two separate conditions govern payments: the callback above tells whether the payments
    // password has been passed, this one whether the person's role may read payments at all.
    m_searchBox->setMoneyReadable([this] { return pageAllowed(Page::Payments); });
    // A correct password repeats the same query, so the payments held back before can now be
    // listed without typing it again.
    connect(m_searchBox, &SearchBox::unlockRequested, this, [this] {
        guarded(this, [this] {
            if (CheckPaymentsPassword())
                m_searchBox->searchNow();
        });
    });
    connect(m_searchBox, &SearchBox::openRequested, this,
            [this](const search::Hit &hit) { guarded(this, [&] { openSearchHit(hit); }); });
    QAction *find = makeAction(QStringLiteral("searchAction"), QStringLiteral("Поиск"), -1, &TMainFrm::searchClick);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WindowShortcut);
    // A shortcut fires only for an action attached to a widget. Adding it to the window makes
    // Ctrl+F work without a menu or toolbar entry for it.
    addAction(find);
}

// Selecting the old text lets the next keystroke replace the previous query.
void TMainFrm::searchClick() {
    m_searchBox->setFocus(Qt::ShortcutFocusReason);
    m_searchBox->selectAll();
}

// Needs the data module, since the handlers are attached to its datasets; without one nothing is
// installed.
void TMainFrm::installConflictChecks() {
    if (!m_dm)
        return;
    // Checked before the new row is stored; "Отмена" drops it, so nothing
    // is written. A party is checked against the other cases' parties, a new
    // client against the parties of every case.
    m_dm->qPerson->addHandler(DsEvent::BeforePost, [this](Dataset &ds) {
        // Only new rows are checked; posting an edit of an existing party passes without a
        // question.
        if (ds.state() != DsState::Insert)
            return;
        const Dataset &cases = *m_dm->qJob_ex;
        // The current case identifies where the party belongs. When the case list is closed or
        // empty, the reference stored in the party's own row is used instead.
        const QString caseGuid = cases.isActive() && !cases.isEmpty() ? cases.value(QStringLiteral("GUID")).toString()
                                                                      : ds.value(QStringLiteral("ref_job")).toString();
        if (!search::confirmParty(QApplication::activeWindow(), *ds.database(),
                                  ds.value(QStringLiteral("ref_cliens")).toString(), caseGuid,
                                  ds.value(QStringLiteral("status")).toString()))
            ds.cancel();
    });
    // Clients can be inserted through either dataset, so both get the same check.
    for (Dataset *clients : {m_dm->qClients, m_dm->qClientsOnly}) {
        clients->addHandler(DsEvent::BeforePost, [this](Dataset &ds) {
            if (ds.state() == DsState::Insert &&
                !search::confirmClient(this, *ds.database(), ds.value(QStringLiteral("NameClient")).toString(),
                                       ds.value(QStringLiteral("GUID")).toString()))
                ds.cancel();
        });
    }
}

// Reports on the case that is current in the case list, and throws when the list is closed or
// empty because there is no GUID to check.
void TMainFrm::checkConflictsClick() {
    TDM &dm = requireDataModule(m_dm);
    Dataset &cases = *dm.qJob_ex;
    if (!cases.isActive() || cases.isEmpty())
        throw Error(QStringLiteral("Нет текущего дела"));
    search::reportCase(this, dm.Con(), cases.value(QStringLiteral("GUID")).toString());
}

void TMainFrm::openSearchHit(const search::Hit &hit) {
    TDM &dm = requireDataModule(m_dm);
    // Returns true only when the page is open and the record is current. A refused page gives
    // false without an error, while a record that cannot be located throws.
    auto go = [&](Page page, Dataset *ds) {
        // This must be read before setActivePage(), which may change m_page. It decides whether a
        // failed lookup is worth a refresh.
        const bool wasActive = m_page == page;
        if (!setActivePage(page) || m_page != page)
            return false; // refused (the payments password)
        if (ds->locate(QStringLiteral("GUID"), hit.openGuid))
            return true;
        if (wasActive) { // added since the page was entered
            ds->refresh();
            if (ds->locate(QStringLiteral("GUID"), hit.openGuid))
                return true;
        }
        throw Error(page == Page::Payments
                        ? QStringLiteral("Платёж не найден: его скрывает фильтр платежей или он удалён")
                        : QStringLiteral("Запись не найдена: она могла быть удалена"));
    };
    // A kind that is not registered is treated as a client, which also avoids reading the target
    // through a null pointer.
    switch (search::kindById(hit.kind) ? search::kindById(hit.kind)->target : search::Target::Client) {
    case search::Target::Client:
        go(Page::Clients, dm.qClients);
        break;
    case search::Target::Lawyer:
        go(Page::Lawyers, dm.qLawyers);
        break;
    case search::Target::Case:
        // The follow-up command runs only after the case has been located. After a refusal it
        // would act on whichever case happened to be current.
        if (go(Page::Cases, dm.qJob_ex))
            dxBarButton16Click();
        break;
    case search::Target::Task:
        go(Page::AllTasks, dm.qTask);
        break;
    case search::Target::Payment:
        go(Page::Payments, dm.qMain);
        break;
    }
}

} // namespace vd
