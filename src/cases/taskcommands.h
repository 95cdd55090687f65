#pragma once

namespace vd {

class TDM;
class TTaskFrm;
class TJobListFrm;

// The task commands of the main window. Each works on the current row of
// its dataset whichever page is shown: qJobTask for the case's tasks, qTask
// for the all-tasks list. They throw the data layer's errors: the main
// window's handlers enter them through guarded(). A missing data module,
// task editor or case picker is an error at the call.
class TaskCommands {
public:
    TaskCommands(TDM *dm, TTaskFrm *editor, TJobListFrm *picker);

    void createForCase(); // dxBarButton6Click: "Создать задачу"
    void createFree();    // dxBarButton7Click, the all-tasks grid's double click
    void editCaseTask();  // dxBarButton33Click: "Редактировать задачу" of the case's tasks
    void editTask();      // dxBarButton34Click: "Редактировать задачу" of all tasks
    void deleteTask();    // dxBarButton8Click: "Удалить задачу"
    void unbind();        // dxBarButton32Click: "Отвязать задачу от дела"
    void bind();          // LinkBarBtnClick: "Привязать задачу"

private:
    TDM &dm() const;
    TTaskFrm &editor() const;
    TJobListFrm &picker() const;

    TDM *m_dm;
    TTaskFrm *m_editor;
    TJobListFrm *m_picker;
};

} // namespace vd
