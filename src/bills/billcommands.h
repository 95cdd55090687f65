#pragma once

#include "bills/core/requisites.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vd {

class Settings;
class TDM;
class TBillFrm;

// The bill commands on the current row of qBill. Entered through the
// caller's error guard: every error propagates.
class BillCommands {
public:
    // Asks for a lawyer (the lawyer picker): the name, or nothing when the
    // user chose none.
    using ChooseLawyer = std::function<std::optional<QString>()>;

    // owner: the window that owns the questions; settings: the program's,
    // where the invoice's requisites are read. A missing data module,
    // dialog or settings is an error of the command that needs it.
    BillCommands(QWidget *owner, const Settings *settings, TDM *dm, TBillFrm *editor, ChooseLawyer chooseLawyer);

    // "Добавить счёт": a new bill dated today in the editor.
    void add();
    // "Изменить счёт": the lists re-read, the current bill in the editor.
    void edit();
    // "Удалить счёт": asks "Удалить текущую запись ?" and deletes on OK.
    void remove();
    // "Копировать счёт": a copy of the current bill.
    void copy();
    // "Оплата по счёту": a lawyer picked, then the payment recorded and the
    // bill marked paid; nothing when the picker is closed without a pick.
    // A bill already marked paid is asked about first.
    void pay();
    // "Печать счёта": the invoice of the current bill in a print preview.
    void print();
    // "Счёт в PDF...": the invoice written to a PDF file the user names.
    void savePdf(const std::function<QString(const QString &suggested)> &chooseFile);

    // The date the commands take as today (the calendar date by default).
    void setToday(QDate today) { m_today = today; }

private:
    TDM &dm() const;
    TBillFrm &editor() const;
    // The practice's requisites as the settings hold them.
    bills::Requisites requisites() const;
    QDate today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }

    QWidget *m_owner;
    const Settings *m_settings;
    TDM *m_dm;
    TBillFrm *m_editor;
    ChooseLawyer m_chooseLawyer;
    QDate m_today;
};

} // namespace vd
