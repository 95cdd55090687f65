#include "gridheader.h"

#include "core/gridformat.h"
#include "data/dataset.h"
#include "gridmodel.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTimer>

namespace vd::ui::detail {

namespace {

// How a column's values are shown: its own kind, or the kind of its field.
ColumnKind shownKind(const DataGrid &grid, int column) {
    const GridColumn &c = grid.columnAt(column);
    FieldKind field = FieldKind::Text;
    if (const Dataset *ds = grid.dataset())
        if (const int f = ds->fieldIndex(c.field); f >= 0)
            field = ds->field(f).kind;
    return effectiveKind(c.kind, field);
}

} // namespace

GridHeader::GridHeader(DataGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextElideMode(Qt::ElideRight);
    connect(this, &QHeaderView::sectionResized, this, [this](int, int oldSize, int newSize) {
        // A width the user set is kept: the columns are not sized for them.
        // (Hiding or showing a column resizes it from or to nothing.)
        if (!m_grid->m_applyingWidths && oldSize > 0 && newSize > 0)
            m_fitted = m_userSized = true;
    });
}

void GridHeader::valuesChanged() {
    if (!m_fitted || m_userSized || m_recheckQueued)
        return;
    m_recheckQueued = true;
    // Once the view shows the rows as they are now.
    QTimer::singleShot(0, this, [this] {
        m_recheckQueued = false;
        if (m_userSized || !isVisible())
            return;
        QTableView *view = m_grid->m_view;
        for (int i = 0; i < m_grid->columnCount(); ++i) {
            if (view->isColumnHidden(i))
                continue;
            const ColumnKind kind = shownKind(*m_grid, i);
            if (kind == ColumnKind::Text || kind == ColumnKind::Memo)
                continue;
            // The rows on screen, as the first sizing measured them.
            if (static_cast<const QAbstractItemView *>(view)->sizeHintForColumn(i) + 6 > view->columnWidth(i)) {
                fitColumnsToContents();
                return;
            }
        }
    });
}

void GridHeader::showEvent(QShowEvent *event) {
    QHeaderView::showEvent(event);
    fitWhenShown();
}

void GridHeader::reset() {
    QHeaderView::reset();
    // A grid first shown before its rows were read is sized when they come;
    // one sized already checks its figures still fit.
    fitWhenShown();
    valuesChanged();
}

void GridHeader::fitWhenShown() {
    if (m_fitted || !isVisible())
        return;
    // Once the layout has given the grid its size.
    QTimer::singleShot(0, this, [this] {
        if (!m_fitted && isVisible() && m_grid->isVisible()) {
            fitColumnsToContents();
            m_fitted = m_grid->m_model->rowCount() > 0;
        }
    });
}

void GridHeader::fitColumnsToContents() {
    QTableView *view = m_grid->m_view;
    QVector<int> needs;
    QVector<bool> shrinkable;
    QVector<int> which;
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        if (view->isColumnHidden(i))
            continue;
        const ColumnKind kind = shownKind(*m_grid, i);
        // The caption and the values on screen, with the cell's padding
        // (measured by the view itself; the widths are set again below).
        {
            QScopedValueRollback measuring(m_grid->m_applyingWidths, true);
            view->resizeColumnToContents(i);
        }
        needs << std::max(sectionSizeHint(i), view->columnWidth(i)) + 6;
        shrinkable << (kind == ColumnKind::Text || kind == ColumnKind::Memo);
        which << i;
    }
    if (which.isEmpty())
        return;
    const QVector<int> widths = fittedWidths(needs, shrinkable, view->viewport()->width());
    const bool fitted = m_fitted;
    for (int k = 0; k < which.size(); ++k)
        m_grid->m_model->columnRef(which[k]).width = std::max(widths[k], 1);
    m_grid->applyWidths();
    m_fitted = fitted;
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
