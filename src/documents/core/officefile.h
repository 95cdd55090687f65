#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vd::documents {

// The two word-processor formats templates come in. Both are ZIP containers
// of XML parts: a .docx keeps the body in word/document.xml and its headers
// and footers in parts of their own; an .odt keeps the body in content.xml
// and its headers and footers in styles.xml.
enum class OfficeFormat { Docx, Odt };

// What filling a template gave: the new file, and the placeholders the
// values did not name (left in the text as they were), each once, in the
// order first met.
struct FillResult {
    QByteArray file;
    OfficeFormat format = OfficeFormat::Docx;
    QStringList unknown;
    int replaced = 0;
};

// Replaces every {{Name}} of a .docx or .odt by values[Name] (blanks inside
// the braces around the name do not count). A placeholder the word processor
// split over several runs, spans or fields of one paragraph is still found:
// the paragraph's text is matched whole, the value goes into the text node
// that holds the first character of the name (so it is formatted as the
// name is) and the rest of the placeholder is taken out of the nodes around
// it, whose formatting stays. Values are written as text (the
// XML writer escapes them). A file that is not such a container, or whose
// parts are not well-formed XML, throws vd::Error saying so.
FillResult fillTemplate(const QByteArray &file, const QMap<QString, QString> &values);

// The format of a container (throws like fillTemplate for anything else).
OfficeFormat officeFormat(const QByteArray &file);

// The text of a .docx or .odt, one paragraph a line: body, headers and
// footers (for search). Throws like fillTemplate.
QString officeText(const QByteArray &file);

// A ZIP container of `parts` (name, bytes) in the given order; a first part
// named "mimetype" is stored uncompressed, as an .odt needs it.
QByteArray makeContainer(const QList<QPair<QString, QByteArray>> &parts);

// A plain .docx: a heading (bold, centred), then paragraphs, with a header
// and a footer line (none when empty). Each paragraph's text is written as
// it is (placeholders included), escaped.
QByteArray makeDocx(const QString &heading, const QStringList &paragraphs, const QString &header = {},
                    const QString &footer = {});

// The file name's suffix for a format: "docx" or "odt".
QString suffixOf(OfficeFormat format);

} // namespace vd::documents
