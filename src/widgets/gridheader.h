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

} // namespace vd::ui::detail
