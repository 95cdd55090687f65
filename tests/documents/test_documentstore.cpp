// The documents of a case in the database, on a file and on a real
// PostgreSQL 15 server the test starts: stored in parts and read back whole,
// cancelled or cut short without a trace, a damaged one refused, renames and
// deletes in the history, and copies between the engines carrying them.
#include "data/changelog.h"
#include "data/database.h"
#include "data/documentbin.h"
#include "data/documentstore.h"
#include "data/transfer.h"
#include "data/upgrade.h"
#include "support/patterndevice.h"
#include "support/pgserver.h"
#include "support/testdb.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vd;
using namespace vd::documents;

namespace {

// Several tests store under this case in the two shared databases, so documents left by earlier
// rows may already be there. Where the number of a case's documents matters, a test builds its own
// GUID or uses a fresh database; the one-byte row of roundTrip is the exception explained there.
const QString kCase = QStringLiteral("{CASE-1}");

// Appends the pieces in the order readDocument hands them over, so the result equals the stored
// file only if the parts come back in sequence. An exception from readDocument passes through to
// the calling test.
QByteArray readAll(Database &db, const QString &guid) {
    QByteArray out;
    readDocument(db, guid, [&](const char *data, qint64 n) { out.append(data, qsizetype(n)); });
    return out;
}

QByteArray patternBytes(qint64 size, quint32 seed) {
    vdtest::PatternDevice d(size, seed);
    return d.readAll();
}

// The table name is pasted into the SQL because a table name cannot be bound as a parameter, so
// pass literals here, not outside text. The count covers the whole table, whichever case the rows
// belong to.
qint64 rows(Database &db, const char *table) {
    return db.scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toLongLong();
}

} // namespace

// Runs most checks twice, once on an SQLite file and once on a PostgreSQL database, by a "server"
// column in the data functions. Both databases are made once in initTestCase and keep their
// contents from row to row. A test must therefore tolerate what earlier ones stored: it uses its
// own case GUID, or compares row counts before and after. The copy and upgrade tests change whole
// databases and so make their own. Qt Test calls the slots in the order they are declared, which
// roundTrip depends on.
class TestDocumentStore : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    // Holds the file database for the whole run; open() needs its path for each "file" row.
    std::unique_ptr<vdtest::TempDb> m_file;
    QString m_uri;
    // Raised before use, so the first database made for copying is named "copy1" and a further one
    // would get a name not yet taken on the same server.
    int m_databases = 0;

    // The database of a row: a file, or a server database.
    std::unique_ptr<Database> open(bool server) {
        // Each call makes a new connection to the same stored data, so a transaction or other
        // connection state cannot leak from one row into the next, while the documents themselves
        // stay.
        auto db = std::make_unique<Database>();
        db->open(server ? m_uri : m_file->path());
        return db;
    }

private slots:
    // Runs once before the tests. If the server did not start, QVERIFY2 fails here and Qt Test
    // skips the test functions, so the later code may take m_server, m_uri and m_file as set.
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
        m_uri = m_server->createPracticeDatabase(QStringLiteral("docs"));
        m_file = std::make_unique<vdtest::TempDb>();
    }

    // Sizes around the part boundary and an empty file come back byte for
    // byte, with their size and SHA-256 listed under the case.
    void roundTrip_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<qint64>("size");
        for (const bool server : {false, true}) {
            const char *engine = server ? "server" : "file";
            // The four sizes pin down the rounding up in the expected number of parts, (size +
            // part - 1) / part: an empty file gives 0 rows, one byte gives 1, exactly one part
            // still gives 1, and two and a half parts give 3.
            QTest::addRow("%s, empty", engine) << server << qint64(0);
            QTest::addRow("%s, one byte", engine) << server << qint64(1);
            QTest::addRow("%s, exactly one part", engine) << server << kDocumentPartBytes;
            QTest::addRow("%s, two and a half parts", engine) << server << (kDocumentPartBytes * 5 / 2);
        }
    }
    // Stores one content, then checks it from three sides: the listing of its case, the bytes read
    // back, and the number of part rows in the table. The expected hash is computed here from the
    // original bytes, not taken from the store.
    void roundTrip() {
        QFETCH(bool, server);
        QFETCH(qint64, size);
        auto db = open(server);
        const QByteArray content = patternBytes(size, quint32(size));
        QBuffer in;
        // QBuffer ignores setData while it is open, so the content has to be set before open().
        in.setData(content);
        in.open(QIODevice::ReadOnly);
        // A case per size keeps the list below at one entry, for example "{CASE-0}" for the empty
        // file. For one byte the result is "{CASE-1}", the same as kCase, so this test has to stay
        // ahead of those that leave documents under kCase.
        const QString caseGuid = QStringLiteral("{CASE-%1}").arg(size);
        // The name mixes Cyrillic, a blank, an ampersand and angle brackets; it has to come back
        // unchanged, neither escaped nor converted.
        const QString guid = addDocument(*db, {caseGuid, QStringLiteral("Иск & <приложения>.pdf"), {}}, in, size);
        const auto list = listDocuments(*db, caseGuid);
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].guid, guid);
        QCOMPARE(list[0].fileName, QStringLiteral("Иск & <приложения>.pdf"));
        QCOMPARE(list[0].size, size);
        QCOMPARE(list[0].sha256,
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        QVERIFY(list[0].addedAt.isValid());
        QVERIFY(readAll(*db, guid) == content);
        // The parts never exceed their size, so no value nears SQLite's limit.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from document_part where \"Document\" = ?"), {guid})
                     .toLongLong(),
                 (size + kDocumentPartBytes - 1) / kDocumentPartBytes);
    }

    // A cancel from the progress, a file that ends early and one that grows
    // while it is read leave no row of the document and none of its parts.
    void failedAddLeavesNothing_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("how");
        for (const bool server : {false, true})
            for (const char *how : {"cancel", "short", "grown"})
                QTest::addRow("%s, %s", server ? "server" : "file", how) << server << QString::fromLatin1(how);
    }
    void failedAddLeavesNothing() {
        QFETCH(bool, server);
        QFETCH(QString, how);
        auto db = open(server);
        // Counts are taken first because the shared database already holds documents of other
        // tests. "Nothing left" therefore means the same counts as before, not zero.
        const qint64 documents = rows(*db, "document"), parts = rows(*db, "document_part");
        const qint64 size = kDocumentPartBytes * 3;
        std::unique_ptr<QIODevice> in;
        // What addDocument is told to expect. It matches the device in the "cancel" row, exceeds
        // what the "short" device delivers, and is lowered below the real size for "grown".
        qint64 declared = size;
        Progress progress;
        if (how == QLatin1String("cancel")) {
            in = std::make_unique<vdtest::PatternDevice>(size);
            // Returning false asks for a cancel. With three parts in all, that happens once two
            // parts are done, so work already under way has to be undone.
            progress = [](qint64 done, qint64) { return done < kDocumentPartBytes * 2; };
        } else if (how == QLatin1String("short")) {
            in = std::make_unique<vdtest::PatternDevice>(size, 1, kDocumentPartBytes + 17);
        } else {
            in = std::make_unique<vdtest::PatternDevice>(size);
            // The device still delivers the full size, 5 bytes more than declared, as if the file
            // had grown after its size was taken.
            declared = size - 5;
        }
        bool cancelled = false;
        // Both kinds of failure have to arrive as exceptions. Returning normally means the
        // document was stored, which QFAIL reports at once.
        try {
            addDocument(*db, {kCase, QStringLiteral("f.bin"), {}}, *in, declared, progress);
            QFAIL("stored");
        } catch (const Cancelled &) {
            cancelled = true;
        } catch (const Error &e) {
            // The user may be adding several files at a time, so the message has to name the one
            // that failed.
            QVERIFY2(e.message().contains(QStringLiteral("f.bin")), qPrintable(e.message()));
        }
        // Checks both directions: the cancel must arrive as Cancelled, and a short or grown file
        // must not be mistaken for one.
        QCOMPARE(cancelled, how == QLatin1String("cancel"));
        // The counts below use the same connection, which would also see its own uncommitted rows.
        // The failed add must have closed its transaction as well as removed its rows.
        QVERIFY(!db->inTransaction());
        QCOMPARE(rows(*db, "document"), documents);
        QCOMPARE(rows(*db, "document_part"), parts);
    }

    // A document whose stored bytes no longer match (a part lost, a part
    // altered) is refused when read, and saving it leaves no file behind.
    void damagedDocumentRefused_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("lose");
        for (const bool server : {false, true}) {
            QTest::addRow("%s, part lost", server ? "server" : "file") << server << true;
            QTest::addRow("%s, part altered", server ? "server" : "file") << server << false;
        }
    }
    // Stores an undamaged document of exactly two parts, changes the part table behind the store's
    // back, then expects saving to fail. Reading alone would not show whether a half-written file
    // is cleaned up, hence saveDocument.
    void damagedDocumentRefused() {
        QFETCH(bool, server);
        QFETCH(bool, lose);
        auto db = open(server);
        vdtest::PatternDevice in(kDocumentPartBytes * 2);
        const QString guid = addDocument(*db, {kCase, QStringLiteral("Решение.pdf"), {}}, in, in.bytesAvailable());
        // The two kinds of damage need different checks. A lost part makes the total too short.
        // The altered part is replaced by one of the same length, which is a full part since the
        // document is exactly two, so the size still agrees and the difference lies in the content
        // alone.
        if (lose)
            db->exec(QStringLiteral("delete from document_part where \"Document\" = ? and \"Seq\" = 1"), {guid});
        else
            db->exec(QStringLiteral("update document_part set \"Data\" = ? where \"Document\" = ? and \"Seq\" = 1"),
                     {blobParameter(*db, QByteArray(int(kDocumentPartBytes), 'x')), guid});
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.pdf"));
        try {
            saveDocument(*db, guid, target);
            QFAIL("saved");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("повреждён")), qPrintable(e.message()));
        }
        // Hidden files are counted too, so a temporary file left under a name with a leading dot
        // would also fail the test.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    // Saving writes a private file; rename and delete change only the one
    // document and are recorded in the history with the stored name.
    void saveRenameDelete_data() {
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    // Two documents with the same content sit in one case. The first is saved, renamed and
    // deleted; the second is not touched and has to be intact at the end, which shows that the
    // changes are limited to the GUID given.
    void saveRenameDelete() {
        QFETCH(bool, server);
        auto db = open(server);
        const QString caseGuid = QStringLiteral("{CASE-SRD-%1}").arg(server);
        const QByteArray content = patternBytes(kDocumentPartBytes + 3, 9);
        QBuffer in;
        in.setData(content);
        in.open(QIODevice::ReadOnly);
        const QString guid = addDocument(*db, {caseGuid, QStringLiteral("old.txt"), {}}, in, content.size());
        // The first add has read the buffer to its end. Without going back to the start the second
        // would find no bytes where content.size() are declared.
        in.seek(0);
        const QString other = addDocument(*db, {caseGuid, QStringLiteral("other.txt"), {}}, in, content.size());
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("saved.txt"));
        saveDocument(*db, guid, target);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == content);
        // Group and others must have no access at all; the owner's own bits are left out of the
        // check.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(int(saved.permissions() & others), 0);

        renameDocument(*db, guid, QStringLiteral("Новое имя.txt"));
        QCOMPARE(documentInfo(*db, guid).fileName, QStringLiteral("Новое имя.txt"));
        // Two refusals with different reasons: a name holding a path separator, and a name that
        // would turn a .txt into a .pdf.
        QVERIFY_THROWS_EXCEPTION(Error, renameDocument(*db, guid, QStringLiteral("a/b")));
        QVERIFY_THROWS_EXCEPTION(Error, renameDocument(*db, guid, QStringLiteral("Новое имя.pdf")));
        deleteDocument(*db, guid);
        QVERIFY_THROWS_EXCEPTION(Error, documentInfo(*db, guid));
        QCOMPARE(listDocuments(*db, caseGuid).size(), size_t(1));
        QVERIFY(readAll(*db, other) == content);

        // Entries come newest first: delete, rename, add. Exactly three also proves that the two
        // refused renames left no entry. "before" holds the values prior to the change, so the
        // delete shows the new name and the rename shows "old.txt".
        const auto history = changelog::historyOf(*db, QStringLiteral("document"), guid);
        QCOMPARE(history.size(), size_t(3));
        QCOMPARE(history[0].action, changelog::Action::Delete);
        QCOMPARE(history[0].before.value(QStringLiteral("FileName")).toString(), QStringLiteral("Новое имя.txt"));
        QCOMPARE(history[1].action, changelog::Action::Update);
        QCOMPARE(history[1].before.value(QStringLiteral("FileName")).toString(), QStringLiteral("old.txt"));
        QCOMPARE(history[2].action, changelog::Action::Insert);
    }

    // A rename keeps the document's kind: the suffix stays (in any case of
    // its letters), a name typed without it gets it, another one is refused.
    void renameKeepsKind_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("result"); // empty: refused
        QTest::newRow("same suffix") << "Иск.pdf"
                                     << "Иск подписанный.pdf"
                                     << "Иск подписанный.pdf";
        QTest::newRow("suffix in capitals") << "Иск.pdf"
                                            << "ИСК.PDF"
                                            << "ИСК.PDF";
        // The dot in "10.12" must not count as a suffix of another kind. The name is taken as
        // typed without one and ".pdf" is added, while "Иск.docx" in the next row is refused.
        QTest::newRow("suffix left out") << "Иск.pdf"
                                         << "Иск от 10.12"
                                         << "Иск от 10.12.pdf";
        QTest::newRow("another kind") << "Иск.pdf"
                                      << "Иск.docx"
                                      << "";
        QTest::newRow("text to pdf") << "Заметки.txt"
                                     << "Заметки.pdf"
                                     << "";
        // With no suffix on the current name there is no kind to keep, so the wanted name passes
        // as it is.
        QTest::newRow("no suffix before") << "README"
                                          << "Прочти.txt"
                                          << "Прочти.txt";
        QTest::newRow("blanks trimmed") << "Акт.odt"
                                        << "  Акт сверки.odt "
                                        << "Акт сверки.odt";
    }
    // Calls keptKindName directly, without a database. An empty expected result stands for a
    // refusal, which has to be an Error and not an empty name.
    void renameKeepsKind() {
        QFETCH(QString, current);
        QFETCH(QString, wanted);
        QFETCH(QString, result);
        if (result.isEmpty())
            QVERIFY_THROWS_EXCEPTION(Error, keptKindName(current, wanted));
        else
            QCOMPARE(keptKindName(current, wanted), result);
    }

    // Deleting moves a document into the case's bin with its content; it
    // comes back from there whole, or goes for good when the bin is
    // emptied, its versions with it. A new version keeps the content it
    // replaces; restoring an earlier one keeps the current in turn. Every
    // step is in the document's history.
    void binAndVersions_data() {
        QTest::addColumn<bool>("server");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    // Follows one document through its life in a fixed order: add, new version, earlier version
    // restored, delete, back from the bin, delete, bin emptied. Each step builds on the one
    // before, and the history at the end lists them, so a step added here changes the expected
    // list too.
    void binAndVersions() {
        QFETCH(bool, server);
        auto db = open(server);
        const QString caseGuid = QStringLiteral("{CASE-BIN-%1}").arg(server);
        // The contents differ in length as well as in bytes, one part plus 5 against 300, so the
        // size of a listed version tells which content it holds.
        const QByteArray first = patternBytes(kDocumentPartBytes + 5, 1);
        const QByteArray second = patternBytes(300, 2);
        QBuffer in;
        in.setData(first);
        in.open(QIODevice::ReadOnly);
        const QString guid =
            addDocument(*db, {caseGuid, QStringLiteral("Иск.docx"), QStringLiteral("первый")}, in, first.size());
        QTemporaryDir dir;
        const QString edited = dir.filePath(QStringLiteral("edited.docx"));
        {
            // The inner block closes the file, which flushes it to disk before storeNewVersion
            // reads it by its path.
            QFile f(edited);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(second);
        }
        storeNewVersion(*db, guid, edited, QStringLiteral("второй"));
        QVERIFY(readAll(*db, guid) == second);
        QCOMPARE(documentInfo(*db, guid).fileName, QStringLiteral("Иск.docx"));
        std::vector<DocumentVersion> versions = listVersions(*db, guid);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions[0].size, qint64(first.size()));
        // The restored version leaves the list and the content it displaces takes its place. The
        // list therefore stays at one entry, and its size changes from first.size() to 300.
        restoreVersion(*db, versions[0].guid);
        QVERIFY(readAll(*db, guid) == first);
        versions = listVersions(*db, guid);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions[0].size, qint64(second.size()));
        // The text kept for search has to follow the content: after the restore it is again the
        // one stored with the first bytes.
        QCOMPARE(db->scalar(QStringLiteral("select \"Text\" from document where \"GUID\" = ?"), {guid}).toString(),
                 QStringLiteral("первый"));

        deleteDocument(*db, guid);
        QVERIFY(listDocuments(*db, caseGuid).empty());
        std::vector<DeletedDocument> bin = listDeleted(*db, caseGuid);
        QCOMPARE(bin.size(), size_t(1));
        QCOMPARE(bin[0].info.fileName, QStringLiteral("Иск.docx"));
        QVERIFY(bin[0].deletedAt.isValid());
        restoreDeleted(*db, guid);
        QVERIFY(listDeleted(*db, caseGuid).empty());
        QVERIFY(readAll(*db, guid) == first);
        QCOMPARE(listVersions(*db, guid).size(), size_t(1));
        // The document is no longer in the bin, so a second restore has to fail rather than insert
        // it again.
        QVERIFY_THROWS_EXCEPTION(Error, restoreDeleted(*db, guid));

        deleteDocument(*db, guid);
        // The result counts documents, not versions: one document with one version gives 1.
        QCOMPARE(emptyBin(*db, caseGuid), 1);
        QVERIFY(listDeleted(*db, caseGuid).empty());
        // The whole table can be compared with zero because no other test stores versions in these
        // shared databases.
        QCOMPARE(rows(*db, "document_version"), qint64(0));
        // A version's parts lie in the same table under the version's own GUID, so both GUIDs are
        // looked up.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from document_part where \"Document\" in (?, ?)"),
                            {guid, versions[0].guid})
                     .toLongLong(),
                 qint64(0));

        // Newest first, so read the expected list from its end: add, new version, version
        // restored, delete, back from the bin (an Insert), delete. Emptying the bin adds no entry
        // to the document's own history.
        QList<int> actions;
        for (const auto &change : changelog::historyOf(*db, QStringLiteral("document"), guid))
            actions << int(change.action);
        using A = changelog::Action;
        QCOMPARE(actions, (QList<int>{int(A::Delete), int(A::Insert), int(A::Delete), int(A::Update), int(A::Update),
                                      int(A::Insert)}));
    }

    // Copies between a file and a server carry the documents (their parts
    // one by one) and the templates, byte for byte both ways.
    void copyCarriesDocuments() {
        vdtest::TempDb source;
        Database from;
        from.open(source.path());
        const QByteArray content = patternBytes(kDocumentPartBytes * 2 + 100, 4);
        QBuffer in;
        in.setData(content);
        in.open(QIODevice::ReadOnly);
        const QString guid = addDocument(from, {kCase, QStringLiteral("Договор.docx"), {}}, in, content.size());
        static const char raw[] = "PK\x03\x04 any bytes \0 with a zero";
        // The array has a zero byte in the middle, so the length comes from sizeof, less the
        // closing zero. Taken as a C string, the content would end at the inner zero and the test
        // would not cover it.
        const QByteArray templ(raw, sizeof raw - 1);
        const QString t = addTemplate(from, QStringLiteral("Шаблон"), QStringLiteral("Шаблон.docx"), templ);

        const QString uri = m_server->createDatabase(QStringLiteral("copy%1").arg(++m_databases));
        Database server;
        server.open(uri);
        copyDatabase(from, server, true);
        QVERIFY(readAll(server, guid) == content);
        QVERIFY(templateContent(server, t) == templ);

        QTemporaryDir dir;
        Database back;
        back.create(dir.filePath(QStringLiteral("back.db")));
        // Copies from the server and not from the first file, so the bytes checked next have
        // passed through both engines.
        copyDatabase(server, back, true);
        QVERIFY(readAll(back, guid) == content);
        QVERIFY(templateContent(back, t) == templ);
        QCOMPARE(listDocuments(back, kCase).size(), size_t(1));
    }

    // The upgrade adds the tables to a database made before them, once.
    void upgradeAddsTables() {
        vdtest::TempDb file;
        Database db;
        db.open(file.path());
        // Dropping the five tables puts a current database into the state it had before documents
        // existed, without keeping an old file for the test.
        db.exec(QStringLiteral("drop table document"));
        db.exec(QStringLiteral("drop table document_part"));
        db.exec(QStringLiteral("drop table document_template"));
        db.exec(QStringLiteral("drop table document_deleted"));
        db.exec(QStringLiteral("drop table document_version"));
        // Without the tables, requireTables throws while listing a case's documents simply gives
        // none, so a view of such a database can still open.
        QVERIFY(!available(db));
        QVERIFY_THROWS_EXCEPTION(Error, requireTables(db));
        QVERIFY(listDocuments(db, kCase).empty());
        // The search index then gains the documents too.
        QCOMPARE(upgradeDatabase(db),
                 (QStringList{QStringLiteral("documents and templates (tables document, document_part, "
                                             "document_template)"),
                              QStringLiteral("search index of documents (names and text)"),
                              QStringLiteral("documents' recycle bin and versions (tables document_deleted, "
                                             "document_version)")}));
        QVERIFY(available(db));
        // A second run has nothing to do and names no step, so the upgrade may be run again on a
        // database already brought up to date.
        QVERIFY(upgradeDatabase(db).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDocumentStore)
#include "test_documentstore.moc"
