#pragma once

#include <QDateTime>

#include <vector>

namespace vd::backup {

// How many copies the rotation keeps: the newest copy of each of the last
// `daily` days that have copies, of each of the last `weekly` ISO weeks and
// of each of the last `monthly` calendar months. The newest copy of all is
// always kept, whatever the counts.
struct RotationPolicy {
    int daily = 7;
    int weekly = 4;
    int monthly = 12;
};

// The copies (by the moment each was made) the policy keeps; the rest may be
// deleted. Both lists are in the order of `copies`; duplicates count once.
std::vector<QDateTime> copiesToKeep(const std::vector<QDateTime> &copies, const RotationPolicy &policy);
std::vector<QDateTime> copiesToDelete(const std::vector<QDateTime> &copies, const RotationPolicy &policy);
// The same at the moment `now`, never naming a copy made in the 24 hours
// before it: a copy made just after a mistake must not push out the last
// good one of the same day.
std::vector<QDateTime> copiesToDelete(const std::vector<QDateTime> &copies, const RotationPolicy &policy,
                                      const QDateTime &now);

} // namespace vd::backup
