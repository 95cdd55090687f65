#include "app/application.h"
#include "app/forms.h"
#include "bills/billsfeature.h"
#include "bills/billspage.h"
#include "data/datamodule.h"
#include "data/people.h"
#include "payments/lawyerspage.h"
#include "payments/paymentsfeature.h"
#include "payments/paymentspage.h"
#include "people/frmusers.h"
#include "people/peoplefeature.h"
#include "people/signin.h"
#include "platform/registry.h"
#include "platform/registrykeys.h"
#include "shell/mainwindow.h"
#include "support/pgserver.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"
#include "widgets/serverdialogs.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

using namespace vd;

// The program signed in to a server database as each role of the practice:
// what its pages show, which commands it offers, what the server refuses
// through the program's own commands, a role changed while signed in, the
// people window and a person's own password.
class TestRightsWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<vdtest::PgServer> m_server;
    QString m_uri;
    QString m_lawyerGuid;  // anna's lawyer record
    QString m_lawyerName;  // its name, as payments name their lawyer
    QString m_otherLawyer; // another lawyer's name
    Database m_admin;

    static QString password() { return QStringLiteral("pass-1234"); }
    TMainFrm *main() { return forms().MainFrm; }
    TDM &dm() { return *forms().DM; }

    void writeRegistry(const QLatin1String &name, const QString &value) {
        Registry reg;
        reg.openKey(Registry::kProgramKey, true);
        reg.writeString(name, value);
    }
    // Starts the program as the person, answering the sign-in.
    void startAs(const QString &login, const QString &pw = password()) {
        writeRegistry(registrykeys::kDatabasePath, m_uri);
        signin::storeLastLogin(login);
        ui::testing::queue<SignInDialog>([pw](SignInDialog &d) {
            d.passwordEdit->setText(pw);
            d.signInButton->click();
        });
        QVERIFY(createForms(m_home.path() + QLatin1Char('/')));
        QCOMPARE(ui::testing::pendingSteps(), 0);
    }
    qlonglong count(const QString &sql, const QVariantList &params = {}) {
        return m_admin.scalar(sql, params).toLongLong();
    }
    bool enabled(const char *action) { return main()->action(QString::fromLatin1(action))->isEnabled(); }
    bool denied(Page page) {
        main()->setActivePage(page);
        auto *stack = qobject_cast<QStackedWidget *>(main()->deniedPanel()->parentWidget());
        return stack && stack->currentWidget() == main()->deniedPanel();
    }

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("Vendrake"));
        Registry::setFileForTesting(m_home.filePath(QStringLiteral("registry.ini")));
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
        m_uri = m_server->createPracticeDatabase(QStringLiteral("rights"), QDate(2026, 12, 1));
        m_admin.open(m_uri);
        Statement st(m_admin,
                     QStringLiteral("select \"GUID\", \"NameLawyer\" from \"lawyers\" order by \"NameLawyer\""));
        QVERIFY(st.step());
        m_lawyerGuid = st.text(0);
        m_lawyerName = st.text(1);
        QVERIFY(st.step());
        m_otherLawyer = st.text(1);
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
        add(QStringLiteral("dima"), people::Role::Lawyer, m_lawyerGuid);
    }
    void init() {
        ui::dlg::testing::reset();
        ui::dlg::testing::setAutoAnswer(true);
        ui::testing::reset();
    }
    void cleanup() {
        destroyForms();
        ui::dlg::testing::reset();
        ui::testing::reset();
    }

    // Each role in the program: the status bar names the person and role,
    // pages without the right show "Недостаточно прав", commands without it
    // are disabled, and a write past a disabled command is refused by the
    // server with one message, nothing written.
    void roles_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("payments");
        QTest::addColumn<bool>("writeCases");
        QTest::addColumn<bool>("writeLawyers");
        QTest::addColumn<bool>("manage");
        QTest::newRow("head") << "gleb"
                              << "Руководитель" << true << true << true << true;
        QTest::newRow("lawyer") << "anna"
                                << "Юрист" << true << true << false << false;
        QTest::newRow("accountant") << "berta"
                                    << "Бухгалтер" << true << false << false << false;
        QTest::newRow("assistant") << "vera"
                                   << "Помощник" << false << true << false << false;
    }
    void roles() {
        QFETCH(QString, login);
        QFETCH(QString, role);
        QFETCH(bool, payments);
        QFETCH(bool, writeCases);
        QFETCH(bool, writeLawyers);
        QFETCH(bool, manage);
        startAs(login);
        // Then as the program goes on: the pages' gate, then the window shown
        // (its first show reads the ledger where the role may).
        main()->beforeFirstShow();
        main()->show();
        QVERIFY(QTest::qWaitForWindowExposed(main()));
        const QStringList atStart = ui::dlg::testing::takeShownMessages();
        QVERIFY2(atStart.isEmpty(), qPrintable(atStart.join(QLatin1Char('\n'))));
        const QString panel = main()->personPanel()->text();
        QVERIFY2(panel.contains(login) && panel.contains(role), qPrintable(panel));
        QCOMPARE(denied(Page::Payments), !payments);
        QCOMPARE(denied(Page::Bills), !payments);
        QVERIFY(!denied(Page::Clients));
        QVERIFY(!denied(Page::Cases));
        for (const char *a : {"dxBarButton10", "dxBarButton22", "dxBarButton11"})
            QCOMPARE(enabled(a), payments);
        QCOMPARE(main()->findChild<QAction *>(QStringLiteral("ReportsMenuItem"))->isEnabled(), payments);
        QCOMPARE(forms().Bills->page()->action(QStringLiteral("BillAdd"))->isEnabled(), payments);
        for (const char *a : {"dxBarButton9", "dxBarButton17", "dxBarButton7"})
            QCOMPARE(enabled(a), writeCases);
        for (const char *a : {"backupNowAction", "restoreAction", "usersAction"})
            QCOMPARE(enabled(a), manage);
        QVERIFY(enabled("changePasswordAction"));
        QVERIFY(!enabled("dxBarSubItem10")); // the payments password gives way to the role
        QCOMPARE(forms().Payments->lawyersPage()->grid()->isReadOnly(), !writeLawyers);
        QCOMPARE(dm().qMain->isActive(), payments);

        // The rows the person reads through the program: a lawyer only
        // those of their lawyer record.
        if (payments) {
            const qlonglong all = count(QStringLiteral("select count(*) from \"main\""));
            const qlonglong mine =
                count(QStringLiteral("select count(*) from \"main\" where \"Lawyer\" = ?"), {m_lawyerName});
            QVERIFY(mine > 0 && mine < all);
            const qlonglong seen = dm().Con().scalar(QStringLiteral("select count(*) from \"main\"")).toLongLong();
            QCOMPARE(seen, login == QLatin1String("anna") ? mine : all);
        }

        // Past the disabled commands, the server refuses: one clear message,
        // nothing written.
        const qlonglong cases = count(QStringLiteral("select count(*) from \"job_ex\""));
        const bool caseStored = guarded(main(), [&] {
            dm().qJob_ex->insert();
            dm().qJob_ex->setValue(QStringLiteral("JudgementName"), QStringLiteral("Проба прав"));
            dm().qJob_ex->post();
        });
        if (dm().qJob_ex->state() != DsState::Browse)
            dm().qJob_ex->cancel();
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QCOMPARE(caseStored, writeCases);
        QCOMPARE(count(QStringLiteral("select count(*) from \"job_ex\"")), cases + (writeCases ? 1 : 0));
        if (!writeCases) {
            QCOMPARE(shown.size(), 1);
            QVERIFY2(shown[0].startsWith(QStringLiteral("Недостаточно прав")), qPrintable(shown[0]));
        }
        if (writeCases)
            m_admin.exec(QStringLiteral("delete from \"job_ex\" where \"JudgementName\" = 'Проба прав'"));

        // A lawyer cannot write a payment of another lawyer.
        if (login == QLatin1String("anna")) {
            const qlonglong before = count(QStringLiteral("select count(*) from \"main\""));
            QVERIFY(!guarded(main(), [&] {
                dm().qMain->insert();
                dm().qMain->setValue(QStringLiteral("Lawyer"), m_otherLawyer);
                dm().qMain->setValue(QStringLiteral("SummaPayment"), 100.0);
                dm().qMain->post();
            }));
            dm().qMain->cancel();
            const QStringList refused = ui::dlg::testing::takeShownMessages();
            QCOMPARE(refused.size(), 1);
            QVERIFY2(refused[0].startsWith(QStringLiteral("Недостаточно прав")), qPrintable(refused[0]));
            QCOMPARE(count(QStringLiteral("select count(*) from \"main\"")), before);
        }
    }

    // The head changes a lawyer's role while the lawyer is signed in: the
    // lawyer's next payment command is refused by the server, the message
    // names the new role, nothing is written, and the payments page now
    // shows "Недостаточно прав".
    void roleChangedWhileSignedIn() {
        startAs(QStringLiteral("dima"));
        QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
        QVERIFY(!denied(Page::Payments));
        people::setRole(m_admin, QStringLiteral("dima"), people::Role::Assistant, QString());
        const qlonglong before = count(QStringLiteral("select count(*) from \"main\""));
        QVERIFY(!guarded(main(), [&] {
            dm().qMain->insert();
            dm().qMain->setValue(QStringLiteral("Lawyer"), m_lawyerName);
            dm().qMain->setValue(QStringLiteral("SummaPayment"), 100.0);
            dm().qMain->post();
        }));
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith(QStringLiteral("Недостаточно прав")) &&
                     shown[0].contains(QStringLiteral("Помощник")),
                 qPrintable(shown[0]));
        QCOMPARE(count(QStringLiteral("select count(*) from \"main\"")), before);
        QVERIFY(denied(Page::Payments));
        QVERIFY(!enabled("dxBarButton10"));
        QVERIFY(main()->personPanel()->text().contains(QStringLiteral("Помощник")));
        people::setRole(m_admin, QStringLiteral("dima"), people::Role::Lawyer, m_lawyerGuid);
    }

    // "Пользователи": the head adds a person, changes the role, turns the
    // sign-in off and on and sets a new password; each is what the server
    // then holds, and what the person meets at sign-in.
    void usersWindow() {
        startAs(QStringLiteral("gleb"));
        QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
        ui::testing::queue<TUsersFrm>([&](TUsersFrm &w) {
            QVERIFY(w.people().size() >= 5);
            // Add: the password twice must match and be long enough; a
            // lawyer needs a lawyer record.
            ui::testing::queue<PersonDialog>([&](PersonDialog &d) {
                d.login->setText(QStringLiteral("zoya"));
                d.fullName->setText(QStringLiteral("Зоя Новая"));
                d.role->setCurrentIndex(d.role->findData(people::roleKey(people::Role::Lawyer)));
                d.password1->setText(QStringLiteral("short"));
                d.password2->setText(QStringLiteral("short"));
                d.okButton->click();
                QVERIFY(d.problem->text().contains(QStringLiteral("не короче")));
                d.password1->setText(QStringLiteral("zoya-pass-1"));
                d.password2->setText(QStringLiteral("zoya-pass-2"));
                d.okButton->click();
                QVERIFY(d.problem->text().contains(QStringLiteral("не совпадают")));
                d.password2->setText(QStringLiteral("zoya-pass-1"));
                d.okButton->click();
                QVERIFY(d.problem->text().contains(QStringLiteral("юриста")));
                d.lawyer->setCurrentIndex(d.lawyer->findData(m_lawyerGuid));
                d.okButton->click();
            });
            w.addButton->click();
            QVERIFY(w.current() && w.current()->login == QLatin1String("zoya"));
            QCOMPARE(w.current()->role, people::Role::Lawyer);
            QCOMPARE(w.current()->lawyerGuid, m_lawyerGuid);
            // Role: an accountant has no lawyer record.
            ui::testing::queue<PersonDialog>([](PersonDialog &d) {
                QVERIFY(d.login->isReadOnly());
                d.role->setCurrentIndex(d.role->findData(people::roleKey(people::Role::Accountant)));
                QVERIFY(!d.lawyer->isEnabled());
                d.okButton->click();
            });
            w.roleButton->click();
            QCOMPARE(w.current()->role, people::Role::Accountant);
            QVERIFY(w.current()->lawyerGuid.isEmpty());
            // Off, then a new password.
            ui::dlg::testing::queueMessageAnswer(QMessageBox::Yes);
            w.activeButton->click();
            QVERIFY(!w.current()->active);
            QCOMPARE(w.activeButton->text(), QStringLiteral("Включить"));
            ui::testing::queue<PasswordDialog>([](PasswordDialog &d) {
                d.password1->setText(QStringLiteral("zoya-new-pass"));
                d.password2->setText(QStringLiteral("zoya-new-pass"));
                d.okButton->click();
            });
            w.passwordButton->click();
            w.closeButton->click();
        });
        main()->action(QStringLiteral("usersAction"))->trigger();
        QCOMPARE(ui::testing::pendingSteps(), 0);
        ui::dlg::testing::takeShownMessages();

        // The disabled person is told so at sign-in; enabled, the new
        // password lets her in.
        signin::storeLastLogin(QStringLiteral("zoya"));
        QString reason;
        ui::testing::queue<SignInDialog>([&](SignInDialog &d) {
            d.passwordEdit->setText(QStringLiteral("zoya-new-pass"));
            d.signInButton->click();
            reason = d.reason->text();
            d.quitButton->click();
        });
        QVERIFY(!signin::signIn(nullptr, m_uri));
        QVERIFY2(reason.contains(QStringLiteral("отключён")), qPrintable(reason));
        people::setActive(m_admin, QStringLiteral("zoya"), true);
        ui::testing::queue<SignInDialog>([&](SignInDialog &d) {
            d.passwordEdit->setText(QStringLiteral("zoya-new-pass"));
            d.signInButton->click();
        });
        const std::optional<SignedIn> who = signin::signIn(nullptr, m_uri);
        QVERIFY(who && who->login == QLatin1String("zoya"));
    }

    // A person who is not the head cannot open "Пользователи", and the
    // server refuses the people's list to them anyway.
    void usersWindowIsTheHeads() {
        startAs(QStringLiteral("berta"));
        QVERIFY(!enabled("usersAction"));
        QVERIFY(!guarded(main(), [&] { forms().People->usersClick(); }));
        QCOMPARE(ui::dlg::testing::takeShownMessages().size(), 1);
        QVERIFY(!guarded(main(), [&] { people::list(dm().Con()); }));
        QCOMPARE(ui::dlg::testing::takeShownMessages().size(), 1);
    }

    // "Сменить пароль…": the current password is checked by the server; the
    // new one is asked twice and lets the person in next time.
    void changeOwnPassword() {
        startAs(QStringLiteral("vera"));
        ui::testing::queue<PasswordDialog>([](PasswordDialog &d) {
            d.currentPassword->setText(QStringLiteral("not-my-password"));
            d.password1->setText(QStringLiteral("vera-new-pass"));
            d.password2->setText(QStringLiteral("vera-new-pass"));
            d.okButton->click();
            QVERIFY(d.problem->text().contains(QStringLiteral("Текущий пароль неверен")));
            d.currentPassword->setText(password());
            d.okButton->click();
        });
        main()->action(QStringLiteral("changePasswordAction"))->trigger();
        QCOMPARE(ui::testing::pendingSteps(), 0);
        QCOMPARE(dm().Con().password(), QStringLiteral("vera-new-pass"));
        Database again;
        again.setPassword(QStringLiteral("vera-new-pass"));
        again.open(dm().Con().path());
        QCOMPARE(again.scalar(QStringLiteral("select session_user")).toString(), QStringLiteral("vera"));
        people::setPassword(m_admin, QStringLiteral("vera"), password());
    }

    // The head disables a Юрист who is signed in. The lawyer's next command
    // (the payment filter) is refused once, with one message; their
    // payments leave the screen; the sign-in offers to sign in again (as
    // someone else: the lawyer's own sign-in is now refused) or to quit,
    // which closes the window. The program neither hangs nor crashes on
    // the refusals it meets while it reads the person again.
    void personDisabledWhileSignedIn_data() {
        QTest::addColumn<bool>("quit");
        QTest::newRow("quit") << true;
        QTest::newRow("sign in as another person") << false;
    }
    void personDisabledWhileSignedIn() {
        QFETCH(bool, quit);
        startAs(QStringLiteral("dima"));
        main()->show();
        PaymentsPage *page = forms().Payments->paymentsPage();
        // The rows the payments grid shows.
        const auto shownRows = [page] {
            const Dataset *d = page->grid()->dataset();
            return d && d->isActive() ? d->rowCount() : 0;
        };
        QVERIFY(guarded(main(), [&] { page->RadioButton1Click(); }));
        QVERIFY(shownRows() > 0);
        QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
        people::setActive(m_admin, QStringLiteral("dima"), false);

        bool asked = false;
        ui::testing::queue<SignInDialog>([&](SignInDialog &d) {
            asked = true;
            // The data is off the screen while the question is asked.
            QCOMPARE(shownRows(), 0);
            QVERIFY(!dm().qMain->isActive());
            if (quit) {
                d.quitButton->click();
                return;
            }
            d.user->setText(QStringLiteral("gleb"));
            d.passwordEdit->setText(password());
            d.signInButton->click();
        });
        QVERIFY(!guarded(main(), [&] { page->RadioButton1Click(); }));
        const QStringList shown = ui::dlg::testing::takeShownMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("отключён")), qPrintable(shown[0]));
        QTRY_VERIFY(asked);
        QCOMPARE(ui::testing::pendingSteps(), 0);
        QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
        if (quit) {
            QVERIFY(!main()->isVisible());
        } else {
            QVERIFY(main()->isVisible());
            QVERIFY(dm().person());
            QCOMPARE(dm().person()->login, QStringLiteral("gleb"));
            QVERIFY(main()->personPanel()->text().contains(QStringLiteral("Руководитель")));
            QVERIFY(guarded(main(), [&] { page->RadioButton1Click(); }));
            QVERIFY(shownRows() > 0);
        }
        people::setActive(m_admin, QStringLiteral("dima"), true);
    }

    // The server ends the session of a signed-in person: the status bar
    // counts down to the next try, the program signs in again by itself as
    // the same person, says so, and a payment another workstation commits
    // then reaches the grid's footer sum.
    void lostConnectionInTheStatusBar() {
        startAs(QStringLiteral("gleb"));
        main()->show();
        dm().setRetryPauses(1000, 2000);
        PaymentsPage *page = forms().Payments->paymentsPage();
        QVERIFY(guarded(main(), [&] { page->RadioButton1Click(); }));
        const int pid = dm().Con().scalar(QStringLiteral("select pg_backend_pid()")).toInt();
        QVERIFY(m_admin.scalar(QStringLiteral("select pg_terminate_backend(?)"), {pid}).toBool());
        QTRY_VERIFY(main()->statusBar()->currentMessage().startsWith(
            QStringLiteral("Нет связи с сервером — повторная попытка через ")));
        QTRY_COMPARE_WITH_TIMEOUT(main()->statusBar()->currentMessage(),
                                  QStringLiteral("Связь с сервером восстановлена"), 15000);
        QCOMPARE(dm().person()->login, QStringLiteral("gleb"));
        const double before = page->grid()->footerSum();
        m_admin.exec(QStringLiteral("INSERT INTO \"main\" (\"GUID\", \"Lawyer\", \"SummaPayment\", \"DatePayment\") "
                                    "VALUES (?, ?, 1234.5, ?)"),
                     {newRecordGuid(), m_lawyerName, QDate::currentDate()});
        QTRY_COMPARE(page->grid()->footerSum(), before + 1234.5);
        QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
    }

    // The server is down when the program starts: one message with
    // "Повторить" (not the sign-in's question for a password, nor an error
    // box per page); once the server is up, "Повторить" leads on to the
    // sign-in and the program opens with its data.
    void serverDownAtStart() {
        QVERIFY2(m_server->stop(), qPrintable(m_server->error()));
        writeRegistry(registrykeys::kDatabasePath, m_uri);
        signin::storeLastLogin(QStringLiteral("gleb"));
        int asked = 0;
        QString text;
        ui::testing::queue<ui::ConnectionLostDialog>([&](ui::ConnectionLostDialog &d) {
            ++asked;
            text = d.message->text();
            QVERIFY2(m_server->start(), qPrintable(m_server->error()));
            d.retryButton->click();
        });
        ui::testing::queue<SignInDialog>([](SignInDialog &d) {
            d.passwordEdit->setText(password());
            d.signInButton->click();
        });
        QVERIFY(createForms(m_home.path() + QLatin1Char('/')));
        QCOMPARE(ui::testing::pendingSteps(), 0);
        QCOMPARE(asked, 1);
        QVERIFY2(text.startsWith(QStringLiteral("Нет связи с сервером базы данных.")), qPrintable(text));
        QVERIFY(ui::dlg::testing::takeShownMessages().isEmpty());
        QVERIFY(dm().isConnected());
        QCOMPARE(dm().person()->login, QStringLiteral("gleb"));
    }

    // Quitting the sign-in ends the run: nothing is opened.
    void quitAtSignIn() {
        writeRegistry(registrykeys::kDatabasePath, m_uri);
        signin::storeLastLogin(QStringLiteral("anna"));
        ui::testing::queue<SignInDialog>([](SignInDialog &d) { d.quitButton->click(); });
        QVERIFY(!createForms(m_home.path() + QLatin1Char('/')));
        QVERIFY(!forms().DM->isConnected());
    }
};

QTEST_MAIN(TestRightsWindow)
#include "test_rightswindow.moc"
