#pragma once

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <functional>

namespace vd::ui::detail {

// The table view of a grid. It holds only a window of the rows; its
// vertical scroll bar spans all rows and moving it moves the window (the
// grid does that through onScroll) instead of scrolling the viewport.
class GridView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    bool editorOpen() const { return state() == EditingState; }
    // Writes the open in-place editor's value and closes it.
    void finishEditing(QWidget *editor) {
        if (!editor)
            return;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // The scroll bar over all rows: `total` rows, `page` of them visible,
    // the window starting at `offset`.
    void setScrollRange(int total, int page, int offset) {
        m_total = total;
        m_page = std::max(1, page);
        m_offset = offset;
        syncScrollBar();
    }
    std::function<void(int)> onScroll;

protected:
    void updateGeometries() override {
        {
            QScopedValueRollback guard(m_internal, true);
            QTableView::updateGeometries();
        }
        syncScrollBar();
    }
    void scrollContentsBy(int dx, int dy) override {
        if (dx)
            QTableView::scrollContentsBy(dx, 0);
        if (dy && !m_internal && onScroll)
            onScroll(verticalScrollBar()->value());
        verticalHeader()->setOffset(0);
    }
    // The grid keeps the current row in view by moving the window.
    void scrollTo(const QModelIndex &, ScrollHint) override {}
    // QTableView tells a screen reader of a new current or selected cell by
    // its row in the window; the grid tells it by the row in the whole list
    // instead (DataGrid::notifyAccessibleCurrent), so the window's numbers
    // are skipped here.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override {
        QAbstractItemView::currentChanged(current, previous);
    }
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override {
        QAbstractItemView::selectionChanged(selected, deselected);
    }

private:
    void syncScrollBar() {
        QScopedValueRollback guard(m_internal, true);
        QScrollBar *sb = verticalScrollBar();
        sb->setRange(0, std::max(0, m_total - m_page));
        sb->setPageStep(m_page);
        sb->setSingleStep(1);
        sb->setValue(m_offset);
        verticalHeader()->setOffset(0);
    }
    bool m_internal = false;
    int m_total = 0;
    int m_page = 1;
    int m_offset = 0;
};

} // namespace vd::ui::detail
