/*
 * Tests the commands that add, edit and delete cases and parties, without any windows. The add and
 * edit commands take their editor as a callback that changes the current row and returns a result
 * such as kModalOk or kModalCancel. Callbacks can nest, because a party is added while the editor
 * of its case is open. Where a check inside such a callback fails it returns -1, since QVERIFY
 * cannot be used in a function that returns a value. The outcome is then compared both in the
 * datasets and in the rows stored in the file.
 */
#include "cases/core/casecore.h"
#include "casesfixture.h"
#include "data/error.h"

#include <QtTest>

using namespace vd;
using namespace vd::cases;

namespace {

// Names a case has before a command runs. Finding them unchanged afterwards shows that the command
// left that side alone.
const QString kOldPlaintiff = QStringLiteral("Прежний истец");
const QString kOldRespondent = QStringLiteral("Прежний ответчик");

// The person editor as a callback: picks a client (none for an empty name)
// and a status, then answers with the given result.
ShowDialog personEditor(TDM &dm, const QString &status, const QString &clientGuid, int result = kModalOk) {
    // The status, the client and the result are copied into the callback, but the data module is
    // held by reference and must outlive it.
    return [&dm, status, clientGuid, result] {
        dm.qPerson->setValue(QStringLiteral("status"), status);
        if (!clientGuid.isEmpty())
            dm.qPerson->setValue(QStringLiteral("ref_cliens"), clientGuid);
        return result;
    };
}

// Columns of one stored row that are not NULL.
QStringList nonNullColumns(vd::Database &db, const QString &table, const QString &guid) {
    // A table name cannot be bound as a parameter, so it is put into the text; the GUID is bound.
    // The names come out in the table's own column order, which the caller's expected list has to
    // follow.
    vd::Statement st(db, QStringLiteral("select * from %1 where GUID = ?").arg(table));
    st.bind(1, guid);
    QStringList out;
    // A marker instead of an empty list, so that a missing row is not mistaken for one with all
    // columns NULL.
    if (!st.step())
        return {QStringLiteral("<no row>")};
    for (int c = 0; c < st.columnCount(); ++c)
        if (st.value(c).isValid())
            out << st.column(c).name;
    return out;
}

} // namespace

class TestCaseCore : public QObject {
    Q_OBJECT
private slots:
    void addCaseCancelRemovesCaseKeepsParty_data();
    void addCaseCancelRemovesCaseKeepsParty();
    void addCaseSaveWithNothingFilled();
    void editCaseOnEmptyListInserts_data();
    void editCaseOnEmptyListInserts();
    void partyNamesFill_data();
    void partyNamesFill();
    void cancelExistingCaseRevertsNamesKeepsParty();
    void personEditorCancelAddsNothing();
    void deletePartyThenAddRefills();
    void deletePartyOnEmptyList();
    void deletePartyErrorIsShownAndListReread();
    void deleteCaseKeepsPartiesAndTasks();
    void deleteCaseOnEmptyList();
    void refusedPostLeavesNoPendingRow_data();
    void refusedPostLeavesNoPendingRow();
    void foreignKeyRefusals();
    void caseWithNullGuidHasNoDetails();
};

void TestCaseCore::addCaseCancelRemovesCaseKeepsParty_data() {
    // Both the cancel button and a window closed with result 0 must discard the new case.
    QTest::addColumn<int>("result");
    QTest::newRow("Отмена") << kModalCancel;
    QTest::newRow("close box") << 0;
}

void TestCaseCore::addCaseCancelRemovesCaseKeepsParty() {
    QFETCH(int, result);
    CasesFixture f;
    f.addCase(QStringLiteral("1"));
    const QString client = f.addClient(QStringLiteral("Иванов"));
    f.connect();
    TDM &dm = f.dm;

    // Kept outside the callback because the row is gone by the time its GUID is needed for the
    // last check.
    QString newGuid;
    addCase(dm, [&] {
        newGuid = dm.qJob_ex->text(QStringLiteral("GUID"));
        // The case is already stored while the editor is open.
        if (f.count(QStringLiteral("job_ex")) != 2)
            return -1;
        // The party is stored on its own while the case is still being edited, so cancelling the
        // case does not undo it.
        addParty(dm, personEditor(dm, statusPlaintiff(), client));
        return result;
    });
    // Also fails if the callback did not run, as the string would then be empty.
    QVERIFY(isRecordGuid(newGuid));
    // Of the two cases seen while the editor was open, only the one added at the start is left.
    QCOMPARE(f.count(QStringLiteral("job_ex")), 1);
    QCOMPARE(dm.qJob_ex->rowCount(), 1);
    QCOMPARE(dm.qJob_ex->state(), DsState::Browse);
    // The party added meanwhile stays, pointing to the removed case.
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs"), QStringLiteral("ref_job = ?"), {newGuid}), 1);
}

void TestCaseCore::addCaseSaveWithNothingFilled() {
    CasesFixture f;
    f.connect();
    TDM &dm = f.dm;
    addCase(dm, [] { return kModalOk; });
    QCOMPARE(f.count(QStringLiteral("job_ex")), 1);
    const QString guid = dm.qJob_ex->text(QStringLiteral("GUID"));
    QVERIFY(isRecordGuid(guid));
    // Fields left empty must stay NULL and not become empty strings. Only the key and the time of
    // editing are filled in.
    QCOMPARE(nonNullColumns(f.db.raw(), QStringLiteral("job_ex"), guid),
             (QStringList{QStringLiteral("GUID"), QStringLiteral("DateTimeEditing")}));
    QCOMPARE(dm.qJob_ex->state(), DsState::Browse);
}

void TestCaseCore::editCaseOnEmptyListInserts_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("stored");
    QTest::newRow("OK saves") << kModalOk << 1;
    QTest::newRow("cancel discards") << kModalCancel << 0;
}

void TestCaseCore::editCaseOnEmptyListInserts() {
    QFETCH(int, result);
    QFETCH(int, stored);
    CasesFixture f;
    f.connect();
    TDM &dm = f.dm;
    // Starts with a state the test does not expect, so a callback that did not run is noticed.
    DsState during = DsState::Inactive;
    // There is no row to edit, so the command is expected to begin a new one; cancelling it then
    // stores nothing.
    editCase(dm, [&] {
        during = dm.qJob_ex->state();
        dm.qJob_ex->setValue(QStringLiteral("NumJobLayer"), QStringLiteral("А-7"));
        return result;
    });
    QCOMPARE(during, DsState::Insert);
    QCOMPARE(f.count(QStringLiteral("job_ex"), QStringLiteral("NumJobLayer = 'А-7'")), qlonglong(stored));
    QCOMPARE(dm.qJob_ex->rowCount(), stored);
}

// Each row: the parties the case has already ("status=client", an empty
// client for none), the party then added, and the names the case ends with.
void TestCaseCore::partyNamesFill_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("plaintiff");
    QTest::addColumn<QString>("respondent");

    const QString ist = statusPlaintiff();
    const QString otv = statusRespondent();
    // The party's client replaces the old plaintiff, while the respondent stays because no party
    // has that status.
    QTest::newRow("first plaintiff") << QStringList() << ist << "Анна"
                                     << "Анна" << kOldRespondent;
    QTest::newRow("first respondent") << QStringList() << otv << "Борис" << kOldPlaintiff << "Борис";
    // The first party in the list with the status decides, so Анна stays although Борис is added
    // later as plaintiff too.
    QTest::newRow("earlier plaintiff wins") << QStringList{ist + "=Анна"} << ist << "Борис"
                                            << "Анна" << kOldRespondent;
    // Adding one party fills both names from the whole list: Анна from the new plaintiff and Борис
    // from the respondent already there. The third party counts for neither.
    QTest::newRow("earlier parties fill both") << QStringList{otv + "=Борис", "Третье лицо=Вера"} << ist << "Анна"
                                               << "Анна"
                                               << "Борис";
    QTest::newRow("third party fills nothing")
        << QStringList() << statusThirdParty() << "Вера" << kOldPlaintiff << kOldRespondent;
    // This row and the next three show that a status must match exactly: another letter case or an
    // extra space leaves both old names in place.
    QTest::newRow("other letter case") << QStringList() << "истец"
                                       << "Анна" << kOldPlaintiff << kOldRespondent;
    QTest::newRow("upper case respondent") << QStringList() << "ОТВЕТЧИК"
                                           << "Анна" << kOldPlaintiff << kOldRespondent;
    QTest::newRow("trailing space") << QStringList() << ist + " "
                                    << "Анна" << kOldPlaintiff << kOldRespondent;
    QTest::newRow("leading space") << QStringList() << " " + otv << "Анна" << kOldPlaintiff << kOldRespondent;
    QTest::newRow("other text") << QStringList() << "Свидетель"
                                << "Анна" << kOldPlaintiff << kOldRespondent;
    // A matching party without a client still counts and overwrites the old name with an empty
    // one.
    QTest::newRow("no client copies empty") << QStringList() << ist << ""
                                            << "" << kOldRespondent;
    // The earlier plaintiff is the first match even without a client, so the name ends up empty
    // and Анна is not used.
    QTest::newRow("earlier plaintiff without client") << QStringList{ist + "="} << ist << "Анна"
                                                      << "" << kOldRespondent;
    // The added party itself fills nothing, yet its addition makes the names be taken from the
    // parties stored before.
    QTest::newRow("existing parties fill when a third is added")
        << QStringList{ist + "=Анна", otv + "=Борис"} << statusThirdParty() << "Вера"
        << "Анна"
        << "Борис";
}

void TestCaseCore::partyNamesFill() {
    QFETCH(QStringList, existing);
    QFETCH(QString, status);
    QFETCH(QString, client);
    QFETCH(QString, plaintiff);
    QFETCH(QString, respondent);

    CasesFixture f;
    QHash<QString, QString> clients;
    for (const QString &name : {QStringLiteral("Анна"), QStringLiteral("Борис"), QStringLiteral("Вера")})
        clients[name] = f.addClient(name);
    f.addCase(QStringLiteral("0")); // another case, current first
    const QString caseGuid = f.addCase(QStringLiteral("1"), kOldPlaintiff, kOldRespondent);
    for (const QString &e : existing) {
        // "Третье лицо=Вера" gives the status "Третье лицо" and the client "Вера"; nothing after
        // the sign means a party without a client.
        const QString s = e.section(QLatin1Char('='), 0, 0);
        const QString c = e.section(QLatin1Char('='), 1);
        f.addParty(caseGuid, c.isEmpty() ? QString() : clients.value(c), s);
    }
    f.connect();
    TDM &dm = f.dm;
    // Moves from the other case to the one under test, which also makes qPerson show the parties
    // of this case.
    QVERIFY(dm.qJob_ex->locate(QStringLiteral("GUID"), caseGuid));
    QCOMPARE(dm.qPerson->rowCount(), existing.size());

    QString shownPlaintiff;
    editCase(dm, [&] {
        addParty(dm, personEditor(dm, status, client.isEmpty() ? QString() : clients.value(client)));
        // The names show at once in the open editor.
        shownPlaintiff = dm.qJob_ex->text(QStringLiteral("PlaintiffName"));
        return kModalOk;
    });
    QCOMPARE(shownPlaintiff, plaintiff);
    QCOMPARE(f.stored(QStringLiteral("job_ex"), caseGuid, QStringLiteral("PlaintiffName")), QVariant(plaintiff));
    QCOMPARE(f.stored(QStringLiteral("job_ex"), caseGuid, QStringLiteral("RespondentName")), QVariant(respondent));
    // The status is stored exactly as typed.
    qlonglong sameStatus = 1;
    // Starts at 1 for the added party and counts the earlier ones with the same status: 2 for
    // "earlier plaintiff wins", 1 for "earlier parties fill both".
    for (const QString &e : existing)
        sameStatus += e.section(QLatin1Char('='), 0, 0) == status ? 1 : 0;
    QCOMPARE(
        f.count(QStringLiteral("cliens_ref_jobs"), QStringLiteral("ref_job = ? and status = ?"), {caseGuid, status}),
        sameStatus);
    // The parties were read again: the new one shows its client's name.
    QCOMPARE(dm.qPerson->rowCount(), existing.size() + 1);
    // Reading again puts the list back on its first row, so the new party is looked up by its
    // position at the end.
    QCOMPARE(dm.qPerson->currentRow(), 0);
    QCOMPARE(dm.qPerson->valueAt(existing.size(), dm.qPerson->fieldIndex(QStringLiteral("NameClient"))).toString(),
             client);
}

void TestCaseCore::cancelExistingCaseRevertsNamesKeepsParty() {
    CasesFixture f;
    const QString client = f.addClient(QStringLiteral("Анна"));
    const QString caseGuid = f.addCase(QStringLiteral("1"), kOldPlaintiff, kOldRespondent);
    f.connect();
    TDM &dm = f.dm;
    editCase(dm, [&] {
        addParty(dm, personEditor(dm, statusPlaintiff(), client));
        // Cancels only if the name had really changed to Анна; otherwise finding the old name
        // afterwards would prove nothing.
        return dm.qJob_ex->text(QStringLiteral("PlaintiffName")) == QStringLiteral("Анна") ? kModalCancel : -1;
    });
    QCOMPARE(dm.qJob_ex->text(QStringLiteral("PlaintiffName")), kOldPlaintiff);
    QCOMPARE(f.stored(QStringLiteral("job_ex"), caseGuid, QStringLiteral("PlaintiffName")), QVariant(kOldPlaintiff));
    // The party had been stored before the case was cancelled, and it stays.
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs"), QStringLiteral("ref_job = ?"), {caseGuid}), 1);
    QCOMPARE(dm.qPerson->rowCount(), 1);
}

void TestCaseCore::personEditorCancelAddsNothing() {
    CasesFixture f;
    const QString client = f.addClient(QStringLiteral("Анна"));
    f.addCase(QStringLiteral("1"), kOldPlaintiff);
    f.connect();
    TDM &dm = f.dm;
    QString statusShown;
    editCase(dm, [&] {
        addParty(dm, [&] {
            // Read before anything is set: a new party is expected to start out as plaintiff.
            statusShown = dm.qPerson->text(QStringLiteral("status"));
            // Gives the new row a value, so that cancelling has something to throw away.
            dm.qPerson->setValue(QStringLiteral("ref_cliens"), client);
            return kModalCancel;
        });
        return kModalOk;
    });
    QCOMPARE(statusShown, statusPlaintiff());
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs")), 0);
    QCOMPARE(dm.qPerson->rowCount(), 0);
    QCOMPARE(dm.qPerson->state(), DsState::Browse);
    QCOMPARE(dm.qJob_ex->text(QStringLiteral("PlaintiffName")), kOldPlaintiff);
}

void TestCaseCore::deletePartyThenAddRefills() {
    CasesFixture f;
    const QString anna = f.addClient(QStringLiteral("Анна"));
    const QString boris = f.addClient(QStringLiteral("Борис"));
    const QString vera = f.addClient(QStringLiteral("Вера"));
    const QString caseGuid = f.addCase(QStringLiteral("1"), QStringLiteral("Анна"));
    // Two plaintiffs, Анна before Борис. After the first is deleted, the name is expected to
    // change to Борис only when the next party is added.
    const QString first = f.addParty(caseGuid, anna, statusPlaintiff());
    f.addParty(caseGuid, boris, statusPlaintiff());
    f.connect();
    TDM &dm = f.dm;
    QStringList messages;
    editCase(dm, [&] {
        // Deleting works on the current party, so the callback first makes sure that this is the
        // one meant.
        if (dm.qPerson->text(QStringLiteral("GUID")) != first)
            return -1;
        deleteParty(dm, [&](const QString &m) { messages << m; });
        // Deleting the plaintiff leaves the name.
        if (dm.qJob_ex->text(QStringLiteral("PlaintiffName")) != QStringLiteral("Анна"))
            return -1;
        addParty(dm, personEditor(dm, statusThirdParty(), vera));
        return kModalOk;
    });
    QVERIFY(messages.isEmpty());
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs"), QStringLiteral("GUID = ?"), {first}), 0);
    QCOMPARE(f.stored(QStringLiteral("job_ex"), caseGuid, QStringLiteral("PlaintiffName")),
             QVariant(QStringLiteral("Борис")));
}

void TestCaseCore::deletePartyOnEmptyList() {
    CasesFixture f;
    const QString client = f.addClient(QStringLiteral("Анна"));
    const QString other = f.addCase(QStringLiteral("0"));
    // A party of another case: it must still be there at the end, which shows that the command
    // does not reach beyond the current case.
    f.addParty(other, client, statusPlaintiff());
    f.addCase(QStringLiteral("1"));
    f.connect();
    TDM &dm = f.dm;
    // Moves to case "1", which has no parties.
    dm.qJob_ex->last();
    QCOMPARE(dm.qPerson->rowCount(), 0);
    QStringList messages;
    // An empty list is thrown as an Error and not passed to the message callback, unlike the
    // failed write in the next test.
    QVERIFY_THROWS_EXCEPTION(Error, deleteParty(dm, [&](const QString &m) { messages << m; }));
    QVERIFY(messages.isEmpty());
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs")), 1);
}

void TestCaseCore::deletePartyErrorIsShownAndListReread() {
    CasesFixture f;
    const QString client = f.addClient(QStringLiteral("Анна"));
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    const QString party = f.addParty(caseGuid, client, statusPlaintiff());
    f.connect();
    TDM &dm = f.dm;
    // Another program adds a party behind the list's back, then holds the
    // write lock.
    f.addParty(caseGuid, client, statusRespondent());
    f.lock();
    QStringList messages;
    // No exception is expected here: the refusal by the locked file goes to the callback as text.
    deleteParty(dm, [&](const QString &m) { messages << m; });
    f.unlock();
    QCOMPARE(messages.size(), 1);
    // This word in the message tells the busy file apart from other errors.
    QVERIFY2(messages.first().contains(QStringLiteral("занята")), qPrintable(messages.first()));
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs"), QStringLiteral("GUID = ?"), {party}), 1);
    // The list held one party when it was opened. The second, added from outside, appears only if
    // the list is read again even after the failure.
    QCOMPARE(dm.qPerson->rowCount(), 2); // read again in any case
}

void TestCaseCore::deleteCaseKeepsPartiesAndTasks() {
    CasesFixture f;
    const QString client = f.addClient(QStringLiteral("Анна"));
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    const QString kept = f.addCase(QStringLiteral("2"));
    f.addParty(caseGuid, client, statusPlaintiff());
    f.addTask(caseGuid);
    f.connect();
    TDM &dm = f.dm;
    QCOMPARE(dm.qJob_ex->text(QStringLiteral("GUID")), caseGuid);
    // Removes just the row of the case. The next case becomes current, and as it has no parties or
    // tasks both detail lists become empty, although the old rows are still stored.
    deleteCase(dm);
    QCOMPARE(f.count(QStringLiteral("job_ex")), 1);
    QCOMPARE(dm.qJob_ex->text(QStringLiteral("GUID")), kept);
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs"), QStringLiteral("ref_job = ?"), {caseGuid}), 1);
    QCOMPARE(f.count(QStringLiteral("task"), QStringLiteral("Job_fer = ?"), {caseGuid}), 1);
    QCOMPARE(dm.qPerson->rowCount(), 0);
    QCOMPARE(dm.qJobTask->rowCount(), 0);
}

void TestCaseCore::deleteCaseOnEmptyList() {
    CasesFixture f;
    f.connect();
    try {
        deleteCase(f.dm);
        // QFAIL records the failure and returns; it throws nothing, so the handler below cannot
        // swallow it.
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    QCOMPARE(f.dm.qJob_ex->state(), DsState::Browse);
}

// A second connection's write transaction locks the file: the post fails at
// once with the engine's message. The editor has closed by then (or never
// opened), so the row is dropped: nothing is left for a later move to store.
void TestCaseCore::refusedPostLeavesNoPendingRow_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("add case") << "add";
    QTest::newRow("edit case") << "edit";
}

// Both commands are refused, but at different moments: adding stores the row before its editor
// opens, editing stores it after the editor has closed. The flag shown tells the two apart.
void TestCaseCore::refusedPostLeavesNoPendingRow() {
    QFETCH(QString, command);
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.connect();
    TDM &dm = f.dm;
    f.lock();
    bool shown = false;
    auto editor = [&] {
        shown = true;
        dm.qJob_ex->setValue(QStringLiteral("Judge"), QStringLiteral("Петров"));
        return kModalOk;
    };
    try {
        if (command == QLatin1String("add"))
            addCase(dm, editor);
        else
            editCase(dm, editor);
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains(QStringLiteral("занята")), qPrintable(e.message()));
    }
    // From here on a write would succeed, so a row left pending could really reach the file.
    f.unlock();
    QCOMPARE(shown, command == QLatin1String("edit"));
    QCOMPARE(dm.qJob_ex->state(), DsState::Browse);
    QCOMPARE(dm.qJob_ex->rowCount(), 1);
    QVERIFY(dm.qJob_ex->value(QStringLiteral("Judge")).isNull());
    // Moving and reading again would store a pending row. The count of 1 and the empty Judge show
    // that there was none.
    dm.qJob_ex->last();
    dm.qJob_ex->refresh();
    QCOMPARE(f.count(QStringLiteral("job_ex")), 1);
    QVERIFY(f.stored(QStringLiteral("job_ex"), caseGuid, QStringLiteral("Judge")).isNull());
}

void TestCaseCore::foreignKeyRefusals() {
    CasesFixture f;
    // Comes before the rows are added, because it recreates the party and task tables.
    f.addForeignKeys();
    const QString client = f.addClient(QStringLiteral("Анна"));
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.addParty(caseGuid, client, statusPlaintiff());
    f.connect();
    TDM &dm = f.dm;

    // A party naming no stored client is refused; the new row is dropped.
    editCase(dm, [&] {
        try {
            // A new GUID that belongs to no stored client, so the foreign key refuses the party.
            addParty(dm, personEditor(dm, statusRespondent(), newRecordGuid()));
            return -1;
        } catch (const Error &e) {
            if (!e.message().contains(QStringLiteral("FOREIGN KEY")))
                return -1;
        }
        // The refused row must be gone while the case editor is still open, leaving the one party
        // stored before.
        if (dm.qPerson->state() != DsState::Browse || dm.qPerson->rowCount() != 1)
            return -1;
        return kModalOk;
    });
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs")), 1);

    // A case its parties refer to cannot be deleted; it stays current.
    QVERIFY_THROWS_EXCEPTION(Error, deleteCase(dm));
    QCOMPARE(dm.qJob_ex->rowCount(), 1);
    QCOMPARE(dm.qJob_ex->text(QStringLiteral("GUID")), caseGuid);
    QCOMPARE(f.count(QStringLiteral("job_ex")), 1);
}

void TestCaseCore::caseWithNullGuidHasNoDetails() {
    CasesFixture f;
    const QString client = f.addClient(QStringLiteral("Анна"));
    // Written by hand because addCase() gives each case a GUID.
    f.db.raw().exec(QStringLiteral("insert into job_ex (GUID, NumJobLayer) values (NULL, 'без ключа')"));
    // Party and task have NULL as their case. In SQL, NULL does not equal NULL, so they must not
    // show up as details of the case without a GUID.
    f.addParty(QString(), client, statusPlaintiff());
    f.addTask(QString());
    f.connect();
    TDM &dm = f.dm;
    QCOMPARE(dm.qJob_ex->rowCount(), 1);
    QCOMPARE(dm.qPerson->rowCount(), 0);
    QCOMPARE(dm.qJobTask->rowCount(), 0);
    // Editing it still works through the row id; the names stay empty.
    editCase(dm, [&] {
        dm.qJob_ex->setValue(QStringLiteral("Judge"), QStringLiteral("Петров"));
        return kModalOk;
    });
    QCOMPARE(f.count(QStringLiteral("job_ex"), QStringLiteral("Judge = 'Петров' and GUID is null")), 1);
}

// Runs with a QCoreApplication only; callbacks take the place of the editors, so no widgets are
// needed.
QTEST_GUILESS_MAIN(TestCaseCore)
#include "test_casecore.moc"
