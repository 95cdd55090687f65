/*
 * Wires cases and tasks into the main window: pages, menu commands, pop-up menus and the right
 * that enables the writing commands. install() must run first, because it creates the pages that
 * attach() passes the data module to and stores the host that the later calls use. The handlers
 * that change cases or tasks build a short-lived command object from the data module and dialogs
 * set at that moment. openTask() and openCase() make the wanted record the current row and then
 * run the same handler as the edit command.
 */
#include "casesfeature.h"

#include "cases/alltaskspage.h"
#include "cases/casecommands.h"
#include "cases/casespage.h"
#include "cases/taskcommands.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "platform/calendar.h"
#include "platform/settings.h"
#include "widgets/datagrid.h"
#include "widgets/gridprinter.h"
#include "widgets/guard.h"

#include <QAction>

namespace vd {

CasesFeature::CasesFeature(const Settings *settings) : m_settings(settings) {}

void CasesFeature::install(ui::FeatureHost &host) {
    m_host = &host;
    QWidget *owner = host.window();
    // Makes a page's refresh callback. It keeps a pointer to a TDM member, not a dataset, and
    // looks it up when called, so pages can be registered before attach() supplies the data
    // module. Without a module, or with a closed dataset, it skips the refresh and still returns
    // true.
    auto refresh = [this](Dataset *TDM::*dataset) {
        return [this, dataset] {
            if (m_dm && (m_dm->*dataset)->isActive())
                (m_dm->*dataset)->refresh();
            return true;
        };
    };
    // Cases above, the current case's tasks below; then every task.
    m_casesPage = new CasesPage;
    m_allTasksPage = new AllTasksPage;
    host.addPage({Page::Cases,
                  m_casesPage,
                  QStringLiteral("cxTabSheet8"),
                  QStringLiteral("Дела и задачи"),
                  QStringLiteral("dxBarButton26"),
                  refresh(&TDM::qJob_ex),
                  {}});
    host.addPage({Page::AllTasks,
                  m_allTasksPage,
                  QStringLiteral("cxTabSheet9"),
                  QStringLiteral("Все задачи"),
                  QStringLiteral("dxBarButton27"),
                  refresh(&TDM::qTask),
                  {}});

    // The stored callback copies the handler pointer, since this helper's own references end with
    // install(). The name is also the key by which applyRights() finds the action again.
    auto command = [&](const char *name, const QString &caption, void (CasesFeature::*handler)(),
                       const QString &hint = {}) {
        return host.addCommand({QString::fromLatin1(name), caption, {}, hint, [this, handler] { (this->*handler)(); }});
    };
    QAction *addCase = command("dxBarButton9", QStringLiteral("Добавить дело"), &CasesFeature::dxBarButton9Click);
    QAction *editCase =
        command("dxBarButton16", QStringLiteral("Редактировать дело"), &CasesFeature::dxBarButton16Click);
    QAction *deleteCase = command("dxBarButton17", QStringLiteral("Удалить дело"), &CasesFeature::dxBarButton17Click);
    QAction *createTask = command("dxBarButton6", QStringLiteral("Создать задачу"), &CasesFeature::dxBarButton6Click);
    QAction *deleteTask = command("dxBarButton8", QStringLiteral("Удалить задачу"), &CasesFeature::dxBarButton8Click);
    QAction *toCalendar = command("dxBarButton19", QStringLiteral("Отправить в календарь Microsoft Outlook"),
                                  &CasesFeature::dxBarButton19Click);
    QAction *editCaseTask =
        command("dxBarButton33", QStringLiteral("Редактировать задачу"), &CasesFeature::dxBarButton33Click);
    QAction *unbind =
        command("dxBarButton32", QStringLiteral("Отвязать задачу от дела"), &CasesFeature::dxBarButton32Click);
    QAction *createFree =
        command("dxBarButton7", QStringLiteral("Создать свободную задачу"), &CasesFeature::dxBarButton7Click);
    QAction *editTask =
        command("dxBarButton34", QStringLiteral("Редактировать задачу"), &CasesFeature::dxBarButton34Click);
    QAction *bind = command("LinkBarBtn", QStringLiteral("Привязать задачу"), &CasesFeature::LinkBarBtnClick);
    QAction *printTasks = command("dxBarButton31", QStringLiteral("Список задач..."), &CasesFeature::dxBarButton31Click,
                                  QStringLiteral("Список задач"));

    for (QAction *a : {addCase, editCase, deleteCase})
        host.place(a, QStringLiteral("CaseMenu"), 10);
    host.place(createTask, QStringLiteral("TaskMenu"), 10);
    host.place(deleteTask, QStringLiteral("TaskMenu"), 10);
    host.placeSeparator(QStringLiteral("TaskMenu"), 20);
    host.place(toCalendar, QStringLiteral("TaskMenu"), 30);
    host.place(printTasks, QStringLiteral("dxBarSubItem11Menu"), 20);
    // Places existing actions and makes no new ones, so one QAction serves several menus:
    // deleteTask is in TaskMenu and in dxBarPopupMenu3, and its enabled state holds for both.
    auto popup = [&](const QString &name, std::initializer_list<QAction *> items) {
        host.addPopup(name);
        for (QAction *a : items)
            host.place(a, name, 10);
    };
    popup(QStringLiteral("dxBarPopupMenu1"), {addCase, editCase, deleteCase});
    popup(QStringLiteral("BPM_TaskDetail"), {createTask, editCaseTask, unbind, toCalendar});
    popup(QStringLiteral("dxBarPopupMenu3"), {createFree, editTask, deleteTask, bind});

    // Only the lower grid is picked out by name: cxGridDBTableView4 opens BPM_TaskDetail, and any
    // other view falls to dxBarPopupMenu1.
    QObject::connect(
        m_casesPage, &CasesPage::contextMenuRequested, owner, [this](const QString &view, const QPoint &pos) {
            m_host->showPopup(view == QLatin1String("cxGridDBTableView4") ? QStringLiteral("BPM_TaskDetail")
                                                                          : QStringLiteral("dxBarPopupMenu1"),
                              pos);
        });
    // Only the cases grid reacts to a double click here; one on the case's tasks is dropped. The
    // command can throw, and an exception must not pass through Qt's signal delivery, hence
    // guarded().
    QObject::connect(m_casesPage, &CasesPage::doubleClicked, owner, [this, owner](const QString &view) {
        if (view == QLatin1String("cxGridDBTableView3"))
            guarded(owner, [this] { dxBarButton16Click(); });
    });
    QObject::connect(
        m_allTasksPage, &AllTasksPage::contextMenuRequested, owner,
        [this](const QString &, const QPoint &pos) { m_host->showPopup(QStringLiteral("dxBarPopupMenu3"), pos); });
    QObject::connect(m_allTasksPage, &AllTasksPage::doubleClicked, owner,
                     [this, owner](const QString &) { guarded(owner, [this] { dxBarButton7Click(); }); });
}

void CasesFeature::attach(TDM *dm) {
    m_dm = dm;
    m_casesPage->attach(dm);
    m_allTasksPage->attach(dm);
}

void CasesFeature::applyRights(const people::Person *person) {
    // Commands are listed by name, so a new command that writes must be added here to follow the
    // right. Calendar export and printing are not in the list and keep their state. A name the
    // host has no action for is skipped.
    const bool writeCases = ui::allows(person, people::Right::WriteCases);
    for (const char *n : {"dxBarButton9", "dxBarButton16", "dxBarButton17", "dxBarButton6", "dxBarButton8",
                          "dxBarButton33", "dxBarButton32", "dxBarButton7", "dxBarButton34", "LinkBarBtn"})
        if (QAction *a = m_host->action(QString::fromLatin1(n)))
            a->setEnabled(writeCases);
}

void CasesFeature::openTask(const QString &taskGuid) {
    TDM &dm = requireDataModule(m_dm);
    // Both the result and the page that is really active are checked; if the switch did not
    // happen, the request ends without an error and no editor opens.
    if (!m_host->setActivePage(Page::AllTasks) || m_host->activePage() != Page::AllTasks)
        return;
    if (!dm.qTask->locate(QStringLiteral("GUID"), taskGuid)) {
        // The loaded rows may be older than the task, so a first miss costs one refresh and a
        // second search; only the second miss is an error.
        dm.qTask->refresh();
        if (!dm.qTask->locate(QStringLiteral("GUID"), taskGuid))
            throw Error(QStringLiteral("Задача не найдена: она могла быть удалена"));
    }
    dxBarButton34Click();
}

void CasesFeature::openCase(const QString &caseGuid) {
    TDM &dm = requireDataModule(m_dm);
    if (!m_host->setActivePage(Page::Cases) || m_host->activePage() != Page::Cases)
        return;
    // One search of the loaded rows decides here, and a miss is an error at once. A hit makes the
    // case current, which is the row the edit command then works on.
    if (!dm.qJob_ex->locate(QStringLiteral("GUID"), caseGuid))
        throw Error(QStringLiteral("Дело не найдено: оно могло быть удалено"));
    dxBarButton16Click();
}

void CasesFeature::dxBarButton9Click() {
    CaseCommands(m_dm, m_job).addCase();
}
void CasesFeature::dxBarButton16Click() {
    CaseCommands(m_dm, m_job).editCase();
}
void CasesFeature::dxBarButton17Click() {
    CaseCommands(m_dm, m_job).deleteCase();
}
void CasesFeature::dxBarButton6Click() {
    TaskCommands(m_dm, m_task, m_jobList).createForCase();
}
void CasesFeature::dxBarButton8Click() {
    TaskCommands(m_dm, m_task, m_jobList).deleteTask();
}
void CasesFeature::dxBarButton19Click() {
    if (!m_dm)
        throw Error(QStringLiteral("The database is not connected"));
    if (!m_settings)
        throw Error(QStringLiteral("The settings are not available"));
    // The settings are read anew for each export. The task sent is the current row of qJobTask,
    // the lower grid of the cases page, also when the command is chosen from TaskMenu.
    const CalendarSettings settings = loadCalendarSettings(m_settings->reader(), m_settings->dataFolder());
    const std::unique_ptr<CalendarStore> store = makeStore(settings);
    exportCurrentTask(*m_dm->qJobTask, *store);
}
void CasesFeature::dxBarButton33Click() {
    TaskCommands(m_dm, m_task, m_jobList).editCaseTask();
}
void CasesFeature::dxBarButton32Click() {
    TaskCommands(m_dm, m_task, m_jobList).unbind();
}
void CasesFeature::dxBarButton7Click() {
    TaskCommands(m_dm, m_task, m_jobList).createFree();
}
void CasesFeature::dxBarButton34Click() {
    TaskCommands(m_dm, m_task, m_jobList).editTask();
}
void CasesFeature::LinkBarBtnClick() {
    TaskCommands(m_dm, m_task, m_jobList).bind();
}
void CasesFeature::dxBarButton31Click() {
    ui::GridPrinter::preview(m_allTasksPage->grid(), m_host->window());
}

} // namespace vd
