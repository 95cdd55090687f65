// vendrake-db document and template, run as a program on a demo database.
#include "data/database.h"
#include "documents/core/officefile.h"
#include "support/toolrun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace vd;
using vdtest::runTool;
using vdtest::ToolRun;

namespace {

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestDocumentTool : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_db;
    QString m_number; // a case number of the demo practice

    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

private slots:
    void initTestCase() {
        m_db = path("demo.db");
        const ToolRun r = runTool({QStringLiteral("create"), m_db, QStringLiteral("--demo")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        Database db;
        db.open(m_db);
        m_number = db.scalar(QStringLiteral("select NumJobLayer from job_ex order by NumJobLayer")).toString();
        QVERIFY(!m_number.isEmpty());
    }

    // Files added to a case are listed with their size and come back byte
    // for byte; a docx's text is kept for search.
    void addListGet() {
        QByteArray big(3 * 1024 * 1024 + 11, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 + (i >> 11));
        write(path("Скан паспорта.bin"), big);
        write(path("Иск.docx"),
              documents::makeDocx(QStringLiteral("ИСКОВОЕ ЗАЯВЛЕНИЕ"), {QStringLiteral("о взыскании неустойки")}));
        ToolRun r = runTool({QStringLiteral("document"), QStringLiteral("add"), m_db, QStringLiteral("--case"),
                             m_number, path("Скан паспорта.bin"), path("Иск.docx")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.count(QLatin1Char('\n')), 2);

        r = runTool({QStringLiteral("document"), QStringLiteral("list"), m_db, QStringLiteral("--case"), m_number});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        const QStringList scan = lines[1].split(QLatin1Char('\t'));
        QCOMPARE(scan.size(), 4);
        QCOMPARE(scan[1], QStringLiteral("Скан паспорта.bin"));
        QCOMPARE(scan[2], QString::number(big.size()));
        QVERIFY(QDateTime::fromString(scan[3], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());

        r = runTool({QStringLiteral("document"), QStringLiteral("get"), m_db, scan[0], path("back.bin")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(bytesOf(path("back.bin")) == big);

        Database db;
        db.open(m_db);
        QCOMPARE(db.scalar(QStringLiteral("select Text from document where FileName = 'Иск.docx'")).toString(),
                 QStringLiteral("ИСКОВОЕ ЗАЯВЛЕНИЕ\nо взыскании неустойки"));
    }

    // Each failure is one line on stderr with exit 1, and nothing is stored;
    // a wrong command line exits 2.
    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("no such case") << QStringList{"document", "add", "DB", "--case", "нет-такого", "FILE"} << 1
                                      << QStringLiteral("нет дела с номером нет-такого");
        QTest::newRow("no such file") << QStringList{"document", "add", "DB", "--case", "CASE", "/nonexistent/x"} << 1
                                      << QStringLiteral("нет файла /nonexistent/x");
        QTest::newRow("no such document")
            << QStringList{"document", "get", "DB", "{NONE}", "OUT"} << 1 << QStringLiteral("не найден");
        QTest::newRow("without --case") << QStringList{"document", "list", "DB"} << 2
                                        << QStringLiteral("использование: vendrake-db document");
        QTest::newRow("template for no case")
            << QStringList{"template", "fill", "DB", "FILE", "--case", "нет-такого", "OUT"} << 1
            << QStringLiteral("нет дела с номером нет-такого");
        QTest::newRow("damaged template") << QStringList{"template", "fill", "DB", "FILE", "--case", "CASE", "OUT"} << 1
                                          << QStringLiteral("Файл шаблона повреждён");
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        write(path("damaged.docx"), "PK\x03\x04 not really");
        args.replaceInStrings(QStringLiteral("DB"), m_db);
        args.replaceInStrings(QStringLiteral("CASE"), m_number);
        args.replaceInStrings(QStringLiteral("FILE"), path("damaged.docx"));
        args.replaceInStrings(QStringLiteral("OUT"), path("failed.out"));
        Database db;
        db.open(m_db);
        const qint64 before = db.scalar(QStringLiteral("select count(*) from document")).toLongLong();
        const ToolRun r = runTool(args);
        QCOMPARE(r.exitCode, code);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        if (code == 1)
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY(!QFile::exists(path("failed.out")));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from document")).toLongLong(), before);
    }

    // A template file, or one the demo practice keeps in the database by
    // name, filled for a case; unknown placeholders are named on stdout.
    void templateFill() {
        write(path("t.docx"), documents::makeDocx(QStringLiteral("Дело {{Номер дела у юриста}}"),
                                                  {QStringLiteral("{{Сегодня}} {{Неизвестное}}")}));
        ToolRun r = runTool({QStringLiteral("template"), QStringLiteral("fill"), m_db, path("t.docx"),
                             QStringLiteral("--case"), m_number, path("filled.docx")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("не заполнены: {{Неизвестное}}\n"));
        QCOMPARE(documents::officeText(bytesOf(path("filled.docx"))),
                 QStringLiteral("Дело %1\n%2 {{Неизвестное}}")
                     .arg(m_number, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));

        r = runTool({QStringLiteral("template"), QStringLiteral("fill"), m_db, QStringLiteral("Доверенность"),
                     QStringLiteral("--case"), m_number, path("power.docx")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QString());
        const QString text = documents::officeText(bytesOf(path("power.docx")));
        QVERIFY2(!text.contains(QStringLiteral("{{")) && text.contains(QStringLiteral("ДОВЕРЕННОСТЬ")),
                 qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestDocumentTool)
#include "test_documenttool.moc"
