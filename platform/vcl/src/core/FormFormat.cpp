// What both directions of the form conversion share: the parser error, the line map
// lookup, the 10-byte extended format, float tokens and their digits, UTF-8 decoding.
#include <locale.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "FormInternal.h"
#include "Utf8Text.h"
#include "vcl/FormFormat.h"

namespace vcl {

namespace formdetail {

// The whole text must be consumed: "1.5x" parses as 1.5 but leaves the end pointer short of the
// text, so the result is false. On a false result `value` may still have been overwritten by the
// strtold path.
bool ParseLongDouble(std::string_view text, long double& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc() && result.ptr == text.data() + text.size()) {
        return true;
    }
    if (result.ec != std::errc::result_out_of_range) {
        return false;
    }
    // from_chars refuses denormal results; strtold in the C locale gives them (with
    // ERANGE), and gives 0 or infinity for what is truly out of range.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // The locale is created once, on first use. If that failed, each later text that reaches this
    // point is refused too.
    if (cLocale == locale_t{}) {
        return false;
    }
    // strtold_l needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = strtold_l(copy.c_str(), &end, cLocale);
    // With an 80-bit long double, 1e-4940 is denormal and accepted here, while 1e-5000 gives 0 and
    // 1e5000 gives infinity, and both are refused.
    return end == copy.c_str() + copy.size() && value != 0 && std::isfinite(value);
}

// Splits a value into sign, decimal digits and exponent, rounded to `significant` digits. Zero and
// non-finite values return early with no digits set, so callers that care about -0 test for zero
// first.
detail::DecimalDigits LongDoubleDigits(long double value, int significant) {
    detail::DecimalDigits d;
    if (value == 0 || !std::isfinite(value)) {
        return d;
    }
    // The cap of 40 also keeps the output small: at most 64 digits plus sign, point and exponent,
    // well inside the buffer.
    significant = std::max(1, std::min(significant, 40));
    char buffer[160];
    // The 23 extra digits let RoundToSignificant decide from digits past the cut instead of from
    // text already rounded at it.
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant + 23);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    size_t pos = 0;
    if (text[0] == '-') {
        d.negative = true;
        pos = 1;
    }
    const size_t e = text.find('e');
    for (size_t i = pos; i < e; ++i) {
        if (text[i] != '.') {
            d.digits += text[i];
        }
    }
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is skipped, while a '-' is left for it to
    // read.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    // The point moves from after the first digit to before it: 1234.5 prints as 1.2345e+03 and
    // becomes digits 12345 with exponent 4, that is 0.12345 * 10^4.
    d.exponent = exponent + 1;
    // Leading digit of to_chars' scientific form is never 0 for a non-zero value.
    const size_t last = d.digits.find_last_not_of('0');
    d.digits.erase(last + 1);
    return detail::RoundToSignificant(std::move(d), significant);
}

// Appends to `units` as it decodes, so a strict failure leaves the characters before the bad byte
// in place.
bool AppendUtf16(std::string_view utf8, std::u16string& units, bool strict) {
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            units += static_cast<char16_t>(b0);
            ++i;
            continue;
        }
        int length = 0;
        uint32_t cp = 0;
        uint32_t minimum = 0;
        // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF. These and
        // stray continuation bytes keep length 0 and count as invalid.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2, cp = b0 & 0x1F, minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3, cp = b0 & 0x0F, minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4, cp = b0 & 0x07, minimum = 0x10000;
        }
        bool valid = length > 0 && i + static_cast<size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            valid = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // `minimum` rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Encoded surrogates
        // such as ED A0 80 (U+D800) are rejected as well.
        valid = valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            if (strict) {
                return false;
            }
            // Just one byte is consumed, so decoding resumes at the next: E2 41 gives U+00E2 and
            // then 'A'.
            units += static_cast<char16_t>(b0);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 give the
            // pair D83D DE00.
            cp -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (cp >> 10));
            units += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
        i += static_cast<size_t>(length);
    }
    return true;
}

// Builds the result in a local string, so an unpaired surrogate returns false with `utf8`
// unchanged.
bool AppendUtf8(std::u16string_view units, std::string& utf8) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return false;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(units[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        detail::AppendUtf8CodePoint(out, cp);
    }
    utf8 += out;
    return true;
}

}  // namespace formdetail

EParserError::EParserError(const std::string& what, int line, int column)
    : EReadError(what + " on line " + std::to_string(line) + ", column " + std::to_string(column)),
      line_(line),
      column_(column) {}

int FormLineAt(const TFormLineMap& lineMap, int64_t position) {
    auto after = std::upper_bound(lineMap.begin(), lineMap.end(), position,
                                  [](int64_t p, const std::pair<int64_t, int>& e) { return p < e.first; });
    return after == lineMap.begin() ? 0 : std::prev(after)->second;
}

namespace {

constexpr int kExtendedBias = 16383;
constexpr int kExtendedMaxExponent = 0x7FFF;

}  // namespace

// The extended format: a sign bit and 15 exponent bits in bytes 8-9, a 64-bit significand
// with an explicit integer bit in bytes 0-7. Value = significand * 2^(exponent - bias - 63),
// exponent 0 standing for the denormal scale of exponent 1.
bool ExtendedFromBytes(const uint8_t bytes[10], long double& value) {
    uint64_t significand = 0;
    for (int i = 7; i >= 0; --i) {
        significand = (significand << 8) | bytes[i];
    }
    const unsigned top = static_cast<unsigned>(bytes[8]) | (static_cast<unsigned>(bytes[9]) << 8);
    const bool negative = (top & 0x8000) != 0;
    const int exponent = static_cast<int>(top & 0x7FFF);
    const bool integerBit = (significand >> 63) != 0;
    if (exponent == kExtendedMaxExponent) {
        if (!integerBit) {
            return false;  // pseudo-infinity, pseudo-NaN
        }
        // With the integer bit masked off, a zero fraction means infinity. Any other fraction
        // becomes a plain quiet NaN, so its payload is not kept.
        const uint64_t fraction = significand & ~(uint64_t{1} << 63);
        value = fraction == 0 ? std::numeric_limits<long double>::infinity()
                              : std::numeric_limits<long double>::quiet_NaN();
    } else if (exponent == 0) {
        if (integerBit) {
            return false;  // pseudo-denormal
        }
        // Zero also takes this path, with significand 0.
        value = std::ldexp(static_cast<long double>(significand), 1 - kExtendedBias - 63);
    } else {
        if (!integerBit) {
            return false;  // unnormal
        }
        // For 1.0 the exponent is 16383 and the significand 2^63, so the scale is 2^-63.
        value = std::ldexp(static_cast<long double>(significand), exponent - kExtendedBias - 63);
    }
    // Negating at the end, rather than scaling a signed number, also brings -0 back.
    if (negative) {
        value = -value;
    }
    return true;
}

// The inverse of ExtendedFromBytes. Zero skips all branches and stores just its sign, which
// signbit picks up for -0 too.
void ExtendedToBytes(long double value, uint8_t bytes[10]) {
    unsigned top = std::signbit(value) ? 0x8000u : 0u;
    uint64_t significand = 0;
    const long double magnitude = std::fabs(value);
    if (std::isnan(value)) {
        top |= kExtendedMaxExponent;
        significand = uint64_t{3} << 62;
    } else if (std::isinf(value)) {
        top |= kExtendedMaxExponent;
        significand = uint64_t{1} << 63;
    } else if (magnitude != 0) {
        int e = 0;
        std::frexp(magnitude, &e);  // magnitude = m * 2^e, m in [0.5, 1)
        // frexp gives 1.0 as 0.5 * 2^1, so e is 1 and the biased exponent 16383.
        int biased = e - 1 + kExtendedBias;
        long double scaled;
        if (biased >= 1) {
            // Scales the magnitude into [2^63, 2^64), which sets the explicit integer bit.
            // Rounding matters where long double carries more than 64 significant bits; it can
            // reach 2^64, which would not fit the uint64_t cast below.
            scaled = std::nearbyint(std::ldexp(magnitude, 63 - (e - 1)));
            if (scaled >= std::ldexp(1.0L, 64)) {  // rounded up to the next power of two
                scaled = std::ldexp(scaled, -1);
                ++biased;
            }
        } else {
            scaled = std::nearbyint(std::ldexp(magnitude, kExtendedBias - 1 + 63));
            // A denormal that rounds up to 2^63 has its integer bit set and must be stored with
            // exponent 1, since ExtendedFromBytes refuses that bit under exponent 0.
            biased = scaled >= std::ldexp(1.0L, 63) ? 1 : 0;
        }
        // Tested after rounding, because the carry can push the largest exponent over the limit;
        // the result is then infinity.
        if (biased >= kExtendedMaxExponent) {
            top |= kExtendedMaxExponent;
            significand = uint64_t{1} << 63;
        } else {
            top |= static_cast<unsigned>(biased);
            significand = static_cast<uint64_t>(scaled);
        }
    }
    // Least significant byte first: 1.0 is stored as seven zero bytes, 80, then FF 3F.
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(significand >> (8 * i));
    }
    bytes[8] = static_cast<uint8_t>(top);
    bytes[9] = static_cast<uint8_t>(top >> 8);
}

}  // namespace vcl
