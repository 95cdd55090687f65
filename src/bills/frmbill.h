#pragma once

#include "widgets/editordialog.h"

#include <QStringList>

namespace vd {

class TDM;

// The bill editor "Счёт": two vertical grids on the current record of qBill
// (the main data, with the lawyer whose bill it is, and the notes). Like the payment editor it has no record of
// its own: the caller puts qBill into insert or edit state, runs exec() and
// stores or drops the row by the result. Made once and reused.
class TBillFrm : public ui::EditorDialog {
    Q_OBJECT
public:
    // settingsFolder: the folder of the list files (ends with a separator).
    explicit TBillFrm(QWidget *parent, const QString &settingsFolder);

    // Binds both grids to qBill; the client list comes from qClientsOnly.
    void attach(TDM *dm);

    // Fills the bill-status list from "statusbill.cfg" and the payment-status
    // list from "statuspayment.cfg"; on an error both keep their entries and
    // the error propagates.
    void loadLists();
    // Fills the client list with the names of the clients (qClientsOnly read
    // again).
    void loadClients();
    QStringList billStatusItems() const { return m_billStatuses; }
    QStringList paymentStatusItems() const { return m_paymentStatuses; }
    QStringList clientItems() const { return m_clients; }
    // Fills the lawyer list: every lawyer (qLawyers as it is), for a Юрист
    // their own only.
    void loadLawyers();
    QStringList lawyerItems() const { return m_lawyers; }

    // "Сохранить и закрыть": commits the value being typed and stores the
    // bill, then result 1. A refused value or a refused store leaves the
    // editor open.
    void saveAndClose();
    // "Отмена": result 2.
    void cancelEdit();

    ui::VerticalGrid *mainGrid() const { return m_grid1; }
    ui::VerticalGrid *notesGrid() const { return m_grid2; }

    static const QString kClientRow, kSubjectRow, kPeriodRow, kDateRow, kBeginRow, kSumRow, kCurrencyRow, kStatusRow,
        kPaymentStatusRow, kNotesRow, kLawyerRow;

protected:
    void prepare() override;
    Dataset *editedRecord() const override;

private:
    QString m_settingsFolder;
    TDM *m_dm = nullptr;
    ui::VerticalGrid *m_grid1 = nullptr;
    ui::VerticalGrid *m_grid2 = nullptr;
    QStringList m_billStatuses;
    QStringList m_paymentStatuses;
    QStringList m_clients;
    QStringList m_lawyers;
};

} // namespace vd
