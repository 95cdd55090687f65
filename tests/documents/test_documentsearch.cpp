// Documents found by the search, on a file and on a real PostgreSQL 15 server
// the test starts: by their names and by the words inside a .docx, an .odt
// and a PDF, each line naming the case; renamed and deleted documents
// followed by the index; documents stored before the index knew them
// indexed by the upgrade; a person of the practice finding them on the
// server under their own role.
#include "data/database.h"
#include "data/documentstore.h"
#include "data/people.h"
#include "data/upgrade.h"
#include "documents/core/documentfiles.h"
#include "documents/core/officefile.h"
#include "search/core/searcher.h"
#include "search/core/searchkinds.h"
#include "support/pgserver.h"
#include "support/testdb.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

using namespace vd;

namespace {

// practice() stores the case under this GUID and foundDocuments() expects hits to open it, so both
// must use the same value.
const QString kCase = QStringLiteral("{CASE-7}");

// A file of the case: its name and bytes (written into the test's folder).
struct CaseFile {
    // Names the file on disk and keys the GUID map filled by practice(), so two entries with one
    // name would overwrite each other.
    QString name;
    QByteArray bytes;
};

// Builds a package with a single paragraph. The text goes into the XML unescaped, so it must not
// contain characters such as & or <.
QByteArray odt(const QString &paragraph) {
    const QByteArray ns = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"";
    // The mimetype entry comes first, where the OpenDocument package format wants it.
    return documents::makeContainer(
        {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
         {QStringLiteral("content.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " + ns +
                                             "><office:body><office:text><text:p>" + paragraph.toUtf8() +
                                             "</text:p></office:text></office:body></office:document-content>"},
         {QStringLiteral("styles.xml"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles " + ns + "/>"}});
}

// Draws one page per string into a temporary file and returns its bytes, or an empty array if the
// file cannot be read back. The folder goes away on return, so the bytes are the sole result.
QByteArray pdf(const QStringList &pages) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pdf"));
    {
        // The painter is declared after the writer and so is destroyed first. Leaving this block
        // ends the painting and completes the PDF before it is read below.
        QPdfWriter w(path);
        QPainter p(&w);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The writer already has its first page when painting begins, so a new one is started
            // just between strings; two strings give two pages.
            if (i > 0)
                w.newPage();
            p.drawText(400, 800, pages[i]);
        }
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Built on the first call, not at program start: pdf() needs fonts, and these need the application
// object that QTEST_MAIN creates before the tests run.
const std::vector<CaseFile> &caseFiles() {
    static const std::vector<CaseFile> files{
        {QStringLiteral("Договор оказания услуг.docx"),
         documents::makeDocx(QStringLiteral("Приложение"), {QStringLiteral("Арендатор возвращает помещение")})},
        {QStringLiteral("Ходатайство.odt"), odt(QStringLiteral("Прошу ознакомиться с материалами дела"))},
        {QStringLiteral("Решение.pdf"), pdf({QStringLiteral("Решение суда"), QStringLiteral("Взыскать неустойку")})},
        // A plain file has no text taken: its words are not searched.
        {QStringLiteral("Опись вложения.txt"), "Арендатор неустойка"},
    };
    return files;
}

// "title [where]" of the documents found, sorted.
QStringList foundDocuments(Database &db, const QString &query, bool withPayments = true) {
    // Runs the query and keeps just the hits whose kind targets documents. A hit that would open
    // something other than the test case adds an extra "opens …" line, which makes the caller's
    // comparison fail.
    search::Searcher s(db);
    QStringList out;
    for (const search::Hit &h : s.search(query, 25, withPayments).hits) {
        // A kind that kindById() does not know gives null and is skipped, as are hits on the case
        // itself and other records.
        const search::SearchKind *k = search::kindById(h.kind);
        if (k && k->target == search::Target::Documents) {
            out << QStringLiteral("%1 [%2]").arg(h.title, h.where.join(QLatin1Char(',')));
            // Opened as the case's documents.
            if (h.openGuid != kCase)
                out << QStringLiteral("opens ") + h.openGuid;
        }
    }
    // Sorting takes the ranking out of the comparison. Duplicates stay, so a document found twice
    // would still show up as a failure.
    out.sort();
    return out;
}

// The expected form of a hit: line("Решение.pdf", "Текст") gives "Решение.pdf — дело Ю-7 [Текст]".
// The number Ю-7 is the NumJobLayer that practice() inserts, so the two must change together.
QString line(const char *name, const char *where) {
    return QStringLiteral("%1 — дело Ю-7 [%2]").arg(QString::fromUtf8(name), QString::fromUtf8(where));
}

} // namespace

// Queries and the person test share two databases made once in initTestCase(); tests that edit,
// upgrade or add documents call practice() for a database of their own, so the order of tests does
// not matter.
class TestDocumentSearch : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    QTemporaryDir m_dir;
    // practice() returns a mere path, so the TempDb objects behind the paths are held here for as
    // long as the test object lives.
    std::vector<std::unique_ptr<vdtest::TempDb>> m_files;
    // Numbers the server databases, docsearch1, docsearch2 and so on, because names must not
    // repeat within one server.
    int m_databases = 0;

    // A database made as the tool makes it, with the case and its files
    // added as the documents panel adds them; returns its path or URI and
    // the documents' GUIDs by name.
    QString practice(bool server, std::map<QString, QString> *guids = nullptr) {
        QString where;
        if (server) {
            where = m_server->createPracticeDatabase(QStringLiteral("docsearch%1").arg(++m_databases));
        } else {
            m_files.push_back(std::make_unique<vdtest::TempDb>());
            where = m_files.back()->path();
        }
        Database db;
        db.open(where);
        // Ю-7 becomes part of every document title that line() expects.
        db.exec(QStringLiteral("INSERT INTO \"job_ex\" (\"GUID\", \"NumJobLayer\", \"NumJob\") VALUES (?, ?, ?)"),
                {kCase, QStringLiteral("Ю-7"), QStringLiteral("А40-1/2026")});
        for (const CaseFile &f : caseFiles()) {
            const QString path = m_dir.filePath(f.name);
            // A short write counts as a failure too. The QVERIFY macros return without a value and
            // cannot be used in a function returning QString, hence qFatal, which ends the whole
            // run.
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size())
                qFatal("cannot write %s", qPrintable(path));
            // Closing flushes the buffered bytes; addCaseFile() reads the file by its path and
            // could otherwise find it incomplete.
            out.close();
            const QString guid = documents::addCaseFile(db, kCase, path);
            if (guids)
                (*guids)[f.name] = guid;
        }
        return where;
    }

    QString m_fileDb, m_serverDb;

private slots:
    // A failure here stops the whole class, the rows on a file included, since Qt Test runs no
    // test function after a failed initTestCase().
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
        m_fileDb = practice(false);
        m_serverDb = practice(true);
    }

    void searches_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        struct Row {
            const char *name, *query;
            QStringList expected;
        };
        const QString contract = line("Договор оказания услуг.docx", "Имя файла");
        // Ten queries, run on a file and on the server, make twenty rows. "неустойка" finds
        // nothing although the .txt holds that very word, and the PDF's "неустойку" has another
        // ending. "арендатор материалами" finds nothing because its words lie in two documents,
        // and one document must match them all.
        const Row rows[] = {
            {"by name", "договор", {contract}},
            {"by the name's word beginnings, any order",
             "усл оказ",
             {line("Договор оказания услуг.docx", "Имя файла")}},
            {"a word in a .docx body", "арендатор", {line("Договор оказания услуг.docx", "Текст")}},
            {"name and body together", "договор помещение", {line("Договор оказания услуг.docx", "Имя файла,Текст")}},
            {"a word in an .odt", "материалами", {line("Ходатайство.odt", "Текст")}},
            {"a word on a PDF's second page", "неустойку", {line("Решение.pdf", "Текст")}},
            {"a PDF by name and text", "решение", {line("Решение.pdf", "Имя файла,Текст")}},
            {"a plain file by its name only", "опись", {line("Опись вложения.txt", "Имя файла")}},
            {"a plain file's content is not searched", "неустойка", {}},
            {"words of two documents", "арендатор материалами", {}},
        };
        for (const bool server : {false, true})
            for (const Row &r : rows)
                QTest::addRow("%s, %s", server ? "server" : "file", r.name)
                    << server << QString::fromUtf8(r.query) << r.expected;
    }
    void searches() {
        QFETCH(bool, server);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Database db;
        db.open(server ? m_serverDb : m_fileDb);
        // foundDocuments() returns sorted lines, so the expected ones are put in the same order.
        expected.sort();
        QCOMPARE(foundDocuments(db, query), expected);
    }

    // Renaming and deleting a document change what the index finds.
    void indexFollowsEdits_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        for (const bool server : {false, true}) {
            const char *e = server ? "server" : "file";
            QTest::addRow("%s, renamed: the new name", e)
                << server << QStringLiteral("rename") << QStringLiteral("соглашение")
                << QStringList{line("Соглашение.docx", "Имя файла")};
            // The word "договор" occurs in the old name alone, not in the body, so any hit here
            // would come from a stale index row.
            QTest::addRow("%s, renamed: the old name", e)
                << server << QStringLiteral("rename") << QStringLiteral("договор") << QStringList{};
            QTest::addRow("%s, renamed: the text stays", e)
                << server << QStringLiteral("rename") << QStringLiteral("арендатор")
                << QStringList{line("Соглашение.docx", "Текст")};
            QTest::addRow("%s, deleted: by name", e)
                << server << QStringLiteral("delete") << QStringLiteral("договор") << QStringList{};
            QTest::addRow("%s, deleted: by text", e)
                << server << QStringLiteral("delete") << QStringLiteral("арендатор") << QStringList{};
        }
    }
    void indexFollowsEdits() {
        // Edits a fresh database for each row, so that a rename or deletion cannot affect another
        // row or the shared databases.
        QFETCH(bool, server);
        QFETCH(QString, edit);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        std::map<QString, QString> guids;
        Database db;
        db.open(practice(server, &guids));
        const QString guid = guids.at(QStringLiteral("Договор оказания услуг.docx"));
        // Any edit value other than "rename" deletes the document.
        if (edit == QLatin1String("rename"))
            documents::renameDocument(db, guid, QStringLiteral("Соглашение.docx"));
        else
            documents::deleteDocument(db, guid);
        QCOMPARE(foundDocuments(db, query), expected);
    }

    // Documents stored while the index did not know them (a database of the
    // version that added documents) are indexed by the upgrade.
    void upgradeIndexesStoredDocuments_data() {
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void upgradeIndexesStoredDocuments() {
        QFETCH(bool, server);
        Database db;
        db.open(practice(server));
        // Brings the database back to a state without the document index: first what keeps the
        // index up to date is dropped, then the rows already written are removed.
        if (server) {
            // CASCADE also drops the triggers that call the function; without it PostgreSQL
            // refuses to drop a function still in use.
            db.exec(QStringLiteral("DROP FUNCTION \"search_documents\"() CASCADE"));
            db.exec(QStringLiteral("DELETE FROM \"search_index\" WHERE \"kind\" = 7"));
        } else {
            for (const char *t : {"_ai", "_au", "_ad"})
                db.exec(QStringLiteral("DROP TRIGGER search_documents%1").arg(QLatin1String(t)));
            // The file index is cut by rowid, from the lowest one of kind 7 upwards. There is no
            // upper bound, so rows of a kind placed after it would go as well.
            db.exec(QStringLiteral("DELETE FROM search_index WHERE rowid >= ?"), {search::indexRowid(7, 0)});
        }
        // Proves that the index was really emptied; otherwise the hit after the upgrade would show
        // nothing.
        QCOMPARE(foundDocuments(db, QStringLiteral("материалами")), QStringList{});
        QVERIFY(upgradeDatabase(db).contains(QStringLiteral("search index of documents (names and text)")));
        QCOMPARE(foundDocuments(db, QStringLiteral("материалами")), QStringList{line("Ходатайство.odt", "Текст")});
        // A second upgrade has nothing left to do, so the step must recognise its own result.
        QVERIFY(upgradeDatabase(db).isEmpty());
    }

    // A text with more distinct words than a server's tsvector holds (a
    // megabyte) is still stored, and found by its beginning; a file's index
    // keeps it whole.
    void longTextIsStored_data() {
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void longTextIsStored() {
        QFETCH(bool, server);
        QStringList words;
        // The number is written in base 36 and padded to six places, from "слово000000" to
        // "слово0037qn". Equal lengths keep one word from being the beginning of another. Each
        // takes 16 bytes in UTF-8, so 150000 of them make about 2.4 MB, well over a megabyte.
        for (int i = 0; i < 150000; ++i)
            words << QStringLiteral("слово%1").arg(i, 6, 36, QLatin1Char('0'));
        Database db;
        db.open(practice(server));
        // The stored content is a single byte, so a hit can come from nothing but the text passed
        // beside it.
        QBuffer content;
        content.setData("x");
        content.open(QIODevice::ReadOnly);
        documents::addDocument(db, {kCase, QStringLiteral("Реестр.txt"), words.join(QLatin1Char(' '))}, content, 1);
        QCOMPARE(foundDocuments(db, words.first()), QStringList{line("Реестр.txt", "Текст")});
        // The last word lies beyond the part a server indexes, so it is missing there, while the
        // file's index still finds it.
        QCOMPARE(foundDocuments(db, words.last()), server ? QStringList{} : QStringList{line("Реестр.txt", "Текст")});
    }

    // On a server each person finds documents under their own role: the
    // index's rows are read through its policies.
    void personFindsDocuments_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("withPayments");
        QTest::newRow("Бухгалтер") << int(people::Role::Accountant) << true;
        QTest::newRow("Помощник") << int(people::Role::Assistant) << false;
    }
    void personFindsDocuments() {
        QFETCH(int, role);
        QFETCH(bool, withPayments);
        // Server roles belong to the whole PostgreSQL server, not to one database, so each row
        // needs a login of its own.
        const QString login = QStringLiteral("docsearch_%1").arg(role);
        const QString password = QStringLiteral("пароль-%1").arg(role);
        {
            // The administrator's connection is confined to this block; the search below goes
            // through the person's own.
            Database admin;
            admin.open(m_serverDb);
            people::Person p;
            p.login = login;
            p.fullName = login;
            p.role = people::Role(role);
            people::add(admin, p, password);
        }
        // The path of the URI is "/name", and mid(1) drops the slash.
        const QString dbName = QUrl(m_serverDb).path().mid(1);
        Database db;
        // Set before open(), because the address built below carries the login but no password.
        db.setPassword(password);
        db.open(QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(login).arg(m_server->port()).arg(dbName));
        QCOMPARE(foundDocuments(db, QStringLiteral("неустойку"), withPayments),
                 QStringList{line("Решение.pdf", "Текст")});
    }
};

// Creates the application object that drawing text in pdf() depends on.
QTEST_MAIN(TestDocumentSearch)
#include "test_documentsearch.moc"
