/*
 * Decodes PostgreSQL's binary numeric, date, time and timestamp values. Each function checks the
 * length before it reads and returns an empty result for bytes it cannot accept. A numeric's
 * header is parsed once for both its readers: one writes decimal text, the other computes a double
 * with whole numbers and falls back to that text when they would not be exact.
 */
#include "pgbinary.h"

#include <charconv>
#include <limits>

namespace vd::pgbinary {

namespace {

// The numeric's sign word (numeric.c): positive, negative, NaN, +/- infinity.
enum : uint16_t {
    kPositive = 0x0000,
    kNegative = 0x4000,
    kNaN = 0xC000,
    kPlusInfinity = 0xD000,
    kMinusInfinity = 0xF000,
};

// 12345.67 arrives as the groups 1, 2345, 6700 with weight 1 and dscale 2. The digits pointer
// refers to the caller's buffer and is valid only as long as that is.
struct NumericHead {
    int ndigits;
    int weight; // of the first digit, in powers of 10000
    uint16_t sign;
    int dscale; // decimal digits after the point
    const char *digits;
};

std::optional<NumericHead> numericHead(const char *p, int len) {
    if (len < 8)
        return std::nullopt;
    NumericHead h{int16_t(u16(p)), int16_t(u16(p + 2)), u16(p + 4), int16_t(u16(p + 6)), p + 8};
    // The length must match exactly, 14 bytes for three groups, so digitAt cannot read past the
    // end.
    if (h.ndigits < 0 || h.dscale < 0 || len != 8 + 2 * h.ndigits)
        return std::nullopt;
    return h;
}

// Zero groups at either end are not sent, so an index outside the array reads as 0: 10000 is the
// single group 1 with weight 1.
int digitAt(const NumericHead &h, int i) {
    return i >= 0 && i < h.ndigits ? int(u16(h.digits + 2 * i)) : 0;
}

} // namespace

std::string numericText(const char *p, int len) {
    const std::optional<NumericHead> h = numericHead(p, len);
    if (!h)
        return {};
    switch (h->sign) {
    case kNaN:
        return "NaN";
    case kPlusInfinity:
        return "Infinity";
    case kMinusInfinity:
        return "-Infinity";
    case kPositive:
    case kNegative:
        break;
    default:
        return {};
    }
    std::string out;
    out.reserve(size_t(8 + 4 * (h->ndigits + 2) + h->dscale));
    if (h->sign == kNegative)
        out.push_back('-');
    char group[4];
    // Fills from the right to keep leading zeros: 45 becomes "0045". The first whole group is
    // written without them.
    auto putGroup = [&](int digit) {
        for (int k = 3; k >= 0; --k) {
            group[k] = char('0' + digit % 10);
            digit /= 10;
        }
        out.append(group, 4);
    };
    if (h->weight < 0) {
        out.push_back('0');
    } else {
        for (int i = 0; i <= h->weight; ++i) {
            const int digit = digitAt(*h, i);
            if (i == 0)
                out += std::to_string(digit);
            else
                putGroup(digit);
        }
    }
    if (h->dscale > 0) {
        out.push_back('.');
        const size_t point = out.size();
        // With weight -2 this starts at index -1, which reads as zero: group 1234 with dscale 8
        // gives 0.00001234.
        for (int i = h->weight + 1; int(out.size() - point) < h->dscale; ++i)
            putGroup(digitAt(*h, i));
        // Whole groups can overshoot: "6700" is cut to "67" for dscale 2.
        out.resize(point + size_t(h->dscale));
    }
    return out;
}

std::optional<double> numericValue(const char *p, int len) {
    const std::optional<NumericHead> h = numericHead(p, len);
    if (!h)
        return std::nullopt;
    switch (h->sign) {
    case kNaN:
        return std::numeric_limits<double>::quiet_NaN();
    case kPlusInfinity:
        return std::numeric_limits<double>::infinity();
    case kMinusInfinity:
        return -std::numeric_limits<double>::infinity();
    case kPositive:
    case kNegative:
        break;
    default:
        return std::nullopt;
    }
    // The value times 10^dscale as a whole number: when it and the power of
    // ten are exact doubles, one division rounds correctly, to the same
    // double a correct reader of the text gives. Money (numeric(15,2))
    // always takes this way.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t kExact = uint64_t(1) << 53;
    // 10^22 is the largest power of ten a double holds exactly.
    bool exact = h->dscale <= 22;
    uint64_t m = 0;
    for (int i = 0; exact && i < h->ndigits; ++i) {
        // Tested before multiplying, so m stays below 2^53 after the next group is added.
        if (m >= kExact / 10000)
            exact = false;
        else
            m = m * 10000 + uint64_t(digitAt(*h, i));
    }
    // Decimal places of m's last digit relative to the wanted 10^-dscale.
    int shift = 4 * (h->weight - h->ndigits + 1) + h->dscale;
    for (; exact && shift > 0; --shift) {
        if (m >= kExact / 10)
            exact = false;
        else
            m *= 10;
    }
    for (; exact && shift < 0; ++shift) {
        // Dropping a digit other than zero would change the number, so the exact way is given up.
        if (m % 10 != 0)
            exact = false;
        else
            m /= 10;
    }
    if (exact && m < kExact) {
        const double v = double(m) / kPow10[h->dscale];
        return h->sign == kNegative ? -v : v;
    }
    const std::string text = numericText(p, len);
    double v = 0;
    // from_chars ignores the locale, so the point is always the decimal separator. A value out of
    // double's range gives nullopt.
    if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc())
        return std::nullopt;
    return v;
}

std::optional<int64_t> dateJulianDay(const char *p, int len) {
    if (len != 4)
        return std::nullopt;
    // Days before the epoch are negative, hence the signed cast; widening to 64 bits keeps the
    // addition from overflowing.
    const int64_t jd = int64_t(int32_t(u32(p))) + kEpochJulianDay;
    if (jd < kFirstJulianDay || jd > kLastJulianDay)
        return std::nullopt;
    return jd;
}

std::optional<int64_t> timeMsecs(const char *p, int len) {
    if (len != 8)
        return std::nullopt;
    const int64_t us = int64_t(u64(p));
    // The end of the day is excluded, so 24:00:00, which PostgreSQL's time type allows, gives
    // nullopt.
    if (us < 0 || us >= kMicrosPerDay)
        return std::nullopt;
    return us / 1000;
}

std::optional<DayAndTime> timestampParts(const char *p, int len) {
    if (len != 8)
        return std::nullopt;
    const int64_t us = int64_t(u64(p));
    int64_t days = us / kMicrosPerDay;
    int64_t rest = us % kMicrosPerDay;
    // C++ division rounds toward zero. One microsecond before the epoch gives day 0 and rest -1,
    // corrected here to day -1 and the last microsecond of that day.
    if (rest < 0) {
        rest += kMicrosPerDay;
        --days;
    }
    const int64_t jd = days + kEpochJulianDay;
    if (jd < kFirstJulianDay || jd > kLastJulianDay)
        return std::nullopt;
    return DayAndTime{jd, rest / 1000};
}

} // namespace vd::pgbinary
