// vendrake-db's restore and its copy into an empty server database, run as
// a program against files and a real PostgreSQL 15 server the test starts.
#include "backup/core/backupcopy.h"
#include "backup/core/serverdump.h"
#include "data/database.h"
#include "data/transfer.h"
#include "support/pgserver.h"
#include "support/testdb.h"
#include "support/toolrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vd;

namespace {

using vdtest::runTool;
using vdtest::ToolRun;

// A file that is missing or cannot be opened reads as an empty array.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens a connection of its own for each call and drops it on return, so the answer is what the
// tool left stored and no handle stays on the database. It takes a file path or a server URI
// alike.
qint64 count(const QString &database, const QString &sql) {
    Database db;
    db.open(database);
    return db.scalar(sql).toLongLong();
}

} // namespace

// One server serves the whole run, while the databases on it are made afresh for each data row, so
// a row never meets the tables of another.
class TestDbToolServer : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    int m_databases = 0;

    // The counter goes up before use: the first database is tool1, the next tool2. Names must
    // differ because they all live on the same server.
    QString name() { return QStringLiteral("tool%1").arg(++m_databases); }

private slots:
    // Qt Test calls this once before the other slots, and a failure here keeps them from running
    // against a server that did not start.
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
    }

    // `copy FILE URI` into a database made with createdb makes the tables as
    // create does (the history and the search index too) and copies every
    // row; a database holding some of the tables is refused in one Russian
    // line, never the server's own message.
    void copyIntoServerDatabaseWithoutTables_data() {
        QTest::addColumn<bool>("someTables");
        QTest::newRow("empty, made with createdb") << false;
        QTest::newRow("holds some of the tables") << true;
    }
    // Both rows start from the same demo file; only the state of the target differs. The refused
    // row ends at the early return, and the rest checks a full copy.
    void copyIntoServerDatabaseWithoutTables() {
        QFETCH(bool, someTables);
        vdtest::TempDb file(vdtest::TempDb::Demo);
        const QString uri = m_server->createDatabase(name());
        if (someTables) {
            Database db;
            db.open(uri);
            // A single table is enough to make the database neither empty nor complete.
            db.exec(QStringLiteral("create table main (\"GUID\" varchar(38) primary key)"));
        }
        {
            // A practice's own rule: the tables upgrade steps added travel too.
            Database db;
            db.open(file.path());
            db.exec(QStringLiteral("insert into deadline_rule values ('{R-1}', 'ГПК', '999', 'Своё правило', 10, "
                                   "'days', 'событие')"));
        }
        const ToolRun r = runTool({QStringLiteral("copy"), file.path(), uri});
        if (someTables) {
            // The message must point to the create command, and the word ERROR, with which
            // PostgreSQL starts its own messages, must not get through.
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
            QVERIFY2(r.err.contains(QStringLiteral("нет таблиц программы")) &&
                         r.err.contains(QStringLiteral("vendrake-db create")) &&
                         !r.err.contains(QLatin1String("ERROR")),
                     qPrintable(r.err));
            // The one table is the "main" made above, so the refusal came before any table was
            // created.
            QCOMPARE(count(uri, QStringLiteral("select count(*) from pg_tables where schemaname = 'public'")), 1);
            return;
        }
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        Database from, to;
        from.open(file.path());
        to.open(uri);
        // Compares the tallies of the two databases as a whole, so a table that lost rows on the
        // way fails here.
        QCOMPARE(tallyTables(to), tallyTables(from));
        // The column name is quoted because PostgreSQL folds unquoted names to lower case.
        QCOMPARE(to.scalar(QStringLiteral("select \"Title\" from deadline_rule")).toString(),
                 QStringLiteral("Своё правило"));
        // As create makes it: the history and the search index, filled.
        QCOMPARE(to.scalar(QStringLiteral("select count(*) from changes")).toLongLong(), 0);
        // With an empty index min(kind) is NULL, the comparison matches nothing and the count is
        // 0, so this fails unless the index was filled.
        QCOMPARE(to.scalar(QStringLiteral("select count(*) from search_index where kind = (select min(kind) from "
                                          "search_index)"))
                         .toLongLong() > 0,
                 true);
    }

    // `restore TARGET COPY` does what "Восстановить…" does: a file copy in
    // place of a file (the current one kept beside it), a dump into a server
    // database (the data before dumped beside the copy). A copy that fails
    // the checks, or of the other kind, is one line on stderr, a non-zero
    // exit, and changes nothing.
    void restore_data() {
        // "own" is a copy made from the target itself and "foreign" one of the right kind but with
        // other tables; "dump" and "file" are sound copies of the kind the target does not take.
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("copyKind");
        QTest::addColumn<QString>("expected"); // empty: restored
        QTest::newRow("file from its copy") << false << QStringLiteral("own") << QString();
        QTest::newRow("file from a foreign SQLite file")
            << false << QStringLiteral("foreign") << QStringLiteral("не является базой данных программы");
        QTest::newRow("file from a server dump") << false << QStringLiteral("dump") << QStringLiteral(".dump");
        QTest::newRow("server from its dump") << true << QStringLiteral("own") << QString();
        QTest::newRow("server from a foreign dump")
            << true << QStringLiteral("foreign") << QStringLiteral("не является копией базы данных программы");
        QTest::newRow("server from a file copy") << true << QStringLiteral("file") << QStringLiteral(".dump");
    }
    // Makes the copy first, then empties the payments of the target and runs the tool. That order
    // lets the payment count tell the outcomes apart: the old number means restored, 0 means
    // untouched.
    void restore() {
        QFETCH(bool, server);
        QFETCH(QString, copyKind);
        QFETCH(QString, expected);
        // A fixed moment, passed to the functions that make the copies, keeps them independent of
        // the clock.
        const QDateTime when(QDate(2026, 3, 4), QTime(18, 30, 5));
        QTemporaryDir folder;
        vdtest::TempDb file(vdtest::TempDb::Demo);
        // The demo file is made for server rows too, as the "file" kind takes its copy from it.
        const QString target = server ? m_server->createPracticeDatabase(name(), QDate(2026, 12, 1)) : file.path();
        QString copy;
        if (copyKind == QLatin1String("own")) {
            if (server) {
                copy = backup::dumpServer(target, {}, folder.path(), when).path;
            } else {
                Database db;
                db.open(target);
                copy = backup::copyDatabase(db, folder.path(), when).path;
            }
        } else if (copyKind == QLatin1String("foreign")) {
            if (server) {
                // A second database with nothing but a notes table gives a well-formed dump that
                // is not the program's.
                const QString other = m_server->createDatabase(name());
                Database db;
                db.open(other);
                db.exec(QStringLiteral("create table notes (t text)"));
                db.exec(QStringLiteral("insert into notes values ('x')"));
                copy = backup::dumpServer(other, {}, folder.path(), when).path;
            } else {
                // The name is the one a real copy would get, so only the contents can give the
                // file away.
                copy = folder.filePath(backup::copyFileName(when));
                Database db;
                db.create(copy);
                db.exec(QStringLiteral("create table notes (t text)"));
                db.exec(QStringLiteral("insert into notes values ('x')"));
            }
        } else if (copyKind == QLatin1String("dump")) {
            // The dump comes from a complete practice database, so its kind is the only thing
            // wrong with it for a file target.
            const QString uri = m_server->createPracticeDatabase(name(), QDate(2026, 12, 1));
            copy = backup::dumpServer(uri, {}, folder.path(), when).path;
        } else {
            Database db;
            db.open(file.path());
            copy = backup::copyDatabase(db, folder.path(), when).path;
        }
        // Must be read before the delete below, as it is the number a successful restore has to
        // bring back.
        const qint64 payments = count(target, QStringLiteral("select count(*) from main"));
        Database db;
        db.open(target);
        db.exec(QStringLiteral("delete from main"));
        // Closed before the bytes are read and the tool starts, so this connection does not hold
        // the database while it is being replaced.
        db.close();
        // Taken after the delete: these are the bytes a refusal must leave in place and a restore
        // must keep beside the new file.
        const QByteArray fileBefore = bytesOf(file.path());

        const ToolRun r = runTool({QStringLiteral("restore"), target, copy});
        const QString keptPattern = QStringLiteral("*до восстановления*");
        if (!expected.isEmpty()) {
            QCOMPARE(r.exitCode, 1);
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
            QVERIFY2(r.err.contains(expected), qPrintable(r.err));
            // Still 0, the state after the delete, so nothing of the copy was let in.
            QCOMPARE(count(target, QStringLiteral("select count(*) from main")), 0);
            if (!server)
                QCOMPARE(bytesOf(file.path()), fileBefore);
            // The data before a restore is kept beside the file or beside the copy, depending on
            // the target, so both folders are searched; a refusal must leave nothing in either.
            QCOMPARE(QDir(file.dir()).entryList({keptPattern}), QStringList());
            QCOMPARE(QDir(folder.path()).entryList({keptPattern}), QStringList());
            return;
        }
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(count(target, QStringLiteral("select count(*) from main")), payments);
        // On success the tool prints the path of the kept data to stdout; trimming takes off the
        // line end.
        const QString kept = r.out.trimmed();
        QVERIFY2(QFileInfo(kept).fileName().contains(QStringLiteral("до восстановления")), qPrintable(kept));
        if (server) {
            QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(copy).absolutePath());
            // The kept dump shows the target as it was just before the restore, with the payments
            // already deleted, so its "main" counts 0 rows.
            QCOMPARE(backup::dumpRowCounts(kept).size() > 0, true);
            for (const auto &[table, n] : backup::dumpRowCounts(kept))
                if (table == QLatin1String("main"))
                    QCOMPARE(n, 0);
        } else {
            // For a file target the kept copy equals the emptied database byte for byte.
            QCOMPARE(bytesOf(kept), fileBefore);
        }
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the slots
// to be found.
QTEST_GUILESS_MAIN(TestDbToolServer)
#include "test_dbtoolserver.moc"
