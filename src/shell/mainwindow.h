#pragma once

#include <QHash>
#include <QMainWindow>

#include "widgets/feature.h"

#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolBar;

namespace vd {

class TDM;
class TSettingsFrm;
class TAboutFrm;
class KeyboardStatePanel;

// The dialogs of the main window's own commands; the composition root makes
// them (after the main window, their parent) and hands them over. A missing
// one makes its command do nothing.
struct MainDialogs {
    TSettingsFrm *settings = nullptr;
    TAboutFrm *about = nullptr;
};

// The main window hosts the features: the menu bar, the toolbar, the pages
// with their tab strip at the bottom and the page-change event, the status
// bar with the person signed in, and the window's own commands (exit, view
// switches, the layout, settings, help). Every other command, page and
// context menu comes from a feature (ui::Feature), installed once.
class TMainFrm : public QMainWindow, public ui::FeatureHost {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget *parent = nullptr);
    ~TMainFrm() override;

    // Installs a feature: its pages, commands and menus. The window does not
    // own it; the composition root keeps it until after the window is gone.
    void install(ui::Feature &feature);
    // Binds the features to the data module (made after the main window).
    void attachDataModule(TDM *dm);
    void setDialogs(const MainDialogs &dialogs) { m_dialogs = dialogs; }

    // Start-up: the creation steps (each feature's, then the translation)
    // and the first-show steps.
    void FormCreate();
    void FormShow();
    // Before the first show: each feature's step (the payments password;
    // a refusal opens the window on "Юристы").
    void beforeFirstShow();

    // Pages.
    Page activePage() const override { return m_page; }
    bool setActivePage(Page page) override;
    // Makes the page active on the strip and the stack, asking nothing (the
    // start-up's page after a refused password); "Перейти" keeps its tick.
    void showPage(Page page) override;
    // The page-change event: true allows the change.
    bool cxPageControl1PageChanging(Page newPage);
    bool pageAllowed(Page page) const override;
    // The widget of a page (null when no feature gave it).
    QWidget *page(Page page) const;

    // Layout store ("PropertiesStore.ini" in the data folder).
    void setLayoutFile(const QString &path) { m_layoutFile = path; }
    const QString &layoutFile() const { return m_layoutFile; }
    void restoreLayout();
    void storeLayout();

    QAction *action(const QString &objectName) const override;
    QMenu *popupMenu(const QString &objectName) const;
    QTabBar *tabBar() const { return m_tabBar; }
    QToolBar *toolbar() const { return m_toolbar; }
    QLabel *hintPanel() const { return m_hintPanel; }
    KeyboardStatePanel *keyboardPanel() const { return m_keyboardPanel; }

    // The window's own commands.
    void dxBarButton1Click();  // exit
    void dxBarButton28Click(); // tab strip
    void dxBarButton14Click(); // status bar
    void dxBarButton29Click(); // store layout
    void dxBarButton13Click(); // settings
    void dxBarButton2Click();  // help
    void dxBarButton15Click(); // web site
    void dxBarButton3Click();  // about

    // What the person signed in may do, shown: pages without the right show
    // "Недостаточно прав" in place of their data, commands without it are
    // disabled (each feature its own), the status bar names the person and
    // role. Everything is allowed on a file (and a server without the
    // practice's roles).
    void applyRights();
    QLabel *personPanel() const { return m_personPanel; }
    QWidget *deniedPanel() const { return m_deniedPanel; }
    // A command the server refused for want of rights: the person's role is
    // read again and the commands follow it; returns what to add to the
    // message (the new role), empty when it did not change.
    QString rightsRefused();
    // The status bar follows the server connection: "Нет связи с сервером —
    // повторная попытка через N с" while it is lost, then that it is back.
    void showConnectionState();

    // ui::FeatureHost
    QWidget *window() override { return this; }
    void addPage(const ui::PageSpec &page) override;
    QAction *addCommand(const ui::CommandSpec &command) override;
    QMenu *menu(const QString &name) const override;
    QMenu *addMenu(const ui::MenuSpec &menu) override;
    QMenu *addPopup(const QString &name) override;
    void showPopup(const QString &name, const QPoint &pos) override;
    void place(QAction *action, const QString &menu, int order) override;
    void placeSeparator(const QString &menu, int order) override;
    void addToolbarCommand(QAction *action, int group) override;
    void addToolbarWidget(QAction *action) override;
    void showStatusMessage(const QString &text, int timeoutMs) override;
    void setPanelWidthAccess(std::function<int()> get, std::function<void(int)> set) override;

signals:
    // Raised with every page-change event (for tests and accessibility);
    // newPage is the tab index of a Page.
    void pageChanging(int newPage);

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    struct PageSlot {
        ui::PageSpec spec;
        int tab = -1;
    };
    void buildActions();
    void buildMenus();
    void buildToolbar();
    void buildPages();
    void buildStatusBar();
    QAction *makeAction(const QString &name, const QString &caption, const QIcon &icon, std::function<void()> handler,
                        const QString &hint = {});
    void insertOrdered(QWidget *container, QAction *a, int order);
    void tabChanged(int index);
    void customizeToolbar();
    void fillToolbar(const std::function<bool(int)> &shown);
    const PageSlot *slotOf(Page page) const;
    Page pageAtTab(int tab) const;

    TDM *m_dm = nullptr;
    std::vector<ui::Feature *> m_features;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QHash<QString, QMenu *> m_popups;
    // The order number of every item placed in a menu (or on the bar).
    QHash<QWidget *, QHash<QAction *, int>> m_orders;
    QActionGroup *m_goGroup = nullptr;
    QToolBar *m_toolbar = nullptr;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    Page m_page = Page::Payments;
    bool m_showingPage = false;
    bool m_connectionShown = false; // the status bar says the connection is lost
    std::vector<PageSlot> m_pages;
    MainDialogs m_dialogs;
    QLabel *m_hintPanel = nullptr;
    QLabel *m_emptyPanel = nullptr;
    QLabel *m_personPanel = nullptr;
    QWidget *m_deniedPanel = nullptr;
    KeyboardStatePanel *m_keyboardPanel = nullptr;
    QString m_layoutFile;
    bool m_shownOnce = false;
    bool m_firstShow = true;
    // The toolbar's commands with their groups, in order, and what follows.
    std::vector<std::pair<QAction *, int>> m_toolbarCommands;
    QList<QAction *> m_toolbarTail;
    std::function<int()> m_panelWidth;
    std::function<void(int)> m_setPanelWidth;
    int m_storedPanelWidth = 217;
};

} // namespace vd
