// Private to the core: a number as decimal digits, and the writers of the floating-point
// formats over it, shared by FloatToStrF, CurrToStrF, FormatFloat and Format.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/SysUtils.h"

namespace vcl::detail {

// The value 0.d1 d2 d3 ... x 10^exponent; digits has no leading or trailing zeros; an
// empty digit string is zero (never negative).
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
    bool IsZero() const { return digits.empty(); }
};

// Correctly rounded to `significant` digits (1 .. 17).
DecimalDigits ToDecimal(double value, int significant);
// Exact, from a Currency's scaled integer.
DecimalDigits ToDecimal(Currency value);
// Rounds half away from zero to `decimals` digits after the point (may be negative).
DecimalDigits RoundToDecimals(DecimalDigits d, int decimals);
DecimalDigits RoundToSignificant(DecimalDigits d, int significant);

// Delphi's FloatToText over the digits: formats general, exponent, fixed, number,
// currency. `precision` is the count of significant digits the digits were made with.
std::string FormatDecimal(const DecimalDigits& d, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& settings);
// FormatFloat's picture writer.
// `d` holds the value to 15 significant digits (or exactly, for Currency).
std::string FormatDecimalPicture(const std::string& picture, const DecimalDigits& d,
                                 const TFormatSettings& settings);

}  // namespace vcl::detail
