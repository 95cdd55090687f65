#pragma once

#include "bills/core/invoice.h"

#include <QByteArray>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;
class QWidget;

namespace vd::bills {

// The invoice laid out for an A4 page.
std::unique_ptr<QTextDocument> invoiceDocument(const Invoice &invoice, const Requisites &requisites);
// Paints the invoice on a printer or a PDF writer.
void renderInvoice(const Invoice &invoice, const Requisites &requisites, QPagedPaintDevice *device);
// The invoice as the bytes of a PDF file.
QByteArray invoicePdf(const Invoice &invoice, const Requisites &requisites);
// Writes the invoice's PDF to `path` in one step (a failure leaves no file
// and is thrown).
void writeInvoicePdf(const Invoice &invoice, const Requisites &requisites, const QString &path);
// A modal print preview of the invoice, from which it is printed.
void previewInvoice(const Invoice &invoice, const Requisites &requisites, QWidget *parent);

} // namespace vd::bills
