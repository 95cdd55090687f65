#include "documentfiles.h"

#include "data/error.h"
#include "officefile.h"

#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>

namespace vd::documents {

namespace {

// A word-processor file larger than this is kept without its text: its
// parts would be inflated into memory whole.
constexpr qint64 kLargestOfficeFile = qint64(64) << 20;

QString pdfText(const QString &path) {
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None)
        return {};
    QStringList pages;
    for (int i = 0; i < pdf.pageCount(); ++i)
        pages << pdf.getAllText(i).text();
    return pages.join(QLatin1Char('\n'));
}

} // namespace

QString extractText(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    try {
        if (suffix == QLatin1String("pdf"))
            return pdfText(path);
        if (suffix == QLatin1String("docx") || suffix == QLatin1String("odt")) {
            QFile f(path);
            if (f.size() > kLargestOfficeFile || !f.open(QIODevice::ReadOnly))
                return {};
            return officeText(f.readAll());
        }
    } catch (const Error &) {
    }
    return {};
}

QString addCaseFile(Database &db, const QString &caseGuid, const QString &path, const Progress &progress) {
    NewDocument doc;
    doc.caseGuid = caseGuid;
    doc.fileName = QFileInfo(path).fileName();
    doc.text = extractText(path);
    return addDocumentFile(db, doc, path, progress);
}

QString safeFileName(const QString &name) {
    QString out;
    for (const QChar c : name.trimmed()) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            out += QLatin1Char('_');
        else
            out += c;
    }
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    if (out.isEmpty())
        out = QStringLiteral("документ");
    return out.left(200);
}

} // namespace vd::documents
