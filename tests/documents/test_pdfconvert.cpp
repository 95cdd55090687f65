// "Сохранить как PDF" through LibreOffice, run against stand-in soffice
// programs: the private profile and output folder it is given, a time limit
// that stops it, a failure reported, and the package named when there is
// no LibreOffice at all. Where LibreOffice is installed, a filled template
// is converted for real as well.
#include "data/error.h"
#include "documents/core/documentfiles.h"
#include "documents/core/officefile.h"
#include "documents/core/pdfconvert.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;

class TestPdfConvert : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QByteArray m_path;

    // A stand-in soffice on PATH running `script` under /bin/sh.
    void install(const QByteArray &script) {
        QFile f(m_dir.filePath(QStringLiteral("soffice")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void initTestCase() { m_path = qgetenv("PATH"); }
    void init() {
        QFile::remove(m_dir.filePath(QStringLiteral("soffice")));
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }

    // A template filled with Cyrillic and XML's own characters, converted by
    // the installed LibreOffice: the PDF holds the values as written.
    void convertsWithLibreOffice() {
        qputenv("PATH", m_path);
        if (documents::sofficeProgram().isEmpty())
            QSKIP("LibreOffice is not installed");
        const QString client = QStringLiteral("ООО «Ромашка & Ко» <VIP>");
        const documents::FillResult filled = documents::fillTemplate(
            documents::makeDocx(QStringLiteral("ДОВЕРЕННОСТЬ"),
                                {QStringLiteral("Доверитель: {{Клиент}}"), QStringLiteral("Дело № {{Номер дела}}")}),
            {{QStringLiteral("Клиент"), client}, {QStringLiteral("Номер дела"), QStringLiteral("А40-1234/2026")}});
        const QString input = m_dir.filePath(QStringLiteral("Доверенность.docx"));
        QFile in(input);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(filled.file);
        in.close();
        const QByteArray pdf = documents::convertToPdf(input, 120000);
        QVERIFY(pdf.startsWith("%PDF-"));
        const QString pdfPath = m_dir.filePath(QStringLiteral("out.pdf"));
        QFile out(pdfPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pdf);
        out.close();
        const QString text = documents::extractText(pdfPath);
        QVERIFY2(text.contains(client), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Дело № А40-1234/2026")), qPrintable(text));
    }

    void converts_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error"); // empty: converted
        QTest::addColumn<bool>("cancel");   // the progress window's "Отмена" pressed
        // Writes "%PDF <profile>" as <outdir>/<base>.pdf.
        QTest::newRow("converted")
            << QByteArray("for a; do case \"$prev\" in --outdir) out=\"$a\";; esac; prev=\"$a\"; last=\"$a\"; done\n"
                          "base=$(/usr/bin/basename \"$last\" .docx)\n"
                          "printf '%%PDF %s' \"$1\" > \"$out/$base.pdf\"\n")
            << QString() << false;
        // LibreOffice's own English is told in Russian; its warnings of no
        // matter are left out.
        QTest::newRow("fails")
            << QByteArray("echo 'Warning: failed to launch javaldx - java may not function correctly'\n"
                          "echo 'Error: source file could not be loaded'; exit 1\n")
            << QStringLiteral("не преобразовал документ «Иск.docx» в PDF: файл не читается как документ") << false;
        QTest::newRow("fails with a warning only")
            << QByteArray("echo 'Warning: failed to launch javaldx - java may not function correctly'; exit 81\n")
            << QStringLiteral("не преобразовал документ «Иск.docx» в PDF (код завершения 81)") << false;
        QTest::newRow("says nothing and writes nothing")
            << QByteArray("exit 0\n") << QStringLiteral("закончил работу, но файла PDF нет") << false;
        QTest::newRow("hangs") << QByteArray("exec /bin/sleep 30\n") << QStringLiteral("прервано") << false;
        QTest::newRow("cancelled") << QByteArray("exec /bin/sleep 30\n") << QStringLiteral("отменена") << true;
        QTest::newRow("not installed") << QByteArray() << QStringLiteral("libreoffice-writer-nogui") << false;
    }
    void converts() {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        QFETCH(bool, cancel);
        if (!script.isEmpty())
            install(script);
        const QString input = m_dir.filePath(QStringLiteral("Иск.docx"));
        QFile(input).open(QIODevice::WriteOnly);
        try {
            const QByteArray pdf =
                documents::convertToPdf(input, 1500, [&](qint64, qint64 limit) { return !cancel && limit == 1500; });
            QVERIFY2(error.isEmpty(), "converted");
            // A profile of its own, given as a file URL, inside a private folder.
            QVERIFY2(pdf.startsWith("%PDF -env:UserInstallation=file:///"), pdf.constData());
            QVERIFY(pdf.endsWith("/profile"));
        } catch (const Error &e) {
            QVERIFY2(!error.isEmpty() && e.message().contains(error), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QLatin1String("javaldx")) && !e.message().contains(QLatin1String("Error")),
                     qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestPdfConvert)
#include "test_pdfconvert.moc"
