/*
 * Signs people of four roles in to one practice database on a test server and checks what each of
 * them can see, change and save. initTestCase() sets up the server, the database and the people
 * once; startAs() then runs the program as one of them, and cleanup() takes its forms down again.
 * The tests work through the program's own actions and forms, while m_admin reads the stored rows
 * past them. A dialog is answered by a step queued before the call that opens it, and
 * pendingSteps() at 0 afterwards shows that the step ran. The database, the registry file and the
 * copies folder outlive a test, so changes that would disturb later tests are undone.
 */
#include "app/application.h"
#include "app/forms.h"
#include "backup/backupcommands.h"
#include "backup/core/backupcopy.h"
#include "bills/billsfeature.h"
#include "bills/billspage.h"
#include "bills/frmbill.h"
#include "cases/casesfeature.h"
#include "cases/casespage.h"
#include "data/datamodule.h"
#include "data/people.h"
#include "deadlines/core/deadlinetasks.h"
#include "deadlines/deadlinesfeature.h"
#include "deadlines/deadlinespage.h"
#include "deadlines/frmprodcalendar.h"
#include "deadlines/reminderservice.h"
#include "documents/documentspanel.h"
#include "payments/frmlawyer.h"
#include "payments/frmpayment.h"
#include "payments/paymentsfeature.h"
#include "payments/paymentspage.h"
#include "people/frmusers.h"
#include "people/signin.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "shell/mainwindow.h"
#include "support/pgserver.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace vd;

// What each person of the practice meets in the program signed in to a
// server: the copy at exit, a lawyer's bills and payments, the commands a
// role cannot use, a second workstation's changes, and the reminders.
class TestRolesWork : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Set as the backup folder in initTestCase() and kept for the whole run, so a copy made in one
    // test or data row is still there in the next.
    QTemporaryDir m_copies;
    // Declared ahead of m_admin, so it is destroyed after it: the connection closes while its
    // server still exists.
    std::unique_ptr<vdtest::PgServer> m_server;
    // Names the server's own user; uriOf() derives a person's URI from it, while startAs() hands
    // it to the program as it is and leaves the person to the sign-in dialog.
    QString m_uri;
    QString m_lawyerGuid; // anna's lawyer record
    QString m_lawyerName;
    // The second name in alphabetical order, used as the value a lawyer signed in as anna must not
    // be able to save.
    QString m_otherLawyer;
    // Stays open through all the tests as the server's own user, so its counts cover rows of every
    // lawyer and give the totals that a role's narrower view is compared with.
    Database m_admin;

    // One password serves all the people added in initTestCase(), both in the sign-in dialog and
    // for the second workstation's direct connection.
    static QString password() { return QStringLiteral("pass-1234"); }
    TMainFrm *main() { return forms().MainFrm; }
    TDM &dm() { return *forms().DM; }

    void writeRegistry(const QLatin1String &name, const QString &value) {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(name, value);
    }
    // Starts the program and signs in. The database, the last login and the dialog's answer all
    // have to be in place before createForms(), which does not return until the sign-in is over. A
    // failed check in here leaves only this helper: the calling test goes on to its next line.
    void startAs(const QString &login) {
        writeRegistry(registrykeys::kDatabasePath, m_uri);
        signin::storeLastLogin(login);
        ui::testing::queue<SignInDialog>([](SignInDialog &d) {
            d.passwordEdit->setText(password());
            d.signInButton->click();
        });
        QVERIFY(createForms(m_home.path() + QLatin1Char('/')));
        // A step still pending would mean that the program started without asking for the
        // password.
        QCOMPARE(ui::testing::pendingSteps(), 0);
        main()->beforeFirstShow();
        main()->show();
        QVERIFY(QTest::qWaitForWindowExposed(main()));
    }
    qlonglong count(const QString &sql, const QVariantList &params = {}) {
        return m_admin.scalar(sql, params).toLongLong();
    }
    // Tells whether a page is closed to the person signed in. It switches the program to that page
    // and leaves it there, then looks at which widget the stack shows, so a caller also changes
    // what is on screen.
    bool denied(Page page) {
        main()->setActivePage(page);
        auto *stack = qobject_cast<QStackedWidget *>(main()->deniedPanel()->parentWidget());
        return stack && stack->currentWidget() == main()->deniedPanel();
    }
    // The URI a person's own workstation connects with.
    QString uriOf(const QString &login) const {
        // QString::replace() changes the string it is called on, hence the copy. The "@" belongs
        // to the match so that only the user part is exchanged: with a user "abc", "abc@" becomes
        // "gleb@", while "abc" elsewhere in the URI stays.
        QString uri = m_uri;
        return uri.replace(vdtest::PgServer::user() + QLatin1Char('@'), login + QLatin1Char('@'));
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("Vendrake"));
        // Comes before the first writeRegistry(), so that the settings written here go to a file
        // in the temporary folder.
        Registry::setFileForTesting(m_home.filePath(QStringLiteral("registry.ini")));
        m_server = std::make_unique<vdtest::PgServer>();
        // A server that did not start ends the run here: when initTestCase() fails, Qt Test runs
        // none of the test functions.
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
        m_uri = m_server->createPracticeDatabase(QStringLiteral("roles"), QDate::currentDate());
        m_admin.open(m_uri);
        {
            // Read and closed before the people are added: an open statement
            // keeps its transaction on a server.
            Statement st(m_admin,
                         QStringLiteral("select \"GUID\", \"NameLawyer\" from \"lawyers\" order by \"NameLawyer\""));
            // Two lawyers are needed: the first becomes anna's, the second stands for somebody
            // else's. With fewer, setup fails here and not later in a puzzling comparison.
            QVERIFY(st.step());
            m_lawyerGuid = st.text(0);
            m_lawyerName = st.text(1);
            QVERIFY(st.step());
            m_otherLawyer = st.text(1);
        }
        // The lawyer's GUID ties a login to a lawyer record. It is given for anna alone; the other
        // three keep the empty default.
        auto add = [&](const QString &login, people::Role role, const QString &lawyer = {}) {
            people::Person p;
            p.login = login;
            p.fullName = login + QStringLiteral(" Тестовая");
            p.role = role;
            p.lawyerGuid = lawyer;
            people::add(m_admin, p, password());
        };
        add(QStringLiteral("gleb"), people::Role::Head);
        add(QStringLiteral("anna"), people::Role::Lawyer, m_lawyerGuid);
        add(QStringLiteral("berta"), people::Role::Accountant);
        add(QStringLiteral("vera"), people::Role::Assistant);
        // Written once for all tests, since neither init() nor cleanup() clears the registry file.
        writeRegistry(registrykeys::kBackupFolder, m_copies.path());
    }
    void init() {
        ui::dlg::testing::reset();
        // Set after the reset, so that the setting holds whatever the reset clears.
        ui::dlg::testing::setAutoAnswer(true);
        ui::testing::reset();
    }
    void cleanup() {
        // Qt Test calls cleanup() after a failed test too, so a program left running by an early
        // return does not reach the next startAs().
        destroyForms();
        ui::dlg::testing::reset();
        ui::testing::reset();
    }

    // The copy at the end of a run is the Руководитель's: anyone else quits
    // with no message and no copy tried (the server would refuse them a
    // dump); the Руководитель's quit makes one.
    void exitCopyByRole_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("copies");
        QTest::newRow("lawyer") << "anna" << false;
        QTest::newRow("accountant") << "berta" << false;
        QTest::newRow("assistant") << "vera" << false;
        // Has to stay the last row. The copies folder is not emptied between rows, and a dump made
        // earlier would be found by the rows that expect none.
        QTest::newRow("head") << "gleb" << true;
    }
    void exitCopyByRole() {
        QFETCH(QString, login);
        QFETCH(bool, copies);
        // The registry file is shared by the rows, so the record of the last copy is blanked to
        // give each sign-in the same starting point.
        writeRegistry(registrykeys::kBackupLastTime, QString());
        writeRegistry(registrykeys::kBackupLastMark, QString());
        startAs(login);
        // Drops whatever was shown during the start, so that the list taken below holds only what
        // copyOnExit() says.
        ui::dlg::testing::takeShownMessages();
        QVERIFY(guarded(main(), [&] { backupui::copyOnExit(main(), dm(), forms().settings); }));
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
        QCOMPARE(!backup::listCopies(m_copies.path(), backup::CopyKind::ServerDump).empty(), copies);
    }

    // A Юрист's bills: their lawyer's, each with its lawyer in the grid; a
    // new bill is theirs and its editor offers no other lawyer.
    void lawyersBills() {
        const qlonglong mine =
            count(QStringLiteral("select count(*) from \"bills\" where \"Lawyer\" = ?"), {m_lawyerName});
        // The numbers prove something only if the lawyer has some bills and others have some too;
        // otherwise an unfiltered or an empty grid could pass.
        QVERIFY(mine > 0 && mine < count(QStringLiteral("select count(*) from \"bills\"")));
        startAs(QStringLiteral("anna"));
        QVERIFY(!denied(Page::Bills));
        QCOMPARE(qlonglong(dm().qBill->rowCount()), mine);
        ui::DataGrid *grid = forms().Bills->page()->grid();
        const ui::GridColumn *lawyer = grid->column(QStringLiteral("BillsGridViewLawyer"));
        QVERIFY(lawyer && grid->isColumnVisible(lawyer->name));
        QCOMPARE(lawyer->caption, QStringLiteral("Юрист"));

        // Queued ahead of the trigger because the editor is answered while the action is still
        // running. The checks inside look at the new bill before anything is typed into it.
        ui::testing::queue<TBillFrm>([&](TBillFrm &f) {
            QCOMPARE(dm().qBill->value(QStringLiteral("Lawyer")).toString(), m_lawyerName);
            QCOMPARE(f.lawyerItems(), QStringList{m_lawyerName});
            dm().qBill->setValue(QStringLiteral("BillSubject"), QStringLiteral("Счёт юриста"));
            dm().qBill->setValue(QStringLiteral("BillSumma"), 5000.0);
            f.saveAndClose();
        });
        forms().Bills->page()->action(QStringLiteral("BillAdd"))->trigger();
        QCOMPARE(ui::testing::pendingSteps(), 0);
        QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
        // Reads the lawyer back through m_admin, which shows what was stored and not what the
        // program's dataset holds.
        QCOMPARE(m_admin
                     .scalar(QStringLiteral("select \"Lawyer\" from \"bills\" where \"BillSubject\" = ?"),
                             {QStringLiteral("Счёт юриста")})
                     .toString(),
                 m_lawyerName);
        // The new bill shows up in the lawyer's own filtered list as well, one row more than at
        // the start.
        QCOMPARE(qlonglong(dm().qBill->rowCount()), mine + 1);
        // The later tests use the same database, so the extra bill is removed.
        m_admin.exec(QStringLiteral("delete from \"bills\" where \"BillSubject\" = 'Счёт юриста'"));
    }

    // A Юрист's new payment starts with their lawyer, the picker offers no
    // other, another lawyer is refused naming the field, and the ledger's
    // filter lists their lawyer alone.
    void lawyersPayment() {
        startAs(QStringLiteral("anna"));
        QListWidget *filter = forms().Payments->paymentsPage()->lawyerList();
        QCOMPARE(filter->count(), 1);
        QCOMPARE(filter->item(0)->text(), m_lawyerName);
        const qlonglong before = count(QStringLiteral("select count(*) from \"main\""));
        ui::testing::queue<TPaymentFrm>([&](TPaymentFrm &f) {
            QCOMPARE(dm().qMain->value(QStringLiteral("Lawyer")).toString(), m_lawyerName);
            // Queued from inside the payment editor's step, just before the button that opens the
            // picker. The two dialogs nest, and so do their steps.
            ui::testing::queue<TLawyerFrm>([&](TLawyerFrm &picker) {
                QCOMPARE(picker.grid()->viewModel()->rowCount(), 1);
                QCOMPARE(dm().qLawyers->value(QStringLiteral("NameLawyer")).toString(), m_lawyerName);
                picker.dxBarButton2Click();
            });
            f.cxDBVerticalGrid1LawyerEditPropertiesButtonClick();
            // "Сохранить и закрыть" as the toolbar runs it.
            QAction *save = f.toolbar()->findChild<QAction *>(QStringLiteral("dxBarButton1"));
            QVERIFY(save);
            // Written straight to the dataset, because the picker does not offer this lawyer. That
            // is how the save comes to meet a value it must refuse.
            dm().qMain->setValue(QStringLiteral("Lawyer"), m_otherLawyer);
            dm().qMain->setValue(QStringLiteral("SummaPayment"), 700.0);
            save->trigger();
            const QStringList refused = ui::dlg::testing::takeShownMessages();
            QCOMPARE(refused.size(), 1);
            QVERIFY2(refused[0].contains(QStringLiteral("«Юрист»")) && refused[0].contains(m_lawyerName),
                     qPrintable(refused[0]));
            // After the refusal the record is still being edited, so correcting the lawyer and
            // saving again completes the same payment.
            QVERIFY(dm().qMain->isEditing());
            dm().qMain->setValue(QStringLiteral("Lawyer"), m_lawyerName);
            save->trigger();
        });
        main()->action(QStringLiteral("dxBarButton10"))->trigger();
        QCOMPARE(ui::testing::pendingSteps(), 0);
        const QStringList after = ui::dlg::testing::takeShownMessages();
        QVERIFY2(after.isEmpty(), qPrintable(after.join(QLatin1Char('\n'))));
        // One row more, not two: the refused save stored nothing and the second one stored the
        // payment. The sum of 700 then identifies the row to delete.
        QCOMPARE(count(QStringLiteral("select count(*) from \"main\"")), before + 1);
        m_admin.exec(QStringLiteral("delete from \"main\" where \"SummaPayment\" = 700 and \"Lawyer\" = ?"),
                     {m_lawyerName});
    }

    // Commands a role cannot use are off before any work is done, and what
    // the server refuses is said in its own words.
    void commandsByRole_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("addDocuments");
        QTest::addColumn<bool>("importCalendar");
        // Documents are closed to the accountant alone, and the calendar import is open to the
        // head alone, so the four rows cover three different combinations.
        QTest::newRow("head") << "gleb" << true << true;
        QTest::newRow("lawyer") << "anna" << true << false;
        QTest::newRow("accountant") << "berta" << false << false;
        QTest::newRow("assistant") << "vera" << true << false;
    }
    void commandsByRole() {
        QFETCH(QString, login);
        QFETCH(bool, addDocuments);
        QFETCH(bool, importCalendar);
        startAs(login);
        DocumentsPanel *documents = forms().Cases->casesPage()->documentsPanel();
        QCOMPARE(documents->action(QStringLiteral("documentAdd"))->isEnabled(), addDocuments);
        QCOMPARE(documents->action(QStringLiteral("documentDelete"))->isEnabled(), addDocuments);
        // Set inside the step and checked after the trigger, so the test cannot pass without the
        // calendar window having opened.
        bool shown = false;
        ui::testing::queue<TProdCalendarFrm>([&](TProdCalendarFrm &f) {
            shown = true;
            QCOMPARE(f.importButton()->isEnabled(), importCalendar);
            f.reject();
        });
        main()->action(QStringLiteral("ProductionCalendar"))->trigger();
        QVERIFY(shown);

        // The rest concerns the window of users, which is opened here only as the head.
        if (login != QLatin1String("gleb"))
            return;
        // The head's own row: neither "Отключить" nor "Роль…"; the server's
        // refusal, met past them, is its own reason.
        ui::testing::queue<TUsersFrm>([&](TUsersFrm &w) {
            for (int r = 0; r < w.grid->rowCount(); ++r) {
                // The buttons follow the current row, so each row is made current before they are
                // read. For gleb's own row both must be off, for the other three people on.
                w.grid->setCurrentCell(r, 0);
                const bool self = w.current()->login == login;
                QCOMPARE(w.activeButton->isEnabled(), !self);
                QCOMPARE(w.roleButton->isEnabled(), !self);
            }
            w.closeButton->click();
        });
        main()->action(QStringLiteral("usersAction"))->trigger();
        QCOMPARE(ui::testing::pendingSteps(), 0);
        // Calls the function behind the disabled button directly, so the refusal comes from the
        // server and its exact text can be checked.
        QVERIFY(!guarded(main(), [&] { people::setActive(dm().Con(), login, false); }));
        const QStringList refused = ui::dlg::testing::takeShownMessages();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0], QStringLiteral("Недостаточно прав: себя отключить нельзя"));
    }

    // Another workstation adds a deadline on a case of this Юрист: the open
    // "Сроки" and the reminders' count follow without a command. The head
    // demotes the Юрист: the payments leave the screen at once.
    void anotherWorkstation() {
        startAs(QStringLiteral("anna"));
        DeadlinesPage *page = forms().Deadlines->page();
        main()->setActivePage(Page::Deadlines);
        // Started before the counts below are taken, since they are the base that the later
        // comparisons add one to.
        forms().Deadlines->startReminders();
        ReminderService *reminders = forms().Deadlines->reminders();
        const int deadlines = page->deadlinesTable()->rowCount();
        const int due = reminders->due().size();

        // Ordered by GUID so that the same case is picked on each run over the same data.
        const QString caseGuid = m_admin
                                     .scalar(QStringLiteral("select \"GUID\" from \"job_ex\" where \"Lawyer\" = ? "
                                                            "order by \"GUID\" limit 1"),
                                             {m_lawyerName})
                                     .toString();
        QVERIFY(!caseGuid.isEmpty());
        // A second data module in the same process plays the other workstation. It has its own
        // connection as gleb, and takes its password and URI before DataModuleCreate(), so no
        // sign-in dialog is needed.
        TDM other;
        other.Con().setPassword(password());
        other.setDatabasePath(uriOf(QStringLiteral("gleb")));
        other.DataModuleCreate();
        deadlines::DeadlinePlan plan;
        plan.caseGuid = caseGuid;
        plan.caption = QStringLiteral("Срок со второго места");
        plan.reckoning.event = QDate::currentDate().addDays(-10);
        plan.reckoning.start = plan.reckoning.event;
        // Today as the last day makes the task due at once. The one plan therefore has to raise
        // both the table of deadlines and the reminders' count by one.
        plan.reckoning.lastDay = QDate::currentDate();
        deadlines::createDeadlineTasks(other.Con(), plan);
        // The change arrives from another connection, so the check is repeated while events are
        // processed, until it holds or times out.
        QTRY_COMPARE(page->deadlinesTable()->rowCount(), deadlines + 1);
        QTRY_COMPARE(reminders->due().size(), due + 1);
        QCOMPARE(page->dueTable()->rowCount(), reminders->due().size());

        // Besides checking access, this makes the payments the active page, so the change of role
        // below happens while they are on screen.
        QVERIFY(!denied(Page::Payments));
        QVERIFY(dm().qMain->isActive());
        // An assistant has no lawyer record, hence the empty GUID. The program signed in as anna
        // is told nothing by the test and has to notice by itself.
        people::setRole(other.Con(), QStringLiteral("anna"), people::Role::Assistant, QString());
        QTRY_VERIFY(!dm().qMain->isActive());
        QVERIFY(denied(Page::Payments));
        QVERIFY(main()->personPanel()->text().contains(QStringLiteral("Помощник")));
        QVERIFY(!main()->action(QStringLiteral("dxBarButton10"))->isEnabled());
        // A read the server refuses wrote nothing, and is not said to have.
        QVERIFY(!guarded(main(), [&] { dm().Con().scalar(QStringLiteral("select count(*) from \"main\"")); }));
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("Недостаточно прав")) &&
                     !shown[0].contains(QStringLiteral("ничего не записано")),
                 qPrintable(shown[0]));
        // Restores the role and the lawyer record, because the next test signs in as anna again
        // and expects a lawyer.
        people::setRole(other.Con(), QStringLiteral("anna"), people::Role::Lawyer, m_lawyerGuid);
    }

    // Each person is reminded of their own: a Бухгалтер of nothing, a Юрист
    // of their lawyer's cases; the count and the list of "Сроки" agree, and
    // "Сроки" names each case's lawyer.
    void remindersOfEachPerson() {
        startAs(QStringLiteral("berta"));
        forms().Deadlines->startReminders();
        QVERIFY(forms().Deadlines->reminders()->due().isEmpty());
        QCOMPARE(forms().Deadlines->reminders()->statusButton()->text(),
                 QStringLiteral("Сроков на сегодня и завтра нет"));
        // The accountant's program has to be gone before startAs() creates the forms a second time
        // within one test.
        destroyForms();

        startAs(QStringLiteral("anna"));
        forms().Deadlines->startReminders();
        ReminderService *reminders = forms().Deadlines->reminders();
        // Kept in a list of its own, so that the table opened by the click can be compared with
        // what was counted before it.
        const QList<deadlines::DueTask> due = reminders->due();
        QVERIFY(!due.isEmpty());
        for (const deadlines::DueTask &t : due)
            QVERIFY2(t.lawyer.isEmpty() || t.lawyer == m_lawyerName, qPrintable(t.lawyer));
        // A click on the count opens "Сроки", which lists what was counted.
        reminders->statusButton()->click();
        QCOMPARE(main()->activePage(), Page::Deadlines);
        DeadlinesPage *page = forms().Deadlines->page();
        QVERIFY(page->mineOnly()->isChecked());
        QCOMPARE(page->dueTable()->rowCount(), due.size());
        // Pins the column number that the loop below reads the lawyers from.
        QCOMPARE(page->deadlinesTable()->horizontalHeaderItem(4)->text(), QStringLiteral("Юрист"));
        // A deadline without a lawyer is accepted too, as in the list of reminders above; only
        // another lawyer's name is an error.
        for (int r = 0; r < page->deadlinesTable()->rowCount(); ++r) {
            const QString lawyer = page->deadlinesTable()->item(r, 4)->text();
            QVERIFY2(lawyer.isEmpty() || lawyer == m_lawyerName, qPrintable(lawyer));
        }
        // Everyone's: more rows, other lawyers named.
        const int mine = page->deadlinesTable()->rowCount() + page->casesTable()->rowCount();
        page->mineOnly()->setChecked(false);
        // The two tables are added up, so it is enough for either of them to grow once the filter
        // is off.
        QVERIFY(page->deadlinesTable()->rowCount() + page->casesTable()->rowCount() > mine);
    }
};

// Supplies main() with a QApplication and runs the private slots in the order of their
// declaration, which the changes and restores above depend on.
QTEST_MAIN(TestRolesWork)
#include "test_roleswork.moc"
