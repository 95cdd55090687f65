#pragma once

#include <QHash>
#include <QMainWindow>

#include "shell/core/password.h"

#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolBar;

namespace vd {

class TDM;
class Settings;
class PaymentsPage;
class LawyersPage;
class ClientsPage;
class CasesPage;
class AllTasksPage;
class BillsPage;
class DeadlinesPage;
class ReminderService;
class TBillFrm;
class TLawyerFrm;
class TPaymentFrm;
class TJobFrm;
class TTaskFrm;
class TJobListFrm;
class TPasswordFrm;
class TSettingsFrm;
class TAboutFrm;
namespace ui {
class DataGrid;
}

class KeyboardStatePanel;
class SearchBox;
namespace search {
struct Hit;
}

// The pages of the main window, in the order of their tabs.
enum class Page { Payments, Lawyers, Clients, Cases, AllTasks, Bills, Deadlines };

// The dialogs the main window's commands open; the composition root makes
// them (after the main window, their parent) and hands them over. A command
// whose dialog is missing fails with an error (or, for the settings and the
// about box, does nothing).
struct MainDialogs {
    TPaymentFrm *payment = nullptr;
    TJobFrm *job = nullptr;
    TTaskFrm *task = nullptr;
    TJobListFrm *jobList = nullptr;
    TPasswordFrm *password = nullptr;
    TSettingsFrm *settings = nullptr;
    TAboutFrm *about = nullptr;
    TBillFrm *bill = nullptr;
    TLawyerFrm *lawyer = nullptr;
};

// The main window: menu bar, toolbar, the pages with their tab strip at
// the bottom, the status bar, and every command of the program.
class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget *parent = nullptr);
    ~TMainFrm() override;

    // Binds the grids to the data module (made after the main window).
    void attachDataModule(TDM *dm);
    void setDialogs(const MainDialogs &dialogs);

    // The program's settings (kept by the caller, which outlives the window).
    void setSettings(const Settings *settings) { m_settings = settings; }

    // Start-up: the creation steps (the payment statuses from the settings
    // folder's list) and the first-show steps.
    void FormCreate(const QString &settingsFolder);
    void FormShow();
    // Before the first show: asks the payments password; a refusal opens the
    // window on "Юристы".
    void passwordStartupStep();

    // Pages.
    Page activePage() const { return m_page; }
    // Asks for the change through the page-change event; false when refused.
    bool setActivePage(Page page);
    // The page-change event: true allows the change.
    bool cxPageControl1PageChanging(Page newPage);
    // The payments password, asked once per run: true when none is set, it
    // was given before in this run, or the user gives it now. Every view and
    // command of payments and bills asks it (through ui::passMoneyGate).
    bool CheckPaymentsPassword();
    // True when nothing would be asked now.
    bool paymentsUnlocked() const;

    // The payment filter (the payments page).
    void RescanListLayers();
    void RadioButton1Click();
    PaymentsPage *paymentsPage() const { return m_paymentsPage; }
    CasesPage *casesPage() const { return m_casesPage; }
    AllTasksPage *allTasksPage() const { return m_allTasksPage; }
    BillsPage *billsPage() const { return m_billsPage; }
    DeadlinesPage *deadlinesPage() const { return m_deadlinesPage; }
    ui::DataGrid *lawyersGrid() const;
    ui::DataGrid *clientsGrid() const;
    ui::DataGrid *paymentsGrid() const;
    ui::DataGrid *allTasksGrid() const;

    // Layout store ("PropertiesStore.ini" in the data folder).
    void setLayoutFile(const QString &path) { m_layoutFile = path; }
    const QString &layoutFile() const { return m_layoutFile; }
    void restoreLayout();
    void storeLayout();

    QAction *action(const QString &objectName) const;
    QMenu *popupMenu(const QString &objectName) const;
    QTabBar *tabBar() const { return m_tabBar; }
    QToolBar *toolbar() const { return m_toolbar; }
    QLabel *hintPanel() const { return m_hintPanel; }
    KeyboardStatePanel *keyboardPanel() const { return m_keyboardPanel; }
    bool isFilterPanelOnLeft() const;

    // Commands.
    void dxBarButton10Click();  // add payment
    void dxBarButton22Click();  // edit payment
    void dxBarButton11Click();  // delete payment
    void dxBarButton18Click();  // copy payment
    void dxBarButton30Click();  // print payments
    void dxBarButton31Click();  // print tasks
    void dxBarButton1Click();   // exit
    void dxBarButton5Click();   // filter panel side
    void dxBarButton28Click();  // tab strip
    void dxBarButton14Click();  // status bar
    void dxBarButton23Click();  // go to the payments page
    void dxBarButton24Click();  // go to the lawyers page
    void dxBarButton25Click();  // go to the clients page
    void dxBarButton26Click();  // go to the cases page
    void dxBarButton27Click();  // go to the all-tasks page
    void goBillsClick();        // go to the bills page
    void goDeadlinesClick();    // go to the page "Сроки"
    void calendarClick();       // "Производственный календарь…"
    void deadlineClick();       // "Рассчитать срок…" for the current case
    void dxBarButton9Click();   // add case
    void dxBarButton16Click();  // edit case
    void dxBarButton17Click();  // delete case
    void dxBarButton6Click();   // create task for the case
    void dxBarButton8Click();   // delete task
    void dxBarButton19Click();  // send to calendar
    void dxBarButton33Click();  // edit case task
    void dxBarButton32Click();  // unbind task
    void dxBarButton7Click();   // create free task
    void dxBarButton34Click();  // edit task
    void LinkBarBtnClick();     // bind task
    void dxBarButton20Click();  // set password
    void dxBarButton21Click();  // remove password
    void dxBarButton29Click();  // store layout
    void dxBarButton13Click();  // settings
    void dxBarButton2Click();   // help
    void dxBarButton15Click();  // web site
    void dxBarButton3Click();   // about
    void backupNowClick();      // make a backup copy now
    void restoreClick();        // restore from a backup copy
    void checkConflictsClick(); // "Проверить конфликты": every party of the current case
    void searchClick();         // Ctrl+F: to the search box
    void usersClick();          // "Пользователи" (the head of the practice)
    void changePasswordClick(); // "Сменить пароль…" (the person signed in)

    // What the person signed in may do, shown: pages without the right show
    // "Недостаточно прав" in place of their data, commands without it are
    // disabled, the status bar names the person and role. Everything is
    // allowed on a file (and a server without the practice's roles).
    void applyRights();
    // True when the page shows its data to the person.
    bool pageAllowed(Page page) const;
    QLabel *personPanel() const { return m_personPanel; }
    QWidget *deniedPanel() const { return m_deniedPanel; }
    // A command the server refused for want of rights: the person's role is
    // read again and the commands follow it; returns what to add to the
    // message (the new role), empty when it did not change.
    QString rightsRefused();

    // The search box of the toolbar, and opening what it found on its page
    // (a case in its editor), with the page-change rules of any page change.
    SearchBox *searchBox() const { return m_searchBox; }
    void openSearchHit(const search::Hit &hit);
    // A task in its editor (from the all-tasks list), a case in the case
    // editor: what a reminder or the page "Сроки" asks to open.
    void openTask(const QString &taskGuid);
    void openCase(const QString &caseGuid);
    // The reminders of due tasks (status bar, tray, desktop notices); started
    // once the window is shown.
    void startReminders();
    ReminderService *reminders() const { return m_reminders; }

signals:
    // Raised with every page-change event (for tests and accessibility);
    // newPage is the tab index of a Page.
    void pageChanging(int newPage);

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolbar();
    void buildPages();
    void buildStatusBar();
    QAction *makeAction(const QString &name, const QString &caption, int iconIndex, void (TMainFrm::*handler)(),
                        const QString &hint = {});
    // Runs a payment command, first asking the password off the payments
    // page.
    void paymentCommand(const std::function<void()> &command);
    void tabChanged(int index);
    // Makes the page active on the strip and the stack, asking nothing.
    void showPage(Page page);
    // The dialogs, each checked at use.
    TPasswordFrm &passwordDialog() const;
    void customizeToolbar();
    void showPopup(const QString &menu, const QPoint &pos);
    void buildSearch();
    void installConflictChecks();

    TDM *m_dm = nullptr;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_popups;
    QActionGroup *m_goGroup = nullptr;
    QToolBar *m_toolbar = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    Page m_page = Page::Payments;
    bool m_showingPage = false;
    PaymentsPage *m_paymentsPage = nullptr;
    CasesPage *m_casesPage = nullptr;
    AllTasksPage *m_allTasksPage = nullptr;
    BillsPage *m_billsPage = nullptr;
    DeadlinesPage *m_deadlinesPage = nullptr;
    ReminderService *m_reminders = nullptr;
    LawyersPage *m_lawyersPage = nullptr;
    ClientsPage *m_clientsPage = nullptr;
    MainDialogs m_dialogs;
    QLabel *m_hintPanel = nullptr;
    QLabel *m_emptyPanel = nullptr;
    QLabel *m_personPanel = nullptr;
    QWidget *m_deniedPanel = nullptr;
    KeyboardStatePanel *m_keyboardPanel = nullptr;
    QString m_layoutFile;
    bool m_shownOnce = false;
    bool m_firstShow = true;
    const Settings *m_settings = nullptr;
    // The settings; throws vd::Error while none were given.
    const Settings &settings() const;
    QList<QAction *> m_toolbarCommands;
    SearchBox *m_searchBox = nullptr;
    password::PaymentsLock m_paymentsLock;
};

} // namespace vd
