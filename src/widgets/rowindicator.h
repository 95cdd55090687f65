#pragma once

#include "datagrid.h"

#include <QHeaderView>

namespace vd::ui::detail {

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

} // namespace vd::ui::detail
