// How a plain libpq client reads the benchmark rows (integer, integer,
// numeric(10,2), varchar(30), timestamp) from text results: the reference
// path that the benchmarks measure their own paths against. Every benchmark
// converts the values the same way, into the forms our paths give: integers
// and the timestamp's fields parsed digit by digit, the numeric's digits
// packed as a decimal (its exact form, as the engine and the library keep
// it), the text copied by the caller. Header only, shared by bench/scan and
// bench/dblib.
#pragma once

#include <cstdint>

namespace dorvane::bench {

inline int64_t ParseInt(const char* s) {
    const bool negative = *s == '-';
    s += negative ? 1 : 0;
    int64_t v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
    }
    return negative ? -v : v;
}

// A decimal's digits two to a byte from the left, with their count and the
// sign and scale byte, as the class library's BCD holds them.
struct PackedDecimal {
    uint8_t precision = 0;
    uint8_t signSpecialPlaces = 0;
    uint8_t fraction[32] = {};
};

// numeric(10,2) text (the server's form, always with two places) into its
// packed digits.
inline void ParseDecimal(const char* s, PackedDecimal& out) {
    out = PackedDecimal{};
    int nibble = 0;
    if (*s == '-') {
        out.signSpecialPlaces = 0x80;
        ++s;
    }
    for (; *s != '\0' && nibble < 64; ++s) {
        if (*s == '.') {
            continue;
        }
        const int digit = *s - '0';
        out.fraction[nibble / 2] |= static_cast<uint8_t>(nibble % 2 == 0 ? digit << 4 : digit);
        ++nibble;
    }
    out.precision = static_cast<uint8_t>(nibble);
    out.signSpecialPlaces |= 2;
}

// A timestamp's fields into milliseconds since day 1 (the class library's
// timestamp form).
inline double TimestampMs(int year, int month, int day, int hour, int minute, int second) {
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * ((month + 9) % 12) + 2) / 5 + day - 1;
    const int dayNumber = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 305;
    return dayNumber * 86'400'000.0 + ((hour * 60 + minute) * 60 + second) * 1000.0;
}

// "YYYY-MM-DD HH:MM:SS[.ffffff]" into the same.
inline double ParseTimestamp(const char* s) {
    return TimestampMs(static_cast<int>(ParseInt(s)), static_cast<int>(ParseInt(s + 5)),
                       static_cast<int>(ParseInt(s + 8)), static_cast<int>(ParseInt(s + 11)),
                       static_cast<int>(ParseInt(s + 14)), static_cast<int>(ParseInt(s + 17)));
}

}  // namespace dorvane::bench
