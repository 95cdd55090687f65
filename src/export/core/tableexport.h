#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace vd::exporting {

// How a column's values are written.
enum class CellKind {
    Text,     // as text (formula-looking texts stay text)
    Date,     // a calendar date: a real date in a workbook, dd.mm.yyyy in CSV
    Time,     // a time of day
    DateTime, // date and time
    Money,    // a number with two decimals
    Number,   // a number as it is
    Boolean,  // true/false: "Да"/"Нет" in CSV
};

struct Column {
    QString caption;
    CellKind kind = CellKind::Text;
    double widthChars = 12; // width in characters (a workbook's column width unit)
};

// A row of sums under a table: the label in the first column (when the sum
// is not there), the sum under the table's sumColumn.
struct SumRow {
    QString label = QStringLiteral("Итого");
    double value = 0;
};

// A table to export: the columns, their rows read one at a time, and
// optional last rows with a sum under one column (one, or one per currency).
struct Table {
    std::vector<Column> columns;
    int rowCount = 0;
    // The value of a cell; a null QVariant is an empty cell. Called in row
    // order, every column of a row before the next row.
    std::function<QVariant(int row, int column)> value;
    int sumColumn = -1; // the column of the footer sums; -1 = no sum rows
    std::vector<SumRow> sums;
};

// Told the rows written so far; returns false to cancel the export.
using Progress = std::function<bool(int done, int total)>;

enum class Outcome { Written, Cancelled };

// Whether a text would be taken for a formula by a spreadsheet: it starts
// with "=", "+", "-", "@", a tab or a carriage return.
bool looksLikeFormula(const QString &text);
// The text as a CSV cell keeps it: a formula-looking text gets a leading
// apostrophe, which spreadsheets read as "this is text".
QString neutralizeFormula(const QString &text);

// One value as a CSV cell's text (before quoting): dates dd.mm.yyyy, times
// hh:mm:ss, numbers with a decimal comma and no grouping, money with two
// decimals, booleans "Да"/"Нет".
QString csvText(const QVariant &value, CellKind kind);
// Quotes a field as RFC 4180 asks when it holds the separator, a quote, a
// line break or leading/trailing blanks; quotes inside are doubled.
QString csvQuote(const QString &field, QChar separator = QLatin1Char(';'));

// Writes the table as CSV (UTF-8 with BOM, ";" separators, CRLF line ends)
// or as an .xlsx workbook (constant memory: one row in memory at a time).
// The file is built under a temporary name in the target's folder, flushed
// to the disk and renamed over the target only when complete; a cancel or
// a failure leaves no file behind and the target as it was. Failures throw
// vd::Error (platform::FileWriteError for the file itself).
Outcome writeCsv(const QString &path, const Table &table, const Progress &progress = {});
Outcome writeXlsx(const QString &path, const Table &table, const Progress &progress = {});

// How often (in rows) the writers report progress.
inline constexpr int kProgressStep = 2048;

} // namespace vd::exporting
