#pragma once

class QWidget;

namespace vd {

class TDM;
class TPaymentFrm;

// The four payment commands on the current row of qMain. The payments
// feature checks the payments password before calling them, inside the main
// window's error guard: every error propagates.
class PaymentCommands {
public:
    // owner: the window that owns the delete question; a missing data module
    // or editor is an error at the call.
    PaymentCommands(QWidget *owner, TDM *dm, TPaymentFrm *editor);

    // "Добавить платеж": a new payment dated today in the editor.
    void add();
    // "Изменить платеж": the editor's lists re-read, the current payment in
    // the editor (a new one when the list is empty).
    void edit();
    // "Удалить платеж": asks "Удалить текущую запись ?" and deletes on OK.
    void remove();
    // "Копировать платеж": a copy of the current payment with a new GUID.
    void copy();

private:
    TDM &dm() const;
    TPaymentFrm &editor() const;

    QWidget *m_owner;
    TDM *m_dm;
    TPaymentFrm *m_editor;
};

} // namespace vd
