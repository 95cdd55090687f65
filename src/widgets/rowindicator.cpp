/*
 * Paints the narrow header cell beside each grid row and marks the one at the dataset's current
 * row: a star while inserting, an I-beam while editing, a triangle otherwise. The mark is worked
 * out from the dataset, the model and the row window at every paint and nothing is remembered, so
 * a change of row or state shows only after a repaint.
 */
#include "rowindicator.h"

#include "gridmodel.h"

#include <QPainter>

#include <cmath>

namespace vd::ui::detail {

RowIndicator::RowIndicator(DataGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(4);
}

QSize RowIndicator::sizeHint() const {
    // The view takes the header's width from here; the height is not used for a vertical header.
    return QSize(14, 0);
}

void RowIndicator::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    // The pen, brush and render hint set below must not leak into the sections painted next.
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    Dataset *ds = m_grid->dataset();
    auto *gm = static_cast<GridModel *>(m_grid->viewModel());
    // logicalIndex counts within the window of loaded rows, so toSource() turns it into a model
    // row before it is compared with the model row of the dataset's current record.
    if (ds && ds->isActive() && gm->rowOf(ds->currentRow()) == m_grid->m_window->toSource(logicalIndex)) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        const QPointF c = QRectF(rect).center();
        if (ds->state() == DsState::Insert) {
            painter->setPen(QPen(palette().color(QPalette::ButtonText), 1.5));
            // Three strokes of 8 pixels through the centre, at 0, 60 and 120 degrees, make a star
            // of six rays.
            for (int a = 0; a < 3; ++a) {
                const double ang = a * 3.14159265 / 3;
                painter->drawLine(QPointF(c.x() - 4 * std::cos(ang), c.y() - 4 * std::sin(ang)),
                                  QPointF(c.x() + 4 * std::cos(ang), c.y() + 4 * std::sin(ang)));
            }
        } else if (ds->state() == DsState::Edit) {
            // An I-beam: the row is being edited.
            painter->setPen(QPen(palette().color(QPalette::ButtonText), 1.5));
            painter->drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
            painter->drawLine(QPointF(c.x() - 2.5, c.y() - 5), QPointF(c.x() + 2.5, c.y() - 5));
            painter->drawLine(QPointF(c.x() - 2.5, c.y() + 5), QPointF(c.x() + 2.5, c.y() + 5));
        } else {
            QPolygonF tri;
            tri << QPointF(c.x() - 2.5, c.y() - 4.5) << QPointF(c.x() - 2.5, c.y() + 4.5)
                << QPointF(c.x() + 2.5, c.y());
            painter->drawPolygon(tri);
        }
    }
    painter->restore();
}

} // namespace vd::ui::detail
