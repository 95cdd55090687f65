#pragma once

#include <QWidget>

namespace vd {

class TDM;
namespace ui {
class DataGrid;
}

// Page 1 of the main window, "Юристы": the lawyers (qLawyers), edited in place.
class LawyersPage : public QWidget {
    Q_OBJECT
public:
    explicit LawyersPage(QWidget *parent = nullptr);

    // Binds the grid to qLawyers.
    void attach(TDM *dm);

    ui::DataGrid *grid() const { return m_grid; } // cxGridDBTableView2

private:
    ui::DataGrid *m_grid = nullptr;
};

} // namespace vd
