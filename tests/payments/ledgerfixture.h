/*
 * Inserts payments, lawyers and clients with plain SQL through db.raw() and reads values back,
 * either from the stored row or from an open dataset. addPayment() returns the new record's GUID,
 * which stored() takes to find that payment again.
 */
#pragma once

#include "support/dmfixture.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// Helpers to arrange payments, lawyers and clients through the second
// connection.
struct LedgerFixture : vdtest::DataModuleFixture {
    using DataModuleFixture::DataModuleFixture;

    // An invalid date is stored as null, so pass QDate() for a payment without one. The sum is
    // always written.
    QString addPayment(const QString &lawyer, QDate date = QDate(2024, 5, 10), const QString &status = QString(),
                       double sum = 100.0, const QString &client = QString()) {
        const QString guid = vd::newRecordGuid();
        db.raw().exec(QStringLiteral("insert into main (GUID, Lawyer, DatePayment, "
                                     "StatusPayment, SummaPayment, "
                                     "ClientPayment) values (?, ?, ?, ?, ?, ?)"),
                      {guid, orNull(lawyer), date.isValid() ? QVariant(vd::formatStoredDate(date)) : QVariant(),
                       orNull(status), sum, orNull(client)});
        return guid;
    }
    void addLawyer(const QString &name) {
        db.raw().exec(QStringLiteral("insert into lawyers (GUID, NameLawyer) values (?, ?)"),
                      {vd::newRecordGuid(), name});
    }
    void addClient(const QString &name, bool isClient) {
        db.raw().exec(QStringLiteral("insert into clients (GUID, NameClient, "
                                     "IsClient) values (?, ?, ?)"),
                      {vd::newRecordGuid(), name, isClient ? 1 : 0});
    }
    // A field of a stored payment.
    QVariant stored(const QString &guid, const QString &field) {
        // Needs the base class's name in front: this overload hides the one with three arguments,
        // so an unqualified call would not find it.
        return DataModuleFixture::stored(QStringLiteral("main"), guid, field);
    }
    // Every value of one field of qMain, in row order.
    QStringList column(vd::Dataset &ds, const QString &field) {
        // Reads by row number; a null value becomes an empty text.
        QStringList out;
        const int f = ds.fieldIndex(field);
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.valueAt(r, f).toString();
        return out;
    }
};
