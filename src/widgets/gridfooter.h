#pragma once

#include "datagrid.h"

#include <QWidget>

namespace vd::ui::detail {

// The footer row under the grid: the sum under its column.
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

} // namespace vd::ui::detail
