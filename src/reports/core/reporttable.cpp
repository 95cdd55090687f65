/*
 * Turns the results of the three reports into one table shape, which the report window shows,
 * charts and prints and the export reads. Each tableOf() lays down its columns first and then
 * fills the rows in the same order, for a cell belongs to its column by position alone. Totals
 * rows come last, and totalRows tells readers where they begin.
 */
#include "reporttable.h"

#include <cmath>

namespace vd::reports {
namespace {

using exporting::CellKind;
using exporting::Column;

QString totalCaption() {
    return QStringLiteral("Итого");
}

} // namespace

QString reportTitle(ReportKind kind) {
    switch (kind) {
    case ReportKind::LawyerRevenue:
        return QStringLiteral("Выручка по юристам");
    case ReportKind::ClientRevenue:
        return QStringLiteral("Выручка по клиентам");
    case ReportKind::Debts:
        return QStringLiteral("Задолженность");
    }
    return {};
}

ReportTable tableOf(const LawyerRevenue &report) {
    ReportTable t;
    t.columns.push_back({QStringLiteral("Юрист"), CellKind::Text, 28});
    for (const QString &p : report.periodCaptions)
        t.columns.push_back({p, CellKind::Money, 13});
    t.columns.push_back({totalCaption(), CellKind::Money, 15});
    // lawyers, sums and lawyerTotals run in parallel: index i must mean the same lawyer in all
    // three, and sums[i] must hold one figure per period caption, or the row total lands under the
    // wrong heading.
    for (size_t i = 0; i < report.sums.size(); ++i) {
        std::vector<QVariant> row{report.lawyers[int(i)]};
        for (double v : report.sums[i])
            row.emplace_back(v);
        row.emplace_back(report.lawyerTotals[i]);
        t.rows.push_back(std::move(row));
    }
    std::vector<QVariant> totals{totalCaption()};
    for (double v : report.periodTotals)
        totals.emplace_back(v);
    totals.emplace_back(report.total);
    t.rows.push_back(std::move(totals));
    return t;
}

ReportTable tableOf(const ClientRevenue &report) {
    ReportTable t;
    t.columns = {{QStringLiteral("Клиент"), CellKind::Text, 36},
                 {QStringLiteral("Выручка"), CellKind::Money, 15},
                 {QStringLiteral("Доля, %"), CellKind::Money, 10}};
    // The share becomes a percentage rounded to two places: 1/3 gives 3333.33, then 3333, then
    // 33.33.
    for (const ClientRevenueRow &r : report.rows)
        t.rows.push_back({r.client, r.sum, std::round(r.share * 10000) / 100});
    // Rounded shares may add up to 99.99, so the total share is written as 100 outright, or as 0
    // when there are no rows.
    t.rows.push_back({totalCaption(), report.total, report.rows.empty() ? 0.0 : 100.0});
    return t;
}

ReportTable tableOf(const Debts &report) {
    // A practice billing in roubles alone sees no currency column; bills in
    // another currency bring it, with a totals row per currency.
    const bool currencies =
        report.totals.size() > 1 || (report.totals.size() == 1 && report.totals[0].currency != QLatin1String("RUB"));
    ReportTable t;
    t.columns.push_back({QStringLiteral("Клиент"), CellKind::Text, 36});
    if (currencies)
        t.columns.push_back({QStringLiteral("Валюта"), CellKind::Text, 8});
    for (const QString &c : ageCaptions())
        t.columns.push_back({c, CellKind::Money, 14});
    t.columns.push_back({totalCaption(), CellKind::Money, 15});
    t.columns.push_back({QStringLiteral("Аванс"), CellKind::Money, 14});
    t.firstFigure = currencies ? 2 : 1;
    // Without currencies the ages are columns 1 to 4 and the total is 5; with them, 2 to 5 and 6.
    // The advance stands after the total and so stays out of the stacked figures.
    t.totalColumn = t.firstFigure + 4;
    t.currencyColumn = currencies ? 1 : -1;
    auto row = [currencies](const QString &name, const DebtRow &r) {
        std::vector<QVariant> cells{name};
        if (currencies)
            cells.emplace_back(r.currency);
        for (double v : {r.aged[0], r.aged[1], r.aged[2], r.aged[3], r.total, r.credit})
            cells.emplace_back(v);
        return cells;
    };
    for (const DebtRow &r : report.rows)
        t.rows.push_back(row(r.client, r));
    for (const DebtRow &r : report.totals)
        t.rows.push_back(row(totalCaption(), r));
    t.totalRows = int(report.totals.size());
    return t;
}

exporting::Table exportTableOf(const ReportTable &table) {
    exporting::Table out;
    out.columns = table.columns;
    out.rowCount = int(table.rows.size());
    // The function holds a reference, not a copy, so the ReportTable must outlive the returned
    // Table.
    out.value = [&table](int r, int c) { return table.rows[size_t(r)][size_t(c)]; };
    return out;
}

} // namespace vd::reports
