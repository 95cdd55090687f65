#pragma once

#include "data/people.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <initializer_list>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace vd {

class TDM;
class Settings;

// The pages of the main window, in the order of their tabs.
enum class Page { Payments, Lawyers, Clients, Cases, AllTasks, Bills, Deadlines };

namespace ui {

// A page a feature shows in the main window, at its place among the tabs.
struct PageSpec {
    Page page = Page::Payments;
    QWidget *widget = nullptr; // the main window takes it over
    QString objectName;        // the page's own name (cxTabSheet1, …)
    QString caption;           // the tab's caption, also the "Перейти" item's
    QString goAction;          // the object name of the "Перейти" item
    // Asked when the page is about to become the active one (the page-change
    // event); false refuses the change. Empty: always allowed.
    std::function<bool()> entering;
    // Whether the person signed in may see the page's data; otherwise the page
    // shows "Недостаточно прав". Empty: always.
    std::function<bool()> allowed;
};

// A command of a feature: an action owned by the main window, its handler
// run inside the standard error guard.
struct CommandSpec {
    QString name; // the action's object name
    QString caption;
    QIcon icon;
    QString hint; // the status and tool tip; the caption when empty
    std::function<void()> handler;
};

// A submenu or a menu of the bar that a feature adds.
struct MenuSpec {
    QString caption;
    QString name;     // the menu's object name
    QString itemName; // the object name of the item that opens it
    QString parent;   // the menu it sits in; empty: the menu bar
    int order = 0;
    QIcon icon;
};

// A page of the settings dialog "Настройки" as made: the widget (the dialog
// takes it over) and what shows the settings' values on it again.
struct SettingsPage {
    QWidget *widget = nullptr;
    // Run when the dialog reads its settings: once made, and at each showing
    // after it took a fresh copy of the program's. Empty: the page reads
    // them itself.
    std::function<void()> load;
};

// A page a feature adds to the settings dialog, after the dialog's own ones.
struct SettingsPageSpec {
    QString caption;    // the item of the tree, also the page's accessible name
    QString objectName; // the page's own name (RequisitesPage, BackupPage)
    // Its place among the features' pages: the tree reads the same whichever
    // feature was installed first.
    int order = 0;
    // Makes the page over the dialog's copy of the settings, which outlives
    // the page; the page stores every change through it (Settings::store) as
    // it is made, and the dialog hands the copy back when it closes. Holds
    // nothing of the feature: the dialog may be made without one.
    std::function<SettingsPage(Settings &settings)> make;
};

// What the main window offers the features it hosts. Menus hold their items
// by an order number: a feature puts its commands at its own places, so the
// menus read the same whichever feature was installed first.
class FeatureHost {
public:
    // The window that owns the features' dialogs.
    virtual QWidget *window() = 0;

    virtual void addPage(const PageSpec &page) = 0;
    virtual Page activePage() const = 0;
    // Asks for the change through the page-change event; false when refused.
    virtual bool setActivePage(Page page) = 0;
    // Makes the page active, asking nothing (the start-up's page after a
    // refused password).
    virtual void showPage(Page page) = 0;
    virtual bool pageAllowed(Page page) const = 0;

    virtual QAction *addCommand(const CommandSpec &command) = 0;
    virtual QAction *action(const QString &name) const = 0;
    // A menu of the bar, a submenu or a context menu, by object name.
    virtual QMenu *menu(const QString &name) const = 0;
    virtual QMenu *addMenu(const MenuSpec &menu) = 0;
    // A context menu, shown by showPopup with the grid's history commands.
    virtual QMenu *addPopup(const QString &name) = 0;
    virtual void showPopup(const QString &name, const QPoint &pos) = 0;
    virtual void place(QAction *action, const QString &menu, int order) = 0;
    virtual void placeSeparator(const QString &menu, int order) = 0;
    // The toolbar "Меню": its commands in groups (a separator between two),
    // which "Настройка..." may hide; a widget comes after them and stays.
    virtual void addToolbarCommand(QAction *action, int group) = 0;
    virtual void addToolbarWidget(QAction *action) = 0;

    virtual void showStatusMessage(const QString &text, int timeoutMs) = 0;
    // The width of the payments filter panel, kept with the window's layout.
    virtual void setPanelWidthAccess(std::function<int()> get, std::function<void(int)> set) = 0;

protected:
    ~FeatureHost() = default;
};

// Whether the person signed in (null: nobody, on a file) has the right.
inline bool allows(const people::Person *person, people::Right right) {
    return !person || people::may(person->role, right);
}

// A feature: a folder's pages, commands, context menus and start-up steps,
// installed into the main window once. The composition root makes it with
// what it needs and hands it to the host.
class Feature {
public:
    virtual ~Feature() = default;
    // Adds the pages, commands and menus to the host.
    virtual void install(FeatureHost &host) = 0;
    // The data module, made after the main window (null: none).
    virtual void attach(TDM *) {}
    // What the person signed in may do (null on a file and a server without
    // the practice's roles: everything): commands are enabled to match.
    virtual void applyRights(const people::Person *) {}
    // The window's creation step, before the data module is read.
    virtual void created() {}
    // Before the window is first shown (the payments password at start-up).
    virtual void beforeFirstShow() {}
    // Every show of the window; `first` at the first.
    virtual void shown(bool) {}
    // The pages the feature adds to the settings dialog.
    virtual QList<SettingsPageSpec> settingsPages() const { return {}; }
};

// The settings pages of the features, by their order (equal orders in the
// features' order).
inline QList<SettingsPageSpec> settingsPagesOf(std::initializer_list<const Feature *> features) {
    QList<SettingsPageSpec> pages;
    for (const Feature *feature : features)
        pages += feature->settingsPages();
    std::stable_sort(pages.begin(), pages.end(),
                     [](const SettingsPageSpec &a, const SettingsPageSpec &b) { return a.order < b.order; });
    return pages;
}

} // namespace ui
} // namespace vd
