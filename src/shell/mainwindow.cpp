#include "mainwindow.h"

#include "backup/backupcommands.h"
#include "bills/billspage.h"
#include "cases/alltaskspage.h"
#include "cases/casecommands.h"
#include "cases/casespage.h"
#include "cases/taskcommands.h"
#include "data/datamodule.h"
#include "data/error.h"
#include "data/people.h"
#include "deadlines/deadlinecommands.h"
#include "deadlines/deadlinespage.h"
#include "deadlines/notifier/desktopnotifier.h"
#include "deadlines/reminderservice.h"
#include "payments/clientspage.h"
#include "payments/lawyerspage.h"
#include "payments/paymentcommands.h"
#include "payments/paymentspage.h"
#include "platform/calendar.h"
#include "platform/desktop.h"
#include "platform/folders.h"
#include "platform/listfile.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/translation.h"
#include "reports/reportsmenu.h"
#include "shell/core/layoutstore.h"
#include "shell/core/password.h"
#include "shell/frmabout.h"
#include "shell/frmpassword.h"
#include "shell/frmsettings.h"
#include "shell/icons.h"
#include "shell/keyboardpanel.h"
#include "shell/product.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/gridexport.h"
#include "widgets/gridprinter.h"
#include "widgets/guard.h"
#include "widgets/moneygate.h"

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

const char *const kPageCaptions[] = {"Сводная оплата", "Юристы", "Клиенты и контакты", "Дела и задачи", "Все задачи",
                                     "Счета",          "Сроки"};
const char *const kPageNames[] = {"cxTabSheet1", "cxTabSheet3", "cxTabSheet5",   "cxTabSheet8",
                                  "cxTabSheet9", "BillsSheet",  "DeadlinesSheet"};

constexpr int kPageCount = 7;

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
    std::function<void(int)> requestPage;

protected:
    void mousePressEvent(QMouseEvent *e) override {
        const int index = tabAt(e->position().toPoint());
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
        const int delta = qAbs(d.y()) > qAbs(d.x()) ? d.y() : d.x();
        e->accept();
        if (delta != 0)
            request(neighbour(delta > 0 ? -1 : 1));
    }

private:
    bool selectable(int index) const { return index >= 0 && isTabEnabled(index) && isTabVisible(index); }
    // The nearest selectable tab in the direction, or -1.
    int neighbour(int step) const {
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

} // namespace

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
    // Every view and command of payments and bills asks this one step.
    // On a server with the practice's roles the person's role decides.
    ui::setMoneyGate({[this] { return paymentsUnlocked(); }, [this] { return CheckPaymentsPassword(); }});
    setRightsRefusedHandler([this] { return rightsRefused(); });
}

TMainFrm::~TMainFrm() {
    ui::setMoneyGate({});
    setRightsRefusedHandler({});
    // The layout is stored as the window is destroyed at the end.
    if (!m_layoutFile.isEmpty()) {
        try {
            storeLayout();
        } catch (...) {
            // Nothing can be shown any more; the previous layout stays.
        }
    }
}

QAction *TMainFrm::makeAction(const QString &name, const QString &caption, int iconIndex, void (TMainFrm::*handler)(),
                              const QString &hint) {
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (iconIndex >= 0)
        a->setIcon(icon(iconIndex));
    const QString tip = hint.isEmpty() ? caption : hint;
    a->setStatusTip(tip);
    a->setToolTip(tip);
    a->setIconVisibleInMenu(true);
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] { guarded(this, [&] { (this->*handler)(); }); });
    m_actions.insert(name, a);
    return a;
}

void TMainFrm::buildActions() {
    makeAction(QStringLiteral("dxBarButton10"), QStringLiteral("Добавить платеж"), IconAddPayment,
               &TMainFrm::dxBarButton10Click);
    makeAction(QStringLiteral("dxBarButton22"), QStringLiteral("Изменить платеж"), IconEditPayment,
               &TMainFrm::dxBarButton22Click);
    makeAction(QStringLiteral("dxBarButton11"), QStringLiteral("Удалить платеж"), IconDeletePayment,
               &TMainFrm::dxBarButton11Click);
    makeAction(QStringLiteral("dxBarButton18"), QStringLiteral("Копировать платеж"), -1, &TMainFrm::dxBarButton18Click);
    makeAction(QStringLiteral("dxBarButton30"), QStringLiteral("Список платежей..."), -1, &TMainFrm::dxBarButton30Click,
               QStringLiteral("Список платежей"));
    makeAction(QStringLiteral("dxBarButton31"), QStringLiteral("Список задач..."), -1, &TMainFrm::dxBarButton31Click,
               QStringLiteral("Список задач"));
    makeAction(QStringLiteral("dxBarButton1"), QStringLiteral("Выход"), -1, &TMainFrm::dxBarButton1Click);
    makeAction(QStringLiteral("dxBarButton5"), QStringLiteral("Сменить положение панели фильтраций"), -1,
               &TMainFrm::dxBarButton5Click, QStringLiteral("Сменить положение панели фильтра"));
    QAction *tabs = makeAction(QStringLiteral("dxBarButton28"), QStringLiteral("Показывать закладки"), IconShowTabs,
                               &TMainFrm::dxBarButton28Click);
    tabs->setCheckable(true);
    tabs->setChecked(true);
    QAction *status = makeAction(QStringLiteral("dxBarButton14"), QStringLiteral("Статусная строка"), -1,
                                 &TMainFrm::dxBarButton14Click);
    status->setCheckable(true);
    status->setChecked(true);

    m_goGroup = new QActionGroup(this);
    m_goGroup->setExclusive(true);
    const std::pair<const char *, void (TMainFrm::*)()> go[] = {
        {"dxBarButton23", &TMainFrm::dxBarButton23Click}, {"dxBarButton24", &TMainFrm::dxBarButton24Click},
        {"dxBarButton25", &TMainFrm::dxBarButton25Click}, {"dxBarButton26", &TMainFrm::dxBarButton26Click},
        {"dxBarButton27", &TMainFrm::dxBarButton27Click}, {"GoBills", &TMainFrm::goBillsClick},
        {"GoDeadlines", &TMainFrm::goDeadlinesClick}};
    for (int i = 0; i < kPageCount; ++i) {
        QAction *a =
            makeAction(QString::fromLatin1(go[i].first), QString::fromUtf8(kPageCaptions[i]), -1, go[i].second);
        a->setCheckable(true);
        a->setChecked(i == 0);
        m_goGroup->addAction(a);
    }

    makeAction(QStringLiteral("dxBarButton9"), QStringLiteral("Добавить дело"), -1, &TMainFrm::dxBarButton9Click);
    makeAction(QStringLiteral("dxBarButton16"), QStringLiteral("Редактировать дело"), -1,
               &TMainFrm::dxBarButton16Click);
    makeAction(QStringLiteral("dxBarButton17"), QStringLiteral("Удалить дело"), -1, &TMainFrm::dxBarButton17Click);
    makeAction(QStringLiteral("dxBarButton6"), QStringLiteral("Создать задачу"), -1, &TMainFrm::dxBarButton6Click);
    makeAction(QStringLiteral("dxBarButton8"), QStringLiteral("Удалить задачу"), -1, &TMainFrm::dxBarButton8Click);
    makeAction(QStringLiteral("dxBarButton19"), QStringLiteral("Отправить в календарь Microsoft Outlook"), -1,
               &TMainFrm::dxBarButton19Click);
    makeAction(QStringLiteral("dxBarButton33"), QStringLiteral("Редактировать задачу"), -1,
               &TMainFrm::dxBarButton33Click);
    makeAction(QStringLiteral("dxBarButton32"), QStringLiteral("Отвязать задачу от дела"), -1,
               &TMainFrm::dxBarButton32Click);
    makeAction(QStringLiteral("dxBarButton7"), QStringLiteral("Создать свободную задачу"), -1,
               &TMainFrm::dxBarButton7Click);
    makeAction(QStringLiteral("dxBarButton34"), QStringLiteral("Редактировать задачу"), -1,
               &TMainFrm::dxBarButton34Click);
    makeAction(QStringLiteral("LinkBarBtn"), QStringLiteral("Привязать задачу"), -1, &TMainFrm::LinkBarBtnClick);
    makeAction(QStringLiteral("dxBarButton20"), QStringLiteral("Установить пароль"), -1, &TMainFrm::dxBarButton20Click);
    makeAction(QStringLiteral("dxBarButton21"), QStringLiteral("Удалить пароль"), -1, &TMainFrm::dxBarButton21Click);
    makeAction(QStringLiteral("dxBarButton29"), QStringLiteral("Сохранить позиции"), -1, &TMainFrm::dxBarButton29Click);
    // Server databases with the practice's roles only (applyRights).
    makeAction(QStringLiteral("changePasswordAction"), QStringLiteral("Сменить пароль…"), -1,
               &TMainFrm::changePasswordClick, QStringLiteral("Сменить свой пароль входа на сервер"))
        ->setEnabled(false);
    makeAction(QStringLiteral("usersAction"), QStringLiteral("Пользователи"), -1, &TMainFrm::usersClick,
               QStringLiteral("Пользователи, их роли и пароли"))
        ->setEnabled(false);
    makeAction(QStringLiteral("dxBarButton13"), QStringLiteral("Настройки"), -1, &TMainFrm::dxBarButton13Click);
    makeAction(QStringLiteral("backupNowAction"), QStringLiteral("Создать сейчас"), -1, &TMainFrm::backupNowClick,
               QStringLiteral("Создать и проверить резервную копию базы данных"));
    makeAction(QStringLiteral("restoreAction"), QStringLiteral("Восстановить…"), -1, &TMainFrm::restoreClick,
               QStringLiteral("Восстановить базу данных из резервной копии"));
    makeAction(QStringLiteral("dxBarButton2"), QStringLiteral("Справка"), IconHelp, &TMainFrm::dxBarButton2Click);
    makeAction(QStringLiteral("dxBarButton15"), QStringLiteral("Сайт программы"), -1, &TMainFrm::dxBarButton15Click);
    makeAction(QStringLiteral("dxBarButton3"), QStringLiteral("О программе"), -1, &TMainFrm::dxBarButton3Click);
    makeAction(QStringLiteral("checkConflictsAction"), QStringLiteral("Проверить конфликты"), -1,
               &TMainFrm::checkConflictsClick);
    makeAction(QStringLiteral("ProductionCalendar"), QStringLiteral("Производственный календарь…"), -1,
               &TMainFrm::calendarClick);
    makeAction(QStringLiteral("CalculateDeadline"), QStringLiteral("Рассчитать срок…"), -1, &TMainFrm::deadlineClick,
               QStringLiteral("Рассчитать процессуальный срок и создать задачи по делу"));
}

QAction *TMainFrm::action(const QString &objectName) const {
    return m_actions.value(objectName);
}
QMenu *TMainFrm::popupMenu(const QString &objectName) const {
    return m_popups.value(objectName);
}

void TMainFrm::buildMenus() {
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    bar->setAccessibleName(QStringLiteral("Главное"));
    bar->setWindowTitle(QStringLiteral("Главное"));
    auto menu = [&](const QString &caption, const QString &name) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name + QStringLiteral("Item"));
        return m;
    };
    auto add = [&](QMenu *m, const char *name) { m->addAction(action(QString::fromLatin1(name))); };

    QMenu *file = menu(QStringLiteral("Файл"), QStringLiteral("FileMenu"));
    for (const char *n : {"dxBarButton10", "dxBarButton22", "dxBarButton11", "dxBarButton18"})
        add(file, n);
    file->addSeparator();
    QMenu *print = file->addMenu(icon(IconPrint), QStringLiteral("Печать"));
    print->setObjectName(QStringLiteral("dxBarSubItem11Menu"));
    print->menuAction()->setObjectName(QStringLiteral("dxBarSubItem11"));
    m_actions.insert(QStringLiteral("dxBarSubItem11"), print->menuAction());
    add(print, "dxBarButton30");
    add(print, "dxBarButton31");
    // Export of the current page's grid (the focused one on a page of two),
    // beside printing; the program's exit stays last.
    QAction *exportGrid = file->addAction(QStringLiteral("Экспорт…"));
    exportGrid->setObjectName(QStringLiteral("exportGridAction"));
    exportGrid->setStatusTip(QStringLiteral("Экспорт таблицы в Excel или CSV"));
    m_actions.insert(exportGrid->objectName(), exportGrid);
    connect(exportGrid, &QAction::triggered, this,
            [this] { guarded(this, [this] { ui::exportGrid(ui::gridToExport(m_stack->currentWidget()), this); }); });
    file->addSeparator();
    add(file, "dxBarButton1");

    QMenu *view = menu(QStringLiteral("Вид"), QStringLiteral("ViewMenu"));
    add(view, "dxBarButton5");
    view->addSeparator();
    QMenu *toolbars = view->addMenu(QStringLiteral("Панель инструментов"));
    toolbars->setObjectName(QStringLiteral("dxBarToolbarsListItem1Menu"));
    toolbars->menuAction()->setObjectName(QStringLiteral("dxBarToolbarsListItem1"));
    m_actions.insert(QStringLiteral("dxBarToolbarsListItem1"), toolbars->menuAction());
    add(view, "dxBarButton28");
    view->addSeparator();
    add(view, "dxBarButton14");

    QMenu *go = menu(QStringLiteral("Перейти"), QStringLiteral("GoMenu"));
    for (const char *n : {"dxBarButton23", "dxBarButton24", "dxBarButton25", "dxBarButton26", "dxBarButton27",
                          "GoBills", "GoDeadlines"})
        add(go, n);

    QMenu *cases = menu(QStringLiteral("Дело"), QStringLiteral("CaseMenu"));
    for (const char *n : {"dxBarButton9", "dxBarButton16", "dxBarButton17"})
        add(cases, n);
    add(cases, "CalculateDeadline");
    add(cases, "checkConflictsAction");

    QMenu *tasks = menu(QStringLiteral("Задачи"), QStringLiteral("TaskMenu"));
    add(tasks, "dxBarButton6");
    add(tasks, "dxBarButton8");
    tasks->addSeparator();
    add(tasks, "dxBarButton19");

    reports::addReportsMenu(
        bar, this, [this] { return m_dm ? &m_dm->Con() : nullptr; }, [this] { return m_dm; });

    QMenu *service = menu(QStringLiteral("Сервис"), QStringLiteral("ServiceMenu"));
    QMenu *pass = service->addMenu(QStringLiteral("Пароль"));
    pass->setObjectName(QStringLiteral("dxBarSubItem10Menu"));
    pass->menuAction()->setObjectName(QStringLiteral("dxBarSubItem10"));
    m_actions.insert(QStringLiteral("dxBarSubItem10"), pass->menuAction());
    add(pass, "dxBarButton20");
    add(pass, "dxBarButton21");
    add(service, "changePasswordAction");
    add(service, "usersAction");
    service->addSeparator();
    add(service, "dxBarButton29");
    QMenu *backups = service->addMenu(QStringLiteral("Резервная копия"));
    backups->setObjectName(QStringLiteral("backupMenu"));
    backups->menuAction()->setObjectName(QStringLiteral("backupMenuItem"));
    add(backups, "backupNowAction");
    add(backups, "restoreAction");
    add(service, "ProductionCalendar");
    add(service, "dxBarButton13");

    QMenu *help = menu(QStringLiteral("Помощь"), QStringLiteral("HelpMenu"));
    add(help, "dxBarButton2");
    help->addSeparator();
    add(help, "dxBarButton15");
    help->addSeparator();
    add(help, "dxBarButton3");

    auto popup = [&](const QString &name, std::initializer_list<const char *> items) {
        auto *m = new QMenu(this);
        m->setObjectName(name);
        for (const char *n : items)
            add(m, n);
        m_popups.insert(name, m);
    };
    popup(QStringLiteral("dxBarPopupMenu2"), {"dxBarButton10", "dxBarButton22", "dxBarButton11", "dxBarButton18"});
    popup(QStringLiteral("dxBarPopupMenu1"), {"dxBarButton9", "dxBarButton16", "dxBarButton17", "CalculateDeadline"});
    popup(QStringLiteral("BPM_TaskDetail"), {"dxBarButton6", "dxBarButton33", "dxBarButton32", "dxBarButton19"});
    popup(QStringLiteral("dxBarPopupMenu3"), {"dxBarButton7", "dxBarButton34", "dxBarButton8", "LinkBarBtn"});
}

void TMainFrm::buildToolbar() {
    m_toolbar = new QToolBar(QStringLiteral("Меню"), this);
    m_toolbar->setObjectName(QStringLiteral("dxBarManager1Bar2"));
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_toolbarCommands = {action(QStringLiteral("dxBarButton10")), action(QStringLiteral("dxBarButton22")),
                         action(QStringLiteral("dxBarButton11")), action(QStringLiteral("dxBarButton2"))};
    for (int i = 0; i < m_toolbarCommands.size(); ++i) {
        if (i == 3)
            m_toolbar->addSeparator();
        m_toolbar->addAction(m_toolbarCommands[i]);
    }
    if (auto *b = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(m_toolbarCommands[0])))
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    buildSearch();

    // "Панель инструментов": a tick for the toolbar, then its customisation.
    QMenu *list = findChild<QMenu *>(QStringLiteral("dxBarToolbarsListItem1Menu"));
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

void TMainFrm::customizeToolbar() {
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("ToolbarCustomizeDialog"));
    dlg.setWindowTitle(QStringLiteral("Настройка панели инструментов"));
    auto *l = new QVBoxLayout(&dlg);
    l->addWidget(new QLabel(QStringLiteral("Команды панели «Меню»:"), &dlg));
    auto *list = new QListWidget(&dlg);
    list->setObjectName(QStringLiteral("ToolbarCommands"));
    for (QAction *a : m_toolbarCommands) {
        auto *item = new QListWidgetItem(a->icon(), a->text(), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_toolbar->actions().contains(a) ? Qt::Checked : Qt::Unchecked);
    }
    l->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    l->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_toolbar->clear();
    bool separatorDone = false;
    for (int i = 0; i < m_toolbarCommands.size(); ++i) {
        if (list->item(i)->checkState() != Qt::Checked)
            continue;
        if (i == 3 && !separatorDone && !m_toolbar->actions().isEmpty()) {
            m_toolbar->addSeparator();
            separatorDone = true;
        }
        m_toolbar->addAction(m_toolbarCommands[i]);
    }
    if (auto *b = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(m_toolbarCommands[0])))
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar->addSeparator();
    m_toolbar->addAction(action(QStringLiteral("searchBoxAction")));
}

void TMainFrm::buildPages() {
    auto *control = new QWidget(this);
    control->setObjectName(QStringLiteral("cxPageControl1"));
    auto *l = new QVBoxLayout(control);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_stack = new QStackedWidget(control);
    auto *tabs = new PageTabBar(control);
    tabs->requestPage = [this](int index) { setActivePage(Page(index)); };
    m_tabBar = tabs;
    m_tabBar->setObjectName(QStringLiteral("cxPageControl1Tabs"));
    m_tabBar->setShape(QTabBar::RoundedSouth);
    m_tabBar->setDrawBase(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setAccessibleName(QStringLiteral("Закладки"));
    l->addWidget(m_stack, 1);
    l->addWidget(m_tabBar);

    // Page 0: the payment ledger.
    QWidget *pages[kPageCount] = {};
    m_paymentsPage = new PaymentsPage;
    pages[0] = m_paymentsPage;
    connect(m_paymentsPage, &PaymentsPage::editRequested, this,
            [this] { guarded(this, [this] { dxBarButton22Click(); }); });
    connect(m_paymentsPage, &PaymentsPage::contextMenuRequested, this,
            [this](const QPoint &pos) { showPopup(QStringLiteral("dxBarPopupMenu2"), pos); });

    // Pages 1 and 2: lawyers, clients and contacts, edited in place.
    m_lawyersPage = new LawyersPage;
    pages[1] = m_lawyersPage;
    m_clientsPage = new ClientsPage;
    pages[2] = m_clientsPage;

    // Page 3: cases above, the current case's tasks below.
    m_casesPage = new CasesPage;
    pages[3] = m_casesPage;
    connect(m_casesPage, &CasesPage::contextMenuRequested, this, [this](const QString &view, const QPoint &pos) {
        showPopup(view == QLatin1String("cxGridDBTableView4") ? QStringLiteral("BPM_TaskDetail")
                                                              : QStringLiteral("dxBarPopupMenu1"),
                  pos);
    });
    connect(m_casesPage, &CasesPage::doubleClicked, this, [this](const QString &view) {
        if (view == QLatin1String("cxGridDBTableView3"))
            guarded(this, [this] { dxBarButton16Click(); });
    });

    // Page 4: every task.
    m_allTasksPage = new AllTasksPage;
    pages[4] = m_allTasksPage;
    connect(m_allTasksPage, &AllTasksPage::contextMenuRequested, this,
            [this](const QString &, const QPoint &pos) { showPopup(QStringLiteral("dxBarPopupMenu3"), pos); });
    connect(m_allTasksPage, &AllTasksPage::doubleClicked, this,
            [this](const QString &) { guarded(this, [this] { dxBarButton7Click(); }); });

    // Page 5: the bills; its commands live on the page, its list print also
    // at the end of "Файл › Печать".
    m_billsPage = new BillsPage;
    pages[5] = m_billsPage;
    if (QMenu *print = findChild<QMenu *>(QStringLiteral("dxBarSubItem11Menu")))
        print->addAction(m_billsPage->action(QStringLiteral("BillListPrint")));

    // Page 6: the open deadlines of every case and the cases without one.
    m_deadlinesPage = new DeadlinesPage;
    pages[6] = m_deadlinesPage;
    connect(m_deadlinesPage, &DeadlinesPage::openTaskRequested, this,
            [this](const QString &guid) { guarded(this, [&] { openTask(guid); }); });
    connect(m_deadlinesPage, &DeadlinesPage::openCaseRequested, this,
            [this](const QString &guid) { guarded(this, [&] { openCase(guid); }); });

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

    for (int i = 0; i < kPageCount; ++i) {
        pages[i]->setObjectName(QString::fromLatin1(kPageNames[i]));
        pages[i]->setAccessibleName(QString::fromUtf8(kPageCaptions[i]));
        m_stack->addWidget(pages[i]);
        m_tabBar->addTab(QString::fromUtf8(kPageCaptions[i]));
    }
    m_stack->addWidget(m_deniedPanel);
    m_stack->setCurrentIndex(0);
    m_tabBar->setCurrentIndex(0);
    connect(m_tabBar, &QTabBar::currentChanged, this, &TMainFrm::tabChanged);
    setCentralWidget(control);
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
    m_personPanel->hide();
    sb->addWidget(m_hintPanel);
    sb->addWidget(m_emptyPanel);
    sb->addWidget(m_personPanel);
    sb->addWidget(m_keyboardPanel);
    sb->setFixedHeight(std::max(20, sb->sizeHint().height()));
}

bool TMainFrm::event(QEvent *e) {
    if (e->type() == QEvent::StatusTip) {
        // The hint of the item under the pointer shows in the first panel.
        m_hintPanel->setText(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TMainFrm::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    if (!e->spontaneous()) {
        m_shownOnce = true;
        guarded(this, [this] { FormShow(); });
    }
}

// ---------------------------------------------------------------------------
// Pages

void TMainFrm::tabChanged(int index) {
    if (m_showingPage || index == indexOf(m_page))
        return;
    // Something other than the window moved the strip (an assistive tool
    // pressing a tab, a direct call): the highlight goes back to the active
    // page while the change is asked for.
    showPage(m_page);
    setActivePage(Page(index));
}

bool TMainFrm::setActivePage(Page page) {
    if (indexOf(page) < 0 || indexOf(page) >= kPageCount)
        return false;
    if (page == m_page)
        return true;
    bool allow = false;
    guarded(this, [&] { allow = cxPageControl1PageChanging(page); });
    if (allow)
        showPage(page);
    return allow;
}

void TMainFrm::showPage(Page page) {
    const QScopedValueRollback<bool> showing(m_showingPage, true);
    m_page = page;
    m_tabBar->setCurrentIndex(indexOf(page));
    m_stack->setCurrentIndex(pageAllowed(page) ? indexOf(page) : kPageCount);
    if (QAction *exportGrid = action(QStringLiteral("exportGridAction")))
        exportGrid->setEnabled(pageAllowed(page));
}

bool TMainFrm::cxPageControl1PageChanging(Page newPage) {
    emit pageChanging(indexOf(newPage));
    auto refresh = [this](Dataset *TDM::*dataset) {
        if (m_dm && (m_dm->*dataset)->isActive())
            (m_dm->*dataset)->refresh();
        return true;
    };
    switch (newPage) {
    case Page::Payments:
        // A role without payments sees "Недостаточно прав" there.
        return !pageAllowed(Page::Payments) || CheckPaymentsPassword();
    case Page::Lawyers:
        return refresh(&TDM::qLawyers);
    case Page::Clients:
        return refresh(&TDM::qClients);
    case Page::Cases:
        return refresh(&TDM::qJob_ex);
    case Page::AllTasks:
        return refresh(&TDM::qTask);
    case Page::Bills:
        return !pageAllowed(Page::Bills) || (CheckPaymentsPassword() && refresh(&TDM::qBill));
    case Page::Deadlines:
        m_deadlinesPage->reload();
        return true;
    }
    return false;
}

bool TMainFrm::isFilterPanelOnLeft() const {
    return m_paymentsPage->isPanelOnLeft();
}

void TMainFrm::showPopup(const QString &menu, const QPoint &pos) {
    if (QMenu *m = popupMenu(menu)) {
        ui::DataGrid::addHistoryAction(*m);
        m->popup(pos);
    }
}

void TMainFrm::backupNowClick() {
    backupui::makeCopyNow(this, requireDataModule(m_dm), settings());
}

void TMainFrm::restoreClick() {
    backupui::restoreFromCopy(this, requireDataModule(m_dm), settings());
    RescanListLayers();
}

// ---------------------------------------------------------------------------
// Layout store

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
    resize(l.geometry.size());
    if (l.centred) {
        if (QScreen *s = QGuiApplication::primaryScreen()) {
            const QRect avail = s->availableGeometry();
            move(avail.center() - QPoint(width() / 2, height() / 2));
        }
    } else {
        move(l.geometry.topLeft());
    }
    if (l.windowState == QLatin1String("wsMaximized"))
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (l.windowState == QLatin1String("wsMinimized"))
        setWindowState(windowState() | Qt::WindowMinimized);
    m_paymentsPage->setPanelWidth(l.panelWidth);
}

void TMainFrm::storeLayout() {
    if (m_layoutFile.isEmpty())
        return;
    WindowLayout l;
    const bool normal = !(isMaximized() || isMinimized());
    const QRect g = normal ? QRect(pos(), size()) : normalGeometry();
    l.geometry = g;
    l.windowState = isMaximized()   ? QStringLiteral("wsMaximized")
                    : isMinimized() ? QStringLiteral("wsMinimized")
                                    : QStringLiteral("wsNormal");
    l.panelWidth = m_paymentsPage->panelWidth();
    LayoutFile::write(m_layoutFile, layoutSections(l, m_shownOnce));
}

// ---------------------------------------------------------------------------
// Data

void TMainFrm::attachDataModule(TDM *dm) {
    m_dm = dm;
    m_lawyersPage->attach(dm);
    m_clientsPage->attach(dm);
    m_paymentsPage->attach(dm);
    m_casesPage->attach(dm);
    m_allTasksPage->attach(dm);
    m_billsPage->attach(dm);
    m_deadlinesPage->attach(dm);
    // A post or delete of a lawyer rebuilds the filter's lawyer list.
    dm->onLawyersChanged = [this] { RescanListLayers(); };
    installConflictChecks();
    connect(dm, &TDM::personChanged, this, [this] { applyRights(); });
    connect(dm, &TDM::changedElsewhere, this, [this](const QStringList &datasets) {
        statusBar()->showMessage(QStringLiteral("Данные обновлены с другого рабочего места"), 5000);
        // Lawyers changed elsewhere rebuild the filter's lawyer list too.
        if (datasets.contains(m_dm->qLawyers->name()))
            guarded(this, [this] { RescanListLayers(); });
    });
}

const Settings &TMainFrm::settings() const {
    if (!m_settings)
        throw Error(QStringLiteral("The settings are not available"));
    return *m_settings;
}

void TMainFrm::FormCreate(const QString &settingsFolder) {
    // Each step stands on its own: one that fails is reported and the next
    // still runs, so a broken list file does not keep the translation off.
    guarded(this, [&] {
        m_paymentsPage->fillStatusList(platform::loadListFile(settingsFolder + QStringLiteral("statuspayment.cfg")));
    });
    m_paymentsPage->setPeriodDates(QDate::currentDate());
    guarded(this, [&] { platform::loadTranslation(platform::programFilesFolder()); });
}

void TMainFrm::FormShow() {
    if (m_firstShow) {
        RescanListLayers();
        m_firstShow = false;
    }
    m_paymentsPage->chooseStatusEntry(0);
}

void TMainFrm::passwordStartupStep() {
    // A person signed in has their role's pages; nothing to ask.
    if (m_dm && m_dm->person()) {
        if (!pageAllowed(Page::Payments)) {
            showPage(Page::Lawyers);
            action(QStringLiteral("dxBarButton24"))->setChecked(true);
        }
        return;
    }
    // Fails closed: an error in reading or checking the password is shown
    // and counts as a refusal.
    bool allowed = false;
    guarded(this, [&] { allowed = CheckPaymentsPassword(); });
    if (allowed)
        return;
    showPage(Page::Lawyers);
    action(QStringLiteral("dxBarButton24"))->setChecked(true);
}

TPasswordFrm &TMainFrm::passwordDialog() const {
    if (!m_dialogs.password)
        throw Error(QStringLiteral("The password prompt is not available"));
    return *m_dialogs.password;
}

bool TMainFrm::CheckPaymentsPassword() {
    // A person signed in to a server: their role, never the password.
    if (m_dm && m_dm->person())
        return people::may(m_dm->person()->role, people::Right::Payments);
    Registry registry;
    if (m_paymentsLock.isOpen(registry))
        return true;
    return m_paymentsLock.pass(registry, passwordDialog().checkedPrompt());
}

bool TMainFrm::paymentsUnlocked() const {
    if (m_dm && m_dm->person())
        return people::may(m_dm->person()->role, people::Right::Payments);
    try {
        Registry registry;
        return m_paymentsLock.isOpen(registry);
    } catch (const Error &) {
        return false; // an unreadable password shows nothing of the money
    }
}
void TMainFrm::RescanListLayers() {
    // Without an open lawyers dataset (no database, or its table missing) the
    // list is simply empty; the data module has already reported why.
    if (!m_dm || !m_dm->qLawyers->isActive()) {
        m_paymentsPage->lawyerList()->clear();
        return;
    }
    m_paymentsPage->RescanListLayers();
}
void TMainFrm::RadioButton1Click() {
    m_paymentsPage->RadioButton1Click();
}
ui::DataGrid *TMainFrm::lawyersGrid() const {
    return m_lawyersPage->grid();
}
ui::DataGrid *TMainFrm::clientsGrid() const {
    return m_clientsPage->grid();
}
ui::DataGrid *TMainFrm::paymentsGrid() const {
    return m_paymentsPage->grid();
}
ui::DataGrid *TMainFrm::allTasksGrid() const {
    return m_allTasksPage->grid();
}

void TMainFrm::paymentCommand(const std::function<void()> &command) {
    if (m_page != Page::Payments && !CheckPaymentsPassword())
        return;
    command();
}

// ---------------------------------------------------------------------------
// Commands

void TMainFrm::dxBarButton10Click() {
    paymentCommand([this] { PaymentCommands(this, m_dm, m_dialogs.payment).add(); });
}
void TMainFrm::dxBarButton22Click() {
    paymentCommand([this] { PaymentCommands(this, m_dm, m_dialogs.payment).edit(); });
}
void TMainFrm::dxBarButton11Click() {
    paymentCommand([this] { PaymentCommands(this, m_dm, m_dialogs.payment).remove(); });
}
void TMainFrm::dxBarButton18Click() {
    paymentCommand([this] { PaymentCommands(this, m_dm, m_dialogs.payment).copy(); });
}
void TMainFrm::dxBarButton30Click() {
    paymentCommand([this] {
        if (ui::DataGrid *g = paymentsGrid())
            ui::GridPrinter::preview(g, this);
    });
}
void TMainFrm::dxBarButton31Click() {
    if (ui::DataGrid *g = allTasksGrid())
        ui::GridPrinter::preview(g, this);
}
void TMainFrm::dxBarButton1Click() {
    close();
}
void TMainFrm::dxBarButton5Click() {
    m_paymentsPage->swapPanelSide();
}
void TMainFrm::dxBarButton28Click() {
    m_tabBar->setVisible(action(QStringLiteral("dxBarButton28"))->isChecked());
}
void TMainFrm::dxBarButton14Click() {
    statusBar()->setVisible(action(QStringLiteral("dxBarButton14"))->isChecked());
}
void TMainFrm::dxBarButton23Click() {
    setActivePage(Page::Payments);
}
void TMainFrm::dxBarButton24Click() {
    setActivePage(Page::Lawyers);
}
void TMainFrm::dxBarButton25Click() {
    setActivePage(Page::Clients);
}
void TMainFrm::dxBarButton26Click() {
    setActivePage(Page::Cases);
}
void TMainFrm::dxBarButton27Click() {
    setActivePage(Page::AllTasks);
}
void TMainFrm::goDeadlinesClick() {
    setActivePage(Page::Deadlines);
}

void TMainFrm::deadlineClick() {
    deadlinecmd::calculateDeadline(this, requireDataModule(m_dm));
}

void TMainFrm::calendarClick() {
    deadlinecmd::showProductionCalendar(this, m_dm);
}

void TMainFrm::openTask(const QString &taskGuid) {
    TDM &dm = requireDataModule(m_dm);
    if (!setActivePage(Page::AllTasks) || m_page != Page::AllTasks)
        return;
    if (!dm.qTask->locate(QStringLiteral("GUID"), taskGuid)) {
        dm.qTask->refresh();
        if (!dm.qTask->locate(QStringLiteral("GUID"), taskGuid))
            throw Error(QStringLiteral("Задача не найдена: она могла быть удалена"));
    }
    dxBarButton34Click();
}

void TMainFrm::openCase(const QString &caseGuid) {
    TDM &dm = requireDataModule(m_dm);
    if (!setActivePage(Page::Cases) || m_page != Page::Cases)
        return;
    if (!dm.qJob_ex->locate(QStringLiteral("GUID"), caseGuid))
        throw Error(QStringLiteral("Дело не найдено: оно могло быть удалено"));
    dxBarButton16Click();
}

void TMainFrm::startReminders() {
    if (m_reminders)
        return;
    auto *notifier = new deadlines::DesktopNotifier(this);
    m_reminders = new ReminderService(this, m_dm, notifier);
    connect(m_reminders, &ReminderService::openTaskRequested, this, [this](const QString &guid) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        guarded(this, [&] { openTask(guid); });
    });
    connect(m_reminders, &ReminderService::showDeadlinesRequested, this, [this] {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
        setActivePage(Page::Deadlines);
    });
    m_reminders->start();
}

void TMainFrm::goBillsClick() {
    setActivePage(Page::Bills);
}
void TMainFrm::setDialogs(const MainDialogs &dialogs) {
    m_dialogs = dialogs;
    m_billsPage->setDialogs(dialogs.bill, dialogs.lawyer);
}
void TMainFrm::dxBarButton9Click() {
    CaseCommands(m_dm, m_dialogs.job).addCase();
}
void TMainFrm::dxBarButton16Click() {
    CaseCommands(m_dm, m_dialogs.job).editCase();
}
void TMainFrm::dxBarButton17Click() {
    CaseCommands(m_dm, m_dialogs.job).deleteCase();
}
void TMainFrm::dxBarButton6Click() {
    TaskCommands(m_dm, m_dialogs.task, m_dialogs.jobList).createForCase();
}
void TMainFrm::dxBarButton8Click() {
    TaskCommands(m_dm, m_dialogs.task, m_dialogs.jobList).deleteTask();
}
void TMainFrm::dxBarButton19Click() {
    if (!m_dm)
        throw Error(QStringLiteral("The database is not connected"));
    const CalendarSettings calendar = loadCalendarSettings(settings().reader(), settings().dataFolder());
    const std::unique_ptr<CalendarStore> store = makeStore(calendar);
    exportCurrentTask(*m_dm->qJobTask, *store);
}
void TMainFrm::dxBarButton33Click() {
    TaskCommands(m_dm, m_dialogs.task, m_dialogs.jobList).editCaseTask();
}
void TMainFrm::dxBarButton32Click() {
    TaskCommands(m_dm, m_dialogs.task, m_dialogs.jobList).unbind();
}
void TMainFrm::dxBarButton7Click() {
    TaskCommands(m_dm, m_dialogs.task, m_dialogs.jobList).createFree();
}
void TMainFrm::dxBarButton34Click() {
    TaskCommands(m_dm, m_dialogs.task, m_dialogs.jobList).editTask();
}
void TMainFrm::LinkBarBtnClick() {
    TaskCommands(m_dm, m_dialogs.task, m_dialogs.jobList).bind();
}
void TMainFrm::dxBarButton20Click() {
    Registry registry;
    if (m_dialogs.password)
        password::setPassword(registry, m_dialogs.password->prompt());
}
void TMainFrm::dxBarButton21Click() {
    Registry registry;
    if (m_dialogs.password)
        password::removePassword(registry, m_dialogs.password->prompt());
}
void TMainFrm::dxBarButton29Click() {
    storeLayout();
}
void TMainFrm::dxBarButton13Click() {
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
