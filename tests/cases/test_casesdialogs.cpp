/*
 * Drives the case, task, party and case picker dialogs through the commands that open them, then
 * checks the stored rows, the messages shown and the state of the datasets. A typical test fills a
 * CasesFixture, calls connect(), binds a Dialogs to its data module, queues a step for a dialog
 * class and then runs the command. The step acts on the dialog while the command is still running,
 * so it has to be queued first, and a step for a nested dialog is queued from inside the outer
 * one. Queued steps and shown messages are state shared by all tests, which is why init() and
 * cleanup() reset them. A few tests only look at layout or row tables and need no command.
 */
#include "cases/casecommands.h"
#include "cases/core/casecore.h"
#include "cases/core/taskcore.h"
#include "cases/frmjob.h"
#include "cases/frmjoblist.h"
#include "cases/frmperson.h"
#include "cases/frmtask.h"
#include "cases/taskcommands.h"
#include "casesfixture.h"
#include "widgets/datagrid.h"
#include "widgets/dbmemo.h"
#include "widgets/dialogs.h"
#include "widgets/modaldialog.h"
#include "widgets/verticalgrid.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace vd;
using namespace vd::cases;

namespace {

// The texts of a toolbar, "|" for a separator.
QStringList toolbarTexts(QToolBar *bar) {
    // Keeps the toolbar's own order, so a comparison with the result checks the position of
    // buttons and separators as well as their captions.
    QStringList out;
    for (QAction *a : bar->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}

// Finds a button by object name, which stays the same when a caption changes. Returns null for an
// unknown name; the callers below use the result at once, so a renamed action crashes the test
// instead of failing a check.
QAction *toolAction(QToolBar *bar, const QString &name) {
    for (QAction *a : bar->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Types into a vertical grid row's editor as the user does (the value is
// written when the editor is left or committed).
void typeInto(ui::VerticalGrid *grid, const QString &row, const QString &text) {
    // The row name is that of the grid row, such as cxDBVerticalGrid1Judge, not the bare field
    // name.
    QWidget *e = grid->editorFor(row);
    // A failed QVERIFY2 returns from this helper only. The failure is recorded, but the calling
    // step goes on with its next statement.
    QVERIFY2(e, qPrintable(row));
    // The memo is handled first because it has no QLineEdit to type into; its whole text is
    // replaced.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(e)) {
        memo->setPlainText(text);
        return;
    }
    // Three kinds of editor end up as one line edit: the editor itself, the edit part of a combo
    // box, or a line edit nested in a compound widget. A combo box that is not editable gives null
    // here and falls through to the child search.
    QLineEdit *line = qobject_cast<QLineEdit *>(e);
    if (auto *combo = qobject_cast<QComboBox *>(e))
        line = combo->lineEdit();
    if (!line)
        line = e->findChild<QLineEdit *>();
    QVERIFY2(line, qPrintable(row));
    // insert() replaces the selection, so selecting everything first makes the typed text the
    // whole value. Without it "Петрова" would be added to whatever the row already held.
    line->selectAll();
    line->insert(text); // as typed: the editor hears of the user's edit
}

// All the dialogs of the cases, bound to one data module.
struct Dialogs {
    // Declare a Dialogs after the CasesFixture it uses, as the tests do: locals are destroyed in
    // reverse order, so the dialogs go before the data module they are attached to.
    TPersonFrm person;
    TJobFrm job;
    TTaskFrm task;
    TJobListFrm jobList;
    explicit Dialogs(TDM &dm) {
        person.attach(&dm);
        job.attach(&dm);
        // The case editor gets a pointer to the party editor of this same struct, so both must
        // live equally long. This is what lets the "Добавить лицо" button open a dialog that a
        // queued TPersonFrm step can answer.
        job.setPersonEditor(&person);
        jobList.attach(&dm);
    }
};

// A party editor answer: status typed, person chosen by name, then
// "Закрыть и сохранить" pressed.
void answerPerson(const QString &status, const QString &client) {
    // The texts are captured by value because the step runs after this function has returned;
    // references to the parameters would be dangling by then.
    ui::testing::queue<TPersonFrm>([status, client](TPersonFrm &f) {
        f.statusEditor()->setEditText(status);
        // A null client leaves the person box untouched, while an empty but non-null one is
        // written and clears it. Hence isNull() and not isEmpty().
        if (!client.isNull())
            f.clientEditor()->setEditText(client);
        f.saveAction()->trigger();
    });
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, with init() before and cleanup()
// after each test and each of its data rows. A slot ending in _data is not a test of its own: it
// supplies the rows for the slot of the same name without the suffix.
class TestCasesDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void jobFrmLayout();
    void jobFrmRows();
    void partiesGroupedByStatus();
    void jobFrmReopensOnLastTab();
    void addCaseThroughEditor_data();
    void addCaseThroughEditor();
    void refusedValueKeepsEditorOpen_data();
    void refusedValueKeepsEditorOpen();
    void personEditor_data();
    void personEditor();
    void personEditorCloseIsCancel();
    void personEditorStoresChosenNamesake();
    void refusedSaveKeepsEditor_data();
    void refusedSaveKeepsEditor();
    void deletePartyButton();
    void taskFrmLayout();
    void taskCommandsThroughEditor();
    void jobListPicker();
    void jobListOkOnEmptyList();
};

void TestCasesDialogs::init() {
    ui::dlg::testing::reset();
    // No test here answers a message box by hand. The boxes are answered automatically and their
    // texts read afterwards with takeShownMessages().
    ui::dlg::testing::setAutoAnswer(true);
    ui::testing::reset();
}

void TestCasesDialogs::cleanup() {
    // A step left in the queue means that the dialog it waited for never opened, so its checks
    // never ran. This turns such a silent miss into a failure. When it fails, the macro returns
    // before the resets below, and the resets in init() then protect the next test.
    QCOMPARE(ui::testing::pendingSteps(), 0);
    ui::dlg::testing::reset();
    ui::testing::reset();
}

void TestCasesDialogs::jobFrmLayout() {
    // The form is built without a data module and is not shown, so what is checked here is set up
    // by the constructor alone.
    TJobFrm f;
    QCOMPARE(f.windowTitle(), QStringLiteral("Дело"));
    QCOMPARE(f.size(), QSize(741, 489));
    QVERIFY(f.isSizeGripEnabled());
    QCOMPARE(f.toolbar()->windowTitle(), QStringLiteral("Главная"));
    // Compared as one list, so a missing separator or two swapped buttons fail just like a wrong
    // caption.
    QCOMPARE(toolbarTexts(f.toolbar()), (QStringList{"Закрыть и сохранить", "|", "Добавить лицо", "Удалить лицо", "|",
                                                     "Отмена", "История изменений"}));
    for (QAction *a : f.toolbar()->actions()) {
        if (a->isSeparator())
            continue;
        QCOMPARE(a->toolTip(), a->text());
        // Reachable through the accessibility tree under its caption.
        QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(f.toolbar()->widgetForAction(a));
        QVERIFY(acc);
        QCOMPARE(acc->text(QAccessible::Name), a->text());
    }
    // An icon that cannot be loaded leaves a null QIcon without any error, so it has to be asked
    // for explicitly.
    QVERIFY(!f.action(QStringLiteral("dxBarButton1"))->icon().isNull());
    QCOMPARE(f.pages()->count(), 3);
    QCOMPARE(f.pages()->tabText(0), QStringLiteral("Основные данные"));
    QCOMPARE(f.pages()->tabText(1), QStringLiteral("Дополнительные данные"));
    QCOMPARE(f.pages()->tabText(2), QStringLiteral("Документы"));
    QCOMPARE(f.partiesGrid()->objectName(), QStringLiteral("cxGrid6DBTableView1"));
    QCOMPARE(f.partiesGrid()->parentWidget()->width(), 237);
    // The parties are grouped by status, and the one visible column holds the person. The status
    // is therefore read from the group rows, which partiesGroupedByStatus() checks with data.
    QCOMPARE(f.partiesGrid()->groupField(), QStringLiteral("status"));
    QCOMPARE(f.partiesGrid()->visibleColumns().size(), 1);
    QCOMPARE(f.partiesGrid()->column(f.partiesGrid()->visibleColumns().first())->caption, QStringLiteral("Лицо"));
}

void TestCasesDialogs::jobFrmRows() {
    const QList<TJobFrm::RowInfo> main = TJobFrm::mainRows();
    // 53 rows with 51 fields leave two rows bound to no field; the last row, checked just below,
    // is one of them.
    QCOMPARE(main.size(), 53);
    QCOMPARE(main.first().caption, QStringLiteral("Истец"));
    QCOMPARE(main.last().caption, QStringLiteral("Оплата работы юриста"));
    QVERIFY(main.last().field.isEmpty());
    int courts = 0;
    QString courtsCategory;
    QStringList fields;
    // A single pass finds the category row and checks its members, so the row captioned "Судебные
    // органы" must come before the rows that name it. A member placed earlier would be compared
    // with an empty string and fail.
    for (const TJobFrm::RowInfo &r : main) {
        if (r.caption == QStringLiteral("Судебные органы"))
            courtsCategory = r.name;
        if (!r.category.isEmpty()) {
            // The category is stored as the name of the category row, not as its caption, and no
            // second category may appear among the main rows.
            QCOMPARE(r.category, courtsCategory);
            ++courts;
        }
        if (!r.field.isEmpty())
            fields << r.field;
    }
    QCOMPARE(courts, 17);
    QCOMPARE(fields.size(), 51);
    // A set drops duplicates, so an equal size proves that no field is bound to two rows.
    QCOMPARE(QSet<QString>(fields.begin(), fields.end()).size(), 51);
    // Captions the practice wrote with care.
    const auto captionOf = [&](const QString &field) {
        for (const TJobFrm::RowInfo &r : main)
            if (r.field == field)
                return r.caption;
        return QString();
    };
    // The captions and field names are compared literally. The two spaces before "апелляции", the
    // doubled brackets and the space inside "ISK_ taking" are part of the expected text, so
    // tidying them here or in the table breaks the match.
    QCOMPARE(captionOf(QStringLiteral("ISK_DateToSud")), QStringLiteral("Дата подачи  апелляции"));
    QCOMPARE(captionOf(QStringLiteral("ExecutiveList_NameOrg")),
             QStringLiteral("Наименование ПСП ((исполнительное производство))"));
    QCOMPARE(captionOf(QStringLiteral("ISK_ taking")), QStringLiteral("Принятие иска"));
    // Every field exists in the case table.
    CasesFixture fx;
    // Up to here only static tables were read; the data module is needed now because the field
    // names are looked up in the open dataset.
    fx.connect();
    for (const QString &field : fields)
        QVERIFY2(fx.dm.qJob_ex->fieldIndex(field) >= 0, qPrintable(field));

    // The rows of the second tab carry no category and repeat fields of the main tab, so the same
    // field can be edited in two places. A field added only to the extra rows fails the check
    // below.
    const QList<TJobFrm::RowInfo> extra = TJobFrm::extraRows();
    QCOMPARE(extra.size(), 18);
    QCOMPARE(extra.at(10).caption, QStringLiteral("Кабинет помощника"));
    QCOMPARE(extra.at(14).caption, QStringLiteral("Результаты подачи иска"));
    for (const TJobFrm::RowInfo &r : extra) {
        QVERIFY(r.category.isEmpty());
        QVERIFY(fields.contains(r.field));
    }
}

void TestCasesDialogs::partiesGroupedByStatus() {
    CasesFixture f;
    // Two persons and three parties: Анна is added twice, once with a typed status in lower case
    // with a trailing space. That status must not be merged with "Истец".
    const QString a = f.addClient(QStringLiteral("Анна"));
    const QString b = f.addClient(QStringLiteral("Борис"));
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.addParty(caseGuid, a, statusRespondent());
    f.addParty(caseGuid, b, statusPlaintiff());
    f.addParty(caseGuid, a, QStringLiteral("истец "));
    f.connect();
    Dialogs d(f.dm);
    QStringList rows;
    // The step only reads. The rows are copied out because the checks run after the command has
    // returned.
    ui::testing::queue<TJobFrm>([&](TJobFrm &dlg) {
        QAbstractItemModel *m = dlg.partiesGrid()->viewModel();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 0).data(Qt::AccessibleTextRole).toString();
    });
    // Three distinct statuses give three group rows, and with one row for each of the three
    // parties that makes 6. The expected order puts "истец " before "Ответчик", so it is not plain
    // code point order, in which every capital Cyrillic letter comes before the small ones.
    CaseCommands(&f.dm, &d.job).editCase();
    // One group per distinct status text, ascending; typed texts group apart.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.filter(QStringLiteral("Статус : ")),
             (QStringList{"Статус : Истец", "Статус : истец ", "Статус : Ответчик"}));
}

void TestCasesDialogs::jobFrmReopensOnLastTab() {
    CasesFixture f;
    f.addCase(QStringLiteral("1"));
    f.connect();
    Dialogs d(f.dm);
    // Both runs use the same command object and the same TJobFrm, so the tab is remembered by a
    // living form. Nothing here covers a form that is created anew.
    CaseCommands commands(&f.dm, &d.job);
    ui::testing::queue<TJobFrm>([](TJobFrm &dlg) { dlg.pages()->setCurrentIndex(1); });
    commands.editCase();
    // Starts at -1, which is no tab index the test expects, so a second step that did not run
    // cannot pass for a remembered tab.
    int shownTab = -1;
    ui::testing::queue<TJobFrm>([&](TJobFrm &dlg) { shownTab = dlg.pages()->currentIndex(); });
    commands.editCase();
    QCOMPARE(shownTab, 1);
}

void TestCasesDialogs::addCaseThroughEditor_data() {
    QTest::addColumn<QString>("button");
    // The number of cases expected in the table at the end. The fixture starts with none, so 1
    // means stored and 0 means dropped.
    QTest::addColumn<int>("cases");
    QTest::newRow("Закрыть и сохранить") << "dxBarButton1" << 1;
    QTest::newRow("Отмена") << "dxBarButton4" << 0;
    // An empty button name stands for closing the window, which must end like "Отмена".
    QTest::newRow("close box") << "" << 0;
}

// The whole path: the command, the case editor with a typed value, a party
// added through the party editor, and the editor's end.
void TestCasesDialogs::addCaseThroughEditor() {
    QFETCH(QString, button);
    QFETCH(int, cases);
    CasesFixture f;
    f.addClient(QStringLiteral("Иванов Иван"));
    f.connect();
    Dialogs d(f.dm);
    QString plaintiffShown;
    ui::testing::queue<TJobFrm>([&](TJobFrm &job) {
        typeInto(job.mainGrid(), QStringLiteral("cxDBVerticalGrid1Judge"), QStringLiteral("Петрова"));
        // Queued before the button is triggered: trigger() opens the party editor and comes back
        // only when that editor has ended.
        answerPerson(statusPlaintiff(), QStringLiteral("Иванов Иван"));
        job.action(QStringLiteral("dxBarButton2"))->trigger();
        // Read while the case editor is still open, to show that adding the plaintiff fills
        // PlaintiffName in the current record before the case is saved or dropped.
        plaintiffShown = f.dm.qJob_ex->text(QStringLiteral("PlaintiffName"));
        if (button.isEmpty())
            job.close();
        else
            job.action(button)->trigger();
    });
    CaseCommands(&f.dm, &d.job).addCase();
    QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
    QCOMPARE(plaintiffShown, QStringLiteral("Иванов Иван"));
    QCOMPARE(f.count(QStringLiteral("job_ex")), qlonglong(cases));
    QCOMPARE(f.count(QStringLiteral("job_ex"), QStringLiteral("Judge = 'Петрова' and PlaintiffName = 'Иванов Иван'")),
             qlonglong(cases));
    // The expected party count is 1 in all three data rows, also where the case is dropped. The
    // party is stored when its own editor is saved, apart from how the case editor ends.
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs"), QStringLiteral("status = 'Истец'")), 1);
}

void TestCasesDialogs::refusedValueKeepsEditorOpen_data() {
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("typed");
    // February 2024 has 29 days, so the text has the form of a date but names none.
    QTest::newRow("case: no such date") << "JobFrm"
                                        << "cxDBVerticalGrid1ISK_date"
                                        << "31.02.2024";
    QTest::newRow("case: not a number") << "JobFrm"
                                        << "cxDBVerticalGrid1ISK_Summ"
                                        << "много";
    // 1e308 still fits in a double, so this row tests the limit on the amount and not the parsing
    // of the number.
    QTest::newRow("case: amount out of range") << "JobFrm"
                                               << "cxDBVerticalGrid1ISK_Summ"
                                               << "1e308";
    QTest::newRow("task: not a time") << "TaskFrm"
                                      << "cxDBVerticalGrid1TaskTime"
                                      << "25:99";
}

// A value the field cannot take is refused with a message; "Закрыть и
// сохранить" then leaves the editor open, and closing it saves nothing.
void TestCasesDialogs::refusedValueKeepsEditorOpen() {
    QFETCH(QString, editor);
    QFETCH(QString, row);
    QFETCH(QString, typed);
    CasesFixture f;
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    const QString task = f.addTask(caseGuid);
    f.connect();
    Dialogs d(f.dm);
    bool stayedOpen = false;
    // Shared by both editors, whose save action has the same object name. Visibility is read right
    // after the trigger, inside the step, because after the command has returned the dialog is
    // closed in any case.
    auto refuse = [&](QDialog &dlg, ui::VerticalGrid *grid, QToolBar *bar) {
        typeInto(grid, row, typed);
        toolAction(bar, QStringLiteral("dxBarButton1"))->trigger();
        stayedOpen = dlg.isVisible();
    };
    if (editor == QLatin1String("JobFrm"))
        ui::testing::queue<TJobFrm>([&](TJobFrm &job) { refuse(job, job.mainGrid(), job.toolbar()); });
    else
        ui::testing::queue<TTaskFrm>([&](TTaskFrm &task) { refuse(task, task.grid(), task.toolbar()); });
    if (editor == QLatin1String("JobFrm"))
        CaseCommands(&f.dm, &d.job).editCase();
    else
        TaskCommands(&f.dm, &d.task, &d.jobList).editCaseTask();
    QVERIFY(stayedOpen);
    const QStringList shown = ui::dlg::testing::takeShownMessages();
    // Exactly one message is expected, and it must quote the typed text unchanged, so that the
    // user can see which value was refused.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(typed), qPrintable(shown.first()));
    // DateTimeEditing is read from the table, not from the dataset. Both rows start without it,
    // and it must still be null whichever editor the data row used.
    QVERIFY(f.stored(QStringLiteral("job_ex"), caseGuid, QStringLiteral("DateTimeEditing")).isNull());
    QVERIFY(f.stored(QStringLiteral("task"), task, QStringLiteral("DateTimeEditing")).isNull());
}

void TestCasesDialogs::personEditor_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("typedClient");
    QTest::addColumn<QString>("storedClient"); // the name whose GUID is stored; empty for none
    QTest::newRow("listed person") << "Ответчик"
                                   << "Сидоров"
                                   << "Сидоров";
    QTest::newRow("other letter case finds the person") << "Истец"
                                                        << "сидоров"
                                                        << "Сидоров";
    QTest::newRow("unlisted text chooses nothing") << "Истец"
                                                   << "Никто"
                                                   << "";
    QTest::newRow("typed status kept as typed") << "истец "
                                                << "Сидоров"
                                                << "Сидоров";
    QTest::newRow("empty status") << ""
                                  << ""
                                  << "";
}

void TestCasesDialogs::personEditor() {
    QFETCH(QString, status);
    QFETCH(QString, typedClient);
    QFETCH(QString, storedClient);
    CasesFixture f;
    QHash<QString, QString> guids;
    // The GUIDs are kept by name so that the data rows can give a readable name where the table
    // stores a GUID.
    for (const QString &n : {QStringLiteral("Иванов"), QStringLiteral("Сидоров")})
        guids[n] = f.addClient(n);
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.connect();
    Dialogs d(f.dm);
    QCOMPARE(d.person.size(), QSize(437, 129));
    QCOMPARE(d.person.windowTitle(), QStringLiteral("Выбор лица"));
    QCOMPARE(d.person.statusEditor()->count(), 3);
    QCOMPARE(d.person.statusEditor()->itemText(2), QStringLiteral("Третье лицо"));
    // The person box works on a model whose columns follow the fields of qClients, so a field
    // index serves as a column number.
    QCOMPARE(d.person.clientEditor()->model()->headerData(f.dm.qClients->fieldIndex(QStringLiteral("NameClient")),
                                                          Qt::Horizontal),
             QVariant(QStringLiteral("Клиент")));
    QString shownStatus;
    ui::testing::queue<TJobFrm>(
        [&](TJobFrm &dlg) {
            ui::testing::queue<TPersonFrm>([&](TPersonFrm &pf) {
                // Read before anything is typed: a new party must be offered with the plaintiff
                // status.
                shownStatus = pf.statusEditor()->currentText();
                pf.statusEditor()->setEditText(status);
                pf.clientEditor()->setEditText(typedClient);
                pf.saveAction()->trigger();
            });
            dlg.action(QStringLiteral("dxBarButton2"))->trigger();
        },
        kModalOk);
    CaseCommands(&f.dm, &d.job).editCase();
    QCOMPARE(shownStatus, statusPlaintiff());
    // The status is matched exactly, including the trailing space of "истец ". For the empty
    // status this also shows that an empty string is stored, since a null would not satisfy an SQL
    // "=" comparison.
    QCOMPARE(
        f.count(QStringLiteral("cliens_ref_jobs"), QStringLiteral("ref_job = ? and status = ?"), {caseGuid, status}),
        1);
    // No condition is needed because the count above has just found the party and the test adds no
    // other. A name that matches nobody must leave a null reference, not an empty string.
    const QVariant stored = f.db.scalar(QStringLiteral("select ref_cliens from cliens_ref_jobs"));
    if (storedClient.isEmpty())
        QVERIFY(stored.isNull());
    else
        QCOMPARE(stored, QVariant(guids.value(storedClient)));
}

void TestCasesDialogs::personEditorCloseIsCancel() {
    CasesFixture f;
    f.addClient(QStringLiteral("Иванов"));
    f.addCase(QStringLiteral("1"));
    f.connect();
    Dialogs d(f.dm);
    ui::testing::queue<TJobFrm>(
        [&](TJobFrm &dlg) {
            // A person is chosen first so that there is something to lose. Although kModalOk is
            // passed with the step, the close inside it has to decide the outcome, and no party
            // may be stored.
            ui::testing::queue<TPersonFrm>(
                [](TPersonFrm &pf) {
                    pf.clientEditor()->setCurrentIndex(0);
                    pf.close();
                },
                kModalOk);
            dlg.action(QStringLiteral("dxBarButton2"))->trigger();
        },
        kModalOk);
    CaseCommands(&f.dm, &d.job).editCase();
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs")), 0);
}

// Two clients share a name: the one chosen in the list is the party, not the
// first of that name.
void TestCasesDialogs::personEditorStoresChosenNamesake() {
    CasesFixture f;
    const QString first = f.addClient(QStringLiteral("Дубликат"));
    const QString second = f.addClient(QStringLiteral("Дубликат"));
    f.addCase(QStringLiteral("1"));
    f.connect();
    Dialogs d(f.dm);
    ui::testing::queue<TJobFrm>(
        [&](TJobFrm &dlg) {
            ui::testing::queue<TPersonFrm>([&](TPersonFrm &pf) {
                Dataset &clients = *f.dm.qClients;
                // Moves qClients to the second namesake; its row number then serves as the index
                // in the person box, which lists the clients in the same order. The text is the
                // same for both, so choosing by text could not tell them apart.
                QVERIFY(clients.locate(QStringLiteral("GUID"), second));
                pf.clientEditor()->setCurrentIndex(clients.currentRow());
                QCOMPARE(pf.clientEditor()->currentText(), QStringLiteral("Дубликат"));
                pf.saveAction()->trigger();
            });
            dlg.action(QStringLiteral("dxBarButton2"))->trigger();
        },
        kModalOk);
    CaseCommands(&f.dm, &d.job).editCase();
    QCOMPARE(f.db.scalar(QStringLiteral("select ref_cliens from cliens_ref_jobs")), QVariant(second));
    // Guards the comparison above: if the fixture gave both clients the same GUID, that check
    // would prove nothing.
    QVERIFY(first != second);
}

void TestCasesDialogs::refusedSaveKeepsEditor_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("retry"); // else the editor is closed after the refusal
    // Five commands, each once with a second save and once with a close, give ten data rows.
    for (const char *command : {"add case", "edit case", "create task", "edit task", "add party"}) {
        QTest::addRow("%s, save again", command) << QString::fromLatin1(command) << true;
        QTest::addRow("%s, close", command) << QString::fromLatin1(command) << false;
    }
}

// Another connection holds the write lock when an editor's "Закрыть и
// сохранить" is pressed: the engine's message is shown and the editor stays
// open on the values. Saving again once the lock is gone stores them; closing
// stores nothing, and no row is left in edit or insert state for a later move
// to store.
void TestCasesDialogs::refusedSaveKeepsEditor() {
    QFETCH(QString, command);
    QFETCH(bool, retry);
    CasesFixture f;
    f.addClient(QStringLiteral("Иванов"));
    const QString caseGuid = f.addCase(QStringLiteral("1"));
    f.addTask(caseGuid);
    f.connect();
    Dialogs d(f.dm);
    const QString typed = QStringLiteral("Петрова");
    bool stayedOpen = false;
    QStringList shown;
    // The lock is taken inside the step, when the editor is already open, because opening it for a
    // new case stores a row and would itself be refused. The messages are taken before the lock is
    // released, so that anything shown by the second save or the close is left over for the later
    // check that nothing more appeared.
    auto refuseThenEnd = [&](QDialog &dlg, QAction *save, const std::function<void()> &fill) {
        f.lock();
        fill();
        save->trigger();
        stayedOpen = dlg.isVisible();
        shown = ui::dlg::testing::takeShownMessages();
        f.unlock();
        if (retry)
            save->trigger();
        else
            dlg.close();
    };
    // These helpers only queue a step; each is called just before the command that opens its
    // editor.
    auto answerJob = [&] {
        ui::testing::queue<TJobFrm>([&](TJobFrm &job) {
            refuseThenEnd(job, job.action(QStringLiteral("dxBarButton1")),
                          [&] { typeInto(job.mainGrid(), QStringLiteral("cxDBVerticalGrid1Judge"), typed); });
        });
    };
    auto answerTask = [&] {
        ui::testing::queue<TTaskFrm>([&](TTaskFrm &task) {
            refuseThenEnd(task, toolAction(task.toolbar(), QStringLiteral("dxBarButton1")),
                          [&] { typeInto(task.grid(), QStringLiteral("cxDBVerticalGrid1TaskType"), typed); });
        });
    };
    CaseCommands cases(&f.dm, &d.job);
    TaskCommands tasks(&f.dm, &d.task, &d.jobList);
    QString table = QStringLiteral("job_ex");
    QString stored = QStringLiteral("Judge = ?");
    QString storedValue = typed;
    // Despite its name this is the row count expected at the end. The fixture holds one case and
    // one task, so editing leaves 1, while adding gives 2 after a successful retry and 1 again
    // when the new row is dropped. The party table starts empty, hence 1 or 0 there.
    qlonglong rowsBefore = 1;
    if (command == QLatin1String("add case")) {
        answerJob();
        cases.addCase();
        rowsBefore = retry ? 2 : 1; // the case is stored when the editor opens
    } else if (command == QLatin1String("edit case")) {
        answerJob();
        cases.editCase();
    } else if (command == QLatin1String("create task")) {
        answerTask();
        tasks.createForCase();
        table = QStringLiteral("task");
        stored = QStringLiteral("TaskType = ?");
        rowsBefore = retry ? 2 : 1;
    } else if (command == QLatin1String("edit task")) {
        answerTask();
        tasks.editCaseTask();
        table = QStringLiteral("task");
        stored = QStringLiteral("TaskType = ?");
    } else {
        // Here it is the nested party editor that is refused and then ended; the case editor
        // around it is simply closed afterwards.
        ui::testing::queue<TJobFrm>([&](TJobFrm &dlg) {
            ui::testing::queue<TPersonFrm>([&](TPersonFrm &pf) {
                refuseThenEnd(pf, pf.saveAction(), [&] { pf.clientEditor()->setCurrentIndex(0); });
            });
            dlg.action(QStringLiteral("dxBarButton2"))->trigger();
            dlg.close();
        });
        cases.editCase();
        table = QStringLiteral("cliens_ref_jobs");
        // A party has no typed text to look for, so it is recognised by the case it belongs to.
        stored = QStringLiteral("ref_job = ?");
        storedValue = caseGuid;
        rowsBefore = retry ? 1 : 0;
    }
    QVERIFY(stayedOpen);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(QStringLiteral("занята")), qPrintable(shown.first()));
    QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
    QCOMPARE(f.count(table), rowsBefore);
    // The row count alone would miss an edit that was lost or stored by mistake, so the typed
    // value is looked up as well: one match after the retry, none after the close.
    QCOMPARE(f.count(table, stored, {storedValue}), retry ? 1 : 0);
    // All four datasets are checked whichever command ran, so an edit left open in a related
    // dataset is noticed too.
    for (Dataset *ds : {f.dm.qJob_ex, f.dm.qJobTask, f.dm.qTask, f.dm.qPerson})
        QVERIFY2(!ds->isEditing(), qPrintable(ds->name()));
}

void TestCasesDialogs::deletePartyButton() {
    CasesFixture f;
    const QString client = f.addClient(QStringLiteral("Иванов"));
    // One case without parties and one with a single party; the locate calls below choose which of
    // them editCase() opens.
    const QString empty = f.addCase(QStringLiteral("1"));
    const QString withParty = f.addCase(QStringLiteral("2"));
    f.addParty(withParty, client, statusPlaintiff());
    f.connect();
    Dialogs d(f.dm);
    // An empty list: the standard error box, nothing deleted.
    QVERIFY(f.dm.qJob_ex->locate(QStringLiteral("GUID"), empty));
    ui::testing::queue<TJobFrm>([](TJobFrm &dlg) { dlg.action(QStringLiteral("dxBarButton3"))->trigger(); }, kModalOk);
    CaseCommands(&f.dm, &d.job).editCase();
    QCOMPARE(ui::dlg::testing::takeShownMessages(),
             QStringList{QStringLiteral("Cannot perform this operation on an empty dataset")});
    // A locked file: the engine's message in a plain box, the party kept.
    QVERIFY(f.dm.qJob_ex->locate(QStringLiteral("GUID"), withParty));
    // The lock covers just the button press, so opening and ending the case editor are not
    // affected by it.
    ui::testing::queue<TJobFrm>([&](TJobFrm &dlg) {
        f.lock();
        dlg.action(QStringLiteral("dxBarButton3"))->trigger();
        f.unlock();
    });
    CaseCommands(&f.dm, &d.job).editCase();
    const QStringList shown = ui::dlg::testing::takeShownMessages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(QStringLiteral("занята")), qPrintable(shown.first()));
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs")), 1);
    // And deleted when the file is free.
    ui::testing::queue<TJobFrm>([&](TJobFrm &dlg) { dlg.action(QStringLiteral("dxBarButton3"))->trigger(); });
    // No locate is needed: the case with the party is still the current row from the run before.
    // Deleting it must empty both the table and the open qPerson dataset, without a refresh by the
    // test.
    CaseCommands(&f.dm, &d.job).editCase();
    QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
    QCOMPARE(f.count(QStringLiteral("cliens_ref_jobs")), 0);
    QCOMPARE(f.dm.qPerson->rowCount(), 0);
}

void TestCasesDialogs::taskFrmLayout() {
    // Built without a data module, like the case editor in jobFrmLayout(). The leading space in "
    // Результат" is part of the caption.
    TTaskFrm f;
    QCOMPARE(f.windowTitle(), QStringLiteral("Задача"));
    QCOMPARE(f.size(), QSize(441, 268));
    QCOMPARE(toolbarTexts(f.toolbar()), (QStringList{"Закрыть и сохранить", "Отмена"}));
    QCOMPARE(f.resultCaption()->text(), QStringLiteral(" Результат"));
    QVERIFY(f.resultCaption()->font().bold());
    QCOMPARE(f.resultCaption()->font().pixelSize(), 13);
    QCOMPARE(f.resultCaption()->parentWidget()->height(), 35);
    QCOMPARE(f.grid()->height(), 92);
    QCOMPARE(f.memo()->objectName(), QStringLiteral("cxDBMemo1"));
}

// The task commands through the task editor and the case picker.
void TestCasesDialogs::taskCommandsThroughEditor() {
    CasesFixture f;
    // The steps below build on each other: one task is created, bound to this case, edited,
    // unbound and deleted, so their order cannot be changed.
    const QString caseGuid = f.addCase(QStringLiteral("А-1"));
    f.connect();
    Dialogs d(f.dm);
    TaskCommands commands(&f.dm, &d.task, &d.jobList);

    // A free task with a typed result and mark.
    ui::testing::queue<TTaskFrm>([&](TTaskFrm &t) {
        typeInto(t.grid(), QStringLiteral("cxDBVerticalGrid1TaskType"), QStringLiteral("Позвонить"));
        typeInto(t.grid(), QStringLiteral("cxDBVerticalGrid1TaskComplite"), QStringLiteral("сделано"));
        t.memo()->setPlainText(QStringLiteral("Договорились о встрече"));
        toolAction(t.toolbar(), QStringLiteral("dxBarButton1"))->trigger();
    });
    commands.createFree();
    // One task editor serves two datasets. A free task is edited through qTask, a task of the
    // current case through qJobTask, and the command has to rebind the form each time.
    QCOMPARE(d.task.boundDataset(), f.dm.qTask);
    QCOMPARE(f.count(QStringLiteral("task"), QStringLiteral("TaskType = 'Позвонить' and TaskComplite = 'сделано' and "
                                                            "TaskResult = 'Договорились о встрече' and Job_fer = ''")),
             1);
    // A free task has an empty Job_fer, which is shown as " Нет"; a GUID in it is shown as "
    // Есть". Both texts begin with a space.
    QCOMPARE(bindingText(f.dm.qTask->value(QStringLiteral("Job_fer"))), QStringLiteral(" Нет"));

    // Bound to the case picked with "ОК".
    QCOMPARE(d.jobList.size(), QSize(428, 269));
    // Written as code points because Cyrillic О and К look the same as the Latin letters, and a
    // Latin "OK" must not pass.
    QCOMPARE(d.jobList.okButton()->text(), QString::fromUtf16(u"\u041e\u041a"));
    ui::testing::queue<TJobListFrm>([](TJobListFrm &dlg) { dlg.okButton()->click(); });
    commands.bind();
    QCOMPARE(d.jobList.JobGUID, caseGuid);
    QCOMPARE(bindingText(f.dm.qTask->value(QStringLiteral("Job_fer"))), QStringLiteral(" Есть"));

    // The case's list shows it once read again; the editor follows the
    // command's dataset, and "Отмена" keeps the row.
    f.dm.qJob_ex->refresh();
    // The new binding reaches the task list of the case only after qJob_ex has been refreshed; the
    // count of 1 shows that the editor below has a task to open.
    QCOMPARE(f.dm.qJobTask->rowCount(), 1);
    QString memoShown;
    ui::testing::queue<TTaskFrm>(
        [&](TTaskFrm &t) {
            // Taken before the memo is overwritten, to show that the form has loaded the record of
            // the newly bound dataset. The text "другое" must then be gone after "Отмена".
            memoShown = t.memo()->toPlainText();
            t.memo()->setPlainText(QStringLiteral("другое"));
            toolAction(t.toolbar(), QStringLiteral("dxBarButton2"))->trigger();
        },
        kModalOk);
    commands.editCaseTask();
    QCOMPARE(d.task.boundDataset(), f.dm.qJobTask);
    QCOMPARE(memoShown, QStringLiteral("Договорились о встрече"));
    QCOMPARE(f.count(QStringLiteral("task"), QStringLiteral("TaskResult = 'Договорились о встрече'")), 1);

    // qTask is read again before the check, so the text reflects what unbind() left in the table.
    commands.unbind();
    f.dm.qTask->refresh();
    QCOMPARE(bindingText(f.dm.qTask->value(QStringLiteral("Job_fer"))), QStringLiteral(" Нет"));
    commands.deleteTask();
    QCOMPARE(f.count(QStringLiteral("task")), 0);
}

void TestCasesDialogs::jobListPicker() {
    CasesFixture f;
    f.addCase(QStringLiteral("А-1"));
    const QString second = f.addCase(QStringLiteral("А-2"));
    // An empty case GUID makes this a free task, the only one, so bind() has it as its current
    // row.
    const QString task = f.addTask(QStringLiteral(""));
    f.connect();
    Dialogs d(f.dm);
    QCOMPARE(d.jobList.windowTitle(), QStringLiteral("Список дел"));
    QCOMPARE(d.jobList.grid()->visibleColumns().size(), 4);
    // A double click on the second case picks it.
    ui::testing::queue<TJobListFrm>([](TJobListFrm &p) {
        // Index (1, 1) is the second row, А-2. Choosing the second case shows that the picker
        // returns the row selected and not simply the first. The grid's signal is emitted directly
        // in place of real mouse events.
        QTableView *view = p.grid()->tableView();
        view->setCurrentIndex(view->model()->index(1, 1));
        emit p.grid()->doubleClicked();
    });
    TaskCommands(&f.dm, &d.task, &d.jobList).bind();
    QCOMPARE(f.stored(QStringLiteral("task"), task, QStringLiteral("Job_fer")), QVariant(second));
    // Closing the picker cancels the binding.
    ui::testing::queue<TJobListFrm>([](TJobListFrm &dlg) { dlg.close(); }, kModalOk);
    TaskCommands(&f.dm, &d.task, &d.jobList).bind();
    // Cancelling must also take qTask out of edit state; otherwise a later move could store a
    // half-made change.
    QCOMPARE(f.dm.qTask->state(), DsState::Browse);
}

void TestCasesDialogs::jobListOkOnEmptyList() {
    CasesFixture f;
    const QString task = f.addTask(QStringLiteral(""));
    f.connect();
    Dialogs d(f.dm);
    bool stayedOpen = false;
    // With no case to pick, "ОК" must show the error and not accept the dialog. The result code is
    // read inside the step, before the dialog is ended from outside.
    ui::testing::queue<TJobListFrm>([&](TJobListFrm &p) {
        p.okButton()->click();
        stayedOpen = p.result() != kModalOk;
    });
    TaskCommands(&f.dm, &d.task, &d.jobList).bind();
    QVERIFY(stayedOpen);
    QCOMPARE(ui::dlg::testing::takeShownMessages(),
             QStringList{QStringLiteral("Cannot perform this operation on an empty dataset")});
    // The task must be as free as before: Job_fer is still the empty string it was created with,
    // and no edit is left open.
    QCOMPARE(f.stored(QStringLiteral("task"), task, QStringLiteral("Job_fer")), QVariant(QStringLiteral("")));
    QCOMPARE(f.dm.qTask->state(), DsState::Browse);
}

// Supplies main() with an application object, which the widgets need. The test class is declared
// in this source file, so its moc output has to be included here, after the class.
QTEST_MAIN(TestCasesDialogs)
#include "test_casesdialogs.moc"
