#include "billops.h"

#include "invoice.h"

#include "data/database.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/pendingedit.h"
#include "data/storage.h"
#include "data/upgrade.h"

#include <QVariant>

#include <vector>

namespace vd::bills {

namespace {

const QString kGuid = QStringLiteral("GUID");
const QString kCreated = QStringLiteral("DateTimeCreate");
const QString kEdited = QStringLiteral("DateTimeEditing");

void stampNew(Dataset &qBill) {
    const QDateTime now = currentDateTimeToSecond();
    qBill.setValue(kCreated, now);
    qBill.setValue(kEdited, now);
}

void refreshQuietly(Dataset &ds) {
    try {
        if (ds.isActive())
            ds.refresh();
    } catch (...) {
        // The error under way is the one to report; the dataset says its own
        // on the next read.
    }
}

} // namespace

QString paidStatus() {
    return QStringLiteral("Оплачено");
}

void addBill(Dataset &qBill, QDate today, const ShowEditor &showEditor, const QString &lawyer) {
    qBill.insert();
    PendingEdit pending(qBill);
    qBill.setValue(QStringLiteral("BillDate"), today);
    if (const int f = qBill.fieldIndex(QString::fromLatin1(kBillLawyerColumn)); f >= 0 && !lawyer.isEmpty())
        qBill.setValue(f, lawyer);
    qBill.setValue(QStringLiteral("BillCurrency"), QString(kDefaultCurrency));
    stampNew(qBill);
    pending.finish(showEditor() == kModalOk);
}

void editBill(Dataset &qBill, const std::function<void()> &reloadLists, const ShowEditor &showEditor) {
    if (reloadLists)
        reloadLists();
    const bool wasEmpty = qBill.isEmpty();
    qBill.edit();
    PendingEdit pending(qBill);
    if (wasEmpty)
        stampNew(qBill);
    pending.finish(showEditor() == kModalOk);
}

void deleteBill(Dataset &qBill, const std::function<bool()> &confirm) {
    if (confirm())
        qBill.remove();
}

void copyBill(Dataset &qBill) {
    const int n = qBill.fieldCount();
    std::vector<QVariant> values(static_cast<size_t>(n));
    if (!qBill.isEmpty())
        for (int f = 0; f < n; ++f)
            values[size_t(f)] = qBill.value(f);
    qBill.insert();
    PendingEdit pending(qBill);
    for (int f = 0; f < n; ++f) {
        const QString name = qBill.field(f).name;
        if (name.compare(kGuid, Qt::CaseInsensitive) == 0)
            continue;
        qBill.setValue(f, values[size_t(f)]);
    }
    // The copy is a new bill that nothing has paid yet: it does not take
    // over the payment mark, which the ledger would not back.
    qBill.setValue(QStringLiteral("BillStatusPayment"), QVariant());
    stampNew(qBill);
    pending.finish(true);
}

void payBill(Database &con, Dataset &qMain, Dataset &qBill, const QString &lawyer, QDate today,
             std::optional<double> roubles) {
    if (!qBill.isActive() || qBill.isEmpty())
        throw Error(QStringLiteral("Нет счёта для оплаты"));
    if (qBill.isEditing())
        qBill.post();
    const QString client = qBill.value(QStringLiteral("Client")).toString();
    const QString subject = qBill.value(QStringLiteral("BillSubject")).toString();
    const QString currency = qBill.value(QStringLiteral("BillCurrency")).toString();
    // The ledger holds roubles: a bill in another currency is paid with the
    // roubles received, never with its own figure taken as roubles.
    const bool foreign = !isRoubles(currency);
    if (foreign && !roubles)
        throw Error(QStringLiteral("Счёт в валюте %1: укажите полученную сумму в рублях").arg(currency.trimmed()));
    const QVariant amount = foreign ? QVariant(*roubles) : qBill.value(QStringLiteral("BillSumma"));
    const QString notes =
        foreign ? QStringLiteral("Оплата счёта на %1 %2")
                      .arg(formatMoney(qBill.value(QStringLiteral("BillSumma")).toDouble()), currency.trimmed())
                : QString();

    bool mainWritten = false;
    bool billWritten = false;
    try {
        Transaction tx(con, Transaction::Kind::Write);
        qMain.insert();
        {
            PendingEdit payment(qMain);
            qMain.setValue(QStringLiteral("ClientPayment"), client);
            qMain.setValue(QStringLiteral("SubjectPayment"), subject);
            qMain.setValue(QStringLiteral("SummaPayment"), amount);
            qMain.setValue(QStringLiteral("DatePayment"), today);
            qMain.setValue(QStringLiteral("Lawyer"), lawyer);
            qMain.setValue(QStringLiteral("StatusPayment"), paidStatus());
            // The payment belongs to this bill (an older database has no link).
            if (const int link = qMain.fieldIndex(QString::fromLatin1(kPaymentBillColumn)); link >= 0)
                qMain.setValue(link, qBill.value(kGuid));
            if (foreign && qMain.fieldIndex(QStringLiteral("Notes")) >= 0)
                qMain.setValue(QStringLiteral("Notes"), notes);
            payment.finish(true);
            mainWritten = true;
        }
        qBill.edit();
        {
            PendingEdit bill(qBill);
            qBill.setValue(QStringLiteral("BillStatusPayment"), paidStatus());
            // A bill nobody had is the lawyer's whose payment paid it.
            if (const int f = qBill.fieldIndex(QString::fromLatin1(kBillLawyerColumn));
                f >= 0 && qBill.value(f).toString().trimmed().isEmpty())
                qBill.setValue(f, lawyer);
            bill.finish(true);
            billWritten = true;
        }
        tx.commit();
    } catch (...) {
        // The file has been rolled back: the rows the datasets took from the
        // writes are no longer in it.
        if (mainWritten)
            refreshQuietly(qMain);
        if (billWritten)
            refreshQuietly(qBill);
        throw;
    }
}

} // namespace vd::bills
