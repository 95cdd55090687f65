// The data store on a ledger of a million payments: opening qMain against a
// bare sqlite3_step loop that reads the same columns into the same value
// types, the dataset's memory per row against the bytes of the values, and
// refresh and locate by GUID.
#include "benchdb.h"

#include "data/dataset.h"
#include "data/storage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr qint64 kRows = 1000000;

const QString &db() {
    static const QString path = benchDatabase(kRows);
    return path;
}

// The bare loop: every column of main into std::string / double / a date.
struct BareRow {
    std::string guid, notes, client, subject, lawyer, type, status;
    QDate date;
    double sum = 0;
};

std::string text(sqlite3_stmt *st, int c) {
    const char *s = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
    return s ? std::string(s, size_t(sqlite3_column_bytes(st, c))) : std::string();
}

void setUpMain(vd::Dataset &ds) {
    ds.setSql(QStringLiteral("select * from main"));
    ds.setUpdateTable(QStringLiteral("main"));
}

// Reads every payment into plain rows; returns the row count.
size_t bareStepLoop(vd::Database &con) {
    std::vector<BareRow> rows;
    vd::Statement st(con.handle(), QStringLiteral("select * from main"));
    while (st.step()) {
        BareRow r;
        r.guid = text(st.get(), 0);
        r.notes = text(st.get(), 1);
        r.client = text(st.get(), 2);
        r.subject = text(st.get(), 3);
        r.lawyer = text(st.get(), 4);
        const char *d = reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 5));
        r.date = vd::parseStoredDateTime(QByteArrayView(d ? d : "", sqlite3_column_bytes(st.get(), 5))).date;
        r.type = text(st.get(), 6);
        r.sum = sqlite3_column_double(st.get(), 7);
        r.status = text(st.get(), 8);
        rows.push_back(std::move(r));
    }
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

void BM_BareStepLoop(benchmark::State &state) {
    vd::Database con;
    con.open(db());
    for (auto _ : state)
        state.counters["rows"] = double(bareStepLoop(con));
}
BENCHMARK(BM_BareStepLoop)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_OpenQMain(benchmark::State &state) {
    vd::Database con;
    con.open(db());
    vd::Dataset ds(QStringLiteral("qMain"), &con);
    setUpMain(ds);
    for (auto _ : state) {
        ds.open();
        state.PauseTiming();
        state.counters["rows"] = ds.rowCount();
        ds.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenQMain)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_RefreshQMain(benchmark::State &state) {
    vd::Database con;
    con.open(db());
    vd::Dataset ds(QStringLiteral("qMain"), &con);
    setUpMain(ds);
    ds.open();
    ds.setCurrentRow(ds.rowCount() / 2);
    for (auto _ : state)
        ds.refresh();
}
BENCHMARK(BM_RefreshQMain)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_LocateGuid(benchmark::State &state) {
    vd::Database con;
    con.open(db());
    vd::Dataset ds(QStringLiteral("qMain"), &con);
    setUpMain(ds);
    ds.open();
    const QString last = ds.valueAt(ds.rowCount() - 1, 0).toString();
    for (auto _ : state) {
        ds.first();
        if (!ds.locate(QStringLiteral("GUID"), last))
            state.SkipWithError("not found");
    }
}
BENCHMARK(BM_LocateGuid)->Unit(benchmark::kMillisecond);

// Memory per row: the dataset's bytes against the bytes of the values (text
// as UTF-8, a float 8 bytes, a date 4 bytes, NULL nothing).
void reportMemory() {
    vd::Database con;
    con.open(db());
    vd::Dataset ds(QStringLiteral("qMain"), &con);
    setUpMain(ds);
    ds.open();
    vd::Statement st(con.handle(), QStringLiteral("select sum(length(CAST(GUID AS BLOB)) + "
                                                  "coalesce(length(CAST(Notes AS BLOB)), 0) + "
                                                  "coalesce(length(CAST(ClientPayment AS BLOB)), 0) + "
                                                  "coalesce(length(CAST(SubjectPayment AS BLOB)), 0) + "
                                                  "coalesce(length(CAST(Lawyer AS BLOB)), 0) + "
                                                  "coalesce(length(CAST(TypePayment AS BLOB)), 0) + "
                                                  "coalesce(length(CAST(StatusPayment AS BLOB)), 0) + "
                                                  "(DatePayment IS NOT NULL) * 4 + (SummaPayment IS NOT NULL) * 8) "
                                                  "from main"));
    st.step();
    const double valueBytes = sqlite3_column_double(st.get(), 0);
    const double rows = ds.rowCount();
    const double held = double(ds.memoryUsage());
    std::printf("qMain memory: %.1f bytes/row held, %.1f bytes/row of values, ratio %.2f (goal <= 2.0)\n", held / rows,
                valueBytes / rows, held / valueBytes);
}

// Opening qMain against the bare loop, side by side: the best of three runs
// of each, in process CPU time (steady under a loaded machine) and wall time.
void reportRatio() {
    auto best = [](const std::function<void()> &f) {
        double cpu = 1e300, wall = 1e300;
        for (int i = 0; i < 3; ++i) {
            const std::clock_t c0 = std::clock();
            const auto w0 = std::chrono::steady_clock::now();
            f();
            cpu = std::min(cpu, double(std::clock() - c0) / CLOCKS_PER_SEC);
            wall = std::min(wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
        }
        return std::pair{cpu, wall};
    };
    vd::Database con;
    con.open(db());
    const auto bare = best([&] { bareStepLoop(con); });
    vd::Dataset ds(QStringLiteral("qMain"), &con);
    setUpMain(ds);
    const auto open = best([&] {
        ds.open();
        ds.close();
    });
    std::printf("open qMain: %.3f s CPU (%.3f s wall); bare sqlite3_step loop: %.3f s CPU (%.3f s wall); "
                "ratio %.2f CPU, %.2f wall (goal <= 1.5)\n",
                open.first, open.second, bare.first, bare.second, open.first / bare.first, open.second / bare.second);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::printf("ledger: %s (%lld payments)\n", qPrintable(db()), static_cast<long long>(kRows));
    reportMemory();
    reportRatio();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
