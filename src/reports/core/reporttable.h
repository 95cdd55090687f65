#pragma once

#include "export/core/tableexport.h"
#include "reportdata.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace vd::reports {

// The three reports of the "Отчёты" menu.
enum class ReportKind { LawyerRevenue, ClientRevenue, Debts };

QString reportTitle(ReportKind kind); // "Выручка по юристам", ...

// A report as a table: captions, one row per lawyer or client, and a last
// row of totals ("Итого").
struct ReportTable {
    std::vector<exporting::Column> columns;
    std::vector<std::vector<QVariant>> rows; // the totals row last
    bool hasTotals() const { return !rows.empty(); }
    int dataRowCount() const { return rows.empty() ? 0 : int(rows.size()) - 1; }
};

ReportTable tableOf(const LawyerRevenue &report);
ReportTable tableOf(const ClientRevenue &report); // client, sum, share in percent
ReportTable tableOf(const Debts &report);

// The table as an export source (every row, the totals row included).
exporting::Table exportTableOf(const ReportTable &table);

} // namespace vd::reports
