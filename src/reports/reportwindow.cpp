/*
 * Shows one report as a table beside or above a chart, and prints, saves or exports it. A change
 * of a filter control calls refresh(), which reads the controls through filter(), runs the query,
 * puts the result into the model and then rebuilds the header, column widths and chart from it.
 * Changes of the data take a longer way: they set m_stale and start a timer, and runWhenIdle()
 * calls refresh() once the window is visible and no followed dataset is being edited. Paper and
 * PDF share render(), which draws the model's current table and the chart on screen without a new
 * query.
 */
#include "reportwindow.h"

#include "data/dataset.h"
#include "data/displayformat.h"
#include "data/error.h"
#include "platform/atomicfile.h"
#include "widgets/core/gridformat.h"
#include "widgets/dialogs.h"
#include "widgets/gridexport.h"
#include "widgets/guard.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace vd::reports {
namespace {

using exporting::CellKind;

QString cellText(const QVariant &v, CellKind kind) {
    if (v.isNull())
        return {};
    if (kind == CellKind::Money)
        return ui::formatAmount(v.toDouble());
    return v.toString();
}

// A report's largest clients get a slice of their own; the rest share one.
constexpr int kPieSlices = 9;

// How long a burst of changes is gathered before the report runs again.
constexpr int kChangeDelayMs = 100;

} // namespace

// Gives a round step and the multiple of it that the axis ends at. For 870 in 5 ticks the raw step
// is 174 and the power 100; 1 × 100 is too small, 2 × 100 is enough, so the step is 200 and the
// top 1000.
AxisSteps roundAxis(double largest, int ticks) {
    // Written as a negation so that NaN is caught too. Zero or negative input gives an axis from 0
    // to 1, as the logarithm below needs a positive number.
    if (!(largest > 0) || ticks < 1)
        return {1, 1};
    const double raw = largest / ticks;
    // The power of ten at or below the raw step, which leaves a factor from 1 to 10 for the loop
    // to round up.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Stands if rounding in the logarithm leaves even the last factor a hair below the raw step.
    double step = 10 * power;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    }
    // The small subtraction absorbs floating-point noise: a quotient of 3.0000000000000004 stays 3
    // steps instead of growing to 4.
    return {std::ceil(largest / step - 1e-9) * step, step};
}

QColor sliceColor(int index) {
    // Hues far apart, alternating light and dark, so neighbours differ most.
    static const QRgb colors[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                  0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
    constexpr int n = int(sizeof colors / sizeof colors[0]);
    // The second modulo brings negative indexes into range: 12 gives colour 2, and -1 gives -1 +
    // 10 = 9.
    return QColor(colors[((index % n) + n) % n]);
}

// ---- model ---------------------------------------------------------------

void ReportModel::setTable(ReportTable table) {
    // A new run can change the columns as well as the rows (other periods, a currency column), so
    // the whole model is reset and the views drop their old indexes.
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int ReportModel::rowCount(const QModelIndex &parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_table.rows.size());
}

int ReportModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_table.columns.size());
}

QVariant ReportModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const QVariant &v = m_table.rows[size_t(index.row())][size_t(index.column())];
    const CellKind kind = m_table.columns[size_t(index.column())].kind;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return cellText(v, kind);
    // The raw value, a number for figures, where the display role gives formatted text.
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((kind == CellKind::Money ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::FontRole:
        // Totals rows are told by position alone, so the model relies on their being last in the
        // table.
        if (index.row() >= m_table.dataRowCount()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return m_table.columns[size_t(section)].caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- window --------------------------------------------------------------

ReportWindow::ReportWindow(ReportKind kind, Database *db, const QStringList &statuses, QWidget *parent)
    : QWidget(parent, Qt::Window), m_kind(kind), m_db(db), m_today(QDate::currentDate()) {
    // Indexed by the value of ReportKind, so the order must follow the enum's.
    static const char *const names[] = {"lawyerRevenueReport", "clientRevenueReport", "debtsReport"};
    setObjectName(QString::fromLatin1(names[int(kind)]));
    setWindowTitle(reportTitle(kind));
    setAccessibleName(reportTitle(kind));
    // Within the screen; the first run of the report fits it to the table.
    if (const QScreen *sc = QGuiApplication::primaryScreen())
        resize(std::min(1100, sc->availableGeometry().width() * 19 / 20),
               std::min(600, sc->availableGeometry().height() * 9 / 10));
    else
        resize(1100, 600);

    auto named = [](QWidget *w, const QString &caption) {
        w->setAccessibleName(caption);
        return w;
    };

    m_whole = new QCheckBox(QStringLiteral("Весь период"));
    named(m_whole, m_whole->text());
    // Ticked before toggled is connected further down, so setting the first state runs no report;
    // the model does not exist yet at this point.
    m_whole->setChecked(true);
    m_from = new QDateEdit(m_today.addMonths(-1));
    m_to = new QDateEdit(m_today);
    for (QDateEdit *e : {m_from, m_to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(kDisplayDateFormat);
        // The dates start disabled to match the ticked box; its toggled handler keeps the two in
        // step afterwards.
        e->setEnabled(false);
    }
    named(m_from, QStringLiteral("с"));
    named(m_to, QStringLiteral("по"));

    m_statusButton = new QToolButton;
    m_statusButton->setPopupMode(QToolButton::InstantPopup);
    m_statusMenu = new QMenu(m_statusButton);
    // Revenue is the money received: the statuses that say none came in
    // are left out until the user chooses them.
    const QStringList counted = kind == ReportKind::Debts ? statuses : receivedStatuses(statuses);
    // The check marks are set before their signal is connected, otherwise building the menu would
    // call refresh() for each ticked status.
    for (const QString &s : statuses) {
        QAction *a = m_statusMenu->addAction(s);
        a->setCheckable(true);
        a->setChecked(counted.contains(s));
        connect(a, &QAction::toggled, this, [this] { guarded(this, [this] { refresh(); }); });
    }
    m_statusButton->setMenu(m_statusMenu);

    auto *top = new QHBoxLayout;
    top->addWidget(m_whole);
    // Adds a caption and its control to the top row; the controls are created without a parent and
    // get one when the layout is installed on the window.
    auto label = [&](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text);
        l->setBuddy(buddy);
        top->addWidget(l);
        top->addWidget(buddy);
    };
    label(QStringLiteral("с"), m_from);
    label(QStringLiteral("по"), m_to);
    label(m_kind == ReportKind::Debts ? QStringLiteral("Статусы счетов:") : QStringLiteral("Статусы платежей:"),
          m_statusButton);
    // Periods exist in the lawyers report alone, so the other two get no such box, and refresh()
    // reads m_bucket just in that report's branch.
    if (kind == ReportKind::LawyerRevenue) {
        m_bucket = new QComboBox;
        m_bucket->addItems({QStringLiteral("По месяцам"), QStringLiteral("По кварталам"), QStringLiteral("По годам")});
        named(m_bucket, QStringLiteral("Разбивка"));
        label(QStringLiteral("Разбивка:"), m_bucket);
        // Connected after the items are added, because the first item put into an empty box
        // changes the current index and would start a run.
        connect(m_bucket, &QComboBox::currentIndexChanged, this, [this] { guarded(this, [this] { refresh(); }); });
    }
    top->addStretch(1);
    auto button = [&](const QString &caption, const QString &name, void (ReportWindow::*command)()) {
        auto *b = new QPushButton(caption);
        b->setObjectName(name);
        b->setAccessibleName(caption);
        // The member pointer is captured by value, as the click comes long after this
        // constructor's locals are gone.
        connect(b, &QPushButton::clicked, this,
                [this, command] { guarded(this, [this, command] { (this->*command)(); }); });
        top->addWidget(b);
    };
    button(QStringLiteral("Просмотр"), QStringLiteral("previewButton"), &ReportWindow::printPreview);
    button(QStringLiteral("PDF…"), QStringLiteral("pdfButton"), &ReportWindow::savePdf);
    button(QStringLiteral("Экспорт…"), QStringLiteral("exportButton"), &ReportWindow::exportReport);

    connect(m_whole, &QCheckBox::toggled, this, [this](bool whole) {
        // The date fields are switched before the run; filter() itself looks at the check box and
        // not at whether they are enabled.
        m_from->setEnabled(!whole);
        m_to->setEnabled(!whole);
        guarded(this, [this] { refresh(); });
    });
    // While the whole period is chosen the dates have no effect on the filter, so a change of them
    // runs nothing.
    for (QDateEdit *e : {m_from, m_to})
        connect(e, &QDateEdit::dateChanged, this, [this] {
            if (!m_whole->isChecked())
                guarded(this, [this] { refresh(); });
        });

    m_model = new ReportModel(this);
    m_view = new QTableView;
    m_view->setObjectName(QStringLiteral("reportTable"));
    m_view->setAccessibleName(reportTitle(kind));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One fixed height for all rows, taken from the font, spares measuring them; it suits
    // single-line cells, word wrap being off.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->verticalHeader()->hide();

    m_chartView = new QChartView;
    m_chartView->setObjectName(QStringLiteral("reportChart"));
    m_chartView->setAccessibleName(QStringLiteral("Диаграмма"));
    m_chartView->setRenderHint(QPainter::Antialiasing);

    m_split = new QSplitter(Qt::Horizontal);
    m_split->addWidget(m_view);
    m_split->addWidget(m_chartView);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);

    m_header = new QLabel;
    m_header->setObjectName(QStringLiteral("reportHeader"));
    m_header->setWordWrap(true);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_header);
    lay->addWidget(m_split, 1);

    // Single-shot: each start() begins the delay anew, so the report runs once a burst of changes
    // has died down.
    m_changeTimer = new QTimer(this);
    m_changeTimer->setSingleShot(true);
    m_changeTimer->setInterval(kChangeDelayMs);
    connect(m_changeTimer, &QTimer::timeout, this, [this] { runWhenIdle(); });

    // Gives the status button its text now, since the constructor itself does not run the report;
    // the caller does that with refresh().
    updateStatusCaption();
}

// Ties the report to the datasets it is drawn from. Null entries are skipped, and the others are
// remembered because runWhenIdle() asks them whether an edit is under way.
void ReportWindow::followChanges(const std::vector<Dataset *> &datasets) {
    for (Dataset *d : datasets) {
        if (!d)
            continue;
        m_followed.push_back(d);
        connect(d, &Dataset::rowInserted, this, [this] { dataChanged(); });
        connect(d, &Dataset::rowRemoved, this, [this] { dataChanged(); });
        connect(d, &Dataset::rowChanged, this, [this] { dataChanged(); });
        // An edit that ends lets a waiting run go ahead.
        connect(d, &Dataset::stateChanged, this, [this] {
            // Fires when an edit begins as well as when it ends; in the first case the timer's run
            // just finds the dataset editing and waits on.
            if (m_stale)
                m_changeTimer->start();
        });
        // A destroyed dataset must leave the list, or runWhenIdle() would call into freed memory.
        // The pointer is merely compared here, as the Dataset part of the object is already gone.
        connect(d, &QObject::destroyed, this, [this, d] { std::erase(m_followed, d); });
    }
}

// The flag outlives the timer: if the run cannot go ahead when the delay ends, the need for it is
// still known. Changes at 0, 60 and 120 ms give one run at about 220 ms.
void ReportWindow::dataChanged() {
    m_stale = true;
    m_changeTimer->start();
}

// Both early returns leave m_stale set, and something later takes the run up again: showEvent()
// for a hidden window, the stateChanged connection for an edit. Any new early return needs such a
// way back.
void ReportWindow::runWhenIdle() {
    if (!m_stale || !isVisible())
        return; // a hidden window runs when shown
    // Half-typed rows are not data yet: the run waits for the edit's end.
    for (const Dataset *d : m_followed)
        if (d->isEditing())
            return;
    guarded(this, [this] { refresh(); });
}

void ReportWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Put off to the event loop, so that the query and the new layout start after the show event
    // has been dealt with.
    if (m_stale)
        QTimer::singleShot(0, this, [this] { runWhenIdle(); });
}

// Sets the day that caps the date debts are aged on. It runs nothing by itself, so call refresh()
// afterwards; the date fields keep their values.
void ReportWindow::setToday(QDate today) {
    m_today = today;
}

// Reads the controls as they stand. Both bounds are set or neither is, which headerText() relies
// on when it tests the first alone.
ReportFilter ReportWindow::filter() const {
    ReportFilter f;
    if (!m_whole->isChecked()) {
        f.from = m_from->date();
        f.to = m_to->date();
    }
    QStringList chosen;
    bool all = true;
    for (QAction *a : m_statusMenu->actions()) {
        if (a->isChecked())
            chosen << a->text();
        else
            all = false;
    }
    // With every status ticked the list is left unset, which also counts rows whose status is not
    // in the menu. Of four statuses, three ticked give a list of three, and none ticked gives a
    // list that is set but empty. A menu without entries leaves it unset too.
    if (!all)
        f.statuses = chosen;
    return f;
}

void ReportWindow::updateStatusCaption() {
    const ReportFilter f = filter();
    const QString text = !f.statuses             ? QStringLiteral("все")
                         : f.statuses->isEmpty() ? QStringLiteral("не выбраны")
                                                 : f.statuses->join(QStringLiteral(", "));
    // The button is as wide as its text and the menu's arrow (the style's
    // own size leaves the arrow over a short text); a long list of statuses
    // is shortened, the whole of it in the tooltip.
    const QFontMetrics fm(m_statusButton->font());
    // Cut at about 48 average characters, so a long choice does not widen the window's top row
    // without limit.
    const QString shown = fm.elidedText(text, Qt::ElideRight, fm.averageCharWidth() * 48);
    m_statusButton->setText(shown);
    m_statusButton->setToolTip(text);
    m_statusButton->setMinimumWidth(
        fm.horizontalAdvance(shown) +
        m_statusButton->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, m_statusButton) +
        3 * fm.averageCharWidth() + 8);
    // Carries the full text, so a screen reader hears the statuses that the shortened caption
    // drops.
    m_statusButton->setAccessibleName(
        (m_kind == ReportKind::Debts ? QStringLiteral("Статусы счетов: ") : QStringLiteral("Статусы платежей: ")) +
        text);
}

// The one path by which figures reach the window. The model is filled first, because the column
// widths and the chart are worked out from its table.
void ReportWindow::refresh() {
    // Cleared before the query, so a change reported while it runs marks the table stale again.
    m_stale = false;
    updateStatusCaption();
    Database &db = required(m_db, "Нет соединения с базой данных");
    const ReportFilter f = filter();
    switch (m_kind) {
    case ReportKind::LawyerRevenue: {
        static const Bucket buckets[] = {Bucket::Month, Bucket::Quarter, Bucket::Year};
        // The array follows the order of the box's items. An index of -1 (nothing selected) is
        // clamped to 0, the months.
        m_model->setTable(tableOf(lawyerRevenue(db, f, buckets[std::clamp(m_bucket->currentIndex(), 0, 2)])));
        break;
    }
    case ReportKind::ClientRevenue:
        m_model->setTable(tableOf(clientRevenue(db, f)));
        break;
    case ReportKind::Debts: {
        // Debts are aged on the period's end or today, whichever is earlier; an open period means
        // today. With a period to 31 March and today 15 May, a bill of 1 March is 30 days old.
        // headerText() repeats this rule to print the date, so change both together.
        const QDate asOf = f.to.isValid() && f.to < m_today ? f.to : m_today;
        m_model->setTable(tableOf(debts(db, f, asOf)));
        break;
    }
    }
    m_header->setText(headerText());
    fitColumns();
    buildChart();
}

// Measures the columns, on the first run also sizes the window and places the chart, and at last
// narrows the names if the table is still too wide.
void ReportWindow::fitColumns() {
    // Every column as wide as its caption and its widest value, the totals
    // row (bold, the largest figures) included however long the table.
    m_view->resizeColumnsToContents();
    QVector<int> widths;
    int columns = 0;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        int w = m_view->columnWidth(c);
        // The view measures a limited number of rows, so the totals at the end of a long table are
        // measured here one by one.
        for (int r = m_model->table().dataRowCount(); r < m_model->rowCount(); ++r)
            w = std::max(w, m_view->sizeHintForIndex(m_model->index(r, c)).width() + 2);
        widths << w;
        columns += w;
    }
    // What the table needs beside its columns: the frame on both sides and the scroll bar, counted
    // even when it is not showing.
    const int chrome = m_view->frameWidth() * 2 + m_view->verticalScrollBar()->sizeHint().width();
    // At first the window is made wide enough for the whole table beside a
    // readable chart, as far as the screen allows; where it does not, the
    // chart goes under the table, which then has the window's width. The
    // user moves the splitter from there.
    // The room the table has: known here at first, else the view's own.
    int room = m_view->isVisible() ? m_view->viewport()->width() : 0;
    // Done on the first run alone; later runs leave the window size and the splitter as the user
    // has set them.
    if (!m_sized) {
        m_sized = true;
        constexpr int kChartWidth = 440;
        const QRect screenArea = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
        const QMargins m = layout()->contentsMargins();
        const int margins = m.left() + m.right();
        const int limit = screenArea.width() * 19 / 20;
        const int table = columns + chrome;
        // On a screen 1920 wide the limit is 1824. A table of 900 with 440 for the chart, margins
        // of 22 and a handle of 5 needs 1367, so the two stand side by side; a table of 1500 needs
        // 1967 and sends the chart below.
        if (table + kChartWidth + margins + m_split->handleWidth() <= limit) {
            m_split->setOrientation(Qt::Horizontal);
            resize(std::max(width(), table + kChartWidth + margins + m_split->handleWidth()), height());
            const int total = width() - margins - m_split->handleWidth();
            // The table gets just what it needs and the chart takes the rest, also when the window
            // was already wider than the sum.
            m_split->setSizes({table, total - table});
            room = columns;
        } else {
            m_split->setOrientation(Qt::Vertical);
            resize(std::min(std::max(table + margins, width()), limit), height());
            // Splitter sizes count as proportions when they do not fill the space, so this divides
            // the height in halves.
            m_split->setSizes({1, 1});
            room = width() - margins - chrome;
        }
    }
    // A table still wider than its room gives up the names' column first:
    // the figures stay whole.
    if (!widths.isEmpty() && room > 0 && columns > room)
        widths[0] = std::max(std::min(widths[0], 160), widths[0] - (columns - room));
    // The first width may have been cut above, but to no less than 160, or its own width if
    // smaller: with 80 too much, 300 becomes 220; with 200 too much it stops at 160 and the table
    // scrolls.
    for (int c = 0; c < widths.size(); ++c)
        m_view->setColumnWidth(c, widths[c]);
}

// Builds a new chart from the model's table and swaps it in at the end, so no series or axis of
// the previous run is left behind.
void ReportWindow::buildChart() {
    auto *chart = new QChart;
    chart->setTitle(reportTitle(m_kind));
    chart->setAnimationOptions(QChart::NoAnimation);
    const ReportTable &t = m_model->table();
    const int dataRows = t.dataRowCount();
    const int lastColumn = t.rowTotalsColumn();
    const int firstFigure = t.firstFigure;
    // Amounts of different currencies are never put on one axis: the chart
    // shows the rows in the first totals row's currency (roubles).
    // A client who only paid ahead owes nothing to draw.
    const bool currencies = t.currencyColumn >= 0 && size_t(dataRows) < t.rows.size();
    // The first totals row stands right after the data rows, hence the index dataRows; its
    // currency is the one drawn.
    const QVariant charting = currencies ? t.rows[size_t(dataRows)][size_t(t.currencyColumn)] : QVariant();
    // Row numbers and not copies, so the loops below can read both names and figures from the
    // table.
    std::vector<int> charted;
    for (int r = 0; r < dataRows; ++r)
        if (!currencies || (t.rows[size_t(r)][size_t(t.currencyColumn)] == charting &&
                            t.rows[size_t(r)][size_t(lastColumn)].toDouble() > 0))
            charted.push_back(r);
    // The currency goes into the title just when there are several, to show that the chart leaves
    // some rows out.
    if (currencies && t.totalRows > 1)
        chart->setTitle(reportTitle(m_kind) + QStringLiteral(", ") + charting.toString());

    if (m_kind == ReportKind::ClientRevenue) {
        auto *pie = new QPieSeries;
        double rest = 0;
        for (int r = 0; r < dataRows; ++r) {
            const double v = t.rows[size_t(r)][1].toDouble();
            // Rows come largest first, so the first nine are the largest clients. With 12 clients,
            // nine get slices and three are summed; with exactly ten, the tenth keeps its name, as
            // a shared slice for one client would save nothing.
            if (r < kPieSlices || dataRows == kPieSlices + 1)
                pie->append(t.rows[size_t(r)][0].toString(), v);
            else
                rest += v;
        }
        if (rest > 0)
            pie->append(QStringLiteral("Прочие"), rest);
        const QList<QPieSlice *> slices = pie->slices();
        // There are at most ten slices, nine and the rest or ten clients, which is also the number
        // of colours, so none repeats.
        for (int i = 0; i < slices.size(); ++i) {
            slices[i]->setColor(sliceColor(i));
            slices[i]->setBorderColor(Qt::white);
        }
        chart->addSeries(pie);
        chart->legend()->setAlignment(Qt::AlignRight);
    } else if (!charted.empty()) {
        // Lawyers: one bar per period stacked by lawyer. Debts: one bar per
        // client stacked by age.
        QAbstractBarSeries *series = nullptr;
        // The category names, one per bar. Each bar set below must hold its values in this same
        // order and number, since a value finds its bar by position.
        QStringList categories;
        if (m_kind == ReportKind::LawyerRevenue) {
            series = new QStackedBarSeries;
            // Column 0 holds the names and lastColumn the row totals; neither is a period.
            for (int c = 1; c < lastColumn; ++c)
                categories << t.columns[size_t(c)].caption;
            for (int r = 0; r < dataRows; ++r) {
                auto *set = new QBarSet(t.rows[size_t(r)][0].toString());
                for (int c = 1; c < lastColumn; ++c)
                    *set << t.rows[size_t(r)][size_t(c)].toDouble();
                series->append(set);
            }
        } else {
            // Horizontal bars are laid out from the bottom up: the rows are
            // given last first, so the chart reads top-down like the table.
            series = new QHorizontalStackedBarSeries;
            for (auto r = charted.rbegin(); r != charted.rend(); ++r)
                categories << t.rows[size_t(*r)][0].toString();
            // Runs over the four ages and stops before the total; the advance lies beyond it and
            // is not stacked.
            for (int c = firstFigure; c < lastColumn; ++c) {
                auto *set = new QBarSet(t.columns[size_t(c)].caption);
                for (auto r = charted.rbegin(); r != charted.rend(); ++r)
                    *set << t.rows[size_t(*r)][size_t(c)].toDouble();
                series->append(set);
            }
        }
        chart->addSeries(series);
        auto *categoryAxis = new QBarCategoryAxis;
        categoryAxis->append(categories);
        // The value axis from zero to the tallest bar in round steps; its
        // labels in the Russian form, thousands apart.
        double largest = 0;
        // A debtor's bar is as tall as the sum of its ages, which is the row's total.
        if (m_kind == ReportKind::Debts)
            for (int r : charted)
                largest = std::max(largest, t.rows[size_t(r)][size_t(lastColumn)].toDouble());
        // A period's bar stacks all the lawyers, so its height is read from the totals row, found
        // at index dataRows.
        if (m_kind == ReportKind::LawyerRevenue)
            for (int c = 1; c < lastColumn; ++c)
                largest = std::max(largest, t.rows[size_t(dataRows)][size_t(c)].toDouble());
        const AxisSteps steps = roundAxis(largest);
        auto *valueAxis = new QValueAxis;
        valueAxis->setObjectName(QStringLiteral("valueAxis"));
        valueAxis->setRange(0, steps.top);
        // Dynamic ticks start at the anchor and repeat at the interval, so labels fall on
        // multiples of the round step; a fixed tick count would divide the range without regard to
        // it.
        valueAxis->setTickType(QValueAxis::TicksDynamic);
        valueAxis->setTickAnchor(0);
        valueAxis->setTickInterval(steps.step);
        // Steps below one need decimals: as whole numbers, labels of 0.2 and 0.4 would both read
        // 0.
        valueAxis->setLabelFormat(steps.step < 1 ? QStringLiteral("%.2f") : QStringLiteral("%.0f"));
        chart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        chart->setLocalizeNumbers(true);
        const bool horizontal = m_kind == ReportKind::Debts;
        chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        // The series and both axes have to be in the chart already; attaching fails otherwise.
        series->attachAxis(categoryAxis);
        series->attachAxis(valueAxis);
        // More than twelve periods, such as months beyond one year, no longer fit side by side, so
        // their labels are turned upright and made smaller.
        if (m_kind == ReportKind::LawyerRevenue && categories.size() > 12) {
            categoryAxis->setLabelsAngle(-90);
            QFont small = categoryAxis->labelsFont();
            small.setPointSizeF(6.5);
            categoryAxis->setLabelsFont(small);
        }
        chart->legend()->setAlignment(Qt::AlignBottom);
        if (m_kind == ReportKind::Debts) {
            // The four ages' legend is one row under the bars: the chart is
            // kept wide enough for each of its names whole.
            const QFontMetrics fm(chart->legend()->font());
            int legend = 0;
            for (const QBarSet *set : series->barSets())
                legend += fm.horizontalAdvance(set->label()) + 2 * fm.height() + fm.averageCharWidth();
            m_chartView->setMinimumWidth(legend + 48);
        }
    }
    // setChart() hands the previous chart back to the caller, so it is deleted here, after the
    // view has let go of it. On the first run that is the empty chart the view was made with.
    QChart *old = m_chartView->chart();
    m_chartView->setChart(chart);
    delete old;
}

// The line above the table, on screen and on paper: the period, the statuses counted and, for
// debts, the day they are aged on.
QString ReportWindow::headerText() const {
    const ReportFilter f = filter();
    QString text = f.from.isValid() ? QStringLiteral("Период: %1 – %2")
                                          .arg(f.from.toString(kDisplayDateFormat), f.to.toString(kDisplayDateFormat))
                                    : QStringLiteral("Период: весь");
    // The statuses named one by one, also when every one is chosen.
    QStringList chosen;
    for (QAction *a : m_statusMenu->actions())
        if (a->isChecked())
            chosen << a->text();
    const QString names = chosen.isEmpty() ? QStringLiteral("не выбраны") : chosen.join(QStringLiteral(", "));
    text += m_kind == ReportKind::Debts ? QStringLiteral("; счета со статусами оплаты: ") + names
                                        : QStringLiteral("; учтены платежи со статусами: ") + names;
    if (m_kind == ReportKind::Debts) {
        // The same choice of day as in refresh(); if the two differed, the header would name
        // another date than the one the ages were counted to.
        const QDate asOf = f.to.isValid() && f.to < m_today ? f.to : m_today;
        text += QStringLiteral("; на ") + asOf.toString(kDisplayDateFormat);
    }
    return text;
}

// Draws title, header, chart and table from top to bottom, with y as the running position, and
// returns the number of pages. It takes what the window last computed, so refresh() must have run
// before.
int ReportWindow::render(QPagedPaintDevice *device) {
    QPainter p;
    if (!p.begin(device))
        throw Error(QStringLiteral("Не удалось начать печать отчёта"));
    const double dpi = device->logicalDpiX();
    // Millimetres to device units: at 300 dpi, 3 mm are about 35 units.
    auto mm = [dpi](double v) { return v * dpi / 25.4; };
    const QRectF page(0, 0, device->width(), device->height());

    QFont titleFont = font();
    titleFont.setPointSizeF(13);
    titleFont.setBold(true);
    QFont textFont = font();
    textFont.setPointSizeF(8);
    QFont boldFont = textFont;
    boldFont.setBold(true);

    double y = page.top();
    p.setFont(titleFont);
    // Measured for the device, not the screen: at print resolution screen heights would be far too
    // small and the lines would overlap.
    const double titleH = QFontMetricsF(titleFont, device).height();
    p.drawText(QRectF(page.left(), y, page.width(), titleH), Qt::AlignLeft, reportTitle(m_kind));
    y += titleH + mm(1);
    p.setFont(textFont);
    const QFontMetricsF fm(textFont, device);
    const QString head = headerText();
    // The header wraps to the page width, so its height is measured first and the chart starts
    // below its last line.
    const double headH =
        fm.boundingRect(QRectF(page.left(), y, page.width(), page.height()), Qt::TextWordWrap, head).height();
    p.drawText(QRectF(page.left(), y, page.width(), headH), Qt::AlignLeft | Qt::TextWordWrap, head);
    y += headH + mm(3);

    // The chart, drawn as vectors from its scene, on the first page.
    const QRectF chartRect(page.left(), y, page.width(), page.height() * 0.45);
    if (QChart *chart = m_chartView->chart()) {
        const QSizeF original = chart->size();
        // The chart on screen is borrowed for the drawing. It takes the proportions of its place
        // on the page, so that keeping the aspect ratio still fills it, and a fixed width of 1000,
        // so that lettering does not depend on the window's size. On A4 landscape this comes to
        // about 1000 × 306. Its own size is put back right after.
        chart->resize(QSizeF(1000, 1000 * chartRect.height() / chartRect.width()));
        m_chartView->scene()->render(&p, chartRect, chart->geometry(), Qt::KeepAspectRatio);
        chart->resize(original);
    }
    y = chartRect.bottom() + mm(4);

    // The table: columns in the proportions of their widths, the header
    // again on every page.
    const ReportTable &t = m_model->table();
    QVector<int> widths;
    // As wide as on screen (each caption and value whole), scaled to the page.
    for (int c = 0; c < int(t.columns.size()); ++c)
        widths << std::max(1, m_view->columnWidth(c));
    const QVector<int> cols = ui::proportionalWidths(widths, int(page.width()));
    const double rowH = std::ceil(fm.height() * 1.45);
    const double pad = mm(0.8);
    QPen pen(QColor(0x80, 0x80, 0x80));
    // At least one unit, and thicker on finer devices: 1 at 300 dpi and 4 at 1200, so the lines
    // look alike on both.
    pen.setWidthF(std::max(1.0, dpi / 300.0));
    int pages = 1;
    // Draws one row at y and moves y below it. The caller has to make sure that the row still fits
    // on the page.
    auto drawRow = [&](const QStringList &texts, bool header, bool bold) {
        double x = page.left();
        p.setFont(bold || header ? boldFont : textFont);
        for (int c = 0; c < cols.size(); ++c) {
            const QRectF cell(x, y, cols[c], rowH);
            if (header)
                p.fillRect(cell, QColor(0xc8, 0xc8, 0xc8));
            p.setPen(pen);
            p.drawRect(cell);
            p.setPen(Qt::black);
            const bool right = !header && t.columns[size_t(c)].kind == CellKind::Money;
            const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
            // value() gives an empty text where the list has no entry for a column, so a short row
            // still gets its full grid.
            p.drawText(inner, int((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter) | Qt::TextSingleLine,
                       fm.elidedText(texts.value(c), Qt::ElideRight, inner.width()));
            x += cols[c];
        }
        y += rowH;
    };
    QStringList captions;
    for (const exporting::Column &c : t.columns)
        captions << c.caption;
    drawRow(captions, true, false);
    for (size_t r = 0; r < t.rows.size(); ++r) {
        // Tested before the row is drawn, so no row is split between pages; one that ends exactly
        // at the bottom still fits. The new page starts at the top with the captions.
        if (y + rowH > page.bottom()) {
            device->newPage();
            ++pages;
            y = page.top();
            drawRow(captions, true, false);
        }
        QStringList texts;
        for (size_t c = 0; c < t.columns.size(); ++c)
            texts << cellText(t.rows[r][c], t.columns[c].kind);
        drawRow(texts, false, int(r) >= t.dataRowCount());
    }
    // Ended here, while the device certainly exists, which also completes the output.
    p.end();
    return pages;
}

namespace {
// Has to come before render(), which takes the page's size from the device. A4 landscape less
// these margins leaves 271.6 × 184.6 mm to draw on.
void setUpPage(QPagedPaintDevice *device) {
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter));
}
} // namespace

void ReportWindow::printPreview() {
    QPrinter printer(QPrinter::HighResolution);
    setUpPage(&printer);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(reportTitle(m_kind));
    dialog.setAccessibleName(reportTitle(m_kind));
    // The dialog asks for the pages when it opens and again when the page setup changes, so
    // render() may run several times on the same table. Connected before exec(), which returns
    // when the dialog closes.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *pr) { guarded(this, [this, pr] { render(pr); }); });
    dialog.exec();
}

// Draws into memory first and writes the file as a last step, so a drawing that fails with an
// exception leaves any file at that path as it was.
void ReportWindow::writePdf(const QString &path) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer's life before the buffer is read, so the PDF is complete
        // by then.
        QPdfWriter pdf(&buffer);
        pdf.setTitle(reportTitle(m_kind));
        pdf.setCreator(QStringLiteral("Vendrake"));
        pdf.setResolution(300);
        setUpPage(&pdf);
        render(&pdf);
    }
    platform::writeFileAtomically(path, buffer.data());
}

void ReportWindow::savePdf() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Some systems name no documents folder; the home folder stands in for it.
    if (dir.isEmpty())
        dir = QDir::homePath();
    QString path = ui::dlg::saveFile(this, QStringLiteral("Сохранить в PDF"),
                                     QDir(dir).filePath(reportTitle(m_kind) + QStringLiteral(".pdf")),
                                     QStringLiteral("PDF (*.pdf)"));
    // An empty path means that the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The ending is compared without regard to case: "a.PDF" stays as it is, while "report.v2"
    // becomes "report.v2.pdf".
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    writePdf(path);
}

void ReportWindow::exportReport() {
    // Takes the table of the last run, so the export has the figures on screen and queries
    // nothing.
    ui::exportTableInteractively(exportTableOf(m_model->table()), reportTitle(m_kind), this);
}

} // namespace vd::reports
