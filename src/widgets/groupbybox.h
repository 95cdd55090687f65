#pragma once

#include "datagrid.h"

#include <QFrame>

class QLabel;
class QToolButton;

namespace vd::ui::detail {

// The band above the rows onto which a column header is dragged to group
// the rows by it; a chip names the group field and ungroups when clicked.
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

} // namespace vd::ui::detail
