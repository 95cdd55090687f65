/*
 * Puts the search box into the host window, opens found records on their pages, and questions
 * conflicts of interest before parties and clients are stored. install() gives the box callbacks
 * that read m_dm at each search, so the box can exist before attach() supplies the data module;
 * attach() also hooks the checks into the datasets, where a handler can cancel the post. A chosen
 * hit comes back as a signal to openSearchHit(), which changes the page, locates the record by
 * GUID and, for cases and documents, runs a command given to the constructor. That command works
 * on the current case, so locating comes first.
 */
#include "searchfeature.h"

#include "data/database.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "search/conflictdialog.h"
#include "search/core/searcher.h"
#include "search/searchbox.h"
#include "widgets/guard.h"
#include "widgets/moneygate.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidgetAction>

namespace vd {

SearchFeature::SearchFeature(std::function<void()> editCase, std::function<void()> showDocuments)
    : m_editCase(std::move(editCase)), m_showDocuments(std::move(showDocuments)) {}

void SearchFeature::install(ui::FeatureHost &host) {
    m_host = &host;
    QWidget *owner = host.window();
    m_searchBox = new SearchBox(owner);
    // The box is the window's own action, so customising the toolbar keeps it.
    auto *boxAction = new QWidgetAction(owner);
    boxAction->setObjectName(QStringLiteral("searchBoxAction"));
    boxAction->setText(QStringLiteral("Поиск"));
    boxAction->setStatusTip(QStringLiteral("Поиск"));
    boxAction->setDefaultWidget(m_searchBox);
    host.addToolbarWidget(boxAction);
    // Without a connected data module the path is empty, and the box then starts no search.
    m_searchBox->setPathSource([this] { return m_dm && m_dm->isConnected() ? m_dm->Con().path() : QString(); });
    m_searchBox->setPasswordSource([this] { return m_dm && m_dm->isConnected() ? m_dm->Con().password() : QString(); });
    // Found payments are listed only past the payments password.
    m_searchBox->setMoneyShown([] { return ui::moneyGateOpen(); });
    m_searchBox->setMoneyReadable([this] { return m_host->pageAllowed(Page::Payments); });
    QObject::connect(m_searchBox, &SearchBox::unlockRequested, owner, [this, owner] {
        guarded(owner, [this] {
            // The payments were erased from the list when it was shown, so only a new search can
            // bring them back.
            if (ui::passMoneyGate())
                m_searchBox->searchNow();
        });
    });
    QObject::connect(m_searchBox, &SearchBox::openRequested, owner,
                     [this, owner](const search::Hit &hit) { guarded(owner, [&] { openSearchHit(hit); }); });
    QAction *find =
        host.addCommand({QStringLiteral("searchAction"), QStringLiteral("Поиск"), {}, {}, [this] { searchClick(); }});
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only for an action that belongs to a widget; adding it to the window makes
    // Ctrl+F work from anywhere in it.
    owner->addAction(find);

    QAction *conflicts =
        host.addCommand({QStringLiteral("checkConflictsAction"), QStringLiteral("Проверить конфликты"), {}, {}, [this] {
                             checkConflictsClick();
                         }});
    host.place(conflicts, QStringLiteral("CaseMenu"), 30);
}

void SearchFeature::attach(TDM *dm) {
    m_dm = dm;
    installConflictChecks();
}

void SearchFeature::applyRights(const people::Person *) {
    // What the person may find follows their role.
    if (m_searchBox)
        m_searchBox->searchNow();
}

void SearchFeature::searchClick() {
    m_searchBox->setFocus(Qt::ShortcutFocusReason);
    m_searchBox->selectAll();
}

void SearchFeature::installConflictChecks() {
    if (!m_dm)
        return;
    // Checked before the row is stored, whether it was made in an editor or
    // typed into a grid; "Отмена" drops the new row or the change, so
    // nothing is written. A party is checked against the other cases'
    // parties when it is added or given another client or status; a client
    // against the parties of every case when it is added or renamed.
    m_dm->qPerson->addHandler(DsEvent::BeforePost, [this](Dataset &ds) {
        const QString client = ds.value(QStringLiteral("ref_cliens")).toString();
        const QString status = ds.value(QStringLiteral("status")).toString();
        if (ds.state() == DsState::Edit) {
            // The dataset already holds the edited values, so the old ones are read from the
            // table. If the row is not found there, the check goes ahead.
            Statement st(*ds.database(), QStringLiteral("SELECT \"ref_cliens\", \"status\" FROM \"cliens_ref_jobs\" "
                                                        "WHERE \"GUID\" = ?"));
            st.bind(1, ds.value(QStringLiteral("GUID")));
            if (st.step() && st.text(0) == client && st.text(1) == status)
                return; // the same client in the same role
        } else if (ds.state() != DsState::Insert) {
            return;
        }
        const Dataset &cases = *m_dm->qJob_ex;
        // The current row of the cases dataset names the party's case; the row's own ref_job
        // counts only when that dataset is closed or empty.
        const QString caseGuid = cases.isActive() && !cases.isEmpty() ? cases.value(QStringLiteral("GUID")).toString()
                                                                      : ds.value(QStringLiteral("ref_job")).toString();
        if (!search::confirmParty(QApplication::activeWindow(), *ds.database(), client, caseGuid, status))
            ds.cancel();
    });
    // The handler captures nothing and works from the dataset it is given, so one serves both
    // client lists.
    for (Dataset *clients : {m_dm->qClients, m_dm->qClientsOnly}) {
        clients->addHandler(DsEvent::BeforePost, [](Dataset &ds) {
            const QString name = ds.value(QStringLiteral("NameClient")).toString();
            const QString guid = ds.value(QStringLiteral("GUID")).toString();
            if (ds.state() == DsState::Edit) {
                Statement st(*ds.database(),
                             QStringLiteral("SELECT \"NameClient\" FROM \"clients\" WHERE \"GUID\" = ?"));
                st.bind(1, guid);
                // An exact comparison: changing another field passes without a question, while
                // going from "Alfa" to "alfa" counts as a new name.
                if (st.step() && st.text(0) == name)
                    return; // not renamed
            } else if (ds.state() != DsState::Insert) {
                return;
            }
            if (!search::confirmClient(QApplication::activeWindow(), *ds.database(), name, guid))
                ds.cancel();
        });
    }
}

void SearchFeature::checkConflictsClick() {
    TDM &dm = requireDataModule(m_dm);
    Dataset &cases = *dm.qJob_ex;
    if (!cases.isActive() || cases.isEmpty())
        throw Error(QStringLiteral("Нет текущего дела"));
    search::reportCase(m_host->window(), dm.Con(), cases.value(QStringLiteral("GUID")).toString());
}

void SearchFeature::openSearchHit(const search::Hit &hit) {
    TDM &dm = requireDataModule(m_dm);
    // Gives true once the record is current on its page and false when the page change was
    // refused, which ends the opening quietly. A page that opens without the record is an error
    // and throws, so the callers' next step runs only on true.
    auto go = [&](Page page, Dataset *ds) {
        const bool wasActive = m_host->activePage() == page;
        if (!m_host->setActivePage(page) || m_host->activePage() != page)
            return false; // refused (the payments password)
        if (ds->locate(QStringLiteral("GUID"), hit.openGuid))
            return true;
        // Only a page that was already in front is reloaded and searched again; on a page just
        // entered a miss goes straight to the error.
        if (wasActive) { // added since the page was entered
            ds->refresh();
            if (ds->locate(QStringLiteral("GUID"), hit.openGuid))
                return true;
        }
        throw Error(page == Page::Payments
                        ? QStringLiteral("Платёж не найден: его скрывает фильтр платежей или он удалён")
                        : QStringLiteral("Запись не найдена: она могла быть удалена"));
    };
    // A kind that kindById() does not know is opened as a client.
    switch (search::kindById(hit.kind) ? search::kindById(hit.kind)->target : search::Target::Client) {
    case search::Target::Client:
        go(Page::Clients, dm.qClients);
        break;
    case search::Target::Lawyer:
        go(Page::Lawyers, dm.qLawyers);
        break;
    case search::Target::Case:
        // The order matters: the editor takes whatever case is current, so it may start only after
        // go() has moved to the found one.
        if (go(Page::Cases, dm.qJob_ex) && m_editCase)
            m_editCase();
        break;
    case search::Target::Task:
        go(Page::AllTasks, dm.qTask);
        break;
    case search::Target::Payment:
        go(Page::Payments, dm.qMain);
        break;
    // A document is reached through its case: openGuid is looked up among the cases, and then the
    // documents of that case are brought to the front.
    case search::Target::Documents:
        if (go(Page::Cases, dm.qJob_ex) && m_showDocuments)
            m_showDocuments();
        break;
    }
}

} // namespace vd
