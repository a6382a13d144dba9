// Private to the core: what the two form converters share: reading a
// float token locale-free (denormals included), the decimal digits of a long double, and
// UTF-8 decoding of a form's strings. The value tags and the signature come from
// vcl/FormValueTypes.h, which the reader and writer use too, so the converters need
// nothing else of streaming.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "DecimalText.h"
#include "vcl/FormValueTypes.h"

namespace vcl::formdetail {

// Reads a float token that the lexer has checked ([-]digits[.digits][e[+-]digits]).
// False when it lies beyond the range of long double or rounds to zero without being zero.
bool ParseLongDouble(std::string_view text, long double& value);

// Narrows as the text reader narrows a float token to single or double: false when the
// value would round beyond the type's largest finite value.
template <class T>
bool Narrow(long double value, T& out) {
    constexpr int digits = std::numeric_limits<T>::digits;
    // Halfway between the largest finite value and the next power of two.
    const long double limit =
        std::ldexp(2.0L - std::ldexp(1.0L, -digits), std::numeric_limits<T>::max_exponent - 1);
    if (!(std::fabs(value) < limit)) {
        return false;
    }
    out = static_cast<T>(value);
    return true;
}

// The value rounded half away from zero to `significant` digits (1 .. 40); exact digits
// come from std::to_chars, so the decimal tie is decided on the true binary value.
detail::DecimalDigits LongDoubleDigits(long double value, int significant);

// Appends the UTF-16 code units of UTF-8 text. A byte that does not start a valid
// sequence (overlong forms and encoded surrogates included) becomes one unit of its own
// value; with `strict` it makes the function return false instead.
bool AppendUtf16(std::string_view utf8, std::u16string& units, bool strict);

// Appends the UTF-8 form of UTF-16 code units; false (and nothing appended) when they
// hold a lone surrogate.
bool AppendUtf8(std::u16string_view units, std::string& utf8);

}  // namespace vcl::formdetail
