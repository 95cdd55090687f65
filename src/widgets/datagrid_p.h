#pragma once

// Parts of DataGrid: header, row indicator, group-by box, footer,
// navigator and the cell delegate.

#include "datagrid.h"

#include <QFrame>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

class QLabel;
class QLineEdit;

namespace vd::ui::detail {

class GridModel;

class GridView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;
    bool editorOpen() const { return state() == EditingState; }
};

inline const char *kColumnMime = "application/x-vendrake-grid-column";

class GridHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit GridHeader(DataGrid *grid);

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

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
