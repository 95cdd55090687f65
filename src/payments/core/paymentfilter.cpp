#include "paymentfilter.h"

#include "data/datamodule.h"
#include "data/dataset.h"
#include "data/sqltext.h"

namespace vd::payments {

std::optional<DateRange> periodRange(Period period, QDate today, QDate freeFrom, QDate freeTo) {
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate monthEnd(today.year(), today.month(), today.daysInMonth());
    const QDate yearStart(today.year(), 1, 1);
    const QDate yearEnd(today.year(), 12, 31);
    // QDate::addMonths clamps the day to the length of the target month
    // (31 March - 1 month = 28/29 February). The previous month's end is
    // taken as that month's own last day: the current month's end moved back
    // (30 June -> 30 May) would drop the last day of a 31-day month.
    const QDate prevStart = monthStart.addMonths(-1);
    const QDate prevEnd(prevStart.year(), prevStart.month(), prevStart.daysInMonth());
    switch (period) {
    case Period::All:
        return std::nullopt;
    case Period::CurrentMonth:
        return DateRange{monthStart, monthEnd};
    case Period::PreviousMonth:
        return DateRange{prevStart, prevEnd};
    case Period::CurrentYear:
        return DateRange{yearStart, yearEnd};
    case Period::PreviousYear:
        return DateRange{yearStart.addMonths(-12), yearEnd.addMonths(-12)};
    case Period::Free:
        return DateRange{freeFrom, freeTo};
    }
    return std::nullopt;
}

FilterQuery buildFilterQuery(const QStringList &lawyers, std::optional<DateRange> range, const QString &statusOrEmpty,
                             Dialect dialect) {
    return buildFilterQuery(lawyers, range,
                            statusOrEmpty.isEmpty() ? std::nullopt : std::optional<QString>(statusOrEmpty), dialect);
}

FilterQuery buildFilterQuery(const QStringList &lawyers, std::optional<DateRange> range,
                             const std::optional<QString> &status, Dialect dialect) {
    FilterQuery q;
    QStringList marks;
    marks.reserve(lawyers.size());
    for (qsizetype i = 0; i < lawyers.size(); ++i) {
        const QString name = QStringLiteral("L%1").arg(i);
        marks << QLatin1Char(':') + name;
        q.params.insert(name, lawyers.at(i));
    }
    // Without a date range the rows of the checked lawyers are a large part
    // of the table, which one pass over it reads several times faster than
    // the (Lawyer, DatePayment) index's scattered lookups; the unary plus
    // keeps the planner off the index then. With a range the index narrows
    // the read to the period.
    const QString lawyerColumn =
        range ? QStringLiteral("\"Lawyer\"") : sqlPhrase(SqlPhrase::LawyerColumnWithoutIndex, dialect);
    q.sql =
        QStringLiteral("select * from \"main\" where %1 in (%2)").arg(lawyerColumn, marks.join(QStringLiteral(", ")));
    if (range) {
        q.sql += QStringLiteral(" and \"DatePayment\" between :D1 and :D2");
        q.params.insert(QStringLiteral("D1"), TDM::ConvertDateForSQL(range->from));
        q.params.insert(QStringLiteral("D2"), TDM::ConvertDateForSQL(range->to));
    }
    if (status) {
        q.sql += QStringLiteral(" and \"StatusPayment\" = :S");
        // Bound as text also when empty (a null QString would bind NULL).
        q.params.insert(QStringLiteral("S"), status->isNull() ? QStringLiteral("") : *status);
    }
    return q;
}

bool runFilter(Dataset &qMain, const QStringList &lawyers, std::optional<DateRange> range,
               const std::optional<QString> &status) {
    if (lawyers.isEmpty())
        return false;
    const FilterQuery q =
        buildFilterQuery(lawyers, range, status, qMain.database() ? qMain.database()->dialect() : Dialect::SQLite);
    qMain.close();
    qMain.setSql(QString());
    qMain.clearParams();
    qMain.setSql(q.sql);
    for (auto it = q.params.cbegin(); it != q.params.cend(); ++it)
        qMain.setParam(it.key(), it.value());
    qMain.open();
    return true;
}

} // namespace vd::payments
