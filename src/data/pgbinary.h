#pragma once

// Values in the server's binary result format (what the built-in types'
// send functions write: big-endian integers, dates as days and times as
// microseconds from 2000-01-01, numerics as base-10000 digits), read
// without any text parsing.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace vd::pgbinary {

// The Julian day of 2000-01-01, the zero of the server's dates.
inline constexpr int64_t kEpochJulianDay = 2451545;
inline constexpr int64_t kMicrosPerDay = int64_t(86400) * 1000000;
// The Julian days of 0001-01-01 and 9999-12-31: the dates whose text form
// ("yyyy-mm-dd") the stored-date reader accepts.
inline constexpr int64_t kFirstJulianDay = 1721426;
inline constexpr int64_t kLastJulianDay = 5373484;

inline uint16_t u16(const char *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}
inline uint32_t u32(const char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}
inline uint64_t u64(const char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// A whole number of 2, 4 or 8 bytes (int2, int4, int8); `isSigned` false
// for the unsigned 4-byte oid and xid.
inline std::optional<int64_t> integer(const char *p, int len, bool isSigned) {
    switch (len) {
    case 2:
        return int64_t(int16_t(u16(p)));
    case 4:
        return isSigned ? int64_t(int32_t(u32(p))) : int64_t(u32(p));
    case 8:
        return int64_t(u64(p));
    default:
        return std::nullopt;
    }
}

// float4 or float8.
inline std::optional<double> real(const char *p, int len) {
    if (len == 8) {
        const uint64_t bits = u64(p);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    if (len == 4) {
        const uint32_t bits = u32(p);
        float f;
        std::memcpy(&f, &bits, 4);
        return double(f);
    }
    return std::nullopt;
}

// A numeric as the double its text names (the nearest one, as a correctly
// rounding text reader gives); nothing for NaN, the infinities and a
// malformed value.
std::optional<double> numericValue(const char *p, int len);

// A numeric's text as the server writes it ("-1234.50", "0.00", "NaN");
// empty for a malformed value.
std::string numericText(const char *p, int len);

// A date (days from 2000-01-01) as its Julian day; nothing for the
// infinities and the dates outside the years 1 to 9999.
std::optional<int64_t> dateJulianDay(const char *p, int len);

// A time (microseconds from midnight) as milliseconds, the fraction cut as
// the stored-time reader cuts it; nothing for 24:00:00 and a malformed value.
std::optional<int64_t> timeMsecs(const char *p, int len);

// A timestamp (microseconds from 2000-01-01 00:00) as its Julian day and
// milliseconds of the day; nothing outside the years 1 to 9999.
struct DayAndTime {
    int64_t julianDay;
    int64_t msecs;
};
std::optional<DayAndTime> timestampParts(const char *p, int len);

} // namespace vd::pgbinary
