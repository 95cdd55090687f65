// Copies of a server database with pg_dump, against a real PostgreSQL 15
// server the test starts.
#include "backup/core/serverdump.h"
#include "data/database.h"
#include "data/error.h"
#include "data/seed.h"
#include "support/pgserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace vd;
using namespace vd::backup;

namespace {

const QDate kToday(2026, 12, 1);
const QDateTime kWhen(QDate(2026, 3, 4), QTime(18, 30, 5));
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin");

QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

qint64 rowsOf(const RowCounts &counts, const QString &table) {
    for (const auto &[t, n] : counts)
        if (t == table)
            return n;
    return -1;
}

// An executable shell script (run directly, as pg_dump would be).
void writeScript(const QString &path, const QByteArray &text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// A folder of client programs: pg_restore the real one, pg_dump a script.
QString fakeDumpFolder(const QTemporaryDir &dir, const QByteArray &script) {
    const QString folder = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(folder);
    writeScript(folder + QStringLiteral("/pg_dump"), script);
    QFile::link(kBin + QStringLiteral("/pg_restore"), folder + QStringLiteral("/pg_restore"));
    return folder;
}

// The text pg_restore gives of one table's rows in a dump.
QString tableRowsInDump(const QString &dumpPath, const QString &table) {
    QProcess p;
    p.start(kBin + QStringLiteral("/pg_restore"),
            {QStringLiteral("--data-only"), QStringLiteral("--table=") + table, QStringLiteral("--file=-"), dumpPath});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Restores the environment variable as it was when the scope ends.
class EnvGuard {
public:
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name)) {}
    ~EnvGuard() {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_value;
};

} // namespace

class TestServerDump : public QObject {
    Q_OBJECT
    std::unique_ptr<vdtest::PgServer> m_server;
    int m_databases = 0;

    QString demoDatabase() {
        return m_server->createPracticeDatabase(QStringLiteral("d%1").arg(++m_databases), kToday);
    }
    static void useTools(const QStringList &path, const QStringList &fallback = {}) {
        testing::setToolSearch(ToolSearch{path, fallback});
    }

private slots:
    void initTestCase() {
        m_server = std::make_unique<vdtest::PgServer>();
        QVERIFY2(m_server->error().isEmpty(), qPrintable(m_server->error()));
    }
    void init() { useTools({kBin}); }
    void cleanup() {
        testing::setToolSearch(std::nullopt);
        testing::setChildObserver({});
    }

    // A dump of the demo practice: named by the moment, checked, its rows per
    // table recorded beside it and equal to the server's; only the dump and
    // its rows file are left. Debian's pg_wrapper in /usr/bin picks a
    // pg_dump that can read the server too.
    void dumpIsCheckedAndCounted_data() {
        QTest::addColumn<QString>("toolFolder");
        QTest::newRow("server's own bin") << kBin;
        QTest::newRow("Debian wrapper on PATH") << QStringLiteral("/usr/bin");
    }
    void dumpIsCheckedAndCounted() {
        QFETCH(QString, toolFolder);
        useTools({toolFolder});
        const QString uri = demoDatabase();
        QTemporaryDir folder;
        const mode_t oldMask = ::umask(022);
        const DumpResult dump = dumpServer(uri, {}, folder.path(), kWhen);
        ::umask(oldMask);
        // The dump and its rows are the user's alone.
        for (const QString &f : {dump.path, rowsFilePath(dump.path)}) {
            struct stat st {};
            QVERIFY(::stat(QFile::encodeName(f).constData(), &st) == 0);
            QCOMPARE(unsigned(st.st_mode & 0777), 0600u);
        }
        QCOMPARE(dump.path, folder.filePath(QStringLiteral("Vendrake-2026-03-04_18-30-05.dump")));
        QCOMPARE(filesIn(folder.path()), (QStringList{QStringLiteral("Vendrake-2026-03-04_18-30-05.dump"),
                                                      QStringLiteral("Vendrake-2026-03-04_18-30-05.dump.rows")}));
        Database db;
        db.open(uri);
        const qint64 payments = db.scalar(QStringLiteral("select count(*) from main")).toLongLong();
        QVERIFY(payments > 0);
        QCOMPARE(rowsOf(dump.counts, QStringLiteral("main")), payments);
        // The search index is counted in its partitions, which hold its rows,
        // not in its partitioned parent.
        QCOMPARE(rowsOf(dump.counts, QStringLiteral("search_index")), -1);
        qint64 indexed = 0;
        for (const auto &[table, n] : dump.counts)
            if (table.startsWith(QLatin1String("search_index_")))
                indexed += n;
        QCOMPARE(indexed, db.scalar(QStringLiteral("select count(*) from search_index")).toLongLong());
        QVERIFY(indexed >= payments);
        QCOMPARE(dumpRowCounts(dump.path), dump.counts);
        QCOMPARE(copyRowCounts(dump.path), dump.counts);
        QVERIFY(dump.bytes > 0);
        checkDump(dump.path, uri, {});
        const std::vector<CopyInfo> listed = listCopies(folder.path(), CopyKind::ServerDump);
        QCOMPARE(listed.size(), size_t(1));
        QCOMPARE(listed[0].when, kWhen);
        QVERIFY(listCopies(folder.path(), CopyKind::File).empty());
    }

    // A dump that does not hold what was recorded fails its check: rows
    // counted differently, a file cut short, a file that is no dump.
    void damagedDumpFailsItsCheck_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rows file differs") << 0 << QStringLiteral("Число строк");
        QTest::newRow("dump cut short") << 1 << QStringLiteral("pg_restore");
        QTest::newRow("not a dump") << 2 << QStringLiteral("pg_restore");
    }
    void damagedDumpFailsItsCheck() {
        QFETCH(int, damage);
        QFETCH(QString, expected);
        const QString uri = demoDatabase();
        QTemporaryDir folder;
        const DumpResult dump = dumpServer(uri, {}, folder.path(), kWhen);
        if (damage == 0) {
            QFile f(rowsFilePath(dump.path));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray text = f.readAll();
            text.replace("\"main\": ", "\"main\": 1");
            f.resize(0);
            f.write(text);
        } else {
            QFile f(dump.path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            if (damage == 1)
                QVERIFY(f.resize(f.size() / 2));
            else
                f.write(QByteArray(4096, 'x'));
        }
        try {
            checkDump(dump.path, uri, {});
            QFAIL("a damaged dump passed its check");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
    }

    // The rotation keeps dumps as it keeps files, removes a dropped dump's
    // rows file with it and leaves the other kind of copy alone.
    void dumpsAreRotated() {
        const QString uri = demoDatabase();
        QTemporaryDir folder;
        for (int day = 1; day <= 3; ++day)
            dumpServer(uri, {}, folder.path(), QDateTime(QDate(2026, 3, day), QTime(12, 0)));
        QFile fileCopy(folder.filePath(QStringLiteral("Vendrake-2026-03-01_11-00-00.db")));
        QVERIFY(fileCopy.open(QIODevice::WriteOnly));
        fileCopy.close();
        const QStringList removed = rotateCopies(folder.path(), RotationPolicy{2, 0, 0}, CopyKind::ServerDump);
        QCOMPARE(removed, QStringList{folder.filePath(QStringLiteral("Vendrake-2026-03-01_12-00-00.dump"))});
        QCOMPARE(filesIn(folder.path()), (QStringList{QStringLiteral("Vendrake-2026-03-01_11-00-00.db"),
                                                      QStringLiteral("Vendrake-2026-03-02_12-00-00.dump"),
                                                      QStringLiteral("Vendrake-2026-03-02_12-00-00.dump.rows"),
                                                      QStringLiteral("Vendrake-2026-03-03_12-00-00.dump"),
                                                      QStringLiteral("Vendrake-2026-03-03_12-00-00.dump.rows")}));
    }

    // Every way a dump can fail leaves the older copy as it was and nothing
    // new: no pg_dump anywhere, one too old for the server, a database that
    // is not there, a pg_dump that stops half-way, a cancel.
    void failedDumpLeavesOlderCopies_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pg_dump missing") << 0 << QStringLiteral("Программа pg_dump не найдена");
        QTest::newRow("pg_dump too old") << 1 << QStringLiteral("слишком старая для сервера PostgreSQL 15");
        QTest::newRow("wrong database") << 2 << QStringLiteral("nosuchdb");
        QTest::newRow("pg_dump fails") << 3 << QStringLiteral("simulated failure");
        QTest::newRow("cancelled") << 4 << kCancelledMessage;
    }
    void failedDumpLeavesOlderCopies() {
        QFETCH(int, failure);
        QFETCH(QString, expected);
        const QString uri = demoDatabase();
        QTemporaryDir folder, tools;
        const DumpResult older = dumpServer(uri, {}, folder.path(), kWhen);
        const QStringList before = filesIn(folder.path());
        QString target = uri;
        Cancelled cancel;
        switch (failure) {
        case 0:
            useTools({tools.path()});
            break;
        case 1:
            useTools({fakeDumpFolder(tools, "#!/bin/sh\necho 'pg_dump (PostgreSQL) 11.22'\n")});
            break;
        case 2:
            target = m_server->uri(QStringLiteral("nosuchdb"));
            break;
        case 3:
            useTools(
                {fakeDumpFolder(tools, "#!/bin/sh\n"
                                       "if [ \"$1\" = --version ]; then echo 'pg_dump (PostgreSQL) 15.0'; exit 0; fi\n"
                                       "for a; do case \"$a\" in --file=*) f=\"${a#--file=}\";; esac; done\n"
                                       "echo partial > \"$f\"\n"
                                       "echo 'pg_dump: error: simulated failure' >&2\nexit 1\n")});
            break;
        case 4:
            cancel = [] { return true; };
            break;
        }
        try {
            dumpServer(target, {}, folder.path(), kWhen.addDays(1), {}, cancel);
            QFAIL("the dump did not fail");
        } catch (const Error &e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
        QCOMPARE(filesIn(folder.path()), before);
        QCOMPARE(dumpRowCounts(older.path), older.counts);
    }

    // pg_dump and pg_restore find the password every way libpq does: the one
    // the program asked for, PGPASSWORD, PGPASSFILE and ~/.pgpass.
    void passwordReachesTheChildEveryWay_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("asked by the program") << QStringLiteral("asked");
        QTest::newRow("PGPASSWORD") << QStringLiteral("PGPASSWORD");
        QTest::newRow("PGPASSFILE") << QStringLiteral("PGPASSFILE");
        QTest::newRow("~/.pgpass") << QStringLiteral("home");
    }
    void passwordReachesTheChildEveryWay() {
        QFETCH(QString, way);
        const QString uri = demoDatabase();
        QTemporaryDir home, folder;
        EnvGuard passfile("PGPASSFILE"), password("PGPASSWORD"), homeVar("HOME");
        const QByteArray line = QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                                    .arg(m_server->port())
                                    .arg(vdtest::PgServer::user(), vdtest::PgServer::password())
                                    .toUtf8();
        auto writePrivate = [](const QString &path, const QByteArray &text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
            f.close();
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        };
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("PGPASSFILE", "/nonexistent");
        qunsetenv("PGPASSWORD");
        QString asked;
        if (way == QLatin1String("asked")) {
            asked = vdtest::PgServer::password();
        } else if (way == QLatin1String("PGPASSWORD")) {
            qputenv("PGPASSWORD", vdtest::PgServer::password().toUtf8());
        } else if (way == QLatin1String("PGPASSFILE")) {
            writePrivate(home.filePath(QStringLiteral("elsewhere")), line);
            qputenv("PGPASSFILE", QFile::encodeName(home.filePath(QStringLiteral("elsewhere"))));
        } else {
            writePrivate(home.filePath(QStringLiteral(".pgpass")), line);
            qunsetenv("PGPASSFILE");
        }
        const DumpResult dump = dumpServer(uri, asked, folder.path(), kWhen);
        QVERIFY(rowsOf(dump.counts, QStringLiteral("main")) > 0);
        checkDump(dump.path, uri, asked);
    }

    // A restore while another workstation writes payments in a loop: every
    // write that committed is either in the "before restore" dump or on the
    // server after the restore (it waited for the restore to end); none is
    // lost between the two.
    void restoreLosesNoWriteOfAnotherWorkstation() {
        const QString uri = demoDatabase();
        QTemporaryDir folder;
        const DumpResult copy = dumpServer(uri, {}, folder.path(), kWhen);

        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::mutex lock;
        QStringList committed, refused;
        std::thread writer([&] {
            Database w;
            w.open(uri);
            for (int i = 0; !stop; ++i) {
                const QString guid = QStringLiteral("{writer-%1}").arg(i);
                try {
                    w.exec(QStringLiteral("insert into main (\"GUID\", \"ClientPayment\", \"SummaPayment\") values "
                                          "(?, ?, ?)"),
                           {guid, QStringLiteral("Второе рабочее место"), 100.0});
                    const std::lock_guard<std::mutex> g(lock);
                    committed << guid;
                } catch (const Error &e) {
                    const std::lock_guard<std::mutex> g(lock);
                    refused << e.message();
                }
                ++written;
            }
        });
        auto waitForWrites = [&](int more) {
            const int target = written + more;
            for (int i = 0; i < 3000 && written < target; ++i)
                QThread::msleep(10);
        };
        waitForWrites(5);
        QString before;
        try {
            before = restoreServer(copy.path, uri, {}, folder.path(), kWhen.addDays(1));
        } catch (const Error &e) {
            stop = true;
            writer.join();
            QFAIL(qPrintable(e.message()));
        }
        waitForWrites(5);
        stop = true;
        writer.join();

        const QString inBefore = tableRowsInDump(before, QStringLiteral("main"));
        QVERIFY(inBefore.contains(QStringLiteral("{writer-0}")));
        Database db;
        db.open(uri);
        QStringList lost;
        for (const QString &guid : committed) {
            const bool onServer =
                db.scalar(QStringLiteral("select count(*) from main where \"GUID\" = ?"), {guid}).toLongLong() == 1;
            if (!onServer && !inBefore.contains(guid))
                lost << guid;
        }
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QStringLiteral(", "))));
        for (const QString &m : std::as_const(refused))
            QVERIFY(!m.isEmpty());
        QVERIFY(committed.size() >= 10);
    }

    // A workstation has begun writing payments when the restore asks for
    // its locks; its insert then goes on, through the triggers, to the
    // history and the search index. The restore must wait for it rather
    // than hold those tables and end in a deadlock.
    void restoreWaitsForAWriterThatHoldsPayments() {
        const QString uri = demoDatabase();
        QTemporaryDir folder;
        const DumpResult copy = dumpServer(uri, {}, folder.path(), kWhen);

        Database writer;
        writer.open(uri);
        writer.exec(QStringLiteral("BEGIN"));
        writer.exec(QStringLiteral("LOCK TABLE main IN ROW EXCLUSIVE MODE"));

        QString before, failure;
        std::thread restore([&] {
            try {
                before = restoreServer(copy.path, uri, {}, folder.path(), kWhen.addDays(1));
            } catch (const Error &e) {
                failure = e.message();
            }
        });
        Database watcher;
        watcher.open(uri);
        bool waiting = false;
        for (int i = 0; i < 6000 && !waiting; ++i) {
            waiting = watcher
                          .scalar(QStringLiteral("select count(*) from pg_catalog.pg_locks l join pg_catalog.pg_class "
                                                 "c on c.oid = l.relation where not l.granted and c.relname = 'main' "
                                                 "and l.mode = 'ExclusiveLock'"))
                          .toLongLong() > 0;
            if (!waiting)
                QThread::msleep(10);
        }
        QString refused;
        try {
            writer.exec(QStringLiteral("insert into main (\"GUID\", \"ClientPayment\", \"SummaPayment\") values "
                                       "(?, ?, ?)"),
                        {QStringLiteral("{held-writer}"), QStringLiteral("Второе рабочее место"), 100.0});
            writer.exec(QStringLiteral("COMMIT"));
        } catch (const Error &e) {
            refused = e.message();
        }
        restore.join();
        QVERIFY(waiting);
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(tableRowsInDump(before, QStringLiteral("main")).contains(QStringLiteral("{held-writer}")));
    }
    // A dump that is not the program's own schema is refused before anything
    // of it runs: a foreign database whose CHECK constraint calls a function
    // that runs a program on the server, and the program's own tables with
    // such a function and constraint added. The program never runs, the
    // data stays and no "before restore" dump is made.
    void foreignDumpIsRefusedBeforeAnythingRuns_data() {
        QTest::addColumn<bool>("programTables");
        QTest::newRow("foreign database") << false;
        QTest::newRow("program's tables and a function more") << true;
    }
    void foreignDumpIsRefusedBeforeAnythingRuns() {
        QFETCH(bool, programTables);
        const QString marker = QDir::temp().filePath(QStringLiteral("vd-ran-%1-%2").arg(::getpid()).arg(programTables));
        QFile::remove(marker);
        const QString foreign =
            programTables ? demoDatabase() : m_server->createDatabase(QStringLiteral("f%1").arg(++m_databases));
        {
            Database f;
            f.open(foreign);
            f.exec(QStringLiteral("create function harm(t text) returns boolean language plpgsql as $f$ begin "
                                  "execute format('copy (select 1) to program %L', 'touch %1'); return true; end $f$")
                       .arg(marker));
            if (!programTables) {
                f.exec(QStringLiteral("create table notes (t text)"));
                f.exec(QStringLiteral("insert into notes values ('x')"));
            }
            f.exec(QStringLiteral("alter table %1 add constraint harmless check (harm(%2))")
                       .arg(programTables ? QStringLiteral("lawyers") : QStringLiteral("notes"),
                            programTables ? QStringLiteral("\"NameLawyer\"") : QStringLiteral("t")));
        }
        QVERIFY(QFile::exists(marker)); // the function does run when called
        QFile::remove(marker);
        QTemporaryDir folder;
        const DumpResult dump = dumpServer(foreign, {}, folder.path(), kWhen);

        const QString target = demoDatabase();
        Database db;
        db.open(target);
        const QString payments = db.scalar(QStringLiteral("select count(*) from main")).toString();
        db.close();
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    restoreServer(dump.path, target, {}, folder.path(), kWhen.addDays(1));
                else
                    checkDump(dump.path, target, {});
                QFAIL("a foreign dump was accepted");
            } catch (const Error &e) {
                QVERIFY2(e.message().contains(QStringLiteral("не является копией базы данных программы")),
                         qPrintable(e.message()));
                QVERIFY2(e.message().contains(QStringLiteral("harm")), qPrintable(e.message()));
            }
        }
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(filesIn(folder.path()).size(), 2); // the dump and its rows file
        db.open(target);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from main")).toString(), payments);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from pg_proc where proname = 'harm'")).toInt(), 0);
    }

    // A pg_dump too old for the server on PATH gives way to a newer one in
    // the fallback folders.
    void tooOldToolFallsBack() {
        QTemporaryDir tools;
        useTools({fakeDumpFolder(tools, "#!/bin/sh\necho 'pg_dump (PostgreSQL) 11.22'\nexit 1\n")}, {kBin});
        QTemporaryDir folder;
        const DumpResult dump = dumpServer(demoDatabase(), {}, folder.path(), kWhen);
        QVERIFY(QFile::exists(dump.path));
    }

    // Restore in place: a deleted payment comes back with its values, the
    // data before is dumped first (outside the rotation's names), and the
    // password the program holds reaches the children only through their
    // environment, never their arguments.
    void restoreBringsBackDeletedPayment() {
        const QString uri = demoDatabase();
        QTemporaryDir folder;
        std::vector<ChildCall> calls;
        testing::setChildObserver([&](const ChildCall &c) { calls.push_back(c); });
        // Only the password given here opens the server: no password file.
        const QByteArray passfile = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", "/nonexistent");
        const QString password = vdtest::PgServer::password();
        const DumpResult dump = dumpServer(uri, password, folder.path(), kWhen);

        Database db;
        db.setPassword(password);
        db.open(uri);
        const QString guid =
            db.scalar(QStringLiteral("select \"GUID\" from main order by \"GUID\" limit 1")).toString();
        const QString payer =
            db.scalar(QStringLiteral("select \"ClientPayment\" from main where \"GUID\" = ?"), {guid}).toString();
        const QString sum =
            db.scalar(QStringLiteral("select \"SummaPayment\"::text from main where \"GUID\" = ?"), {guid}).toString();
        db.exec(QStringLiteral("delete from main where \"GUID\" = ?"), {guid});
        const qint64 afterDelete = db.scalar(QStringLiteral("select count(*) from main")).toLongLong();
        db.close();

        const QString before = restoreServer(dump.path, uri, password, folder.path(), kWhen.addDays(1));
        qputenv("PGPASSFILE", passfile);

        QCOMPARE(before, folder.filePath(QStringLiteral("Vendrake (до восстановления 2026-03-05 18-30-05).dump")));
        QCOMPARE(rowsOf(dumpRowCounts(before), QStringLiteral("main")), afterDelete);
        checkDump(before, uri, password);
        QCOMPARE(listCopies(folder.path(), CopyKind::ServerDump).size(), size_t(1));

        db.open(uri);
        QCOMPARE(db.scalar(QStringLiteral("select \"ClientPayment\" from main where \"GUID\" = ?"), {guid}).toString(),
                 payer);
        QCOMPARE(
            db.scalar(QStringLiteral("select \"SummaPayment\"::text from main where \"GUID\" = ?"), {guid}).toString(),
            sum);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from main")).toLongLong(), afterDelete + 1);

        QVERIFY(!calls.empty());
        int withPassword = 0;
        for (const ChildCall &c : calls) {
            for (const QString &a : c.arguments)
                QVERIFY2(!a.contains(password), qPrintable(a));
            if (c.environment.value(QStringLiteral("PGPASSWORD")) == password)
                ++withPassword;
        }
        // The two dumps; the restore reads the dump itself (pg_restore connects
        // to nothing) and writes through a connection of its own.
        QVERIFY(withPassword >= 2);
    }
};

QTEST_GUILESS_MAIN(TestServerDump)
#include "test_serverdump.moc"
