// What both directions of the form conversion share: the parser error, the line map
// lookup and the 10-byte extended format.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "vcl/FormFormat.h"

namespace vcl {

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
        const uint64_t fraction = significand & ~(uint64_t{1} << 63);
        value = fraction == 0 ? std::numeric_limits<long double>::infinity()
                              : std::numeric_limits<long double>::quiet_NaN();
    } else if (exponent == 0) {
        if (integerBit) {
            return false;  // pseudo-denormal
        }
        value = std::ldexp(static_cast<long double>(significand), 1 - kExtendedBias - 63);
    } else {
        if (!integerBit) {
            return false;  // unnormal
        }
        value = std::ldexp(static_cast<long double>(significand), exponent - kExtendedBias - 63);
    }
    if (negative) {
        value = -value;
    }
    return true;
}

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
        int biased = e - 1 + kExtendedBias;
        long double scaled;
        if (biased >= 1) {
            scaled = std::nearbyint(std::ldexp(magnitude, 63 - (e - 1)));
            if (scaled >= std::ldexp(1.0L, 64)) {  // rounded up to the next power of two
                scaled = std::ldexp(scaled, -1);
                ++biased;
            }
        } else {
            scaled = std::nearbyint(std::ldexp(magnitude, kExtendedBias - 1 + 63));
            biased = scaled >= std::ldexp(1.0L, 63) ? 1 : 0;
        }
        if (biased >= kExtendedMaxExponent) {
            top |= kExtendedMaxExponent;
            significand = uint64_t{1} << 63;
        } else {
            top |= static_cast<unsigned>(biased);
            significand = static_cast<uint64_t>(scaled);
        }
    }
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(significand >> (8 * i));
    }
    bytes[8] = static_cast<uint8_t>(top);
    bytes[9] = static_cast<uint8_t>(top >> 8);
}

}  // namespace vcl
