#pragma once

#include <QPageLayout>
#include <QString>

class QPainter;
class QPrinter;
class QWidget;

namespace vd::ui {

class DataGrid;

// A printed report of a grid: its visible columns and its rows as the grid
// shows them (order, filter, groups), drawn row by row. A4 portrait,
// 12.7 mm margins with nothing printed in them (no page header, footer or
// page number), columns scaled to the printable width, header and group
// rows shaded grey.
class GridPrinter {
public:
    // The report's page settings.
    static QPageLayout pageLayout();
    // A modal print preview with paging, page set-up and printing; errors
    // are shown in the standard error box.
    static void preview(DataGrid *grid, QWidget *parent);
    // Writes the report as a PDF file; throws vd::Error when it cannot.
    static void writePdf(DataGrid *grid, const QString &path);
    // Draws the report on a printer (full-page coordinates); returns the
    // number of pages.
    static int render(DataGrid *grid, QPrinter *printer);
};

} // namespace vd::ui
