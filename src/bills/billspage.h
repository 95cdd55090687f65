#pragma once

#include <QDate>
#include <QHash>
#include <QWidget>

#include "bills/billcommands.h"

#include <functional>

class QAction;
class QMenu;
class QToolBar;

namespace vd {

class Settings;
class TDM;
class TBillFrm;
namespace ui {
class DataGrid;
}

// The page "Счета": the bills (qBill) in a read-only grid with group-by, the
// column chooser and the sum of the amounts in the footer, and the bill
// commands on a toolbar above it and in the grid's context menu. Every
// command runs through the standard error guard.
class BillsPage : public QWidget {
    Q_OBJECT
public:
    // settings: the program's (kept by the caller, which outlives the page),
    // where the invoices' requisites are read.
    explicit BillsPage(const Settings *settings, QWidget *parent = nullptr);
    ~BillsPage() override;

    // Binds the grid to qBill.
    void attach(TDM *dm);
    // The bill editor and the lawyer picker the commands open.
    void setDialogs(TBillFrm *editor, BillCommands::ChooseLawyer chooseLawyer) {
        m_editor = editor;
        m_chooseLawyer = std::move(chooseLawyer);
    }
    // Where "Счёт в PDF..." asks for the file (a save dialog by default);
    // an empty answer cancels.
    void setFileChooser(std::function<QString(const QString &suggested)> choose) { m_chooseFile = std::move(choose); }
    // The date the commands take as today.
    void setToday(QDate today) { m_today = today; }

    // The commands.
    void addBill();
    void editBill();
    void deleteBill();
    void copyBill();
    void payBill();
    void printBill();
    void saveBillPdf();
    // "Список счетов...": the print preview of the grid.
    void printList();

    ui::DataGrid *grid() const { return m_grid; }
    QToolBar *toolbar() const { return m_bar; }
    QMenu *popupMenu() const { return m_popup; }
    // A command by its object name (BillAdd, BillEdit, BillDelete, BillCopy,
    // BillPay, BillPrint, BillPdf, BillListPrint).
    QAction *action(const QString &name) const { return m_actions.value(name); }

private:
    QAction *makeAction(const QString &name, const QString &caption, void (BillsPage::*handler)());

    const Settings *m_settings = nullptr;
    TDM *m_dm = nullptr;
    TBillFrm *m_editor = nullptr;
    BillCommands::ChooseLawyer m_chooseLawyer;
    ui::DataGrid *m_grid = nullptr;
    QToolBar *m_bar = nullptr;
    QMenu *m_popup = nullptr;
    QHash<QString, QAction *> m_actions;
    std::function<QString(const QString &)> m_chooseFile;
    QDate m_today;
};

} // namespace vd
