/*
 * Copies, checks, restores and rotates real database files on disk, and runs the command-line tool
 * on them. Each test builds its own database, nearly all with temporary folders for the copies, so
 * the tests share nothing but the copy tamper hook, which is cleared after each one. A typical
 * test takes a copy through an open connection, disturbs the copy, the database or the disk, then
 * judges the result through fresh connections, file listings and raw bytes. Failures must arrive
 * as exceptions and leave the older files as they were.
 */
#include "backup/core/backupcopy.h"
#include "backup/core/dbcheck.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/seed.h"
#include "data/sqliteengine.h"
#include "support/smalldisk.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace vd;
using namespace vd::backup;

namespace {

// A fixed moment, so that file names can be written out in the checks; tests shift it by whole
// days to get older and newer copies.
const QDateTime kWhen(QDate(2026, 3, 4), QTime(18, 30, 5));

// Overwrites a page in the middle of a file with noise: a database whose
// b-tree is broken but whose header is intact.
void damagePages(const QString &path) {
    // QVERIFY in a helper returns from the helper only: a failure is recorded, but the calling
    // test goes on.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 4096;
    // Starts at page 1, so the first 4096 bytes with the file header stay intact. Each later page
    // loses 200 bytes from its offset 8: a file of three pages is written at 4104 and 8200. A file
    // shorter than two pages is left unchanged.
    for (qint64 p = 1; p < pages; ++p) {
        f.seek(p * 4096 + 8);
        f.write(QByteArray(200, '\x5a'));
    }
}

// Counts through a connection of its own, so it sees committed rows only. The table name is joined
// into the SQL because a name cannot be bound as a parameter.
qint64 countIn(const QString &path, const QString &table) {
    Database db;
    db.open(path);
    SqliteStatement st(db.handle(), QStringLiteral("SELECT count(*) FROM ") + table);
    st.step();
    return sqlite3_column_int64(st.get(), 0);
}

// Hidden files are listed too, so a leftover under a dot name would also fail the comparisons. The
// result is sorted by name.
QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestBackupCopy : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test and each data row, also after a failed one, so a hook set by one row
    // cannot spoil the copies of the next.
    void cleanup() { testing::setCopyTamper({}); }

    // The program's own connection copies the file while a dataset has an
    // edit open in memory and another program holds an uncommitted write:
    // the copy has exactly the committed rows, checks ok and is named by the
    // moment given.
    void copyDuringOpenEditIsConsistent() {
        vdtest::TempDb db(vdtest::TempDb::Demo);
        Database con;
        con.open(db.path());
        Dataset ds(QStringLiteral("qMain"), &con);
        ds.setSql(QStringLiteral("select * from main"));
        ds.setUpdateTable(QStringLiteral("main"));
        ds.open();
        ds.edit();
        // Never posted: the new amount lives in the dataset only, and the file keeps the one read
        // into "stored" below.
        ds.setValue(QStringLiteral("SummaPayment"), 123456.0);
        const qint64 payments = db.scalar(QStringLiteral("select count(*) from main")).toLongLong();
        const QString guid = ds.text(QStringLiteral("GUID"));
        const double stored =
            db.scalar(QStringLiteral("select SummaPayment from main where GUID = ?"), {guid}).toDouble();

        Database other;
        other.open(db.path());
        // IMMEDIATE takes the write lock at once, so the copy has to be made while another
        // connection is in the middle of a write.
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
        other.exec(QStringLiteral("INSERT INTO main (GUID, SummaPayment) VALUES ('{uncommitted}', 1)"));

        QTemporaryDir folder;
        const CopyResult copy = copyDatabase(con, folder.path(), kWhen);
        // Rolled back only after the copy, so the foreign transaction was open the whole time; the
        // row counts compared at the end are again those of the committed data.
        other.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(QFileInfo(copy.path).fileName(), QStringLiteral("Vendrake-2026-03-04_18-30-05.db"));
        // Exactly one file: no journal or partial file may remain beside the copy.
        QCOMPARE(filesIn(folder.path()), QStringList{QFileInfo(copy.path).fileName()});
        QCOMPARE(integrityProblems(copy.path), QString());
        QCOMPARE(countIn(copy.path, QStringLiteral("main")), payments);
        Database c;
        c.open(copy.path);
        SqliteStatement st(c.handle(), QStringLiteral("select SummaPayment from main where GUID = ?"));
        // SQLite numbers parameters from 1 but result columns from 0.
        st.bind(1, guid);
        QVERIFY(st.step());
        QCOMPARE(sqlite3_column_double(st.get(), 0), stored);
        // Copying must neither post nor cancel the user's edit.
        QVERIFY(ds.isEditing());
        QCOMPARE(copy.counts, rowCounts(con));
    }

    // A copy that fails its check is deleted, the failure says why, and
    // copies already in the folder stay.
    void failingCopyIsRemoved_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("says");
        QTest::newRow("damaged pages") << 0 << "целостности";
        QTest::newRow("rows lost") << 1 << "Число строк";
    }
    // Fault 0 breaks the file's structure and fault 1 its contents; the expected words in the
    // message show which of the two checks refused the copy.
    void failingCopyIsRemoved() {
        QFETCH(int, fault);
        QFETCH(QString, says);
        vdtest::TempDb db(vdtest::TempDb::Demo);
        Database con;
        con.open(db.path());
        QTemporaryDir folder;
        // Made before the hook is set, so it is a good copy and must outlive the failure of the
        // next one.
        const CopyResult older = copyDatabase(con, folder.path(), kWhen.addDays(-1));
        // The hook receives the path of the copy being made and alters it before it is checked.
        testing::setCopyTamper([fault](const QString &path) {
            if (fault == 0) {
                damagePages(path);
            } else {
                Database c;
                c.open(path);
                // Removes a single row by ordinary SQL. The file stays a well-formed database, so
                // only comparing the row counts can reveal the loss.
                c.exec(QStringLiteral("DELETE FROM main WHERE rowid = (SELECT max(rowid) FROM main)"));
            }
        });
        try {
            copyDatabase(con, folder.path(), kWhen);
            // Reached only if nothing was thrown. QFAIL records the failure and returns from the
            // test; the catch below plays no part in it.
            QFAIL("a bad copy was accepted");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        }
        QCOMPARE(filesIn(folder.path()), QStringList{QFileInfo(older.path).fileName()});
        QCOMPARE(integrityProblems(older.path), QString());
    }

    // The disk fills up during the copy: the copy is gone, the older copy
    // and the database are as they were.
    void fullDiskLeavesOlderCopiesAndDatabase() {
        // Room for one copy of a small database made as create makes it (the
        // history and search index included), not for the big one.
        vdtest::SmallDisk disk(1024);
        // Mounting may be refused by the environment; the test is then skipped, not failed.
        if (!disk.mounted())
            QSKIP("a tmpfs cannot be mounted here");
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big.db"));
        {
            Database b;
            b.create(big);
            // One transaction around the schema and all 30000 rows spares a commit for each
            // statement. The enclosing block closes the connection before the file's size is read.
            b.exec(QStringLiteral("BEGIN"));
            seed::createSchema(b);
            seed::fillGenerated(b, 30000, QDate(2026, 3, 4));
            b.exec(QStringLiteral("COMMIT"));
        }
        // Guards the premise of the test: were the generated database to shrink below 1 MiB, the
        // copy might fit and the disk would never fill.
        QVERIFY(QFileInfo(big).size() > 1024 * 1024);
        vdtest::TempDb small;
        Database smallCon;
        smallCon.open(small.path());
        const QString folder = disk.filePath(QStringLiteral("Backups"));
        const CopyResult older = copyDatabase(smallCon, folder, kWhen.addDays(-1));
        // The whole older copy is kept in memory, so the later comparison shows that not one byte
        // of it changed.
        const QByteArray olderBytes = [&] {
            QFile f(older.path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();

        Database con;
        con.open(big);
        try {
            copyDatabase(con, folder, kWhen);
            QFAIL("a copy larger than the disk succeeded");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(QStringLiteral("места")), qPrintable(e.message()));
        }
        QCOMPARE(filesIn(folder), QStringList{QFileInfo(older.path).fileName()});
        QFile f(older.path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), olderBytes);
        // Closed first, so the checks that follow read the file through connections of their own.
        con.close();
        QCOMPARE(integrityProblems(big), QString());
        QCOMPARE(countIn(big, QStringLiteral("main")), 30000);
    }

    // Restore puts the chosen copy in place, keeps the current file beside it
    // (with its journal), and a damaged copy changes nothing.
    void restoreKeepsCurrentFileBeside() {
        vdtest::TempDb db(vdtest::TempDb::Demo);
        QTemporaryDir folder;
        CopyResult copy;
        {
            Database con;
            con.open(db.path());
            copy = copyDatabase(con, folder.path(), kWhen);
            // Emptied after the copy, which makes the two files easy to tell apart: the current
            // one has 0 payments, the copy has them all. The connection closes with the block,
            // before the file is replaced.
            con.exec(QStringLiteral("DELETE FROM main"));
        }
        const qint64 inCopy = countIn(copy.path, QStringLiteral("main"));
        QVERIFY(inCopy > 0);
        // Stands for a journal left by an interrupted write. SQLite ties a journal to a database
        // by name, so one left in place could be applied to the restored file.
        QFile journal(db.path() + QStringLiteral("-journal"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write("stale journal of the current file");
        journal.close();

        const QDateTime now(QDate(2026, 3, 5), QTime(9, 0));
        const QString kept = restoreCopy(copy.path, db.path(), now);
        // The kept file's name is the old base name plus the moment passed in: 2026-03-05 9:00
        // gives "2026-03-05 09-00-00".
        QCOMPARE(QFileInfo(kept).fileName(), QStringLiteral("test (до восстановления 2026-03-05 09-00-00).db"));
        QCOMPARE(countIn(db.path(), QStringLiteral("main")), inCopy);
        QVERIFY(!QFileInfo::exists(db.path() + QStringLiteral("-journal")));
        QVERIFY(QFileInfo::exists(kept + QStringLiteral("-journal")));
        // The made-up journal is removed so that opening the kept file for counting does not
        // involve it.
        QFile::remove(kept + QStringLiteral("-journal"));
        QCOMPARE(countIn(kept, QStringLiteral("main")), 0);
        QCOMPARE(integrityProblems(copy.path), QString());

        damagePages(copy.path);
        const QByteArray before = [&] {
            QFile f(db.path());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // A minute later than the first restore, so the kept file would get a name of its own and
        // its absence can be checked below.
        QVERIFY_THROWS_EXCEPTION(Error, restoreCopy(copy.path, db.path(), now.addSecs(60)));
        QFile f(db.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY(!QFileInfo::exists(beforeRestorePath(db.path(), now.addSecs(60))));
        // The partial file of a refused restore must not stay in the database's folder either.
        QCOMPARE(QDir(QFileInfo(db.path()).path()).entryList({QStringLiteral("*.restore-part")}, QDir::Files),
                 QStringList());
    }

    void health_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("health");
        QTest::newRow("sound") << 0 << int(FileHealth::Sound);
        QTest::newRow("missing") << 1 << int(FileHealth::Missing);
        QTest::newRow("text file") << 2 << int(FileHealth::NotADatabase);
        QTest::newRow("damaged pages") << 3 << int(FileHealth::Damaged);
    }
    // Kind 0 leaves the database untouched; the others remove it, replace it with text, or break
    // its pages behind an intact header. The last two must be told apart.
    void health() {
        QFETCH(int, kind);
        QFETCH(int, health);
        vdtest::TempDb db(vdtest::TempDb::Demo);
        if (kind == 1)
            QFile::remove(db.path());
        if (kind == 2) {
            QFile f(db.path());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("GUID;Notes\n1;2\n");
        }
        if (kind == 3)
            damagePages(db.path());
        QCOMPARE(int(checkHealth(db.path()).health), health);
    }

    void startupCheckOnlyForAChangedFile_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("due");
        QTest::newRow("as the clean end left it") << 0 << false;
        QTest::newRow("no clean end recorded") << 1 << true;
        QTest::newRow("a write committed since") << 2 << true;
        QTest::newRow("pages overwritten since") << 3 << true;
        QTest::newRow("a journal beside it") << 4 << true;
        QTest::newRow("another file") << 5 << true;
    }
    // Start-up trusts a file only as the program's last clean end left it.
    void startupCheckOnlyForAChangedFile() {
        QFETCH(int, change);
        QFETCH(bool, due);
        vdtest::TempDb db(vdtest::TempDb::Demo);
        vdtest::TempDb other(vdtest::TempDb::Demo);
        // Taken while the file is untouched, as at a clean end; each change below then alters
        // either the file, its surroundings or the mark.
        QString mark = closedFileMark(db.path());
        QVERIFY(!mark.isEmpty());
        QTest::qWait(5); // a later write gets a later time
        if (change == 1)
            mark.clear();
        if (change == 2) {
            // The block closes the connection before the check, so the committed change itself has
            // to be noticed and not an open connection.
            Database con;
            con.open(db.path());
            con.exec(QStringLiteral("update main set Notes = 'позже'"));
        }
        if (change == 3)
            damagePages(db.path());
        // The database's own bytes stay the same here; the journal's presence alone must make the
        // check due.
        if (change == 4) {
            QFile journal(db.path() + QStringLiteral("-journal"));
            QVERIFY(journal.open(QIODevice::WriteOnly));
            journal.write(QByteArray(512, '\1'));
        }
        // Both databases are built from the same demo data, so a mark must be bound to its file
        // and not just to similar contents.
        if (change == 5)
            mark = closedFileMark(other.path());
        QCOMPARE(startupCheckDue(db.path(), mark), due);
    }

    // The newest copy that passes its check is the one offered.
    void newestGoodCopySkipsDamagedOnes() {
        vdtest::TempDb db(vdtest::TempDb::Demo);
        QTemporaryDir folder;
        Database con;
        con.open(db.path());
        copyDatabase(con, folder.path(), kWhen.addDays(-2));
        const CopyResult good = copyDatabase(con, folder.path(), kWhen.addDays(-1));
        const CopyResult bad = copyDatabase(con, folder.path(), kWhen);
        damagePages(bad.path);
        QCOMPARE(newestGoodCopy(folder.path()), good.path);
        // The list runs from newest to oldest and includes damaged copies; only newestGoodCopy
        // passes over them.
        QCOMPARE(listCopies(folder.path()).front().path, bad.path);
    }

    void rotationDeletesOnlyCopies() {
        vdtest::TempDb db;
        QTemporaryDir folder;
        Database con;
        con.open(db.path());
        for (int d = 0; d < 3; ++d)
            copyDatabase(con, folder.path(), kWhen.addDays(d));
        QFile other(folder.filePath(QStringLiteral("notes.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // The copies are of 4, 5 and 6 March; this policy leaves the one of the 6th. The text file
        // lies in the same folder and must be neither removed nor counted.
        const QStringList removed = rotateCopies(folder.path(), {1, 0, 0});
        QCOMPARE(removed.size(), 2);
        QCOMPARE(filesIn(folder.path()),
                 (QStringList{QStringLiteral("Vendrake-2026-03-06_18-30-05.db"), QStringLiteral("notes.txt")}));
    }

    // The rotation run just after a copy: copies of the last 24 hours and
    // copies made by hand stay whatever the policy says; the policy counts
    // the other copies only.
    void rotationSparesRecentAndHandMadeCopies_data() {
        QTest::addColumn<QStringList>("made"); // "dd HH:mm", "+" for by hand
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("same day: the earlier copy survives a later one")
            << QStringList{"15 19:01", "15 19:29"} << "15 19:30" << QStringList{"15 19:01", "15 19:29"};
        // At 19:30 the next day the copies are 24 h 29 min and 24 h 1 min old, so neither is
        // spared as recent, and the policy keeps the later one of that day.
        QTest::newRow("a day later the day's older copy goes")
            << QStringList{"15 19:01", "15 19:29"} << "16 19:30" << QStringList{"15 19:29"};
        // Were hand-made copies counted, the result could not show it by the newest one alone;
        // here the copy of the 2nd goes because the 4th takes the single day, while both marked
        // copies stay.
        QTest::newRow("hand-made copies stay, and do not use up the days")
            << QStringList{"+01 10:00", "02 10:00", "+03 10:00", "04 10:00"} << "20 10:00"
            << QStringList{"+01 10:00", "+03 10:00", "04 10:00"};
    }
    void rotationSparesRecentAndHandMadeCopies() {
        QFETCH(QStringList, made);
        QFETCH(QString, now);
        QFETCH(QStringList, kept);
        vdtest::TempDb db;
        QTemporaryDir folder;
        Database con;
        con.open(db.path());
        // Drops the mark and completes the date: "+01 10:00" becomes 2026-12-01 10:00.
        auto at = [](QString s) {
            s.remove(QLatin1Char('+'));
            return QDateTime::fromString(QStringLiteral("2026-12-") + s, QStringLiteral("yyyy-MM-dd HH:mm"));
        };
        QStringList expected;
        for (const QString &m : made) {
            const QString name = copyFileName(at(m), m.startsWith(QLatin1Char('+')));
            copyDatabase(con, folder.path(), at(m), {}, m.startsWith(QLatin1Char('+')));
            // Compared with the mark included, so the entries in "kept" must be spelled exactly as
            // in "made".
            if (kept.contains(m))
                expected << name;
        }
        rotateCopies(folder.path(), {1, 0, 0}, CopyKind::File, at(now));
        // filesIn sorts by name, so the expected names must be in that order as well.
        expected.sort();
        QCOMPARE(filesIn(folder.path()), expected);
        for (const CopyInfo &c : listCopies(folder.path()))
            QCOMPARE(c.byHand, c.path.contains(QStringLiteral("вручную")));
    }

    // A copy is the user's alone: its folder made 0700, the copy 0600; an
    // older copy readable by everyone is tightened by the next rotation.
    void copiesArePrivate() {
        vdtest::TempDb db;
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Backups"));
        Database con;
        con.open(db.path());
        // With this mask new folders and files would normally come out as 0755 and 0644, so the
        // private modes must be set by the code under test. The mask belongs to the whole process
        // and is put back afterwards.
        const mode_t oldMask = ::umask(022);
        const CopyResult copy = copyDatabase(con, folder, kWhen);
        const QString old = QDir(folder).filePath(copyFileName(kWhen.addDays(-1)));
        // A plain file copy under a valid copy name, dated a day earlier, plays the older copy; it
        // and the folder are then opened to everyone.
        QVERIFY(QFile::copy(copy.path, old));
        QVERIFY(::chmod(QFile::encodeName(old).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        copyDatabase(con, folder, kWhen.addDays(1));
        // Seven days cover all three copies, so this rotation deletes none and only the access
        // rights change.
        rotateCopies(folder, {7, 0, 0}, CopyKind::File, kWhen.addDays(1));
        ::umask(oldMask);
        // Gives 0 when the file cannot be read by stat, which matches neither of the expected
        // modes.
        auto mode = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
        };
        QCOMPARE(mode(folder), 0700u);
        for (const CopyInfo &c : listCopies(folder))
            QCOMPARE(mode(c.path), 0600u);
        // Makes sure the loop above looked at all three copies; over an empty list it would have
        // passed without checking anything.
        QCOMPARE(listCopies(folder).size(), size_t(3));
    }

    // The path is accepted by not throwing: an exception from the second call would fail the test.
    void serverDatabaseRefused() {
        QVERIFY_THROWS_EXCEPTION(Error, requireFileDatabase(QStringLiteral("postgresql://office/vendrake")));
        requireFileDatabase(QStringLiteral("/home/a/Vendrake.db"));
    }

    // The tool's commands: exit code and one line for scripts.
    void toolCommands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("check sound") << "check" << 0 << 0 << "ok";
        QTest::newRow("check damaged") << "check" << 1 << 1 << "integrity";
        QTest::newRow("check column missing") << "check" << 2 << 1 << "main.StatusPayment";
        QTest::newRow("check not a database") << "check" << 3 << 1 << "not an SQLite database";
        QTest::newRow("upgrade") << "upgrade" << 0 << 0 << "up to date"; // made as create and every step make it
        QTest::newRow("backup") << "backup" << 0 << 0 << "Vendrake-";
        QTest::newRow("backup damaged") << "backup" << 1 << 1 << "vendrake-db";
    }
    void toolCommands() {
        QFETCH(QString, command);
        QFETCH(int, damage);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        vdtest::TempDb db(vdtest::TempDb::Demo);
        if (damage == 1)
            damagePages(db.path());
        // The file stays structurally sound; only a check of the expected columns can find this
        // damage.
        if (damage == 2)
            db.raw().exec(QStringLiteral("ALTER TABLE main DROP COLUMN StatusPayment"));
        if (damage == 3) {
            QFile f(db.path());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("not a database at all");
        }
        QTemporaryDir folder;
        QStringList args{command, db.path()};
        if (command == QLatin1String("backup"))
            args << folder.path();
        QProcess p;
        // The tool runs as a separate process from the folder named in VENDRAKE_BIN_DIR, which
        // must be set for this test.
        p.start(qEnvironmentVariable("VENDRAKE_BIN_DIR") + QStringLiteral("/vendrake-db"), args);
        QVERIFY(p.waitForFinished(60000));
        // Both streams are joined, so the one-line rule below covers normal output and error
        // messages together.
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(out.contains(says), qPrintable(out));
        QCOMPARE(out.trimmed().count(QLatin1Char('\n')), 0);
        // A refused backup must leave no copy behind.
        if (command == QLatin1String("backup"))
            QCOMPARE(listCopies(folder.path()).size(), size_t(exitCode == 0 ? 1 : 0));
        // A second run must succeed again and find nothing to do, so scripts may repeat the
        // command freely.
        if (command == QLatin1String("upgrade")) {
            p.start(qEnvironmentVariable("VENDRAKE_BIN_DIR") + QStringLiteral("/vendrake-db"), args);
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("up to date"));
        }
    }
};

// Runs on a QCoreApplication without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestBackupCopy)
#include "test_backupcopy.moc"
