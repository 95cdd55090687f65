// Twenty workstations on one server database, each a data module of its own
// in a process of its own (as twenty copies of the program would be), with
// live refresh on. For a while each posts, edits and deletes payments and
// bills of the same ledger at random (anyone's rows: conflicts happen and
// are counted). Every write carries a mark of its own in "Notes"; each
// workstation notes when it first shows another's mark (or the removal of
// a row). At the end, once quiet, every workstation's ledger and bills with
// their sums are compared with the server's, every committed insert with
// what the server holds. Reported: the time from a commit until every other
// workstation shows it (median and worst), the conflicts refused, and the
// server's CPU (the postmaster and all its processes, from /proc).
//
//   bench_workstations [WORKSTATIONS [SECONDS [PAUSE_MS]]]   (20, 30, 400)
#include "benchserver.h"
#include "data/datamodule.h"
#include "data/liverefresh.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <unistd.h>

using namespace vd;

namespace {

constexpr qint64 kLedgerRows = 2000;

qint64 nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

qint64 kopecks(Dataset &d, const QString &field) {
    double total = 0;
    const int f = d.fieldIndexOrThrow(field);
    for (int r = 0; r < d.rowCount(); ++r)
        total += d.valueAt(r, f).toDouble();
    return std::llround(total * 100);
}

// ---------------------------------------------------------------------------
// One workstation (a child process). Prints one line per event:
//   commit MARK T        a write of its own committed at T (µs)
//   insert GUID          a row it inserted (committed)
//   seen MARK T          another's mark (or "del:GUID") first shown at T
//   final ROWS KOPECKS BILLROWS BILLKOPECKS WRITES CONFLICTS FAILED

class Workstation : public QObject {
public:
    Workstation(const QString &uri, int index, int seconds, int pauseMs, qint64 startUs)
        : m_index(index), m_rng(uint32_t(index) * 7919u + 17u), m_pauseMs(pauseMs),
          m_endUs(startUs + qint64(seconds) * 1000000), m_startUs(startUs) {
        m_dm.setDatabasePath(uri);
        m_dm.DataModuleCreate();
        m_dm.qMain->refresh();
        m_own = QStringLiteral("w%1-").arg(index);
        for (Dataset *d : {m_dm.qMain, m_dm.qBill})
            watch(*d);
    }

    void run() {
        const qint64 wait = std::max<qint64>(0, (m_startUs - nowUs()) / 1000);
        QTimer::singleShot(int(wait), this, [this] { step(); });
    }

private:
    void out(const QByteArray &line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
    }

    void seen(const QString &mark) {
        if (mark.isEmpty() || mark.startsWith(m_own) || m_marks.contains(mark))
            return;
        m_marks.insert(mark);
        out("seen " + mark.toUtf8() + ' ' + QByteArray::number(nowUs()));
    }

    void watch(Dataset &d) {
        auto markAt = [&d](int row) {
            const int f = d.fieldIndex(QStringLiteral("Notes"));
            return f < 0 || row < 0 || row >= d.rowCount() ? QString() : d.valueAt(row, f).toString();
        };
        auto guidAt = [&d](int row) {
            const int f = d.fieldIndex(QStringLiteral("GUID"));
            return f < 0 || row < 0 || row >= d.rowCount() ? QString() : d.valueAt(row, f).toString();
        };
        connect(&d, &Dataset::rowInserted, this, [this, markAt](int row) {
            if (!m_writing)
                seen(markAt(row));
        });
        connect(&d, &Dataset::rowChanged, this, [this, markAt](int row) {
            if (!m_writing)
                seen(markAt(row));
        });
        connect(&d, &Dataset::rowAboutToBeRemoved, this, [this, guidAt](int row) {
            if (!m_writing)
                seen(QStringLiteral("del:") + guidAt(row));
        });
        connect(&d, &Dataset::resetDone, this, [this, &d, markAt] {
            for (int r = 0; r < d.rowCount(); ++r)
                seen(markAt(r));
        });
    }

    void step() {
        if (nowUs() >= m_endUs) {
            finish();
            return;
        }
        write();
        std::uniform_int_distribution<int> gap(m_pauseMs / 2, m_pauseMs * 3 / 2);
        QTimer::singleShot(gap(m_rng), this, [this] { step(); });
    }

    void write() {
        std::uniform_int_distribution<int> pick(0, 99);
        Dataset &d = pick(m_rng) < 70 ? *m_dm.qMain : *m_dm.qBill;
        const bool bill = &d == m_dm.qBill;
        const int op = pick(m_rng);
        const QString mark = m_own + QString::number(++m_seq);
        m_writing = true;
        try {
            if (op < 40 || d.rowCount() < 10) {
                d.insert();
                const QString guid = d.value(QStringLiteral("GUID")).toString();
                d.setValue(QStringLiteral("Notes"), mark);
                d.setValue(bill ? QStringLiteral("BillSumma") : QStringLiteral("SummaPayment"),
                           double(100 + pick(m_rng) * 10) + 0.25);
                d.post();
                out("commit " + mark.toUtf8() + ' ' + QByteArray::number(nowUs()));
                out("insert " + guid.toUtf8());
            } else {
                std::uniform_int_distribution<int> row(0, d.rowCount() - 1);
                d.setCurrentRow(row(m_rng));
                if (op < 80) {
                    d.edit();
                    d.setValue(QStringLiteral("Notes"), mark);
                    d.setValue(bill ? QStringLiteral("BillSumma") : QStringLiteral("SummaPayment"),
                               double(100 + pick(m_rng) * 10) + 0.5);
                    d.post();
                    out("commit " + mark.toUtf8() + ' ' + QByteArray::number(nowUs()));
                } else {
                    const QString guid = d.value(QStringLiteral("GUID")).toString();
                    d.remove();
                    out("commit del:" + guid.toUtf8() + ' ' + QByteArray::number(nowUs()));
                }
            }
            ++m_writes;
        } catch (const ConflictError &) {
            ++m_conflicts;
            if (d.isEditing())
                d.cancel();
            // The row as the server has it now.
            try {
                d.refresh();
            } catch (const Error &) {
            }
        } catch (const Error &e) {
            ++m_failed;
            std::fprintf(stderr, "workstation %d: %s\n", m_index, qPrintable(e.message()));
            if (d.isEditing())
                d.cancel();
        }
        m_writing = false;
    }

    void finish() {
        // Quiet: what others still write arrives; then the datasets are
        // compared as they stand (no re-read: what live refresh made them).
        QTimer::singleShot(m_quietMs, this, [this] {
            out("final " + QByteArray::number(m_dm.qMain->rowCount()) + ' ' +
                QByteArray::number(kopecks(*m_dm.qMain, QStringLiteral("SummaPayment"))) + ' ' +
                QByteArray::number(m_dm.qBill->rowCount()) + ' ' +
                QByteArray::number(kopecks(*m_dm.qBill, QStringLiteral("BillSumma"))) + ' ' +
                QByteArray::number(m_writes) + ' ' + QByteArray::number(m_conflicts) + ' ' +
                QByteArray::number(m_failed));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

    TDM m_dm;
    int m_index;
    std::mt19937 m_rng;
    int m_pauseMs;
    qint64 m_endUs;
    qint64 m_startUs;
    int m_quietMs = 5000;
    QString m_own;
    QSet<QString> m_marks;
    bool m_writing = false;
    int m_seq = 0, m_writes = 0, m_conflicts = 0, m_failed = 0;
};

// ---------------------------------------------------------------------------
// The server's CPU: the postmaster and every process it started.

double ticksToSeconds(qint64 ticks) {
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// utime + stime (+ the waited-for children's) of a process, and its parent.
std::pair<qint64, int> processCpu(int pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    // After the name: state(0) ppid(1) … utime(11) stime(12) cutime(13) cstime(14)
    if (fields.size() < 15)
        return {0, 0};
    return {fields[11].toLongLong() + fields[12].toLongLong() + fields[13].toLongLong() + fields[14].toLongLong(),
            fields[1].toInt()};
}

double serverCpu(int postmaster) {
    qint64 ticks = processCpu(postmaster).first;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (ok && pid != postmaster) {
            const auto [t, parent] = processCpu(pid);
            if (parent == postmaster)
                ticks += t;
        }
    }
    return ticksToSeconds(ticks);
}

struct Totals {
    qint64 rows = 0, kopecks = 0;
};

Totals serverTotals(Database &db, const char *table, const char *field) {
    Statement st(db, QStringLiteral("select count(*), round(coalesce(sum(\"%2\"), 0) * 100)::bigint from \"%1\"")
                         .arg(QLatin1String(table), QLatin1String(field)));
    st.step();
    return {st.int64(0), st.int64(1)};
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(std::clamp(p * double(v.size() - 1), 0.0, double(v.size() - 1)))];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 7 && args[1] == QLatin1String("--workstation")) {
        Workstation w(args[2], args[3].toInt(), args[4].toInt(), args[5].toInt(), args[6].toLongLong());
        w.run();
        return QCoreApplication::exec();
    }
    // Numbers only: scripts/bench passes every benchmark the same options.
    QList<int> numbers;
    for (const QString &a : args.mid(1)) {
        bool ok = false;
        const int n = a.toInt(&ok);
        if (ok && n > 0)
            numbers << n;
    }
    const int workstations = numbers.value(0, 20);
    const int seconds = numbers.value(1, 30);
    const int pauseMs = numbers.value(2, 400);

    vdtest::PgServer server;
    if (!server.error().isEmpty()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString uri = serverLedger(server, QStringLiteral("workstations"), kLedgerRows);
    Database admin;
    admin.open(uri);
    const int backend = admin.scalar(QStringLiteral("select pg_backend_pid()")).toInt();
    const int postmaster = processCpu(backend).second;

    // Every workstation connects and reads first; the writing starts for
    // all at one moment.
    const qint64 startUs = nowUs() + 8000000 + qint64(workstations) * 300000;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < workstations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--workstation"), uri, QString::number(i), QString::number(seconds),
                  QString::number(pauseMs), QString::number(startUs)});
        children.push_back(std::move(p));
    }
    while (nowUs() < startUs)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double cpu0 = serverCpu(postmaster);
    const auto wall0 = std::chrono::steady_clock::now();
    QHash<QString, qint64> committed;                                            // mark -> commit time
    QHash<QString, int> writer;                                                  // mark -> workstation
    std::vector<QHash<QString, qint64>> seen(static_cast<size_t>(workstations)); // per workstation: mark -> shown
    QStringList inserted;
    QSet<QString> deleted;
    std::vector<QList<QByteArray>> finals(static_cast<size_t>(workstations));
    int writes = 0, conflicts = 0, failed = 0;
    bool ok = true;
    for (int i = 0; i < workstations; ++i) {
        QProcess &p = *children[size_t(i)];
        p.waitForFinished(qint64(seconds + 120) * 1000);
        const QByteArray err = p.readAllStandardError();
        if (!err.isEmpty())
            std::fprintf(stderr, "%s", err.constData());
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "workstation %d ended badly (%d)\n", i, p.exitCode());
            ok = false;
        }
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 3 && f[0] == "commit") {
                committed.insert(QString::fromUtf8(f[1]), f[2].toLongLong());
                writer.insert(QString::fromUtf8(f[1]), i);
                if (f[1].startsWith("del:"))
                    deleted.insert(QString::fromUtf8(f[1].mid(4)));
            } else if (f.size() == 2 && f[0] == "insert") {
                inserted << QString::fromUtf8(f[1]);
            } else if (f.size() == 3 && f[0] == "seen") {
                seen[size_t(i)].insert(QString::fromUtf8(f[1]), f[2].toLongLong());
            } else if (f.size() == 8 && f[0] == "final") {
                finals[size_t(i)] = f;
                writes += f[5].toInt();
                conflicts += f[6].toInt();
                failed += f[7].toInt();
            }
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = serverCpu(postmaster) - cpu0;

    // Every workstation's ledger and bills equal the server's.
    const Totals main = serverTotals(admin, "main", "SummaPayment");
    const Totals bills = serverTotals(admin, "bills", "BillSumma");
    int equal = 0;
    for (int i = 0; i < workstations; ++i) {
        const QList<QByteArray> &f = finals[size_t(i)];
        const bool same = f.size() == 8 && f[1].toLongLong() == main.rows && f[2].toLongLong() == main.kopecks &&
                          f[3].toLongLong() == bills.rows && f[4].toLongLong() == bills.kopecks;
        if (same)
            ++equal;
        else
            std::fprintf(stderr, "workstation %d differs: %s (server %lld %lld %lld %lld)\n", i,
                         f.isEmpty() ? "no final line" : f.join(' ').constData(), main.rows, main.kopecks, bills.rows,
                         bills.kopecks);
    }
    // Every committed insert is on the server once, unless a committed
    // delete took it.
    int lost = 0;
    for (const QString &guid : std::as_const(inserted)) {
        if (deleted.contains(guid))
            continue;
        const qint64 n =
            admin
                .scalar(QStringLiteral("select (select count(*) from main where \"GUID\" = ?) + (select count(*) from "
                                       "bills where \"GUID\" = ?)"),
                        {guid, guid})
                .toLongLong();
        if (n != 1)
            ++lost;
    }

    // Commit -> shown on every other workstation. A mark overwritten by a
    // later write before some workstation read it is never shown there: it
    // is counted apart.
    std::vector<double> latencies;
    int superseded = 0;
    for (auto it = committed.cbegin(); it != committed.cend(); ++it) {
        qint64 last = 0;
        bool all = true;
        for (int j = 0; j < workstations; ++j) {
            if (j == writer.value(it.key()))
                continue;
            const auto s = seen[size_t(j)].constFind(it.key());
            if (s == seen[size_t(j)].cend()) {
                all = false;
                break;
            }
            last = std::max(last, *s);
        }
        if (!all) {
            ++superseded;
            continue;
        }
        latencies.push_back(double(last - it.value()) / 1000.0);
    }

    std::printf("bench_workstations: %d workstations, %d s, a write every %d ms each (±50 %%), ledger of %lld "
                "payments\n",
                workstations, seconds, pauseMs, kLedgerRows);
    std::printf("  writes committed %d (%.1f/s), conflicts refused %d, other failures %d\n", writes,
                double(writes) / seconds, conflicts, failed);
    std::printf("  commit -> shown on every other workstation: median %.1f ms, 90th %.1f ms, worst %.1f ms "
                "(%zu writes; %d overwritten before every workstation read them)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.9), percentile(latencies, 1.0), latencies.size(),
                superseded);
    std::printf("  server CPU %.2f s over %.1f s (%.0f %% of one core)\n", cpu, wall, 100.0 * cpu / wall);
    std::printf("  workstations equal to the server (rows and sums of payments and bills): %d of %d; server "
                "%lld payments %.2f, %lld bills %.2f\n",
                equal, workstations, main.rows, double(main.kopecks) / 100.0, bills.rows,
                double(bills.kopecks) / 100.0);
    std::printf("  committed inserts missing or doubled on the server: %d of %lld\n", lost, qlonglong(inserted.size()));
    return ok && equal == workstations && lost == 0 ? 0 : 1;
}
