/*
 * Paints a strip with the grid's footer text in a box under the column whose field the footer
 * names. Each paint asks the grid for the text and the field, and the view for its column
 * geometry, so a repaint is enough to follow a change in any of them.
 */
#include "gridfooter.h"

#include "gridmodel.h"

#include <QPainter>
#include <QTableView>

namespace vd::ui::detail {

GridFooter::GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid) {
    setObjectName(QStringLiteral("footer"));
    setAccessibleName(QStringLiteral("Итоги"));
}

QSize GridFooter::sizeHint() const {
    return QSize(100, fontMetrics().height() + 8);
}

void GridFooter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(rect().topLeft(), rect().topRight());
    const QString text = m_grid->footerText();
    if (text.isEmpty())
        return;
    QTableView *view = m_grid->tableView();
    auto *gm = static_cast<GridModel *>(m_grid->viewModel());
    // Stays -1 when no shown column has the footer's field; the box then spans the viewport. If
    // several match, the last one wins.
    int col = -1;
    for (int i = 0; i < gm->columnCount(); ++i)
        if (gm->columns()[size_t(i)].field.compare(m_grid->footerField(), Qt::CaseInsensitive) == 0 &&
            !view->isColumnHidden(i))
            col = i;
    QRect cell;
    // The footer and the view are siblings: map through the grid.
    const int x0 = view->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - mapTo(m_grid, QPoint(0, 0)).x();
    if (col >= 0)
        cell = QRect(x0 + view->columnViewportPosition(col), 0, view->columnWidth(col), height());
    else
        cell = QRect(x0, 0, view->viewport()->width(), height());
    QRect box = cell.adjusted(2, 3, -2, -3);
    // A sum wider than its column grows to the left rather than being cut.
    const int need = fontMetrics().horizontalAdvance(text) + 8;
    // With the right edge at 150 and a need of 80, the left edge moves to 70.
    if (box.width() < need)
        box.setLeft(std::max(0, box.right() - need));
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().base());
    p.drawRect(box);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(box.adjusted(2, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, text);
}

} // namespace vd::ui::detail
