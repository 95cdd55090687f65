#include "paymentops.h"

#include "data/dataset.h"
#include "data/pendingedit.h"
#include "data/upgrade.h"

#include <QVariant>

#include <vector>

namespace vd::payments {

void UnivCopyRecByGuid(Dataset &ds, const QString &guid) {
    const int n = ds.fieldCount();
    if (!guid.isEmpty())
        ds.locate(QStringLiteral("GUID"), guid);
    std::vector<QVariant> values;
    values.reserve(size_t(n > 0 ? n - 1 : 0));
    for (int f = 1; f < n; ++f)
        values.push_back(ds.value(f));
    ds.insert();
    // A refused copy leaves no half-made row behind.
    PendingEdit pending(ds);
    // A copy is no payment of the original's bill: it does not take over the
    // link, or the bill would be paid twice over.
    const int billLink = ds.fieldIndex(QString::fromLatin1(kPaymentBillColumn));
    for (int f = 1; f < n; ++f)
        if (f != billLink)
            ds.setValue(f, values[size_t(f - 1)]);
    pending.finish(true);
}

void applyClosingRule(Dataset &qMain, int modalResult) {
    PendingEdit(qMain).finish(modalResult == kModalOk);
}

void addPayment(Dataset &qMain, QDate today, const ShowEditor &showEditor, const QString &lawyer) {
    qMain.insert();
    PendingEdit pending(qMain);
    qMain.setValue(QStringLiteral("DatePayment"), today);
    if (!lawyer.isEmpty())
        qMain.setValue(QStringLiteral("Lawyer"), lawyer);
    pending.finish(showEditor() == kModalOk);
}

void editPayment(Dataset &qMain, const std::function<void()> &reloadLists, const ShowEditor &showEditor) {
    if (reloadLists)
        reloadLists();
    qMain.edit();
    PendingEdit pending(qMain);
    pending.finish(showEditor() == kModalOk);
}

void deletePayment(Dataset &qMain, const std::function<bool()> &confirm) {
    if (confirm())
        qMain.remove();
}

void copyPayment(Dataset &qMain) {
    UnivCopyRecByGuid(qMain, QString());
}

void pickName(Dataset &qMain, const QString &field, const QString &name) {
    qMain.edit();
    qMain.setValue(field, name);
    qMain.post();
}

void reopen(Dataset &ds) {
    ds.close();
    ds.open();
}

void addClient(Dataset &qClients, Dataset &qClientsOnly, const ShowEditor &showEditor) {
    qClients.insert();
    // The new record lives only while the command runs: a cancel, an error or
    // a refused post ends it, so the clients list is left without a half-made
    // row.
    PendingEdit pending(qClients);
    if (showEditor() != kModalOk)
        return;
    qClients.setValue(QStringLiteral("IsClient"), true);
    pending.finish(true);
    reopen(qClientsOnly);
}

} // namespace vd::payments
