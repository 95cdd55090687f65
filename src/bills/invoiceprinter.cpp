/*
 * Turns an invoice into a laid-out document and sends it to a PDF or to the print preview. Both
 * routes end in renderInvoice, so a saved file and a printed page share one layout.
 */
#include "invoiceprinter.h"

#include "platform/atomicfile.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace vd::bills {

namespace {

// The text document keeps its own 2 cm margin when it prints: the page
// itself has none.
QPageLayout a4() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

std::unique_ptr<QTextDocument> invoiceDocument(const Invoice &invoice, const Requisites &requisites) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setHtml(invoiceHtml(invoice, requisites));
    return doc;
}

void renderInvoice(const Invoice &invoice, const Requisites &requisites, QPagedPaintDevice *device) {
    // The page has to be set before print, which breaks the document into pages by the device's
    // page size.
    device->setPageLayout(a4());
    const std::unique_ptr<QTextDocument> doc = invoiceDocument(invoice, requisites);
    doc->print(device);
}

QByteArray invoicePdf(const Invoice &invoice, const Requisites &requisites) {
    QByteArray bytes;
    {
        // The inner scope ends the writer first and then the buffer it writes to, so the PDF is
        // complete before the bytes are returned.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Vendrake"));
        writer.setTitle(invoiceTitle(invoice));
        writer.setResolution(300);
        renderInvoice(invoice, requisites, &writer);
    }
    return bytes;
}

void writeInvoicePdf(const Invoice &invoice, const Requisites &requisites, const QString &path) {
    // The whole PDF is made in memory first, so an error in rendering comes before the path is
    // touched.
    platform::writeFileAtomically(path, invoicePdf(invoice, requisites));
}

void previewInvoice(const Invoice &invoice, const Requisites &requisites, QWidget *parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(a4());
    printer.setDocName(invoiceTitle(invoice));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("InvoicePreview"));
    dialog.setWindowTitle(invoiceTitle(invoice));
    // The preview asks for the pages through this signal, possibly more than once, and each time
    // the document is built anew. Capturing by reference works because exec blocks until the
    // dialog closes, while the arguments are still alive.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter *p) { renderInvoice(invoice, requisites, p); });
    dialog.resize(900, 700);
    dialog.exec();
}

} // namespace vd::bills
