#pragma once

#include <QWidget>

namespace vd {

class TDM;
namespace ui {
class DataGrid;
}

// Page 2 of the main window, "Клиенты и контакты": the clients and contacts
// (qClients), edited in place.
class ClientsPage : public QWidget {
    Q_OBJECT
public:
    explicit ClientsPage(QWidget *parent = nullptr);

    // Binds the grid to qClients.
    void attach(TDM *dm);

    ui::DataGrid *grid() const { return m_grid; } // cxGridDBTableView1

private:
    ui::DataGrid *m_grid = nullptr;
};

} // namespace vd
