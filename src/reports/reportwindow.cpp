#include "reportwindow.h"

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
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalStackedBarSeries>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStandardPaths>
#include <QTableView>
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

} // namespace

// ---- model ---------------------------------------------------------------

void ReportModel::setTable(ReportTable table) {
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int ReportModel::rowCount(const QModelIndex &parent) const {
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
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((kind == CellKind::Money ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::FontRole:
        if (index.row() == rowCount() - 1) {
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
    static const char *const names[] = {"lawyerRevenueReport", "clientRevenueReport", "debtsReport"};
    setObjectName(QString::fromLatin1(names[int(kind)]));
    setWindowTitle(reportTitle(kind));
    setAccessibleName(reportTitle(kind));
    resize(1100, 600);

    auto named = [](QWidget *w, const QString &caption) {
        w->setAccessibleName(caption);
        return w;
    };

    m_whole = new QCheckBox(QStringLiteral("Весь период"));
    named(m_whole, m_whole->text());
    m_whole->setChecked(true);
    m_from = new QDateEdit(m_today.addMonths(-1));
    m_to = new QDateEdit(m_today);
    for (QDateEdit *e : {m_from, m_to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setEnabled(false);
    }
    named(m_from, QStringLiteral("с"));
    named(m_to, QStringLiteral("по"));

    m_statusButton = new QToolButton;
    m_statusButton->setPopupMode(QToolButton::InstantPopup);
    m_statusMenu = new QMenu(m_statusButton);
    for (const QString &s : statuses) {
        QAction *a = m_statusMenu->addAction(s);
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::toggled, this, [this] { guarded(this, [this] { refresh(); }); });
    }
    m_statusButton->setMenu(m_statusMenu);

    auto *top = new QHBoxLayout;
    top->addWidget(m_whole);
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
    if (kind == ReportKind::LawyerRevenue) {
        m_bucket = new QComboBox;
        m_bucket->addItems({QStringLiteral("По месяцам"), QStringLiteral("По кварталам"), QStringLiteral("По годам")});
        named(m_bucket, QStringLiteral("Разбивка"));
        label(QStringLiteral("Разбивка:"), m_bucket);
        connect(m_bucket, &QComboBox::currentIndexChanged, this, [this] { guarded(this, [this] { refresh(); }); });
    }
    top->addStretch(1);
    auto button = [&](const QString &caption, const QString &name, void (ReportWindow::*command)()) {
        auto *b = new QPushButton(caption);
        b->setObjectName(name);
        b->setAccessibleName(caption);
        connect(b, &QPushButton::clicked, this,
                [this, command] { guarded(this, [this, command] { (this->*command)(); }); });
        top->addWidget(b);
    };
    button(QStringLiteral("Просмотр"), QStringLiteral("previewButton"), &ReportWindow::printPreview);
    button(QStringLiteral("PDF…"), QStringLiteral("pdfButton"), &ReportWindow::savePdf);
    button(QStringLiteral("Экспорт…"), QStringLiteral("exportButton"), &ReportWindow::exportReport);

    connect(m_whole, &QCheckBox::toggled, this, [this](bool whole) {
        m_from->setEnabled(!whole);
        m_to->setEnabled(!whole);
        guarded(this, [this] { refresh(); });
    });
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

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_split, 1);

    updateStatusCaption();
}

void ReportWindow::setToday(QDate today) {
    m_today = today;
}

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
    if (!all)
        f.statuses = chosen;
    return f;
}

void ReportWindow::updateStatusCaption() {
    const ReportFilter f = filter();
    const QString text = !f.statuses             ? QStringLiteral("все")
                         : f.statuses->isEmpty() ? QStringLiteral("не выбраны")
                                                 : f.statuses->join(QStringLiteral(", "));
    m_statusButton->setText(text);
    m_statusButton->setAccessibleName(
        (m_kind == ReportKind::Debts ? QStringLiteral("Статусы счетов: ") : QStringLiteral("Статусы платежей: ")) +
        text);
}

void ReportWindow::refresh() {
    updateStatusCaption();
    Database &db = required(m_db, "Нет соединения с базой данных");
    const ReportFilter f = filter();
    switch (m_kind) {
    case ReportKind::LawyerRevenue: {
        static const Bucket buckets[] = {Bucket::Month, Bucket::Quarter, Bucket::Year};
        m_model->setTable(tableOf(lawyerRevenue(db, f, buckets[std::clamp(m_bucket->currentIndex(), 0, 2)])));
        break;
    }
    case ReportKind::ClientRevenue:
        m_model->setTable(tableOf(clientRevenue(db, f)));
        break;
    case ReportKind::Debts: {
        const QDate asOf = f.to.isValid() && f.to < m_today ? f.to : m_today;
        m_model->setTable(tableOf(debts(db, f, asOf)));
        break;
    }
    }
    const auto &cols = m_model->table().columns;
    int tableWidth = m_view->frameWidth() * 2 + m_view->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < int(cols.size()); ++c) {
        m_view->setColumnWidth(c, int(cols[size_t(c)].widthChars * m_view->fontMetrics().averageCharWidth()));
        tableWidth += m_view->columnWidth(c);
    }
    // At first the table gets the width its columns ask for, up to half the
    // window; the user moves the splitter from there.
    if (!m_sized) {
        m_sized = true;
        const int total = std::max(width(), 800);
        const int left = std::min(tableWidth, total * 2 / 5);
        m_split->setSizes({left, total - left});
    }
    buildChart();
}

void ReportWindow::buildChart() {
    auto *chart = new QChart;
    chart->setTitle(reportTitle(m_kind));
    chart->setAnimationOptions(QChart::NoAnimation);
    const ReportTable &t = m_model->table();
    const int dataRows = t.dataRowCount();
    const int lastColumn = int(t.columns.size()) - 1; // the row totals

    if (m_kind == ReportKind::ClientRevenue) {
        auto *pie = new QPieSeries;
        double rest = 0;
        for (int r = 0; r < dataRows; ++r) {
            const double v = t.rows[size_t(r)][1].toDouble();
            if (r < kPieSlices || dataRows == kPieSlices + 1)
                pie->append(t.rows[size_t(r)][0].toString(), v);
            else
                rest += v;
        }
        if (rest > 0)
            pie->append(QStringLiteral("Прочие"), rest);
        chart->addSeries(pie);
        chart->legend()->setAlignment(Qt::AlignRight);
    } else if (dataRows > 0) {
        // Lawyers: one bar per period stacked by lawyer. Debts: one bar per
        // client stacked by age.
        QAbstractBarSeries *series = nullptr;
        QStringList categories;
        if (m_kind == ReportKind::LawyerRevenue) {
            series = new QStackedBarSeries;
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
            for (int r = dataRows - 1; r >= 0; --r)
                categories << t.rows[size_t(r)][0].toString();
            for (int c = 1; c < lastColumn; ++c) {
                auto *set = new QBarSet(t.columns[size_t(c)].caption);
                for (int r = dataRows - 1; r >= 0; --r)
                    *set << t.rows[size_t(r)][size_t(c)].toDouble();
                series->append(set);
            }
        }
        chart->addSeries(series);
        auto *categoryAxis = new QBarCategoryAxis;
        categoryAxis->append(categories);
        auto *valueAxis = new QValueAxis;
        valueAxis->setLabelFormat(QStringLiteral("%.0f"));
        const bool horizontal = m_kind == ReportKind::Debts;
        chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
        chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
        series->attachAxis(categoryAxis);
        series->attachAxis(valueAxis);
        if (m_kind == ReportKind::LawyerRevenue && categories.size() > 12) {
            categoryAxis->setLabelsAngle(-90);
            QFont small = categoryAxis->labelsFont();
            small.setPointSizeF(6.5);
            categoryAxis->setLabelsFont(small);
        }
        chart->legend()->setAlignment(Qt::AlignBottom);
    }
    QChart *old = m_chartView->chart();
    m_chartView->setChart(chart);
    delete old;
}

QString ReportWindow::periodText() const {
    const ReportFilter f = filter();
    QString text = f.from.isValid() ? QStringLiteral("Период: %1 – %2")
                                          .arg(f.from.toString(QStringLiteral("dd.MM.yyyy")),
                                               f.to.toString(QStringLiteral("dd.MM.yyyy")))
                                    : QStringLiteral("Период: весь");
    text += QStringLiteral("; статусы: ") + m_statusButton->text();
    if (m_kind == ReportKind::Debts) {
        const QDate asOf = f.to.isValid() && f.to < m_today ? f.to : m_today;
        text += QStringLiteral("; на ") + asOf.toString(QStringLiteral("dd.MM.yyyy"));
    }
    return text;
}

int ReportWindow::render(QPagedPaintDevice *device) {
    QPainter p;
    if (!p.begin(device))
        throw Error(QStringLiteral("Не удалось начать печать отчёта"));
    const double dpi = device->logicalDpiX();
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
    const double titleH = QFontMetricsF(titleFont, device).height();
    p.drawText(QRectF(page.left(), y, page.width(), titleH), Qt::AlignLeft, reportTitle(m_kind));
    y += titleH + mm(1);
    p.setFont(textFont);
    const QFontMetricsF fm(textFont, device);
    p.drawText(QRectF(page.left(), y, page.width(), fm.height()), Qt::AlignLeft, periodText());
    y += fm.height() + mm(3);

    // The chart, drawn as vectors from its scene, on the first page.
    const QRectF chartRect(page.left(), y, page.width(), page.height() * 0.45);
    if (QChart *chart = m_chartView->chart()) {
        const QSizeF original = chart->size();
        chart->resize(QSizeF(1000, 1000 * chartRect.height() / chartRect.width()));
        m_chartView->scene()->render(&p, chartRect, chart->geometry(), Qt::KeepAspectRatio);
        chart->resize(original);
    }
    y = chartRect.bottom() + mm(4);

    // The table: columns in the proportions of their widths, the header
    // again on every page.
    const ReportTable &t = m_model->table();
    QVector<int> widths;
    for (const exporting::Column &c : t.columns)
        widths << int(c.widthChars * 10);
    const QVector<int> cols = ui::proportionalWidths(widths, int(page.width()));
    const double rowH = std::ceil(fm.height() * 1.45);
    const double pad = mm(0.8);
    QPen pen(QColor(0x80, 0x80, 0x80));
    pen.setWidthF(std::max(1.0, dpi / 300.0));
    int pages = 1;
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
        if (y + rowH > page.bottom()) {
            device->newPage();
            ++pages;
            y = page.top();
            drawRow(captions, true, false);
        }
        QStringList texts;
        for (size_t c = 0; c < t.columns.size(); ++c)
            texts << cellText(t.rows[r][c], t.columns[c].kind);
        drawRow(texts, false, r + 1 == t.rows.size());
    }
    p.end();
    return pages;
}

namespace {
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
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *pr) { guarded(this, [this, pr] { render(pr); }); });
    dialog.exec();
}

void ReportWindow::writePdf(const QString &path) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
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
    if (dir.isEmpty())
        dir = QDir::homePath();
    QString path = ui::dlg::saveFile(this, QStringLiteral("Сохранить в PDF"),
                                     QDir(dir).filePath(reportTitle(m_kind) + QStringLiteral(".pdf")),
                                     QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    writePdf(path);
}

void ReportWindow::exportReport() {
    ui::exportTableInteractively(exportTableOf(m_model->table()), reportTitle(m_kind), this);
}

} // namespace vd::reports
