#include "reportdata.h"

#include "data/sqlite.h"

#include <QCollator>

#include <algorithm>
#include <map>

namespace vd::reports {
namespace {

// The conditions of a filter on a date column and a status column, with
// the values they bind in order.
struct Conditions {
    QString sql; // " AND ..." for each condition
    QVariantList params;
};

Conditions conditions(const ReportFilter &filter, const QString &dateColumn, const QString &statusColumn) {
    Conditions c;
    // Dates are stored as "yyyy-mm-dd" text, so text order is date order.
    if (filter.from.isValid()) {
        c.sql += QStringLiteral(" AND %1 >= ?").arg(dateColumn);
        c.params << filter.from.toString(Qt::ISODate);
    }
    if (filter.to.isValid()) {
        c.sql += QStringLiteral(" AND %1 <= ?").arg(dateColumn);
        c.params << filter.to.toString(Qt::ISODate);
    }
    if (filter.statuses) {
        QStringList marks;
        for (const QString &s : *filter.statuses) {
            marks << QStringLiteral("?");
            c.params << s;
        }
        c.sql += QStringLiteral(" AND %1 IN (%2)").arg(statusColumn, marks.join(QLatin1Char(',')));
    }
    return c;
}

Statement prepare(Database &db, const QString &sql, const QVariantList &params) {
    Statement st(db, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    return st;
}

// Names in the locale's order (case-insensitive), the unnamed row last.
void sortNames(QStringList &names) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        if (a.isEmpty() != b.isEmpty())
            return b.isEmpty();
        return collator.compare(a, b) < 0;
    });
}

QString periodExpression(Bucket bucket) {
    switch (bucket) {
    case Bucket::Month:
        return QStringLiteral("substr(CAST(\"DatePayment\" AS TEXT), 1, 7)");
    case Bucket::Quarter:
        return QStringLiteral("substr(CAST(\"DatePayment\" AS TEXT), 1, 4) || '-Q' || "
                              "((CAST(substr(CAST(\"DatePayment\" AS TEXT), 6, 2) AS INTEGER) + 2) / 3)");
    case Bucket::Year:
        return QStringLiteral("substr(CAST(\"DatePayment\" AS TEXT), 1, 4)");
    }
    return {};
}

// A period key as (year, index within the year), or year 0 when the key
// is no period (a payment without a readable date).
struct Period {
    int year = 0;
    int index = 0; // month 1–12, quarter 1–4, 1 for a year
};

Period parsePeriod(const QString &key, Bucket bucket) {
    bool okYear = false;
    const int year = key.left(4).toInt(&okYear);
    if (!okYear || year <= 0)
        return {};
    switch (bucket) {
    case Bucket::Month: {
        bool ok = false;
        const int m = key.mid(5, 2).toInt(&ok);
        return ok && key.size() == 7 && m >= 1 && m <= 12 ? Period{year, m} : Period{};
    }
    case Bucket::Quarter: {
        bool ok = false;
        const int q = key.mid(6).toInt(&ok);
        return ok && q >= 1 && q <= 4 ? Period{year, q} : Period{};
    }
    case Bucket::Year:
        return key.size() == 4 ? Period{year, 1} : Period{};
    }
    return {};
}

QString periodKey(Period p, Bucket bucket) {
    switch (bucket) {
    case Bucket::Month:
        return QStringLiteral("%1-%2").arg(p.year, 4, 10, QLatin1Char('0')).arg(p.index, 2, 10, QLatin1Char('0'));
    case Bucket::Quarter:
        return QStringLiteral("%1-Q%2").arg(p.year, 4, 10, QLatin1Char('0')).arg(p.index);
    case Bucket::Year:
        return QStringLiteral("%1").arg(p.year, 4, 10, QLatin1Char('0'));
    }
    return {};
}

QString periodCaption(Period p, Bucket bucket) {
    static const char *const roman[] = {"I", "II", "III", "IV"};
    switch (bucket) {
    case Bucket::Month:
        return QStringLiteral("%1.%2").arg(p.index, 2, 10, QLatin1Char('0')).arg(p.year);
    case Bucket::Quarter:
        return QStringLiteral("%1 кв. %2").arg(QLatin1String(roman[p.index - 1])).arg(p.year);
    case Bucket::Year:
        return QString::number(p.year);
    }
    return {};
}

int periodsPerYear(Bucket bucket) {
    return bucket == Bucket::Month ? 12 : bucket == Bucket::Quarter ? 4 : 1;
}

QStringList statusesOf(Database &db, const QString &sql, const QStringList &listed) {
    QStringList out = listed;
    Statement st(db, sql);
    while (st.step()) {
        const QString s = st.text(0);
        if (!s.isEmpty() && !out.contains(s))
            out << s;
    }
    return out;
}

} // namespace

QString unnamedCaption() {
    return QStringLiteral("(не указан)");
}

QStringList ageCaptions() {
    return {QStringLiteral("0–30 дней"), QStringLiteral("31–60 дней"), QStringLiteral("61–90 дней"),
            QStringLiteral("Более 90 дней")};
}

QString lawyerRevenueSql(const ReportFilter &filter, Bucket bucket) {
    const Conditions c = conditions(filter, QStringLiteral("\"DatePayment\""), QStringLiteral("\"StatusPayment\""));
    return QStringLiteral("SELECT COALESCE(\"Lawyer\", ''), %1, SUM(\"SummaPayment\") FROM \"main\" WHERE 1 = 1%2 "
                          "GROUP BY 1, 2")
        .arg(periodExpression(bucket), c.sql);
}

LawyerRevenue lawyerRevenue(Database &db, const ReportFilter &filter, Bucket bucket) {
    const Conditions c = conditions(filter, QStringLiteral("\"DatePayment\""), QStringLiteral("\"StatusPayment\""));
    Statement st = prepare(db, lawyerRevenueSql(filter, bucket), c.params);

    // (lawyer, period) -> sum, as the engine grouped them.
    std::map<QString, std::map<QString, double>> grouped;
    Period first{}, last{};
    auto before = [](Period a, Period b) { return a.year != b.year ? a.year < b.year : a.index < b.index; };
    while (st.step()) {
        const QString key = st.text(1);
        const Period p = parsePeriod(key, bucket);
        if (p.year == 0)
            continue; // no readable date: no period to put it in
        if (first.year == 0 || before(p, first))
            first = p;
        if (last.year == 0 || before(last, p))
            last = p;
        grouped[st.text(0)][key] += st.real(2);
    }

    LawyerRevenue out;
    if (grouped.empty())
        return out;
    QStringList names;
    for (const auto &entry : grouped)
        names << entry.first;
    sortNames(names);
    std::map<QString, int> periodIndex;
    for (Period p = first;;) {
        periodIndex[periodKey(p, bucket)] = int(out.periods.size());
        out.periods << periodKey(p, bucket);
        out.periodCaptions << periodCaption(p, bucket);
        if (p.year == last.year && p.index == last.index)
            break;
        if (++p.index > periodsPerYear(bucket)) {
            p.index = 1;
            ++p.year;
        }
    }
    out.periodTotals.assign(size_t(out.periods.size()), 0.0);
    for (const QString &name : names) {
        std::vector<double> row(size_t(out.periods.size()), 0.0);
        double rowTotal = 0;
        for (const auto &[key, sum] : grouped[name]) {
            const int i = periodIndex.at(key);
            row[size_t(i)] += sum;
            rowTotal += sum;
            out.periodTotals[size_t(i)] += sum;
        }
        out.lawyers << (name.isEmpty() ? unnamedCaption() : name);
        out.sums.push_back(std::move(row));
        out.lawyerTotals.push_back(rowTotal);
        out.total += rowTotal;
    }
    return out;
}

ClientRevenue clientRevenue(Database &db, const ReportFilter &filter) {
    const Conditions c = conditions(filter, QStringLiteral("\"DatePayment\""), QStringLiteral("\"StatusPayment\""));
    Statement st = prepare(db,
                           QStringLiteral("SELECT COALESCE(\"ClientPayment\", ''), COALESCE(SUM(\"SummaPayment\"), 0) "
                                          "FROM \"main\" WHERE 1 = 1%1 GROUP BY 1 ORDER BY 2 DESC")
                               .arg(c.sql),
                           c.params);
    ClientRevenue out;
    while (st.step()) {
        const QString name = st.text(0);
        out.rows.push_back({name.isEmpty() ? unnamedCaption() : name, st.real(1), 0});
        out.total += out.rows.back().sum;
    }
    // Equal sums by name, so the order does not depend on the engine.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.rows.begin(), out.rows.end(), [&](const ClientRevenueRow &a, const ClientRevenueRow &b) {
        return a.sum != b.sum ? a.sum > b.sum : collator.compare(a.client, b.client) < 0;
    });
    for (ClientRevenueRow &r : out.rows)
        r.share = out.total != 0 ? r.sum / out.total : 0;
    return out;
}

Debts debts(Database &db, const ReportFilter &filter, QDate asOf) {
    const Conditions c =
        conditions(filter, QStringLiteral("b.\"BillDate\""), QStringLiteral("b.\"BillStatusPayment\""));
    // Each bill's rest is its amount less the payments the ledger holds for
    // it (same client and subject, on or after the bill's date); the engine
    // sums the rests per client and age.
    // Days from the bill's date to the day asked about: the engines'
    // phrases differ, the rest of the text is the same on both.
    const QString age = db.dialect() == Dialect::PostgreSQL
                            ? QStringLiteral("(CAST(? AS DATE) - b.\"BillDate\")")
                            : QStringLiteral("CAST(julianday(?) - julianday(b.\"BillDate\") AS INTEGER)");
    const QString sql =
        QStringLiteral("SELECT client, CASE WHEN age IS NULL THEN 3 WHEN age <= 30 THEN 0 WHEN age <= 60 THEN 1 "
                       "WHEN age <= 90 THEN 2 ELSE 3 END, SUM(owed) FROM ("
                       " SELECT COALESCE(b.\"Client\", '') AS client, %2 AS age,"
                       "  COALESCE(b.\"BillSumma\", 0) - COALESCE((SELECT SUM(m.\"SummaPayment\") FROM \"main\" m"
                       "   WHERE m.\"ClientPayment\" = b.\"Client\" AND m.\"SubjectPayment\" = b.\"BillSubject\""
                       "   AND m.\"DatePayment\" >= b.\"BillDate\"), 0) AS owed"
                       " FROM \"bills\" b WHERE COALESCE(b.\"BillStatusPayment\", '') <> 'Оплачено'%1"
                       ") AS d WHERE owed > 0.005 GROUP BY 1, 2");
    QVariantList params{asOf.toString(Qt::ISODate)};
    params += c.params;
    Statement st = prepare(db, sql.arg(c.sql, age), params);

    std::map<QString, DebtRow> byClient;
    while (st.step()) {
        const QString name = st.text(0);
        DebtRow &row = byClient[name];
        row.client = name.isEmpty() ? unnamedCaption() : name;
        const int bucket = std::clamp(int(st.int64(1)), 0, 3);
        const double owed = st.real(2);
        row.aged[bucket] += owed;
        row.total += owed;
    }
    QStringList names;
    for (const auto &entry : byClient)
        names << entry.first;
    sortNames(names);
    Debts out;
    for (const QString &name : names) {
        const DebtRow &row = byClient[name];
        for (int i = 0; i < 4; ++i)
            out.aged[i] += row.aged[i];
        out.total += row.total;
        out.rows.push_back(row);
    }
    return out;
}

QStringList paymentStatuses(Database &db, const QStringList &listed) {
    // In the order they first appear in the file; a server has no such order.
    return statusesOf(db,
                      db.dialect() == Dialect::PostgreSQL
                          ? QStringLiteral("SELECT \"StatusPayment\" FROM \"main\" GROUP BY 1 ORDER BY 1")
                          : QStringLiteral("SELECT \"StatusPayment\" FROM \"main\" GROUP BY 1 ORDER BY MIN(rowid)"),
                      listed);
}

QStringList billPaymentStatuses(Database &db, const QStringList &listed) {
    return statusesOf(
        db,
        db.dialect() == Dialect::PostgreSQL
            ? QStringLiteral("SELECT \"BillStatusPayment\" FROM \"bills\" GROUP BY 1 ORDER BY 1")
            : QStringLiteral("SELECT \"BillStatusPayment\" FROM \"bills\" GROUP BY 1 ORDER BY MIN(rowid)"),
        listed);
}

} // namespace vd::reports
