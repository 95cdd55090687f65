// The data store on a ledger of a million payments: opening qMain against
// its floor, a bare sqlite3_step loop that touches every column of the same
// query and copies nothing; the dataset's memory per row against the bytes
// of the values; refresh and locate by GUID.
#include "benchdb.h"

#include "data/dataset.h"
#include "data/storage.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr qint64 kRows = 1000000;

const QString &db() {
    static const QString path = benchDatabase(kRows);
    return path;
}

void setUpMain(vd::Dataset &ds) {
    ds.setSql(QStringLiteral("select * from main"));
    ds.setUpdateTable(QStringLiteral("main"));
}

// The floor: every payment stepped with each column touched, nothing kept;
// the statement the dataset runs, whose first column is the row's rowid
// (what posts and deletes address the row by), as the server benchmark's
// floor reads the row version.
size_t bareStepLoop(vd::Database &con) {
    vd::SqliteStatement st(con.handle(), QStringLiteral("select \"main\".rowid AS x, * from main"));
    return touchEveryColumn(st);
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
    vd::SqliteStatement st(con.handle(),
                           QStringLiteral("select sum(length(CAST(GUID AS BLOB)) + "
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

// Opening qMain against the floor, side by side: runs alternating, medians.
// The close that frees the rows is not part of the open and runs untimed, as
// in BM_OpenQMain.
void reportRatio() {
    vd::Database con;
    con.open(db());
    vd::Dataset ds(QStringLiteral("qMain"), &con);
    setUpMain(ds);
    const SideBySide r = sideBySide(
        7, [&] { bareStepLoop(con); }, [&] { ds.open(); }, [&] { ds.close(); });
    printSideBySide("open qMain", "floor (sqlite3_step, every column touched)", r, 1.3);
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
