/*
 * Gives record editors and pick lists their toolbar, their guarded buttons and a common way to
 * save. An editor registers its grids and memos as it is built; storeAndClose() then has
 * commitTyped() move their typed values into the row, posts the row and closes with OK. Refusals
 * by a grid come back as false, while dataset errors travel as exceptions to the guard around the
 * button's handler. The pick list builds on the same base, but its button and double-click both
 * lead to one method that the concrete window supplies.
 */
#include "editordialog.h"

#include "data/dataset.h"
#include "data/error.h"
#include "data/pendingedit.h"
#include "widgets/datagrid.h"
#include "widgets/dbmemo.h"
#include "widgets/frmhistory.h"
#include "widgets/guard.h"
#include "widgets/verticalgrid.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vd::ui {

QIcon saveIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton);
}

EditorDialog::EditorDialog(QWidget *parent, ToolbarLook look) : ModalDialog(parent), m_look(look) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    if (look == ToolbarLook::Main) {
        m_toolbar = new QToolBar(QStringLiteral("Главная"), this);
        m_toolbar->setAccessibleName(m_toolbar->windowTitle());
        m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        m_toolbar = new QToolBar(this);
        m_toolbar->setMovable(false);
        m_toolbar->setFloatable(false);
    }
    m_toolbar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    m_toolbar->setIconSize(QSize(16, 16));
    m_column->addWidget(m_toolbar);
}

// The search compares names exactly and in toolbar order, so of two actions with the same name the
// first is found.
QAction *EditorDialog::action(const QString &objectName) const {
    for (QAction *a : m_toolbar->actions())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

QAction *EditorDialog::addButton(const QString &objectName, const QString &caption, std::function<void()> handler,
                                 const QIcon &icon) {
    QAction *a = m_toolbar->addAction(icon, caption);
    a->setObjectName(objectName);
    if (m_look == ToolbarLook::Main) {
        a->setToolTip(caption);
        a->setStatusTip(caption);
    } else if (auto *button = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(a))) {
        // These settings exist only on the button widget, which the bar made along with the
        // action; the tips of the other look can be set on the action itself.
        button->setObjectName(objectName + QStringLiteral("Button"));
        button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        button->setAccessibleName(caption);
        button->setAutoRaise(true);
    }
    // Handlers may throw, since guarded() stands between them and Qt's signal delivery. The
    // connection ends with the dialog, so the captured pointer cannot outlive it.
    connect(a, &QAction::triggered, this, [this, handler = std::move(handler)] { guarded(this, handler); });
    return a;
}

VerticalGrid *EditorDialog::addGrid(const QString &objectName, const QString &accessibleName, int captionWidth) {
    auto *grid = new VerticalGrid;
    grid->setObjectName(objectName);
    grid->setAccessibleName(accessibleName);
    grid->setCaptionWidth(captionWidth);
    // The list does not own the grid; a registered grid has to live as long as commitTyped() may
    // run.
    m_grids << grid;
    return grid;
}

void EditorDialog::addMemo(DbMemo *memo) {
    m_memos << memo;
}

QTabWidget *EditorDialog::addPages(const QString &objectName) {
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(objectName);
    return m_pages;
}

// addPages() must have been called before, as m_pages is used without a test. The layout hands the
// grid to the sheet and addTab() hands the sheet to the tabs, so both are destroyed with them.
void EditorDialog::addGridPage(const QString &sheetName, QWidget *grid, const QString &caption) {
    auto *sheet = new QWidget;
    sheet->setObjectName(sheetName);
    auto *lay = new QVBoxLayout(sheet);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(grid);
    m_pages->addTab(sheet, caption);
}

bool EditorDialog::commitTyped() {
    // Every grid is asked, so that each refused value is reported at once.
    bool taken = true;
    // commitEditor() has to stand left of the &&: with taken first, one refusal would
    // short-circuit the call for the grids after it.
    for (VerticalGrid *g : std::as_const(m_grids))
        taken = g->commitEditor() && taken;
    if (!taken)
        return false;
    // A memo reports a refusal by throwing, not through the result; the memos after it then stay
    // unwritten.
    for (DbMemo *m : std::as_const(m_memos))
        m->commit();
    return true;
}

void EditorDialog::storeAndClose() {
    if (!commitTyped())
        return;
    // The state is asked only after commitTyped(), because a memo's commit() may itself open the
    // edit that has to be posted.
    if (Dataset *record = editedRecord(); record && record->isEditing())
        record->post();
    // An exception from post() skips this line, so the window does not end with OK on a row that
    // was not stored.
    done(kModalOk);
}

// The record and the captions are fetched at each click, not when the button is made, so they
// match what the editor is bound to by then. The grids are kept as plain pointers and must still
// exist at the click.
QAction *EditorDialog::addHistoryButton(QList<const VerticalGrid *> captionsFrom) {
    return addButton(QStringLiteral("historyButton"), QStringLiteral("История изменений"),
                     [this, grids = std::move(captionsFrom)] {
                         Dataset *record = editedRecord();
                         if (!record)
                             throw Error(QStringLiteral("The data module is not available"));
                         QList<QPair<QString, QString>> captions;
                         for (const VerticalGrid *g : grids)
                             captions += g->fieldCaptions();
                         showRecordHistory(this, *record, captions);
                     });
}

PickerDialog::PickerDialog(QWidget *parent) : EditorDialog(parent, ToolbarLook::Plain) {
    // The lambda reaches a pure virtual method, which is fine because it runs at a click, when the
    // concrete window is fully built, and not in this constructor.
    addButton(
        QStringLiteral("dxBarButton1"), QStringLiteral("Сохранить и закрыть"), [this] { dxBarButton1Click(); },
        saveIcon());
}

void PickerDialog::addList(const QString &accessibleName, std::initializer_list<PickerColumn> columns) {
    m_grid = new DataGrid(this);
    const QString view = QStringLiteral("cxGrid1DBTableView1");
    m_grid->setObjectName(view);
    m_grid->setAccessibleName(accessibleName);
    // Field names are read as Latin-1, so other characters in them would not survive; captions are
    // QString and have no such limit.
    for (const PickerColumn &c : columns)
        m_grid->addColumn(GridColumn::of(view, QString::fromLatin1(c.field), c.caption, c.width));
    m_grid->setReadOnly(true);
    m_grid->setAlternateRowStyles(false);
    m_grid->setGroupByBoxVisible(false);
    m_grid->setColumnChooserEnabled(true);
    m_grid->setNavigatorVisible(true);
    m_grid->setNavigatorButtons(NavButton::First | NavButton::PriorPage | NavButton::Prior | NavButton::Next |
                                NavButton::NextPage | NavButton::Last);
    // The double-click does not come through addButton(), so it needs a guard of its own.
    connect(m_grid, &DataGrid::doubleClicked, this,
            [this] { guarded(this, [this] { cxGrid1DBTableView1DblClick(); }); });
    // With stretch 1 the list takes the height that the toolbar, added with stretch 0, leaves
    // free.
    column()->addWidget(m_grid, 1);
}

} // namespace vd::ui
