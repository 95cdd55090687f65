/*
 * Chooses which backup copies stay, working on their times alone and touching no files. The day,
 * week and month rules add to one shared set, so a copy stays if at least one rule picks it, and
 * one copy can serve several rules. The deletion list is whatever that set leaves out, and the
 * overload with `now` then spares recent copies.
 */
#include "rotation.h"

#include <algorithm>
#include <functional>
#include <set>

namespace vd::backup {

namespace {

// Walks the copies newest first and keeps the first of each period until
// `count` periods have been seen.
void keepNewestPerPeriod(const std::vector<QDateTime> &newestFirst, int count,
                         const std::function<qint64(const QDate &)> &period, std::set<QDateTime> &kept) {
    if (count <= 0)
        return;
    qint64 last = 0;
    // Tells "no period yet" apart from a real period number, so the starting value of `last` is
    // never compared.
    bool any = false;
    int seen = 0;
    for (const QDateTime &when : newestFirst) {
        const qint64 p = period(when.date());
        // Comparing with the last period alone is enough because sorting puts copies of one period
        // side by side.
        if (any && p == last)
            continue;
        // Periods without copies use up no count. With count 2 and copies on Wednesday 18:00,
        // Wednesday 09:00, Monday and Sunday, Wednesday 18:00 and Monday are kept and the walk
        // stops at Sunday.
        if (seen == count)
            break;
        kept.insert(when);
        last = p;
        any = true;
        ++seen;
    }
}

} // namespace

std::vector<QDateTime> copiesToKeep(const std::vector<QDateTime> &copies, const RotationPolicy &policy) {
    std::vector<QDateTime> newestFirst(copies);
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
    newestFirst.erase(std::unique(newestFirst.begin(), newestFirst.end()), newestFirst.end());
    std::set<QDateTime> kept;
    if (!newestFirst.empty())
        kept.insert(newestFirst.front());
    keepNewestPerPeriod(
        newestFirst, policy.daily, [](const QDate &d) { return d.toJulianDay(); }, kept);
    keepNewestPerPeriod(
        newestFirst, policy.weekly,
        [](const QDate &d) {
            int year = 0;
            // The year must be the ISO week's own: 30 December 2024 and 2 January 2025 both give
            // 202501, where the calendar year would split that week in two.
            const int week = d.weekNumber(&year);
            return qint64(year) * 100 + week;
        },
        kept);
    keepNewestPerPeriod(
        newestFirst, policy.monthly, [](const QDate &d) { return qint64(d.year()) * 100 + d.month(); }, kept);
    std::vector<QDateTime> out;
    std::set<QDateTime> listed;
    // Walks the caller's list, not the sorted one, to keep its order; `listed` drops repeats.
    for (const QDateTime &when : copies)
        if (kept.count(when) && listed.insert(when).second)
            out.push_back(when);
    return out;
}

std::vector<QDateTime> copiesToDelete(const std::vector<QDateTime> &copies, const RotationPolicy &policy) {
    const std::vector<QDateTime> keep = copiesToKeep(copies, policy);
    const std::set<QDateTime> kept(keep.begin(), keep.end());
    std::vector<QDateTime> out;
    std::set<QDateTime> listed;
    for (const QDateTime &when : copies)
        if (!kept.count(when) && listed.insert(when).second)
            out.push_back(when);
    return out;
}

std::vector<QDateTime> copiesToDelete(const std::vector<QDateTime> &copies, const RotationPolicy &policy,
                                      const QDateTime &now) {
    std::vector<QDateTime> out = copiesToDelete(copies, policy);
    const QDateTime recent = now.addSecs(-24 * 3600);
    // This runs after the policy, so spared copies may exceed its counts. At noon on 10 May a copy
    // from 12:01 on 9 May is spared, while one from exactly 12:00 may go.
    out.erase(std::remove_if(out.begin(), out.end(), [&](const QDateTime &when) { return when > recent; }), out.end());
    return out;
}

} // namespace vd::backup
