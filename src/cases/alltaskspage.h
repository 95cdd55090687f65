#pragma once

#include <QWidget>

namespace vd {

class TDM;
namespace ui {
class DataGrid;
}

// Page 4 of the main window, "Все задачи" (cxTabSheet9): every task in the
// all-tasks grid (cxGrid7, view cxGrid7DBTableView1 on qTask), whose
// "Привязка" column tells bound tasks (" Есть") from free ones (" Нет"). The
// grid is read-only; the main window shows its pop-up menu (dxBarPopupMenu3)
// and runs its double-click command ("Создать свободную задачу") on the
// signals below. "Список задач..." prints this grid.
class AllTasksPage : public QWidget {
    Q_OBJECT
public:
    explicit AllTasksPage(QWidget *parent = nullptr);

    // Binds the grid to qTask.
    void attach(TDM *dm);

    ui::DataGrid *grid() const { return m_grid; } // cxGrid7DBTableView1

signals:
    void contextMenuRequested(const QString &view, const QPoint &globalPos);
    void doubleClicked(const QString &view);

private:
    ui::DataGrid *m_grid = nullptr;
};

} // namespace vd
