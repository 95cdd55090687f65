#pragma once

#include "widgets/modaldialog.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

class QAction;
class QTabWidget;
class QToolBar;
class QVBoxLayout;

namespace vd {

class Dataset;

namespace ui {

class DataGrid;
class DbMemo;
class VerticalGrid;

// How an editor's toolbar looks.
enum class ToolbarLook {
    // The payments' and bills' windows: a fixed bar; a button with a picture
    // shows it beside its caption, one without shows the caption only, and
    // each button's widget is named after its action ("<action>Button").
    Plain,
    // The case windows' bar "Главная": every button shows its caption beside
    // its picture and has it as its tip and its status line.
    Main,
};

// The picture of the plain bars' "save and close" buttons.
QIcon saveIcon();

// The base of the record editors and pick lists: a column without margins
// with the toolbar "dxBarManager1Bar1" at its top and what the window adds
// below it.
//
// An editor works on the current row of a dataset that its caller has put
// into edit or insert state; it names the grids and memos it edits, and
// storeAndClose() writes what is typed into them, stores the row and ends
// the window with OK. The caller cancels the row when it ends otherwise.
class EditorDialog : public ModalDialog {
    Q_OBJECT
public:
    QToolBar *toolbar() const { return m_toolbar; }
    // The editor's tabs; null when it has none.
    QTabWidget *pages() const { return m_pages; }
    // The toolbar's action of that object name; null when there is none.
    QAction *action(const QString &objectName) const;

protected:
    EditorDialog(QWidget *parent, ToolbarLook look);

    // The window's column; the toolbar is its first item.
    QVBoxLayout *column() const { return m_column; }
    // A toolbar button; a click runs the handler through the standard error
    // handler.
    QAction *addButton(const QString &objectName, const QString &caption, std::function<void()> handler,
                       const QIcon &icon = QIcon());

    // A vertical grid the editor edits, named, reachable under
    // accessibleName, its captions captionWidth wide. It has no parent until
    // the editor places it.
    VerticalGrid *addGrid(const QString &objectName, const QString &accessibleName, int captionWidth);
    // A memo the editor edits; its text is written after the grids' values.
    void addMemo(DbMemo *memo);
    // The editor's tabs, named; the editor places them.
    QTabWidget *addPages(const QString &objectName);
    // A page of the tabs holding the grid alone, without margins.
    void addGridPage(const QString &sheetName, QWidget *grid, const QString &caption);

    // Writes the values being typed into the row: every grid's, then, when
    // every grid took its value, every memo's. False when a grid refused a
    // value (it has told the user); the editor stays open on it. An editor
    // with editors of its own writes them here.
    virtual bool commitTyped();
    // The row the editor edits; null while it is bound to none.
    virtual Dataset *editedRecord() const { return nullptr; }
    // "Сохранить и закрыть": the values typed, then the row stored before the
    // editor closes, then OK (1). A refused value keeps the editor open; a
    // refused store (a locked file, a full disk, another workstation's
    // change) reaches the handler's guard and the editor stays open on the
    // values, to save again or cancel.
    void storeAndClose();
    // The button "История изменений": the history of the edited row, its
    // fields named by the captions of the grids given.
    QAction *addHistoryButton(QList<const VerticalGrid *> captionsFrom);

private:
    ToolbarLook m_look;
    QVBoxLayout *m_column = nullptr;
    QToolBar *m_toolbar = nullptr;
    QTabWidget *m_pages = nullptr;
    QList<VerticalGrid *> m_grids;
    QList<DbMemo *> m_memos;
};

// One column of a pick list: the field, its header and its design width.
struct PickerColumn {
    const char *field;
    QString caption;
    int width;
};

// A pick list: the plain toolbar with "Сохранить и закрыть" and the
// read-only list `cxGrid1DBTableView1` below it (navigator for moving only,
// no group-by box, the quick column chooser, no footer). A double-click on
// the list and the button both pick the current row; the list's own errors
// show in the standard error box.
class PickerDialog : public EditorDialog {
    Q_OBJECT
public:
    DataGrid *grid() const { return m_grid; }

    // Double-click: pick the current row.
    virtual void cxGrid1DBTableView1DblClick() = 0;
    // "Сохранить и закрыть": the same.
    void dxBarButton1Click() { cxGrid1DBTableView1DblClick(); }

protected:
    // Makes the toolbar with its first button; the window adds its other
    // buttons, then its list (addList).
    explicit PickerDialog(QWidget *parent);
    void addList(const QString &accessibleName, std::initializer_list<PickerColumn> columns);

private:
    DataGrid *m_grid = nullptr;
};

} // namespace ui
} // namespace vd
