#pragma once

#include "error.h"

#include <QString>

namespace vd {

// Numbers are amounts (sums, fees, claim values): at most 13 digits before
// the decimal point, the range of numeric(15,2) with its two decimals.
inline constexpr double kNumberLimit = 1e13;

// Why a number typed as `typed` cannot be taken as an amount (not a number,
// not finite, or kNumberLimit or more in magnitude), as a Russian message
// for the user; an empty text when it can. The storage conversion refuses
// numbers that are not finite with it.
QString numberRefusal(double value, const QString &typed);

// What the storage conversion throws for such a number; its message is
// numberRefusal's, fit to show as it is.
class NumberRefused : public Error {
public:
    using Error::Error;
};

} // namespace vd
