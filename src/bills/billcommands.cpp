/*
 * Carries out the bill commands on the current row of qBill, passing the work to functions in
 * bills:: and giving them the dialogs as callbacks. The data module, editor and settings are held
 * as plain pointers and checked when a command needs them, through dm(), editor() and
 * requisites(). Errors are not caught here but go to the caller.
 */
#include "billcommands.h"

#include "bills/core/billops.h"
#include "bills/core/invoice.h"
#include "bills/frmbill.h"
#include "bills/frmroubles.h"
#include "bills/invoiceprinter.h"
#include "data/datamodule.h"
#include "platform/settings.h"
#include "widgets/dialogs.h"

namespace vd {

// Nothing is checked here, so null pointers are accepted until a command needs them. The objects
// are not owned and must outlive this one.
BillCommands::BillCommands(QWidget *owner, const Settings *settings, TDM *dm, TBillFrm *editor,
                           ChooseLawyer chooseLawyer)
    : m_owner(owner), m_settings(settings), m_dm(dm), m_editor(editor), m_chooseLawyer(std::move(chooseLawyer)) {}

TDM &BillCommands::dm() const {
    return requireDataModule(m_dm);
}

TBillFrm &BillCommands::editor() const {
    if (!m_editor)
        throw Error(QStringLiteral("The bill editor is not available"));
    return *m_editor;
}

// Read anew for each invoice, so a change in the settings shows in the next print or PDF.
bills::Requisites BillCommands::requisites() const {
    if (!m_settings)
        throw Error(QStringLiteral("The settings are not available"));
    return bills::loadRequisites(m_settings->reader());
}

namespace {
// A Юрист's own lawyer: what their new bills and payments take.
QString ownLawyer(const TDM &dm) {
    // Empty when nobody is signed in, when the role is another one, or when the lawyer's name is
    // empty; pay() then opens the picker.
    const people::Person *p = dm.person();
    return p && p->role == people::Role::Lawyer ? p->lawyerName : QString();
}
} // namespace

void BillCommands::add() {
    TBillFrm &frm = editor();
    bills::addBill(
        *dm().qBill, today(), [&frm] { return frm.exec(); }, ownLawyer(dm()));
}

void BillCommands::edit() {
    TBillFrm &frm = editor();
    bills::editBill(
        *dm().qBill, [&frm] { frm.loadLists(); }, [&frm] { return frm.exec(); });
}

void BillCommands::remove() {
    TDM &d = dm();
    // The question is built before deleteBill() starts, so a failure here leaves the bill
    // untouched.
    const QString question = bills::deleteQuestion(d.Con(), *d.qBill);
    bills::deleteBill(*d.qBill, [&] {
        return ui::dlg::message(m_owner, question, QStringLiteral("Внимание"), QMessageBox::Question,
                                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    });
}

void BillCommands::copy() {
    bills::copyBill(*dm().qBill);
}

// Every question comes before payBill(), so backing out of any of them records nothing.
void BillCommands::pay() {
    TDM &d = dm();
    if (!m_chooseLawyer)
        throw Error(QStringLiteral("The lawyer picker is not available"));
    Dataset &bill = *d.qBill;
    // isActive() goes first, so a closed dataset is never asked whether it is empty.
    if (!bill.isActive() || bill.isEmpty())
        throw Error(QStringLiteral("Нет счёта для оплаты"));
    if (bill.value(QStringLiteral("BillStatusPayment")).toString() == bills::paidStatus() &&
        ui::dlg::message(m_owner, QStringLiteral("Счёт уже оплачен. Записать ещё один платёж по нему?"),
                         QStringLiteral("Внимание"), QMessageBox::Question,
                         QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // A Юрист records the payment as theirs; anyone else chooses.
    const QString own = ownLawyer(d);
    // No value means the picker was closed without a choice, which ends the command.
    const std::optional<QString> lawyer = own.isEmpty() ? m_chooseLawyer() : std::optional<QString>(own);
    if (!lawyer)
        return;
    // The ledger holds roubles: for a bill in another currency the roubles
    // received are asked.
    std::optional<double> roubles;
    // For a rouble bill `roubles` stays empty and payBill() is given no separate sum. For a bill
    // of 100 in another currency the user might enter 9000, and that figure is passed on.
    if (const QString currency = bill.value(QStringLiteral("BillCurrency")).toString(); !bills::isRoubles(currency)) {
        const bills::Invoice invoice = bills::invoiceOfCurrentBill(bill);
        TRoublesFrm ask(m_owner);
        roubles = ask.ask(QStringLiteral("Счёт № %1 выставлен на %2 %3. Сколько рублей получено?")
                              .arg(invoice.number, bills::formatMoney(invoice.amount), currency.trimmed()));
        if (!roubles)
            return;
    }
    bills::payBill(d.Con(), *d.qMain, bill, *lawyer, today(), roubles);
}

void BillCommands::print() {
    const bills::Invoice invoice = bills::invoiceOfCurrentBill(*dm().qBill);
    bills::previewInvoice(invoice, requisites(), m_owner);
}

void BillCommands::savePdf(const std::function<QString(const QString &)> &chooseFile) {
    const bills::Invoice invoice = bills::invoiceOfCurrentBill(*dm().qBill);
    // Invoice number 15 suggests "Счёт 15.pdf". An empty path means no file was chosen, and the
    // requisites are then not read at all.
    const QString path = chooseFile(QStringLiteral("Счёт %1.pdf").arg(invoice.number));
    if (path.isEmpty())
        return;
    bills::writeInvoicePdf(invoice, requisites(), path);
}

} // namespace vd
