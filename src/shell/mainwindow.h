#pragma once

#include <QHash>
#include <QMainWindow>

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
class PaymentsPage;
class CasesPage;
class AllTasksPage;
namespace ui {
class DataGrid;
}

class KeyboardStatePanel;

// The main window: menu bar, toolbar, the five pages with their tab strip at
// the bottom, the status bar, and every command of the program.
class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget *parent = nullptr);
    ~TMainFrm() override;

    // Binds the grids to the data module (made after the main window).
    void attachDataModule(TDM *dm);

    // Start-up: the creation steps and the first-show steps.
    void FormCreate();
    void FormShow();
    // Before the first show: asks the payments password; a refusal opens the
    // window on "Юристы".
    void passwordStartupStep();

    // Pages.
    int activePage() const { return m_page; }
    // Asks for the change through the page-change event; false when refused.
    bool setActivePage(int index);
    // The page-change event: true allows the change.
    bool cxPageControl1PageChanging(int newPage);
    bool CheckPaymentsPassword();

    // The payment filter (page 0).
    void RescanListLayers();
    void RadioButton1Click();
    PaymentsPage *paymentsPage() const { return m_paymentsPage; }
    CasesPage *casesPage() const { return m_casesPage; }
    AllTasksPage *allTasksPage() const { return m_allTasksPage; }
    ui::DataGrid *lawyersGrid() const { return m_lawyersGrid; }
    ui::DataGrid *clientsGrid() const { return m_clientsGrid; }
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
    void dxBarButton10Click(); // add payment
    void dxBarButton22Click(); // edit payment
    void dxBarButton11Click(); // delete payment
    void dxBarButton18Click(); // copy payment
    void dxBarButton30Click(); // print payments
    void dxBarButton31Click(); // print tasks
    void dxBarButton1Click();  // exit
    void dxBarButton5Click();  // filter panel side
    void dxBarButton28Click(); // tab strip
    void dxBarButton14Click(); // status bar
    void dxBarButton23Click();
    void dxBarButton24Click();
    void dxBarButton25Click();
    void dxBarButton26Click();
    void dxBarButton27Click();
    void dxBarButton9Click();  // add case
    void dxBarButton16Click(); // edit case
    void dxBarButton17Click(); // delete case
    void dxBarButton6Click();  // create task for the case
    void dxBarButton8Click();  // delete task
    void dxBarButton19Click(); // send to calendar
    void dxBarButton33Click(); // edit case task
    void dxBarButton32Click(); // unbind task
    void dxBarButton7Click();  // create free task
    void dxBarButton34Click(); // edit task
    void LinkBarBtnClick();    // bind task
    void dxBarButton20Click(); // set password
    void dxBarButton21Click(); // remove password
    void dxBarButton29Click(); // store layout
    void dxBarButton13Click(); // settings
    void dxBarButton2Click();  // help
    void dxBarButton15Click(); // web site
    void dxBarButton3Click();  // about

signals:
    // Raised with every page-change event (for tests and accessibility).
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
    // Runs a payment command, first asking the password off page 0.
    void paymentCommand(const std::function<void()> &command);
    void tabChanged(int index);
    // Makes the page active on the strip and the stack, asking nothing.
    void showPage(int index);
    void customizeToolbar();
    void showPopup(const QString &menu, const QPoint &pos);

    TDM *m_dm = nullptr;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_popups;
    QActionGroup *m_goGroup = nullptr;
    QToolBar *m_toolbar = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    int m_page = 0;
    bool m_showingPage = false;
    PaymentsPage *m_paymentsPage = nullptr;
    CasesPage *m_casesPage = nullptr;
    AllTasksPage *m_allTasksPage = nullptr;
    ui::DataGrid *m_lawyersGrid = nullptr;
    ui::DataGrid *m_clientsGrid = nullptr;
    QLabel *m_hintPanel = nullptr;
    QLabel *m_emptyPanel = nullptr;
    KeyboardStatePanel *m_keyboardPanel = nullptr;
    QString m_layoutFile;
    bool m_shownOnce = false;
    bool m_firstShow = true;
    QList<QAction *> m_toolbarCommands;
};

} // namespace vd
