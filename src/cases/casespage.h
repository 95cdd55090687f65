#pragma once

#include <QWidget>

class QSplitter;

namespace vd {

class DocumentsPanel;
class TDM;
namespace ui {
class DataGrid;
}

// Page 3 of the main window, "Дела и задачи" (cxTabSheet8): the cases grid
// (cxGrid4, view cxGridDBTableView3 on qJob_ex) above an 8-pixel splitter
// and the tasks of the current case (cxGrid6, view cxGridDBTableView4 on
// qJobTask), with the case's documents beside its tasks. Both grids are read-only; the main window shows their pop-up
// menus and runs their commands on the signals below.
class CasesPage : public QWidget {
    Q_OBJECT
public:
    explicit CasesPage(QWidget *parent = nullptr);

    // Binds the grids to qJob_ex and qJobTask.
    void attach(TDM *dm);

    ui::DataGrid *casesGrid() const { return m_cases; }         // cxGridDBTableView3
    ui::DataGrid *caseTasksGrid() const { return m_caseTasks; } // cxGridDBTableView4
    QSplitter *splitter() const { return m_splitter; }
    // "Документы" of the current case, beside its tasks.
    DocumentsPanel *documentsPanel() const { return m_documents; }

    static constexpr int kCasesDesignHeight = 200;

signals:
    // A right click in a grid, named by its view (cxGridDBTableView3 for the
    // cases, which shows dxBarPopupMenu1; cxGridDBTableView4 for the case's
    // tasks, which shows BPM_TaskDetail), at a global position.
    void contextMenuRequested(const QString &view, const QPoint &globalPos);
    // A double click in a grid, named by its view. Only the cases grid has a
    // double-click command ("Редактировать дело").
    void doubleClicked(const QString &view);

private:
    QSplitter *m_splitter = nullptr;
    ui::DataGrid *m_cases = nullptr;
    ui::DataGrid *m_caseTasks = nullptr;
    DocumentsPanel *m_documents = nullptr;
};

} // namespace vd
