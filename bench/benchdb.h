#pragma once

// A generated ledger for the benchmarks, made once and kept in the temporary
// folder between runs (the file name carries the row count).
#include "data/database.h"
#include "data/seed.h"
#include "data/sqliteengine.h"
#include "data/storage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

inline QString benchDatabase(qint64 payments) {
    const QString path = QDir::temp().filePath(QStringLiteral("vendrake-bench-%1.db").arg(payments));
    if (QFile::exists(path))
        return path;
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    {
        vd::Database db;
        db.create(part);
        db.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        db.exec(QStringLiteral("BEGIN"));
        vd::seed::createSchema(db);
        vd::seed::fillGenerated(db, payments, QDate(2026, 12, 1));
        db.exec(QStringLiteral("COMMIT"));
    }
    QFile::rename(part, path);
    return path;
}

// A run's process CPU time and wall time, in seconds.
struct Timing {
    double cpu = 0;
    double wall = 0;
};

inline Timing timeOnce(const std::function<void()> &f) {
    const std::clock_t c0 = std::clock();
    const auto w0 = std::chrono::steady_clock::now();
    f();
    return {double(std::clock() - c0) / CLOCKS_PER_SEC,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count()};
}

// A subject against its floor, measured in the same process, the two runs
// alternating so that both see the same load of a shared machine; the
// medians of each.
struct SideBySide {
    Timing floor;
    Timing subject;
    double cpuRatio() const { return subject.cpu / floor.cpu; }
    double wallRatio() const { return subject.wall / floor.wall; }
};

// `untimed`, when given, runs after each run of the subject outside the
// timing (e.g. closing what the subject opened).
inline SideBySide sideBySide(int rounds, const std::function<void()> &floor, const std::function<void()> &subject,
                             const std::function<void()> &untimed = {}) {
    floor(); // warm the file cache and the allocator
    subject();
    if (untimed)
        untimed();
    std::vector<Timing> f, s;
    for (int i = 0; i < rounds; ++i) {
        f.push_back(timeOnce(floor));
        s.push_back(timeOnce(subject));
        if (untimed)
            untimed();
    }
    auto median = [](std::vector<Timing> v) {
        Timing m;
        const size_t mid = v.size() / 2;
        std::nth_element(v.begin(), v.begin() + mid, v.end(), [](auto &a, auto &b) { return a.cpu < b.cpu; });
        m.cpu = v[mid].cpu;
        std::nth_element(v.begin(), v.begin() + mid, v.end(), [](auto &a, auto &b) { return a.wall < b.wall; });
        m.wall = v[mid].wall;
        return m;
    };
    return {median(f), median(s)};
}

inline void printSideBySide(const char *subject, const char *floor, const SideBySide &r, double goal) {
    std::printf("%s: %.3f s CPU (%.3f s wall); %s: %.3f s CPU (%.3f s wall); ratio %.2f CPU, %.2f wall "
                "(medians; goal <= %.1f)\n",
                subject, r.subject.cpu, r.subject.wall, floor, r.floor.cpu, r.floor.wall, r.cpuRatio(), r.wallRatio(),
                goal);
}

// The floor of reading a query: sqlite3_step with every column touched
// through sqlite3_column_text/bytes (sqlite3_column_double for a column
// declared as a float), nothing copied. Returns the number of rows.
inline size_t touchEveryColumn(vd::SqliteStatement &st) {
    sqlite3_stmt *s = st.get();
    const int n = sqlite3_column_count(s);
    std::vector<bool> isFloat(static_cast<size_t>(n), false);
    for (int c = 0; c < n; ++c)
        isFloat[size_t(c)] =
            vd::kindFromDeclaredType(QByteArrayView(sqlite3_column_decltype(s, c))).kind == vd::FieldKind::Float;
    size_t rows = 0;
    uint64_t sink = 0;
    while (st.step()) {
        for (int c = 0; c < n; ++c) {
            if (isFloat[size_t(c)]) {
                sink += uint64_t(sqlite3_column_double(s, c));
            } else {
                const unsigned char *t = sqlite3_column_text(s, c);
                sink += uint64_t(sqlite3_column_bytes(s, c)) + (t ? t[0] : 0);
            }
        }
        ++rows;
    }
    benchmark::DoNotOptimize(sink);
    return rows;
}
