/*
 * Reads a list file from disk into its lines. loadListFile() reads the whole file, decodeText()
 * picks the encoding from the byte-order mark or, without one, by trial, and splitLines() cuts the
 * text at line breaks. A failure to open, read or decode throws an Error with the file's name, so
 * the caller never gets a partial list.
 */
#include "listfile.h"

#include "data/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace vd::platform {
namespace {

// RAII owner of an iconv conversion descriptor.
class Iconv {
public:
    // iconv_open takes the target encoding first; it reports failure as -1, not null, hence the
    // test in valid().
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid())
            iconv_close(m_cd);
    }
    // A copy would close the same descriptor twice.
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

Error badEncoding(const QString &fileName) {
    return Error(QStringLiteral("Файл %1 имеет неизвестную кодировку").arg(QDir::toNativeSeparators(fileName)));
}

// Every surrogate in a pair: the UTF-16 decoder lets a lone one through.
bool wellFormedUtf16(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            // Steps over the low half: D83D DE00 passes as one pair, while DE00 alone reaches the
            // branch below and fails.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

QString decodeUtf(const QByteArray &bytes, QStringConverter::Encoding enc, const QString &fileName) {
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
    QString text = dec.decode(bytes);
    if (dec.hasError() || !wellFormedUtf16(text))
        throw badEncoding(fileName);
    return text;
}

// Windows-1251 through glibc's iconv: Qt without ICU has no such codec.
QString decodeCp1251(const QByteArray &bytes, const QString &fileName) {
    Iconv cd("UTF-8", "CP1251");
    if (!cd.valid())
        throw badEncoding(fileName);
    // iconv needs a writable pointer; data() on this copy detaches it from the caller's bytes.
    QByteArray in = bytes;
    // Every CP1251 byte becomes at most three UTF-8 bytes.
    QByteArray out(in.size() * 3 + 4, Qt::Uninitialized);
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
        throw badEncoding(fileName);
    // iconv lowered outLeft by what it wrote: two Cyrillic letters get a buffer of 10, leave 6,
    // and the result is cut to 4.
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

} // namespace

QString decodeText(const QByteArray &bytes, const QString &fileName) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeUtf(bytes.mid(3), QStringConverter::Utf8, fileName);
    if (bytes.startsWith("\xFF\xFE")) {
        // The mark itself takes two bytes, so an odd total means half a code unit at the end.
        if (bytes.size() % 2 != 0)
            throw badEncoding(fileName);
        return decodeUtf(bytes.mid(2), QStringConverter::Utf16LE, fileName);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        if (bytes.size() % 2 != 0)
            throw badEncoding(fileName);
        return decodeUtf(bytes.mid(2), QStringConverter::Utf16BE, fileName);
    }
    // Tested after the UTF-16 marks, because UTF-16 stores Latin letters with a zero byte.
    if (bytes.contains('\0'))
        throw Error(QStringLiteral("Файл %1 не является текстовым").arg(QDir::toNativeSeparators(fileName)));
    // UTF-8 goes first because its rules reject most CP1251 text: in CF F0 the second byte cannot
    // continue the first, so decoding falls through to CP1251.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeCp1251(bytes, fileName);
}

QStringList splitLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines << text.mid(start, i - start);
        // CR LF counts as one break: "a\r\n\nb" gives "a", "" and "b".
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // After "a\n" start equals n, so no empty last entry is added; empty text gives an empty list.
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QStringList loadListFile(const QString &path) {
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Не удалось открыть файл %1").arg(shown));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл %1: %2").arg(shown, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll() returns what it got even on failure; only error() tells a short read from a
    // complete one.
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Не удалось прочитать файл %1: %2").arg(shown, f.errorString()));
    return splitLines(decodeText(bytes, path));
}

} // namespace vd::platform
