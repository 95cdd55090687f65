#pragma once

#include "data/datamodule.h"
#include "data/storage.h"
#include "support/testdb.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// A data module connected to a fresh database, with helpers to arrange
// payments, lawyers and clients through a second connection.
struct LedgerFixture {
    vdtest::TempDb db;
    vd::TDM dm;

    explicit LedgerFixture(vdtest::TempDb::Fill fill = vdtest::TempDb::Empty) : db(fill) {
        dm.setDatabasePath(db.path());
    }
    // Arranges rows before the datasets are opened (or reopen them after).
    void connect() { dm.DataModuleCreate(); }

    QString addPayment(const QString &lawyer, QDate date = QDate(2024, 5, 10), const QString &status = QString(),
                       double sum = 100.0, const QString &client = QString()) {
        const QString guid = vd::newRecordGuid();
        db.raw().exec(QStringLiteral("insert into main (GUID, Lawyer, DatePayment, "
                                     "StatusPayment, SummaPayment, "
                                     "ClientPayment) values (?, ?, ?, ?, ?, ?)"),
                      {guid, lawyer.isNull() ? QVariant() : QVariant(lawyer),
                       date.isValid() ? QVariant(vd::formatStoredDate(date)) : QVariant(),
                       status.isNull() ? QVariant() : QVariant(status), sum,
                       client.isNull() ? QVariant() : QVariant(client)});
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
    qlonglong count(const QString &table, const QString &where = QStringLiteral("1"), const QVariantList &params = {}) {
        return db.scalar(QStringLiteral("select count(*) from %1 where %2").arg(table, where), params).toLongLong();
    }
    QVariant stored(const QString &guid, const QString &field) {
        return db.scalar(QStringLiteral("select %1 from main where GUID = ?").arg(field), {guid});
    }
    // Every value of one field of qMain, in row order.
    QStringList column(vd::Dataset &ds, const QString &field) {
        QStringList out;
        const int f = ds.fieldIndex(field);
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.valueAt(r, f).toString();
        return out;
    }
    // A second connection takes the write lock until released.
    void lock() { db.raw().exec(QStringLiteral("BEGIN IMMEDIATE")); }
    void unlock() { db.raw().exec(QStringLiteral("ROLLBACK")); }
};
