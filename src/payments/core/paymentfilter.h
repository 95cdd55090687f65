#pragma once

#include "data/engine.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vd {
class Dataset;
}

namespace vd::payments {

// An inclusive range of calendar dates.
struct DateRange {
    QDate from;
    QDate to;
    bool operator==(const DateRange &) const = default;
};

// The period choices of the ledger's filter panel.
enum class Period { All, CurrentMonth, PreviousMonth, CurrentYear, PreviousYear, Free };

// The range of DatePayment that a period choice selects, or nothing for
// "all records". The previous month and year are the current ones moved back
// by months, clamped to the target month's length, and always cover the whole
// previous month or year (a 30-day month is followed by a 31-day one).
std::optional<DateRange> periodRange(Period period, QDate today, QDate freeFrom, QDate freeTo);

// A query with its bound values (names without the ':' prefix).
struct FilterQuery {
    QString sql;
    QVariantMap params;
};

// The ledger query: every column of table main for the payments of the given
// lawyers, within the range when there is one, of the given status when it is
// not empty. Every value is a bound parameter.
// The text is the one of `dialect` where the engines differ.
FilterQuery buildFilterQuery(const QStringList &lawyers, std::optional<DateRange> range, const QString &statusOrEmpty,
                             Dialect dialect = Dialect::SQLite);
// The same with the status condition given apart from its text, so that an
// empty entry of the status list selects the payments with an empty status.
FilterQuery buildFilterQuery(const QStringList &lawyers, std::optional<DateRange> range,
                             const std::optional<QString> &status, Dialect dialect = Dialect::SQLite);

// The filter run on the payments dataset. Without a lawyer the dataset is
// left untouched and false is returned (the caller tells the user). Otherwise
// the dataset is closed, its query replaced and the dataset opened again; an
// error of the open propagates and leaves the dataset closed.
bool runFilter(Dataset &qMain, const QStringList &lawyers, std::optional<DateRange> range,
               const std::optional<QString> &status);
inline bool runFilter(Dataset &qMain, const QStringList &lawyers, std::optional<DateRange> range,
                      const QString &statusOrEmpty) {
    return runFilter(qMain, lawyers, range,
                     statusOrEmpty.isEmpty() ? std::nullopt : std::optional<QString>(statusOrEmpty));
}

} // namespace vd::payments
