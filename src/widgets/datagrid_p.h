#pragma once

// Parts of DataGrid: header, row indicator, group-by box, footer,
// navigator and the cell delegate.

#include "datagrid.h"

#include <QFrame>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <QToolButton>
#include <functional>

class QLabel;
class QLineEdit;

namespace vd::ui::detail {

class GridModel;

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

inline const char *kColumnMime = "application/x-vendrake-grid-column";

class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(DataGrid *grid);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Every sort key's column shows its arrow.
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;

private:
    DataGrid *m_grid;
    QPoint m_pressPos;
    int m_pressSection = -1;
};

// The narrow column left of the rows marking the current row and its state.
class RowIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit RowIndicator(DataGrid *grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    DataGrid *m_grid;
};

class GroupByBox : public QFrame {
    Q_OBJECT
public:
    explicit GroupByBox(DataGrid *grid);
    void refresh();
    QToolButton *chip() const { return m_chip; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    DataGrid *m_grid;
    QLabel *m_hint;
    QToolButton *m_chip;
};

class GridFooter : public QWidget {
    Q_OBJECT
public:
    explicit GridFooter(DataGrid *grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DataGrid *m_grid;
};

class GridNavigator : public QWidget {
    Q_OBJECT
public:
    explicit GridNavigator(DataGrid *grid);
    void setButtons(NavButtons buttons);
    void updateState();
    QToolButton *button(NavButton which) const;
    QLineEdit *filterEdit() const { return m_filter; }

private:
    DataGrid *m_grid;
    QList<QPair<NavButton, QToolButton *>> m_buttons;
    QLineEdit *m_filter;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridDelegate(DataGrid *grid, GridModel *model);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    DataGrid::CustomDrawCell customDraw;

private:
    DataGrid *m_grid;
    GridModel *m_model;
};

} // namespace vd::ui::detail
