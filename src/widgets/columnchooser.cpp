/*
 * Builds the menu that shows and hides grid columns, and places the button that opens it. The menu
 * is refilled on each opening, so its ticks reflect the view's present state, and a toggled entry
 * goes back to the grid by column name. The button starts hidden and appears only once
 * placeButton() finds the chooser enabled and both headers visible.
 */
#include "columnchooser.h"

#include "datagrid.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

namespace vd::ui::detail {

ColumnChooser::ColumnChooser(DataGrid *grid, QTableView *view) : QObject(grid), m_grid(grid), m_view(view) {
    m_button = new QToolButton(view);
    m_button->setObjectName(QStringLiteral("columnChooserButton"));
    m_button->setAutoRaise(true);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("Выбор столбцов"));
    m_button->setAccessibleName(QStringLiteral("Выбор столбцов"));
    m_button->setVisible(false);
    connect(m_button, &QToolButton::clicked, this,
            [this] { menu()->popup(m_button->mapToGlobal(QPoint(0, m_button->height()))); });
}

// One menu is kept as a direct child of the grid, found by its object name and emptied before
// refilling, so repeated openings do not pile up menus or entries.
QMenu *ColumnChooser::menu() {
    QMenu *menu = m_grid->findChild<QMenu *>(QStringLiteral("columnChooser"), Qt::FindDirectChildrenOnly);
    if (!menu) {
        menu = new QMenu(m_grid);
        menu->setObjectName(QStringLiteral("columnChooser"));
    }
    menu->clear();
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        const GridColumn &c = m_grid->columnAt(i);
        if (!c.inChooser)
            continue;
        QAction *a = menu->addAction(c.caption.isEmpty() ? c.field : c.caption);
        a->setObjectName(c.name);
        a->setCheckable(true);
        a->setChecked(!m_view->isColumnHidden(i));
        // The name is copied because the lambda outlives the reference to the column.
        const QString name = c.name;
        DataGrid *grid = m_grid;
        // Connected after setChecked(), so filling the menu does not itself toggle columns.
        connect(a, &QAction::toggled, grid, [grid, name](bool on) { grid->setColumnVisible(name, on); });
    }
    return menu;
}

void ColumnChooser::placeButton(const QHeaderView *header, const QHeaderView *indicator) {
    const bool shown = m_enabled && !header->isHidden() && !indicator->isHidden();
    m_button->setVisible(shown);
    if (!shown)
        return;
    const int w = indicator->sizeHint().width();
    const int h = header->sizeHint().height();
    // The button is a plain child of the view outside any layout, so it is positioned by hand,
    // just inside the frame, and raised above its siblings.
    m_button->setGeometry(m_view->frameWidth(), m_view->frameWidth(), w, h);
    m_button->raise();
}

} // namespace vd::ui::detail
