#pragma once

#include "export/core/tableexport.h"

#include <QString>

class QWidget;

namespace vd::ui {

class DataGrid;

// A grid as an export source: its visible columns in display order with
// their captions and kinds, the data rows it shows (filtered, sorted, the
// rows of expanded groups; group rows themselves are left out) and its
// footer sum. The table reads the grid's dataset while it is written.
exporting::Table gridExportTable(DataGrid *grid);

// Asks where to save (.xlsx or .csv, by the filter chosen or the name's
// ending) and writes the table there, with a progress bar and "Отмена" for
// long exports. False when the user cancelled; failures throw vd::Error.
bool exportTableInteractively(const exporting::Table &table, const QString &suggestedName, QWidget *parent);
// The same for a grid (the command "Экспорт…").
bool exportGrid(DataGrid *grid, QWidget *parent);

// The grid of an area to export: the one holding the focus, else the
// first one shown; null when the area shows none.
DataGrid *gridToExport(QWidget *area);

// Writes a table to `path` (.csv by its ending, else .xlsx) with the
// progress bar; false when cancelled.
bool writeTableWithProgress(const exporting::Table &table, const QString &path, QWidget *parent);

namespace testing {
// While set, the progress bar's "Отмена" counts as pressed once this many
// rows are written (for tests); -1 turns it off.
void cancelExportAfterRows(int rows);
} // namespace testing

} // namespace vd::ui
