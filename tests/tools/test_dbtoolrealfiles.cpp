// Every command of vendrake-db on real files, as a practice runs them: the
// databases it makes, a copy and a restore, the calendar, deadlines, and
// documents and templates that other programs wrote (LibreOffice, Word's
// runs: tests/documents/fixtures). In the sanitizer build the tool runs with
// leak detection on, so a leak or a bad free anywhere in a command fails it
// (LeakSanitizer exits 23, AddressSanitizer 1, both say "Sanitizer").
#include "data/database.h"
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using vdtest::runTool;
using vdtest::ToolRun;

namespace {

QString fixture(const char *name) {
    return qEnvironmentVariable("VENDRAKE_SOURCE_DIR") + QStringLiteral("/tests/documents/fixtures/") +
           QString::fromUtf8(name);
}

// The tool's environment with leak detection on (the suite turns it off
// for the test programs themselves, whose Qt plugins keep memory to the end).
QProcessEnvironment sanitized() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1:abort_on_error=0"));
    env.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("print_stacktrace=1:halt_on_error=1"));
    return env;
}

} // namespace

class TestDbToolRealFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_number; // a case number of the demo practice
    QString m_copy;   // the copy `backup` made
    QString m_document;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(path(QStringLiteral("Копии"))));
        QFile cal(path(QStringLiteral("2028.xml")));
        QVERIFY(cal.open(QIODevice::WriteOnly));
        cal.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<calendar year=\"2028\" lang=\"ru\" country=\"ru\">\n"
                  "<holidays><holiday id=\"1\" title=\"Новогодние каникулы\"/></holidays>\n<days>\n"
                  "<day d=\"01.03\" t=\"1\" h=\"1\"/>\n</days>\n</calendar>\n");
        QFile pdf(fixture("libreoffice-template.pdf")), cut(path(QStringLiteral("cut.pdf"))),
            fake(path(QStringLiteral("not-a.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly) && fake.open(QIODevice::WriteOnly));
        cut.write(pdf.read(pdf.size() / 2));
        fake.write("Это не PDF, а текст с таким именем\n");
    }

    // In the order a practice meets them; each row's words are placeholders
    // for the files of this run (DB, FIXTURE:name, CASE, COPY, DOCUMENT).
    void commands_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says"); // in stdout
        auto row = [](const char *name, QStringList args, const QString &says = {}) {
            QTest::newRow(name) << args << says;
        };
        row("--help", {"--help"}, QStringLiteral("Использование"));
        row("--version", {"--version"}, QStringLiteral("vendrake-db"));
        row("create", {"create", "empty.db"});
        row("create --demo", {"create", "DB", "--demo"});
        row("generate", {"generate", "generated.db", "--payments", "300", "--clients", "20", "--cases", "10"});
        row("check", {"check", "DB"});
        row("upgrade", {"upgrade", "DB"}, QStringLiteral("up to date"));
        row("backup", {"backup", "DB", "Копии"}, QStringLiteral("Копии/Vendrake-"));
        row("restore", {"restore", "DB", "COPY"}, QStringLiteral("до восстановления"));
        row("copy", {"copy", "DB", "copied.db"}, QStringLiteral("main:"));
        row("calendar import", {"calendar", "import", "DB", "2028.xml"}, QStringLiteral("2028\tимпортирован"));
        row("calendar list", {"calendar", "list", "DB"}, QStringLiteral("2028\tимпортирован"));
        row("deadline by rule", {"deadline", "DB", "--from", "2027-01-01", "--rule", "ГПК 321"},
            QStringLiteral("2027-02-01"));
        row("deadline without a database", {"deadline", "--from", "2027-12-20", "--days", "5"},
            QStringLiteral("2027-12-27"));
        row("deadline --rules", {"deadline", "DB", "--rules"}, QStringLiteral("ГПК 321"));
        row("document add",
            {"document", "add", "DB", "--case", "CASE", "FIXTURE:libreoffice-template.pdf",
             "FIXTURE:libreoffice-template.odt", "FIXTURE:word-runs.docx"},
            QStringLiteral("libreoffice-template.pdf"));
        // Qt PDF loses memory on a PDF it fails to load: these are kept
        // without their text.
        row("document add, damaged PDFs", {"document", "add", "DB", "--case", "CASE", "cut.pdf", "not-a.pdf"},
            QStringLiteral("not-a.pdf"));
        row("document list", {"document", "list", "DB", "--case", "CASE"}, QStringLiteral("word-runs.docx"));
        row("document get", {"document", "get", "DB", "DOCUMENT", "got.pdf"});
        row("template add", {"template", "add", "DB", "FIXTURE:word-runs.docx", "--name", "Иск (Word)"});
        row("template list", {"template", "list", "DB"}, QStringLiteral("Иск (Word)"));
        row("template fill, stored", {"template", "fill", "DB", "Иск (Word)", "--case", "CASE", "filled-word.docx"},
            QStringLiteral("не заполнены: {{Неизвестное поле}}"));
        row("template fill, LibreOffice .docx",
            {"template", "fill", "DB", "FIXTURE:libreoffice-template.docx", "--case", "CASE", "filled-lo.docx"},
            QStringLiteral("не заполнены: {{Неизвестное поле}}"));
        row("template fill, LibreOffice .odt",
            {"template", "fill", "DB", "FIXTURE:libreoffice-template.odt", "--case", "CASE", "filled-lo.odt"},
            QStringLiteral("не заполнены: {{Неизвестное поле}}"));
    }
    void commands() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        if (args.contains(QStringLiteral("CASE")) && m_number.isEmpty()) {
            vd::Database db;
            db.open(path(QStringLiteral("demo.db")));
            m_number = db.scalar(QStringLiteral("select NumJobLayer from job_ex where NumJobLayer <> '' order by 1"))
                           .toString();
        }
        for (QString &a : args) {
            if (a == QLatin1String("DB"))
                a = path(QStringLiteral("demo.db"));
            else if (a == QLatin1String("CASE"))
                a = m_number;
            else if (a == QLatin1String("COPY"))
                a = m_copy;
            else if (a == QLatin1String("DOCUMENT"))
                a = m_document;
            else if (a.startsWith(QLatin1String("FIXTURE:")))
                a = fixture(a.mid(8).toUtf8().constData());
            else if ((a.contains(QLatin1Char('.')) && !a.startsWith(QLatin1String("--")) &&
                      !a.contains(QLatin1Char('/'))) ||
                     a == QLatin1String("Копии"))
                a = path(a); // a file of this run
        }
        const ToolRun r = runTool(args, 180000, sanitized());
        QVERIFY2(!r.err.contains(QLatin1String("Sanitizer")) && !r.err.contains(QLatin1String("runtime error")),
                 qPrintable(r.err));
        QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.err)));
        QVERIFY2(r.out.contains(says), qPrintable(r.out));
        if (args.value(0) == QLatin1String("backup"))
            m_copy = r.out.trimmed();
        if (args.value(0) == QLatin1String("document") && args.value(1) == QLatin1String("list"))
            for (const QString &line : r.out.split(QLatin1Char('\n')))
                if (line.contains(QLatin1String("libreoffice-template.pdf")))
                    m_document = line.section(QLatin1Char('\t'), 0, 0);
    }

    // What the commands left: the filled templates read back, the document
    // as it was added, the PDF's text kept for search.
    void results() {
        QFile pdf(fixture("libreoffice-template.pdf")), got(path(QStringLiteral("got.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly) && got.open(QIODevice::ReadOnly));
        QVERIFY(pdf.readAll() == got.readAll());
        vd::Database db;
        db.open(path(QStringLiteral("demo.db")));
        QVERIFY(db.scalar(QStringLiteral("select Text from document where FileName = 'libreoffice-template.pdf'"))
                    .toString()
                    .contains(QStringLiteral("ДОВЕРЕННОСТЬ")));
        for (const char *name : {"filled-word.docx", "filled-lo.docx", "filled-lo.odt"})
            QVERIFY2(QFile::exists(path(QString::fromUtf8(name))), name);
    }
};

QTEST_GUILESS_MAIN(TestDbToolRealFiles)
#include "test_dbtoolrealfiles.moc"
