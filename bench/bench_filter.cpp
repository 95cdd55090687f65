// The payment filter on a ledger of a million payments: the filter run as
// the ledger page makes it (every one of the twenty lawyers checked, "Все
// записи", status "Все") against its floor, its own query stepped bare with
// every column touched; the start-up path (the data module's connect step
// and the first filter run) against the filter run alone, since start-up
// should read the ledger once; and the run with the payments grid and its
// footer sum attached (the sum is taken from the rows in memory).
#include "benchdb.h"

#include "data/datamodule.h"
#include "data/dataset.h"
#include "payments/core/paymentfilter.h"
#include "widgets/datagrid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>

namespace {

constexpr qint64 kRows = 1000000;

const QString &db() {
    static const QString path = benchDatabase(kRows);
    return path;
}

QStringList allLawyers(vd::Database &con) {
    QStringList names;
    vd::SqliteStatement st(con.handle(), QStringLiteral("select NameLawyer from lawyers"));
    while (st.step())
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    return names;
}

// The filter's own query, bound as the filter binds it, stepped bare.
size_t bareFilterQuery(vd::Database &con, const QStringList &lawyers) {
    const vd::payments::FilterQuery q = vd::payments::buildFilterQuery(lawyers, std::nullopt, QString());
    vd::SqliteStatement st(con.handle(), q.sql);
    for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
        st.bindNamed(it.key(), it.value());
    return touchEveryColumn(st);
}

void reportRatios() {
    vd::Database con;
    con.open(db());
    const QStringList lawyers = allLawyers(con);
    vd::Dataset qMain(QStringLiteral("qMain"), &con);
    qMain.setSql(QStringLiteral("select * from main"));
    qMain.setUpdateTable(QStringLiteral("main"));
    const SideBySide run = sideBySide(
        7, [&] { bareFilterQuery(con, lawyers); },
        [&] { vd::payments::runFilter(qMain, lawyers, std::nullopt, QString()); });
    printSideBySide("filter run", "floor (its query, sqlite3_step, every column touched)", run, 1.5);

    // Start-up: the connect step opens all eleven datasets, then the first
    // show runs the filter; against the filter run alone.
    const SideBySide startup = sideBySide(
        5, [&] { vd::payments::runFilter(qMain, lawyers, std::nullopt, QString()); },
        [&] {
            vd::TDM dm;
            dm.setDatabasePath(db());
            dm.DataModuleCreate();
            vd::payments::runFilter(*dm.qMain, lawyers, std::nullopt, QString());
            benchmark::DoNotOptimize(dm.qMain->rowCount());
        });
    printSideBySide("connect step + first filter run", "filter run alone", startup, 1.2);
}

void BM_FilterRun(benchmark::State &state) {
    vd::Database con;
    con.open(db());
    const QStringList lawyers = allLawyers(con);
    vd::Dataset qMain(QStringLiteral("qMain"), &con);
    qMain.setSql(QStringLiteral("select * from main"));
    qMain.setUpdateTable(QStringLiteral("main"));
    for (auto _ : state) {
        vd::payments::runFilter(qMain, lawyers, std::nullopt, QString());
        benchmark::DoNotOptimize(qMain.rowCount());
    }
    state.counters["rows"] = qMain.rowCount();
}

void BM_FilterRunWithGrid(benchmark::State &state) {
    vd::Database con;
    con.open(db());
    const QStringList lawyers = allLawyers(con);
    vd::Dataset qMain(QStringLiteral("qMain"), &con);
    qMain.setSql(QStringLiteral("select * from main"));
    qMain.setUpdateTable(QStringLiteral("main"));
    vd::ui::DataGrid grid;
    grid.setDataset(&qMain);
    grid.setFooterSum(QStringLiteral("SummaPayment"));
    for (auto _ : state) {
        vd::payments::runFilter(qMain, lawyers, std::nullopt, QString());
        benchmark::DoNotOptimize(grid.footerSum());
    }
    state.counters["sum"] = grid.footerSum();
}

} // namespace

BENCHMARK(BM_FilterRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FilterRunWithGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    db(); // made once, outside the timings
    reportRatios();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
