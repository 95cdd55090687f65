// The search box on a server database reaches the server with the password
// the program asked for and keeps in memory, when no password file has one.
#include "data/database.h"
#include "data/seed.h"
#include "search/core/searchindex.h"
#include "search/searchbox.h"
#include "search/searchresultsmodel.h"
#include "searchcases.h"
#include "support/pgserver.h"

#include <QtTest>

using namespace vd;

class TestSearchBoxServer : public QObject {
    Q_OBJECT
private slots:
    void usesThePasswordKeptInMemory();
};

void TestSearchBoxServer::usesThePasswordKeptInMemory() {
    vdtest::PgServer server;
    QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
    const QString uri = server.createDatabase(QStringLiteral("box"));
    {
        Database db;
        db.open(uri);
        db.exec(QStringLiteral("BEGIN"));
        seed::createSchema(db);
        search::createIndex(db);
        vdtest::search::arrange(db);
        db.exec(QStringLiteral("COMMIT"));
    }
    // From here on no password file: only the password handed over works.
    const QByteArray passFile = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", QFile::encodeName(QDir::temp().filePath(QStringLiteral("vd-no-such-passfile"))));
    const auto restore = qScopeGuard([&] { qputenv("PGPASSFILE", passFile); });

    QString password;
    SearchBox box;
    box.setPathSource([&] { return uri; });
    box.setPasswordSource([&] { return password; });
    auto search = [&] {
        QSignalSpy shown(&box, &SearchBox::resultsShown);
        box.setText(QStringLiteral("мария"));
        box.searchNow();
        QVERIFY(shown.wait(20000));
    };

    search();
    QCOMPARE(box.resultsModel()->results().hits.size(), size_t(0));
    QVERIFY(!box.toolTip().isEmpty());

    password = vdtest::PgServer::password();
    box.setText(QString());
    search();
    QVERIFY(!box.resultsModel()->results().hits.empty());
}

QTEST_MAIN(TestSearchBoxServer)
#include "test_searchboxserver.moc"
