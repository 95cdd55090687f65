#pragma once

#include "data/storage.h"
#include "data/upgrade.h"
#include "support/testdb.h"

#include <QDate>
#include <QString>
#include <QVariant>

// A small ledger with its figures worked out by hand: payments of two
// lawyers and of none (empty and NULL), an unknown status, a payment before
// the year; bills unpaid, paid in part, paid, and of no client.
//
// Revenue by lawyer and month (whole ledger):
//              12.2023 01.2024 02.2024 03.2024 04.2024 05.2024   total
//   Анна             0    1500       0     250       0     400    2150
//   Борис          100       0    2000       0     700       0    2800
//   (не указан)      0       0     300      50       0       0     350
//   total          100    1500    2300     300     700     400    5300
// Revenue by client: Гамма 2100, Альфа 2000, Бета 800, Дельта 400.
// Debts on 30.06.2024 (rest per bill, age in days):
//   Альфа  "Иск" 300 (15) paid by her payment of 10.01 (1000), 700 left as
//          credit; "Консультация" 800 (177) over 90
//   Гамма  "Y" 200 (41) 31–60
//   Дельта "Договор" 1000 less 400 paid = 600 (71) 61–90
//   (не указан) 50 (1) 0–30;  Бета's bill is paid.
struct ReportFixture {
    vdtest::TempDb db;

    // A database as the tool makes it: created, then every upgrade step.
    static void upgrade(vdtest::TempDb &db) { vd::upgradeDatabase(db.raw()); }

    ReportFixture() {
        upgrade(db);
        payment(QStringLiteral("Анна"), {2024, 1, 10}, QStringLiteral("Оплачено"), 1000, QStringLiteral("Альфа"),
                QStringLiteral("Иск"));
        payment(QStringLiteral("Анна"), {2024, 1, 25}, QStringLiteral("Оплачено"), 500, QStringLiteral("Бета"));
        payment(QStringLiteral("Анна"), {2024, 3, 5}, QStringLiteral("Частично оплачено"), 250,
                QStringLiteral("Альфа"));
        payment(QStringLiteral("Борис"), {2024, 2, 14}, QStringLiteral("Оплачено"), 2000, QStringLiteral("Гамма"));
        payment(QStringLiteral(""), {2024, 2, 1}, QStringLiteral("Оплачено"), 300, QStringLiteral("Бета"));
        payment(QString(), {2024, 3, 31}, QStringLiteral("Оплачено"), 50, QStringLiteral("Альфа"));
        payment(QStringLiteral("Борис"), {2024, 4, 2}, QStringLiteral("Странный"), 700, QStringLiteral("Альфа"));
        payment(QStringLiteral("Борис"), {2023, 12, 31}, QStringLiteral("Оплачено"), 100, QStringLiteral("Гамма"));
        payment(QStringLiteral("Анна"), {2024, 5, 1}, QStringLiteral("Частично оплачено"), 400,
                QStringLiteral("Дельта"), QStringLiteral("Договор"));

        bill(QStringLiteral("Дельта"), QStringLiteral("Договор"), {2024, 4, 20}, 1000,
             QStringLiteral("Частично оплачено"));
        bill(QStringLiteral("Альфа"), QStringLiteral("Иск"), {2024, 6, 15}, 300, QStringLiteral("Не оплачено"));
        bill(QStringLiteral("Альфа"), QStringLiteral("Консультация"), {2024, 1, 5}, 800, QStringLiteral("Не оплачено"));
        bill(QStringLiteral("Бета"), QStringLiteral("X"), {2024, 5, 10}, 500, QStringLiteral("Оплачено"));
        bill(QStringLiteral("Гамма"), QStringLiteral("Y"), {2024, 5, 20}, 200, QStringLiteral("Ожидает оплаты"));
        bill(QString(), QStringLiteral("Q"), {2024, 6, 29}, 50, QString());
    }

    static QVariant orNull(const QString &s) { return s.isNull() ? QVariant() : QVariant(s); }

    void payment(const QString &lawyer, QDate date, const QString &status, double sum, const QString &client,
                 const QString &subject = QString()) {
        payment(db, lawyer, date, status, sum, client, subject);
    }
    void bill(const QString &client, const QString &subject, QDate date, double sum, const QString &status) {
        bill(db, client, subject, date, sum, status);
    }
    static void payment(vdtest::TempDb &db, const QString &lawyer, QDate date, const QString &status, double sum,
                        const QString &client, const QString &subject = QString()) {
        db.raw().exec(QStringLiteral("insert into main (GUID, Lawyer, DatePayment, StatusPayment, SummaPayment, "
                                     "ClientPayment, SubjectPayment) values (?, ?, ?, ?, ?, ?, ?)"),
                      {vd::newRecordGuid(), orNull(lawyer), vd::formatStoredDate(date), orNull(status), sum,
                       orNull(client), orNull(subject)});
    }
    static QString bill(vdtest::TempDb &db, const QString &client, const QString &subject, QDate date, double sum,
                        const QString &status) {
        const QString guid = vd::newRecordGuid();
        db.raw().exec(QStringLiteral("insert into bills (GUID, Client, BillSubject, BillDate, BillSumma, "
                                     "BillStatusPayment, BillCurrency) values (?, ?, ?, ?, ?, ?, 'RUB')"),
                      {guid, orNull(client), subject, vd::formatStoredDate(date), sum, orNull(status)});
        return guid;
    }
};
