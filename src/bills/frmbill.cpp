/*
 * Builds the bill editor and runs its saving and cancelling. Two grids on separate tabs are bound
 * to the same dataset, qBill, so an edit in either goes to one record. The choices come from
 * several places: the statuses from list files when the editor is made, the clients and lawyers
 * from the data module each time prepare runs, the currencies from the constructor. attach must
 * come before the editor is used, because without a data module there is no record and the name
 * lists are empty.
 */
#include "frmbill.h"

#include "bills/core/billops.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "platform/listfile.h"
#include "widgets/guard.h"
#include "widgets/verticalgrid.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace vd {

// These names identify grid rows: the name a row is added under is the one setItems needs to give
// it choices.
const QString TBillFrm::kClientRow = QStringLiteral("BillClient");
const QString TBillFrm::kSubjectRow = QStringLiteral("BillSubject");
const QString TBillFrm::kPeriodRow = QStringLiteral("BillPeriod");
const QString TBillFrm::kDateRow = QStringLiteral("BillDate");
const QString TBillFrm::kBeginRow = QStringLiteral("BillBegin");
const QString TBillFrm::kSumRow = QStringLiteral("BillSumma");
const QString TBillFrm::kCurrencyRow = QStringLiteral("BillCurrency");
const QString TBillFrm::kStatusRow = QStringLiteral("BillStatus");
const QString TBillFrm::kPaymentStatusRow = QStringLiteral("BillStatusPayment");
const QString TBillFrm::kNotesRow = QStringLiteral("BillNotes");
const QString TBillFrm::kLawyerRow = QStringLiteral("BillLawyer");

// The grids and their rows are made before loadLists runs at the end, since it fills the choices
// of two of those rows.
TBillFrm::TBillFrm(QWidget *parent, const QString &settingsFolder)
    : ui::EditorDialog(parent, ui::ToolbarLook::Plain), m_settingsFolder(settingsFolder) {
    setObjectName(QStringLiteral("BillFrm"));
    setWindowTitle(QStringLiteral("Счёт"));
    setFixedSize(428, 285);

    addButton(
        QStringLiteral("SaveButton"), QStringLiteral("Сохранить и закрыть"), [this] { saveAndClose(); },
        ui::saveIcon());
    addButton(QStringLiteral("CancelButton"), QStringLiteral("Отмена"), [this] { cancelEdit(); });

    QTabWidget *tabs = addPages(QStringLiteral("BillPages"));
    tabs->setTabPosition(QTabWidget::South);
    column()->addWidget(tabs, 1);

    using ui::EditorKind;
    m_grid1 = addGrid(QStringLiteral("BillMainGrid"), QStringLiteral("Основные данные"), 180);
    m_grid1->addRow(ui::gridRow(kClientRow, "Клиент", "Client", EditorKind::DropDown));
    m_grid1->addRow(ui::gridRow(kSubjectRow, "Предмет счёта", "BillSubject", EditorKind::Text));
    m_grid1->addRow(ui::gridRow(kLawyerRow, "Юрист", "Lawyer", EditorKind::DropDown));
    m_grid1->addRow(ui::gridRow(kPeriodRow, "Период", "BillPeriod", EditorKind::Text));
    m_grid1->addRow(ui::gridRow(kDateRow, "Дата счёта", "BillDate", EditorKind::Date));
    m_grid1->addRow(ui::gridRow(kBeginRow, "Дата начала", "BillBegin", EditorKind::Date));
    m_grid1->addRow(ui::gridRow(kSumRow, "Сумма", "BillSumma", EditorKind::Number));
    m_grid1->addRow(ui::gridRow(kCurrencyRow, "Валюта", "BillCurrency", EditorKind::DropDown));
    m_grid1->addRow(ui::gridRow(kStatusRow, "Статус счёта", "BillStatus", EditorKind::DropDown));
    m_grid1->addRow(ui::gridRow(kPaymentStatusRow, "Статус оплаты", "BillStatusPayment", EditorKind::DropDown));
    // amountInWords has nouns for these three codes. A code added here without an entry in
    // kCurrencyWords would give an empty amount in words.
    m_grid1->setItems(kCurrencyRow, {QStringLiteral("RUB"), QStringLiteral("USD"), QStringLiteral("EUR")});
    addGridPage(QStringLiteral("BillMainSheet"), m_grid1, QStringLiteral("Основные данные"));

    m_grid2 = addGrid(QStringLiteral("BillNotesGrid"), QStringLiteral("Заметки"), 180);
    ui::VGridRow notes = ui::gridRow(kNotesRow, "Заметки", "Notes", EditorKind::Memo);
    notes.height = 60;
    m_grid2->addRow(notes);
    addGridPage(QStringLiteral("BillNotesSheet"), m_grid2, QStringLiteral("Заметки"));

    // A list file that cannot be read is reported; the editor is still made.
    guarded(parent, [this] { loadLists(); });
}

// A null dm unbinds both grids. The name lists are not touched here; prepare refills them.
void TBillFrm::attach(TDM *dm) {
    m_dm = dm;
    m_grid1->setDataset(dm ? dm->qBill : nullptr);
    m_grid2->setDataset(dm ? dm->qBill : nullptr);
}

void TBillFrm::loadLists() {
    // Both files are read into locals before a member changes, so an error in the second leaves
    // the first list as it was too.
    QStringList bill = platform::loadListFile(m_settingsFolder + QStringLiteral("statusbill.cfg"));
    QStringList payment = platform::loadListFile(m_settingsFolder + QStringLiteral("statuspayment.cfg"));
    m_billStatuses = std::move(bill);
    m_paymentStatuses = std::move(payment);
    m_grid1->setItems(kStatusRow, m_billStatuses);
    m_grid1->setItems(kPaymentStatusRow, m_paymentStatuses);
}

void TBillFrm::loadClients() {
    QStringList names;
    // Without a data module or an open connection the list becomes empty; it does not keep the old
    // names.
    if (m_dm && m_dm->Con().isOpen()) {
        Dataset &clients = *m_dm->qClientsOnly;
        // Closed and opened again so that the query runs anew and picks up clients changed since
        // the last show.
        clients.close();
        clients.open();
        // A missing column throws here, before m_clients is assigned, so the earlier names stay.
        // loadLawyers treats a missing column as an empty list instead.
        const int f = clients.fieldIndexOrThrow(QStringLiteral("NameClient"));
        for (int r = 0; r < clients.rowCount(); ++r) {
            const QString name = clients.valueAt(r, f).toString();
            // Two clients with the same name give one entry, at the place of the first. The
            // comparison is exact, so a difference in case keeps both.
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    }
    m_clients = std::move(names);
    m_grid1->setItems(kClientRow, m_clients);
}

void TBillFrm::loadLawyers() {
    // A Юрист's bills are their own: the list offers only their lawyer.
    QStringList names;
    const people::Person *person = m_dm ? m_dm->person() : nullptr;
    if (person && person->role == people::Role::Lawyer) {
        // A lawyer with no name on record gets an empty list, not everybody's names.
        if (!person->lawyerName.isEmpty())
            names << person->lawyerName;
    } else if (m_dm && m_dm->qLawyers->isActive()) {
        // Read as it stands, without reopening; when qLawyers is not active this branch is skipped
        // and the list ends up empty.
        Dataset &lawyers = *m_dm->qLawyers;
        const int f = lawyers.fieldIndex(QStringLiteral("NameLawyer"));
        for (int r = 0; f >= 0 && r < lawyers.rowCount(); ++r) {
            const QString name = lawyers.valueAt(r, f).toString();
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    }
    m_lawyers = std::move(names);
    m_grid1->setItems(kLawyerRow, m_lawyers);
}

void TBillFrm::prepare() {
    // The client list follows the clients table at every show; a failure is
    // reported and the editor opens with the names it had.
    guarded(this, [this] { loadClients(); });
    // Runs even when loading the clients failed. The grids are refreshed last, once both lists are
    // in place.
    loadLawyers();
    m_grid1->refresh();
    m_grid2->refresh();
}

// Null until attach has been given a data module; saveAndClose allows for that.
Dataset *TBillFrm::editedRecord() const {
    return m_dm ? m_dm->qBill : nullptr;
}

// The order matters: the value still being typed is committed first so that billRefusal judges it
// as well, and only a bill that passes is stored. A failed commit returns with the editor open.
void TBillFrm::saveAndClose() {
    if (!commitTyped())
        return;
    // The rules are applied only while the record is in an editing state; otherwise control goes
    // straight to storeAndClose.
    if (const Dataset *bill = editedRecord(); bill && bill->isEditing())
        if (const QString refusal = bills::billRefusal(*bill); !refusal.isEmpty())
            throw Error(refusal); // said by the guard; the editor stays open on what was typed
    storeAndClose();
}

void TBillFrm::cancelEdit() {
    // Only the result is set. The record stays in its editing state for the caller to drop.
    done(2);
}

} // namespace vd
