// Documents kept in the database, against the honest floor of the same bytes
// moved by the file system alone, measured in the same run, alternating:
//  - storing a 1 GiB file in a database file vs copying it (read, write,
//    fsync), and its peak memory over the program's resident baseline;
//  - reading it back into a file (fsync) vs the same copy;
//  - filling a 200-page template and writing the result vs copying the
//    template's file.
// The 1 GiB file is written into the temporary folder and removed at the end.
// Run: bench_documents [MiB] (default 1024). VENDRAKE_BENCH_PAGE_SIZE=4096
// measures a database file made with another page size than the program's.
#include "data/database.h"
#include "data/documentstore.h"
#include "data/seed.h"
#include "documents/core/officefile.h"
#include "platform/atomicfile.h"
#include "support/patterndevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

qint64 statusKiB(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Resets the peak resident size to the current one (Linux: clear_refs 5).
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The floor: the bytes read and written in 1 MiB pieces, then fsync, as cp
// and a sync of the copy do.
void copyFloor(const QString &from, const QString &to) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> buf(1 << 20);
    for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
        if (::write(out, buf.data(), size_t(n)) != n)
            std::abort();
    ::fsync(out);
    ::close(out);
    ::close(in);
    QFile::remove(to);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds(QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// The process's processor time so far (user and system), which the shared
// machine's load does not stretch as it stretches the wall time.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wall and processor time of one measured piece of work.
struct Stopwatch {
    QElapsedTimer wall;
    double cpu0 = 0;
    void start() {
        cpu0 = cpuSeconds();
        wall.start();
    }
    void stop(std::vector<double> &walls, std::vector<double> &cpus) {
        walls.push_back(seconds(wall));
        cpus.push_back(cpuSeconds() - cpu0);
    }
};

void report(const char *what, const std::vector<double> &floor, const std::vector<double> &subject) {
    const double f = median(floor), s = median(subject);
    std::printf("%-52s %8.2f s vs floor %8.2f s   ratio %.2f\n", what, s, f, s / f);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 size = mib << 20;
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        vdtest::PatternDevice src(size, 7);
        QByteArray buf(1 << 20, Qt::Uninitialized);
        for (qint64 n; (n = src.read(buf.data(), buf.size())) > 0;)
            f.write(buf.constData(), n);
    }
    std::printf("file of %lld MiB in %s\n", mib, qPrintable(dir.path()));

    constexpr int kRuns = 3;
    std::vector<double> storeFloor, store, readFloor, read;
    std::vector<double> storeFloorCpu, storeCpu, readFloorCpu, readCpu;
    qint64 storePeak = 0, readPeak = 0, baseline = 0;
    for (int run = 0; run < kRuns; ++run) {
        const QString dbPath = dir.filePath(QStringLiteral("docs%1.db").arg(run));
        vd::Database db;
        db.create(dbPath);
        if (qEnvironmentVariableIsSet("VENDRAKE_BENCH_PAGE_SIZE")) // a file of another page size
            db.exec(
                QStringLiteral("PRAGMA page_size = %1").arg(qEnvironmentVariableIntValue("VENDRAKE_BENCH_PAGE_SIZE")));
        db.exec(QStringLiteral("BEGIN"));
        vd::seed::buildDatabase(db, {QDate::currentDate(), false, -1, 0, 0});
        db.exec(QStringLiteral("COMMIT"));

        Stopwatch t;
        t.start();
        copyFloor(big, dir.filePath(QStringLiteral("copy.bin")));
        t.stop(storeFloor, storeFloorCpu);

        baseline = statusKiB("VmRSS:");
        resetPeak();
        t.start();
        const QString guid = vd::documents::addDocumentFile(db, {QStringLiteral("{CASE}"), {}, {}}, big);
        t.stop(store, storeCpu);
        storePeak = std::max(storePeak, statusKiB("VmHWM:") - baseline);

        t.start();
        copyFloor(big, dir.filePath(QStringLiteral("copy.bin")));
        t.stop(readFloor, readFloorCpu);

        const qint64 before = statusKiB("VmRSS:");
        resetPeak();
        t.start();
        vd::documents::saveDocument(db, guid, dir.filePath(QStringLiteral("back.bin")));
        t.stop(read, readCpu);
        readPeak = std::max(readPeak, statusKiB("VmHWM:") - before);
        QFile::remove(dir.filePath(QStringLiteral("back.bin")));
        db.close();
        QFile::remove(dbPath);
    }
    report("store 1 GiB in a database file vs cp + fsync", storeFloor, store);
    report("read it back into a file (fsync) vs cp + fsync", readFloor, read);
    report("  the same, processor time: store", storeFloorCpu, storeCpu);
    report("  the same, processor time: read", readFloorCpu, readCpu);
    std::printf("peak memory over the resident baseline (%lld MiB): store %lld KiB, read %lld KiB\n", baseline / 1024,
                storePeak, readPeak);
    QFile::remove(big);

    // A template of about 200 pages: 40 paragraphs a page, each with
    // placeholders.
    QStringList paragraphs;
    for (int i = 0; i < 200 * 40; ++i)
        paragraphs << QStringLiteral("%1. Доверитель {{Клиент}} поручает по делу № {{Номер дела}} в {{Суд}} "
                                     "совершать действия, предусмотренные договором от {{Сегодня}}.")
                          .arg(i + 1);
    const QByteArray templ = vd::documents::makeDocx(QStringLiteral("Шаблон"), paragraphs,
                                                     QStringLiteral("{{Номер дела}}"), QStringLiteral("{{Сегодня}}"));
    const QString templPath = dir.filePath(QStringLiteral("template.docx"));
    vd::platform::writeFileAtomically(templPath, templ);
    const QMap<QString, QString> values{{QStringLiteral("Клиент"), QStringLiteral("ООО «Ромашка»")},
                                        {QStringLiteral("Номер дела"), QStringLiteral("А40-1234/2026")},
                                        {QStringLiteral("Суд"), QStringLiteral("Арбитражный суд г. Москвы")},
                                        {QStringLiteral("Сегодня"), QStringLiteral("15.12.2026")}};
    std::vector<double> fillFloor, fill;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer t;
        t.start();
        vd::platform::copyFileSynced(templPath, dir.filePath(QStringLiteral("copy.docx")));
        fillFloor.push_back(seconds(t));
        t.start();
        QFile f(templPath);
        f.open(QIODevice::ReadOnly);
        const vd::documents::FillResult r = vd::documents::fillTemplate(f.readAll(), values);
        vd::platform::writeFileAtomically(dir.filePath(QStringLiteral("filled.docx")), r.file);
        fill.push_back(seconds(t));
    }
    std::printf("template of %lld KiB, %d paragraphs\n", qint64(templ.size()) / 1024, int(paragraphs.size()));
    report("fill a 200-page template and write it vs copy its file", fillFloor, fill);
    return 0;
}
