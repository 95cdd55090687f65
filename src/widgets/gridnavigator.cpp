/*
 * Builds a grid's row of record buttons and its filter box, and turns clicks into calls on the
 * grid. The constructor makes one tool button per entry of a fixed table, with an icon painted at
 * run time, and keeps the pairs in one list that the button lookup, the visibility setter and the
 * enabling pass walk. A click runs its command through the grid and then recomputes which buttons
 * are enabled from the dataset's state. The bookmark lives in the grid, not here, and filter text
 * goes straight from the box to the grid.
 */
#include "gridnavigator.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QToolButton>

namespace vd::ui::detail {

namespace {

// Small navigator pictures drawn from shapes, so they need no image files
// and follow the palette.
QIcon navIcon(NavButton which, const QPalette &pal) {
    // All shapes below use the coordinates of this 16 by 16 transparent square. The ink colour is
    // painted into the pixmap, so an icon keeps the colour its palette had when it was drawn.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = pal.color(QPalette::ButtonText);
    // Filled shapes are drawn without an outline; the cases that draw strokes set their own pen.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // x is the left edge of a triangle 5 wide and 10 high, centred on y = 8. With tri(6, true) the
    // tip is at x = 6 and the base at x = 11, which leaves a gap of 1 after the bar of First,
    // which ends at x = 5.
    auto tri = [&](double x, bool left) {
        QPolygonF poly;
        if (left)
            poly << QPointF(x + 5, 3) << QPointF(x + 5, 13) << QPointF(x, 8);
        else
            poly << QPointF(x, 3) << QPointF(x, 13) << QPointF(x + 5, 8);
        p.drawPolygon(poly);
    };
    switch (which) {
    case NavButton::First:
        p.drawRect(QRectF(3, 3, 2, 10));
        tri(6, true);
        break;
    case NavButton::PriorPage:
        tri(2, true);
        tri(8, true);
        break;
    case NavButton::Prior:
        tri(5, true);
        break;
    case NavButton::Next:
        tri(6, false);
        break;
    case NavButton::NextPage:
        tri(3, false);
        tri(9, false);
        break;
    case NavButton::Last:
        tri(5, false);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case NavButton::Insert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case NavButton::Delete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case NavButton::Edit: {
        QPolygonF poly;
        poly << QPointF(11, 2) << QPointF(14, 5) << QPointF(6, 13) << QPointF(2, 14) << QPointF(3, 10);
        p.drawPolygon(poly);
        break;
    }
    case NavButton::Post: {
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF() << QPointF(3, 8) << QPointF(7, 12) << QPointF(13, 4));
        break;
    }
    case NavButton::Cancel:
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case NavButton::Refresh: {
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at the top and runs 270 degrees round to the right, leaving the upper
        // right quarter open for the arrowhead.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF() << QPointF(8, 0) << QPointF(12, 3) << QPointF(8, 6));
        break;
    }
    case NavButton::SetBookmark:
    case NavButton::GotoBookmark: {
        QPolygonF poly;
        poly << QPointF(4, 2) << QPointF(12, 2) << QPointF(12, 14) << QPointF(8, 10) << QPointF(4, 14);
        // The two bookmark buttons share one ribbon shape: filled for setting, outlined for going
        // to it.
        if (which == NavButton::SetBookmark) {
            p.drawPolygon(poly);
        } else {
            p.setPen(QPen(ink, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(poly);
        }
        break;
    }
    case NavButton::Filter: {
        QPolygonF poly;
        poly << QPointF(2, 3) << QPointF(14, 3) << QPointF(9, 9) << QPointF(9, 14) << QPointF(7, 13) << QPointF(7, 9);
        p.drawPolygon(poly);
        break;
    }
    }
    return QIcon(pm);
}

} // namespace

GridNavigator::GridNavigator(DataGrid *grid) : QWidget(grid), m_grid(grid) {
    setObjectName(QStringLiteral("navigator"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 1, 2, 1);
    lay->setSpacing(0);
    const struct {
        NavButton which;
        const char *text;
    } defs[] = {
        {NavButton::First, "Первая запись"},
        {NavButton::PriorPage, "Предыдущая страница"},
        {NavButton::Prior, "Предыдущая запись"},
        {NavButton::Next, "Следующая запись"},
        {NavButton::NextPage, "Следующая страница"},
        {NavButton::Last, "Последняя запись"},
        {NavButton::Insert, "Вставить запись"},
        {NavButton::Delete, "Удалить запись"},
        {NavButton::Edit, "Изменить запись"},
        {NavButton::Post, "Сохранить изменения"},
        {NavButton::Cancel, "Отменить изменения"},
        {NavButton::Refresh, "Обновить данные"},
        {NavButton::SetBookmark, "Поставить закладку"},
        {NavButton::GotoBookmark, "Перейти к закладке"},
        {NavButton::Filter, "Фильтр"},
    };
    for (const auto &d : defs) {
        auto *b = new QToolButton(this);
        const QString text = QString::fromUtf8(d.text);
        b->setIcon(navIcon(d.which, palette()));
        b->setToolTip(text);
        b->setAccessibleName(text);
        b->setAutoRaise(true);
        // Clicking a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        if (d.which == NavButton::Filter)
            b->setCheckable(true);
        lay->addWidget(b);
        m_buttons.append({d.which, b});
        // The handler runs long after the constructor's table is gone, so it captures this copy
        // and not the loop's reference.
        const NavButton which = d.which;
        // The checked argument matters only to Filter, the one checkable button.
        connect(b, &QToolButton::clicked, grid, [this, which](bool checked) {
            Dataset *ds = m_grid->dataset();
            // A page is one row less than fits, so a row of the old page stays in view: a viewport
            // of 300 with rows of 20 gives 300 / 20 - 1 = 14. The inner max prevents a division by
            // zero, and the outer one makes a very low view still move by one row.
            auto page = [this] {
                QTableView *v = m_grid->tableView();
                return std::max(1,
                                v->viewport()->height() / std::max(1, v->verticalHeader()->defaultSectionSize()) - 1);
            };
            switch (which) {
            case NavButton::First:
                m_grid->runCommand([ds] { ds->first(); });
                break;
            case NavButton::PriorPage:
                m_grid->moveBy(-page());
                break;
            case NavButton::Prior:
                m_grid->moveBy(-1);
                break;
            case NavButton::Next:
                m_grid->moveBy(1);
                break;
            case NavButton::NextPage:
                m_grid->moveBy(page());
                break;
            case NavButton::Last:
                m_grid->runCommand([ds] { ds->last(); });
                break;
            case NavButton::Insert:
                m_grid->insertRow();
                break;
            case NavButton::Delete:
                m_grid->deleteCurrentRow();
                break;
            case NavButton::Edit:
                m_grid->editRow();
                break;
            case NavButton::Post:
                m_grid->postRow();
                break;
            case NavButton::Cancel:
                m_grid->cancelRow();
                break;
            case NavButton::Refresh:
                m_grid->refresh();
                break;
            case NavButton::SetBookmark:
                // The bookmark is a row id and not a row number; 0 stands for no bookmark, which
                // is also what results without an active dataset.
                m_grid->m_bookmark = (ds && ds->isActive()) ? ds->rowIdAt(ds->currentRow()) : 0;
                break;
            case NavButton::GotoBookmark:
                if (ds && ds->isActive() && m_grid->m_bookmark != 0) {
                    // The id is looked up from the first row on, as its row number may have
                    // changed since. When no row has it, the current row stays as it is.
                    for (int r = 0; r < ds->rowCount(); ++r)
                        if (ds->rowIdAt(r) == m_grid->m_bookmark) {
                            m_grid->runCommand([ds, r] { ds->setCurrentRow(r); });
                            break;
                        }
                }
                break;
            case NavButton::Filter:
                // Hiding the box also clears it, and the textChanged signal this raises removes
                // the filter from the grid. Without the clear, rows would stay filtered with no
                // visible reason.
                m_filter->setVisible(checked);
                if (checked)
                    m_filter->setFocus();
                else
                    m_filter->clear();
                break;
            }
            // Commands can change the current row, the edit state or the bookmark; setting a
            // bookmark, for one, enables GotoBookmark here.
            updateState();
        });
    }
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("filterEdit"));
    m_filter->setAccessibleName(QStringLiteral("Фильтр"));
    m_filter->setPlaceholderText(QStringLiteral("Фильтр"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setVisible(false);
    // The filter is applied on each change of the text, without waiting for Enter.
    connect(m_filter, &QLineEdit::textChanged, grid, [grid](const QString &t) { grid->setFilterText(t); });
    lay->addSpacing(6);
    lay->addWidget(m_filter, 1);
    // While the filter box is hidden, this stretch takes the spare width and keeps the buttons at
    // the left.
    lay->addStretch();
}

// Returns null when the bar has no such button.
QToolButton *GridNavigator::button(NavButton which) const {
    for (const auto &p : m_buttons)
        if (p.first == which)
            return p.second;
    return nullptr;
}

// Hidden buttons stay in the list and still get their enabled state. The filter box is not
// touched, only its button.
void GridNavigator::setButtons(NavButtons buttons) {
    for (const auto &p : m_buttons)
        p.second->setVisible(buttons.testFlag(p.first));
    updateState();
}

void GridNavigator::updateState() {
    Dataset *ds = m_grid->dataset();
    const bool active = ds && ds->isActive();
    // Without an active dataset, row -1 and count 0 stand in.
    const int row = active ? ds->currentRow() : -1;
    const int n = active ? ds->rowCount() : 0;
    const bool editing = active && ds->isEditing();
    for (const auto &p : m_buttons) {
        bool on = active;
        switch (p.first) {
        case NavButton::First:
        case NavButton::PriorPage:
        case NavButton::Prior:
            on = active && row > 0;
            break;
        case NavButton::Next:
        case NavButton::NextPage:
        case NavButton::Last:
            // With three rows, row 0 enables only the forward buttons, row 1 both directions and
            // row 2 only the backward ones. An empty dataset disables the forward ones, since no
            // row from 0 up is below -1.
            on = active && row >= 0 && row < n - 1;
            break;
        case NavButton::Delete:
            on = active && n > 0;
            break;
        case NavButton::Edit:
            on = active && !editing;
            break;
        case NavButton::Post:
        case NavButton::Cancel:
            on = editing;
            break;
        case NavButton::GotoBookmark:
            on = active && m_grid->m_bookmark != 0;
            break;
        case NavButton::Filter:
            // The filter can be opened and closed even without an active dataset.
            on = true;
            break;
        // The remaining buttons, such as Insert and Refresh, need only an active dataset.
        default:
            break;
        }
        p.second->setEnabled(on);
    }
}

} // namespace vd::ui::detail
