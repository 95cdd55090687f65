#include "paymentops.h"

#include "data/dataset.h"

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
    try {
        for (int f = 1; f < n; ++f)
            ds.setValue(f, values[size_t(f - 1)]);
        ds.post();
    } catch (...) {
        // A refused copy leaves no half-made row behind.
        if (ds.isEditing())
            ds.cancel();
        throw;
    }
}

void applyClosingRule(Dataset &qMain, int modalResult) {
    if (!qMain.isEditing())
        return;
    if (modalResult == kModalOk)
        qMain.post();
    else
        qMain.cancel();
}

void addPayment(Dataset &qMain, QDate today, const ShowEditor &showEditor) {
    qMain.insert();
    try {
        qMain.setValue(QStringLiteral("DatePayment"), today);
    } catch (...) {
        qMain.cancel();
        throw;
    }
    applyClosingRule(qMain, showEditor());
}

void editPayment(Dataset &qMain, const std::function<void()> &reloadLists, const ShowEditor &showEditor) {
    if (reloadLists)
        reloadLists();
    qMain.edit();
    applyClosingRule(qMain, showEditor());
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
    int result = kModalCancel;
    try {
        result = showEditor();
    } catch (...) {
        qClients.cancel();
        throw;
    }
    if (result != kModalOk) {
        qClients.cancel();
        return;
    }
    try {
        qClients.setValue(QStringLiteral("IsClient"), true);
        qClients.post();
    } catch (...) {
        // The new record lives only while the command runs: a refused post
        // ends it too, so the clients list is left without a half-made row.
        qClients.cancel();
        throw;
    }
    reopen(qClientsOnly);
}

} // namespace vd::payments
