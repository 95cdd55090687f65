#pragma once

#include "widgets/feature.h"

#include <QString>

namespace vd {

class Settings;

class CasesPage;
class AllTasksPage;
class TJobFrm;
class TTaskFrm;
class TJobListFrm;

// Cases and tasks: the pages "Дела и задачи" and "Все задачи", the menus
// "Дело" and "Задачи", their context menus, the task list's print and the
// export of a task to the calendar.
class CasesFeature : public ui::Feature {
public:
    // settings: the program's (kept by the caller, which outlives the
    // feature); the calendar export reads its store there.
    explicit CasesFeature(const Settings *settings);

    // The editors and the case picker the commands open; a command whose
    // dialog is missing fails with an error.
    void setDialogs(TJobFrm *job, TTaskFrm *task, TJobListFrm *jobList) {
        m_job = job;
        m_task = task;
        m_jobList = jobList;
    }

    void install(ui::FeatureHost &host) override;
    void attach(TDM *dm) override;
    void applyRights(const people::Person *person) override;

    CasesPage *casesPage() const { return m_casesPage; }
    AllTasksPage *allTasksPage() const { return m_allTasksPage; }

    // A task in its editor (from the all-tasks list), a case in the case
    // editor: what a reminder, the page "Сроки" or a search asks to open.
    void openTask(const QString &taskGuid);
    void openCase(const QString &caseGuid);

    // Commands.
    void dxBarButton9Click();  // add case
    void dxBarButton16Click(); // edit case
    void dxBarButton17Click(); // delete case
    void dxBarButton6Click();  // create task for the case
    void dxBarButton8Click();  // delete task
    void dxBarButton19Click(); // send to calendar
    void dxBarButton33Click(); // edit case task
    void dxBarButton32Click(); // unbind task
    void dxBarButton7Click();  // create free task
    void dxBarButton34Click(); // edit task
    void LinkBarBtnClick();    // bind task
    void dxBarButton31Click(); // print tasks

private:
    const Settings *m_settings = nullptr;
    ui::FeatureHost *m_host = nullptr;
    TDM *m_dm = nullptr;
    TJobFrm *m_job = nullptr;
    TTaskFrm *m_task = nullptr;
    TJobListFrm *m_jobList = nullptr;
    CasesPage *m_casesPage = nullptr;
    AllTasksPage *m_allTasksPage = nullptr;
};

} // namespace vd
