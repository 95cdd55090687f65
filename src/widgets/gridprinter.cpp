#include "gridprinter.h"

#include "moneygate.h"
#include "platform/atomicfile.h"

#include "core/gridformat.h"
#include "data/dataset.h"
#include "data/error.h"
#include "datagrid.h"
#include "guard.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>

namespace vd::ui {

namespace {

constexpr double kMarginMm = 12.7;

struct PrintColumn {
    int logical;
    QString caption;
    double x = 0;
    double width = 0;
    bool wraps = false; // text that does not fit runs on over more lines
};

// Rows measured for the columns' widths: every row of a list up to this
// many, an even sample of a longer one.
constexpr int kMeasuredRows = 5000;

// Where the report goes on a page: the printable area, the columns across
// it, the row height and the font.
struct ReportLayout {
    QRectF content;
    std::vector<PrintColumn> cols;
    double right = 0;    // where the last column ends
    double sumRight = 0; // the footer sum ends under its column (or at the right)
    QFont font;
    double rowH = 0;
    double pad = 0;
    double penWidth = 1;
};

ReportLayout layoutReport(DataGrid *grid, QPrinter *printer) {
    ReportLayout out;
    const int res = printer->resolution();
    auto mm = [res](double v) { return v * res / 25.4; };
    const QPageLayout layout = printer->pageLayout();
    const QRectF paper = layout.fullRectPoints();
    const double scale = res / 72.0;
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    const QRectF page(0, 0, paper.width() * scale, paper.height() * scale);
    out.content = page.adjusted(mm(margins.left()), mm(margins.top()), -mm(margins.right()), -mm(margins.bottom()));

    out.font = grid->font();
    out.font.setPointSizeF(8);
    const QFontMetricsF fm(out.font, printer);
    out.rowH = std::ceil(fm.height() * 1.45);
    out.pad = mm(0.8);
    out.penWidth = std::max(1.0, res / 300.0);

    // Visible columns in display order, each as wide as its caption and its
    // values (dates, numbers and names whole), filling the printable width.
    // When the page is too narrow, text columns give up room and their
    // longer values run on over more lines; dates and numbers are never cut.
    const QAbstractItemModel *model = grid->viewModel();
    const int rows = model->rowCount();
    const int stride = std::max(1, rows / kMeasuredRows);
    QVector<int> needs;
    QVector<bool> shrinkable;
    for (const QString &name : grid->visibleColumns()) {
        const int logical = grid->columnIndex(name);
        const GridColumn &c = grid->columnAt(logical);
        FieldKind field = FieldKind::Text;
        if (Dataset *ds = grid->dataset())
            if (const int f = ds->fieldIndex(c.field); f >= 0)
                field = ds->field(f).kind;
        const ColumnKind kind = effectiveKind(c.kind, field);
        const bool text = kind == ColumnKind::Text || kind == ColumnKind::Memo;
        double need = fm.horizontalAdvance(c.caption);
        for (int r = 0; r < rows; r += stride) {
            const QModelIndex idx = model->index(r, logical);
            if (!idx.data(GroupRowRole).toBool())
                need = std::max(
                    need, fm.horizontalAdvance(idx.data().toString().replace(QLatin1Char('\n'), QLatin1Char(' '))));
        }
        if (rows > 0 && (rows - 1) % stride != 0)
            need = std::max(need, fm.horizontalAdvance(model->index(rows - 1, logical).data().toString()));
        need = std::max(need, out.rowH - 2 * out.pad); // an icon or a check box
        out.cols.push_back({logical, c.caption, 0, 0, text});
        needs << int(std::ceil(need + 2 * out.pad + 2 * out.penWidth));
        shrinkable << text;
    }
    QVector<int> scaled = fittedWidths(needs, shrinkable, int(out.content.width()), int(mm(15)));
    int sum = 0;
    for (int w : scaled)
        sum += w;
    if (sum > out.content.width()) // even the dates and numbers alone are too wide
        scaled = proportionalWidths(scaled, int(out.content.width()));
    double x = out.content.left();
    for (size_t i = 0; i < out.cols.size(); ++i) {
        out.cols[i].x = x;
        out.cols[i].width = scaled[int(i)];
        x += scaled[int(i)];
    }
    out.right = x;
    out.sumRight = x;
    for (const PrintColumn &c : out.cols) {
        const GridColumn &gc = grid->columnAt(c.logical);
        if (grid->dataset() && gc.field.compare(grid->footerField(), Qt::CaseInsensitive) == 0)
            out.sumRight = c.x + c.width; // never cut
    }
    return out;
}

// Draws the report row by row down the pages. The page header and footer
// bands stay empty: every text drawn is the grid's own, inside the margins.
class ReportPainter {
public:
    ReportPainter(QPainter &painter, QPrinter *printer, const ReportLayout &layout)
        : m_p(painter), m_printer(printer), m_lay(layout), m_fm(layout.font, printer), m_pen(kLine),
          m_y(layout.content.top()) {
        m_p.setFont(layout.font);
        m_pen.setWidthF(layout.penWidth);
    }
    int pages() const { return m_pageNo; }

    void header() {
        for (const PrintColumn &c : m_lay.cols) {
            const QRectF r(c.x, m_y, c.width, m_lay.rowH);
            m_p.fillRect(r, kHeaderShade);
            m_p.setPen(m_pen);
            m_p.drawRect(r);
            cellText(r, c.caption, Qt::AlignLeft);
        }
        m_y += m_lay.rowH;
    }

    void row(const QAbstractItemModel *model, int r) {
        if (model->index(r, 0).data(GroupRowRole).toBool()) {
            room();
            QString text;
            for (int c = 0; c < model->columnCount() && text.isEmpty(); ++c)
                text = model->index(r, c).data().toString();
            band(text, Qt::AlignLeft, m_lay.right);
            return;
        }
        // A text too long for its column makes the row taller.
        double height = m_lay.rowH;
        for (const PrintColumn &c : m_lay.cols) {
            if (!c.wraps)
                continue;
            const QString text = printedText(model->index(r, c.logical));
            const double inner = c.width - 2 * m_lay.pad;
            if (m_fm.horizontalAdvance(text) > inner)
                height = std::max(
                    height, std::ceil(m_fm.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap, text).height() +
                                      m_lay.rowH - m_fm.height()));
        }
        room(height);
        for (const PrintColumn &c : m_lay.cols)
            cell(model->index(r, c.logical), QRectF(c.x, m_y, c.width, height), c.wraps);
        m_y += height;
    }

    // The footer sum under its column.
    void sum(const QString &text) {
        room();
        band(text, Qt::AlignRight, m_lay.sumRight);
    }

private:
    static constexpr QColor kHeaderShade{0xc8, 0xc8, 0xc8};
    static constexpr QColor kGroupShade{0xe0, 0xe0, 0xe0};
    static constexpr QColor kLine{0x80, 0x80, 0x80};

    // Several lines of a memo print as one.
    static QString printedText(const QModelIndex &idx) {
        return idx.data(Qt::DisplayRole).toString().replace(QLatin1Char('\n'), QLatin1Char(' '));
    }

    // A new page (with the header again) when the next row does not fit.
    void room(double height = 0) {
        if (m_y + std::max(height, m_lay.rowH) <= m_lay.content.bottom())
            return;
        m_printer->newPage();
        ++m_pageNo;
        m_y = m_lay.content.top();
        header();
    }

    // A shaded row across all columns with one text ending at textRight.
    void band(const QString &text, Qt::Alignment align, double textRight) {
        const QRectF rr(m_lay.content.left(), m_y, m_lay.right - m_lay.content.left(), m_lay.rowH);
        m_p.fillRect(rr, kGroupShade);
        m_p.setPen(m_pen);
        m_p.drawRect(rr);
        cellText(QRectF(rr.left(), m_y, textRight - rr.left(), m_lay.rowH), text, align);
        m_y += m_lay.rowH;
    }

    void cell(const QModelIndex &idx, const QRectF &cell, bool wraps) {
        const double pad = m_lay.pad;
        m_p.setPen(m_pen);
        m_p.drawRect(cell);
        const QVariant deco = idx.data(Qt::DecorationRole);
        const QVariant check = idx.data(Qt::CheckStateRole);
        const QString text = printedText(idx);
        if (deco.canConvert<QIcon>() && !qvariant_cast<QIcon>(deco).isNull()) {
            const double s = m_lay.rowH - 2 * pad;
            qvariant_cast<QIcon>(deco).paint(&m_p, QRectF(cell.center().x() - s / 2, cell.top() + pad, s, s).toRect());
        } else if (check.isValid() && text.isEmpty()) {
            checkBox(cell, check.toInt() == Qt::Checked);
        }
        if (!text.isEmpty()) {
            const Qt::Alignment align =
                Qt::Alignment(idx.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
            cellText(cell, text, align ? align : Qt::AlignLeft, wraps);
        }
    }

    void checkBox(const QRectF &cell, bool checked) {
        const double s = m_lay.rowH * 0.55;
        const QRectF box(cell.center().x() - s / 2, cell.center().y() - s / 2, s, s);
        m_p.setPen(QPen(Qt::black, m_pen.widthF()));
        m_p.drawRect(box);
        if (checked) {
            m_p.drawLine(QPointF(box.left() + s * 0.2, box.center().y()),
                         QPointF(box.left() + s * 0.45, box.bottom() - s * 0.2));
            m_p.drawLine(QPointF(box.left() + s * 0.45, box.bottom() - s * 0.2),
                         QPointF(box.right() - s * 0.15, box.top() + s * 0.2));
        }
    }

    void cellText(const QRectF &r, const QString &text, Qt::Alignment align, bool wraps = false) {
        m_p.setPen(Qt::black);
        const QRectF inner = r.adjusted(m_lay.pad, 0, -m_lay.pad, 0);
        if (wraps && m_fm.horizontalAdvance(text) > inner.width())
            m_p.drawText(inner, int(align | Qt::AlignVCenter) | Qt::TextWordWrap, text);
        else
            m_p.drawText(inner, int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                         m_fm.elidedText(text, Qt::ElideRight, inner.width()));
    }

    QPainter &m_p;
    QPrinter *m_printer;
    const ReportLayout &m_lay;
    const QFontMetricsF m_fm;
    QPen m_pen;
    double m_y;
    int m_pageNo = 1;
};

} // namespace

QPageLayout GridPrinter::pageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

int GridPrinter::render(DataGrid *grid, QPrinter *printer) {
    QPainter p;
    if (!p.begin(printer))
        throw Error(QStringLiteral("The report cannot be written to %1").arg(printer->outputFileName()));
    const ReportLayout layout = layoutReport(grid, printer);
    ReportPainter out(p, printer, layout);
    out.header();
    const QAbstractItemModel *model = grid->viewModel();
    for (int r = 0; r < model->rowCount(); ++r)
        out.row(model, r);
    const QString sum = grid->footerText();
    if (!sum.isEmpty())
        out.sum(sum);
    p.end();
    return out.pages();
}

void GridPrinter::writePdf(DataGrid *grid, const QString &path) {
    // Written under a private temporary name beside the target and renamed
    // into place when complete.
    const QString temp = path + QStringLiteral(".part");
    platform::createPrivateFile(temp);
    try {
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(temp);
            printer.setPageLayout(pageLayout());
            printer.setFullPage(true);
            printer.setCreator(QStringLiteral("Vendrake"));
            render(grid, &printer);
        }
        platform::syncFile(temp);
        platform::renameInto(temp, path);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

void GridPrinter::preview(DataGrid *grid, QWidget *parent) {
    // Payments and bills are printed only past the payments password.
    bool allowed = true;
    vd::guarded(parent, [&] {
        allowed = !grid || !grid->dataset() || !isMoneyTable(grid->dataset()->updateTable()) || passMoneyGate();
    });
    if (!allowed)
        return;
    QString failure;
    vd::guarded(parent, [&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(pageLayout());
        printer.setFullPage(true);
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
        // The preview paints from inside the dialog's event loop: a failure
        // is kept and reported once the dialog is closed.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [grid, &failure](QPrinter *pr) {
            try {
                render(grid, pr);
            } catch (const Error &e) {
                failure = e.message();
            }
        });
        dialog.resize(900, 700);
        dialog.exec();
        if (!failure.isEmpty())
            throw Error(failure);
    });
}

} // namespace vd::ui
