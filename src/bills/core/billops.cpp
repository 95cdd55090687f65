/*
 * Carries out the bill operations on the datasets and words the refusal and the delete question.
 * Adding, editing, copying and paying follow one pattern: open an insert or edit, hand the dataset
 * to a PendingEdit, set the fields, then call finish() with whether to keep the row; an error
 * before finish() drops it. Dialogs come in as callbacks, so nothing here opens a window.
 * payBill() writes two datasets and therefore wraps both writes in one transaction.
 */
#include "billops.h"

#include "invoice.h"

#include "data/billnumbers.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/pendingedit.h"
#include "data/sqltext.h"
#include "data/storage.h"
#include "data/upgrade.h"

#include <QStringList>
#include <QVariant>

#include <vector>

namespace vd::bills {

namespace {

const QString kGuid = QStringLiteral("GUID");
const QString kCreated = QStringLiteral("DateTimeCreate");
const QString kEdited = QStringLiteral("DateTimeEditing");

// The clock is read once so that both stamps of a new bill are equal; two readings could fall on
// different seconds. The dataset must already be in insert or edit state.
void stampNew(Dataset &qBill) {
    const QDateTime now = currentDateTimeToSecond();
    qBill.setValue(kCreated, now);
    qBill.setValue(kEdited, now);
}

// Meant for a catch block: an exception escaping from here would leave that block before its
// rethrow and take the place of the first error.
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
    // The guard comes right after insert(), so a failing setValue() or editor cannot leave a
    // half-filled row pending.
    PendingEdit pending(qBill);
    qBill.setValue(QStringLiteral("BillDate"), today);
    // A negative index means the bills table has no lawyer column; the bill is then added without
    // one.
    if (const int f = qBill.fieldIndex(QString::fromLatin1(kBillLawyerColumn)); f >= 0 && !lawyer.isEmpty())
        qBill.setValue(f, lawyer);
    qBill.setValue(QStringLiteral("BillCurrency"), QString(kDefaultCurrency));
    stampNew(qBill);
    // The editor runs last so that it opens with the date, currency and stamps already filled in.
    // Any result other than kModalOk drops the row.
    pending.finish(showEditor() == kModalOk);
}

void editBill(Dataset &qBill, const std::function<void()> &reloadLists, const ShowEditor &showEditor) {
    if (reloadLists)
        reloadLists();
    // Must be read before edit(): in an empty list edit() starts a new row, and the list would no
    // longer tell the two cases apart. Only such a new row gets its stamps here.
    const bool wasEmpty = qBill.isEmpty();
    qBill.edit();
    PendingEdit pending(qBill);
    if (wasEmpty)
        stampNew(qBill);
    pending.finish(showEditor() == kModalOk);
}

QString billRefusal(const Dataset &qBill) {
    // A subject made of spaces alone counts as missing.
    const bool noSubject = qBill.value(QStringLiteral("BillSubject")).toString().trimmed().isEmpty();
    const QVariant sum = qBill.value(QStringLiteral("BillSumma"));
    // Text that is not a number also converts to 0 and so counts as no amount.
    const bool noAmount = sum.isNull() || sum.toDouble() == 0;
    // The double case is tested first; otherwise the user would be told of one omission, fix it
    // and then be refused for the other.
    if (noSubject && noAmount)
        return QStringLiteral("Укажите предмет счёта и сумму: счёт без них не сохраняется");
    if (noSubject)
        return QStringLiteral("Укажите предмет счёта: счёт без него не сохраняется");
    if (noAmount)
        return QStringLiteral("Укажите сумму счёта: счёт без неё не сохраняется");
    return {};
}

// Adds each detail only when the bill has it. Bill 7 of 15 December 2026 for 42500 with no
// currency, client or subject gives "Удалить счёт № 7 от 15.12.2026 (42 500,00 RUB)?", and a bill
// with nothing filled in gives just "Удалить счёт?".
QString deleteQuestion(Database &con, const Dataset &qBill) {
    if (!qBill.isActive() || qBill.isEmpty())
        throw Error(QStringLiteral("Нет счёта для удаления"));
    QStringList about;
    const int numberField = qBill.fieldIndex(QLatin1String(billnumbers::kColumn));
    QString bill = QStringLiteral("счёт");
    if (numberField >= 0 && !qBill.value(numberField).isNull())
        bill += QStringLiteral(" № %1").arg(qBill.value(numberField).toLongLong());
    if (const QDate date = qBill.value(QStringLiteral("BillDate")).toDate(); date.isValid())
        bill += QStringLiteral(" от %1").arg(date.toString(QStringLiteral("dd.MM.yyyy")));
    if (const QString client = qBill.value(QStringLiteral("Client")).toString().trimmed(); !client.isEmpty())
        about << client;
    if (const QString subject = qBill.value(QStringLiteral("BillSubject")).toString().trimmed(); !subject.isEmpty())
        about << QStringLiteral("«%1»").arg(subject);
    if (const QVariant sum = qBill.value(QStringLiteral("BillSumma")); !sum.isNull())
        about << QStringLiteral("%1 %2").arg(formatMoney(sum.toDouble()),
                                             currencyCode(qBill.value(QStringLiteral("BillCurrency")).toString()));
    // Both parts go into one arg() call, which replaces in a single pass. With chained calls, a
    // "%2" typed in a client's name would be taken for a placeholder.
    QString text =
        QStringLiteral("Удалить %1%2?")
            .arg(bill, about.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(about.join(QStringLiteral(", "))));
    // The payments recorded from this bill stay: the money was received.
    if (hasPaymentBillLink(con)) {
        // A column name cannot be a bound parameter, so it is quoted and placed in the text, while
        // the bill's GUID is bound. A database without the link column skips this block, since the
        // query would fail there.
        Statement st(con, QStringLiteral("SELECT CAST(\"DatePayment\" AS TEXT), \"SummaPayment\", "
                                         "COALESCE(\"Lawyer\", '') FROM \"main\" WHERE %1 = ? "
                                         "ORDER BY \"DatePayment\"")
                              .arg(quoteIdentifier(QString::fromLatin1(kPaymentBillColumn))));
        st.bind(1, qBill.value(kGuid));
        QStringList payments;
        while (st.step()) {
            // Only the date part is kept: "2026-12-15 00:00:00" is cut to "2026-12-15". A value
            // that does not parse leaves the date out of the line but keeps the payment in it.
            const QDate date = QDate::fromString(st.text(0).left(10), Qt::ISODate);
            QString p =
                QStringLiteral("%1на %2 RUB")
                    .arg(date.isValid() ? QStringLiteral("от %1 ").arg(date.toString(QStringLiteral("dd.MM.yyyy")))
                                        : QString(),
                         formatMoney(st.real(1)));
            if (!st.text(2).isEmpty())
                p += QStringLiteral(" (юрист %1)").arg(st.text(2));
            payments << p;
        }
        // One payment and several need different Russian wording; with none, the question stays as
        // it is.
        if (payments.size() == 1)
            text += QStringLiteral("\n\nПо этому счёту записан платёж %1. Он останется в сводной оплате без ссылки "
                                   "на счёт.")
                        .arg(payments.front());
        else if (payments.size() > 1)
            text += QStringLiteral("\n\nПо этому счёту записаны платежи: %1. Они останутся в сводной оплате без "
                                   "ссылки на счёт.")
                        .arg(payments.join(QStringLiteral("; ")));
    }
    return text;
}

// confirm must hold a function, as calling an empty std::function throws. A false answer leaves
// the dataset untouched.
void deleteBill(Dataset &qBill, const std::function<bool()> &confirm) {
    if (confirm())
        qBill.remove();
}

void copyBill(Dataset &qBill) {
    const int n = qBill.fieldCount();
    // The values are taken before insert(), which makes the new blank row current, so value()
    // would then read that row. With an empty list they stay null and the copy is a blank bill
    // with stamps.
    std::vector<QVariant> values(static_cast<size_t>(n));
    if (!qBill.isEmpty())
        for (int f = 0; f < n; ++f)
            values[size_t(f)] = qBill.value(f);
    qBill.insert();
    PendingEdit pending(qBill);
    for (int f = 0; f < n; ++f) {
        const QString name = qBill.field(f).name;
        // The new row keeps its own GUID; taking over the source's would give two bills one
        // identity, and payments are linked by it.
        if (name.compare(kGuid, Qt::CaseInsensitive) == 0)
            continue;
        qBill.setValue(f, values[size_t(f)]);
    }
    // The copy is a new bill that nothing has paid yet: it does not take
    // over the payment mark, which the ledger would not back.
    qBill.setValue(QStringLiteral("BillStatusPayment"), QVariant());
    // Has to follow the loop, which has just copied the source's stamps into the new row.
    stampNew(qBill);
    pending.finish(true);
}

void payBill(Database &con, Dataset &qMain, Dataset &qBill, const QString &lawyer, QDate today,
             std::optional<double> roubles) {
    if (!qBill.isActive() || qBill.isEmpty())
        throw Error(QStringLiteral("Нет счёта для оплаты"));
    // Changes still being typed are stored first, so the payment is made from the saved values.
    // This happens before the transaction starts, so a failed payment does not undo it.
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
    // The check above ensures that roubles holds a value here. A 100 USD bill paid with 9000
    // records 9000 and the note "Оплата счёта на 100,00 USD"; for a rouble bill the argument is
    // ignored and the bill's own sum is taken.
    const QVariant amount = foreign ? QVariant(*roubles) : qBill.value(QStringLiteral("BillSumma"));
    const QString notes =
        foreign ? QStringLiteral("Оплата счёта на %1 %2")
                      .arg(formatMoney(qBill.value(QStringLiteral("BillSumma")).toDouble()), currency.trimmed())
                : QString();

    // Each flag is set only after its finish() has returned, so the catch block re-reads just the
    // datasets that took over a written row.
    bool mainWritten = false;
    bool billWritten = false;
    try {
        // The transaction lives inside the try block, so unwinding destroys it, and rolls back,
        // before the catch body runs. The refreshes there therefore read the restored data.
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
            // The note is written only for a foreign bill and only where the ledger has the
            // column; a rouble payment leaves Notes alone.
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
        // Comes after both rows are stored; an exception anywhere earlier undoes the two together.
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
