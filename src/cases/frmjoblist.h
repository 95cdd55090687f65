#pragma once

#include "widgets/modaldialog.h"
#include <QString>

class QPushButton;

namespace vd {

class TDM;
namespace ui {
class DataGrid;
}

// The case picker "Список дел": the cases of qJobList (read when the database
// was opened) in a read-only grid, and "ОК". A fixed-size dialog; closing it
// ends it with Cancel (2). The picked case's GUID is in JobGUID after OK (1).
class TJobListFrm : public ui::ModalDialog {
    Q_OBJECT
public:
    explicit TJobListFrm(QWidget *parent = nullptr);

    // Binds the grid to qJobList.
    void attach(TDM *dm);

    // "ОК" (and a double click on a row): the GUID of qJobList's current row
    // into JobGUID, then OK. An empty list fails with an error shown in the
    // standard error box, and the picker stays open.
    void cxButton1Click();
    void cxGrid1DBTableView1CellDblClick() { cxButton1Click(); }

    ui::DataGrid *grid() const { return m_grid; }
    QPushButton *okButton() const { return m_ok; }

    QString JobGUID;

protected:
private:
    ui::DataGrid *m_grid = nullptr;
    QPushButton *m_ok = nullptr;
    TDM *m_dm = nullptr;
};

} // namespace vd
