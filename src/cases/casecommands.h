#pragma once

class QWidget;

namespace vd {

class TDM;
class TJobFrm;

// The case commands of the main window ("Добавить дело", "Редактировать
// дело", "Удалить дело") on qJob_ex with the case editor. They throw the data
// layer's errors: the main window's handlers enter them through guarded().
// A missing data module or editor is an error at the call.
class CaseCommands {
public:
    CaseCommands(TDM *dm, TJobFrm *editor);

    void addCase();    // dxBarButton9Click
    void editCase();   // dxBarButton16Click, the cases grid's double click
    void deleteCase(); // dxBarButton17Click

private:
    TDM &dm() const;
    TJobFrm &editor() const;

    TDM *m_dm;
    TJobFrm *m_editor;
};

} // namespace vd
