// The payments grid over ledgers of a thousand and of a million payments:
// opening (attaching the grid to an open dataset and painting it), scrolling
// to the end and back, moving the current row, and editing a value with the
// footer sum on. Each should cost the same for both sizes; the ratios of the
// million-row times to the thousand-row times are printed at the end
// (goal <= 1.2). The footer sum itself is taken once per change of the data
// (open, refresh, filter run) over all rows; its time is shown for scale.
//
// Sorting by a header click on the million-row ledger is one sort of the row
// order over keys kept per column; it is set against std::sort of the same
// keys (the floor), the ratio printed at the end (goal <= 1.5). Building the
// keys, once per change of the data, is shown for scale.
#include "benchdb.h"

#include "data/dataset.h"
#include "widgets/core/gridsort.h"
#include "widgets/datagrid.h"

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>
#include <map>
#include <memory>

namespace {

struct Ledger {
    vd::Database con;
    std::unique_ptr<vd::Dataset> ds;
};

Ledger &ledger(qint64 rows) {
    static std::map<qint64, std::unique_ptr<Ledger>> ledgers;
    auto &l = ledgers[rows];
    if (!l) {
        l = std::make_unique<Ledger>();
        l->con.open(benchDatabase(rows));
        l->ds = std::make_unique<vd::Dataset>(QStringLiteral("qMain"), &l->con);
        l->ds->setSql(QStringLiteral("select * from main"));
        l->ds->setUpdateTable(QStringLiteral("main"));
        l->ds->open();
    }
    return *l;
}

vd::ui::GridColumn column(const char *field, const char *caption, int width) {
    return vd::ui::GridColumn::of(QStringLiteral("cxGrid1DBTableView1"), QString::fromLatin1(field),
                                  QString::fromUtf8(caption), width);
}

// The payments grid as the ledger page builds it.
std::unique_ptr<vd::ui::DataGrid> paymentsGrid() {
    auto g = std::make_unique<vd::ui::DataGrid>();
    vd::ui::GridColumn guid = column("GUID", "", 64);
    guid.visible = guid.inChooser = false;
    g->addColumn(guid);
    g->addColumn(column("DatePayment", "Дата оплаты", 65));
    g->addColumn(column("TypePayment", "Тип платежного документа", 40));
    g->addColumn(column("ClientPayment", "Плательщик", 80));
    g->addColumn(column("SubjectPayment", "Предмет платежа", 72));
    g->addColumn(column("Lawyer", "Юрист", 94));
    g->addColumn(column("SummaPayment", "Сумма платежа", 44));
    vd::ui::GridColumn notes = column("Notes", "Заметки", 42);
    notes.kind = vd::ui::ColumnKind::Memo;
    g->addColumn(notes);
    g->addColumn(column("StatusPayment", "Статус платежа", 51));
    g->setReadOnly(true);
    g->setAlternateRowStyles(true);
    g->setColumnChooserEnabled(true);
    g->setNavigatorVisible(true);
    g->resize(920, 480);
    return g;
}

void BM_OpenAndPaint(benchmark::State &state) {
    vd::Dataset &ds = *ledger(state.range(0)).ds;
    for (auto _ : state) {
        auto g = paymentsGrid();
        g->setDataset(&ds);
        g->show();
        benchmark::DoNotOptimize(g->grab());
    }
}
BENCHMARK(BM_OpenAndPaint)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ScrollToEndAndBack(benchmark::State &state) {
    vd::Dataset &ds = *ledger(state.range(0)).ds;
    auto g = paymentsGrid();
    g->setDataset(&ds);
    g->show();
    QTableView *v = g->tableView();
    for (auto _ : state) {
        v->scrollToBottom();
        benchmark::DoNotOptimize(v->viewport()->grab());
        v->scrollToTop();
        benchmark::DoNotOptimize(v->viewport()->grab());
    }
}
BENCHMARK(BM_ScrollToEndAndBack)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_MoveCurrentRow(benchmark::State &state) {
    vd::Dataset &ds = *ledger(state.range(0)).ds;
    auto g = paymentsGrid();
    g->setDataset(&ds);
    g->show();
    const int n = ds.rowCount();
    qint64 i = 0;
    for (auto _ : state) {
        // Spread over the whole list: each move scrolls the view.
        ds.setCurrentRow(int((i++ * 7919) % n));
        benchmark::DoNotOptimize(g->tableView()->viewport()->grab());
    }
}
BENCHMARK(BM_MoveCurrentRow)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_EditWithFooterSum(benchmark::State &state) {
    vd::Dataset &ds = *ledger(state.range(0)).ds;
    auto g = paymentsGrid();
    g->setFooterSum(QStringLiteral("SummaPayment"));
    g->setDataset(&ds);
    g->show();
    ds.setCurrentRow(ds.rowCount() / 2);
    const int f = ds.fieldIndex(QStringLiteral("SummaPayment"));
    double v = 1;
    for (auto _ : state) {
        ds.edit();
        ds.setValue(f, v += 1);
        ds.cancel();
        benchmark::DoNotOptimize(g->footerSum());
    }
}
BENCHMARK(BM_EditWithFooterSum)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// For scale only: the sum over all rows, taken once per change of the data.
void BM_FooterSumOnce(benchmark::State &state) {
    vd::Dataset &ds = *ledger(state.range(0)).ds;
    auto g = paymentsGrid();
    g->setDataset(&ds);
    for (auto _ : state) {
        g->setFooterSum(QStringLiteral("SummaPayment"));
        g->setFooterSum(QString());
    }
}
BENCHMARK(BM_FooterSumOnce)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A header click on the million-row ledger, keys already kept: each
// iteration sorts the rows afresh from storage order (the order flips so
// that every click is a real sort).
void BM_SortByHeader(benchmark::State &state, const char *field) {
    vd::Dataset &ds = *ledger(1000000).ds;
    auto g = paymentsGrid();
    g->setDataset(&ds);
    const QString name = QStringLiteral("cxGrid1DBTableView1") + QLatin1String(field);
    g->sortBy(name, Qt::DescendingOrder);
    bool ascending = true;
    for (auto _ : state) {
        g->sortBy(name, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
    // The rows the view holds after the last click are in its order.
    QAbstractItemModel *m = g->viewModel();
    const int f = ds.fieldIndex(QLatin1String(field));
    const vd::ui::ColumnSortKeys shown = vd::ui::buildSortKeys(
        m->rowCount(), [&](int r) { return ds.valueAt(m->index(r, 0).data(vd::ui::SourceRowRole).toInt(), f); });
    const bool sorted = ascending ? std::is_sorted(shown.keys.rbegin(), shown.keys.rend())
                                  : std::is_sorted(shown.keys.begin(), shown.keys.end());
    if (m->rowCount() < 2 || !sorted)
        state.SkipWithError("the rows shown are not sorted");
}
BENCHMARK_CAPTURE(BM_SortByHeader, SummaPayment, "SummaPayment")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortByHeader, ClientPayment, "ClientPayment")->Unit(benchmark::kMillisecond);

// The floor: std::sort of a copy of the same keys, in storage order.
void BM_StdSortKeys(benchmark::State &state, const char *field) {
    vd::Dataset &ds = *ledger(1000000).ds;
    const int f = ds.fieldIndex(QLatin1String(field));
    const std::vector<qint64> keys = vd::ui::buildSortKeys(ds.rowCount(), [&](int r) { return ds.valueAt(r, f); }).keys;
    for (auto _ : state) {
        std::vector<qint64> copy = keys;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK_CAPTURE(BM_StdSortKeys, SummaPayment, "SummaPayment")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdSortKeys, ClientPayment, "ClientPayment")->Unit(benchmark::kMillisecond);

// For scale: building a column's keys from the rows (once per data change).
void BM_BuildSortKeys(benchmark::State &state, const char *field) {
    vd::Dataset &ds = *ledger(1000000).ds;
    const int f = ds.fieldIndex(QLatin1String(field));
    for (auto _ : state)
        benchmark::DoNotOptimize(vd::ui::buildSortKeys(ds.rowCount(), [&](int r) { return ds.valueAt(r, f); }));
}
BENCHMARK_CAPTURE(BM_BuildSortKeys, SummaPayment, "SummaPayment")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildSortKeys, ClientPayment, "ClientPayment")->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each run's times per iteration (the median
// when repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double real = 0, cpu = 0;
    };
    std::map<std::string, std::map<std::string, Times>> times; // benchmark -> argument -> ms
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            times[r.run_name.function_name][r.run_name.args] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        }
    }
};

} // namespace

int main(int argc, char **argv) {
    // The offscreen platform's note on every window shown is noise here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
        if (!msg.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("ledgers: %s, %s\n", qPrintable(benchDatabase(1000)), qPrintable(benchDatabase(1000000)));
    ledger(1000);
    ledger(1000000);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmillion-row time / thousand-row time, real and CPU (goal <= 1.2; the footer sum is taken "
                "over all rows once per data change and is shown for scale):\n");
    for (const auto &[name, byArg] : reporter.times) {
        const auto small = byArg.find("1000"), big = byArg.find("1000000");
        if (small == byArg.end() || big == byArg.end() || small->second.real <= 0 || small->second.cpu <= 0)
            continue;
        std::printf("  %-24s real %9.3f / %9.3f ms  ratio %6.2f   cpu %9.3f / %9.3f ms  ratio %6.2f\n", name.c_str(),
                    small->second.real, big->second.real, big->second.real / small->second.real, small->second.cpu,
                    big->second.cpu, big->second.cpu / small->second.cpu);
    }
    std::printf("\nsort by header click / std::sort of the same keys, 1,000,000 rows (goal <= 1.5):\n");
    for (const char *field : {"SummaPayment", "ClientPayment"}) {
        // Captured benchmarks are named "function/case" with no arguments.
        const auto time = [&](const char *function) -> RatioReporter::Times {
            const auto it = reporter.times.find(std::string(function) + "/" + field);
            return it == reporter.times.end() || !it->second.count("") ? RatioReporter::Times{} : it->second.at("");
        };
        const RatioReporter::Times grid = time("BM_SortByHeader"), floor = time("BM_StdSortKeys");
        if (floor.real <= 0 || floor.cpu <= 0)
            continue;
        std::printf("  %-14s real %9.3f / %9.3f ms  ratio %6.2f   cpu %9.3f / %9.3f ms  ratio %6.2f\n", field,
                    grid.real, floor.real, grid.real / floor.real, grid.cpu, floor.cpu, grid.cpu / floor.cpu);
    }
    benchmark::Shutdown();
    return 0;
}
