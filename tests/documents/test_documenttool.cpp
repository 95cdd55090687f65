// vendrake-db document and template, run as a program on a demo database.
#include "data/database.h"
#include "documents/core/officefile.h"
#include "support/toolrun.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace vd;
using vdtest::runTool;
using vdtest::ToolRun;

namespace {

// Gives the permission bits with setuid, setgid and sticky, and without the file type. A failed
// stat gives 0, which equals none of the expected modes, so an absent file fails the comparison
// instead of passing.
unsigned modeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file that cannot be opened reads as empty. The tests compare with content that is not empty,
// so an absent output still fails them.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held before, so rows of a test may reuse a name. The file is closed on
// return, and its bytes are on disk when a tool started afterwards opens it.
void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Each test runs the tool as a separate process and judges it by exit code, stdout, stderr and the
// files it leaves; some also open the database directly to see what was stored. The demo database
// is made once and shared, so documents added by one test are there for the next, and slots run in
// the order declared. Tests that need an undisturbed state count rows first, or work on a copy.
// Files live in one temporary directory that is removed with the object.
class TestDocumentTool : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_db;
    QString m_number; // a case number of the demo practice

    // Names are read as UTF-8, so literals in Cyrillic work as file names.
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

private slots:
    void initTestCase() {
        m_db = path("demo.db");
        // The tool itself builds the demo practice; if that fails, Qt Test runs none of the tests
        // that depend on it.
        const ToolRun r = runTool({QStringLiteral("create"), m_db, QStringLiteral("--demo")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        Database db;
        db.open(m_db);
        // Ordering makes the choice the same on each run: the lowest case number as the database
        // sorts it.
        m_number = db.scalar(QStringLiteral("select NumJobLayer from job_ex order by NumJobLayer")).toString();
        QVERIFY(!m_number.isEmpty());
    }

    // Files added to a case are listed with their size and come back byte
    // for byte; a docx's text is kept for search.
    void addListGet() {
        // Three mebibytes and 11 bytes, so the size is not a round number. In the pattern, i * 7
        // alone would repeat the same 256 bytes; the shifted term changes them every 2048. Byte 0
        // is 0 and byte 2048 is 1, so neighbouring blocks that were swapped or doubled would show
        // up in the comparison.
        QByteArray big(3 * 1024 * 1024 + 11, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 + (i >> 11));
        write(path("Скан паспорта.bin"), big);
        write(path("Иск.docx"),
              documents::makeDocx(QStringLiteral("ИСКОВОЕ ЗАЯВЛЕНИЕ"), {QStringLiteral("о взыскании неустойки")}));
        ToolRun r = runTool({QStringLiteral("document"), QStringLiteral("add"), m_db, QStringLiteral("--case"),
                             m_number, path("Скан паспорта.bin"), path("Иск.docx")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // One call takes both files and prints one line for each.
        QCOMPARE(r.out.count(QLatin1Char('\n')), 2);

        r = runTool({QStringLiteral("document"), QStringLiteral("list"), m_db, QStringLiteral("--case"), m_number});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
        // Two lines means the case had no documents before this test. A test that adds to the same
        // case, as outputsRefused does, has to come after it.
        QCOMPARE(lines.size(), 2);
        // Fields are separated by tabs: GUID, name, size in bytes, time added. The scan was given
        // first on the command line but is expected on the second line, so the listing does not
        // follow the order of adding.
        const QStringList scan = lines[1].split(QLatin1Char('\t'));
        QCOMPARE(scan.size(), 4);
        QCOMPARE(scan[1], QStringLiteral("Скан паспорта.bin"));
        QCOMPARE(scan[2], QString::number(big.size()));
        QVERIFY(QDateTime::fromString(scan[3], QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());

        r = runTool({QStringLiteral("document"), QStringLiteral("get"), m_db, scan[0], path("back.bin")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(bytesOf(path("back.bin")) == big);

        // The output of the tool does not show the extracted text, so it is read from the table:
        // the heading and the paragraph, joined by a line break.
        Database db;
        db.open(m_db);
        QCOMPARE(db.scalar(QStringLiteral("select Text from document where FileName = 'Иск.docx'")).toString(),
                 QStringLiteral("ИСКОВОЕ ЗАЯВЛЕНИЕ\nо взыскании неустойки"));
    }

    // Each failure is one line on stderr with exit 1, and nothing is stored;
    // a wrong command line exits 2.
    void failures_data() {
        // DB, CASE, FILE and OUT in the arguments are placeholders that failures() replaces with
        // real paths and the case number.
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
        // FILE is the damaged template here too, yet the message has to be about the case: an
        // unknown case is reported ahead of the damage. The next row names a real case and gets
        // the message about the file.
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
        // Begins like a zip archive, which a docx is, but nothing usable follows. A check of the
        // first bytes alone would let it through.
        write(path("damaged.docx"), "PK\x03\x04 not really");
        args.replaceInStrings(QStringLiteral("DB"), m_db);
        // The replacement respects the case of letters, so the option "--case" stays as it is.
        args.replaceInStrings(QStringLiteral("CASE"), m_number);
        args.replaceInStrings(QStringLiteral("FILE"), path("damaged.docx"));
        args.replaceInStrings(QStringLiteral("OUT"), path("failed.out"));
        Database db;
        db.open(m_db);
        // Earlier tests have left documents in the database, so the count is compared with itself
        // and not with zero.
        const qint64 before = db.scalar(QStringLiteral("select count(*) from document")).toLongLong();
        const ToolRun r = runTool(args);
        QCOMPARE(r.exitCode, code);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // The one-line rule holds for failures of the work itself, exit 1. The usage text printed
        // with exit 2 may be longer.
        if (code == 1)
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY(!QFile::exists(path("failed.out")));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from document")).toLongLong(), before);
    }

    // A template file, or one the demo practice keeps in the database by
    // name, filled for a case; unknown placeholders are named on stdout.
    void templateFill() {
        // One placeholder in the heading, two in the paragraph, and one of the three unknown, to
        // show that filling reaches both places and does not stop at a name it cannot resolve.
        write(path("t.docx"), documents::makeDocx(QStringLiteral("Дело {{Номер дела у юриста}}"),
                                                  {QStringLiteral("{{Сегодня}} {{Неизвестное}}")}));
        ToolRun r = runTool({QStringLiteral("template"), QStringLiteral("fill"), m_db, path("t.docx"),
                             QStringLiteral("--case"), m_number, path("filled.docx")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // An unknown placeholder is not a failure: the exit code is 0, stdout names it, and the
        // file keeps it in its braces where a reader will notice it.
        QCOMPARE(r.out, QStringLiteral("не заполнены: {{Неизвестное}}\n"));
        QCOMPARE(documents::officeText(bytesOf(path("filled.docx"))),
                 QStringLiteral("Дело %1\n%2 {{Неизвестное}}")
                     .arg(m_number, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));

        // The argument is now the name of a stored template and not a path; no file of that name
        // is created by the tests.
        r = runTool({QStringLiteral("template"), QStringLiteral("fill"), m_db, QStringLiteral("Доверенность"),
                     QStringLiteral("--case"), m_number, path("power.docx")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Empty output means that no placeholder was left unfilled; the check for "{{" below
        // confirms it in the document itself.
        QCOMPARE(r.out, QString());
        const QString text = documents::officeText(bytesOf(path("power.docx")));
        QVERIFY2(!text.contains(QStringLiteral("{{")) && text.contains(QStringLiteral("ДОВЕРЕННОСТЬ")),
                 qPrintable(text));
    }

    // The demo's templates read as a lawyer writes: names and courts in the
    // case the sentence needs, the code of procedure of the case's court,
    // no value left empty.
    void demoTemplatesRead_data() {
        // The numbers and phrases are tied to the contents of the demo practice. Changing its
        // cases, courts or judges means changing these rows with it.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("phrases");
        QTest::newRow("district court") << QStringLiteral("Ю-01/24")
                                        << QStringList{QStringLiteral("Судье Алексеевой Н. В."),
                                                       QStringLiteral("В Центральный районный суд г. Новоградска"),
                                                       QStringLiteral("статьи 35 ГПК РФ")};
        QTest::newRow("arbitration court")
            << QStringLiteral("Ю-02/24")
            << QStringList{QStringLiteral("Судье Громову К. А."), QStringLiteral("статьи 41 АПК РФ")};
    }
    void demoTemplatesRead() {
        QFETCH(QString, number);
        QFETCH(QStringList, phrases);
        const QString out = path("ходатайство.docx");
        // Both rows write to the same path, and the tool refuses to write over an existing file,
        // so the result of the first has to go before the second runs.
        QFile::remove(out);
        const ToolRun r = runTool({QStringLiteral("template"), QStringLiteral("fill"), m_db,
                                   QStringLiteral("Ходатайство об ознакомлении с материалами дела"),
                                   QStringLiteral("--case"), number, out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, QString());
        const QString text = documents::officeText(bytesOf(out));
        for (const QString &phrase : phrases)
            QVERIFY2(text.contains(phrase), qPrintable(text));
        // Phrases expected for both courts are checked here, those that depend on the court come
        // from the row.
        QVERIFY2(!text.contains(QStringLiteral("{{")) && text.contains(QStringLiteral("по иску ")) &&
                     text.contains(QStringLiteral("адвоката ")),
                 qPrintable(text));
    }

    // A file given by mistake keeps its mode: only a file that proved to be
    // the program's database is made private. A text, a PDF and another
    // program's SQLite file stay 0644; a database of ours left 0644 becomes
    // 0600.
    void modeOfFilesGivenByMistake_data() {
        // "kind" selects how the file is made, "code" is the exit code of listing its documents,
        // and "mode" is what the permissions must be afterwards.
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<unsigned>("mode");
        QTest::newRow("text") << QByteArray("text") << 1 << 0644u;
        QTest::newRow("pdf") << QByteArray("pdf") << 1 << 0644u;
        QTest::newRow("empty file") << QByteArray("empty") << 1 << 0644u;
        QTest::newRow("another program's database") << QByteArray("sqlite") << 1 << 0644u;
        QTest::newRow("ours") << QByteArray("ours") << 0 << 0600u;
    }
    void modeOfFilesGivenByMistake() {
        QFETCH(QByteArray, kind);
        QFETCH(int, code);
        QFETCH(unsigned, mode);
        const QString file = path("given") + QString::fromLatin1(kind);
        // QFile::copy does not replace an existing file, so anything left under this name has to
        // be removed first.
        QFile::remove(file);
        if (kind == "text")
            write(file, "Заметки по делу\n");
        else if (kind == "pdf")
            write(file, QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n").repeated(40));
        else if (kind == "empty")
            write(file, {});
        else if (kind == "ours")
            QVERIFY(QFile::copy(m_db, file));
        else {
            // Creating a table forces SQLite to write the file, so it is a genuine SQLite database
            // without the program's tables. Opening alone would not do, since SQLite creates the
            // file at the first write. It is closed before the tool opens it.
            sqlite3 *other = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "create table notes(t text)", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
        }
        // Set explicitly, because the mode would otherwise depend on the umask, and the copy of
        // our own database takes over the permissions of its source.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        // Listing is a reading command, so a change of mode comes from opening the file and not
        // from storing anything in it. The case number exists in the copy of our database, which
        // is why that row exits with 0.
        const ToolRun r =
            runTool({QStringLiteral("document"), QStringLiteral("list"), file, QStringLiteral("--case"), m_number});
        QVERIFY2(r.exitCode == code, qPrintable(r.err));
        QCOMPARE(modeOf(file), mode);
    }

    // An output file is never written over, and its name's suffix must say
    // what is written: the template's own format or .pdf (converted), the
    // document's own kind for `get`. Each refusal leaves the files as they
    // were.
    void outputsRefused_data() {
        // "args" leaves out the output file; the test appends "out" as the last argument. GUID is
        // replaced by that of a .docx added for the row.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("says");
        // In the two "over a file" rows the suffix is right and the name is taken; in the others
        // the name is free and the suffix is wrong. Each refusal therefore has a single possible
        // reason.
        QTest::newRow("fill over a file") << QStringList{"template", "fill", "DB", "Доверенность", "--case", "CASE"}
                                          << "exists.docx" << QStringLiteral("уже существует");
        QTest::newRow("get over a file") << QStringList{"document", "get", "DB", "GUID"} << "exists.docx"
                                         << QStringLiteral("уже существует");
        QTest::newRow("fill a .docx into .odt")
            << QStringList{"template", "fill", "DB", "Доверенность", "--case", "CASE"} << "x.odt"
            << QStringLiteral("должно оканчиваться на .docx");
        QTest::newRow("fill without a suffix")
            << QStringList{"template", "fill", "DB", "Доверенность", "--case", "CASE"} << "x"
            << QStringLiteral("должно оканчиваться на .docx");
        QTest::newRow("get a .docx as .pdf")
            << QStringList{"document", "get", "DB", "GUID"} << "x.pdf" << QStringLiteral("оканчиваться так же");
    }
    void outputsRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QFETCH(QString, says);
        write(path("Ходатайство.docx"), documents::makeDocx(QStringLiteral("Ходатайство"), {}));
        // Each row adds the document again, so the case gathers several of the same name. That
        // does not matter here because the row works with the GUID just printed.
        const ToolRun added = runTool({QStringLiteral("document"), QStringLiteral("add"), m_db,
                                       QStringLiteral("--case"), m_number, path("Ходатайство.docx")});
        QVERIFY2(added.exitCode == 0, qPrintable(added.err));
        // Written afresh for each row. The word is compared after the run to prove that the
        // refused command did not touch the file.
        write(path("exists.docx"), "kept");
        // A leftover under one of these names would bring the refusal for an existing file in
        // place of the one about the suffix, and would also break the check that nothing was
        // created.
        QFile::remove(path("x.odt"));
        QFile::remove(path("x.pdf"));
        QFile::remove(path("x"));
        args.replaceInStrings(QStringLiteral("DB"), m_db);
        args.replaceInStrings(QStringLiteral("CASE"), m_number);
        // The line printed for an added file begins with its GUID, so the text up to the first tab
        // is what `get` needs.
        args.replaceInStrings(QStringLiteral("GUID"), added.out.section(QLatin1Char('\t'), 0, 0));
        args << path(qPrintable(out));
        const ToolRun r = runTool(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(bytesOf(path("exists.docx")), QByteArray("kept"));
        if (out != QLatin1String("exists.docx"))
            QVERIFY(!QFile::exists(path(qPrintable(out))));
        // No partial output may stay in the directory, including one under a hidden name.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".part")),
                 QStringList());
    }

    // Asked for .pdf, fill converts the filled document with LibreOffice.
    void fillIntoPdf() {
        // Conversion needs an installed program that is not part of the build, so without it the
        // test is skipped and not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice is not installed");
        const ToolRun r =
            runTool({QStringLiteral("template"), QStringLiteral("fill"), m_db, QStringLiteral("Доверенность"),
                     QStringLiteral("--case"), m_number, path("Доверенность.pdf")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The signature at the start shows that the content was really converted, and not a docx
        // saved under another suffix.
        QVERIFY(bytesOf(path("Доверенность.pdf")).startsWith("%PDF-"));
        // A filled document holds a client's data, so the output has to be readable and writable
        // by its owner alone.
        QCOMPARE(modeOf(path("Доверенность.pdf")), 0600u);
    }

    // Templates are managed by name: a name taken is refused (in any case
    // of its letters), renamed, replaced by a new file, their placeholders
    // listed with the unknown ones marked, deleted.
    void manageTemplates() {
        // Works on a copy, because renaming, deleting and doubling templates would disturb the
        // tests that use those of the shared database.
        const QString db = path("templates.db");
        QVERIFY(QFile::copy(m_db, db));
        // Puts the database where the tool expects it, after the command and its action:
        // {"template", "list"} becomes {"template", "list", db}. The list is taken by value, so
        // the insertion stays inside the call.
        auto run = [&](QStringList args) {
            args.insert(2, db);
            return runTool(args);
        };
        write(path("Сложный.docx"),
              documents::makeDocx(QStringLiteral("{{Суд}}"), {QStringLiteral("{{Истец}} и {{Нечто}}")}));
        write(path("Другой.docx"), documents::makeDocx(QStringLiteral("Другой"), {QStringLiteral("{{Сегодня}}")}));
        ToolRun r = run({"template", "add", path("Сложный.docx"), "--name", "Шаблон сложный"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString guid = r.out.trimmed();
        // A different file under the same name in other letters, so the refusal can come from the
        // name alone. Cyrillic is used because ignoring case for ASCII letters only would not
        // catch it.
        r = run({"template", "add", path("Другой.docx"), "--name", "шаблон СЛОЖНЫЙ"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("уже есть")), qPrintable(r.err));
        r = run({"template", "fields", "Шаблон сложный"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Fields are listed in the order they appear in the document, heading first, without
        // braces. An unknown one carries a remark after a tab.
        QCOMPARE(r.out, QStringLiteral("Суд\nИстец\nНечто\tнеизвестное поле\n"));
        // The target name belongs to one of the demo's templates; renaming has to respect taken
        // names just as adding does.
        r = run({"template", "rename", "Шаблон сложный", "Доверенность"});
        QCOMPARE(r.exitCode, 1);
        r = run({"template", "rename", "Шаблон сложный", "Иск простой"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = run({"template", "replace", "Иск простой", path("Другой.docx")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Asked for by the GUID printed when the template was added: replacing the file changes
        // the content and its fields but keeps the identity.
        r = run({"template", "fields", guid});
        QCOMPARE(r.out, QStringLiteral("Сегодня\n"));
        r = run({"template", "list"});
        // After the replacement the row shows the old GUID, the new name and the name of the new
        // file.
        QVERIFY2(r.out.contains(QStringLiteral("%1\tИск простой\tДругой.docx").arg(guid)), qPrintable(r.out));
        r = run({"template", "delete", "Иск простой"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = run({"template", "fields", "Иск простой"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Нет шаблона с именем «Иск простой»")), qPrintable(r.err));
        // A database from before names were kept apart may hold two of one
        // name: using that name is refused rather than one picked.
        {
            // Written by SQL because the tool would refuse the second name. The insert names no
            // columns, so the select has to follow the table's own order and grow with it if a
            // column is added. The block closes the connection before the tool runs.
            Database d;
            d.open(db);
            d.exec(QStringLiteral("insert into document_template select '{twin}', Name, FileName, FileSize, AddedAt, "
                                  "AddedBy, Content from document_template where Name = 'Доверенность'"));
        }
        // Both templates have the same content, so a silent pick would even give the right
        // document; the refusal has to come from the name being ambiguous.
        r = run({"template", "fill", "Доверенность", "--case", m_number, path("twin.docx")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("несколько")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestDocumentTool)
#include "test_documenttool.moc"
