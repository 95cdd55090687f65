// Reports and export on a ledger of a million payments.
//
// "Выручка по юристам" (whole ledger, by month) against the sqlite3 shell
// running the same GROUP BY (the program's figure includes building the
// table of lawyers by months); also against the same query stepped bare in
// this process.
//
// Export of the million rows of a grid over qMain (seven columns: date,
// payer, subject, lawyer, kind, sum, status, with the footer sum) to .xlsx
// against a bare libxlsxwriter loop writing the same cells with the same
// formats in the same constant-memory mode, reading the same values from
// the same dataset. Peak memory during each is the growth of the peak
// resident set over the memory held before it (the ledger in memory).
#include "benchdb.h"

#include "data/dataset.h"
#include "data/sqliteengine.h"
#include "export/core/tableexport.h"
#include "reports/core/reportdata.h"
#include "support/gridcolumns.h"
#include "widgets/datagrid.h"
#include "widgets/gridexport.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// An .xlsx sheet holds at most 1,048,576 rows. The export adds a header and a footer row, so
// 1,000,000 payments take 1,000,002 rows and fit; more than 1,048,574 payments would not.
constexpr qint64 kRows = 1000000;

// User plus system time of the children that have ended and been waited for. std::system waits for
// its command, so the difference of two calls around it is the CPU time of that command, the shell
// that launches it included.
double childCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Resets the kernel's peak resident set of this process to the current one.
void resetPeak() {
    // The peak is a high-water mark that never falls by itself, so without the reset a later
    // measurement would report the peak of an earlier one. The temporary stream is flushed and
    // closed at the end of this statement, so the reset is done before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}
// Current and peak resident set, in MiB.
std::pair<double, double> residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    double rss = 0, hwm = 0;
    while (std::getline(status, line)) {
        // The kernel writes these lines as a label, blanks, a number and "kB". Both labels are six
        // characters long, and stod skips the blanks and stops at the unit: "VmRSS:   204800 kB"
        // gives 200 MiB. A line that is not found leaves its figure at 0.
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::stod(line.substr(6)) / 1024;
        else if (line.rfind("VmHWM:", 0) == 0)
            hwm = std::stod(line.substr(6)) / 1024;
    }
    return {rss, hwm};
}

template <class F> double median(int rounds, F &&f) {
    std::vector<double> v;
    for (int i = 0; i < rounds; ++i)
        v.push_back(f());
    std::nth_element(v.begin(), v.begin() + rounds / 2, v.end());
    return v[size_t(rounds / 2)];
}

// Times three ways to the same result, all from the one SQL text: the sqlite3 shell, the program's
// report and a bare statement. The child's CPU time has to come from childCpuSeconds(), since the
// work is done in another process.
void lawyerReport(const QString &path) {
    vd::Database con;
    con.open(path);
    const QString sql = vd::reports::lawyerRevenueSql({}, vd::reports::Bucket::Month);
    // The rows go to /dev/null, so the shell still formats them but no terminal slows it down.
    const QByteArray shell = "sqlite3 '" + path.toUtf8() + "' \"" + sql.toUtf8() + "\" > /dev/null";

    auto runShell = [&]() -> Timing {
        const double c0 = childCpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        if (std::system(shell.constData()) != 0)
            std::fprintf(stderr, "sqlite3 shell failed\n");
        return {childCpuSeconds() - c0, std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count()};
    };
    auto runReport = [&] {
        return timeOnce(
            [&] { benchmark::DoNotOptimize(vd::reports::lawyerRevenue(con, {}, vd::reports::Bucket::Month)); });
    };
    // The statement is prepared inside the timed part, so its compilation counts too. Summing one
    // column makes each row yield a value, and DoNotOptimize keeps the compiler from dropping the
    // sum.
    auto runBare = [&] {
        return timeOnce([&] {
            vd::SqliteStatement st(con.handle(), sql);
            double sink = 0;
            while (st.step())
                sink += sqlite3_column_double(st.get(), 2);
            benchmark::DoNotOptimize(sink);
        });
    };
    // One untimed run of each first, so that the rounds below do not pay for a cold file cache.
    // Within a round the three alternate, which spreads any drift of the machine over all of them.
    runShell();
    runReport();
    std::vector<Timing> shellT, reportT, bareT;
    for (int i = 0; i < 7; ++i) {
        shellT.push_back(runShell());
        reportT.push_back(runReport());
        bareT.push_back(runBare());
    }
    // The index 3 is the middle of exactly seven sorted values, so it must change together with
    // the number of rounds above. The vector is taken by value, and CPU and wall medians are
    // picked independently: they may come from different rounds.
    auto med = [](std::vector<Timing> v, bool cpu) {
        std::vector<double> x;
        for (const Timing &t : v)
            x.push_back(cpu ? t.cpu : t.wall);
        std::nth_element(x.begin(), x.begin() + 3, x.end());
        return x[3];
    };
    std::printf("lawyers by month: report %.3f s CPU (%.3f s wall); sqlite3 shell, same GROUP BY %.3f s CPU (%.3f s "
                "wall); ratio %.2f CPU, %.2f wall (medians of 7; goal <= 1.5)\n",
                med(reportT, true), med(reportT, false), med(shellT, true), med(shellT, false),
                med(reportT, true) / med(shellT, true), med(reportT, false) / med(shellT, false));
    std::printf("lawyers by month: report vs the same query stepped bare in-process: %.3f vs %.3f s CPU, ratio %.2f\n",
                med(reportT, true), med(bareT, true), med(reportT, true) / med(bareT, true));
}

// The floor: the cells written straight through libxlsxwriter, values read
// from the dataset as the export reads them.
void bareXlsx(const QString &file, vd::Dataset &ds, const std::vector<int> &fields, double sum) {
    lxw_workbook_options options{};
    // In this mode a row is written out once a later one is begun and can't be returned to. The
    // cells must therefore go in row by row from the top: header, data, then footer.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Лист1");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    const char *captions[] = {"Дата оплаты",   "Плательщик",    "Предмет платежа", "Юрист", "Тип платежного документа",
                              "Сумма платежа", "Статус платежа"};
    for (int c = 0; c < 7; ++c) {
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 14, nullptr);
        worksheet_write_string(ws, 0, lxw_col_t(c), captions[c], bold);
    }
    worksheet_freeze_panes(ws, 1, 0);
    const int n = ds.rowCount();
    // Row 0 is the header and the data fill rows 1 to n, so the filter ends at n and leaves out
    // the footer at n + 1.
    worksheet_autofilter(ws, 0, 0, lxw_row_t(n), 6);
    // Day 0 of the spreadsheet's date numbers, for dates from March 1900 on: 1 January 2026
    // becomes 46023.
    const QDate epoch(1899, 12, 30);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < 7; ++c) {
            const QVariant v = ds.valueAt(r, fields[size_t(c)]);
            // A null writes no cell at all, rather than a zero or an empty string.
            if (v.isNull())
                continue;
            if (c == 0)
                worksheet_write_number(ws, lxw_row_t(r + 1), 0, double(epoch.daysTo(v.toDate())), date);
            else if (c == 5)
                worksheet_write_number(ws, lxw_row_t(r + 1), 5, v.toDouble(), money);
            else
                worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
    }
    worksheet_write_string(ws, lxw_row_t(n + 1), 0, "Итого", bold);
    worksheet_write_number(ws, lxw_row_t(n + 1), 5, sum, money);
    // Writes the file and frees the workbook with its sheet and formats; none of these pointers
    // may be used afterwards.
    workbook_close(wb);
}

void gridExport(const QString &path) {
    vd::Database con;
    con.open(path);
    vd::Dataset qMain(QStringLiteral("qMain"), &con);
    qMain.setSql(QStringLiteral("select * from main"));
    qMain.setUpdateTable(QStringLiteral("main"));
    qMain.open();
    vd::ui::DataGrid grid;
    // The order is shared with bareXlsx(), which has its own captions and treats column 0 as the
    // date and column 5 as the sum. A column moved here must be moved there too.
    const struct {
        const char *field, *caption;
    } cols[] = {{"DatePayment", "Дата оплаты"},
                {"ClientPayment", "Плательщик"},
                {"SubjectPayment", "Предмет платежа"},
                {"Lawyer", "Юрист"},
                {"TypePayment", "Тип платежного документа"},
                {"SummaPayment", "Сумма платежа"},
                {"StatusPayment", "Статус платежа"}};
    std::vector<int> fields;
    for (const auto &c : cols) {
        grid.addColumn(vdtest::column(QString::fromLatin1(c.field), QString::fromLatin1(c.field),
                                      QString::fromUtf8(c.caption), 80));
        fields.push_back(qMain.fieldIndex(QString::fromLatin1(c.field)));
    }
    grid.setReadOnly(true);
    grid.setDataset(&qMain);
    grid.setFooterSum(QStringLiteral("SummaPayment"));
    grid.resize(1000, 600);

    QTemporaryDir dir;
    const QString subjectFile = dir.filePath(QStringLiteral("grid.xlsx"));
    const QString floorFile = dir.filePath(QStringLiteral("bare.xlsx"));
    // Taken once before the measurements, so the bare loop is not charged for adding up the
    // column.
    const double sum = grid.footerSum();
    double subjectPeak = 0, floorPeak = 0, held = 0;
    auto subject = [&] {
        const vd::exporting::Table table = vd::ui::gridExportTable(&grid);
        vd::exporting::writeXlsx(subjectFile, table);
    };
    auto floor = [&] { bareXlsx(floorFile, qMain, fields, sum); };
    // Wraps a run so that its memory is measured along with its time. With 600 MiB held before and
    // a peak of 640, the growth is 40; the largest growth of all rounds is kept, while `held` is
    // that of the latest run. The run and its peak are held by reference and must outlive the
    // wrapper.
    auto measured = [&](auto &&f, double &peak) {
        return [&] {
            resetPeak();
            const double before = residentMiB().first;
            held = before;
            const Timing t = timeOnce(f);
            peak = std::max(peak, residentMiB().second - before);
            return t;
        };
    };
    const SideBySide r = sideBySide(3, measured(floor, floorPeak), measured(subject, subjectPeak));
    printSideBySide("export of 1,000,000 rows to .xlsx", "bare libxlsxwriter loop, same cells", r, 1.5);
    // The file sizes are read here because the temporary folder goes when this function returns.
    // Each round overwrites the same two files, so these are the last round's.
    std::printf("export peak memory over the %.0f MiB held before it: export %.1f MiB, bare loop %.1f MiB; files "
                "%.1f vs %.1f MB\n",
                held, subjectPeak, floorPeak, QFileInfo(subjectFile).size() / 1e6, QFileInfo(floorFile).size() / 1e6);
}

} // namespace

int main(int argc, char **argv) {
    // Must exist before gridExport() creates its grid, since Qt allows no widget without it.
    QApplication app(argc, argv);
    const QString path = benchDatabase(kRows);
    lawyerReport(path);
    gridExport(path);
    return 0;
}
