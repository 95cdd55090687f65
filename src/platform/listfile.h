#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vd::platform {

// Decodes the bytes of a text file: the encoding comes from a byte-order
// mark (UTF-8, UTF-16 LE, UTF-16 BE); without one, bytes that are valid
// UTF-8 are read as UTF-8 and anything else as Windows-1251, the code page
// of the program's Russian Windows origin. Throws vd::Error naming the file
// for binary content (NUL bytes outside UTF-16) or bytes no encoding reads.
QString decodeText(const QByteArray &bytes, const QString &fileName);

// Splits text into lines at CR LF, LF or CR; a line break after the last
// line adds no entry, an empty line in the middle gives an empty entry.
QStringList splitLines(const QString &text);

// A list file: one entry per line, in file order. Throws vd::Error naming
// the file when it is missing, unreadable, binary or in an unknown encoding.
QStringList loadListFile(const QString &path);

} // namespace vd::platform
