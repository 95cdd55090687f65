#include "documentfiles.h"

#include "data/error.h"
#include "officefile.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>
#include <QTimer>

#include <algorithm>

namespace vd::documents {

namespace {

// A word-processor file larger than this is kept without its text: its
// parts would be inflated into memory whole.
constexpr qint64 kLargestOfficeFile = qint64(64) << 20;

// Whether a file looks like a whole PDF: "%PDF-" at its start, "startxref"
// and "%%EOF" at its end. Qt PDF loses memory on every file it fails to
// load (a damaged or cut-short PDF, something else named .pdf), so such a
// file is kept without its text rather than handed to it.
bool looksLikeWholePdf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    if (!f.read(1024).contains("%PDF-"))
        return false;
    f.seek(std::max<qint64>(0, size - 2048));
    const QByteArray tail = f.read(2048);
    return tail.contains("startxref") && tail.contains("%%EOF");
}

QString pdfText(const QString &path) {
    if (!looksLikeWholePdf(path))
        return {};
    QPdfDocument pdf;
    pdf.load(path);
    // The load may still be under way (its status comes as a signal): the
    // document is read, and destroyed, only once it has ended.
    if (pdf.status() == QPdfDocument::Status::Loading) {
        QEventLoop wait;
        QObject::connect(&pdf, &QPdfDocument::statusChanged, &wait, [&wait](QPdfDocument::Status s) {
            if (s != QPdfDocument::Status::Loading)
                wait.quit();
        });
        QTimer::singleShot(30000, &wait, &QEventLoop::quit);
        if (pdf.status() == QPdfDocument::Status::Loading)
            wait.exec();
    }
    if (pdf.status() != QPdfDocument::Status::Ready || pdf.error() != QPdfDocument::Error::None) {
        pdf.close();
        return {};
    }
    QStringList pages;
    for (int i = 0; i < pdf.pageCount(); ++i)
        pages << pdf.getAllText(i).text();
    pdf.close();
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
