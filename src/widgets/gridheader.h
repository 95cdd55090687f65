#pragma once

#include "datagrid.h"

#include <QHeaderView>

namespace vd::ui::detail {

// The MIME type of a column header dragged onto the group-by box; the data
// is the column's name.
inline const char *kColumnMime = "application/x-vendrake-grid-column";

class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(DataGrid *grid);

    // Sizes the grid's visible columns from their captions and the rows on
    // screen (fittedWidths): they become the proportions the columns share
    // the grid's width in. Done by itself once, when the grid is first shown
    // with rows, unless the user has sized a column already.
    void fitColumnsToContents();
    void reset() override;
    // Rows were stored or read again: a number or date column that no longer
    // holds a value on screen is sized again (a number is never cut to
    // "9 999 999…"), unless the user has sized a column.
    void valuesChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Every sort key's column shows its arrow.
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;

private:
    void fitWhenShown();

    DataGrid *m_grid;
    bool m_fitted = false; // the columns were sized from their contents, or by the user
    bool m_userSized = false;
    bool m_recheckQueued = false;
    QPoint m_pressPos;
    int m_pressSection = -1;
};

} // namespace vd::ui::detail
