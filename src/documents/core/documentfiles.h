#pragma once

#include "data/documentstore.h"

#include <QString>

namespace vd::documents {

// The text search finds a file by: a .docx's or .odt's paragraphs, a PDF's
// pages; empty for any other file, and for one whose text cannot be read
// (a damaged document is still kept, only not found by its words).
QString extractText(const QString &path);

// Stores a file as a document of a case, its text taken first.
QString addCaseFile(Database &db, const QString &caseGuid, const QString &path, const Progress &progress = {});

// What the desktop should open a document's copy with is chosen by its
// name's suffix: a name without a safe suffix gets none. The temporary copy
// is named after the document, with anything that is not a plain file name
// character replaced.
QString safeFileName(const QString &name);

} // namespace vd::documents
