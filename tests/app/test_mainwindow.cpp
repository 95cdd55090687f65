/*
 * Drives the whole program through its main window and checks pages, prompts, messages and written
 * files. Before each test init() makes a new demo database and clears the stored settings; the
 * test then builds the forms, mostly through start(), and cleanup() takes them down before the
 * database goes. Answers to modal windows and file choosers are queued before the action that
 * opens them, because the triggering call does not return until the window has closed. Tests
 * change data directly through the raw database connection when the program must notice it only by
 * reading again.
 */
#include "app/application.h"
#include "app/forms.h"
#include "backup/frmrestore.h"
#include "bills/billsfeature.h"
#include "bills/billspage.h"
#include "bills/requisitespage.h"
#include "cases/alltaskspage.h"
#include "cases/casesfeature.h"
#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/storage.h"
#include "deadlines/frmdeadline.h"
#include "payments/core/password.h"
#include "payments/frmlawyer.h"
#include "payments/frmpassword.h"
#include "payments/lawyerspage.h"
#include "payments/passwordanswer.h"
#include "payments/paymentsfeature.h"
#include "payments/paymentspage.h"
#include "platform/desktop.h"
#include "platform/registry.h"
#include "shell/core/layoutstore.h"
#include "shell/keyboardpanel.h"
#include "shell/mainwindow.h"
#include "widgets/frmhistory.h"
#include "widgets/gridexport.h"
#include "widgets/guard.h"
#include "widgets/modaldialog.h"

#include "export/readback.h"
#include "reports/reportwindow.h"
#include "shell/frmabout.h"
#include "shell/frmsettings.h"
#include "support/testdb.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/gridprinter.h"
#include <QAccessible>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

using namespace vd;

namespace {

// The prompts the password window was shown with since the last check.
QStringList askedPrompts;

// Items of a menu as "caption|hint|objectName", separators as "--".
QStringList describe(const QList<QAction *> &actions) {
    // Gives "caption|hint" for a plain item, "[caption]" for one that opens a submenu and "--" for
    // a separator. A submenu's own items are not followed, so each submenu needs a row of its own
    // in the test data. Both texts go into one arg() call, so a percent sign inside a caption is
    // not taken for a placeholder.
    QStringList out;
    for (QAction *a : actions) {
        if (a->isSeparator())
            out << QStringLiteral("--");
        else if (a->menu())
            out << QStringLiteral("[%1]").arg(a->text());
        else
            out << QStringLiteral("%1|%2").arg(a->text(), a->statusTip());
    }
    return out;
}

} // namespace

// The window is reached through main() on each use and never kept in a field, because some tests
// destroy the forms and build them again halfway. The database and the home directory stay the
// same across such a restart, which is what lets a test see what the program stored.
class TestMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::TempDb> m_db;
    // Lives as long as the test object, not just one test, so files left in it would reach the
    // next test if init() did not delete them.
    QTemporaryDir m_home;

    TMainFrm *main() { return forms().MainFrm; }
    void start(bool withPassword = false);

private slots:
    // Qt Test calls init() and cleanup() around every test function, and around every data row of
    // those that have a _data partner. Each row therefore starts with a new database and new
    // forms. It finds the tests as private slots, so a new one must be declared here to run.
    void init();
    void cleanup();
    void menusInOrder_data();
    void menusInOrder();
    void menuBarAndShortcuts();
    void toolbarAndIcons();
    void pageChangeEvent_data();
    void pageChangeEvent();
    void passwordRefusalKeepsPageAndTicks();
    void moneyBehindThePassword_data();
    void moneyBehindThePassword();
    void billsPageLikeTheOthers_data();
    void billsPageLikeTheOthers();
    void tabStripWaitsForTheAnswer_data();
    void tabStripWaitsForTheAnswer();
    void passwordAtStartup();
    void viewSwitches();
    void hintsShowInStatusBar();
    void layoutRoundTrip();
    void firstStartFitsTheScreen();
    void helpAndWebSite();
    void panelSideAndWidth();
    void lawyerEditsRebuildFilterList();
    void failingReReadKeepsPage();
    void accessibilityTree();
    void taskListPdf();
    void aboutBox();
    void missingDatabaseStartsWithEmptyLists();
    void startupReadsTheLedgerOnce();
    void exportAndReportsFromMenus();
    void settingsSharedWithTheCommands();
};

// Clears whatever an earlier test may have left queued or recorded, and prepares the surroundings
// without building any form. The forms are left to the test because the settings they start from,
// such as the password or the database path, have to be stored first.
void TestMainWindow::init() {
    ui::dlg::testing::reset();
    ui::dlg::testing::setAutoAnswer(true);
    ui::testing::reset();
    askedPrompts.clear();
    Registry::setFileForTesting(m_home.filePath(QStringLiteral("registry.ini")));
    // Removes the password, database path and window layout of the previous test. A leftover
    // "pass" would bring up the prompt in tests that start without one, and a leftover layout
    // would spoil firstStartFitsTheScreen().
    QFile::remove(m_home.filePath(QStringLiteral("registry.ini")));
    QFile::remove(m_home.filePath(QStringLiteral("PropertiesStore.ini")));
    // Files and addresses the program opens are noted, to be read back with takeOpened().
    desktop::testing::setRecording(true);
    m_db = std::make_unique<vdtest::TempDb>(vdtest::TempDb::Demo);
}

// Stores the settings and then builds the forms, in that order, since the forms start from the
// stored values. It only creates them: showing the window, or running beforeFirstShow() and with
// it the password prompt, is up to the test. A test may call it again after destroyForms() to play
// a second run over the same stored files.
void TestMainWindow::start(bool withPassword) {
    // Drops earlier messages, so that a later check of the shown messages concerns this run alone.
    ui::dlg::testing::takeShownMessages();
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    reg.writeString(QStringLiteral("BDPath"), m_db->path());
    // Without a password nothing is written, and init() has removed any older value.
    if (withPassword)
        reg.writeString(QStringLiteral("pass"), QStringLiteral("секрет"));
    createForms(m_home.path() + QLatin1Char('/'));
}

// The forms go first, while the database they work on and the test's settings file are still in
// place; destroying the window also stores its layout. Qt Test calls this after a failed check
// too, so a test need not tidy up before it returns early.
void TestMainWindow::cleanup() {
    destroyForms();
    m_db.reset();
    ui::dlg::testing::reset();
    ui::testing::reset();
    askedPrompts.clear();
    desktop::testing::setRecording(false);
    Registry::setFileForTesting(QString());
}

// "menu" holds an object name, not a caption, so the pop-up menus that hang outside the menu bar
// are checked in the same way as the others. A pop-up may differ from the menu it resembles: the
// cases pop-up has the first four items of "CaseMenu" but not "Проверить конфликты".
void TestMainWindow::menusInOrder_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("Файл") << "FileMenu"
                          << QStringList{"Добавить платеж|Добавить платеж",
                                         "Изменить платеж|Изменить платеж",
                                         "Удалить платеж|Удалить платеж",
                                         "Копировать платеж|Копировать платеж",
                                         "--",
                                         "[Печать]",
                                         "Экспорт…|Экспорт таблицы в Excel или CSV",
                                         "--",
                                         "Выход|Выход"};
    QTest::newRow("Печать") << "dxBarSubItem11Menu"
                            << QStringList{"Список платежей...|Список платежей", "Список задач...|Список задач",
                                           "Список счетов...|Список счетов..."};
    QTest::newRow("Вид") << "ViewMenu"
                         << QStringList{"Сменить положение панели фильтраций|Сменить положение панели фильтра",
                                        "--",
                                        "[Панель инструментов]",
                                        "Показывать закладки|Показывать закладки",
                                        "--",
                                        "Статусная строка|Статусная строка"};
    QTest::newRow("Перейти") << "GoMenu"
                             << QStringList{"Сводная оплата|Сводная оплата",
                                            "Юристы|Юристы",
                                            "Клиенты и контакты|Клиенты и контакты",
                                            "Дела и задачи|Дела и задачи",
                                            "Все задачи|Все задачи",
                                            "Счета|Счета",
                                            "Сроки|Сроки"};
    QTest::newRow("Дело") << "CaseMenu"
                          << QStringList{"Добавить дело|Добавить дело", "Редактировать дело|Редактировать дело",
                                         "Удалить дело|Удалить дело",
                                         "Рассчитать срок…|Рассчитать процессуальный срок и создать задачи по делу",
                                         "Проверить конфликты|Проверить конфликты"};
    QTest::newRow("Задачи") << "TaskMenu"
                            << QStringList{"Создать задачу|Создать задачу", "Удалить задачу|Удалить задачу", "--",
                                           "Отправить в календарь Microsoft Outlook|Отправить в календарь Microsoft "
                                           "Outlook"};
    QTest::newRow("Отчёты") << "ReportsMenu"
                            << QStringList{"Выручка по юристам|Выручка по юристам",
                                           "Выручка по клиентам|Выручка по клиентам", "Задолженность|Задолженность"};
    QTest::newRow("Сервис") << "ServiceMenu"
                            << QStringList{"[Пароль]",
                                           "Сменить пароль…|Сменить свой пароль входа на сервер",
                                           "Пользователи|Пользователи, их роли и пароли",
                                           "--",
                                           "Сохранить позиции|Сохранить позиции",
                                           "[Резервная копия]",
                                           "Производственный календарь…|Производственный календарь…",
                                           "Настройки|Настройки"};
    QTest::newRow("Резервная копия") << "backupMenu"
                                     << QStringList{"Создать сейчас|Создать и проверить резервную копию базы данных",
                                                    "Восстановить…|Восстановить базу данных из резервной копии"};
    QTest::newRow("Пароль") << "dxBarSubItem10Menu"
                            << QStringList{"Установить пароль|Установить пароль", "Удалить пароль|Удалить пароль"};
    QTest::newRow("Помощь") << "HelpMenu"
                            << QStringList{"Справка|Справка", "--", "Сайт программы|Сайт программы", "--",
                                           "О программе|О программе"};
    QTest::newRow("payments pop-up") << "dxBarPopupMenu2"
                                     << QStringList{"Добавить платеж|Добавить платеж",
                                                    "Изменить платеж|Изменить платеж", "Удалить платеж|Удалить платеж",
                                                    "Копировать платеж|Копировать платеж"};
    QTest::newRow("cases pop-up") << "dxBarPopupMenu1"
                                  << QStringList{"Добавить дело|Добавить дело", "Редактировать дело|Редактировать дело",
                                                 "Удалить дело|Удалить дело",
                                                 "Рассчитать срок…|Рассчитать процессуальный срок и создать задачи по "
                                                 "делу"};
    QTest::newRow("case tasks pop-up")
        << "BPM_TaskDetail"
        << QStringList{"Создать задачу|Создать задачу", "Редактировать задачу|Редактировать задачу",
                       "Отвязать задачу от дела|Отвязать задачу от дела",
                       "Отправить в календарь Microsoft Outlook|Отправить в календарь Microsoft Outlook"};
    QTest::newRow("bills pop-up") << "BillsPopupMenu"
                                  << QStringList{"Добавить счёт|Добавить счёт",
                                                 "Изменить счёт|Изменить счёт",
                                                 "Удалить счёт|Удалить счёт",
                                                 "Копировать счёт|Копировать счёт",
                                                 "--",
                                                 "Оплата по счёту|Оплата по счёту",
                                                 "Печать счёта|Печать счёта",
                                                 "Счёт в PDF...|Счёт в PDF..."};
    QTest::newRow("all tasks pop-up") << "dxBarPopupMenu3"
                                      << QStringList{"Создать свободную задачу|Создать свободную задачу",
                                                     "Редактировать задачу|Редактировать задачу",
                                                     "Удалить задачу|Удалить задачу",
                                                     "Привязать задачу|Привязать задачу"};
}

// Compares the complete list, so an item that is missing, added, moved or given another hint fails
// the row.
void TestMainWindow::menusInOrder() {
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    start();
    QMenu *m = main()->findChild<QMenu *>(menu);
    QVERIFY2(m, qPrintable(menu));
    QCOMPARE(describe(m->actions()), items);
}

void TestMainWindow::menuBarAndShortcuts() {
    start();
    // The menu bar holds the eight menus in order.
    QStringList bar;
    for (QAction *a : main()->menuBar()->actions())
        bar << a->text();
    QCOMPARE(bar, (QStringList{"Файл", "Вид", "Перейти", "Дело", "Задачи", "Отчёты", "Сервис", "Помощь"}));
    // No item has a keyboard shortcut but the search, Ctrl+F.
    for (QAction *a : main()->findChildren<QAction *>()) {
        // The search covers all descendants of the window, so actions owned by the pages count as
        // well as those in the menus. An empty key sequence stands for no shortcut.
        const QKeySequence expected =
            a->objectName() == QLatin1String("searchAction") ? QKeySequence(Qt::CTRL | Qt::Key_F) : QKeySequence();
        QVERIFY2(a->shortcut() == expected, qPrintable(a->text()));
    }
}

void TestMainWindow::toolbarAndIcons() {
    start();
    QToolBar *tb = main()->toolbar();
    QCOMPARE(tb->windowTitle(), QStringLiteral("Меню"));
    QCOMPARE(describe(tb->actions()),
             (QStringList{"Добавить платеж|Добавить платеж", "Изменить платеж|Изменить платеж",
                          "Удалить платеж|Удалить платеж", "--", "Справка|Справка", "--", "Поиск|Поиск"}));
    // Icons are wanted beyond the toolbar's own buttons too: "dxBarButton28", which switches the
    // tab strip, is not on the toolbar, and the next check covers the printing submenu. The object
    // name doubles as the failure message.
    for (const char *name : {"dxBarButton10", "dxBarButton22", "dxBarButton11", "dxBarButton2", "dxBarButton28"})
        QVERIFY2(!main()->action(QString::fromLatin1(name))->icon().isNull(), name);
    QVERIFY(!main()->action(QStringLiteral("dxBarSubItem11"))->icon().isNull());
}

void TestMainWindow::pageChangeEvent_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("tab") << "tab";
    QTest::newRow("keyboard") << "keyboard";
    QTest::newRow("go menu") << "go";
}

// Changes from the first page to "Юристы" in each of three ways and expects the same result: one
// pageChanging signal that carries the page's index, and a fresh read of the page's data.
void TestMainWindow::pageChangeEvent() {
    QFETCH(QString, how);
    start();
    // Attached after start(), so that signals raised while the forms are built are not counted.
    QSignalSpy spy(main(), &TMainFrm::pageChanging);
    // A lawyer added behind the program's back shows after the page's re-read.
    m_db->raw().exec(QStringLiteral("insert into lawyers (GUID, NameLawyer) values ('{NEW}', 'Новый юрист')"));
    // The new row is already in the table but not yet in the dataset, so this is the old count.
    // Only a re-read can make it before + 1.
    const int before = forms().DM->qLawyers->rowCount();
    if (how == QLatin1String("tab")) {
        main()->tabBar()->setCurrentIndex(1);
    } else if (how == QLatin1String("keyboard")) {
        main()->tabBar()->setFocus();
        // The strip starts on tab 0, so one press of the right arrow lands on tab 1.
        QTest::keyClick(main()->tabBar(), Qt::Key_Right);
    } else {
        main()->action(QStringLiteral("dxBarButton24"))->trigger();
    }
    QCOMPARE(main()->activePage(), Page::Lawyers);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(forms().DM->qLawyers->rowCount(), before + 1);
    // The tab strip leaves the "Перейти" ticks as they are.
    if (how != QLatin1String("go"))
        QVERIFY(main()->action(QStringLiteral("dxBarButton23"))->isChecked());
    // Choosing the active page again raises nothing.
    main()->action(QStringLiteral("dxBarButton24"))->trigger();
    // Both ways of choosing the page that is already active are tried, the menu and the strip, and
    // the count stays at the one signal of the real change.
    main()->tabBar()->setCurrentIndex(1);
    QCOMPARE(spy.count(), 1);
}

// Refuses the payments page in several ways, then gives the password, and checks the page, the
// strip and the menu tick after each attempt.
void TestMainWindow::passwordRefusalKeepsPageAndTicks() {
    start(true);
    answerPassword(std::nullopt, &askedPrompts); // start-up prompt refused: opens on "Юристы"
    // This call raises the start-up prompt, so the answer has to be queued before it.
    main()->beforeFirstShow();
    QCOMPARE(main()->activePage(), Page::Lawyers);
    // Moves off the page that a refused start-up opens on. Otherwise staying where one was could
    // not be told from falling back to "Юристы". This page asks for no password.
    main()->tabBar()->setCurrentIndex(2);
    QCOMPARE(main()->activePage(), Page::Clients);
    // "Отмена", or a text that differs in letter case or by a trailing
    // space: the page stays. A wrong text is answered in the prompt, which
    // stays open until "Отмена".
    for (auto answer : {std::optional<QString>(), std::optional<QString>(QStringLiteral("Секрет")),
                        std::optional<QString>(QStringLiteral("секрет "))}) {
        QString saidAfterOk;
        // The handler works the prompt as a user would. With no answer it only cancels and
        // saidAfterOk stays empty; with a wrong one it presses OK, reads the label that now
        // carries the refusal, checks that the field was emptied, and then cancels. The label must
        // be read here, while the prompt is still open.
        ui::testing::queue<TPasswordFrm>([&](TPasswordFrm &d) {
            askedPrompts << d.Label1->text();
            if (answer) {
                d.Password->setText(*answer);
                d.OKBtn->click();
                saidAfterOk = d.Label1->text();
                QVERIFY(d.Password->text().isEmpty());
            }
            d.CancelBtn->click();
        });
        main()->action(QStringLiteral("dxBarButton23"))->trigger();
        QCOMPARE(saidAfterOk, answer ? password::wrongPassword() : QString());
        QCOMPARE(main()->activePage(), Page::Clients);
        QCOMPARE(main()->tabBar()->currentIndex(), 2);
        // The tick goes to the item that was chosen, even though the refused prompt left the page
        // as it was.
        QVERIFY(main()->action(QStringLiteral("dxBarButton23"))->isChecked());
    }
    // A wrong text, then the right one in the same prompt.
    ui::testing::queue<TPasswordFrm>([](TPasswordFrm &d) {
        d.Password->setText(QStringLiteral("нет"));
        d.OKBtn->click();
        d.Password->setText(QStringLiteral("секрет"));
        d.OKBtn->click();
    });
    // With the tab strip hidden the go menu still asks.
    main()->action(QStringLiteral("dxBarButton28"))->trigger();
    // The window has not been shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() tells whether the strip would appear together with its window.
    QVERIFY(!main()->tabBar()->isVisibleTo(main()));
    main()->action(QStringLiteral("dxBarButton23"))->trigger();
    QCOMPARE(main()->activePage(), Page::Payments);
    // One prompt at start-up and three in the loop make 4. The last prompt, which got the right
    // password, is not among them because its handler records nothing. The exchange also empties
    // the list.
    QCOMPARE(std::exchange(askedPrompts, {}).size(), 4);
    // Given once, the password is not asked again in this run.
    main()->action(QStringLiteral("dxBarButton25"))->trigger();
    main()->action(QStringLiteral("dxBarButton23"))->trigger();
    QCOMPARE(main()->activePage(), Page::Payments);
    // Every queued handler was used, so no expected window failed to appear.
    QCOMPARE(ui::testing::pendingSteps(), 0);
}

// Every view and command that shows or writes payments or bills asks the
// one payments password: "Отмена" shows and writes nothing; given once, it
// is not asked again in the run.
void TestMainWindow::moneyBehindThePassword_data() {
    // The value is also the key by which the test picks its action. Names that begin with "report"
    // are object names of actions; "export" and "history" rows choose the grid by their ending or
    // beginning, so "payment history" takes the payments grid and "bill history" the bills grid. A
    // new row has to fit one of these patterns or get a branch of its own.
    QTest::addColumn<QString>("what");
    QTest::newRow("bills page") << "bills page";
    QTest::newRow("Оплата по счёту") << "pay bill";
    QTest::newRow("Выручка по юристам") << "reportLawyersAction";
    QTest::newRow("Выручка по клиентам") << "reportClientsAction";
    QTest::newRow("Задолженность") << "reportDebtsAction";
    QTest::newRow("export of the payments grid") << "export payments";
    QTest::newRow("export of the bills grid") << "export bills";
    QTest::newRow("history of a payment") << "payment history";
    QTest::newRow("history of a bill") << "bill history";
    QTest::newRow("Восстановить… (replaces every payment)") << "restore";
}

// Performs the same action twice, first with the prompt cancelled and then with the right
// password. The first run must have no effect and the second must have its full effect, which
// shows that the password alone made the difference.
void TestMainWindow::moneyBehindThePassword() {
    QFETCH(QString, what);
    start(true);
    answerPassword(std::nullopt, &askedPrompts); // start-up: opens on "Юристы"
    main()->beforeFirstShow();
    main()->FormShow(); // the first show runs the payment filter, which binds the payments grid
    // Forgets the start-up prompt, so that the counts below cover only the prompts raised by the
    // guarded action.
    askedPrompts.clear();
    QTemporaryDir dir;
    const QString exported = dir.filePath(QStringLiteral("out.csv"));
    const qlonglong payments = m_db->scalar(QStringLiteral("select count(*) from main")).toLongLong();
    // Runs the view or command; true when it showed or wrote what it guards.
    const auto run = [&]() -> bool {
        if (what == QLatin1String("bills page")) {
            main()->action(QStringLiteral("GoBills"))->trigger();
            return main()->activePage() == Page::Bills;
        }
        if (what == QLatin1String("pay bill")) {
            bool pickerShown = false;
            ui::testing::queue<TLawyerFrm>([&](TLawyerFrm &) { pickerShown = true; });
            forms().Bills->page()->action(QStringLiteral("BillPay"))->trigger();
            // An unused handler would stay in the queue, where the next window of that type would
            // take it and the final check for pending steps would fail. The same is done for the
            // restore and history windows.
            if (!pickerShown)
                ui::testing::reset();
            return pickerShown;
        }
        if (what == QLatin1String("restore")) {
            bool listShown = false;
            // Closes the list of copies without choosing one, so reaching the window is enough and
            // the database is not replaced.
            ui::testing::queue<TRestoreFrm>([&](TRestoreFrm &d) {
                listShown = true;
                d.reject();
            });
            main()->findChild<QAction *>(QStringLiteral("restoreAction"))->trigger();
            if (!listShown)
                ui::testing::reset();
            return listShown;
        }
        if (what.startsWith(QLatin1String("report"))) {
            main()->findChild<QAction *>(what)->trigger();
            // The refused run must leave no report window at all, so any window found here was
            // opened by this run or, for the second run, after the password was given.
            return !main()->findChildren<reports::ReportWindow *>().isEmpty();
        }
        if (what.startsWith(QLatin1String("export"))) {
            // The grid is handed over directly because the menu's export takes the grid of the
            // current page, and the page has to remain "Юристы" for the check after the refused
            // run.
            ui::DataGrid *grid = what.endsWith(QLatin1String("payments")) ? forms().Payments->paymentsPage()->grid()
                                                                          : forms().Bills->page()->grid();
            ui::dlg::testing::queueFileAnswer(exported);
            guarded(main(), [&] { ui::exportGrid(grid, main()); });
            // After a refusal the queued file name is still unused, and it must not answer a later
            // chooser. The reset is followed by the automatic answers again, as in init().
            ui::dlg::testing::reset();
            ui::dlg::testing::setAutoAnswer(true);
            return QFile::exists(exported);
        }
        ui::DataGrid *grid = what.startsWith(QLatin1String("payment")) ? forms().Payments->paymentsPage()->grid()
                                                                       : forms().Bills->page()->grid();
        bool historyShown = false;
        ui::testing::queue<THistoryFrm>([&](THistoryFrm &) { historyShown = true; });
        guarded(main(), [&] { showRowHistory(*grid); });
        if (!historyShown)
            ui::testing::reset();
        return historyShown;
    };
    answerPassword(std::nullopt, &askedPrompts);
    QVERIFY(!run());
    // Exactly one prompt, with the plain request as its text. The exchange empties the list, so
    // the count after the second run starts from zero.
    QCOMPARE(std::exchange(askedPrompts, {}), QStringList{QStringLiteral("Введите пароль")});
    QCOMPARE(main()->activePage(), Page::Lawyers);
    QVERIFY(main()->findChildren<reports::ReportWindow *>().isEmpty());
    // A refused action must leave the number of payments as it was.
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from main")).toLongLong(), payments);
    answerPassword(QStringLiteral("секрет"), &askedPrompts);
    QVERIFY(run());
    QCOMPARE(askedPrompts.size(), 1);
    // Once given, the others ask nothing more in this run.
    main()->findChild<QAction *>(QStringLiteral("reportDebtsAction"))->trigger();
    QVERIFY(!main()->findChildren<reports::ReportWindow *>().isEmpty());
    // Opens the payments page, a further guarded view, and the count of prompts stays at the
    // single one that was answered.
    QVERIFY(main()->setActivePage(Page::Payments));
    QCOMPARE(askedPrompts.size(), 1);
    QCOMPARE(ui::testing::pendingSteps(), 0);
}

void TestMainWindow::billsPageLikeTheOthers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("password");
    QTest::newRow("tab, no password") << "tab" << false;
    QTest::newRow("go menu, password set") << "go" << true;
    QTest::newRow("keyboard from the all-tasks page, password set") << "keyboard" << true;
}

// Opens the bills page by tab, menu or keyboard and expects the behaviour pageChangeEvent() asks
// of the lawyers page, plus that a password given at start-up also covers this page.
void TestMainWindow::billsPageLikeTheOthers() {
    QFETCH(QString, how);
    QFETCH(bool, password);
    start(password);
    // The rows without a password queue nothing, as no prompt comes up in them.
    if (password)
        answerPassword(QStringLiteral("секрет"), &askedPrompts); // start-up prompt
    main()->beforeFirstShow();
    askedPrompts.clear();
    // The all-tasks page is tab 4, so one press of the right arrow reaches the bills on tab 5. The
    // move is made before the spy is attached and so is not counted.
    if (how == QLatin1String("keyboard"))
        QVERIFY(main()->setActivePage(Page::AllTasks));
    QSignalSpy spy(main(), &TMainFrm::pageChanging);
    // A bill added behind the program's back shows after the page's re-read.
    m_db->raw().exec(
        QStringLiteral("insert into bills (GUID, Client, BillSumma, BillNumber) values ('{NEW}', 'Новый', 1, 1000)"));
    // Counted from the dataset, which has not yet read the row inserted above.
    const int before = forms().DM->qBill->rowCount();
    if (how == QLatin1String("tab")) {
        main()->tabBar()->setCurrentIndex(5);
    } else if (how == QLatin1String("keyboard")) {
        main()->tabBar()->setFocus();
        QTest::keyClick(main()->tabBar(), Qt::Key_Right);
    } else {
        main()->action(QStringLiteral("GoBills"))->trigger();
        QVERIFY(main()->action(QStringLiteral("GoBills"))->isChecked());
        // Choosing from the menu moves the tick, so the payments item loses it.
        QVERIFY(!main()->action(QStringLiteral("dxBarButton23"))->isChecked());
    }
    QCOMPARE(main()->activePage(), Page::Bills);
    QCOMPARE(main()->tabBar()->tabText(5), QStringLiteral("Счета"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 5);
    QCOMPARE(forms().DM->qBill->rowCount(), before + 1);
    QVERIFY(askedPrompts.isEmpty()); // the password was given at start-up
    // The password given at start-up is not asked again in the run.
    QVERIFY(askedPrompts.isEmpty());
    // The page's grid shows qBill with the footer sum of the amounts.
    ui::DataGrid *grid = main()->findChild<ui::DataGrid *>(QStringLiteral("BillsGridView"));
    QVERIFY(grid);
    QCOMPARE(grid->dataset(), forms().DM->qBill);
    QCOMPARE(grid->footerField(), QStringLiteral("BillSumma"));
}

void TestMainWindow::tabStripWaitsForTheAnswer_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("keyboard") << "keyboard";
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("assistive press") << "press";
}

// While the password is being asked the strip must still show the old tab, whichever way the new
// one was requested. Each row makes two attempts from tab 1 to tab 0, one refused and one
// answered.
void TestMainWindow::tabStripWaitsForTheAnswer() {
    QFETCH(QString, how);
    start(true);
    answerPassword(std::nullopt, &askedPrompts); // start-up prompt: opens on "Юристы"
    main()->beforeFirstShow();
    // The window is really shown because mouse, wheel and accessibility input need a laid-out
    // strip with valid tab rectangles.
    main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    QTabBar *bar = main()->tabBar();
    QCOMPARE(bar->currentIndex(), 1);
    // The tab the strip shows while the password is being asked.
    QList<int> shownWhileAsking;
    // The signal comes before the switch is complete, so the index noted here is the one the user
    // sees during the prompt.
    connect(main(), &TMainFrm::pageChanging, this, [&] { shownWhileAsking << bar->currentIndex(); });
    const auto askForPayments = [&] {
        if (how == QLatin1String("click")) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        } else if (how == QLatin1String("keyboard")) {
            bar->setFocus();
            QTest::keyClick(bar, Qt::Key_Left);
        } else if (how == QLatin1String("wheel")) {
            const QPointF at = bar->tabRect(1).center();
            // An angle delta of 120 is one notch of an ordinary wheel. Turned upwards it asks for
            // the previous tab, from 1 to 0. The event is sent and not posted, so it has been
            // handled when the call returns.
            QWheelEvent up(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
            QApplication::sendEvent(bar, &up);
        } else {
            QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(bar)->child(0);
            // A failing check inside a lambda leaves only the lambda. The test then goes on and
            // fails at the comparison that follows.
            QVERIFY(tab && tab->actionInterface());
            tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
    };
    answerPassword(std::nullopt, &askedPrompts);
    askForPayments();
    // One attempt was made, and the strip still stood on tab 1 during it. After the second attempt
    // the list is 1, 1: the refusal had left the strip where it was.
    QCOMPARE(shownWhileAsking, QList<int>({1}));
    QCOMPARE(bar->currentIndex(), 1);
    QCOMPARE(main()->activePage(), Page::Lawyers);
    answerPassword(QStringLiteral("секрет"), &askedPrompts);
    askForPayments();
    QCOMPARE(shownWhileAsking, QList<int>({1, 1}));
    QCOMPARE(bar->currentIndex(), 0);
    QCOMPARE(main()->activePage(), Page::Payments);
    // The prompts are the one at start-up, the refused one and the answered one.
    QCOMPARE(std::exchange(askedPrompts, {}).size(), 3);
}

// With the start-up prompt refused, page and menu tick agree on "Юристы". This differs from a
// change through the tab strip, which leaves the ticks alone.
void TestMainWindow::passwordAtStartup() {
    start(true);
    answerPassword(std::nullopt, &askedPrompts);
    main()->beforeFirstShow();
    QCOMPARE(main()->activePage(), Page::Lawyers);
    QVERIFY(main()->action(QStringLiteral("dxBarButton24"))->isChecked());
    QVERIFY(!main()->action(QStringLiteral("dxBarButton23"))->isChecked());
}

void TestMainWindow::viewSwitches() {
    start();
    main()->show();
    // isVisible() is true only for children of a window that is itself shown, so the checks below
    // need the window on screen.
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    QVERIFY(main()->tabBar()->isVisible());
    main()->action(QStringLiteral("dxBarButton28"))->trigger();
    QVERIFY(!main()->tabBar()->isVisible());
    // Hiding the strip takes away only the tabs; the page under it stays active.
    QCOMPARE(main()->activePage(), Page::Payments);
    main()->action(QStringLiteral("dxBarButton28"))->trigger();
    QVERIFY(main()->tabBar()->isVisible());
    main()->action(QStringLiteral("dxBarButton14"))->trigger();
    QVERIFY(!main()->statusBar()->isVisible());
    main()->action(QStringLiteral("dxBarButton14"))->trigger();
    QVERIFY(main()->statusBar()->isVisible());
    QAction *toolbarTick = main()->findChild<QAction *>(QStringLiteral("ToolbarMenuVisible"));
    QVERIFY(toolbarTick && toolbarTick->isChecked());
    toolbarTick->trigger();
    QVERIFY(!main()->toolbar()->isVisible());
    // Insert mode on the keyboard panel.
    KeyboardStatePanel *kb = main()->keyboardPanel();
    QVERIFY(kb->insertMode());
    // Set directly, without a key press; the label must follow the state.
    kb->setInsertMode(false);
    QVERIFY(kb->findChild<QLabel *>(QStringLiteral("InsertPanel"))->text() == QStringLiteral("OVR"));
}

void TestMainWindow::hintsShowInStatusBar() {
    start();
    QAction *a = main()->action(QStringLiteral("dxBarButton5"));
    // Sends the action's status tip to the window just as hovering over the item would. The
    // expected text is the hint and not the caption, which ends in "фильтраций" here.
    a->showStatusText(main());
    QCOMPARE(main()->hintPanel()->text(), QStringLiteral("Сменить положение панели фильтра"));
}

// Without a stored layout the window takes most of the screen (never more
// than it), centred on it.
void TestMainWindow::firstStartFitsTheScreen() {
    start();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(main()->size(), firstStartSize(QSize(920, 508), avail));
    QVERIFY(main()->width() <= avail.width() && main()->height() <= avail.height());
    // Centres are whole pixels, so rounding of an even or odd width can shift them by one.
    QVERIFY(std::abs(main()->geometry().center().x() - avail.center().x()) <= 1);
}

// The layout is stored twice, by the menu command at 700 x 450 and on destruction at 760 x 540.
// The second run must show the later size together with the position, which did not change in
// between.
void TestMainWindow::layoutRoundTrip() {
    start();
    main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    main()->move(60, 70);
    main()->resize(700, 450);
    main()->action(QStringLiteral("dxBarButton29"))->trigger();
    const QString file = m_home.filePath(QStringLiteral("PropertiesStore.ini"));
    QVERIFY(QFile::exists(file));
    main()->resize(760, 540); // stored again as the window is destroyed
    destroyForms();
    // A second start() without init() keeps the layout file of the first run.
    start();
    QCOMPARE(main()->size(), QSize(760, 540));
    QCOMPARE(main()->pos(), QPoint(60, 70));
}

void TestMainWindow::helpAndWebSite() {
    start();
    main()->action(QStringLiteral("dxBarButton2"))->trigger();
    main()->action(QStringLiteral("dxBarButton15"))->trigger();
    // The list keeps the order of the two commands, help first and web site second.
    const QList<QUrl> opened = desktop::testing::takeOpened();
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[0].toLocalFile().endsWith(QLatin1String("/help/index.html")));
    QCOMPARE(opened[1].scheme(), QStringLiteral("https"));
    const QStringList shown = ui::dlg::testing::takeShownMessages();
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('|'))));
}

void TestMainWindow::panelSideAndWidth() {
    start();
    QVERIFY(forms().Payments->paymentsPage()->isPanelOnLeft());
    main()->action(QStringLiteral("dxBarButton5"))->trigger();
    QVERIFY(!forms().Payments->paymentsPage()->isPanelOnLeft());
    // Changed after the side was switched, so that one store covers both and the second run shows
    // that only the width came back.
    forms().Payments->paymentsPage()->setPanelWidth(260);
    main()->action(QStringLiteral("dxBarButton29"))->trigger();
    destroyForms();
    start();
    QVERIFY(forms().Payments->paymentsPage()->isPanelOnLeft()); // the side is not stored
    QCOMPARE(forms().Payments->paymentsPage()->panelWidth(), 260);
}

void TestMainWindow::lawyerEditsRebuildFilterList() {
    start();
    // Called directly to fill the filter list without showing the window.
    main()->FormShow();
    PaymentsPage *page = forms().Payments->paymentsPage();
    QCOMPARE(page->checkedLawyers().size(), 3);
    // The user unchecks a lawyer; an edit of any lawyer checks it again.
    QListWidgetItem *first = page->lawyerList()->item(0);
    first->setCheckState(Qt::Unchecked);
    QCOMPARE(page->checkedLawyers().size(), 2);
    Dataset *lawyers = forms().DM->qLawyers;
    // The edited lawyer is another one than the unchecked first row, so a full count afterwards
    // proves that the list was rebuilt as a whole and not just changed in one entry.
    lawyers->setCurrentRow(1);
    lawyers->edit();
    lawyers->setValue(QStringLiteral("NameLawyer"), QStringLiteral("Новикова Ирина Павловна"));
    lawyers->post();
    QCOMPARE(page->checkedLawyers().size(), 3);
    QVERIFY(page->checkedLawyers().contains(QStringLiteral("Новикова Ирина Павловна")));
    // Deleting a lawyer rebuilds the list as well: 3 checked names become 2.
    lawyers->remove();
    QCOMPARE(page->checkedLawyers().size(), 2);
}

void TestMainWindow::failingReReadKeepsPage() {
    start();
    // The clients page can no longer read its table, while the page now open is not affected.
    m_db->raw().exec(QStringLiteral("alter table clients rename to clients_gone"));
    main()->tabBar()->setCurrentIndex(2);
    QCOMPARE(main()->activePage(), Page::Payments);
    // The strip had been told to go to tab 2, so it has to be put back when the read fails;
    // otherwise tab and page would disagree.
    QCOMPARE(main()->tabBar()->currentIndex(), 0);
    const QStringList shown = ui::dlg::testing::takeShownMessages();
    // One message only, and it names the table that could not be read.
    QVERIFY2(shown.size() == 1 && shown[0].contains(QLatin1String("clients")),
             qPrintable(shown.join(QLatin1Char('|'))));
}

namespace {

// Walks the accessibility tree depth first and gathers every name and value that is not empty. The
// depth counts along one branch and stops endless nesting; the budget is shared by reference over
// the whole walk, so 20000 allows that many elements in total. A null element costs nothing, as it
// is turned away before the budget is reduced.
void collectNames(QAccessibleInterface *iface, QStringList &out, int depth, int &budget) {
    if (!iface || depth > 25 || --budget < 0)
        return;
    const QString name = iface->text(QAccessible::Name);
    if (!name.isEmpty())
        out << name;
    const QString value = iface->text(QAccessible::Value);
    if (!value.isEmpty())
        out << value;
    for (int i = 0; i < iface->childCount(); ++i)
        collectNames(iface->child(i), out, depth + 1, budget);
}

} // namespace

// What a screen reader finds: menus and their items, tabs, toolbar buttons,
// the grid's header texts and cell texts, the status bar panels.
void TestMainWindow::accessibilityTree() {
    start();
    main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    // This page supplies the header and cell texts expected below, such as "Юрист" and the
    // lawyer's name.
    main()->setActivePage(Page::Lawyers);
    QStringList names;
    int budget = 20000;
    collectNames(QAccessible::queryAccessibleInterface(main()), names, 0, budget);
    for (const char *expected : {"Файл",
                                 "Вид",
                                 "Перейти",
                                 "Дело",
                                 "Задачи",
                                 "Сервис",
                                 "Помощь",
                                 "Добавить платеж",
                                 "Справка",
                                 "Сводная оплата",
                                 "Юристы",
                                 "Клиенты и контакты",
                                 "Дела и задачи",
                                 "Все задачи",
                                 "Счета",
                                 "Сроки",
                                 "Юрист",
                                 "Заметки",
                                 "Иванова Мария Сергеевна",
                                 "Гражданские и семейные споры",
                                 "CAPS",
                                 "INS"})
        QVERIFY2(names.contains(QString::fromUtf8(expected)), expected);
    // Hidden columns (the record GUIDs) are not read out.
    main()->setActivePage(Page::Payments);
    // The texts of the previous page must go, or they could satisfy or fail the checks meant for
    // this one.
    names.clear();
    budget = 20000;
    collectNames(QAccessible::queryAccessibleInterface(main()), names, 0, budget);
    // Shows that the payments grid was really read, since without that the search for GUIDs could
    // pass on an empty list.
    QVERIFY(names.contains(QStringLiteral("Дата оплаты")));
    for (const QString &n : names)
        QVERIFY2(!isRecordGuid(n), qPrintable(n));
    // Menu items are reachable through the menu bar.
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(main()->menuBar());
    QStringList items;
    budget = 2000;
    collectNames(bar, items, 0, budget);
    QVERIFY(items.contains(QStringLiteral("Файл")));
}

void TestMainWindow::taskListPdf() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    start();
    main()->setActivePage(Page::AllTasks);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("tasks.pdf"));
    ui::GridPrinter::writePdf(forms().Cases->allTasksPage()->grid(), pdf);
    QProcess p;
    // The first option keeps the columns of a row on one line, and the final dash sends the text
    // to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    const qlonglong tasks = m_db->scalar(QStringLiteral("select count(*) from task")).toLongLong();
    // Each task prints exactly one of the two words, so their number must equal the number of
    // tasks: 4 times "Есть" and 3 times "Нет" would fit 7 tasks. A row lost at a page break or
    // printed twice breaks the equality.
    QCOMPARE(qlonglong(text.count(QStringLiteral("Есть")) + text.count(QStringLiteral("Нет"))), tasks);
    QVERIFY(text.contains(QStringLiteral("Задача")));
}

void TestMainWindow::aboutBox() {
    start();
    TAboutFrm *about = forms().AboutFrm;
    QCOMPARE(about->windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(about->size(), QSize(401, 324));
    // The version the build took from the package's changelog.
    QCOMPARE(about->versionLbl()->text(), QStringLiteral("Версия " VENDRAKE_TEST_VERSION));
    QCOMPARE(about->descriptionLines().size(), 5);
    QVERIFY(about->memo()->toPlainText().startsWith(QStringLiteral("Программа Vendrake предназначена")));
    // Calls the click handler directly; the address it opens must be the very text the label
    // shows.
    about->urlLblClick();
    const QList<QUrl> opened = desktop::testing::takeOpened();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].toString(), about->urlLbl()->text());
}

// The configured file is missing and the start-up settings dialog is closed
// by its close box: the message names the path, the program runs on with
// empty lists and the data module's error is shown.
void TestMainWindow::missingDatabaseStartsWithEmptyLists() {
    // Writes the settings itself and does not use start(), which would store the path of an
    // existing database.
    Registry reg;
    reg.openKey(Registry::kProgramKey, true);
    const QString missing = m_home.filePath(QStringLiteral("нет такой базы.db"));
    reg.writeString(QStringLiteral("BDPath"), missing);
    int settingsShown = 0;
    // The handler only counts the dialog and enters no new path, so the program has to go on with
    // the missing file. It must be queued before createForms(), which is where the dialog appears.
    ui::testing::queue<TSettingsFrm>([&](TSettingsFrm &) { ++settingsShown; });
    ui::dlg::testing::takeShownMessages();
    createForms(m_home.path() + QLatin1Char('/'));
    QCOMPARE(settingsShown, 1);
    main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    const QStringList shown = ui::dlg::testing::takeShownMessages();
    // The file check's message and the data module's: nothing opened, no
    // file was made, and the empty lawyer list adds no message of its own.
    QCOMPARE(shown, (QStringList{QStringLiteral("Файл не найден, либо имеет нулевой размер:\n\r") + missing,
                                 QStringLiteral("Файл базы данных не указан")}));
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(!forms().DM->qLawyers->isActive());
    QCOMPARE(forms().Payments->lawyersPage()->grid()->dataset()->rowCount(), 0);
    // "BDPath" keeps the configured path.
    Registry again;
    // Read through a new Registry object, so the value comes from the store and not from the
    // object that wrote it.
    again.openKey(Registry::kProgramKey, false);
    QCOMPARE(again.readString(QStringLiteral("BDPath")), missing);
}

// The data module's open of qMain proves its query; the first show's filter
// run is what reads the payments, so start-up reads them once (the open's
// check reads at most the first row).
void TestMainWindow::startupReadsTheLedgerOnce() {
    start();
    main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    // Lets work that was queued during the first show finish before the rows are counted.
    QCoreApplication::processEvents();
    Dataset *q = forms().DM->qMain;
    QCOMPARE(forms().Payments->paymentsPage()->grid()->dataset(), q);
    QVERIFY(q->rowCount() > 0);
    // With 50 payments at most 51 rows may have been read: 50 by the filter run and 1 by the
    // opening check. A second full read would make it 100 and fail, as it does for any ledger of
    // two or more rows.
    QVERIFY2(q->rowsRead() <= quint64(q->rowCount()) + 1, qPrintable(QString::number(q->rowsRead())));
    QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList());
}

// The commands and "Настройки" share the program's settings: the warning's
// lead a deadline stored outlives the dialog handing its settings back, and
// the requisites typed in the dialog are the ones the next invoice prints.
void TestMainWindow::settingsSharedWithTheCommands() {
    // Goes through three dialogs in a fixed order: the deadline stores a new lead, the settings
    // dialog is opened and closed, and the deadline opens again to show that the lead survived.
    // The last part prints an invoice to see that the requisites reached it.
    start();
    main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    // The dialog is made at start-up; the lead is stored after that.
    QVERIFY(forms().SettingsFrm);
    ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) {
        // The lead before anything was stored. The value set below has to differ from it, or the
        // later check for 3 would prove nothing.
        QCOMPARE(f.warningBox()->value(), 5);
        f.ruleBox()->setCurrentIndex(f.ruleBox()->findData(QStringLiteral("ГПК 237")));
        f.eventDate()->setDate(QDate(2026, 6, 15));
        f.warningBox()->setValue(3);
        f.createButton()->click();
    });
    main()->action(QStringLiteral("CalculateDeadline"))->trigger();
    // The checks for a new date and lead sit inside the handler, so this confirms that the window
    // appeared and the handler ran at all.
    QCOMPARE(ui::testing::pendingSteps(), 0);

    const QString inn = QStringLiteral("7707083893");
    ui::testing::queue<TSettingsFrm>([&](TSettingsFrm &frm) {
        auto *page = frm.findChild<RequisitesPage *>(QStringLiteral("RequisitesPage"));
        QVERIFY(page);
        // Opens the page's section first, since a field on a hidden page cannot take the keyboard
        // focus.
        frm.TreeView1->setCurrentItem(frm.TreeView1->topLevelItem(2));
        QLineEdit *edit = page->edit(QStringLiteral("RequisitesInn"));
        edit->setFocus();
        QTest::keyClicks(edit, inn);
        // Return finishes the edit in the field, before the dialog is closed.
        QTest::keyClick(edit, Qt::Key_Return);
        // Closing without OK must still keep what was typed, because the invoice below has to
        // print it.
        frm.reject(); // the close box
    });
    main()->action(QStringLiteral("dxBarButton13"))->trigger();
    QCOMPARE(ui::testing::pendingSteps(), 0);

    ui::testing::queue<TDeadlineFrm>([](TDeadlineFrm &f) { QCOMPARE(f.warningBox()->value(), 3); });
    main()->action(QStringLiteral("CalculateDeadline"))->trigger();
    QCOMPARE(ui::testing::pendingSteps(), 0);
    QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList());

    // Skips only the rest of the test; the checks of the shared lead above have already run.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    QVERIFY(main()->setActivePage(Page::Bills));
    // The command prints a bill of this list, so there has to be at least one.
    QVERIFY(forms().DM->qBill->rowCount() > 0);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("invoice.pdf"));
    // Stands in for the file dialog. The lambda refers to the local path, so the command must run
    // before this function ends.
    forms().Bills->page()->setFileChooser([&](const QString &) { return pdf; });
    forms().Bills->page()->action(QStringLiteral("BillPdf"))->trigger();
    QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList());
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains(inn));
}

// Only the class declaration is needed here, so a test defined further down still runs, in the
// order of the slots. The moc file is included at the very end because the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
// "Файл › Экспорт…" writes the current page's grid; each item of
// "Отчёты" opens its report over the program's database.
void TestMainWindow::exportAndReportsFromMenus() {
    start();
    QVERIFY(main()->setActivePage(Page::Lawyers));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lawyers.csv"));
    ui::dlg::testing::queueFileAnswer(path);
    main()->action(QStringLiteral("exportGridAction"))->trigger();
    const QJsonArray rows = readBack(path);
    ui::DataGrid *grid = forms().Payments->lawyersPage()->grid();
    // The title, the header and one line for each lawyer, so 3 lawyers give 5 lines. This grid
    // writes no footer line, unlike the bills at the end.
    QCOMPARE(rows.size(), 1 + 1 + grid->dataset()->rowCount());
    QStringList captions;
    for (const QString &name : grid->visibleColumns())
        captions << grid->column(name)->caption;
    QStringList header;
    for (const QJsonValue &v : rows[1].toArray())
        header << v.toString();
    QCOMPARE(header, captions);

    main()->findChild<QAction *>(QStringLiteral("reportLawyersAction"))->trigger();
    auto *report = main()->findChild<reports::ReportWindow *>(QStringLiteral("lawyerRevenueReport"));
    QVERIFY(report && report->isVisible());
    QCOMPARE(report->windowTitle(), QStringLiteral("Выручка по юристам"));
    // At first the money received; with every status chosen, the ledger's total.
    const QVariant received = m_db->scalar(
        QStringLiteral("select total(SummaPayment) from main where coalesce(StatusPayment, '') not in (?, ?, ?)"),
        {QStringLiteral("Не оплачено"), QStringLiteral("Ожидает оплаты"), QStringLiteral("Возвращено")});
    // The last cell of the last row is the grand total. In the query, coalesce turns a missing
    // status into an empty text; without it "not in" would yield null for such payments and leave
    // them out of the sum.
    QCOMPARE(report->table().rows.back().back().toDouble(), received.toDouble());
    // Each tick changes the filter of the open report, so the table is fetched again afterwards
    // and not kept from before.
    for (QAction *a : report->statusMenu()->actions())
        a->setChecked(true);
    const QVariant ledgerTotal = m_db->scalar(QStringLiteral("select total(SummaPayment) from main"));
    QCOMPARE(report->table().rows.back().back().toDouble(), ledgerTotal.toDouble());
    QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList());

    // The bills page exports its own grid.
    QVERIFY(main()->setActivePage(Page::Bills));
    const QString bills = dir.filePath(QStringLiteral("bills.csv"));
    // The first file answer was used up by the lawyers' export, so this one needs its own. The
    // same menu action now writes another grid because the page has changed.
    ui::dlg::testing::queueFileAnswer(bills);
    main()->action(QStringLiteral("exportGridAction"))->trigger();
    QCOMPARE(ui::dlg::testing::takeShownMessages(), QStringList());
    // The title, the header, every bill and the footer's sum.
    QCOMPARE(readBack(bills).size(), 1 + 1 + forms().Bills->page()->grid()->dataset()->rowCount() + 1);
}

#include "test_mainwindow.moc"
