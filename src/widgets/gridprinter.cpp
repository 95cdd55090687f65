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
};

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

    // Visible columns in display order, scaled to fill the printable width
    // in the proportions the grid shows them.
    QTableView *view = grid->tableView();
    QVector<int> widths;
    for (const QString &name : grid->visibleColumns()) {
        const int logical = grid->columnIndex(name);
        const GridColumn &c = grid->columnAt(logical);
        out.cols.push_back({logical, c.caption, 0, 0});
        const int shown = view->columnWidth(logical);
        widths << (shown > 0 ? shown : c.width);
    }
    const QVector<int> scaled = proportionalWidths(widths, int(out.content.width()));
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

    out.font = grid->font();
    out.font.setPointSizeF(8);
    out.rowH = std::ceil(QFontMetricsF(out.font, printer).height() * 1.45);
    out.pad = mm(0.8);
    out.penWidth = std::max(1.0, res / 300.0);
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
        room();
        if (model->index(r, 0).data(GroupRowRole).toBool()) {
            QString text;
            for (int c = 0; c < model->columnCount() && text.isEmpty(); ++c)
                text = model->index(r, c).data().toString();
            band(text, Qt::AlignLeft, m_lay.right);
            return;
        }
        for (const PrintColumn &c : m_lay.cols)
            cell(model->index(r, c.logical), QRectF(c.x, m_y, c.width, m_lay.rowH));
        m_y += m_lay.rowH;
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

    // A new page (with the header again) when the next row does not fit.
    void room() {
        if (m_y + m_lay.rowH <= m_lay.content.bottom())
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

    void cell(const QModelIndex &idx, const QRectF &cell) {
        const double pad = m_lay.pad;
        m_p.setPen(m_pen);
        m_p.drawRect(cell);
        const QVariant deco = idx.data(Qt::DecorationRole);
        const QVariant check = idx.data(Qt::CheckStateRole);
        const QString text = idx.data(Qt::DisplayRole).toString();
        if (deco.canConvert<QIcon>() && !qvariant_cast<QIcon>(deco).isNull()) {
            const double s = m_lay.rowH - 2 * pad;
            qvariant_cast<QIcon>(deco).paint(&m_p, QRectF(cell.center().x() - s / 2, cell.top() + pad, s, s).toRect());
        } else if (check.isValid() && text.isEmpty()) {
            checkBox(cell, check.toInt() == Qt::Checked);
        }
        if (!text.isEmpty()) {
            const Qt::Alignment align =
                Qt::Alignment(idx.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
            // Several lines of a memo print as one.
            cellText(cell, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), align ? align : Qt::AlignLeft);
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

    void cellText(const QRectF &r, const QString &text, Qt::Alignment align) {
        m_p.setPen(Qt::black);
        const QRectF inner = r.adjusted(m_lay.pad, 0, -m_lay.pad, 0);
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
