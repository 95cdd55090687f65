// The search on a server database this program starts for itself: the same
// searches and edits as on a file, through the server's tsvector index and
// through the plain scan of a database without it; the tool's create,
// upgrade and generate.
#include "data/seed.h"
#include "search/core/searcher.h"
#include "search/core/searchindex.h"
#include "searchcases.h"
#include "support/pgserver.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using namespace vd;
using namespace vd::search;
using vdtest::search::arrange;
using vdtest::search::found;

// One server serves the whole run. The databases in m_indexed and m_plain are made once and then
// only searched, while each test that changes rows or tables makes databases of its own, so no
// test depends on what another left behind.
class TestSearchServer : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    // Raised before each use, so the names run s1, s2, s3 and so on, and no two databases on the
    // one server share a name.
    int m_databases = 0;
    QString m_indexed, m_plain;

    // A fresh server database with the tables and the small practice.
    QString freshDatabase(bool index) {
        const QString uri = m_server->createDatabase(QStringLiteral("s%1").arg(++m_databases));
        Database db;
        db.open(uri);
        db.exec(QStringLiteral("BEGIN"));
        seed::createSchema(db);
        // The index is made before the rows, so the rows of arrange() reach it in the same way as
        // later edits, not through a first fill from full tables.
        if (index)
            createIndex(db);
        arrange(db);
        db.exec(QStringLiteral("COMMIT"));
        return uri;
    }
    // Runs the tool for up to two minutes and returns its exit code, or -1 after a crash, so a
    // comparison with 0 also catches a crash. If given, out is replaced by this run's standard
    // output followed by its error output, so a check cannot match text of an earlier run.
    int runTool(const QStringList &args, QByteArray *out = nullptr) {
        QProcess p;
        p.start(qEnvironmentVariable("VENDRAKE_BIN_DIR") + QStringLiteral("/vendrake-db"), args);
        p.waitForFinished(120000);
        if (out)
            *out = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void searches_data();
    void searches();
    void indexFollowsEdits_data();
    void indexFollowsEdits();
    void listIsCutPerKind();
    void toolMakesAndUpgradesTheIndex();
};

void TestSearchServer::initTestCase() {
    m_server = std::make_unique<vdtest::PgServer>();
    // On an error QVERIFY2 returns at once, so no database is asked of a server that did not
    // start, and Qt Test does not run the test functions.
    QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
    m_indexed = freshDatabase(true);
    m_plain = freshDatabase(false);
}

void TestSearchServer::cleanupTestCase() {
    m_server.reset();
}

void TestSearchServer::searches_data() {
    vdtest::search::addSearchRows();
}

void TestSearchServer::searches() {
    QFETCH(bool, indexed);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    Database db;
    db.open(indexed ? m_indexed : m_plain);
    Searcher s(db);
    // The searcher is given nothing but the connection, so it has to find out from the database
    // itself whether there is an index.
    QCOMPARE(s.indexed(), indexed);
    // Data rows may list the expected hits in any order, since the comparison is made on sorted
    // lists.
    expected.sort();
    QCOMPARE(found(s, query), expected);
    // found() gives only the hits, so the search is run again to see which path the results say
    // they came from.
    const Results r = s.search(query);
    QVERIFY(r.server);
    QCOMPARE(r.indexed, indexed);
    // The search leaves no transaction open behind it.
    QVERIFY(!db.inTransaction());
}

void TestSearchServer::indexFollowsEdits_data() {
    vdtest::search::addEditRows();
}

void TestSearchServer::indexFollowsEdits() {
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    Database db;
    // Each data row edits a fresh database, so the edits do not add up from row to row.
    db.open(freshDatabase(true));
    db.exec(sql, params);
    // The index itself, not only the rows read back, must hold the change.
    const QString tsquery = tsQueryExpression(parseQuery(query));
    // The query is bound as text and cast on the server. The count must equal the number of
    // expected hits, which holds only if the index has one entry for each of them and no stale
    // entry that still matches.
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT count(*) FROM \"search_index\" WHERE \"body\" @@ (?)::tsquery"), {tsquery})
            .toInt(),
        expected.size());
    Searcher s(db);
    expected.sort();
    QCOMPARE(found(s, query), expected);
}

void TestSearchServer::listIsCutPerKind() {
    for (bool indexed : {true, false}) {
        Database db;
        db.open(freshDatabase(indexed));
        vdtest::search::arrangeNamesakes(db);
        Searcher s(db);
        // The two limits pin the edge: 3 leaves something out and reports kind 1 as cut, while 4
        // holds the whole list and reports nothing.
        const Results cut = s.search(QStringLiteral("кузнецов"), 3);
        QCOMPARE(cut.hits.size(), size_t(3));
        QCOMPARE(cut.cut, std::vector<int>{1});
        if (indexed) // newest first; a scan reads the server's table order
            QCOMPARE(cut.hits.front().title, QStringLiteral("Кузнецов 3"));
        QCOMPARE(s.search(QStringLiteral("кузнецов"), 4).cut, std::vector<int>{});
    }
}

// create makes the index, upgrade adds it to a database made without it,
// generate fills it.
void TestSearchServer::toolMakesAndUpgradesTheIndex() {
    QByteArray out;
    const QString created = m_server->createDatabase(QStringLiteral("tool1"));
    QCOMPARE(runTool({QStringLiteral("create"), created, QStringLiteral("--demo")}, &out), 0);
    {
        Database db;
        db.open(created);
        QVERIFY(hasIndex(db));
        QVERIFY(!Searcher(db).search(QStringLiteral("ООО")).hits.empty());
        // Puts the database in the state of one made without the index, which the upgrade below
        // has to mend.
        dropIndex(db);
        QVERIFY(!hasIndex(db));
    }
    QCOMPARE(runTool({QStringLiteral("upgrade"), created}, &out), 0);
    QVERIFY2(out.contains("search index (table search_index)"), out.constData());
    // A second upgrade finds nothing to do and still succeeds, so running it again does no harm to
    // scripts that check the exit code.
    QCOMPARE(runTool({QStringLiteral("upgrade"), created}, &out), 0);
    QVERIFY2(out.contains("up to date"), out.constData());
    // An index of the earlier folding (letters of some scripts only) is
    // made anew: the upgrade redefines the folding and re-reads the tables.
    {
        Database db;
        db.open(created);
        db.exec(QStringLiteral("INSERT INTO \"clients\" (\"GUID\", \"NameClient\") VALUES ('{OLD}', 'Šimko')"));
        // This folding turns every character outside 0-9 and a-z into a blank: "Šimko" becomes "
        // imko" and is stored as "imko", so a search for the full name misses it.
        db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION \"vendrake_search_vector\"(body text) RETURNS tsvector "
                               "LANGUAGE sql IMMUTABLE AS $f$ SELECT to_tsvector('simple'::regconfig, "
                               "regexp_replace(lower(body), '[^0-9a-z]+', ' ', 'g')) $f$"));
        // CREATE OR REPLACE keeps the comment of the function it replaces, so the one belonging to
        // the current folding has to be removed separately.
        db.exec(QStringLiteral("COMMENT ON FUNCTION \"vendrake_search_vector\"(text) IS NULL"));
        // The insert above was indexed with the current folding. Touching the row makes the index
        // take it in again through the replaced function; without this step the search below would
        // still find it.
        db.exec(QStringLiteral("UPDATE \"clients\" SET \"Notes\" = 'x' WHERE \"GUID\" = '{OLD}'"));
        QVERIFY(!hasCurrentFolding(db));
        QVERIFY(Searcher(db).search(QStringLiteral("Šimko")).hits.empty());
    }
    QCOMPARE(runTool({QStringLiteral("upgrade"), created}, &out), 0);
    QVERIFY2(out.contains("search index folding"), out.constData());
    {
        Database db;
        db.open(created);
        QVERIFY(hasCurrentFolding(db));
        // The client was not edited after the upgrade, so one hit shows that the upgrade itself
        // read the row again, and did not enter it twice.
        QCOMPARE(Searcher(db).search(QStringLiteral("Šimko")).hits.size(), size_t(1));
    }
    {
        Database db;
        db.open(created);
        QVERIFY(hasIndex(db));
        // Entries of kind 6 stand for rows of main. Comparing two counts keeps the check
        // independent of how many rows the demo data has.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM \"search_index\" WHERE \"kind\" = 6")).toLongLong(),
                 db.scalar(QStringLiteral("SELECT count(*) FROM \"main\"")).toLongLong());
    }
    const QString generated = m_server->createDatabase(QStringLiteral("tool2"));
    QCOMPARE(
        runTool({QStringLiteral("generate"), generated, QStringLiteral("--payments"), QStringLiteral("300"),
                 QStringLiteral("--clients"), QStringLiteral("50"), QStringLiteral("--cases"), QStringLiteral("10")},
                &out),
        0);
    Database db;
    db.open(generated);
    // The index must hold one entry for each row of these six tables together, so the total is
    // compared with the sum of their counts.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM \"search_index\"")).toLongLong(),
             db.scalar(QStringLiteral("SELECT (SELECT count(*) FROM \"main\") + (SELECT count(*) FROM \"clients\") + "
                                      "(SELECT count(*) FROM \"lawyers\") + (SELECT count(*) FROM \"job_ex\") + "
                                      "(SELECT count(*) FROM \"cliens_ref_jobs\") + (SELECT count(*) FROM \"task\")"))
                 .toLongLong());
}

QTEST_GUILESS_MAIN(TestSearchServer)
#include "test_searchserver.moc"
