// The payment filter on a ledger of a million payments: the filter run as
// the ledger page makes it (every one of the twenty lawyers checked, "Все
// записи", status "Все") against the same query run by the sqlite3 shell
// into /dev/null, and the run with the payments grid and its footer sum
// attached (the sum is taken from the rows in memory, not from the file).
#include "benchdb.h"

#include "data/dataset.h"
#include "payments/core/paymentfilter.h"
#include "widgets/datagrid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kRows = 1000000;

const QString &db() {
    static const QString path = benchDatabase(kRows);
    return path;
}

QStringList allLawyers(vd::Database &con) {
    QStringList names;
    vd::Statement st(con.handle(), QStringLiteral("select NameLawyer from lawyers"));
    while (st.step())
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0)));
    return names;
}

// The same query with the values written in as SQL literals.
QString literalQuery(const vd::payments::FilterQuery &q) {
    QString sql = q.sql;
    // Longest names first, so ":L1" does not replace the start of ":L10".
    QStringList keys = q.params.keys();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &k : keys) {
        QString v = q.params.value(k).toString();
        v.replace(QLatin1Char('\''), QStringLiteral("''"));
        sql.replace(QLatin1Char(':') + k, QLatin1Char('\'') + v + QLatin1Char('\''));
    }
    return sql;
}

double g_datasetSeconds = 0, g_shellSeconds = 0, g_gridSeconds = 0;

void BM_FilterRun(benchmark::State &state) {
    vd::Database con;
    con.open(db());
    const QStringList lawyers = allLawyers(con);
    vd::Dataset qMain(QStringLiteral("qMain"), &con);
    qMain.setSql(QStringLiteral("select * from main"));
    qMain.setUpdateTable(QStringLiteral("main"));
    vd::payments::runFilter(qMain, lawyers, std::nullopt, QString()); // warm the file cache
    QElapsedTimer t;
    qint64 ns = 0, n = 0;
    for (auto _ : state) {
        t.start();
        vd::payments::runFilter(qMain, lawyers, std::nullopt, QString());
        ns += t.nsecsElapsed();
        ++n;
        benchmark::DoNotOptimize(qMain.rowCount());
    }
    state.counters["rows"] = qMain.rowCount();
    g_datasetSeconds = double(ns) / double(n) / 1e9;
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
    QElapsedTimer t;
    qint64 ns = 0, n = 0;
    for (auto _ : state) {
        t.start();
        vd::payments::runFilter(qMain, lawyers, std::nullopt, QString());
        ns += t.nsecsElapsed();
        ++n;
        benchmark::DoNotOptimize(grid.footerSum());
    }
    state.counters["sum"] = grid.footerSum();
    g_gridSeconds = double(ns) / double(n) / 1e9;
}

void BM_Sqlite3Shell(benchmark::State &state) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    vd::Database con;
    con.open(db());
    const QString sql = literalQuery(vd::payments::buildFilterQuery(allLawyers(con), std::nullopt, QString()));
    con.close();
    auto runShell = [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(shell, {db(), sql});
        p.waitForFinished(-1);
        return p.exitCode() == 0 && p.exitStatus() == QProcess::NormalExit;
    };
    runShell(); // warm the file cache
    QElapsedTimer t;
    qint64 ns = 0, n = 0;
    for (auto _ : state) {
        t.start();
        const bool ok = runShell();
        ns += t.nsecsElapsed();
        ++n;
        if (!ok) {
            state.SkipWithError("the sqlite3 shell failed");
            return;
        }
    }
    g_shellSeconds = double(ns) / double(n) / 1e9;
}

} // namespace

BENCHMARK(BM_FilterRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sqlite3Shell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FilterRunWithGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    db(); // made once, outside the timings
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_datasetSeconds > 0 && g_shellSeconds > 0) {
        std::printf("filter run %.1f ms, sqlite3 shell %.1f ms: ratio %.2f (goal at most 1.5)\n",
                    g_datasetSeconds * 1e3, g_shellSeconds * 1e3, g_datasetSeconds / g_shellSeconds);
        if (g_gridSeconds > 0)
            std::printf("with the grid and its footer sum %.1f ms: ratio %.2f\n", g_gridSeconds * 1e3,
                        g_gridSeconds / g_shellSeconds);
    }
    return 0;
}
