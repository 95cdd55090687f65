/*
 * Builds the data grid widget and keeps the view's current row in step with the dataset's. Rows
 * pass through three models: m_dsModel stands on the dataset, m_model adds sorting, filter and
 * groups, and m_window gives the view a slice of the result. User moves reach the dataset through
 * runCommand, and syncViewToDataset brings the outcome back. m_syncing and m_structural keep the
 * view's own index changes from being taken for user moves. Window, grid and dataset row numbers
 * differ and are converted by toSource, fromSource, sourceRow and rowOf.
 */
#include "datagrid.h"

#include "columnchooser.h"
#include "core/footersum.h"
#include "data/dataset.h"
#include "datagrid_accessible.h"
#include "datasetmodel.h"
#include "dialogs.h"
#include "griddelegate.h"
#include "gridexport.h"
#include "gridfooter.h"
#include "gridheader.h"
#include "gridmodel.h"
#include "gridnavigator.h"
#include "gridview.h"
#include "groupbybox.h"
#include "guard.h"
#include "rowindicator.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vd::ui {

using detail::GridModel;

namespace {

// The text height plus 6 pixels of room, taken from the font so that rows grow with it.
int rowHeightFor(const QFontMetrics &fm) {
    return fm.height() + 6;
}

// Mixes each channel linearly: t = 1 gives a, t = 0 gives b. With t = 0.18, a channel of 0 in a
// and 1 in b comes out as 0.82.
QColor blend(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(float(a.redF() * t + b.redF() * (1 - t)), float(a.greenF() * t + b.greenF() * (1 - t)),
                            float(a.blueF() * t + b.blueF() * (1 - t)));
}

} // namespace

// ---- DataGrid --------------------------------------------------------------

DataGrid::DataGrid(QWidget *parent) : QWidget(parent) {
    detail::installGridAccessibility();
    m_dsModel = new DatasetModel(this);
    // While the dataset changes its rows the view may move its current
    // index by itself; that must not move the dataset in the middle of its
    // own operation. These handlers run before the view hears of a change.
    for (auto sig : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(m_dsModel, sig, this, [this] { ++m_structural; });
    connect(m_dsModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++m_structural; });
    m_model = new GridModel(m_dsModel, this);
    // The sum reads its rows through m_model by way of these two callbacks, so it has to be
    // created after the model.
    m_sum = new FooterSum({[this] { return m_model->isMapped(); },
                           [this](const std::function<void(int)> &f) { m_model->forEachDataRow(f); }},
                          this);
    connect(m_sum, &FooterSum::changed, this, &DataGrid::footerChanged);
    // Slots run in the order they were connected. These come after whatever m_model connected to
    // m_dsModel while it was constructed, so the count is still up while those slots run and drops
    // only afterwards. The lower bound of 0 keeps an end signal without its begin from making the
    // count negative.
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_dsModel, sig, this, [this] { m_structural = std::max(0, m_structural - 1); });
    connect(m_dsModel, &QAbstractItemModel::modelReset, this, [this] { m_structural = std::max(0, m_structural - 1); });
    m_view = new detail::GridView(this);
    m_view->setObjectName(QStringLiteral("tableView"));
    m_header = new detail::GridHeader(this);
    m_indicator = new detail::RowIndicator(this);
    m_view->setHorizontalHeader(m_header);
    m_view->setVerticalHeader(m_indicator);
    m_indicator->setDefaultSectionSize(rowHeightFor(fontMetrics()));
    m_indicator->setVisible(false);
    m_window = new detail::WindowModel(m_model, this);
    m_view->setModel(m_window);
    m_view->setAutoScroll(false);
    // Scrolling moves the window of rows, not the dataset. The sync passes false so that the grid
    // does not jump straight back to the current row; that row is selected again once it scrolls
    // into the window.
    static_cast<detail::GridView *>(m_view)->onScroll = [this](int value) {
        updateWindow(value);
        syncViewToDataset(false);
    };
    // Spans are set by window row, so after the window moves the same numbers mean other grid rows
    // and the spans must be laid out afresh.
    connect(m_window, &detail::WindowModel::windowChanged, this, [this] {
        applySpans();
        m_indicator->viewport()->update();
    });
    m_delegate = new detail::GridDelegate(this, m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setCornerButtonEnabled(false);
    m_view->setTabKeyNavigation(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keys arrive at the view itself but mouse and resize events at its viewport, so eventFilter
    // has to watch both.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    m_chooser = new detail::ColumnChooser(this, m_view);

    m_groupBox = new detail::GroupByBox(this);
    m_groupBox->setVisible(false);
    m_footer = new detail::GridFooter(this);
    m_footer->setVisible(false);
    m_navigator = new detail::GridNavigator(this);
    m_navigator->setVisible(false);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_groupBox);
    lay->addWidget(m_view, 1);
    lay->addWidget(m_footer);
    lay->addWidget(m_navigator);

    // Comes after the parts are built because it touches the view, both models and the navigator.
    setReadOnly(false);

    // Must follow setModel on the view: that call gives the view a new selection model, and a
    // connection made earlier would hang on the old one.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &cur) { viewCurrentChanged(cur); });
    // While groupBy, setSortKeys and the other layout calls hold m_syncing, the sync here returns
    // at once; they sync themselves when the model is done.
    connect(m_model, &GridModel::layoutRebuilt, this, [this] {
        applySpans();
        m_sum->recompute();
        syncViewToDataset();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { applySpans(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { applySpans(); });
    m_historyAction = new QAction(QStringLiteral("История изменений"), this);
    m_historyAction->setObjectName(QStringLiteral("historyAction"));
    connect(m_historyAction, &QAction::triggered, this, [this] {
        guarded(this, [this] {
            if (rowHistoryHandler())
                rowHistoryHandler()(*this);
        });
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Set before the signal goes out, so a window that calls addHistoryAction on its own menu
        // gets the action of the grid that was clicked.
        lastContextGrid() = this;
        const QPoint global = m_view->viewport()->mapToGlobal(pos);
        // A grid whose window shows no menu of its own offers its own: the
        // export and, where the program keeps one, the history.
        if (isSignalConnected(QMetaMethod::fromSignal(&DataGrid::contextMenuRequested))) {
            emit contextMenuRequested(global);
            return;
        }
        // This menu is kept and used again. addHistoryAction first removes what it added before,
        // so the entry does not pile up from one opening to the next.
        QMenu *menu = contextMenu();
        if (rowHistoryHandler())
            addHistoryAction(*menu);
        menu->popup(global);
    });
    connect(m_header, &QWidget::customContextMenuRequested, this, &DataGrid::headerMenu);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
        // m_applyingWidths tells the grid's own resizing in applyWidths from the user's. Without
        // it the fitted widths would overwrite the design widths each time the grid is resized. A
        // size of 0 is what a section reports on being hidden, and it must not become a
        // proportion.
        if (m_applyingWidths || section < 0 || section >= columnCount() || newSize <= 0)
            return;
        // The user dragged a column edge: the current widths become the
        // new proportions.
        for (int i = 0; i < columnCount(); ++i)
            if (!m_view->isColumnHidden(i) && m_view->columnWidth(i) > 0)
                m_model->columnRef(i).width = m_view->columnWidth(i);
        m_footer->update();
    });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
}

DataGrid::~DataGrid() {
    // The dataset can outlive the grid, and the connected lambdas use the grid's parts. Cutting
    // them here keeps a dataset signal from reaching a grid that is partly destroyed.
    for (const auto &c : std::as_const(m_dsConnections))
        disconnect(c);
}

// The common path for commands on the dataset. The sync afterwards runs whatever the command
// achieved: if the dataset stayed on its row, the view's current row goes back to it.
void DataGrid::runCommand(const std::function<void()> &command) {
    vd::guarded(this, command);
    syncViewToDataset();
    updateNavigator();
}

// Replaces the dataset; nullptr detaches the grid. The old connections are cut before anything
// else changes, so signals of the previous dataset no longer arrive, and the sum, the current row
// and the navigator are refreshed last, once the model has the new rows.
void DataGrid::setDataset(Dataset *dataset) {
    for (const auto &c : std::as_const(m_dsConnections))
        disconnect(c);
    m_dsConnections.clear();
    m_ds = dataset;
    m_bookmark = 0;
    m_dsModel->setDataset(dataset);
    if (dataset) {
        m_dsConnections << connect(dataset, &Dataset::currentChanged, this, [this] {
            syncViewToDataset();
            updateNavigator();
        });
        m_dsConnections << connect(dataset, &Dataset::stateChanged, this, [this] {
            m_indicator->viewport()->update();
            updateNavigator();
        });
        // Detaches the grid when the dataset is deleted first, so m_ds is not left pointing at a
        // dead object.
        m_dsConnections << connect(dataset, &QObject::destroyed, this, [this] { setDataset(nullptr); });
        // A stored value wider than its figure column widens the column.
        for (auto sig : {&Dataset::rowChanged, &Dataset::rowInserted})
            m_dsConnections << connect(dataset, sig, m_header, [this] { m_header->valuesChanged(); });
    }
    m_sum->setDataset(dataset);
    m_sum->recompute();
    syncViewToDataset();
    updateNavigator();
}

Dataset *DataGrid::dataset() const {
    return m_ds;
}

QAbstractItemModel *DataGrid::viewModel() const {
    return m_model;
}

void DataGrid::addColumn(const GridColumn &column) {
    m_model->addColumn(column);
    // The new column is the last one. Its hidden state is set before applyWidths, which shares the
    // width among the shown columns only.
    const int c = columnCount() - 1;
    m_view->setColumnHidden(c, !column.visible);
    applyWidths();
    applySpans();
    if (m_sum->field().compare(column.field, Qt::CaseInsensitive) == 0)
        m_footer->update();
}

void DataGrid::clearColumns() {
    m_model->clearColumns();
    applySpans();
}

int DataGrid::columnCount() const {
    return m_model->columnCount();
}

const GridColumn &DataGrid::columnAt(int index) const {
    return m_model->columns().at(size_t(index));
}

int DataGrid::columnIndex(const QString &name) const {
    const auto &cols = m_model->columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name == name)
            return int(i);
    return -1;
}

// The pointer leads into the model's own column list, so do not keep it across addColumn or
// clearColumns.
const GridColumn *DataGrid::column(const QString &name) const {
    const int i = columnIndex(name);
    return i < 0 ? nullptr : &m_model->columns()[size_t(i)];
}

void DataGrid::setColumnVisible(const QString &name, bool visible) {
    const int i = columnIndex(name);
    if (i < 0)
        return;
    // The flag in the model and the hidden state in the view are changed together; widths, spans
    // and isColumnVisible read the view's state.
    m_model->columnRef(i).visible = visible;
    m_view->setColumnHidden(i, !visible);
    applyWidths();
    applySpans();
    m_footer->update();
}

bool DataGrid::isColumnVisible(const QString &name) const {
    const int i = columnIndex(name);
    return i >= 0 && !m_view->isColumnHidden(i);
}

QStringList DataGrid::visibleColumns() const {
    QStringList out;
    // Walks the header by visual position, so the names come in the order shown on screen, which
    // can differ from the order in which the columns were added.
    for (int v = 0; v < m_header->count(); ++v) {
        const int logical = m_header->logicalIndex(v);
        if (!m_header->isSectionHidden(logical))
            out << columnAt(logical).name;
    }
    return out;
}

int DataGrid::columnWidth(const QString &name) const {
    const int i = columnIndex(name);
    return i < 0 || m_view->isColumnHidden(i) ? 0 : m_view->columnWidth(i);
}

// Fits the shown columns to the viewport, using their stored widths as proportions. design and
// which run in parallel: entry k of the result belongs to column which[k]. Each column gets at
// least 1 pixel.
void DataGrid::applyWidths() {
    QVector<int> design;
    QVector<int> which;
    for (int i = 0; i < columnCount(); ++i) {
        if (m_view->isColumnHidden(i))
            continue;
        design << columnAt(i).width;
        which << i;
    }
    const QVector<int> widths = proportionalWidths(design, m_view->viewport()->width());
    QScopedValueRollback guard(m_applyingWidths, true);
    for (int k = 0; k < which.size(); ++k)
        m_header->resizeSection(which[k], std::max(widths[k], 1));
    // Stops at columnCount() when every column is hidden.
    int first = 0;
    while (first < columnCount() && m_view->isColumnHidden(first))
        ++first;
    m_model->setFirstVisibleColumn(first);
    m_footer->update();
}

// Joins the cells of each group row in the window into one, starting at the first shown column.
// With five columns and column 0 hidden, first is 1 and span is 4. Old spans are cleared even when
// there is no grouping, or they would stay on ordinary rows.
void DataGrid::applySpans() {
    m_view->clearSpans();
    if (!m_model->isMapped() || m_model->groupField().isEmpty())
        return;
    int first = 0;
    while (first < columnCount() && m_view->isColumnHidden(first))
        ++first;
    const int span = columnCount() - first;
    if (span < 2)
        return;
    for (int w = 0; w < m_window->rowCount(); ++w)
        if (m_model->isGroupRow(m_window->toSource(w)))
            m_view->setSpan(w, first, 1, span);
}

// Gives the view's index for a grid row, scrolling if needed: a row outside the window has no
// index in the view, so the window is moved before the row is converted. An index from an earlier
// call may mean another row after that.
QModelIndex DataGrid::viewIndex(int row, int column) {
    if (row < 0 || row >= m_model->rowCount())
        return {};
    ensureRowVisible(row);
    return m_window->index(m_window->fromSource(row), column);
}

void DataGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    applyWidths();
}

void DataGrid::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    m_model->setReadOnly(readOnly);
    m_dsModel->setEditable(!readOnly);
    m_view->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Applies the remembered buttons again, since the set that is shown depends on m_readOnly.
    setNavigatorButtons(m_navButtons);
}

QColor DataGrid::evenRowColor(const QPalette &palette) {
    // The light blend of the selection colour into the window colour that
    // inactive caption gradients use.
    return blend(palette.color(QPalette::Highlight), palette.color(QPalette::Base), 0.18);
}

QColor DataGrid::oddRowColor(const QPalette &palette) {
    return palette.color(QPalette::ToolTipBase);
}

void DataGrid::setAlternateRowStyles(bool on) {
    m_alternate = on;
    m_model->setAlternate(on, evenRowColor(palette()), oddRowColor(palette()));
}

void DataGrid::setRowIndicator(bool on) {
    m_indicator->setVisible(on);
    placeChooserButton();
}

void DataGrid::setHeaderVisible(bool on) {
    m_header->setVisible(on);
    placeChooserButton();
}

void DataGrid::placeChooserButton() {
    m_chooser->placeButton(m_header, m_indicator);
}

void DataGrid::setGroupByBoxVisible(bool on) {
    m_groupBox->setVisible(on);
}

QWidget *DataGrid::groupByBox() const {
    return m_groupBox;
}

void DataGrid::setColumnChooserEnabled(bool on) {
    m_chooser->setEnabled(on);
    placeChooserButton();
}

void DataGrid::setNavigatorVisible(bool on) {
    // Shown first, because updateNavigator skips the state of a hidden navigator.
    m_navigator->setVisible(on);
    updateNavigator();
}

void DataGrid::setNavigatorButtons(NavButtons buttons) {
    // Keeps the full set that was asked for and masks only the copy, so the data buttons come back
    // when read-only is switched off.
    m_navButtons = buttons;
    NavButtons shown = buttons;
    if (m_readOnly)
        shown &= NavButtons(~kDataNavButtons & kAllNavButtons);
    m_navigator->setButtons(shown);
}

QWidget *DataGrid::navigator() const {
    return m_navigator;
}

QWidget *DataGrid::footer() const {
    return m_footer;
}

void DataGrid::updateNavigator() {
    if (!m_navigator->isHidden())
        m_navigator->updateState();
    m_indicator->viewport()->update();
}

// ---- footer sum --------------------------------------------------------------

void DataGrid::setFooterSum(const QString &fieldName) {
    m_sum->setField(fieldName);
    // An empty field name switches the footer off.
    m_footer->setVisible(!fieldName.isEmpty());
    m_sum->recompute();
}

void DataGrid::setFooterSumPer(const QString &keyField, std::function<QString(const QVariant &)> keyOf,
                               const QString &mainKey) {
    m_sum->setSplit(keyField, std::move(keyOf), mainKey);
    m_sum->recompute();
}

std::vector<std::pair<QString, double>> DataGrid::footerSums() const {
    std::vector<std::pair<QString, double>> out;
    for (const FooterSum::Part &p : m_sum->parts())
        out.emplace_back(p.key, p.value);
    return out;
}

QString DataGrid::footerText() const {
    return m_sum->text();
}

const QString &DataGrid::footerField() const {
    return m_sum->field();
}

double DataGrid::footerSum() const {
    return m_sum->value();
}

void DataGrid::footerChanged() {
    // The sum is painted, not held in a label, so its text is also given to assistive tools here.
    m_footer->setAccessibleDescription(footerText());
    m_footer->update();
}

// ---- grouping and filter -----------------------------------------------------

void DataGrid::groupBy(const QString &fieldName) {
    {
        // Rebuilding the rows can move the view's current index; with m_syncing set,
        // viewCurrentChanged ignores that. The guard has to end with this block, because
        // syncViewToDataset does nothing while the flag is set.
        QScopedValueRollback guard(m_syncing, true);
        m_model->setGroupField(fieldName);
    }
    m_groupBox->refresh();
    syncViewToDataset();
}

QString DataGrid::groupField() const {
    return m_model->groupField();
}

int DataGrid::groupCount() const {
    return m_model->groupCount();
}

void DataGrid::setGroupExpanded(int group, bool expanded) {
    {
        QScopedValueRollback guard(m_syncing, true);
        // Closing a group can hide the dataset's current row. The dataset stays on it, and the
        // sync below decides what the view shows as current.
        m_model->setGroupExpanded(group, expanded);
    }
    syncViewToDataset();
}

void DataGrid::expandAll() {
    for (int g = 0; g < groupCount(); ++g)
        setGroupExpanded(g, true);
}

void DataGrid::collapseAll() {
    for (int g = 0; g < groupCount(); ++g)
        setGroupExpanded(g, false);
}

void DataGrid::setFilterText(const QString &text) {
    {
        // The filter changes which rows are shown, not where the dataset stands; if its current
        // row is filtered out, the sync leaves the view without a current data row.
        QScopedValueRollback guard(m_syncing, true);
        m_model->setFilter(text);
    }
    syncViewToDataset();
}

QString DataGrid::filterText() const {
    return m_model->filter();
}

// ---- sorting -------------------------------------------------------------------

void DataGrid::setSortKeys(const std::vector<std::pair<int, Qt::SortOrder>> &keys) {
    {
        // The same guard as in groupBy: the rows change places, but the dataset must stay on its
        // record, which the sync then finds at its new place.
        QScopedValueRollback guard(m_syncing, true);
        m_model->setSort(keys);
    }
    m_header->viewport()->update();
    m_header->setAccessibleDescription(sortDescription());
    syncViewToDataset();
}

void DataGrid::sortBy(const QString &columnName, Qt::SortOrder order) {
    const int c = columnIndex(columnName);
    if (c >= 0)
        setSortKeys({{c, order}});
}

void DataGrid::addSortKey(const QString &columnName, Qt::SortOrder order) {
    const int c = columnIndex(columnName);
    if (c < 0)
        return;
    auto keys = m_model->sort();
    // A column already in the sort keeps its place and only changes direction: adding A descending
    // to A, B gives A descending, B. A new column goes to the end as the least significant key.
    const int pos = m_model->sortPosition(c);
    if (pos >= 0)
        keys[size_t(pos)].second = order;
    else
        keys.emplace_back(c, order);
    setSortKeys(keys);
}

void DataGrid::removeSortKey(const QString &columnName) {
    const int pos = m_model->sortPosition(columnIndex(columnName));
    if (pos < 0)
        return;
    auto keys = m_model->sort();
    keys.erase(keys.begin() + pos);
    setSortKeys(keys);
}

void DataGrid::clearSort() {
    setSortKeys({});
}

// Ctrl takes the column out of the sort; Shift adds it as the last key or turns it if it is there.
// A plain click turns the column only when it is the sole key; otherwise it becomes the sole key,
// ascending. So with the sort A, B a plain click on B gives B ascending alone.
void DataGrid::headerClicked(int section, Qt::KeyboardModifiers modifiers) {
    if (section < 0 || section >= columnCount())
        return;
    auto keys = m_model->sort();
    const int pos = m_model->sortPosition(section);
    // Indexes keys by pos, so it may be called only where pos is known not to be negative.
    auto turned = [&] {
        return keys[size_t(pos)].second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    };
    if (modifiers & Qt::ControlModifier) {
        if (pos < 0)
            return;
        keys.erase(keys.begin() + pos);
    } else if (modifiers & Qt::ShiftModifier) {
        if (pos >= 0)
            keys[size_t(pos)].second = turned();
        else
            keys.emplace_back(section, Qt::AscendingOrder);
    } else if (pos >= 0 && keys.size() == 1) {
        keys = {{section, turned()}};
    } else {
        keys = {{section, Qt::AscendingOrder}};
    }
    setSortKeys(keys);
}

QList<QPair<QString, Qt::SortOrder>> DataGrid::sortOrder() const {
    QList<QPair<QString, Qt::SortOrder>> out;
    for (const auto &k : m_model->sort())
        out.append({columnAt(k.first).name, k.second});
    return out;
}

QString DataGrid::sortDescription() const {
    QStringList parts;
    for (const auto &k : m_model->sort()) {
        const GridColumn &c = columnAt(k.first);
        // A column without a caption is named by its field, so a part is not left with a bare
        // direction. Example: "Сортировка: Дата по убыванию, Сумма по возрастанию".
        parts << (c.caption.isEmpty() ? c.field : c.caption) + QLatin1Char(' ') +
                     (k.second == Qt::AscendingOrder ? QStringLiteral("по возрастанию")
                                                     : QStringLiteral("по убыванию"));
    }
    return parts.isEmpty() ? QString() : QStringLiteral("Сортировка: ") + parts.join(QStringLiteral(", "));
}

void DataGrid::setCustomDrawCell(CustomDrawCell hook) {
    m_delegate->customDraw = std::move(hook);
    m_view->viewport()->update();
}

void DataGrid::setDisplayTextHook(DisplayTextHook hook) {
    m_model->setDisplayTextHook(std::move(hook));
}

DataGrid::RowHistoryHandler &DataGrid::rowHistoryHandler() {
    // A single handler for all grids of the program, held in a function-local static so that it
    // exists before its first use.
    static RowHistoryHandler handler;
    return handler;
}

QPointer<DataGrid> &DataGrid::lastContextGrid() {
    // The QPointer turns null when the grid is deleted, so addHistoryAction can test for a grid
    // that is gone.
    static QPointer<DataGrid> grid;
    return grid;
}

void DataGrid::setRowHistoryHandler(RowHistoryHandler handler) {
    rowHistoryHandler() = std::move(handler);
}

void DataGrid::addHistoryAction(QMenu &menu) {
    // Takes out what an earlier call added, possibly for another grid sharing the menu. The action
    // belongs to its grid and is only removed, not deleted.
    for (QAction *a : menu.actions()) {
        if (a->objectName() == QLatin1String("historyAction") || a->objectName() == QLatin1String("historySeparator"))
            menu.removeAction(a);
    }
    DataGrid *grid = lastContextGrid();
    if (!grid || !rowHistoryHandler())
        return;
    const Dataset *ds = grid->dataset();
    // History is offered only with an open dataset that has a row and names a table for updates.
    grid->m_historyAction->setEnabled(ds && ds->isActive() && !ds->isEmpty() && !ds->updateTable().isEmpty());
    if (!menu.isEmpty())
        menu.addSeparator()->setObjectName(QStringLiteral("historySeparator"));
    menu.addAction(grid->m_historyAction);
}

QMenu *DataGrid::columnChooserMenu() {
    return m_chooser->menu();
}

bool DataGrid::columnChooserEnabled() const {
    return m_chooser->isEnabled();
}

void DataGrid::headerMenu(const QPoint &pos) {
    QMenu menu;
    const int section = m_header->logicalIndexAt(pos);
    if (m_groupBox->isVisible()) {
        if (section >= 0) {
            // Copied into the lambda, so the entry does not depend on the column list staying as
            // it is while the menu is open.
            const QString field = columnAt(section).field;
            menu.addAction(QStringLiteral("Группировать по этому столбцу"), this, [this, field] { groupBy(field); });
        }
        if (!groupField().isEmpty())
            menu.addAction(QStringLiteral("Разгруппировать"), this, [this] { groupBy(QString()); });
    }
    if (m_chooser->isEnabled()) {
        if (!menu.isEmpty())
            menu.addSeparator();
        // The chooser's actions are lent to this menu, which does not take ownership; they remain
        // after the local menu is gone.
        QMenu *chooser = columnChooserMenu();
        chooser->setTitle(QStringLiteral("Выбор столбцов"));
        for (QAction *a : chooser->actions())
            menu.addAction(a);
    }
    if (!menu.isEmpty())
        menu.addSeparator();
    menu.addAction(exportAction());
    menu.exec(m_header->mapToGlobal(pos));
}

QAction *DataGrid::exportAction() {
    // Created at first use and then shared by the header menu and the context menu.
    if (!m_exportAction) {
        m_exportAction = new QAction(QStringLiteral("Экспорт…"), this);
        m_exportAction->setObjectName(QStringLiteral("gridExportAction"));
        connect(m_exportAction, &QAction::triggered, this,
                [this] { guarded(this, [this] { exportGrid(this, this); }); });
    }
    return m_exportAction;
}

QMenu *DataGrid::contextMenu() {
    if (!m_contextMenu) {
        m_contextMenu = new QMenu(this);
        m_contextMenu->setObjectName(QStringLiteral("gridContextMenu"));
        m_contextMenu->addAction(exportAction());
    }
    return m_contextMenu;
}

// ---- current row -------------------------------------------------------------

int DataGrid::visibleRowCount() const {
    // Before the view has its size, every row of the window counts as
    // visible, so that a short list is not scrolled away from its top.
    const int h = m_view->viewport()->height();
    if (!m_view->isVisible() || h <= 0)
        return m_window->windowSize();
    // Whole rows only: a height of 205 with rows of 20 gives 10. Both lower bounds matter: the
    // inner one prevents division by zero, the outer one keeps page and offset arithmetic on at
    // least one row.
    return std::max(1, h / std::max(1, m_indicator->defaultSectionSize()));
}

// Moves the window to a grid row and sets the scroll bar to match. With 100 rows and 10 visible
// the offset is held within 0 to 90; a list shorter than the view stays at 0.
void DataGrid::updateWindow(int offset) {
    const int visible = visibleRowCount();
    const int total = m_model->rowCount();
    offset = std::clamp(offset, 0, std::max(0, total - visible));
    // A few rows more than fit, so the last one is painted in part.
    const int size = m_view->isVisible() ? visible + 2 : std::max(visible + 2, 64);
    // An open editor sits on a window row, which is about to show another record, so editing is
    // finished while the row still is the one being edited.
    if (offset != m_window->offset() && m_editor)
        static_cast<detail::GridView *>(m_view)->finishEditing(m_editor);
    {
        // The window's change can shift the view's current index; the flag keeps
        // viewCurrentChanged from sending that to the dataset.
        QScopedValueRollback guard(m_syncing, true);
        QScopedValueRollback noSubmit(m_model->blockSubmit, true);
        m_window->setWindow(offset, size);
    }
    static_cast<detail::GridView *>(m_view)->setScrollRange(total, visible, m_window->offset());
}

// Scrolls by the least amount that shows the row. With offset 20 and 10 visible rows, row 35 gives
// offset 26, and row 15 gives 15, or 14 when row 14 is its group row. updateWindow is called even
// if the offset stays, so the window's size is refreshed as well.
void DataGrid::ensureRowVisible(int gridRow) {
    const int visible = visibleRowCount();
    int offset = m_window->offset();
    // The first row of a group shows with its group row.
    const int top = gridRow > 0 && m_model->isGroupRow(gridRow - 1) ? gridRow - 1 : gridRow;
    if (top < offset)
        offset = top;
    else if (gridRow >= offset + visible)
        offset = gridRow - visible + 1;
    updateWindow(offset);
}

// Makes a grid row current in the view without touching the dataset; a negative row clears it.
// Without reveal, a row outside the window is also treated as absent, so nothing is selected until
// it scrolls in.
void DataGrid::setViewCurrent(int gridRow, bool reveal) {
    QScopedValueRollback guard(m_syncing, true);
    QScopedValueRollback noSubmit(m_model->blockSubmit, true);
    if (reveal && gridRow >= 0)
        ensureRowVisible(gridRow);
    QItemSelectionModel *sel = m_view->selectionModel();
    const int w = gridRow < 0 ? -1 : m_window->fromSource(gridRow);
    if (w < 0) {
        sel->clear();
        m_indicator->viewport()->update();
        notifyAccessibleCurrent();
        return;
    }
    // Keeps the user's column. If there is none or it is hidden, the first shown column is taken;
    // the loop stops at the last column, so the index stays in range.
    int col = m_view->currentIndex().isValid() ? m_view->currentIndex().column() : -1;
    if (col < 0 || m_view->isColumnHidden(col)) {
        col = 0;
        while (col < columnCount() - 1 && m_view->isColumnHidden(col))
            ++col;
    }
    const QModelIndex idx = m_window->index(w, col);
    if (!idx.isValid())
        return;
    // When the index is already current, setting it would signal no change, yet its row may have
    // lost the selection; that case only selects.
    if (m_view->currentIndex() != idx)
        sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (!sel->isRowSelected(w, {}))
        sel->select(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_indicator->viewport()->update();
    notifyAccessibleCurrent();
}

int DataGrid::accessibleCurrentRow() const {
    const int row = viewCurrentGridRow();
    if (row >= 0)
        return row;
    // When the current row is scrolled out of the window the view has no index for it, so the
    // dataset's row is reported instead.
    return m_ds && m_ds->isActive() ? m_model->rowOf(m_ds->currentRow()) : -1;
}

int DataGrid::accessibleCurrentColumn() const {
    const QModelIndex cur = m_view->currentIndex();
    if (cur.isValid() && !m_view->isColumnHidden(cur.column()))
        return cur.column();
    // Goes by visual order, so the result is the leftmost shown column.
    for (int v = 0; v < m_header->count(); ++v)
        if (!m_view->isColumnHidden(m_header->logicalIndex(v)))
            return m_header->logicalIndex(v);
    return -1;
}

// Tells a screen reader of the current cell by its row in the whole list.
void DataGrid::notifyAccessibleCurrent() {
    const int row = accessibleCurrentRow();
    const int column = accessibleCurrentColumn();
    // Syncs happen often, and the reader should hear only of real moves. The position is
    // remembered even when it is -1, so coming back to the same cell after having none is
    // announced again.
    if (row == m_reportedRow && column == m_reportedColumn)
        return;
    m_reportedRow = row;
    m_reportedColumn = column;
    if (row >= 0 && column >= 0)
        detail::notifyCurrentCell(m_view, row, column, m_view->hasFocus());
}

int DataGrid::viewCurrentGridRow() const {
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? m_window->toSource(cur.row()) : -1;
}

void DataGrid::syncViewToDataset() {
    syncViewToDataset(true);
}

// Brings the view to the dataset's current row; reveal says whether it may scroll there. The row
// is -1 when the dataset is closed, and rowOf is negative too when the row is filtered out or lies
// in a closed group.
void DataGrid::syncViewToDataset(bool reveal) {
    if (m_syncing)
        return;
    const int src = (m_ds && m_ds->isActive()) ? m_ds->currentRow() : -1;
    const int row = m_model->rowOf(src);
    if (row < 0) {
        // A group row the user stands on stays current.
        const int cur = viewCurrentGridRow();
        if (!m_model->isGroupRow(cur))
            setViewCurrent(-1, false);
        else
            setViewCurrent(cur, false);
        return;
    }
    setViewCurrent(row, reveal);
}

// The opposite direction: the view's new current row becomes the dataset's. Changes made by the
// grid itself or during a structural change are ignored, and so are group rows, which have no
// dataset row, and a row that is already current.
void DataGrid::viewCurrentChanged(const QModelIndex &current) {
    if (m_syncing || m_structural > 0 || !current.isValid() || !m_ds || !m_ds->isActive())
        return;
    const int src = m_model->sourceRow(m_window->toSource(current.row()));
    if (src < 0 || src == m_ds->currentRow())
        return;
    Dataset *ds = m_ds;
    runCommand([ds, src] { ds->setCurrentRow(src); });
}

// Goes to a grid row, clamped to the list. For a data row only the dataset is told, and the view
// follows through the sync in runCommand.
void DataGrid::goToGridRow(int gridRow) {
    const int n = m_model->rowCount();
    if (n == 0)
        return;
    gridRow = std::clamp(gridRow, 0, n - 1);
    const int src = m_model->sourceRow(gridRow);
    if (src < 0) {
        setViewCurrent(gridRow, true); // a group row: the dataset stays where it is
        return;
    }
    // The dataset is there already and would report no change, but the row may be scrolled away,
    // so the view is moved directly.
    if (m_ds && m_ds->isActive() && src == m_ds->currentRow()) {
        setViewCurrent(gridRow, true);
        return;
    }
    Dataset *ds = m_ds;
    runCommand([ds, src] { ds->setCurrentRow(src); });
}

void DataGrid::moveBy(int rows) {
    if (!m_ds || !m_ds->isActive() || m_ds->isEmpty())
        return;
    // Moves in display order (groups and filter included).
    int viewRow = m_model->rowOf(m_ds->currentRow());
    const int n = m_model->rowCount();
    int target = std::clamp(viewRow + rows, 0, n - 1);
    const int step = rows < 0 ? -1 : 1;
    // Steps over group rows in the direction of travel. With group, row, row, group, row, moving
    // by 1 from index 2 lands on 3, a group, and goes on to 4. If the list ends first, as when
    // moving up from index 1, nothing moves.
    while (target >= 0 && target < n && m_model->sourceRow(target) < 0)
        target += step;
    if (target < 0 || target >= n)
        return;
    Dataset *ds = m_ds;
    const int src = m_model->sourceRow(target);
    runCommand([ds, src] { ds->setCurrentRow(src); });
}

// ---- commands ----------------------------------------------------------------

void DataGrid::insertRow() {
    if (m_readOnly || !m_ds)
        return;
    Dataset *ds = m_ds;
    runCommand([ds] { ds->insert(); });
}

bool DataGrid::deleteCurrentRow() {
    if (m_readOnly || !m_ds || !m_ds->isActive())
        return false;
    if (dlg::message(this, QStringLiteral("Удалить запись?"), QStringLiteral("Подтверждение"), QMessageBox::Question,
                     QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    // Taken after the question is answered, then used for both the command and the two row counts.
    Dataset *ds = m_ds;
    const int before = ds->rowCount();
    runCommand([ds] { ds->remove(); });
    // Success is judged by the row count, so a removal that did not take place returns false.
    return ds->rowCount() < before;
}

void DataGrid::editRow() {
    if (m_readOnly || !m_ds)
        return;
    Dataset *ds = m_ds;
    runCommand([ds] { ds->edit(); });
}

// Posts the row being edited. An open editor must be closed first, because its text is not in the
// dataset until then and would miss the post.
void DataGrid::postRow() {
    if (!m_ds || !m_ds->isActive())
        return;
    if (static_cast<detail::GridView *>(m_view)->editorOpen()) {
        // Moving the focus closes the editor, which writes the value typed.
        m_view->setFocus();
    }
    Dataset *ds = m_ds;
    runCommand([ds] { ds->post(); });
}

void DataGrid::cancelRow() {
    if (!m_ds || !m_ds->isActive())
        return;
    Dataset *ds = m_ds;
    runCommand([ds] { ds->cancel(); });
}

void DataGrid::refresh() {
    if (!m_ds || !m_ds->isActive())
        return;
    Dataset *ds = m_ds;
    runCommand([ds] { ds->refresh(); });
}

// ---- events ------------------------------------------------------------------

bool DataGrid::eventFilter(QObject *watched, QEvent *event) {
    // Returning true consumes the event; otherwise the view still handles it in its own way.
    if (watched == m_view->viewport()) {
        if (viewportEvent(event))
            return true;
    } else if (watched == m_view && event->type() == QEvent::KeyPress) {
        if (keyPressed(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The rows' area: its size sets the window of rows; a group row's arrow or
// a double-click on it opens or closes the group.
bool DataGrid::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::Resize: {
        // The width decides the columns and the height the number of rows, so both are worked out
        // again. The closing sync does not scroll, since the current row has just been brought
        // into view if there was one.
        applyWidths();
        placeChooserButton();
        // The window follows the height; the current row stays in view.
        updateWindow(m_window->offset());
        const int cur = viewCurrentGridRow();
        if (cur >= 0)
            ensureRowVisible(cur);
        syncViewToDataset(false);
        return false;
    }
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex idx = m_view->indexAt(me->position().toPoint());
        const int row = idx.isValid() ? m_window->toSource(idx.row()) : -1;
        if (m_model->isGroupRow(row)) {
            toggleGroupOf(row);
            return true;
        }
        // The event is passed on after the signal, so the view can still open its editor on the
        // double-click.
        if (me->button() == Qt::LeftButton)
            emit doubleClicked();
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex idx = m_view->indexAt(me->position().toPoint());
        const int row = idx.isValid() ? m_window->toSource(idx.row()) : -1;
        // Only the first 18 pixels of a group row act as its arrow; a press further right goes to
        // the view and selects the row. The edge comes from visualRect, so it follows horizontal
        // scrolling.
        if (m_model->isGroupRow(row) && me->position().x() < m_view->visualRect(idx).left() + 18) {
            toggleGroupOf(row);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void DataGrid::toggleGroupOf(int gridRow) {
    const int g = m_model->groupOf(gridRow);
    setGroupExpanded(g, !m_model->isGroupExpanded(g));
}

// Keys on the view while no in-place editor is open; true when handled.
bool DataGrid::keyPressed(QKeyEvent *key) {
    // An open editor needs these keys for its own text, so none are taken from it.
    if (static_cast<detail::GridView *>(m_view)->editorOpen())
        return false;
    // The order decides who gets a shared key: Enter on a group row turns the group and does not
    // reach commandKey, where it would post the row.
    return moveKey(key) || groupKey(key) || commandKey(key);
}

// Moving through the rows goes through the dataset; the view holds only a
// window of them.
bool DataGrid::moveKey(QKeyEvent *key) {
    if (key->modifiers() != Qt::NoModifier)
        return false;
    const int row = viewCurrentGridRow();
    // A page is one row less than fits, so one row stays in sight as a landmark: 10 visible rows
    // move by 9.
    const int page = std::max(1, visibleRowCount() - 1);
    // With the current row scrolled out of the window, movement starts from the dataset's row. If
    // that is not shown either, from is -1 and Down goes to the first row.
    const int from = row >= 0 ? row : m_model->rowOf(m_ds ? m_ds->currentRow() : -1);
    int to = 0;
    switch (key->key()) {
    case Qt::Key_Up:
        to = from - 1;
        break;
    case Qt::Key_Down:
        to = from + 1;
        break;
    case Qt::Key_PageUp:
        to = from - page;
        break;
    case Qt::Key_PageDown:
        to = from + page;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = m_model->rowCount() - 1;
        break;
    default:
        return false;
    }
    // goToGridRow limits the upper end. The key counts as handled even at the edge of the list, so
    // the view does not also move within its window.
    goToGridRow(std::max(to, 0));
    return true;
}

// On a group row: Left/Minus close it, Right/Plus open it, Enter turns it.
bool DataGrid::groupKey(QKeyEvent *key) {
    // Works from the view's row, not the dataset's, because only the view can stand on a group
    // row.
    const int row = viewCurrentGridRow();
    if (!m_model->isGroupRow(row))
        return false;
    const int g = m_model->groupOf(row);
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Minus:
        setGroupExpanded(g, false);
        return true;
    case Qt::Key_Right:
    case Qt::Key_Plus:
        setGroupExpanded(g, true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        setGroupExpanded(g, !m_model->isGroupExpanded(g));
        return true;
    default:
        return false;
    }
}

// Insert adds a row, Ctrl+Delete deletes one; while the row is edited
// Enter posts and Escape cancels.
bool DataGrid::commandKey(QKeyEvent *key) {
    if (!m_readOnly) {
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            insertRow();
            return true;
        }
        // The key is consumed even if the user declines the deletion.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            deleteCurrentRow();
            return true;
        }
    }
    // Outside editing, Enter and Escape are left to the view.
    if (m_ds && m_ds->isActive() && m_ds->isEditing()) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            postRow();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            cancelRow();
            return true;
        }
    }
    return false;
}

} // namespace vd::ui
