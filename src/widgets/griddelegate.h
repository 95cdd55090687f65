#pragma once

#include "datagrid.h"

#include <QStyledItemDelegate>

namespace vd::ui::detail {

class GridModel;

// Draws the grid's cells (group rows, image columns, the custom-draw hook)
// and makes the in-place editors by column kind.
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
