/*
 * Checks that loadListFile turns text files in several encodings and with several kinds of line
 * end into the expected entries, and that files it cannot read as text throw vd::Error. Each row
 * gives the content as text or bytes; the test writes it under a new name in one temporary folder
 * and loads it back by path. The helpers encode without a byte order mark, so the rows that need
 * one put it in front themselves.
 */
#include "data/error.h"
#include "platform/listfile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <iconv.h>

using namespace vd::platform;

namespace {

// Uses iconv since QStringConverter has no Windows-1251 among its encodings. A conversion error
// gives an empty array, which encodingsGiveTheSameEntries refuses before it loads anything.
QByteArray toCp1251(const QString &text) {
    QByteArray in = text.toUtf8();
    // A character takes at least one byte in UTF-8 and exactly one in Windows-1251, so this size
    // is enough.
    QByteArray out(in.size() + 1, '\0');
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    char *ip = in.data();
    char *op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1))
        return {};
    // iconv lowers `ol` by what it writes, leaving the unused tail: "Не" is 4 bytes of UTF-8, the
    // buffer has 5, `ol` ends at 3 and 2 bytes stay.
    out.truncate(out.size() - qsizetype(ol));
    return out;
}

QByteArray encode(const QString &text, QStringConverter::Encoding enc) {
    return QStringEncoder(enc).encode(text);
}

} // namespace

class TestListFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_n = 0;

    QString write(const QByteArray &bytes) {
        // The counter keeps a row from meeting a file of an earlier one.
        const QString path = m_dir.filePath(QStringLiteral("list%1.cfg").arg(++m_n));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

private slots:
    void encodingsGiveTheSameEntries_data() {
        const QString text = QStringLiteral("Оплачено\r\nНе оплачено\r\n\r\nЧастично «50%»\r\n");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + text.toUtf8();
        QTest::newRow("UTF-8 without BOM") << text.toUtf8();
        QTest::newRow("UTF-16 LE") << "\xFF\xFE" + encode(text, QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE") << "\xFE\xFF" + encode(text, QStringConverter::Utf16BE);
        QTest::newRow("Windows-1251") << toCp1251(text);
    }
    void encodingsGiveTheSameEntries() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        const QStringList expected{QStringLiteral("Оплачено"), QStringLiteral("Не оплачено"), QString(),
                                   QStringLiteral("Частично «50%»")};
        QCOMPARE(loadListFile(write(bytes)), expected);
    }

    void lineEnds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("LF") << "a\nb" << QStringList{"a", "b"};
        QTest::newRow("CR") << "a\rb" << QStringList{"a", "b"};
        QTest::newRow("mixed") << "a\rb\nc\r\nd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("final CR LF adds nothing") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("final CR adds nothing") << "a\rb\r" << QStringList{"a", "b"};
        QTest::newRow("empty middle line") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("two final breaks: one empty entry") << "a\n\n" << QStringList{"a", ""};
        QTest::newRow("only a break") << "\n" << QStringList{""};
        QTest::newRow("empty file") << "" << QStringList{};
        QTest::newRow("spaces kept") << " a \n" << QStringList{" a "};
    }
    void lineEnds() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(loadListFile(write(text.toUtf8())), lines);
    }

    void badFilesNameTheFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind"); // 0 write bytes, 1 missing, 2 folder
        QTest::newRow("missing") << QByteArray() << 1;
        QTest::newRow("folder") << QByteArray() << 2;
        QTest::newRow("binary") << QByteArray("PK\x03\x04\0\0\x14\0", 8) << 0;
        // Every second byte is zero, which UTF-8 itself allows, so zero bytes have to be a reason
        // to refuse.
        QTest::newRow("UTF-16 without BOM") << encode(QStringLiteral("ab\n"), QStringConverter::Utf16LE) << 0;
        // After the mark the loader must not fall back to a code page: D0 opens a two-byte
        // sequence that the line feed breaks off.
        QTest::newRow("broken UTF-8 after BOM") << QByteArray("\xEF\xBB\xBF\xD0\n\xFF") << 0;
        // The literal is split because a hex escape would swallow the following "a" as one more
        // digit. Five bytes are the mark, one whole unit and half of another.
        QTest::newRow("odd UTF-16") << QByteArray("\xFF\xFE"
                                                  "a\0b",
                                                  5)
                                    << 0;
        // The unit D800 needs a low surrogate after it, but 0041 follows.
        QTest::newRow("lone surrogate") << QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6) << 0;
        // Byte 98 has no character in Windows-1251, and the bytes are not UTF-8 either.
        QTest::newRow("byte no code page reads") << QByteArray("\xCE\xEF\x98\n") << 0;
    }
    void badFilesNameTheFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        QString path;
        if (kind == 0)
            path = write(bytes);
        else {
            // Kind 1 stops at this unused name; kind 2 makes a folder of it.
            path = m_dir.filePath(QStringLiteral("nothing%1.cfg").arg(++m_n));
            if (kind == 2)
                QVERIFY(QDir().mkpath(path));
        }
        try {
            loadListFile(path);
            QFAIL("loaded a bad list file");
        } catch (const vd::Error &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestListFile)
#include "test_listfile.moc"
