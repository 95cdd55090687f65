/*
 * Turns a grid into an export table and writes it to .xlsx or .csv with a progress bar that can be
 * cancelled. exportGrid leads the way: payments gate, table, file name, writing. Columns, sums and
 * row numbers are fixed when the table is built, but cell values are read from the dataset as they
 * are asked for, so the dataset must keep its rows unchanged until writing ends. A false result
 * means that nothing went wrong but the export was not completed, because of a cancel or the gate.
 */
#include "gridexport.h"

#include "moneygate.h"

#include "core/gridformat.h"
#include "data/dataset.h"
#include "data/error.h"
#include "datagrid.h"
#include "dialogs.h"
#include "gridmodel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTableView>

#include <memory>

namespace vd::ui {
namespace {

// Returned by reference so that the testing function can set it; a negative value means no limit.
int &cancelAfterRows() {
    static int rows = -1;
    return rows;
}

exporting::CellKind cellKindOf(const GridColumn &column, FieldKind field) {
    using exporting::CellKind;
    // Text, memo, image and check columns are settled by the grid's kind, whatever the field
    // holds: an integer field in a check column exports as Boolean. The remaining kinds follow the
    // field, and an unbound column ends up as text.
    switch (column.kind) {
    case ColumnKind::Text:
    case ColumnKind::Memo:
    case ColumnKind::Image:
        return CellKind::Text;
    case ColumnKind::Check:
        return CellKind::Boolean;
    default:
        break;
    }
    switch (field) {
    case FieldKind::Date:
        return CellKind::Date;
    case FieldKind::Time:
        return CellKind::Time;
    case FieldKind::DateTime:
        return CellKind::DateTime;
    case FieldKind::Float:
        return CellKind::Money; // the program's real numbers are amounts
    case FieldKind::Integer:
        return CellKind::Number;
    case FieldKind::Boolean:
        return CellKind::Boolean;
    default:
        return CellKind::Text;
    }
}

// The name a file of this grid is offered under: the caption of the page
// or window that holds it.
QString suggestedNameFor(QWidget *grid) {
    // The search starts at the parent, so the grid's own name is not used. The nearest named
    // ancestor wins, and on one widget the accessible name goes before the window title.
    for (QWidget *w = grid->parentWidget(); w; w = w->parentWidget()) {
        if (!w->accessibleName().isEmpty())
            return w->accessibleName();
        if (w->isWindow() && !w->windowTitle().isEmpty())
            return w->windowTitle();
    }
    return QStringLiteral("Экспорт");
}

} // namespace

exporting::Table gridExportTable(DataGrid *grid) {
    exporting::Table table;
    Dataset *ds = grid->dataset();
    auto *model = static_cast<detail::GridModel *>(grid->viewModel());
    // Kept at 1 or more because column widths are divided by it.
    const int charWidth = std::max(1, grid->fontMetrics().averageCharWidth());

    // Shared ownership, because the value function below outlives this call and copies of it need
    // the same lists.
    auto fields = std::make_shared<std::vector<int>>();
    for (const QString &name : grid->visibleColumns()) {
        const int logical = grid->columnIndex(name);
        const GridColumn &c = grid->columnAt(logical);
        const int field = ds ? ds->fieldIndex(c.field) : -1;
        const FieldKind kind = field >= 0 ? ds->field(field).kind : FieldKind::Other;
        const int shown = grid->tableView()->columnWidth(logical);
        // Pixels become characters plus one of padding, at least 4: 120 pixels at 6 per character
        // give 21. A column whose shown width is 0 uses its configured width.
        table.columns.push_back(
            {c.caption, cellKindOf(c, kind), std::max(4.0, double(shown > 0 ? shown : c.width) / charWidth + 1)});
        // Added even when it is -1, so that positions here match table.columns; such a column
        // exports empty cells.
        fields->push_back(field);
        // The position counts exported columns, not grid columns, so hidden or moved columns do
        // not shift the sum.
        if (!grid->footerField().isEmpty() && c.field.compare(grid->footerField(), Qt::CaseInsensitive) == 0)
            table.sumColumn = int(table.columns.size()) - 1;
    }
    // One sum row, or one per key of a split footer ("Итого, USD"): sums
    // of different currencies are never added.
    if (table.sumColumn >= 0)
        for (const auto &[key, sum] : grid->footerSums())
            table.sums.push_back({key.isEmpty() ? QStringLiteral("Итого") : QStringLiteral("Итого, %1").arg(key), sum});
    // Keeps at least one sum entry whenever a sum column exists, even if the footer has supplied
    // none.
    if (table.sumColumn >= 0 && table.sums.empty())
        table.sums.push_back({});

    // The dataset rows in the order shown; while the grid shows every row
    // in dataset order no list is needed.
    auto rows = std::make_shared<std::vector<int>>();
    if (!ds || !ds->isActive()) {
        table.rowCount = 0;
    } else if (!model->isMapped()) {
        table.rowCount = model->sourceRowCount();
    } else {
        const int n = model->rowCount();
        rows->reserve(size_t(n));
        // Group rows are dropped and the rest translated to dataset rows: group, 4, 7, group, 2
        // gives 4, 7, 2 and a row count of 3.
        for (int r = 0; r < n; ++r) {
            if (!model->isGroupRow(r))
                rows->push_back(model->sourceRow(r));
        }
        table.rowCount = int(rows->size());
    }
    QPointer<Dataset> source(ds);
    // An empty row list means that export rows are dataset rows. A mapped grid with no data rows
    // also leaves it empty, but its row count is 0, so there is no row to ask for. If the dataset
    // is destroyed meanwhile, cells come out empty.
    table.value = [source, fields, rows](int row, int column) -> QVariant {
        const int field = (*fields)[size_t(column)];
        if (!source || field < 0)
            return {};
        return source->valueAt(rows->empty() ? row : (*rows)[size_t(row)], field);
    };
    return table;
}

DataGrid *gridToExport(QWidget *area) {
    if (!area)
        return nullptr;
    // Climbs from the focused widget, which may be an editor inside the grid, and accepts a grid
    // only if it lies within the area.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *grid = qobject_cast<DataGrid *>(w); grid && area->isAncestorOf(grid))
            return grid;
    }
    for (DataGrid *grid : area->findChildren<DataGrid *>()) {
        // Visibility is judged relative to the area, so grids on its hidden pages are passed over
        // even when the area itself is not on screen.
        if (grid->isVisibleTo(area))
            return grid;
    }
    return nullptr;
}

bool writeTableWithProgress(const exporting::Table &table, const QString &path, QWidget *parent) {
    // The maximum is at least 1 because a range of 0 to 0 would turn the bar into a busy
    // indicator.
    QProgressDialog progress(QStringLiteral("Экспорт в %1…").arg(QFileInfo(path).fileName()), QStringLiteral("Отмена"),
                             0, std::max(1, table.rowCount), parent);
    progress.setWindowTitle(QStringLiteral("Экспорт"));
    progress.setAccessibleName(QStringLiteral("Экспорт"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Otherwise reaching the maximum would reset and hide the dialog before the writer has
    // returned.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const int cancelAt = cancelAfterRows();
    // Called back by the writer with its progress; returning false asks it to stop. The maximum is
    // renewed before the value so that the value fits the range.
    const exporting::Progress report = [&](int done, int total) {
        progress.setMaximum(std::max(1, total));
        progress.setValue(done); // a window-modal bar processes events here
        if (cancelAt >= 0 && done >= cancelAt)
            return false;
        return !progress.wasCanceled();
    };
    // The ending alone picks the format, in any letter case; anything but .csv is written as
    // .xlsx.
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    const exporting::Outcome outcome =
        csv ? exporting::writeCsv(path, table, report) : exporting::writeXlsx(path, table, report);
    return outcome == exporting::Outcome::Written;
}

bool exportTableInteractively(const exporting::Table &table, const QString &suggestedName, QWidget *parent) {
    const QString xlsxFilter = QStringLiteral("Книга Excel (*.xlsx)");
    const QString csvFilter = QStringLiteral("CSV, разделитель «;» (*.csv)");
    QString chosenFilter = xlsxFilter;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    QString path = dlg::saveFile(parent, QStringLiteral("Экспорт"), QDir(dir).filePath(suggestedName + ".xlsx"),
                                 xlsxFilter + QStringLiteral(";;") + csvFilter, &chosenFilter);
    if (path.isEmpty())
        return false;
    // A known ending typed by the user wins over the chosen filter. Any other is taken as part of
    // the name: "Отчёт 01.02" has the suffix "02" and becomes "Отчёт 01.02.xlsx".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
        path += chosenFilter == csvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    return writeTableWithProgress(table, path, parent);
}

bool exportGrid(DataGrid *grid, QWidget *parent) {
    if (!grid)
        throw Error(QStringLiteral("Нет таблицы для экспорта"));
    // Payments and bills leave the program only past the payments password.
    if (grid->dataset() && isMoneyTable(grid->dataset()->updateTable()) && !passMoneyGate())
        return false;
    // The grid itself becomes the dialogs' parent when none is given.
    return exportTableInteractively(gridExportTable(grid), suggestedNameFor(grid), parent ? parent : grid);
}

namespace testing {
// Read once at the start of each write, and it stays in force until set again, so a test has to
// put -1 back.
void cancelExportAfterRows(int rows) {
    cancelAfterRows() = rows;
}
} // namespace testing

} // namespace vd::ui
