#pragma once

#include <QStringList>

// vendrake-db calendar import PATH FILE.xml | calendar list PATH; args from
// the command's name on. Returns the exit code.
int calendarCommand(const QStringList &args);
// vendrake-db deadline PATH --from YYYY-MM-DD (--days N [--calendar-days] |
// --months N | --years N | --rule NAME), or deadline [PATH] --rules.
int deadlineCommand(const QStringList &args);
