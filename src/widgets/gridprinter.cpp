#include "gridprinter.h"

#include "core/gridformat.h"
#include "data/error.h"
#include "datagrid.h"
#include "dialogs.h"

#include <QAbstractItemModel>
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

} // namespace

QPageLayout GridPrinter::pageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

int GridPrinter::render(DataGrid *grid, QPrinter *printer) {
    QPainter p;
    if (!p.begin(printer))
        throw Error(QStringLiteral("The report cannot be written to %1").arg(printer->outputFileName()));
    const int res = printer->resolution();
    auto mm = [res](double v) { return v * res / 25.4; };
    const QPageLayout layout = printer->pageLayout();
    const QRectF paper = layout.fullRectPoints();
    const double scale = res / 72.0;
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    const QRectF page(0, 0, paper.width() * scale, paper.height() * scale);
    const QRectF content =
        page.adjusted(mm(margins.left()), mm(margins.top()), -mm(margins.right()), -mm(margins.bottom()));

    QAbstractItemModel *model = grid->viewModel();
    QTableView *view = grid->tableView();

    // Visible columns in display order, scaled to fill the printable width
    // in the proportions the grid shows them.
    std::vector<PrintColumn> cols;
    QVector<int> widths;
    for (const QString &name : grid->visibleColumns()) {
        const int logical = grid->columnIndex(name);
        const GridColumn &c = grid->columnAt(logical);
        cols.push_back({logical, c.caption, 0, 0});
        const int shown = view->columnWidth(logical);
        widths << (shown > 0 ? shown : c.width);
    }
    const QVector<int> scaled = proportionalWidths(widths, int(content.width()));
    double x = content.left();
    for (size_t i = 0; i < cols.size(); ++i) {
        cols[i].x = x;
        cols[i].width = scaled[int(i)];
        x += scaled[int(i)];
    }

    QFont font = grid->font();
    font.setPointSizeF(8);
    p.setFont(font);
    const QFontMetricsF fm(font, printer);
    const double rowH = std::ceil(fm.height() * 1.45);
    const double pad = mm(0.8);
    const QColor headerShade(0xc8, 0xc8, 0xc8), groupShade(0xe0, 0xe0, 0xe0), line(0x80, 0x80, 0x80);
    QPen pen(line);
    pen.setWidthF(std::max(1.0, res / 300.0));

    // The page header and footer bands stay empty: every text drawn is the
    // grid's own, inside the margins.
    int pageNo = 1;
    double y = content.top();
    auto cellText = [&](const QRectF &r, const QString &text, Qt::Alignment align) {
        p.setPen(Qt::black);
        const QRectF inner = r.adjusted(pad, 0, -pad, 0);
        p.drawText(inner, int(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                   fm.elidedText(text, Qt::ElideRight, inner.width()));
    };
    auto header = [&] {
        for (const PrintColumn &c : cols) {
            const QRectF r(c.x, y, c.width, rowH);
            p.fillRect(r, headerShade);
            p.setPen(pen);
            p.drawRect(r);
            cellText(r, c.caption, Qt::AlignLeft);
        }
        y += rowH;
    };
    auto room = [&] {
        if (y + rowH <= content.bottom())
            return;
        printer->newPage();
        ++pageNo;
        y = content.top();
        header();
    };

    header();
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        room();
        if (model->index(r, 0).data(GroupRowRole).toBool()) {
            QString text;
            for (int c = 0; c < model->columnCount() && text.isEmpty(); ++c)
                text = model->index(r, c).data().toString();
            const QRectF rr(content.left(), y, x - content.left(), rowH);
            p.fillRect(rr, groupShade);
            p.setPen(pen);
            p.drawRect(rr);
            cellText(rr, text, Qt::AlignLeft);
            y += rowH;
            continue;
        }
        for (const PrintColumn &c : cols) {
            const QModelIndex idx = model->index(r, c.logical);
            const QRectF cell(c.x, y, c.width, rowH);
            p.setPen(pen);
            p.drawRect(cell);
            const QVariant deco = idx.data(Qt::DecorationRole);
            const QVariant check = idx.data(Qt::CheckStateRole);
            const QString text = idx.data(Qt::DisplayRole).toString();
            if (deco.canConvert<QIcon>() && !qvariant_cast<QIcon>(deco).isNull()) {
                const double s = rowH - 2 * pad;
                qvariant_cast<QIcon>(deco).paint(&p,
                                                 QRectF(cell.center().x() - s / 2, cell.top() + pad, s, s).toRect());
            } else if (check.isValid() && text.isEmpty()) {
                const double s = rowH * 0.55;
                const QRectF box(cell.center().x() - s / 2, cell.center().y() - s / 2, s, s);
                p.setPen(QPen(Qt::black, pen.widthF()));
                p.drawRect(box);
                if (check.toInt() == Qt::Checked) {
                    p.drawLine(QPointF(box.left() + s * 0.2, box.center().y()),
                               QPointF(box.left() + s * 0.45, box.bottom() - s * 0.2));
                    p.drawLine(QPointF(box.left() + s * 0.45, box.bottom() - s * 0.2),
                               QPointF(box.right() - s * 0.15, box.top() + s * 0.2));
                }
            }
            if (!text.isEmpty()) {
                const Qt::Alignment align =
                    Qt::Alignment(idx.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
                // Several lines of a memo print as one.
                cellText(cell, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                         align ? align : Qt::AlignLeft);
            }
        }
        y += rowH;
    }
    // The footer sum under its column.
    const QString sum = grid->footerText();
    if (!sum.isEmpty()) {
        room();
        const QRectF rr(content.left(), y, x - content.left(), rowH);
        p.fillRect(rr, groupShade);
        p.setPen(pen);
        p.drawRect(rr);
        QRectF under = rr;
        for (const PrintColumn &c : cols) {
            const GridColumn &gc = grid->columnAt(c.logical);
            if (grid->dataset() && gc.field.compare(grid->footerField(), Qt::CaseInsensitive) == 0)
                under = QRectF(content.left(), y, c.x + c.width - content.left(), rowH); // never cut
        }
        cellText(under, sum, Qt::AlignRight);
        y += rowH;
    }
    p.end();
    return pageNo;
}

void GridPrinter::writePdf(DataGrid *grid, const QString &path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(pageLayout());
    printer.setFullPage(true);
    printer.setCreator(QStringLiteral("Vendrake"));
    render(grid, &printer);
}

void GridPrinter::preview(DataGrid *grid, QWidget *parent) {
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(pageLayout());
        printer.setFullPage(true);
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Предварительный просмотр"));
        QString failure;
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
            dlg::showError(parent, failure);
    } catch (const Error &e) {
        dlg::showError(parent, e.message());
    }
}

} // namespace vd::ui
