/*
 * The main window is a frame that features fill: it builds its own actions, menus, toolbar, page
 * stack and status bar, then features add commands, menus and pages through the same helpers.
 * Actions and menus are found by name in shared tables, and order numbers rather than installation
 * order decide where an item stands. A page change asks through setActivePage() and is carried out
 * by showPage(), which also swaps in the "no rights" panel. The data module arrives later through
 * attachDataModule(); its signals then drive the rights, the status messages and what the current
 * page shows. The layout is read on request and written back on command and on destruction.
 */
#include "mainwindow.h"

#include "data/datamodule.h"
#include "data/error.h"
#include "data/people.h"
#include "platform/desktop.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/translation.h"
#include "shell/core/layoutstore.h"
#include "shell/frmabout.h"
#include "shell/frmsettings.h"
#include "shell/keyboardpanel.h"
#include "shell/product.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/gridexport.h"
#include "widgets/guard.h"
#include "widgets/icons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vd {

namespace {

const QString kRightsGoneText =
    QStringLiteral("Ваш вход в эту базу данных отключён или у вас больше нет роли в ней. Данные закрыты: войдите "
                   "снова (можно под другим именем) или закройте программу.");

// The enum value serves as the sort key for tabs and "Go" items and as the number sent with
// pageChanging; it is not the tab index, which PageSlot::tab holds.
int indexOf(Page page) {
    return static_cast<int>(page);
}

// The page tab strip. A click, an arrow key or the wheel only asks for the
// page; the strip moves its highlight when the window has allowed and made
// the change, so a change still being asked about, or refused, never shows
// as the current tab.
class PageTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;
    // Receives a tab index. While it is unset, requests are dropped and the strip does not move.
    std::function<void(int)> requestPage;

protected:
    void mousePressEvent(QMouseEvent *e) override {
        const int index = tabAt(e->position().toPoint());
        // An accepted press never reaches QTabBar, which would move the highlight straight away.
        // Presses on the current tab, on a disabled one or beside the tabs keep the standard
        // handling.
        if (e->button() == Qt::LeftButton && selectable(index) && index != currentIndex()) {
            e->accept();
            request(index);
            return;
        }
        QTabBar::mousePressEvent(e);
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right) {
            QTabBar::keyPressEvent(e);
            return;
        }
        // In a right-to-left layout the arrows swap meaning: Left gives true != false, so back, in
        // a left-to-right layout, but true != true, so forward, in a mirrored one.
        const bool back = (e->key() == Qt::Key_Left) != isRightToLeft();
        e->accept();
        request(neighbour(back ? -1 : 1));
    }
    void wheelEvent(QWheelEvent *e) override {
        if (!style()->styleHint(QStyle::SH_TabBar_AllowWheelScrolling, nullptr, this)) {
            e->ignore();
            return;
        }
        const QPoint d = e->angleDelta();
        // The axis with the larger movement counts, so a sideways wheel works too. A positive
        // delta asks for the previous tab, a negative one for the next.
        const int delta = qAbs(d.y()) > qAbs(d.x()) ? d.y() : d.x();
        e->accept();
        if (delta != 0)
            request(neighbour(delta > 0 ? -1 : 1));
    }

private:
    bool selectable(int index) const { return index >= 0 && isTabEnabled(index) && isTabVisible(index); }
    // The nearest selectable tab in the direction, or -1.
    int neighbour(int step) const {
        // The search does not wrap round. From tab 2 with tab 1 disabled, a step of -1 gives 0;
        // from tab 0 it gives -1, which request() ignores.
        for (int i = currentIndex() + step; i >= 0 && i < count(); i += step) {
            if (selectable(i))
                return i;
        }
        return -1;
    }
    void request(int index) {
        if (index >= 0 && requestPage)
            requestPage(index);
    }
};

// The order numbers of the window's own items in its menus; the features
// put theirs between them.
constexpr int kBarFile = 10, kBarView = 20, kBarGo = 30, kBarCase = 40, kBarTask = 50, kBarService = 70, kBarHelp = 80;

} // namespace

// The build order matters: menus place actions that must already exist, and the toolbar needs both
// the help action and the submenu listing toolbars. Pages come from features later and rely on the
// stack, the tab strip and the "Go" menu built here.
TMainFrm::TMainFrm(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QStringLiteral("Vendrake"));
    setWindowIcon(programIcon());
    setMinimumWidth(500);
    resize(920, 508);
    buildActions();
    buildMenus();
    buildToolbar();
    buildPages();
    buildStatusBar();
    setRightsRefusedHandler([this] { return rightsRefused(); });
}

TMainFrm::~TMainFrm() {
    // The handler captures this window, so it is withdrawn before anything else is torn down.
    setRightsRefusedHandler({});
    // The layout is stored as the window is destroyed at the end.
    if (!m_layoutFile.isEmpty()) {
        // An exception leaving a destructor would end the program, so a failed write is swallowed
        // here.
        try {
            storeLayout();
        } catch (...) {
            // Nothing can be shown any more; the previous layout stays.
        }
    }
}

// Only a pointer is kept, so the feature must outlive the window's use of it. The order of
// installation is the order in which features later get attach(), applyRights() and the showing
// calls.
void TMainFrm::install(ui::Feature &feature) {
    m_features.push_back(&feature);
    feature.install(*this);
}

QAction *TMainFrm::makeAction(const QString &name, const QString &caption, const QIcon &icon,
                              std::function<void()> handler, const QString &hint) {
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (!icon.isNull())
        a->setIcon(icon);
    const QString tip = hint.isEmpty() ? caption : hint;
    a->setStatusTip(tip);
    a->setToolTip(tip);
    a->setIconVisibleInMenu(true);
    // The handler runs inside guarded(), so commands made here need no error handling of their
    // own. An empty handler leaves the action unconnected, for the caller to connect.
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler = std::move(handler)] { guarded(this, handler); });
    m_actions.insert(name, a);
    return a;
}

QAction *TMainFrm::addCommand(const ui::CommandSpec &command) {
    return makeAction(command.name, command.caption, command.icon, command.handler, command.hint);
}

void TMainFrm::buildActions() {
    auto own = [this](const char *name, const QString &caption, void (TMainFrm::*handler)(), const QIcon &icon = {},
                      const QString &hint = {}) {
        return makeAction(
            QString::fromLatin1(name), caption, icon, [this, handler] { (this->*handler)(); }, hint);
    };
    own("dxBarButton1", QStringLiteral("Выход"), &TMainFrm::dxBarButton1Click);
    QAction *tabs =
        own("dxBarButton28", QStringLiteral("Показывать закладки"), &TMainFrm::dxBarButton28Click, icon(IconShowTabs));
    tabs->setCheckable(true);
    tabs->setChecked(true);
    QAction *status = own("dxBarButton14", QStringLiteral("Статусная строка"), &TMainFrm::dxBarButton14Click);
    status->setCheckable(true);
    status->setChecked(true);
    m_goGroup = new QActionGroup(this);
    m_goGroup->setExclusive(true);
    own("dxBarButton29", QStringLiteral("Сохранить позиции"), &TMainFrm::dxBarButton29Click);
    own("dxBarButton13", QStringLiteral("Настройки"), &TMainFrm::dxBarButton13Click);
    own("dxBarButton2", QStringLiteral("Справка"), &TMainFrm::dxBarButton2Click, icon(IconHelp));
    own("dxBarButton15", QStringLiteral("Сайт программы"), &TMainFrm::dxBarButton15Click);
    own("dxBarButton3", QStringLiteral("О программе"), &TMainFrm::dxBarButton3Click);
}

QAction *TMainFrm::action(const QString &objectName) const {
    return m_actions.value(objectName);
}
QMenu *TMainFrm::popupMenu(const QString &objectName) const {
    return m_popups.value(objectName);
}
// Popups are searched as well, so place() and placeSeparator() fill context menus and menu bar
// menus alike. An unknown name gives null.
QMenu *TMainFrm::menu(const QString &name) const {
    if (QMenu *m = m_menus.value(name))
        return m;
    return m_popups.value(name);
}

// Puts the item into the menu (or bar) before the first item of a larger
// order number, so items of the same number keep the order they came in.
void TMainFrm::insertOrdered(QWidget *container, QAction *a, int order) {
    // Numbers are kept per container, because one action may stand in several menus at different
    // places.
    QHash<QAction *, int> &orders = m_orders[container];
    QAction *before = nullptr;
    for (QAction *item : container->actions()) {
        // With items at 10, 20, 20 and 30, a new 20 goes before the 30. When no larger number is
        // found, before stays null and insertAction() appends. Items added without a number count
        // as 0.
        if (orders.value(item, 0) > order) {
            before = item;
            break;
        }
    }
    container->insertAction(before, a);
    orders.insert(a, order);
}

QMenu *TMainFrm::addMenu(const ui::MenuSpec &spec) {
    QWidget *container = spec.parent.isEmpty() ? static_cast<QWidget *>(menuBar()) : menu(spec.parent);
    // The parent has to be added before its submenu; a feature naming a menu that does not exist
    // yet gets an error here instead of a lost menu.
    if (!container)
        throw Error(QStringLiteral("No menu %1 for %2").arg(spec.parent, spec.name));
    auto *m = new QMenu(spec.caption, container);
    m->setObjectName(spec.name);
    if (!spec.icon.isNull())
        m->setIcon(spec.icon);
    QAction *item = m->menuAction();
    item->setObjectName(spec.itemName);
    insertOrdered(container, item, spec.order);
    m_menus.insert(spec.name, m);
    // The submenu's own item is registered like a command, so action() can find it, for instance
    // to disable the whole submenu.
    m_actions.insert(spec.itemName, item);
    return m;
}

// A popup hangs in no menu; it is kept in a table of its own and opened through showPopup().
QMenu *TMainFrm::addPopup(const QString &name) {
    auto *m = new QMenu(this);
    m->setObjectName(name);
    m_popups.insert(name, m);
    return m;
}

void TMainFrm::place(QAction *a, const QString &menuName, int order) {
    QMenu *m = menu(menuName);
    // A null action, as action() returns for an unknown name, is refused with the same error as a
    // missing menu.
    if (!m || !a)
        throw Error(QStringLiteral("No menu %1").arg(menuName));
    insertOrdered(m, a, order);
}

void TMainFrm::placeSeparator(const QString &menuName, int order) {
    QMenu *m = menu(menuName);
    if (!m)
        throw Error(QStringLiteral("No menu %1").arg(menuName));
    auto *separator = new QAction(m);
    separator->setSeparator(true);
    insertOrdered(m, separator, order);
}

// The gaps between the numbers are room for features: a menu numbered 60 would stand between
// "Задачи" (50) and "Сервис" (70), and an item numbered 50 in the service menu between its last
// two commands here.
void TMainFrm::buildMenus() {
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    bar->setAccessibleName(QStringLiteral("Главное"));
    bar->setWindowTitle(QStringLiteral("Главное"));
    // Inside this method the lambda hides TMainFrm::menu(). The item in the bar is named after the
    // menu plus "Item".
    auto menu = [&](const QString &caption, const QString &name, int order) {
        return addMenu({caption, name, name + QStringLiteral("Item"), QString(), order, {}});
    };
    auto add = [&](const char *menuName, const char *name, int order) {
        place(action(QString::fromLatin1(name)), QString::fromLatin1(menuName), order);
    };

    menu(QStringLiteral("Файл"), QStringLiteral("FileMenu"), kBarFile);
    placeSeparator(QStringLiteral("FileMenu"), 50);
    addMenu({QStringLiteral("Печать"), QStringLiteral("dxBarSubItem11Menu"), QStringLiteral("dxBarSubItem11"),
             QStringLiteral("FileMenu"), 60, icon(IconPrint)});
    // Export of the current page's grid (the focused one on a page of two),
    // beside printing; the program's exit stays last.
    QAction *exportGrid = makeAction(
        QStringLiteral("exportGridAction"), QStringLiteral("Экспорт…"), {},
        [this] { ui::exportGrid(ui::gridToExport(m_stack->currentWidget()), this); },
        QStringLiteral("Экспорт таблицы в Excel или CSV"));
    // makeAction() had set the hint as the tooltip too. With an empty one QAction falls back to
    // the caption, while the hint remains as the status tip.
    exportGrid->setToolTip(QString());
    place(exportGrid, QStringLiteral("FileMenu"), 70);
    placeSeparator(QStringLiteral("FileMenu"), 80);
    add("FileMenu", "dxBarButton1", 90);

    menu(QStringLiteral("Вид"), QStringLiteral("ViewMenu"), kBarView);
    placeSeparator(QStringLiteral("ViewMenu"), 20);
    addMenu({QStringLiteral("Панель инструментов"),
             QStringLiteral("dxBarToolbarsListItem1Menu"),
             QStringLiteral("dxBarToolbarsListItem1"),
             QStringLiteral("ViewMenu"),
             30,
             {}});
    add("ViewMenu", "dxBarButton28", 40);
    placeSeparator(QStringLiteral("ViewMenu"), 50);
    add("ViewMenu", "dxBarButton14", 60);

    menu(QStringLiteral("Перейти"), QStringLiteral("GoMenu"), kBarGo);
    menu(QStringLiteral("Дело"), QStringLiteral("CaseMenu"), kBarCase);
    menu(QStringLiteral("Задачи"), QStringLiteral("TaskMenu"), kBarTask);

    menu(QStringLiteral("Сервис"), QStringLiteral("ServiceMenu"), kBarService);
    placeSeparator(QStringLiteral("ServiceMenu"), 30);
    add("ServiceMenu", "dxBarButton29", 40);
    add("ServiceMenu", "dxBarButton13", 70);

    menu(QStringLiteral("Помощь"), QStringLiteral("HelpMenu"), kBarHelp);
    add("HelpMenu", "dxBarButton2", 10);
    placeSeparator(QStringLiteral("HelpMenu"), 20);
    add("HelpMenu", "dxBarButton15", 30);
    placeSeparator(QStringLiteral("HelpMenu"), 40);
    add("HelpMenu", "dxBarButton3", 50);
}

void TMainFrm::buildToolbar() {
    m_toolbar = new QToolBar(QStringLiteral("Меню"), this);
    m_toolbar->setObjectName(QStringLiteral("dxBarManager1Bar2"));
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // Help closes the toolbar's commands, after every feature's.
    addToolbarCommand(action(QStringLiteral("dxBarButton2")), 100);

    // "Панель инструментов": a tick for the toolbar, then its customisation.
    QMenu *list = menu(QStringLiteral("dxBarToolbarsListItem1Menu"));
    // Qt keeps this action's tick and the toolbar's visibility in step by itself. It is not
    // entered in m_actions, so action() does not find it.
    QAction *show = m_toolbar->toggleViewAction();
    show->setText(QStringLiteral("Меню"));
    show->setObjectName(QStringLiteral("ToolbarMenuVisible"));
    show->setStatusTip(QStringLiteral("Меню"));
    list->addAction(show);
    list->addSeparator();
    QAction *custom = list->addAction(QStringLiteral("Настройка..."));
    custom->setObjectName(QStringLiteral("ToolbarCustomize"));
    custom->setStatusTip(QStringLiteral("Настройка панели инструментов"));
    connect(custom, &QAction::triggered, this, [this] { guarded(this, [this] { customizeToolbar(); }); });
}

// The command goes before the first one of a larger group: with groups 10, 10 and 100, a new 20
// lands third. The refill shows all commands again, so a selection made in customizeToolbar()
// lasts only until the next command is added.
void TMainFrm::addToolbarCommand(QAction *a, int group) {
    auto at = std::find_if(m_toolbarCommands.begin(), m_toolbarCommands.end(),
                           [group](const std::pair<QAction *, int> &c) { return c.second > group; });
    m_toolbarCommands.insert(at, {a, group});
    fillToolbar([](int) { return true; });
}

void TMainFrm::addToolbarWidget(QAction *a) {
    // The action is stored under its object name, which therefore has to be set before the call.
    m_actions.insert(a->objectName(), a);
    m_toolbarTail.append(a);
    // Unlike addToolbarCommand(), this keeps the present selection by asking which commands the
    // toolbar holds now.
    fillToolbar([this](int i) { return m_toolbar->actions().contains(m_toolbarCommands[size_t(i)].first); });
}

// The commands `shown` keeps, a separator between two groups, then the
// widgets after a separator of their own.
void TMainFrm::fillToolbar(const std::function<bool(int)> &shown) {
    std::vector<bool> keep(m_toolbarCommands.size());
    // All answers are collected before clear(), because the test may look at the toolbar's present
    // contents, which would be empty afterwards.
    for (size_t i = 0; i < keep.size(); ++i)
        keep[i] = shown(int(i));
    m_toolbar->clear();
    int group = 0;
    for (size_t i = 0; i < m_toolbarCommands.size(); ++i) {
        if (!keep[i])
            continue;
        // Comparing with the last command shown, not the last one listed, avoids doubled
        // separators: if groups 1, 2 and 3 have all of group 2 hidden, a single separator stands
        // between 1 and 3.
        if (!m_toolbar->actions().isEmpty() && m_toolbarCommands[i].second != group)
            m_toolbar->addSeparator();
        group = m_toolbarCommands[i].second;
        m_toolbar->addAction(m_toolbarCommands[i].first);
    }
    if (!m_toolbarCommands.empty()) {
        // Clearing the toolbar discards its buttons, so the text style is set anew at each refill.
        // If the first command is hidden, there is no button and nothing is styled.
        if (auto *b = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(m_toolbarCommands.front().first)))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // These entries do not depend on the selection and are not offered in customizeToolbar(); each
    // refill puts them back at the end.
    for (QAction *a : m_toolbarTail) {
        m_toolbar->addSeparator();
        m_toolbar->addAction(a);
    }
}

void TMainFrm::customizeToolbar() {
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("ToolbarCustomizeDialog"));
    dlg.setWindowTitle(QStringLiteral("Настройка панели инструментов"));
    auto *l = new QVBoxLayout(&dlg);
    l->addWidget(new QLabel(QStringLiteral("Команды панели «Меню»:"), &dlg));
    auto *list = new QListWidget(&dlg);
    list->setObjectName(QStringLiteral("ToolbarCommands"));
    for (const auto &command : m_toolbarCommands) {
        QAction *a = command.first;
        auto *item = new QListWidgetItem(a->icon(), a->text(), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The tick reflects what the toolbar holds at this moment; no separate record of hidden
        // commands exists.
        item->setCheckState(m_toolbar->actions().contains(a) ? Qt::Checked : Qt::Unchecked);
    }
    l->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    l->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Row i of the list is command i, as the rows were added in the order of m_toolbarCommands;
    // sorting the list would break this link. Cancel returns earlier and leaves the toolbar as it
    // was.
    fillToolbar([list](int i) { return list->item(i)->checkState() == Qt::Checked; });
}

void TMainFrm::buildPages() {
    auto *control = new QWidget(this);
    control->setObjectName(QStringLiteral("cxPageControl1"));
    auto *l = new QVBoxLayout(control);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_stack = new QStackedWidget(control);
    auto *tabs = new PageTabBar(control);
    // The strip knows tab positions and the window knows pages, so the index is translated at the
    // moment of the request, after any shift caused by added pages.
    tabs->requestPage = [this](int index) { setActivePage(pageAtTab(index)); };
    m_tabBar = tabs;
    m_tabBar->setObjectName(QStringLiteral("cxPageControl1Tabs"));
    m_tabBar->setShape(QTabBar::RoundedSouth);
    m_tabBar->setDrawBase(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setAccessibleName(QStringLiteral("Закладки"));
    l->addWidget(m_stack, 1);
    l->addWidget(m_tabBar);

    // What a page shows to a person whose role may not see its data.
    m_deniedPanel = new QWidget;
    m_deniedPanel->setObjectName(QStringLiteral("deniedPanel"));
    auto *denied = new QLabel(QStringLiteral("Недостаточно прав"), m_deniedPanel);
    denied->setObjectName(QStringLiteral("deniedText"));
    denied->setAlignment(Qt::AlignCenter);
    QFont big = denied->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    denied->setFont(big);
    denied->setAccessibleName(denied->text());
    m_deniedPanel->setAccessibleName(denied->text());
    (new QVBoxLayout(m_deniedPanel))->addWidget(denied);
    // One panel serves all pages that are closed to the person; showPage() raises it in place of
    // the page's own widget.
    m_stack->addWidget(m_deniedPanel);
    connect(m_tabBar, &QTabBar::currentChanged, this, &TMainFrm::tabChanged);
    setCentralWidget(control);
}

void TMainFrm::addPage(const ui::PageSpec &spec) {
    // Checked before anything is changed, so a repeated page or one without a widget leaves the
    // window as it was.
    if (slotOf(spec.page) || !spec.widget)
        throw Error(QStringLiteral("Page %1 given twice").arg(spec.objectName));
    // The tabs stand in the order of the pages, whichever feature came first.
    auto at = std::find_if(m_pages.begin(), m_pages.end(),
                           [&](const PageSlot &s) { return indexOf(s.spec.page) > indexOf(spec.page); });
    // The new page takes the tab of the first page sorted after it, and that page and those behind
    // it move up by one. With pages 0 and 3 on tabs 0 and 1, page 2 gets tab 1 and page 3 moves to
    // tab 2.
    const int tab = at == m_pages.end() ? int(m_pages.size()) : at->tab;
    for (auto it = at; it != m_pages.end(); ++it)
        ++it->tab;
    m_pages.insert(at, PageSlot{spec, tab});
    spec.widget->setObjectName(spec.objectName);
    spec.widget->setAccessibleName(spec.caption);
    m_stack->addWidget(spec.widget);
    {
        // Inserting a tab can make the strip emit currentChanged, which tabChanged() would
        // otherwise take for somebody asking for another page.
        const QScopedValueRollback<bool> showing(m_showingPage, true);
        m_tabBar->insertTab(tab, spec.caption);
    }
    // The action outlives this call, so it captures the page value and not the reference to spec.
    const Page page = spec.page;
    QAction *go = makeAction(spec.goAction, spec.caption, {}, [this, page] { setActivePage(page); });
    go->setCheckable(true);
    go->setChecked(page == m_page);
    m_goGroup->addAction(go);
    place(go, QStringLiteral("GoMenu"), indexOf(page));
    // The first page given is the active one until the window is told
    // otherwise.
    if (m_pages.size() == 1)
        m_page = page;
    // Run after each addition: the first page has to replace the "no rights" panel that opened the
    // stack, and a page inserted before the active one has shifted its tab.
    showPage(m_page);
}

const TMainFrm::PageSlot *TMainFrm::slotOf(Page page) const {
    for (const PageSlot &s : m_pages)
        if (s.spec.page == page)
            return &s;
    return nullptr;
}

// An unknown tab yields the active page, which turns the request into one that changes nothing.
Page TMainFrm::pageAtTab(int tab) const {
    for (const PageSlot &s : m_pages)
        if (s.tab == tab)
            return s.spec.page;
    return m_page;
}

QWidget *TMainFrm::page(Page page) const {
    const PageSlot *s = slotOf(page);
    return s ? s->spec.widget : nullptr;
}

void TMainFrm::buildStatusBar() {
    QStatusBar *sb = statusBar();
    sb->setObjectName(QStringLiteral("dxStatusBar1"));
    sb->setSizeGripEnabled(true);
    m_hintPanel = new QLabel(sb);
    m_hintPanel->setObjectName(QStringLiteral("StatusPanelHint"));
    m_hintPanel->setFixedWidth(300);
    m_hintPanel->setAccessibleName(QStringLiteral("Подсказка"));
    m_emptyPanel = new QLabel(sb);
    m_emptyPanel->setObjectName(QStringLiteral("StatusPanelEmpty"));
    m_emptyPanel->setFixedWidth(200);
    m_keyboardPanel = new KeyboardStatePanel(sb);
    // The person signed in to a server database and their role.
    m_personPanel = new QLabel(sb);
    m_personPanel->setObjectName(QStringLiteral("StatusPanelPerson"));
    // Hidden until applyRights() finds a signed-in person.
    m_personPanel->hide();
    sb->addWidget(m_hintPanel);
    sb->addWidget(m_emptyPanel);
    sb->addWidget(m_personPanel);
    sb->addWidget(m_keyboardPanel);
    // The height is at least 20 pixels and grows with the content: a size hint of 17 gives 20, one
    // of 26 gives 26.
    sb->setFixedHeight(std::max(20, sb->sizeHint().height()));
}

void TMainFrm::showStatusMessage(const QString &text, int timeoutMs) {
    statusBar()->showMessage(text, timeoutMs);
}

bool TMainFrm::event(QEvent *e) {
    if (e->type() == QEvent::StatusTip) {
        // The hint of the item under the pointer shows in the first panel.
        m_hintPanel->setText(static_cast<QStatusTipEvent *>(e)->tip());
        // Stopping the event here matters: QMainWindow would show the tip as a temporary message
        // over the panels. An empty tip, sent when the pointer leaves an item, clears the hint.
        return true;
    }
    return QMainWindow::event(e);
}

void TMainFrm::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and do not count as a new showing.
    if (!e->spontaneous()) {
        m_shownOnce = true;
        guarded(this, [this] { FormShow(); });
    }
}

// ---------------------------------------------------------------------------
// Pages

void TMainFrm::tabChanged(int index) {
    // showPage() and addPage() set m_showingPage while they move the strip themselves; without
    // this test their own changes would come back as requests.
    if (m_showingPage || index < 0)
        return;
    const Page wanted = pageAtTab(index);
    if (wanted == m_page)
        return;
    // Something other than the window moved the strip (an assistive tool
    // pressing a tab, a direct call): the highlight goes back to the active
    // page while the change is asked for.
    showPage(m_page);
    setActivePage(wanted);
}

// Returns whether the page is active afterwards. An exception thrown while asking is handled by
// guarded() and leaves allow false, so the old page stays.
bool TMainFrm::setActivePage(Page page) {
    if (!slotOf(page))
        return false;
    if (page == m_page)
        return true;
    bool allow = false;
    guarded(this, [&] { allow = cxPageControl1PageChanging(page); });
    if (allow)
        showPage(page);
    return allow;
}

// Makes the change without asking, so callers wanting the page's consent go through
// setActivePage(). It is also the way to redraw the current page after its rights changed.
void TMainFrm::showPage(Page page) {
    const PageSlot *s = slotOf(page);
    if (!s)
        return;
    // The flag covers the strip's signal below and returns to its previous value on leaving, which
    // keeps nested calls correct.
    const QScopedValueRollback<bool> showing(m_showingPage, true);
    m_page = page;
    m_tabBar->setCurrentIndex(s->tab);
    m_stack->setCurrentWidget(pageAllowed(page) ? s->spec.widget : m_deniedPanel);
    if (QAction *exportGrid = action(QStringLiteral("exportGridAction")))
        exportGrid->setEnabled(pageAllowed(page));
}

// The signal goes out before the page's entering() is asked, so listeners hear of attempts that
// are then refused. A page without entering() always agrees.
bool TMainFrm::cxPageControl1PageChanging(Page newPage) {
    emit pageChanging(indexOf(newPage));
    const PageSlot *s = slotOf(newPage);
    return s && (!s->spec.entering || s->spec.entering());
}

// A page that sets no condition counts as allowed; the condition is asked afresh on each call, so
// a changed role needs no stored state here.
bool TMainFrm::pageAllowed(Page page) const {
    const PageSlot *s = slotOf(page);
    return !s || !s->spec.allowed || s->spec.allowed();
}

void TMainFrm::showPopup(const QString &name, const QPoint &pos) {
    if (QMenu *m = popupMenu(name)) {
        ui::DataGrid::addHistoryAction(*m);
        // popup() returns at once, without waiting for a choice, so the menu must live on; the
        // window owns it as its parent.
        m->popup(pos);
    }
}

// ---------------------------------------------------------------------------
// Rights

void TMainFrm::applyRights() {
    const people::Person *person = m_dm ? m_dm->person() : nullptr;
    for (ui::Feature *f : m_features)
        f->applyRights(person);
    // The text reads "full name (login), role", or "login, role" when no full name is stored.
    if (person) {
        const QString name =
            person->fullName.isEmpty() ? person->login : QStringLiteral("%1 (%2)").arg(person->fullName, person->login);
        m_personPanel->setText(QStringLiteral("%1, %2").arg(name, people::roleCaption(person->role)));
    } else {
        m_personPanel->clear();
    }
    m_personPanel->setAccessibleName(m_personPanel->text().isEmpty() ? QStringLiteral("Пользователь")
                                                                     : m_personPanel->text());
    m_personPanel->setVisible(person != nullptr);
    // The page on show follows: its data, or "Недостаточно прав".
    showPage(m_page);
}

// Answers a refusal by reading the person again and returns the text that explains it. An empty
// text means there is no change to report: no person, an unchanged one, or a failed read.
QString TMainFrm::rightsRefused() {
    if (!m_dm || !m_dm->person())
        return QString();
    // Not through guarded(): a refusal met while the role is read again
    // would come back here, and so on without end.
    try {
        if (!m_dm->rereadPerson())
            return QString();
    } catch (const Error &) {
        return QString(); // a lost connection is shown in the status bar
    }
    // Tested first, so the role is read only while the sign-in still holds.
    if (m_dm->rightsGone())
        return kRightsGoneText;
    return QStringLiteral("Ваша роль изменена: теперь вы — %1. Команды, недоступные этой роли, отключены.")
        .arg(people::roleCaption(m_dm->person()->role));
}

// ---------------------------------------------------------------------------
// Layout store

void TMainFrm::setPanelWidthAccess(std::function<int()> get, std::function<void(int)> set) {
    // Both functions have to be set before restoreLayout() for the stored width to reach the panel
    // at start.
    m_panelWidth = std::move(get);
    m_setPanelWidth = std::move(set);
}

// Builds a default layout, lets the stored file override it through resolveLayout(), then applies
// the result to the window. The current screens are passed along so the stored position can be
// judged against them.
void TMainFrm::restoreLayout() {
    std::vector<QRect> screens;
    for (QScreen *s : QGuiApplication::screens())
        screens.push_back(s->availableGeometry());
    WindowLayout design;
    design.geometry = QRect(pos(), size());
    // Without a stored size the window takes most of the screen it opens on.
    if (QScreen *s = QGuiApplication::primaryScreen())
        design.geometry.setSize(firstStartSize(size(), s->availableGeometry()));
    design.windowState = QStringLiteral("wsNormal");
    design.panelWidth = 217;
    const WindowLayout l = resolveLayout(LayoutFile::read(m_layoutFile), design, screens, 200);
    // The size comes before the position, because centring reads width() and height().
    resize(l.geometry.size());
    if (l.centred) {
        if (QScreen *s = QGuiApplication::primaryScreen()) {
            const QRect avail = s->availableGeometry();
            // On a free area of 1920 by 1040 at the origin, a window of 920 by 508 goes to (959,
            // 519) - (460, 254) = (499, 265).
            move(avail.center() - QPoint(width() / 2, height() / 2));
        }
    } else {
        move(l.geometry.topLeft());
    }
    // The state is set after size and position, so the window has a normal geometry to return to
    // when it is restored.
    if (l.windowState == QLatin1String("wsMaximized"))
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (l.windowState == QLatin1String("wsMinimized"))
        setWindowState(windowState() | Qt::WindowMinimized);
    // Remembered so that storeLayout() can write the same width back when no panel supplies one.
    m_storedPanelWidth = l.panelWidth;
    if (m_setPanelWidth)
        m_setPanelWidth(l.panelWidth);
}

void TMainFrm::storeLayout() {
    if (m_layoutFile.isEmpty())
        return;
    WindowLayout l;
    const bool normal = !(isMaximized() || isMinimized());
    // For a maximised or minimised window, normalGeometry() gives the place it returns to; storing
    // the current size would lose that.
    const QRect g = normal ? QRect(pos(), size()) : normalGeometry();
    l.geometry = g;
    l.windowState = isMaximized()   ? QStringLiteral("wsMaximized")
                    : isMinimized() ? QStringLiteral("wsMinimized")
                                    : QStringLiteral("wsNormal");
    l.panelWidth = m_panelWidth ? m_panelWidth() : m_storedPanelWidth;
    LayoutFile::write(m_layoutFile, layoutSections(l, m_shownOnce));
}

// ---------------------------------------------------------------------------
// Data

void TMainFrm::attachDataModule(TDM *dm) {
    m_dm = dm;
    for (ui::Feature *f : m_features)
        f->attach(dm);
    connect(dm, &TDM::personChanged, this, [this] { applyRights(); });
    connect(dm, &TDM::changedElsewhere, this, [this](const QStringList &) {
        // The loss message has no time limit and must stay visible; a five-second notice would
        // replace it and then leave the bar empty.
        if (!m_dm || !m_dm->connectionLost())
            statusBar()->showMessage(QStringLiteral("Данные обновлены с другого рабочего места"), 5000);
    });
    connect(dm, &TDM::connectionStateChanged, this, [this] { showConnectionState(); });
}

void TMainFrm::showConnectionState() {
    if (!m_dm)
        return;
    if (m_dm->connectionLost()) {
        const int seconds = m_dm->secondsToRetry();
        // With 7 seconds left the text counts down "через 7 с"; at 0 it says an attempt is being
        // made. No timeout is given, so it stays until replaced.
        statusBar()->showMessage(
            seconds > 0 ? QStringLiteral("Нет связи с сервером — повторная попытка через %1 с").arg(seconds)
                        : QStringLiteral("Нет связи с сервером — повторная попытка…"));
        m_connectionShown = true;
    } else if (m_connectionShown) {
        m_connectionShown = false;
        // Reported only if a loss had been shown, so an ordinary state change stays quiet. When
        // the rights are gone, the empty text just removes the loss message.
        statusBar()->showMessage(m_dm->rightsGone() ? QString() : QStringLiteral("Связь с сервером восстановлена"),
                                 5000);
    }
}

void TMainFrm::FormCreate() {
    // Each step stands on its own: one that fails is reported and the next
    // still runs, so a broken list file does not keep the translation off.
    for (ui::Feature *f : m_features)
        f->created();
    guarded(this, [&] { platform::loadTranslation(platform::programFilesFolder()); });
}

void TMainFrm::beforeFirstShow() {
    for (ui::Feature *f : m_features)
        f->beforeFirstShow();
}

void TMainFrm::FormShow() {
    const bool first = m_firstShow;
    // Cleared before the features run, so an exception in one of them cannot make the next showing
    // count as the first again.
    m_firstShow = false;
    for (ui::Feature *f : m_features)
        f->shown(first);
}

// ---------------------------------------------------------------------------
// The window's own commands

void TMainFrm::dxBarButton1Click() {
    close();
}
void TMainFrm::dxBarButton28Click() {
    // A checkable action has already flipped when it is triggered, so its new state is the
    // visibility wanted.
    m_tabBar->setVisible(action(QStringLiteral("dxBarButton28"))->isChecked());
}
void TMainFrm::dxBarButton14Click() {
    statusBar()->setVisible(action(QStringLiteral("dxBarButton14"))->isChecked());
}
void TMainFrm::dxBarButton29Click() {
    // Does nothing while no layout file is set, as storeLayout() checks for that itself.
    storeLayout();
}
void TMainFrm::dxBarButton13Click() {
    // The dialogs are supplied from outside; until one is set, its command has no effect.
    if (m_dialogs.settings)
        m_dialogs.settings->exec();
}
void TMainFrm::dxBarButton2Click() {
    desktop::open(QUrl::fromLocalFile(desktop::helpFile()));
}
void TMainFrm::dxBarButton15Click() {
    desktop::open(QUrl(QString::fromLatin1(kProductWebSite)));
}
void TMainFrm::dxBarButton3Click() {
    if (m_dialogs.about)
        m_dialogs.about->exec();
}

} // namespace vd
