#pragma once

#include "reports/core/reporttable.h"

#include <functional>

class QMenu;
class QMenuBar;
class QWidget;

namespace vd {
class Database;
}

namespace vd::reports {

class ReportWindow;

// The menu "Отчёты" with "Выручка по юристам", "Выручка по клиентам" and
// "Задолженность", added at the end of the bar; each item opens its report
// over the database `database` gives (null: the command fails).
QMenu *addReportsMenu(QMenuBar *bar, QWidget *owner, std::function<Database *()> database);

// Opens (or brings up again) the window of a report, owned by `owner`, over
// the whole ledger and every status.
ReportWindow *openReport(ReportKind kind, Database *db, QWidget *owner);

} // namespace vd::reports
