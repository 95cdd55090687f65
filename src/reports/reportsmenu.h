#pragma once

#include "reports/core/reporttable.h"

#include <functional>

class QMenu;
class QMenuBar;
class QWidget;

namespace vd {
class Database;
class TDM;
} // namespace vd

namespace vd::reports {

class ReportWindow;

// The menu "Отчёты" with "Выручка по юристам", "Выручка по клиентам" and
// "Задолженность", added at the end of the bar; each item opens its report
// over the database `database` gives (null: the command fails). With a data
// module, an open report follows the changes of its payments and bills
// (ReportWindow::followChanges), also those made on other workstations.
QMenu *addReportsMenu(QMenuBar *bar, QWidget *owner, std::function<Database *()> database,
                      std::function<TDM *()> dataModule = {});

// The same items in a menu made elsewhere (the main window's "Отчёты").
void fillReportsMenu(QMenu *menu, QWidget *owner, std::function<Database *()> database,
                     std::function<TDM *()> dataModule = {});
// Opens (or brings up again) the window of a report, owned by `owner`, over
// the whole ledger.
ReportWindow *openReport(ReportKind kind, Database *db, QWidget *owner, TDM *dm = nullptr);

} // namespace vd::reports
