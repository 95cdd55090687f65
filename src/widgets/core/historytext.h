#pragma once

#include "data/changelog.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace vd::history {

// The name a table has for the user ("Платежи" for main); the table's own
// name for one the program does not know.
QString tableCaption(const QString &table);
// The words for a recorded change: "Создание", "Изменение", "Удаление".
QString actionText(changelog::Action action);
// Who made it: "user (host)".
QString authorText(const changelog::Change &change);
// One line per field, readable: "Сумма: 100 → 250,5" for an update, "Сумма:
// 250,50" for an insert or a delete. Fields are named by `captions` (field
// -> caption; a field without one by the caption its column has in the
// program's windows, else its name) and listed in the order of the
// captions, then by name. Dates read dd.MM.yyyy, numbers in the Russian way
// (money with two decimals), an empty value "(пусто)".
QStringList fieldLines(const changelog::Change &change, const QList<QPair<QString, QString>> &captions);

} // namespace vd::history
