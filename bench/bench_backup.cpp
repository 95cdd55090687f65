// The cost of a checked backup copy and of the history of changes.
//
// 1. A copy of a 1,000,000-payment ledger by copyDatabase() (online backup,
//    integrity_check and row counts of the copy, fsync, rename) against the
//    sqlite3 shell's ".backup" of the same file, alternating, medians of 5.
//    The copy's own steps are timed too: the page copy alone (the same
//    online backup the shell runs) and the integrity check.
// 2. A post (edit one payment, post) with the history table against the same
//    post on a file without it, alternating batches, medians.
#include "benchdb.h"

#include "backup/core/backupcopy.h"
#include "data/changelog.h"
#include "data/dataset.h"
#include "data/upgrade.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

void removeCopies(const QString &folder) {
    for (const auto &c : vd::backup::listCopies(folder))
        QFile::remove(c.path);
}

void backupFigures() {
    const QString source = benchDatabase(1000000);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Backups"));
    const QString shellCopy = dir.filePath(QStringLiteral("shell.db"));
    vd::Database con;
    con.open(source);
    int second = 0;
    const auto shell = [&] {
        QFile::remove(shellCopy);
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {source, QStringLiteral(".backup '%1'").arg(shellCopy)});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            std::fprintf(stderr, "sqlite3 .backup failed\n");
    };
    const auto ours = [&] {
        removeCopies(folder);
        vd::backup::copyDatabase(con, folder, QDateTime(QDate(2026, 1, 1), QTime(0, 0, second++ % 60)));
    };
    // The shell runs in a child process: its CPU time is not this process's,
    // so only wall times compare.
    const SideBySide r = sideBySide(5, shell, ours);
    std::printf("backup of 1,000,000 payments (%.0f MiB): copyDatabase %.3f s wall; sqlite3 .backup %.3f s wall; "
                "ratio %.2f (medians of 5; goal <= 1.2)\n",
                double(QFileInfo(source).size()) / (1 << 20), r.subject.wall, r.floor.wall, r.wallRatio());
    const SideBySide parts = sideBySide(
        5,
        [&] {
            removeCopies(folder);
            QFile::remove(shellCopy);
            QProcess p;
            p.start(QStringLiteral("sqlite3"), {source, QStringLiteral(".backup '%1'").arg(shellCopy)});
            p.waitForFinished(-1);
        },
        [&] { vd::backup::integrityProblems(shellCopy); });
    std::printf("  of which: integrity_check of the copy %.3f s wall (%.3f s CPU) against the shell's copy %.3f s "
                "wall\n",
                parts.subject.wall, parts.subject.cpu, parts.floor.wall);
}

void historyFigures() {
    QTemporaryDir dir;
    auto makeDb = [&](const QString &name, bool history) {
        const QString path = dir.filePath(name);
        vd::Database db;
        db.create(path);
        db.exec(QStringLiteral("BEGIN"));
        vd::seed::createSchema(db);
        vd::seed::fillGenerated(db, 10000, QDate(2026, 12, 1));
        db.exec(QStringLiteral("COMMIT"));
        if (history)
            vd::upgradeDatabase(db);
        return path;
    };
    const QString plainPath = makeDb(QStringLiteral("plain.db"), false);
    const QString historyPath = makeDb(QStringLiteral("history.db"), true);
    vd::Database plainCon, historyCon;
    plainCon.open(plainPath);
    historyCon.open(historyPath);
    vd::Dataset plain(QStringLiteral("qMain"), &plainCon), withHistory(QStringLiteral("qMain"), &historyCon);
    for (vd::Dataset *ds : {&plain, &withHistory}) {
        ds->setSql(QStringLiteral("select * from main"));
        ds->setUpdateTable(QStringLiteral("main"));
        ds->open();
    }
    double sum = 0;
    auto posts = [&](vd::Dataset &ds) {
        for (int i = 0; i < 50; ++i) {
            ds.setCurrentRow(i * 97 % ds.rowCount());
            ds.edit();
            ds.setValue(QStringLiteral("SummaPayment"), sum += 1.5);
            ds.setValue(QStringLiteral("Notes"), QStringLiteral("правка %1").arg(i));
            ds.post();
        }
    };
    const SideBySide r = sideBySide(
        7, [&] { posts(plain); }, [&] { posts(withHistory); });
    printSideBySide("50 posts with the history", "50 posts without it", r, 1.5);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    historyFigures();
    backupFigures();
    return 0;
}
