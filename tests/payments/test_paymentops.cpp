/*
 * Tests the operations on the payment list, namely copying, adding, editing, picking a name and
 * deleting, and also the adding of a client. An operation that opens an editor takes it as a
 * callback, so a lambda plays the dialog: it changes the dataset and returns a modal result. OK
 * posts the pending row and other results cancel it, while pickName posts at once, so a later
 * Cancel cannot undo it. Checks compare the dataset with what is stored in the database. The
 * "refused" tests block writing first, to see what is left in the dataset after the error.
 */
#include "ledgerfixture.h"
#include "payments/core/paymentops.h"

#include "data/error.h"
#include "data/upgrade.h"

#include <QtTest>

using namespace vd;
using namespace vd::payments;

namespace {
const QString kSum = QStringLiteral("SummaPayment");
const QString kLawyer = QStringLiteral("Lawyer");
const QString kSubject = QStringLiteral("SubjectPayment");
const QString kClient = QStringLiteral("ClientPayment");
} // namespace

// Every test builds its own LedgerFixture, so no rows carry over from one test or data row to the
// next.
class TestPaymentOps : public QObject {
    Q_OBJECT
private slots:
    void copyRepeatsEveryFieldButGuid();
    void copyLocatesByGuidFirst();
    void copyOfEmptyList();
    void copyIsNoPaymentOfTheBill();
    void closingRule_data();
    void closingRule();
    void addThenCancelStoresNothing();
    void addThenOkStoresTodaysDate();
    void addPickThenCancelKeepsPick();
    void editCancelChangesNothing();
    void editPickThenCancelKeepsOnlyPick();
    void editOnEmptyListStartsNewPayment();
    void editStopsWhenListsFail();
    void pickPayerThenLawyerStoresTwice();
    void deleteAsked_data();
    void deleteAsked();
    void deleteOnEmptyListFails();
    void refusedPostLeavesNoPendingRow_data();
    void refusedPostLeavesNoPendingRow();
    void refusedDeleteKeepsRow();
    void refusedCopyLeavesNoRow();
    void refusedPickKeepsNameInEdit();
    void addClient_data();
    void addClient();
    void addClientRefusedPost();
};

void TestPaymentOps::copyRepeatsEveryFieldButGuid() {
    LedgerFixture f;
    // Differs from the source in each field that is compared, so a copy taken from the wrong row
    // would be noticed.
    f.addPayment(QStringLiteral("A"), QDate(2020, 2, 3), QStringLiteral("Оплачено"), 12.5, QStringLiteral("Клиент"));
    const QString src = f.addPayment(QStringLiteral("B"), QDate(2021, 4, 5), QStringLiteral("Возвращено"), 7.25);
    f.connect();
    Dataset &q = *f.dm.qMain;
    QVERIFY(q.locate(QStringLiteral("GUID"), src));
    // An empty GUID means the current row, which locate has just set.
    UnivCopyRecByGuid(q, QString());
    QCOMPARE(q.state(), DsState::Browse);
    QCOMPARE(f.count(QStringLiteral("main")), 3);
    const QString copy = q.text(QStringLiteral("GUID"));
    QVERIFY(copy != src);
    // A GUID in braces has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all.
    QCOMPARE(copy.size(), 38);
    // The copy is current and carries the source's own date.
    for (const QString &field :
         {QStringLiteral("Lawyer"), QStringLiteral("DatePayment"), QStringLiteral("StatusPayment"),
          QStringLiteral("SummaPayment"), QStringLiteral("ClientPayment"), QStringLiteral("Notes")})
        QCOMPARE(f.stored(copy, field), f.stored(src, field));
    QCOMPARE(f.stored(copy, QStringLiteral("DatePayment")).toString(), QStringLiteral("2021-04-05"));
}

// A payment made by "Оплата по счёту" names its bill; a copy of it does not,
// or the bill would count as paid twice.
void TestPaymentOps::copyIsNoPaymentOfTheBill() {
    LedgerFixture f;
    upgradeDatabase(f.db.raw());
    const QString src = f.addPayment(QStringLiteral("A"), QDate(2026, 12, 10), QStringLiteral("Оплачено"), 3000);
    const QString bill = newRecordGuid();
    // Written straight to the table before connect, so the list already holds the link when it
    // opens and the copy has a chance to take it over.
    f.db.raw().exec(QStringLiteral("update main set BillGUID = ? where GUID = ?"), {bill, src});
    f.connect();
    Dataset &q = *f.dm.qMain;
    QVERIFY(q.locate(QStringLiteral("GUID"), src));
    UnivCopyRecByGuid(q, QString());
    const QString copy = q.text(QStringLiteral("GUID"));
    // The sum shows that the fields were really copied; otherwise an empty new row would pass the
    // check for a null link.
    QCOMPARE(f.stored(copy, QStringLiteral("SummaPayment")).toDouble(), 3000.0);
    QVERIFY(f.stored(copy, QStringLiteral("BillGUID")).isNull());
    QCOMPARE(f.stored(src, QStringLiteral("BillGUID")).toString(), bill);
}

void TestPaymentOps::copyLocatesByGuidFirst() {
    LedgerFixture f;
    f.addPayment(QStringLiteral("A"));
    const QString target = f.addPayment(QStringLiteral("B"));
    f.connect();
    Dataset &q = *f.dm.qMain;
    // Puts the cursor on the first row before the call, so that the target is found by its GUID
    // and not by a leftover position.
    q.first();
    UnivCopyRecByGuid(q, target);
    QCOMPARE(q.text(kLawyer), QStringLiteral("B"));
    // An unknown GUID copies the current row.
    UnivCopyRecByGuid(q, QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    QCOMPARE(q.text(kLawyer), QStringLiteral("B"));
    // One original and two copies: the first call copied the target, the second copied the current
    // row, which was that copy.
    QCOMPARE(f.count(QStringLiteral("main"), QStringLiteral("Lawyer = 'B'")), 3);
}

void TestPaymentOps::copyOfEmptyList() {
    LedgerFixture f;
    f.connect();
    // With nothing to copy, the result is still a new stored payment, holding a GUID but no
    // lawyer, date or sum.
    copyPayment(*f.dm.qMain);
    QCOMPARE(f.count(QStringLiteral("main")), 1);
    QCOMPARE(f.count(QStringLiteral("main"), QStringLiteral("GUID is not null and Lawyer is null and DatePayment is "
                                                            "null and SummaPayment is null")),
             1);
}

void TestPaymentOps::closingRule_data() {
    QTest::addColumn<DsState>("state");
    QTest::addColumn<int>("result");
    QTest::addColumn<double>("storedSum");
    QTest::addColumn<int>("rows");
    // The row starts stored with 1; the edit writes 2.
    QTest::newRow("edit, OK") << DsState::Edit << kModalOk << 2.0 << 1;
    QTest::newRow("edit, Cancel") << DsState::Edit << kModalCancel << 1.0 << 1;
    // Result 0 is neither OK nor Cancel and counts as a cancel: the stored sum stays 1.
    QTest::newRow("edit, closed") << DsState::Edit << 0 << 1.0 << 1;
    // The sum column is about the original row, so it stays 1 here; the inserted payment shows
    // only in the row count, which goes from 1 to 2.
    QTest::newRow("insert, OK") << DsState::Insert << kModalOk << 1.0 << 2;
    QTest::newRow("insert, Cancel") << DsState::Insert << kModalCancel << 1.0 << 1;
    // Without a pending change OK has nothing to post and must neither fail nor add a row.
    QTest::newRow("browse, OK") << DsState::Browse << kModalOk << 1.0 << 1;
    QTest::newRow("browse, Cancel") << DsState::Browse << kModalCancel << 1.0 << 1;
}

void TestPaymentOps::closingRule() {
    QFETCH(DsState, state);
    QFETCH(int, result);
    QFETCH(double, storedSum);
    QFETCH(int, rows);
    LedgerFixture f;
    const QString guid = f.addPayment(QStringLiteral("A"), QDate(2024, 1, 1), QString(), 1.0);
    f.connect();
    Dataset &q = *f.dm.qMain;
    if (state == DsState::Edit) {
        q.edit();
        q.setValue(kSum, 2.0);
    } else if (state == DsState::Insert) {
        q.insert();
        q.setValue(kSum, 5.0);
    }
    applyClosingRule(q, result);
    QCOMPARE(q.state(), DsState::Browse);
    QCOMPARE(f.stored(guid, kSum).toDouble(), storedSum);
    QCOMPARE(f.count(QStringLiteral("main")), rows);
    // The dataset must agree with the table; a cancelled insert may leave no row behind in either.
    QCOMPARE(q.rowCount(), rows);
}

void TestPaymentOps::addThenCancelStoresNothing() {
    LedgerFixture f;
    f.connect();
    bool shown = false;
    addPayment(*f.dm.qMain, QDate(2024, 7, 1), [&] {
        // Proves that the editor was called; without it, an addPayment that did nothing would pass
        // too.
        shown = true;
        f.dm.qMain->setValue(kSum, 10.0);
        return kModalCancel;
    });
    QVERIFY(shown);
    QCOMPARE(f.count(QStringLiteral("main")), 0);
    QCOMPARE(f.dm.qMain->rowCount(), 0);
}

void TestPaymentOps::addThenOkStoresTodaysDate() {
    LedgerFixture f;
    f.connect();
    // The day is handed in as an argument, so the stored date does not depend on the clock.
    addPayment(*f.dm.qMain, QDate(2024, 7, 1), [&] {
        f.dm.qMain->setValue(kClient, QStringLiteral("Не из списка"));
        return kModalOk;
    });
    // The new payment is still the current row after the post, so its GUID can be read from the
    // dataset.
    const QString guid = f.dm.qMain->text(QStringLiteral("GUID"));
    QCOMPARE(f.stored(guid, QStringLiteral("DatePayment")).toString(), QStringLiteral("2024-07-01"));
    QCOMPARE(f.stored(guid, kClient).toString(), QStringLiteral("Не из списка"));
}

void TestPaymentOps::addPickThenCancelKeepsPick() {
    LedgerFixture f;
    f.connect();
    Dataset &q = *f.dm.qMain;
    addPayment(q, QDate(2024, 7, 1), [&] {
        // Still pending when the name is picked, so the post made by the pick stores it along with
        // the client.
        q.setValue(kSubject, QStringLiteral("до выбора"));
        pickName(q, kClient, QStringLiteral("Клиент"));
        // On failure QCOMPARE executes a plain return, which does not compile in a lambda
        // returning a modal result. The inner lambda returns nothing and gives it a place to
        // return from.
        [&] { QCOMPARE(q.state(), DsState::Browse); }();
        // The pick has ended the insert, so a further change needs a new edit; Cancel then drops
        // only that edit, the sum of 99.
        q.edit();
        q.setValue(kSum, 99.0);
        return kModalCancel;
    });
    QCOMPARE(f.count(QStringLiteral("main")), 1);
    const QString guid = q.text(QStringLiteral("GUID"));
    QCOMPARE(f.stored(guid, kClient).toString(), QStringLiteral("Клиент"));
    QCOMPARE(f.stored(guid, kSubject).toString(), QStringLiteral("до выбора"));
    QCOMPARE(f.stored(guid, QStringLiteral("DatePayment")).toString(), QStringLiteral("2024-07-01"));
    QVERIFY(!f.stored(guid, kSum).isValid());
}

void TestPaymentOps::editCancelChangesNothing() {
    LedgerFixture f;
    const QString guid = f.addPayment(QStringLiteral("A"), QDate(2024, 1, 1), QString(), 1.0);
    f.connect();
    editPayment(*f.dm.qMain, {}, [&] {
        f.dm.qMain->setValue(kSum, 5.0);
        return kModalCancel;
    });
    QCOMPARE(f.stored(guid, kSum).toDouble(), 1.0);
    // Cancel has to restore the row in the dataset too, not just keep the stored one.
    QCOMPARE(f.dm.qMain->value(kSum).toDouble(), 1.0);
}

void TestPaymentOps::editPickThenCancelKeepsOnlyPick() {
    LedgerFixture f;
    const QString guid = f.addPayment(QStringLiteral("A"), QDate(2024, 1, 1), QString(), 1.0);
    f.connect();
    Dataset &q = *f.dm.qMain;
    editPayment(q, {}, [&] {
        q.setValue(kSum, 5.0);
        pickName(q, kLawyer, QStringLiteral("B"));
        q.edit();
        q.setValue(kSubject, QStringLiteral("отброшено"));
        return kModalCancel;
    });
    // The sum was pending when the pick posted the row, so it is stored as 5 although the editor
    // ended with Cancel. The subject was set after the pick and is lost.
    QCOMPARE(f.stored(guid, kSum).toDouble(), 5.0);
    QCOMPARE(f.stored(guid, kLawyer).toString(), QStringLiteral("B"));
    QVERIFY(!f.stored(guid, kSubject).isValid());
    QCOMPARE(q.state(), DsState::Browse);
}

void TestPaymentOps::editOnEmptyListStartsNewPayment() {
    LedgerFixture f;
    f.connect();
    Dataset &q = *f.dm.qMain;
    // With no row to edit, the operation starts an insert. Unlike addPayment it fills in no date,
    // which the count below checks.
    editPayment(q, {}, [&] {
        [&] { QCOMPARE(q.state(), DsState::Insert); }();
        return kModalOk;
    });
    QCOMPARE(f.count(QStringLiteral("main"), QStringLiteral("GUID is not null and DatePayment is null")), 1);
}

void TestPaymentOps::editStopsWhenListsFail() {
    LedgerFixture f;
    f.addPayment(QStringLiteral("A"));
    f.connect();
    bool shown = false;
    // The second argument runs before the editor. When it throws, the error reaches the caller,
    // the editor does not appear and the row is not left in edit.
    QVERIFY_THROWS_EXCEPTION(Error, editPayment(
                                        *f.dm.qMain, [] { throw Error(QStringLiteral("no file")); },
                                        [&] {
                                            shown = true;
                                            return kModalOk;
                                        }));
    QVERIFY(!shown);
    QCOMPARE(f.dm.qMain->state(), DsState::Browse);
}

void TestPaymentOps::pickPayerThenLawyerStoresTwice() {
    LedgerFixture f;
    const QString guid = f.addPayment(QStringLiteral("A"));
    f.connect();
    Dataset &q = *f.dm.qMain;
    int posts = 0;
    // Counts the posts, to show that each pick stores the row on its own.
    q.addHandler(DsEvent::AfterPost, [&](Dataset &) { ++posts; });
    editPayment(q, {}, [&] {
        pickName(q, kClient, QStringLiteral("Плательщик"));
        [&] { QCOMPARE(q.state(), DsState::Browse); }();
        // The first pick left the dataset in Browse, so pickName has to start an edit itself.
        pickName(q, kLawyer, QStringLiteral("Юрист"));
        return kModalCancel;
    });
    QCOMPARE(posts, 2);
    QCOMPARE(f.stored(guid, kClient).toString(), QStringLiteral("Плательщик"));
    QCOMPARE(f.stored(guid, kLawyer).toString(), QStringLiteral("Юрист"));
}

void TestPaymentOps::deleteAsked_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("OK") << true << 1;
    QTest::newRow("Cancel") << false << 2;
}

void TestPaymentOps::deleteAsked() {
    QFETCH(bool, answer);
    QFETCH(int, left);
    LedgerFixture f;
    f.addPayment(QStringLiteral("A"));
    f.addPayment(QStringLiteral("B"));
    f.connect();
    int asked = 0;
    deletePayment(*f.dm.qMain, [&] {
        ++asked;
        return answer;
    });
    // The question is put exactly once, whatever the answer.
    QCOMPARE(asked, 1);
    QCOMPARE(f.count(QStringLiteral("main")), left);
    QCOMPARE(f.dm.qMain->rowCount(), left);
}

void TestPaymentOps::deleteOnEmptyListFails() {
    LedgerFixture f;
    f.connect();
    int asked = 0;
    QVERIFY_THROWS_EXCEPTION(Error, deletePayment(*f.dm.qMain, [&] {
                                 ++asked;
                                 return true;
                             }));
    // The user is asked even when the list is empty; the error comes only after the answer.
    QCOMPARE(asked, 1);
}

void TestPaymentOps::refusedPostLeavesNoPendingRow_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("readOnly"); // else a second connection holds the write lock
    QTest::newRow("edit, locked") << false << false;
    QTest::newRow("add, locked") << true << false;
    QTest::newRow("edit, read-only") << false << true;
    QTest::newRow("add, read-only") << true << true;
}

// The editor has closed with OK when the post is refused: the error
// propagates and the row is dropped, so that no later move stores it without
// the user.
void TestPaymentOps::refusedPostLeavesNoPendingRow() {
    QFETCH(bool, adding);
    QFETCH(bool, readOnly);
    LedgerFixture f;
    const QString guid = f.addPayment(QStringLiteral("A"), QDate(2024, 1, 1), QString(), 1.0);
    f.connect();
    Dataset &q = *f.dm.qMain;
    // Two ways to make the write fail: query_only refuses changes on the dataset's own connection,
    // while the lock is held by another one.
    if (readOnly)
        f.dm.Con().exec(QStringLiteral("PRAGMA query_only = ON"));
    else
        f.lock();
    auto editor = [&] {
        q.setValue(kSum, 42.0);
        return kModalOk;
    };
    if (adding)
        QVERIFY_THROWS_EXCEPTION(Error, addPayment(q, QDate(2024, 2, 2), editor));
    else
        QVERIFY_THROWS_EXCEPTION(Error, editPayment(q, {}, editor));
    // Checked while writing is still blocked: the pending sum of 42 is gone and the list shows the
    // one stored payment with 1.
    QCOMPARE(q.state(), DsState::Browse);
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.value(kSum).toDouble(), 1.0);
    if (readOnly)
        f.dm.Con().exec(QStringLiteral("PRAGMA query_only = OFF"));
    else
        f.unlock();
    // Writing works again here, so a row still pending would be stored by the move or the refresh
    // and would show in the two checks below.
    q.last();
    q.refresh();
    QCOMPARE(f.stored(guid, kSum).toDouble(), 1.0);
    QCOMPARE(f.count(QStringLiteral("main")), 1);
}

void TestPaymentOps::refusedDeleteKeepsRow() {
    LedgerFixture f;
    const QString guid = f.addPayment(QStringLiteral("A"));
    f.connect();
    f.lock();
    QVERIFY_THROWS_EXCEPTION(Error, deletePayment(*f.dm.qMain, [] { return true; }));
    f.unlock();
    // The row may not vanish from the list when the database has kept it.
    QCOMPARE(f.dm.qMain->rowCount(), 1);
    QCOMPARE(f.dm.qMain->text(QStringLiteral("GUID")), guid);
    QCOMPARE(f.count(QStringLiteral("main")), 1);
}

void TestPaymentOps::refusedCopyLeavesNoRow() {
    LedgerFixture f;
    f.addPayment(QStringLiteral("A"));
    f.connect();
    f.lock();
    QVERIFY_THROWS_EXCEPTION(Error, copyPayment(*f.dm.qMain));
    f.unlock();
    // The copy must be dropped after the refused post; a row left in Insert could be stored later
    // by a move.
    QCOMPARE(f.dm.qMain->state(), DsState::Browse);
    QCOMPARE(f.dm.qMain->rowCount(), 1);
    QCOMPARE(f.count(QStringLiteral("main")), 1);
}

void TestPaymentOps::refusedPickKeepsNameInEdit() {
    LedgerFixture f;
    const QString guid = f.addPayment(QStringLiteral("A"));
    f.connect();
    Dataset &q = *f.dm.qMain;
    f.lock();
    QVERIFY_THROWS_EXCEPTION(Error, pickName(q, kLawyer, QStringLiteral("B")));
    f.unlock();
    // Unlike an editor closed with OK, a refused pick keeps the row in Edit with the new name, so
    // the choice is not lost. The database still has A.
    QCOMPARE(q.state(), DsState::Edit);
    QCOMPARE(q.text(kLawyer), QStringLiteral("B"));
    QCOMPARE(f.stored(guid, kLawyer).toString(), QStringLiteral("A"));
}

void TestPaymentOps::addClient_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("stored");
    QTest::newRow("OK") << kModalOk << QStringLiteral("Новый") << 1;
    // With a null name the editor sets nothing, and OK still stores the client.
    QTest::newRow("OK, empty name") << kModalOk << QString() << 1;
    QTest::newRow("Cancel") << kModalCancel << QStringLiteral("Новый") << 0;
    QTest::newRow("closed") << 0 << QStringLiteral("Новый") << 0;
}

void TestPaymentOps::addClient() {
    QFETCH(int, result);
    QFETCH(QString, name);
    QFETCH(int, stored);
    LedgerFixture f;
    f.addClient(QStringLiteral("Старый"), true);
    // A contact is counted among the clients but not in the clients-only list, hence 2 and 1 as
    // the starting counts.
    f.addClient(QStringLiteral("Контакт"), false);
    f.connect();
    Dataset &only = *f.dm.qClientsOnly;
    QCOMPARE(only.rowCount(), 1);
    only.last();
    // The qualifier is needed because this class has a method named addClient, which hides the
    // free function.
    payments::addClient(*f.dm.qClients, only, [&] {
        if (!name.isNull())
            f.dm.qClients->setValue(QStringLiteral("NameClient"), name);
        return result;
    });
    QCOMPARE(f.dm.qClients->state(), DsState::Browse);
    QCOMPARE(f.count(QStringLiteral("clients")), 2 + stored);
    QCOMPARE(f.dm.qClients->rowCount(), 2 + stored);
    // The editor writes only the name, so the IsClient mark must come from the operation itself.
    QCOMPARE(f.count(QStringLiteral("clients"), QStringLiteral("IsClient = 1")), 1 + stored);
    // The clients-only list is a second dataset; it has to show the new client without the test
    // reopening it.
    QCOMPARE(only.rowCount(), 1 + stored);
    QCOMPARE(only.currentRow(), 0);
}

void TestPaymentOps::addClientRefusedPost() {
    LedgerFixture f;
    f.connect();
    f.lock();
    QVERIFY_THROWS_EXCEPTION(Error, payments::addClient(*f.dm.qClients, *f.dm.qClientsOnly, [] { return kModalOk; }));
    f.unlock();
    // The refused client must not stay pending, or a later move in the dataset could store it.
    QCOMPARE(f.dm.qClients->state(), DsState::Browse);
    QCOMPARE(f.dm.qClients->rowCount(), 0);
    QCOMPARE(f.count(QStringLiteral("clients")), 0);
}

QTEST_GUILESS_MAIN(TestPaymentOps)
#include "test_paymentops.moc"
