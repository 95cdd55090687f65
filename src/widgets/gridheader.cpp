#include "gridheader.h"

#include "gridmodel.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

namespace vd::ui::detail {

GridHeader::GridHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextElideMode(Qt::ElideRight);
}

void GridHeader::mousePressEvent(QMouseEvent *event) {
    QHeaderView::mousePressEvent(event);
    m_pressSection = -1;
    if (event->button() == Qt::LeftButton && cursor().shape() != Qt::SplitHCursor) {
        m_pressPos = event->position().toPoint();
        m_pressSection = logicalIndexAt(m_pressPos);
    }
}

void GridHeader::mouseMoveEvent(QMouseEvent *event) {
    const bool canGroup = m_grid->groupByBox() && m_grid->groupByBox()->isVisible();
    if (canGroup && m_pressSection >= 0 && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int section = m_pressSection;
        m_pressSection = -1;
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(kColumnMime), m_grid->columnAt(section).name.toUtf8());
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        const QRect r(sectionViewportPosition(section), 0, sectionSize(section), height());
        drag->setPixmap(grab(r));
        drag->setHotSpot(m_pressPos - r.topLeft());
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event) {
    const int section = m_pressSection;
    m_pressSection = -1;
    QHeaderView::mouseReleaseEvent(event);
    // A click (not a drag or a resize) on a column's header sorts by it.
    if (event->button() == Qt::LeftButton && section >= 0 && logicalIndexAt(event->position().toPoint()) == section &&
        (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        m_grid->headerClicked(section, event->modifiers());
}

void GridHeader::initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    const auto *gm = static_cast<const GridModel *>(m_grid->viewModel());
    const int pos = gm->sortPosition(logicalIndex);
    if (pos < 0)
        return;
    // The style's names for the arrows are those QHeaderView itself uses:
    // ascending shows SortDown.
    option->sortIndicator = gm->sort()[size_t(pos)].second == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                 : QStyleOptionHeader::SortUp;
}

} // namespace vd::ui::detail
