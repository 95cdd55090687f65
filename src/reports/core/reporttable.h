#pragma once

#include "export/core/tableexport.h"
#include "reportdata.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace vd::reports {

// The three reports of the "Отчёты" menu.
enum class ReportKind { LawyerRevenue, ClientRevenue, Debts };

QString reportTitle(ReportKind kind); // "Выручка по юристам", ...

// A report as a table: captions, one row per lawyer or client, and the
// rows of totals ("Итого") last: one, or one per currency.
struct ReportTable {
    std::vector<exporting::Column> columns;
    std::vector<std::vector<QVariant>> rows; // the totals rows last
    int totalRows = 1;
    // The figures a chart stacks: the columns from firstFigure up to the
    // row totals' column (-1: the last column).
    int firstFigure = 1;
    int totalColumn = -1;
    // The column naming each row's currency (-1: none, every figure is in
    // roubles).
    int currencyColumn = -1;
    bool hasTotals() const { return !rows.empty(); }
    int dataRowCount() const { return std::max(0, int(rows.size()) - totalRows); }
    int rowTotalsColumn() const { return totalColumn >= 0 ? totalColumn : int(columns.size()) - 1; }
};

ReportTable tableOf(const LawyerRevenue &report);
ReportTable tableOf(const ClientRevenue &report); // client, sum, share in percent
ReportTable tableOf(const Debts &report);

// The table as an export source (every row, the totals row included).
exporting::Table exportTableOf(const ReportTable &table);

} // namespace vd::reports
