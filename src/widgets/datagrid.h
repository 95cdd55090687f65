#pragma once

#include "data/dataset.h"
#include "widgets/core/gridformat.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTableView;
class QAbstractItemModel;
class QAction;
class QMenu;
class QPainter;
class QKeyEvent;

namespace vd::ui {

class DatasetModel;
class FooterSum;
namespace detail {
class GridModel;
class WindowModel;
class GridDelegate;
class GridHeader;
class RowIndicator;
class GroupByBox;
class GridFooter;
class GridNavigator;
class GridAccessible;
class ColumnChooser;
} // namespace detail

// One column of a DataGrid, bound to a dataset field by name.
struct GridColumn {
    QString name;    // objectName of the column, e.g. cxGrid1DBTableView1DatePayment
    QString field;   // dataset field; a field the dataset lacks shows nothing
    QString caption; // header text
    int width = 64;  // design width: columns share the grid's width in these proportions
    bool visible = true;
    bool inChooser = true; // offered in the quick column chooser
    ColumnKind kind = ColumnKind::Auto;
    QHash<QString, QIcon> images; // Image columns: value text -> icon (no text is drawn)

    // A column of the view `view` on `field`, named the view's name followed
    // by the field's (blanks dropped: "ISK_ taking" gives ...ISK_taking).
    static GridColumn of(const QString &view, const QString &field, const QString &caption, int width,
                         ColumnKind kind = ColumnKind::Auto) {
        GridColumn c;
        c.name = view + QString(field).remove(QLatin1Char(' '));
        c.field = field;
        c.caption = caption;
        c.width = width;
        c.kind = kind;
        return c;
    }
    // The same column hidden at start (still offered in the chooser).
    GridColumn hidden() const {
        GridColumn c = *this;
        c.visible = false;
        return c;
    }
    // The same column as a key: never shown, not offered in the chooser.
    GridColumn key() const {
        GridColumn c = hidden();
        c.inChooser = false;
        return c;
    }
    GridColumn named(const QString &objectName) const {
        GridColumn c = *this;
        c.name = objectName;
        return c;
    }
};

// Extra item roles of the grid's view model.
enum GridRole {
    GroupRowRole = Qt::UserRole + 100, // true on a group row
    SourceRowRole,                     // the dataset row of a data row (-1 on group rows)
    GroupExpandedRole,                 // a group row: expanded
};

// The navigator bar's buttons.
enum class NavButton : unsigned {
    First = 1u << 0,
    PriorPage = 1u << 1,
    Prior = 1u << 2,
    Next = 1u << 3,
    NextPage = 1u << 4,
    Last = 1u << 5,
    Insert = 1u << 6,
    Delete = 1u << 7,
    Edit = 1u << 8,
    Post = 1u << 9,
    Cancel = 1u << 10,
    Refresh = 1u << 11,
    SetBookmark = 1u << 12,
    GotoBookmark = 1u << 13,
    Filter = 1u << 14,
};
Q_DECLARE_FLAGS(NavButtons, NavButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(NavButtons)
constexpr unsigned kAllNavButtons = (1u << 15) - 1;
// The buttons that change data; read-only grids never show them.
constexpr unsigned kDataNavButtons = unsigned(NavButton::Insert) | unsigned(NavButton::Delete) |
                                     unsigned(NavButton::Edit) | unsigned(NavButton::Post) |
                                     unsigned(NavButton::Cancel);

// A grid table view over a dataset: group-by area, header with a quick
// column chooser, the rows (current row in step with the dataset's current
// row), an optional footer sum and an optional navigator bar.
//
// Columns share the grid's width in proportion to their design widths. Row
// heights are uniform and nothing is computed over all rows on paint or
// scroll, so a ledger of a million rows scrolls like one of a thousand.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    // The hook draws a cell itself when it returns true. The option carries
    // the background prepared for the cell (selection colour or row style)
    // in backgroundBrush and the pen colour in palette's Text role.
    using CustomDrawCell =
        std::function<bool(QPainter *, const QStyleOptionViewItem &, const QModelIndex &, const GridColumn &)>;
    // The text a custom-drawn cell shows (for accessibility and printing);
    // a null QString leaves the grid's own text.
    using DisplayTextHook = std::function<QString(const GridColumn &, const QVariant &)>;

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const;

    void addColumn(const GridColumn &column);
    void clearColumns();
    int columnCount() const;
    const GridColumn &columnAt(int index) const;
    // The column of that objectName, or null.
    const GridColumn *column(const QString &name) const;
    int columnIndex(const QString &name) const;
    void setColumnVisible(const QString &name, bool visible);
    bool isColumnVisible(const QString &name) const;
    // Names of the visible columns in display order.
    QStringList visibleColumns() const;
    // Current pixel width of a column (0 when hidden).
    int columnWidth(const QString &name) const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void setAlternateRowStyles(bool on);
    bool alternateRowStyles() const { return m_alternate; }
    // Background of even and odd rows when alternate styles are on.
    static QColor evenRowColor(const QPalette &palette);
    static QColor oddRowColor(const QPalette &palette);
    void setRowIndicator(bool on);
    void setHeaderVisible(bool on);
    void setGroupByBoxVisible(bool on);
    void setColumnChooserEnabled(bool on);
    bool columnChooserEnabled() const;
    void setNavigatorVisible(bool on);
    void setNavigatorButtons(NavButtons buttons);

    // A footer row with the sum of a field under its column; empty = none.
    void setFooterSum(const QString &fieldName);
    // The footer's sum kept apart per key of the rows (amounts per currency:
    // never added together); `keyOf` names a row's key from its value of
    // `keyField`. The footer shows each key's sum, a lone `mainKey` without
    // its key.
    void setFooterSumPer(const QString &keyField, std::function<QString(const QVariant &)> keyOf,
                         const QString &mainKey);
    QString footerText() const;
    const QString &footerField() const;
    double footerSum() const;
    // The sums per key (main key first); one with an empty key when the
    // footer is not split.
    std::vector<std::pair<QString, double>> footerSums() const;

    // Groups the rows by a field (also of a hidden column or of no column);
    // an empty name ungroups. Group rows read "Caption : value".
    void groupBy(const QString &fieldName);
    QString groupField() const;
    int groupCount() const;
    void setGroupExpanded(int group, bool expanded);
    void expandAll();
    void collapseAll();

    // Orders the rows by a column: a plain header click sorts by that column
    // alone (ascending, a second click descending), Shift+click adds it as a
    // further key (or turns its order), Ctrl+click removes it. The order is
    // kept through refresh, filter and grouping (rows inside each group)
    // and the current row stays current.
    void sortBy(const QString &columnName, Qt::SortOrder order = Qt::AscendingOrder);
    void addSortKey(const QString &columnName, Qt::SortOrder order = Qt::AscendingOrder);
    void removeSortKey(const QString &columnName);
    void clearSort();
    // The sort keys, first key first: column name and order.
    QList<QPair<QString, Qt::SortOrder>> sortOrder() const;
    // "Сортировка: Сумма платежа по убыванию, ..." (empty when unsorted);
    // the header's accessible description.
    QString sortDescription() const;

    // Shows only the rows one of whose visible cells contains the text.
    void setFilterText(const QString &text);
    QString filterText() const;

    void setCustomDrawCell(CustomDrawCell hook);
    void setDisplayTextHook(DisplayTextHook hook);

    // The view holds a window of the rows (its model is a window over
    // viewModel(), moved as the grid scrolls); address rows through
    // viewModel().
    QTableView *tableView() const { return m_view; }
    // The rows as the grid shows them, all of them (grid columns, group
    // rows, filter); its row numbers are the display order.
    QAbstractItemModel *viewModel() const;
    // The view's model index of a row of viewModel(), scrolling it into the
    // view's window first (for tests and callers that address cells).
    QModelIndex viewIndex(int row, int column);
    DatasetModel *datasetModel() const { return m_dsModel; }
    QWidget *groupByBox() const;
    QWidget *footer() const;
    QWidget *navigator() const;
    // The column chooser menu, filled afresh (for tests and the header).
    QMenu *columnChooserMenu();

    // "Экспорт…": the rows shown to .xlsx or CSV (in the header's menu and
    // the grid's own context menu).
    QAction *exportAction();
    // The grid's own context menu, shown when its window connects no menu
    // of its own to contextMenuRequested().
    QMenu *contextMenu();

    // "История изменений" of the current row: the action runs the handler
    // set for the whole program (none: the action is never offered). A grid
    // whose owner shows no context menu shows one with the action; an owner
    // that shows its own adds it with addHistoryAction().
    using RowHistoryHandler = std::function<void(DataGrid &)>;
    static void setRowHistoryHandler(RowHistoryHandler handler);
    QAction *historyAction() const { return m_historyAction; }
    // Puts the history action of the grid whose context menu was asked for
    // last at the end of the menu (replacing another grid's).
    static void addHistoryAction(QMenu &menu);

    // Grid commands (the navigator's and the keyboard's).
    void insertRow();
    // Asks the grid's standard confirmation; true when a row was deleted.
    bool deleteCurrentRow();
    void editRow();
    void postRow();
    void cancelRow();
    void refresh();

signals:
    void doubleClicked();
    void contextMenuRequested(const QPoint &globalPos);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class detail::GridDelegate;
    friend class detail::GridFooter;
    friend class detail::GridNavigator;
    friend class detail::GroupByBox;
    friend class detail::RowIndicator;
    friend class detail::GridHeader;
    friend class detail::GridAccessible;

    // Runs a dataset command through the standard error wrapper, then
    // brings the view and the navigator in step with the dataset.
    void runCommand(const std::function<void()> &command);
    void applyWidths();
    void applySpans();
    void syncViewToDataset();
    void syncViewToDataset(bool reveal);
    int visibleRowCount() const;
    void updateWindow(int offset);
    void ensureRowVisible(int gridRow);
    void setViewCurrent(int gridRow, bool reveal);
    int viewCurrentGridRow() const;
    void goToGridRow(int gridRow);
    void viewCurrentChanged(const QModelIndex &current);
    void updateNavigator();
    void headerMenu(const QPoint &pos);
    void headerClicked(int section, Qt::KeyboardModifiers modifiers);
    void setSortKeys(const std::vector<std::pair<int, Qt::SortOrder>> &keys);
    // The row a screen reader is told is current: the view's, or the
    // dataset's when the view's window does not hold it.
    int accessibleCurrentRow() const;
    int accessibleCurrentColumn() const;
    void notifyAccessibleCurrent();
    void moveBy(int rows);
    void placeChooserButton();
    void footerChanged();
    bool viewportEvent(QEvent *event);
    void toggleGroupOf(int gridRow);
    bool keyPressed(QKeyEvent *key);
    bool moveKey(QKeyEvent *key);
    bool groupKey(QKeyEvent *key);
    bool commandKey(QKeyEvent *key);

    QPointer<Dataset> m_ds;
    DatasetModel *m_dsModel = nullptr;
    detail::GridModel *m_model = nullptr;
    detail::WindowModel *m_window = nullptr;
    QPointer<QWidget> m_editor; // the open in-place editor
    QTableView *m_view = nullptr;
    detail::GridHeader *m_header = nullptr;
    detail::RowIndicator *m_indicator = nullptr;
    detail::GridDelegate *m_delegate = nullptr;
    detail::GroupByBox *m_groupBox = nullptr;
    detail::GridFooter *m_footer = nullptr;
    detail::GridNavigator *m_navigator = nullptr;
    detail::ColumnChooser *m_chooser = nullptr;
    QAction *m_historyAction = nullptr;
    static RowHistoryHandler &rowHistoryHandler();
    static QPointer<DataGrid> &lastContextGrid();
    QList<QMetaObject::Connection> m_dsConnections;

    bool m_readOnly = false;
    bool m_alternate = false;
    bool m_syncing = false;
    int m_structural = 0; // dataset row changes under way
    bool m_applyingWidths = false;

    NavButtons m_navButtons = NavButtons(kAllNavButtons);

    FooterSum *m_sum = nullptr;

    qint64 m_bookmark = 0;
    int m_reportedRow = -1; // the current cell last told to a screen reader
    int m_reportedColumn = -1;
    CustomDrawCell m_customDraw;
    QAction *m_exportAction = nullptr;
    QMenu *m_contextMenu = nullptr;
};

} // namespace vd::ui
