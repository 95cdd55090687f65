// The cost of a checked backup copy and of the history of changes.
//
// 1. A 1,000,000-payment ledger: (a) the page copy alone (onlineBackup and
//    one fsync) against the sqlite3 shell's ".backup" of the same file,
//    alternating, medians of 3; (b) the checked copy by copyDatabase()
//    (online backup, integrity_check and row counts, fsync, rename) against
//    the shell doing that work (".backup", integrity_check of the copy, the
//    rows per table of both), one round. CPU times include the shell's
//    (its process is waited for).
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

#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void removeCopies(const QString &folder) {
    for (const auto &c : vd::backup::listCopies(folder))
        QFile::remove(c.path);
}

// CPU time of this process and of its waited-for children, and wall time.
struct Cost {
    double cpu = 0;
    double wall = 0;
};

double cpuSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

Cost costOf(const std::function<void()> &f) {
    const double c0 = cpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    f();
    return {cpuSeconds() - c0, std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count()};
}

// Floor and subject alternating, a warm-up of each first; medians.
std::pair<Cost, Cost> alternate(int rounds, const std::function<void()> &floor, const std::function<void()> &subject,
                                bool warmUp = true) {
    if (warmUp) {
        floor();
        subject();
    }
    std::vector<double> fc, fw, sc, sw;
    for (int i = 0; i < rounds; ++i) {
        const Cost f = costOf(floor), s = costOf(subject);
        fc.push_back(f.cpu);
        fw.push_back(f.wall);
        sc.push_back(s.cpu);
        sw.push_back(s.wall);
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {{median(fc), median(fw)}, {median(sc), median(sw)}};
}

void runShell(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        std::fprintf(stderr, "sqlite3 %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
}

void fsyncFile(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void backupFigures() {
    const QString source = benchDatabase(1000000);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Backups"));
    const QString shellCopy = dir.filePath(QStringLiteral("shell.db"));
    const QString stepCopy = dir.filePath(QStringLiteral("step.db"));
    vd::Database con;
    con.open(source);
    QStringList counts;
    for (const auto &[table, n] : vd::backup::rowCounts(con))
        counts << QStringLiteral("select count(*) from \"%1\";").arg(table);
    const double mib = double(QFileInfo(source).size()) / (1 << 20);

    // (a) The page copy alone: the shell's ".backup" (a new file, its commit
    // flushed) against the program's online backup with one flush at the end.
    const auto shellBackup = [&] {
        QFile::remove(shellCopy);
        runShell({source, QStringLiteral(".backup '%1'").arg(shellCopy)});
    };
    const auto [shellStep, ourStep] = alternate(3, shellBackup, [&] {
        QFile::remove(stepCopy);
        vd::backup::onlineBackup(con, stepCopy);
        fsyncFile(stepCopy);
    });
    std::printf("page copy of 1,000,000 payments (%.0f MiB): onlineBackup + fsync %.3f s wall (%.3f s CPU); sqlite3 "
                ".backup %.3f s wall (%.3f s CPU); ratio %.2f wall, %.2f CPU (medians of 3; goal <= 1.2)\n",
                mib, ourStep.wall, ourStep.cpu, shellStep.wall, shellStep.cpu, ourStep.wall / shellStep.wall,
                ourStep.cpu / shellStep.cpu);

    // (b) The checked copy against the shell doing the same work: the copy,
    // integrity_check of the copy and the rows per table of both files.
    int second = 0;
    // One round, the file already cached by (a): a round takes minutes.
    const auto [shellChecked, ourChecked] = alternate(
        1,
        [&] {
            shellBackup();
            runShell({shellCopy, QStringLiteral("PRAGMA integrity_check")});
            runShell({shellCopy, counts.join(QLatin1Char(' '))});
            runShell({source, counts.join(QLatin1Char(' '))});
        },
        [&] {
            removeCopies(folder);
            vd::backup::copyDatabase(con, folder, QDateTime(QDate(2026, 1, 1), QTime(0, 0, second++ % 60)));
        },
        false);
    std::printf("checked copy: copyDatabase %.3f s wall (%.3f s CPU); sqlite3 .backup + integrity_check + row counts "
                "%.3f s wall (%.3f s CPU); ratio %.2f wall, %.2f CPU (one round)\n",
                ourChecked.wall, ourChecked.cpu, shellChecked.wall, shellChecked.cpu,
                ourChecked.wall / shellChecked.wall, ourChecked.cpu / shellChecked.cpu);
    std::printf("  checked copy vs the bare sqlite3 .backup: %.2f wall\n", ourChecked.wall / shellStep.wall);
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
