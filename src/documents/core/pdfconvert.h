#pragma once

#include "data/documentstore.h"

#include <QString>

namespace vd::documents {

// Converts a .docx or .odt to PDF with LibreOffice: `soffice --headless
// --convert-to pdf` in a process of its own, with a profile folder of its
// own (so a LibreOffice the user has open is neither used nor disturbed) and
// a time limit, after which it is stopped. Returns the PDF's bytes. Without
// LibreOffice the error names the package to install; a failed or timed-out
// conversion says so. While it runs, `progress` is called about ten times a
// second with the time spent and the limit in milliseconds; false stops the
// conversion and throws Cancelled.
QByteArray convertToPdf(const QString &path, int timeoutMs = 120000, const Progress &progress = {});

// The program run, found on PATH (empty when LibreOffice is not installed).
QString sofficeProgram();

inline constexpr char kLibreOfficePackage[] = "libreoffice-writer-nogui";

} // namespace vd::documents
