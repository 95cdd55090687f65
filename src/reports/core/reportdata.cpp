/*
 * Computes report figures from the tables main (payments) and bills: revenue by lawyer and period,
 * revenue by client, and debts by age of bill. The revenue reports turn a ReportFilter into SQL
 * conditions with bound values, let the engine sum, then order the names and add captions here.
 * debts() instead reads all bills and the payments that may pay them, sets the money against the
 * bills in memory, and applies the filter only when it builds the rows. Missing names stay empty
 * strings until output, where a caption replaces them.
 */
#include "reportdata.h"

#include "data/database.h"
#include "data/sqltext.h"
#include "data/upgrade.h"

#include <QCollator>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>

namespace vd::reports {
namespace {

// The conditions of a filter on a date column and a status column, with
// the values they bind in order.
struct Conditions {
    QString sql; // " AND ..." for each condition
    QVariantList params;
};

// Marks and values must be added in the same order, since prepare() binds by position. Column
// names go into the SQL as they are, so callers pass them already quoted. A start date with the
// statuses A and "no status" gives " AND d >= ? AND (s IN (?) OR COALESCE(s, '') = '')" and two
// values.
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
        bool none = false;
        for (const QString &s : *filter.statuses) {
            // The caption stands for a missing status, so it becomes a test for NULL or empty text
            // and not a bound value.
            if (s == noStatusCaption()) {
                none = true;
                continue;
            }
            marks << QStringLiteral("?");
            c.params << s;
        }
        QStringList either;
        if (!marks.isEmpty())
            either << QStringLiteral("%1 IN (%2)").arg(statusColumn, marks.join(QLatin1Char(',')));
        if (none)
            either << QStringLiteral("COALESCE(%1, '') = ''").arg(statusColumn);
        // A status list that is set but empty chooses no row, unlike an unset list, which adds no
        // condition.
        c.sql += either.isEmpty() ? QStringLiteral(" AND 1 = 0")
                                  : QStringLiteral(" AND (%1)").arg(either.join(QStringLiteral(" OR ")));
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

// Builds the SQL of the period key that parsePeriod() reads and periodKey() writes; the three must
// keep one format, because lawyerRevenue() looks the engine's keys up among its own. "2024-05-17"
// gives "2024-05", "2024-Q2" or "2024". The quarter comes from integer division: month 5 gives (5
// + 2) / 3 = 2, month 12 gives 14 / 3 = 4.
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

// Checks the range as well as the form: "2024-13" is no month. In SQLite a date without a readable
// month casts to 0, giving (0 + 2) / 3 = 0, so its key "2024-Q0" is refused here and the payment
// counts as undated.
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
        // The index is 1 to 4 here, since parsePeriod() accepts no other quarter; the second
        // quarter of 2024 reads "II кв. 2024".
        return QStringLiteral("%1 кв. %2").arg(QLatin1String(roman[p.index - 1])).arg(p.year);
    case Bucket::Year:
        return QString::number(p.year);
    }
    return {};
}

int periodsPerYear(Bucket bucket) {
    return bucket == Bucket::Month ? 12 : bucket == Bucket::Quarter ? 4 : 1;
}

// Listed statuses come first, in their given order and even when no row has them; then the stored
// ones not among them, each once; then the caption for a missing status if some row lacks one.
QStringList statusesOf(Database &db, const QString &sql, const QStringList &listed) {
    QStringList out = listed;
    bool none = false;
    Statement st(db, sql);
    while (st.step()) {
        const QString s = st.text(0);
        if (s.isEmpty())
            none = true;
        else if (!out.contains(s))
            out << s;
    }
    if (none)
        out << noStatusCaption();
    return out;
}

// Amounts are set against each other in whole kopecks, so every kopeck is
// counted once, exactly.
qint64 kopecks(double amount) {
    // Rounds, because 0.29 * 100 comes out just below 29 in a double and truncation would make it
    // 28.
    return std::llround(amount * 100);
}

QDate storedDate(const QString &text) {
    // Ten characters cut off a time of day: "2024-05-17 10:00" gives 17 May 2024. Unreadable text
    // gives an invalid date, which the callers test for.
    return QDate::fromString(text.left(10), Qt::ISODate);
}

// The age column of a bill `days` old: 0–30, 31–60, 61–90, over 90.
int ageBucket(int days) {
    // A bill dated after the day of the report has a negative age and falls into the first column.
    return days <= 30 ? 0 : days <= 60 ? 1 : days <= 90 ? 2 : 3;
}

// Whether a bill of this date and payment status is among those the filter
// chooses (an undated bill is outside every bounded period).
bool filterShows(const ReportFilter &filter, QDate date, const QString &status) {
    // The counterpart of conditions() for bills held in memory, to be kept in step with it: both
    // bounds are inclusive, and a set but empty status list shows nothing.
    if ((filter.from.isValid() || filter.to.isValid()) && !date.isValid())
        return false;
    if (filter.from.isValid() && date < filter.from)
        return false;
    if (filter.to.isValid() && date > filter.to)
        return false;
    if (filter.statuses)
        return status.isEmpty() ? filter.statuses->contains(noStatusCaption()) : filter.statuses->contains(status);
    return true;
}

} // namespace

QString unnamedCaption() {
    return QStringLiteral("(не указан)");
}

QString noStatusCaption() {
    return QStringLiteral("(без статуса)");
}

QString undatedCaption() {
    return QStringLiteral("Без даты");
}

QStringList notReceivedStatuses() {
    return {QStringLiteral("Не оплачено"), QStringLiteral("Ожидает оплаты"), QStringLiteral("Возвращено")};
}

// Works by exclusion: an empty or unknown status counts as received, so a new status meaning "not
// paid" has to be added to notReceivedStatuses().
bool isReceived(const QString &status) {
    return !notReceivedStatuses().contains(status);
}

QStringList receivedStatuses(const QStringList &offered) {
    QStringList out;
    for (const QString &s : offered)
        if (isReceived(s))
            out << s;
    return out;
}

QStringList ageCaptions() {
    return {QStringLiteral("0–30 дней"), QStringLiteral("31–60 дней"), QStringLiteral("61–90 дней"),
            QStringLiteral("Более 90 дней")};
}

// Returns text with "?" marks, so whoever runs it must bind the params conditions() gives for the
// same filter. COALESCE puts payments with a NULL lawyer and those with an empty one into one
// group.
QString lawyerRevenueSql(const ReportFilter &filter, Bucket bucket) {
    const Conditions c = conditions(filter, QStringLiteral("\"DatePayment\""), QStringLiteral("\"StatusPayment\""));
    return QStringLiteral("SELECT COALESCE(\"Lawyer\", ''), %1, SUM(\"SummaPayment\") FROM \"main\" WHERE 1 = 1%2 "
                          "GROUP BY 1, 2")
        .arg(periodExpression(bucket), c.sql);
}

// Spreads the grouped sums over a table of lawyers by periods. The columns run without gaps from
// the first period found to the last, so payments in January and March alone still give three
// monthly columns, with zeros in February. No rows give an empty result.
LawyerRevenue lawyerRevenue(Database &db, const ReportFilter &filter, Bucket bucket) {
    const Conditions c = conditions(filter, QStringLiteral("\"DatePayment\""), QStringLiteral("\"StatusPayment\""));
    Statement st = prepare(db, lawyerRevenueSql(filter, bucket), c.params);

    // (lawyer, period) -> sum, as the engine grouped them.
    std::map<QString, std::map<QString, double>> grouped;
    // Year 0 means that no dated payment has been seen yet.
    Period first{}, last{};
    auto before = [](Period a, Period b) { return a.year != b.year ? a.year < b.year : a.index < b.index; };
    while (st.step()) {
        const QString key = st.text(1);
        const Period p = parsePeriod(key, bucket);
        if (p.year == 0) {
            // No readable date: the payments go into a column of their own,
            // so the totals are the ledger's.
            grouped[st.text(0)][QString()] += st.real(2);
            continue;
        }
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
    // When every payment is undated, first.year is still 0 and the loop does not run. Past the
    // last index it moves on to the next year: 2023-12 is followed by 2024-01.
    for (Period p = first; first.year != 0;) {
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
    const bool undated = std::any_of(grouped.begin(), grouped.end(),
                                     [](const auto &entry) { return entry.second.count(QString()) > 0; });
    if (undated) {
        periodIndex[QString()] = int(out.periods.size());
        out.periods << QString();
        out.periodCaptions << undatedCaption();
    }
    out.periodTotals.assign(size_t(out.periods.size()), 0.0);
    for (const QString &name : names) {
        std::vector<double> row(size_t(out.periods.size()), 0.0);
        double rowTotal = 0;
        for (const auto &[key, sum] : grouped[name]) {
            // at() throws on an unknown key, so this relies on each dated key lying between first
            // and last and being spelled as periodKey() spells it; the empty key was added above
            // if any lawyer has it.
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
    // The inner COALESCE is the group's name; the outer one makes 0 of a sum that is NULL because
    // the whole group has no amounts.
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
    // Names are compared with the caption already in place, so the unnamed row stands where its
    // sum puts it, not last as in lawyerRevenue().
    std::stable_sort(out.rows.begin(), out.rows.end(), [&](const ClientRevenueRow &a, const ClientRevenueRow &b) {
        return a.sum != b.sum ? a.sum > b.sum : collator.compare(a.client, b.client) < 0;
    });
    // A second pass, since the total is known only after the last row. Shares are fractions: 250
    // of 1000 gives 0.25. A total of zero gives shares of 0 instead of a division by zero.
    for (ClientRevenueRow &r : out.rows)
        r.share = out.total != 0 ? r.sum / out.total : 0;
    return out;
}

QString currencyCode(const QString &stored) {
    // An empty value and the older or Russian spellings all become RUB, the code debts() compares
    // with; others pass trimmed and in capitals, so " usd " gives "USD".
    const QString c = stored.trimmed().toUpper();
    if (c.isEmpty() || c == QLatin1String("RUR") || c == QStringLiteral("РУБ") || c == QStringLiteral("РУБ."))
        return QStringLiteral("RUB");
    return c;
}

QStringList notOwedBillStatuses() {
    return {QStringLiteral("Черновик"), QStringLiteral("Отменён")};
}

// Takes received payments off the bills they are linked to, pools the rest by client and subject,
// spends each pool on the oldest owed rouble bills, and turns what remains into the client's
// credit. Only then does the filter choose the bills to show: money also goes to bills outside the
// filter, so narrowing the period does not change what a shown bill owes.
Debts debts(Database &db, const ReportFilter &filter, QDate asOf) {
    const QString roubles = QStringLiteral("RUB");
    struct Bill {
        QString guid;
        QString client;
        QString subject;
        QDate date;
        QDateTime created;
        qint64 amount = 0; // kopecks (cents of its currency)
        qint64 paid = 0;
        QString currency;
        QString status;   // the payment status
        bool owed = true; // neither a draft, nor cancelled, nor marked paid
    };
    using Key = std::pair<QString, QString>; // client, subject
    std::vector<Bill> bills;
    // Both maps hold indexes into bills, because pointers would not survive the growth of the
    // vector.
    std::map<QString, size_t> byGuid;
    std::map<Key, std::vector<size_t>> byKey;
    {
        Statement st(db, QStringLiteral("SELECT \"GUID\", COALESCE(\"Client\", ''), COALESCE(\"BillSubject\", ''), "
                                        "CAST(\"BillDate\" AS TEXT), CAST(\"DateTimeCreate\" AS TEXT), "
                                        "COALESCE(\"BillSumma\", 0), COALESCE(\"BillStatusPayment\", ''), "
                                        "CASE WHEN \"Client\" IS NULL OR \"BillSubject\" IS NULL THEN 0 ELSE 1 END, "
                                        "COALESCE(\"BillCurrency\", ''), COALESCE(\"BillStatus\", '') FROM \"bills\""));
        const QStringList notOwed = notOwedBillStatuses();
        while (st.step()) {
            Bill b;
            b.guid = st.text(0);
            b.client = st.text(1);
            b.subject = st.text(2);
            b.date = storedDate(st.text(3));
            // Nineteen characters cut off fractions of a second and a zone:
            // "2024-05-17T10:20:30.123" reads as "2024-05-17 10:20:30".
            b.created = QDateTime::fromString(st.text(4).left(19).replace(QLatin1Char('T'), QLatin1Char(' ')),
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            b.amount = kopecks(st.real(5));
            b.status = st.text(6);
            const bool payable = st.int64(7) != 0; // client and subject given: the ledger's payments can pay it
            b.currency = currencyCode(st.text(8));
            // A bill not owed stays in the list: payments linked to it still use up their money on
            // it, but it takes nothing from a pool and is not shown.
            b.owed = !notOwed.contains(st.text(9).trimmed()) && b.status != QStringLiteral("Оплачено");
            // bills.size() is the index this bill gets at the push_back() below. Of two bills with
            // one GUID, emplace() keeps the first.
            if (!b.guid.isEmpty())
                byGuid.emplace(b.guid, bills.size());
            if (payable)
                byKey[{b.client, b.subject}].push_back(bills.size());
            bills.push_back(std::move(b));
        }
    }

    // The money of each client and subject not yet set against a bill.
    std::map<Key, qint64> pool;
    {
        const bool linked = hasPaymentBillLink(db);
        const QString link = quoteIdentifier(QString::fromLatin1(kPaymentBillColumn));
        // Without the link column NULL is read in its place, and payments are matched by client
        // and subject alone. EXISTS, unlike a join, yields a payment once even when several bills
        // share its client and subject.
        Statement st(db,
                     QStringLiteral("SELECT %1, COALESCE(m.\"ClientPayment\", ''), COALESCE(m.\"SubjectPayment\", ''), "
                                    "COALESCE(m.\"SummaPayment\", 0), COALESCE(m.\"StatusPayment\", '') "
                                    "FROM \"main\" m WHERE %2EXISTS (SELECT 1 FROM \"bills\" b WHERE b.\"Client\" = "
                                    "m.\"ClientPayment\" AND b.\"BillSubject\" = m.\"SubjectPayment\")")
                         .arg(linked ? QStringLiteral("m.") + link : QStringLiteral("NULL"),
                              linked ? QStringLiteral("m.%1 IS NOT NULL OR ").arg(link) : QString()));
        while (st.step()) {
            if (!isReceived(st.text(4)))
                continue;
            qint64 amount = kopecks(st.real(3));
            Key key{st.text(1), st.text(2)};
            if (const auto it = byGuid.find(st.text(0)); it != byGuid.end()) {
                Bill &b = bills[it->second];
                // Amounts of payments count as roubles here, so one cannot be subtracted from a
                // bill in another currency: a linked payment of whatever size settles such a bill
                // in full.
                if (b.currency != roubles) {
                    b.paid = b.amount;
                    continue;
                }
                // Takes no more than the bill still lacks: with 1000 due and 700 paid, a payment
                // of 500 gives 300 and leaves 200 for the pool. A negative payment gives the bill
                // nothing and goes whole into the pool, lowering it.
                const qint64 take = std::clamp<qint64>(b.amount - b.paid, 0, std::max<qint64>(amount, 0));
                b.paid += take;
                amount -= take;
                // The rest belongs to the bill's own client and subject, even when the payment
                // names others.
                key = {b.client, b.subject};
            }
            // Money of a client and subject no bill has is no advance.
            if (byKey.count(key))
                pool[key] += amount;
        }
    }

    std::map<QString, qint64> credit; // client -> kopecks
    for (auto &[key, list] : byKey) {
        std::vector<size_t> open;
        // A client and subject with no such bill leave the list empty, and their whole pool
        // becomes credit.
        for (size_t i : list)
            if (bills[i].owed && bills[i].currency == roubles)
                open.push_back(i);
        // Oldest bill first and undated ones last; equal dates go by time of creation, then by
        // GUID.
        std::sort(open.begin(), open.end(), [&](size_t a, size_t b) {
            const Bill &x = bills[a], &y = bills[b];
            if (x.date != y.date)
                return x.date.isValid() && (!y.date.isValid() || x.date < y.date);
            if (x.created != y.created)
                return x.created < y.created;
            return x.guid < y.guid;
        });
        // A pool of 500 against bills of 300 and 400 closes the first and leaves 200 owed on the
        // second. A zero or negative pool pays nothing and gives no credit.
        qint64 left = pool[key];
        for (size_t i : open) {
            if (left <= 0)
                break;
            Bill &b = bills[i];
            const qint64 take = std::min(left, std::max<qint64>(0, b.amount - b.paid));
            b.paid += take;
            left -= take;
        }
        // Credits of all subjects of a client add up, but they are not set against debts under
        // another subject.
        if (left > 0)
            credit[key.first] += left;
    }

    std::map<QString, std::map<QString, DebtRow>> byClient; // client -> currency -> row
    auto rowOf = [&](const QString &client, const QString &currency) -> DebtRow & {
        DebtRow &row = byClient[client][currency];
        row.client = client.isEmpty() ? unnamedCaption() : client;
        row.currency = currency;
        return row;
    };
    for (const Bill &b : bills) {
        if (!b.owed || !filterShows(filter, b.date, b.status))
            continue;
        const qint64 owed = b.amount - b.paid;
        if (owed <= 0)
            continue;
        // A bill without a date has no age and is put in the oldest column.
        const int bucket = !b.date.isValid() ? 3 : ageBucket(int(b.date.daysTo(asOf)));
        DebtRow &row = rowOf(b.client, b.currency);
        row.aged[bucket] += double(owed) / 100;
        row.total += double(owed) / 100;
    }
    // Credit is not filtered: a client whose bills are all hidden or paid still gets a row for it.
    for (const auto &[client, kopecksLeft] : credit)
        rowOf(client, roubles).credit = double(kopecksLeft) / 100;

    // Roubles first, then the other currencies by their codes.
    auto currencyBefore = [&](const QString &a, const QString &b) {
        if ((a == roubles) != (b == roubles))
            return a == roubles;
        return a < b;
    };
    QStringList names;
    for (const auto &entry : byClient)
        names << entry.first;
    sortNames(names);
    Debts out;
    // Totals are kept for each currency apart, as amounts in different currencies cannot be added.
    std::map<QString, DebtRow> totals;
    for (const QString &name : names) {
        std::vector<DebtRow> rows;
        for (const auto &[currency, row] : byClient[name])
            rows.push_back(row);
        std::sort(rows.begin(), rows.end(),
                  [&](const DebtRow &a, const DebtRow &b) { return currencyBefore(a.currency, b.currency); });
        for (const DebtRow &row : rows) {
            DebtRow &t = totals[row.currency];
            t.currency = row.currency;
            for (int i = 0; i < 4; ++i)
                t.aged[i] += row.aged[i];
            t.total += row.total;
            t.credit += row.credit;
            out.rows.push_back(row);
        }
    }
    // An empty report still has a totals row, in roubles.
    if (totals.empty())
        totals[roubles].currency = roubles;
    for (const auto &[currency, row] : totals)
        out.totals.push_back(row);
    std::sort(out.totals.begin(), out.totals.end(),
              [&](const DebtRow &a, const DebtRow &b) { return currencyBefore(a.currency, b.currency); });
    return out;
}

// Grouping yields each stored status once; NULL and empty text are separate groups, which
// statusesOf() folds into one caption.
QStringList paymentStatuses(Database &db, const QStringList &listed) {
    // In the order they first appear in the file; a server has no such order.
    return statusesOf(db,
                      QStringLiteral("SELECT \"StatusPayment\" FROM \"main\" GROUP BY 1 ORDER BY ") +
                          sqlPhrase(SqlPhrase::FirstRowOrder, db.dialect()),
                      listed);
}

// Reads the payment status of bills, the one filterShows() compares, not the BillStatus that marks
// drafts and cancelled bills.
QStringList billPaymentStatuses(Database &db, const QStringList &listed) {
    return statusesOf(db,
                      QStringLiteral("SELECT \"BillStatusPayment\" FROM \"bills\" GROUP BY 1 ORDER BY ") +
                          sqlPhrase(SqlPhrase::FirstRowOrder, db.dialect()),
                      listed);
}

} // namespace vd::reports
