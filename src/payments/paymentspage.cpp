/*
 * Shows the payments ledger as a read-only grid beside a panel that filters it by period, ticked
 * lawyers and status. A user's change of a choice in the panel reaches RadioButton1Click(), which
 * gathers the three choices, runs the filter on qMain and then has the grid bound. While
 * m_programChange is set those signals are ignored, so code that rebuilds a list or presets a
 * choice sets it around the change. After attach(), the lawyer list must be filled before
 * chooseStatusEntry() makes the first run, since a run needs at least one ticked lawyer.
 */
#include "paymentspage.h"

#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/displayformat.h"
#include "widgets/datagrid.h"
#include "widgets/dialogs.h"
#include "widgets/guard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QVBoxLayout>

namespace vd {

using payments::Period;

namespace {

// The radio buttons by number, in their on-screen order, with the period
// each selects and its indentation level.
struct PeriodChoice {
    int number;
    Period period;
    const char *caption;
    int indent;
};
// The array order gives the rows on screen, while lookups go by number or period, so number 4 can
// stand above number 3 without disturbing chosenPeriod(). An indent must be 0 or 1, because it is
// also used as a layout column.
const PeriodChoice kChoices[] = {
    {1, Period::All, "Все записи", 0},
    {2, Period::CurrentMonth, "Текущего месяца", 0},
    {4, Period::PreviousMonth, "Предыдущего месяца", 1},
    {3, Period::CurrentYear, "Текущего года", 0},
    {5, Period::PreviousYear, "Предыдущего года", 1},
    {6, Period::Free, "Произвольный период", 0},
};
constexpr int kIndent = 16;

} // namespace

PaymentsPage::PaymentsPage(QWidget *parent) : QWidget(parent), m_today([] { return QDate::currentDate(); }) {
    setObjectName(QStringLiteral("cxTabSheet1"));
    setAccessibleName(QStringLiteral("Сводная оплата"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("cxSplitter1"));
    m_splitter->setHandleWidth(2);
    m_splitter->setChildrenCollapsible(false);
    lay->addWidget(m_splitter);
    buildPanel();
    buildGrid();
    m_splitter->addWidget(m_panel);
    m_splitter->addWidget(m_gridBox);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kPanelDesignWidth, 10000});
    // Remembers the width the user drags to, which panelWidth() reports while the panel is not
    // visible.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { m_panelWidth = m_panel->width(); });
}

PaymentsPage::~PaymentsPage() = default;

void PaymentsPage::buildPanel() {
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setAccessibleName(QStringLiteral("Фильтр платежей"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setMinimumWidth(kPanelMinWidth);
    auto *panelLay = new QVBoxLayout(m_panel);
    panelLay->setContentsMargins(4, 4, 4, 4);

    m_periodBox = new QGroupBox(QStringLiteral(" Выбрать период "), m_panel);
    m_periodBox->setObjectName(QStringLiteral("GroupBox1"));
    auto *boxLay = new QGridLayout(m_periodBox);
    boxLay->setColumnMinimumWidth(0, kIndent);
    boxLay->setColumnStretch(1, 1);
    m_periods = new QButtonGroup(this);
    m_periods->setExclusive(true);
    int line = 0;
    for (const PeriodChoice &c : kChoices) {
        auto *rb = new QRadioButton(QString::fromUtf8(c.caption), m_periodBox);
        rb->setObjectName(QStringLiteral("RadioButton%1").arg(c.number));
        m_periods->addButton(rb, c.number);
        // Column 0 is the narrow indentation strip. An indent of 0 starts there and spans both
        // columns (2 - 0); an indent of 1 starts in column 1 and spans one (2 - 1), which shifts
        // the previous month and year to the right.
        boxLay->addWidget(rb, line++, c.indent, 1, 2 - c.indent);
        // A period choice that becomes chosen runs the filter; a click on
        // the one already chosen does not toggle it.
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !m_programChange)
                userChangedFilter();
        });
    }
    {
        // Checking the button emits toggled, and its slot would otherwise run the filter before
        // the date fields, the lawyer list and the status box are built.
        const QScopedValueRollback programChange(m_programChange, true);
        m_periods->button(1)->setChecked(true);
    }

    auto makeDate = [this](const QString &name, const QString &accessible) {
        auto *d = new QDateEdit(m_periodBox);
        d->setObjectName(name);
        d->setAccessibleName(accessible);
        d->setCalendarPopup(true);
        d->setDisplayFormat(kDisplayDateFormat);
        return d;
    };
    m_from = makeDate(QStringLiteral("DateTimePicker1"), QStringLiteral("Произвольный период: начало"));
    m_to = makeDate(QStringLiteral("DateTimePicker2"), QStringLiteral("Произвольный период: конец"));
    // The six buttons took rows 0 to 5, so the dates land in rows 6 and 7, indented under the free
    // period.
    boxLay->addWidget(m_from, line++, 1);
    boxLay->addWidget(m_to, line++, 1);
    panelLay->addWidget(m_periodBox);

    m_lawyers = new QListWidget(m_panel);
    m_lawyers->setObjectName(QStringLiteral("cxCheckListBox1"));
    m_lawyers->setAccessibleName(QStringLiteral("Юристы"));
    m_lawyers->setUniformItemSizes(true);
    m_lawyers->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only a check mark the user changes runs the filter: the program's own
    // changes (the rebuild) set m_programChange around them.
    connect(m_lawyers, &QListWidget::itemChanged, this, [this](QListWidgetItem *) {
        if (!m_programChange)
            userChangedFilter();
    });
    panelLay->addWidget(m_lawyers, 1);

    auto *statusLay = new QHBoxLayout;
    m_statusLabel = new QLabel(QStringLiteral("Статус платежа"), m_panel);
    m_statusLabel->setObjectName(QStringLiteral("Label1"));
    m_status = new QComboBox(m_panel);
    m_status->setObjectName(QStringLiteral("cxComboBox1"));
    m_status->setAccessibleName(QStringLiteral("Статус платежа"));
    m_status->setEditable(false);
    m_status->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_status->setMinimumContentsLength(6);
    m_statusLabel->setBuddy(m_status);
    connect(m_status, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_programChange)
            userChangedFilter();
    });
    statusLay->addWidget(m_statusLabel);
    statusLay->addWidget(m_status, 1);
    panelLay->addLayout(statusLay);
}

void PaymentsPage::buildGrid() {
    m_gridBox = new QWidget(this);
    m_gridBox->setObjectName(QStringLiteral("cxGrid1"));
    auto *lay = new QVBoxLayout(m_gridBox);
    lay->setContentsMargins(0, 0, 0, 0);
    m_grid = new ui::DataGrid(m_gridBox);
    m_grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_grid->setAccessibleName(QStringLiteral("Платежи"));
    lay->addWidget(m_grid);

    using ui::ColumnKind;
    using ui::GridColumn;
    const QString view = m_grid->objectName();
    m_grid->addColumn(GridColumn::of(view, QStringLiteral("GUID"), QString(), 64).key());
    m_grid->addColumn(
        GridColumn::of(view, QStringLiteral("DatePayment"), QStringLiteral("Дата оплаты"), 65, ColumnKind::Date));
    m_grid->addColumn(
        GridColumn::of(view, QStringLiteral("TypePayment"), QStringLiteral("Тип платежного документа"), 40));
    m_grid->addColumn(GridColumn::of(view, QStringLiteral("ClientPayment"), QStringLiteral("Плательщик"), 80));
    m_grid->addColumn(GridColumn::of(view, QStringLiteral("SubjectPayment"), QStringLiteral("Предмет платежа"), 72));
    m_grid->addColumn(GridColumn::of(view, QStringLiteral("Lawyer"), QStringLiteral("Юрист"), 94));
    m_grid->addColumn(
        GridColumn::of(view, QStringLiteral("SummaPayment"), QStringLiteral("Сумма платежа"), 44, ColumnKind::Number));
    m_grid->addColumn(GridColumn::of(view, QStringLiteral("Notes"), QStringLiteral("Заметки"), 42, ColumnKind::Memo));
    m_grid->addColumn(GridColumn::of(view, QStringLiteral("StatusPayment"), QStringLiteral("Статус платежа"), 51)
                          .named(view + QStringLiteral("Column1")));

    m_grid->setReadOnly(true);
    m_grid->setAlternateRowStyles(true);
    m_grid->setGroupByBoxVisible(false);
    m_grid->setColumnChooserEnabled(true);
    m_grid->setFooterSum(QStringLiteral("SummaPayment"));
    m_grid->setNavigatorVisible(true);
    m_grid->setNavigatorButtons(ui::NavButton::First | ui::NavButton::PriorPage | ui::NavButton::Prior |
                                ui::NavButton::Next | ui::NavButton::NextPage | ui::NavButton::Last);
    // The page only passes these requests on; the payments feature answers them with the editor
    // and the popup menu.
    connect(m_grid, &ui::DataGrid::doubleClicked, this, &PaymentsPage::editRequested);
    connect(m_grid, &ui::DataGrid::contextMenuRequested, this, &PaymentsPage::contextMenuRequested);
}

void PaymentsPage::attach(TDM *dm) {
    m_dm = dm;
    // The grid is bound at the first filter run (or when the first show
    // runs none): a grid bound now would read the whole ledger as the data
    // module opens it, only for the first run to read it again.
    m_grid->setDataset(nullptr);
    if (dm)
        connect(dm->qMain, &Dataset::readFailed, this,
                [this](const QString &message) { ui::dlg::showError(this, message); });
}

// May be called repeatedly: a grid already bound to qMain is left alone, and without a data module
// nothing happens.
void PaymentsPage::bindGrid() {
    if (m_dm && m_grid->dataset() != m_dm->qMain)
        m_grid->setDataset(m_dm->qMain);
}

// Entry point for the panel's signals. Exceptions must not travel through Qt's signal delivery, so
// they stop in the guard here; direct callers of RadioButton1Click() receive them instead.
void PaymentsPage::userChangedFilter() {
    guarded(this, [this] { RadioButton1Click(); });
}

Period PaymentsPage::chosenPeriod() const {
    const int id = m_periods->checkedId();
    for (const PeriodChoice &c : kChoices)
        if (c.number == id)
            return c.period;
    // Reached when no button is checked, as the group's id is then -1.
    return Period::All;
}

QRadioButton *PaymentsPage::periodButton(Period period) const {
    for (const PeriodChoice &c : kChoices)
        if (c.period == period)
            return static_cast<QRadioButton *>(m_periods->button(c.number));
    return nullptr;
}

QStringList PaymentsPage::checkedLawyers() const {
    QStringList names;
    for (int i = 0; i < m_lawyers->count(); ++i) {
        const QListWidgetItem *item = m_lawyers->item(i);
        if (item->checkState() == Qt::Checked)
            names << item->text();
    }
    return names;
}

std::optional<QString> PaymentsPage::chosenStatus() const {
    // Index -1 (nothing chosen yet) and index 0 ("Все") both mean no condition on the status. From
    // index 1 on the text is an entry of the file, so index 2 gives the second entry.
    if (m_status->currentIndex() <= 0)
        return std::nullopt;
    return m_status->currentText();
}

// Runs the filter from the panel's current state. The scope guard acts on every way out, early
// returns and exceptions included, so the grid gets bound even when no filter was run.
void PaymentsPage::RadioButton1Click() {
    // Bound after the run, so that the grid reads only its result.
    const auto bind = qScopeGuard([this] { bindGrid(); });
    const QStringList lawyers = checkedLawyers();
    if (lawyers.isEmpty()) {
        // Only the user can fix an unticked list; an empty one (no lawyers,
        // or a database that did not open, already reported) is no mistake
        // of theirs, and the ledger is left as it is.
        if (m_lawyers->count() > 0)
            ui::dlg::message(this, QStringLiteral("Необходимо выбрать хотя бы одного юриста"),
                             QGuiApplication::applicationDisplayName());
        return;
    }
    if (!m_dm || (m_readable && !m_readable()))
        return;
    // Read anew for each run, so the current month and year stay right in a program left open past
    // midnight.
    const QDate today = m_today();
    payments::runFilter(*m_dm->qMain, lawyers,
                        payments::periodRange(chosenPeriod(), today, m_from->date(), m_to->date()), chosenStatus());
}

// Rebuilds the lawyer list with every entry ticked, so earlier ticks are lost. The ledger is not
// filtered here; the new list takes effect at the next run.
void PaymentsPage::RescanListLayers() {
    if (!m_dm)
        return;
    // The rows are read by moving the dataset's own cursor, so the current row of qLawyers
    // changes.
    Dataset &q = *m_dm->qLawyers;
    q.first();
    const int count = q.rowCount();
    const QScopedValueRollback programChange(m_programChange, true);
    m_lawyers->clear();
    const int nameField = q.fieldIndex(QStringLiteral("NameLawyer"));
    for (int i = 0; i < count; ++i, q.next()) {
        const QString name = nameField >= 0 ? q.value(nameField).toString() : QString();
        // With an own lawyer set, the other rows are left out: from rows A, B and C with own
        // lawyer B, only B is listed.
        if (!m_ownLawyer.isEmpty() && name != m_ownLawyer)
            continue;
        auto *item = new QListWidgetItem(name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        m_lawyers->addItem(item);
    }
}

void PaymentsPage::fillStatusList(const QStringList &fileEntries) {
    // Clearing and filling a combo box moves its current index, which emits the signal that runs
    // the filter.
    const QScopedValueRollback programChange(m_programChange, true);
    m_status->clear();
    m_status->addItem(QStringLiteral("Все"));
    m_status->addItems(fileEntries);
    // No entry is chosen until the first show chooses "Все".
    m_status->setCurrentIndex(-1);
}

// Presets the free period to reach 30 days back: on 31 March it goes from 1 March to 31 March.
void PaymentsPage::setPeriodDates(QDate today) {
    m_to->setDate(today);
    m_from->setDate(today.addDays(-30));
}

// Chooses a status by program and sees to it that the grid is bound afterwards. The signal is
// muted and the filter run directly, so it runs once and its errors reach the caller. From -1 to
// 0, as on the first show, it runs; from 0 to 0 it only binds; from 3 to 0 it drops the user's
// status and runs.
void PaymentsPage::chooseStatusEntry(int index) {
    const int before = m_status->currentIndex();
    if (before == index) {
        bindGrid();
        return;
    }
    {
        const QScopedValueRollback programChange(m_programChange, true);
        m_status->setCurrentIndex(index);
    }
    // An index the list does not hold (an empty list) changes nothing.
    if (m_status->currentIndex() != before)
        RadioButton1Click();
    else
        bindGrid();
}

void PaymentsPage::swapPanelSide() {
    // Taken before the move, which lays the splitter out anew and could change it.
    const int width = panelWidth();
    // insertWidget() moves a widget the splitter already holds, so the panel just changes places
    // with the grid.
    m_splitter->insertWidget(isPanelOnLeft() ? 1 : 0, m_panel);
    const int index = m_splitter->indexOf(m_panel);
    m_splitter->setStretchFactor(index, 0);
    m_splitter->setStretchFactor(1 - index, 1);
    setPanelWidth(width);
}

bool PaymentsPage::isPanelOnLeft() const {
    return m_splitter->indexOf(m_panel) == 0;
}

int PaymentsPage::panelWidth() const {
    return m_panel->isVisible() ? m_panel->width() : m_panelWidth;
}

void PaymentsPage::setPanelWidth(int width) {
    m_panelWidth = std::max(width, kPanelMinWidth);
    // The total is at least 100 more than the panel, so the grid gets a share even in a splitter
    // not yet laid out. With a panel of 200 and a handle of 2, a splitter 1000 wide gives 200 and
    // 798; one 100 wide counts as 300 and gives 200 and 98.
    const int total = std::max(m_splitter->width(), m_panelWidth + 100);
    QList<int> sizes{m_panelWidth, std::max(total - m_panelWidth - m_splitter->handleWidth(), 0)};
    // setSizes() takes the widths from left to right, so the panel's width goes second when it
    // stands on the right.
    if (!isPanelOnLeft())
        std::swap(sizes[0], sizes[1]);
    m_splitter->setSizes(sizes);
}

} // namespace vd
