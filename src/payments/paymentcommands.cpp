/*
 * Carries out adding, editing, deleting and copying on the current payment by handing qMain, with
 * callbacks for the dialogs where one is needed, to functions in payments. The data module and the
 * editor are looked up at each call, so a missing one is an error there and not at construction.
 */
#include "paymentcommands.h"

#include "data/datamodule.h"
#include "payments/core/paymentops.h"
#include "payments/frmpayment.h"
#include "widgets/dialogs.h"

#include <QDate>

namespace vd {

PaymentCommands::PaymentCommands(QWidget *owner, TDM *dm, TPaymentFrm *editor)
    : m_owner(owner), m_dm(dm), m_editor(editor) {}

TDM &PaymentCommands::dm() const {
    return requireDataModule(m_dm);
}

TPaymentFrm &PaymentCommands::editor() const {
    TPaymentFrm *e = m_editor;
    if (!e)
        throw Error(QStringLiteral("The payment editor is not available"));
    return *e;
}

void PaymentCommands::add() {
    // Fetched before qMain is used, so a missing editor throws while the dataset is still
    // untouched.
    TPaymentFrm &frm = editor();
    // A Юрист's payment is their own: the lawyer is filled in for them.
    const people::Person *person = dm().person();
    // For other roles, or nobody signed in, the name passed is empty.
    payments::addPayment(
        *dm().qMain, QDate::currentDate(), [&frm] { return frm.exec(); },
        person && person->role == people::Role::Lawyer ? person->lawyerName : QString());
}

void PaymentCommands::edit() {
    TPaymentFrm &frm = editor();
    payments::editPayment(
        *dm().qMain, [&frm] { frm.loadLists(); }, [&frm] { return frm.exec(); });
}

void PaymentCommands::remove() {
    payments::deletePayment(*dm().qMain, [this] {
        return ui::dlg::message(m_owner, QStringLiteral("Удалить текущую запись ?"), QStringLiteral("Внимание"),
                                QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    });
}

void PaymentCommands::copy() {
    payments::copyPayment(*dm().qMain);
}

} // namespace vd
