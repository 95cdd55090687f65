/*
 * Checks the task commands and the rule that decides whether a task counts as bound to a case. The
 * commands take the editor dialog and the case picker as callbacks, so the tests answer for the
 * user and no window is needed. Two datasets show the same task table: qJobTask holds the current
 * case's tasks and qTask holds all of them. A change made through one reaches the other after a
 * re-read, and refreshing qJob_ex is what re-reads qJobTask. For that reason the tests look at the
 * stored row and at the lists separately.
 */
#include "cases/core/casecore.h"
#include "cases/core/taskcore.h"
#include "casesfixture.h"
#include "data/error.h"

#include <QtTest>

using namespace vd;
using namespace vd::cases;

namespace {

// The task editor as a callback: records the dataset it was bound to, types a
// task text and answers.
struct FakeEditor {
    // Stays null until the editor is called, so comparing it with a dataset also proves that the
    // command opened the editor.
    Dataset *boundTo = nullptr;
    QString type = QStringLiteral("Подать иск");
    int result = kModalOk;
    int shown = 0;
    // The returned function keeps a pointer to this object, so the FakeEditor must outlive the
    // command it is passed to.
    ShowTaskEditor fn() {
        return [this](Dataset &ds) {
            ++shown;
            boundTo = &ds;
            // A null type leaves the dataset untouched, as if the user had pressed a button
            // without typing.
            if (!type.isNull())
                ds.setValue(QStringLiteral("TaskType"), type);
            return result;
        };
    }
};

// Looking the task up also makes it the current row of the dataset, which matters to commands
// called afterwards. "<missing>" sets a task that isn't listed apart from one that is listed but
// free.
QString binding(Dataset &tasks, const QString &guid) {
    if (!tasks.locate(QStringLiteral("GUID"), guid))
        return QStringLiteral("<missing>");
    return bindingText(tasks.value(QStringLiteral("Job_fer")));
}

} // namespace

class TestTaskCore : public QObject {
    Q_OBJECT
private slots:
    void boundRule_data();
    void boundRule();
    void createForCase_data();
    void createForCase();
    void createForCaseWithNoCasesIsFree();
    void freeTaskThenBind();
    void bindCancelledChangesNothing();
    void bindRebindsBoundTask();
    void unbind();
    void taskOfDeletedCaseStaysBound();
    void editTask_data();
    void editTask();
    void emptyLists_data();
    void emptyLists();
    void deleteTaskOnEmptyList();
    void deleteTask();
    void freeTaskRefusedByForeignKey();
};

// Spaces, tabs, line breaks and control characters, 0x7f among them, all count as nothing. One
// other character is enough to make the task bound, so "  x " is bound although it is no GUID.
void TestTaskCore::boundRule_data() {
    QTest::addColumn<QVariant>("jobFer");
    QTest::addColumn<QString>("text");
    QTest::newRow("NULL") << QVariant() << " Нет";
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << " Нет";
    QTest::newRow("blanks") << QVariant(QStringLiteral("   ")) << " Нет";
    QTest::newRow("tab and line break") << QVariant(QStringLiteral("\t\r\n ")) << " Нет";
    QTest::newRow("control characters") << QVariant(QStringLiteral("\x01\x1f\x7f")) << " Нет";
    QTest::newRow("GUID") << QVariant(QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000001}")) << " Есть";
    QTest::newRow("any text with blanks") << QVariant(QStringLiteral("  x ")) << " Есть";
}

void TestTaskCore::boundRule() {
    QFETCH(QVariant, jobFer);
    QFETCH(QString, text);
    QCOMPARE(bindingText(jobFer), text);
    // The expected flag is worked out from the text column, which keeps isBound() and
    // bindingText() in step for each row of the table.
    QCOMPARE(isBound(jobFer), text == QStringLiteral(" Есть"));
}

void TestTaskCore::createForCase_data() {
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << kModalOk;
    QTest::newRow("cancel") << kModalCancel;
}

// The second case is made current, so the query on Job_fer shows that the new task takes the
// current case's GUID and not that of the first row. After a cancel, neither the table nor the
// case's list keeps the new row.
void TestTaskCore::createForCase() {
    QFETCH(int, result);
    CasesFixture f;
    f.addCase(QStringLiteral("1"));
    const QString caseGuid = f.addCase(QStringLiteral("2"));
    f.connect();
    TDM &dm = f.dm;
    QVERIFY(dm.qJob_ex->locate(QStringLiteral("GUID"), caseGuid));
    FakeEditor editor;
    editor.result = result;
    createTaskForCase(dm, editor.fn());
    QCOMPARE(editor.boundTo, dm.qJobTask);
    QCOMPARE(dm.qJobTask->state(), DsState::Browse);
    // The checks further down need a posted task, so the cancel run ends here.
    if (result != kModalOk) {
        QCOMPARE(f.count(QStringLiteral("task")), 0);
        QCOMPARE(dm.qJobTask->rowCount(), 0);
        return;
    }
    QCOMPARE(f.count(QStringLiteral("task"),
                     QStringLiteral("Job_fer = ? and TaskComplite = 'Невыполнено' and "
                                    "TaskType = 'Подать иск'"),
                     {caseGuid}),
             1);
    // The all-tasks list shows it once read again, bound.
    const QString guid = dm.qJobTask->text(QStringLiteral("GUID"));
    QCOMPARE(binding(*dm.qTask, guid), QStringLiteral("<missing>"));
    dm.qTask->refresh();
    QCOMPARE(binding(*dm.qTask, guid), QStringLiteral(" Есть"));
}

// With no case there is no GUID to take over. The task is still created, with an empty Job_fer,
// and so reads as free.
void TestTaskCore::createForCaseWithNoCasesIsFree() {
    CasesFixture f;
    f.connect();
    TDM &dm = f.dm;
    FakeEditor editor;
    createTaskForCase(dm, editor.fn());
    const QString guid = dm.qJobTask->text(QStringLiteral("GUID"));
    QCOMPARE(f.stored(QStringLiteral("task"), guid, QStringLiteral("Job_fer")), QVariant(QStringLiteral("")));
    dm.qTask->refresh();
    QCOMPARE(binding(*dm.qTask, guid), QStringLiteral(" Нет"));
}

// Follows one task from free to bound. createFreeTask() works on qTask and stores an empty Job_fer
// with the "not done" mark, then bindTask() writes the picked GUID into the same row.
void TestTaskCore::freeTaskThenBind() {
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.connect();
    TDM &dm = f.dm;
    FakeEditor editor;
    createFreeTask(dm, editor.fn());
    QCOMPARE(editor.boundTo, dm.qTask);
    const QString guid = dm.qTask->text(QStringLiteral("GUID"));
    QCOMPARE(f.stored(QStringLiteral("task"), guid, QStringLiteral("Job_fer")), QVariant(QStringLiteral("")));
    QCOMPARE(f.stored(QStringLiteral("task"), guid, QStringLiteral("TaskComplite")), QVariant(taskNotDone()));
    QCOMPARE(binding(*dm.qTask, guid), QStringLiteral(" Нет"));

    // bindTask() changes the current row of qTask, which the binding() call above has just set to
    // this task.
    bindTask(dm, [&]() -> std::optional<QString> { return caseGuid; });
    QCOMPARE(dm.qTask->state(), DsState::Browse);
    QCOMPARE(binding(*dm.qTask, guid), QStringLiteral(" Есть"));
    QCOMPARE(f.stored(QStringLiteral("task"), guid, QStringLiteral("Job_fer")), QVariant(caseGuid));
    // The case's list shows it once the cases are read again.
    QCOMPARE(dm.qJobTask->rowCount(), 0);
    dm.qJob_ex->refresh();
    QCOMPARE(dm.qJobTask->rowCount(), 1);
}

void TestTaskCore::bindCancelledChangesNothing() {
    CasesFixture f;
    const QString task = f.addTask(QStringLiteral(""));
    f.connect();
    TDM &dm = f.dm;
    // Starts at a state the check below doesn't accept, so the test also fails if the picker is
    // never called.
    DsState during = DsState::Inactive;
    // bindTask() puts the row into edit before it asks for a case. An empty answer must therefore
    // cancel that edit, or the dataset would stay in Edit.
    bindTask(dm, [&]() -> std::optional<QString> {
        during = dm.qTask->state();
        return std::nullopt;
    });
    QCOMPARE(during, DsState::Edit);
    QCOMPARE(dm.qTask->state(), DsState::Browse);
    QCOMPARE(f.stored(QStringLiteral("task"), task, QStringLiteral("Job_fer")), QVariant(QStringLiteral("")));
    // The edit time is written when a change is posted, so a null here shows that nothing was
    // posted at all.
    QVERIFY(f.stored(QStringLiteral("task"), task, QStringLiteral("DateTimeEditing")).isNull());
}

// A bound task can be given another case directly, without unbinding it first. The new GUID
// replaces the old one.
void TestTaskCore::bindRebindsBoundTask() {
    CasesFixture f;
    const QString first = f.addCase(QStringLiteral("1"));
    const QString second = f.addCase(QStringLiteral("2"));
    const QString task = f.addTask(first);
    f.connect();
    bindTask(f.dm, [&]() -> std::optional<QString> { return second; });
    QCOMPARE(f.stored(QStringLiteral("task"), task, QStringLiteral("Job_fer")), QVariant(second));
}

// unbindTask() works on the current row of the case's list and empties its Job_fer. The table
// changes at once but both lists lag behind: qTask reads " Есть" until it is refreshed, and
// qJobTask keeps its one row until the cases are refreshed.
void TestTaskCore::unbind() {
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    const QString task = f.addTask(caseGuid);
    f.connect();
    TDM &dm = f.dm;
    QCOMPARE(dm.qJobTask->rowCount(), 1);
    QCOMPARE(binding(*dm.qTask, task), QStringLiteral(" Есть"));
    unbindTask(dm);
    QCOMPARE(dm.qJobTask->state(), DsState::Browse);
    QCOMPARE(f.stored(QStringLiteral("task"), task, QStringLiteral("Job_fer")), QVariant(QStringLiteral("")));
    // Each list shows the change once it is read again.
    QCOMPARE(binding(*dm.qTask, task), QStringLiteral(" Есть"));
    dm.qTask->refresh();
    QCOMPARE(binding(*dm.qTask, task), QStringLiteral(" Нет"));
    QCOMPARE(dm.qJobTask->rowCount(), 1);
    dm.qJob_ex->refresh();
    QCOMPARE(dm.qJobTask->rowCount(), 0);
    // Unbinding takes the task off the case but doesn't delete it.
    QCOMPARE(f.count(QStringLiteral("task")), 1);
}

// The first case is current after connect(), so deleteCase() removes the one that owns the task.
// The task's Job_fer keeps the GUID of the deleted case, and since the rule looks at the text
// alone the task still reads as bound.
void TestTaskCore::taskOfDeletedCaseStaysBound() {
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.addCase(QStringLiteral("2"));
    const QString task = f.addTask(caseGuid);
    f.connect();
    TDM &dm = f.dm;
    deleteCase(dm);
    dm.qTask->refresh();
    QCOMPARE(binding(*dm.qTask, task), QStringLiteral(" Есть"));
    // It is listed under no remaining case.
    for (int i = 0; i < dm.qJob_ex->rowCount(); ++i) {
        dm.qJob_ex->setCurrentRow(i);
        QCOMPARE(dm.qJobTask->rowCount(), 0);
    }
}

void TestTaskCore::editTask_data() {
    QTest::addColumn<bool>("caseList");
    QTest::addColumn<int>("result");
    QTest::newRow("case tasks, OK") << true << kModalOk;
    QTest::newRow("case tasks, cancel") << true << kModalCancel;
    QTest::newRow("all tasks, OK") << false << kModalOk;
    QTest::newRow("all tasks, cancel") << false << kModalCancel;
}

// Both edit commands behave alike and differ in the dataset they hand to the editor. OK posts the
// typed text and stamps DateTimeEditing. Cancel leaves the old text and no stamp.
void TestTaskCore::editTask() {
    QFETCH(bool, caseList);
    QFETCH(int, result);
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    const QString task = f.addTask(caseGuid, QStringLiteral("Звонок"));
    f.connect();
    TDM &dm = f.dm;
    FakeEditor editor;
    editor.result = result;
    editor.type = QStringLiteral("Встреча");
    // Inside this class the plain name editTask means the test slot, which hides the free
    // function. The call needs its full name for that reason, and so does deleteTask further down.
    if (caseList)
        editCaseTask(dm, editor.fn());
    else
        vd::cases::editTask(dm, editor.fn());
    QCOMPARE(editor.boundTo, caseList ? dm.qJobTask : dm.qTask);
    QCOMPARE(editor.boundTo->state(), DsState::Browse);
    QCOMPARE(f.stored(QStringLiteral("task"), task, QStringLiteral("TaskType")),
             QVariant(result == kModalOk ? QStringLiteral("Встреча") : QStringLiteral("Звонок")));
    QCOMPARE(f.stored(QStringLiteral("task"), task, QStringLiteral("DateTimeEditing")).isNull(), result != kModalOk);
    QCOMPARE(f.count(QStringLiteral("task")), 1);
}

// Commands that edit the current task start a new one in an empty list (the
// dataset's edit of an empty list inserts).
void TestTaskCore::emptyLists_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("tasks");
    QTest::addColumn<QString>("jobFer"); // "<case>" for the current case's GUID
    QTest::addColumn<QVariant>("mark");
    // Started from the case's list, the new row takes the current case's GUID. Started from the
    // list of all tasks, it has NULL in Job_fer, not the empty text that createFreeTask() stores.
    // The done mark stays unset in both.
    QTest::newRow("edit case task, OK") << "editCase" << 1 << "<case>" << QVariant();
    QTest::newRow("edit task, OK") << "edit" << 1 << "<null>" << QVariant();
    // Unbinding in an empty list also posts a new row, with the empty text in Job_fer.
    QTest::newRow("unbind") << "unbind" << 1 << "" << QVariant();
    QTest::newRow("bind, picked") << "bind" << 1 << "<case>" << QVariant();
    // Cancelling the pick drops the row that the edit had started, so the table stays empty.
    QTest::newRow("bind, cancelled") << "bindCancel" << 0 << "" << QVariant();
}

void TestTaskCore::emptyLists() {
    QFETCH(QString, command);
    QFETCH(int, tasks);
    QFETCH(QString, jobFer);
    QFETCH(QVariant, mark);
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.connect();
    TDM &dm = f.dm;
    FakeEditor editor;
    editor.type = QString(); // nothing typed
    auto pick = [&](bool ok) -> PickCase {
        // The answer and the GUID are captured by value, because the returned picker runs after
        // the call to pick() has ended and its argument is gone.
        return [ok, caseGuid]() -> std::optional<QString> {
            if (ok)
                return caseGuid;
            return std::nullopt;
        };
    };
    if (command == QLatin1String("editCase"))
        editCaseTask(dm, editor.fn());
    else if (command == QLatin1String("edit"))
        vd::cases::editTask(dm, editor.fn());
    else if (command == QLatin1String("unbind"))
        unbindTask(dm);
    else
        bindTask(dm, pick(command == QLatin1String("bind")));
    QCOMPARE(f.count(QStringLiteral("task")), qlonglong(tasks));
    // Without a row there is nothing for the queries below to read.
    if (tasks == 0)
        return;
    // No condition is needed, since the count above has just shown that the table holds exactly
    // one task.
    const QVariant stored = f.db.scalar(QStringLiteral("select Job_fer from task"));
    if (jobFer == QLatin1String("<case>"))
        QCOMPARE(stored, QVariant(caseGuid));
    else if (jobFer == QLatin1String("<null>"))
        QVERIFY(stored.isNull());
    else
        QCOMPARE(stored, QVariant(jobFer));
    QCOMPARE(f.db.scalar(QStringLiteral("select TaskComplite from task")), mark);
    // A row started by an edit command must get its own GUID just like one started by a create
    // command.
    QVERIFY(isRecordGuid(f.db.scalar(QStringLiteral("select GUID from task")).toString()));
}

// Unlike the edit commands, deleting doesn't start a row in an empty list. It throws, and the
// message is compared word for word.
void TestTaskCore::deleteTaskOnEmptyList() {
    CasesFixture f;
    f.connect();
    try {
        vd::cases::deleteTask(f.dm);
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
}

// Two tasks are stored and the free one is made current. The count then shows that one row went,
// and the query by GUID that it was the chosen one.
void TestTaskCore::deleteTask() {
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.addTask(caseGuid);
    const QString other = f.addTask(QString());
    f.connect();
    TDM &dm = f.dm;
    // The command acts on the all-tasks list's current row.
    QVERIFY(dm.qTask->locate(QStringLiteral("GUID"), other));
    vd::cases::deleteTask(dm);
    QCOMPARE(f.count(QStringLiteral("task")), 1);
    QCOMPARE(f.count(QStringLiteral("task"), QStringLiteral("GUID = ?"), {other}), 0);
}

// With a foreign key from task to job_ex in the file's own schema, the empty
// text of a free task refers to no case: the engine refuses the post and the
// new row is dropped (the editor has closed).
void TestTaskCore::freeTaskRefusedByForeignKey() {
    CasesFixture f;
    // The keys have to be in the file before connect() opens it, so that the posts below run
    // against them.
    f.addForeignKeys();
    f.connect();
    TDM &dm = f.dm;
    FakeEditor editor;
    try {
        createFreeTask(dm, editor.fn());
        QFAIL("no error");
    } catch (const Error &e) {
        // Just this part of the message is checked, as the rest is worded by the database engine.
        QVERIFY2(e.message().contains(QStringLiteral("FOREIGN KEY")), qPrintable(e.message()));
    }
    // The error must not leave a half-made row behind: the list is back in Browse and empty, ready
    // for the next command.
    QCOMPARE(dm.qTask->state(), DsState::Browse);
    QCOMPARE(dm.qTask->rowCount(), 0);
    QCOMPARE(f.count(QStringLiteral("task")), 0);
}

// The commands need no widgets, so a plain core application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestTaskCore)
#include "test_taskcore.moc"
