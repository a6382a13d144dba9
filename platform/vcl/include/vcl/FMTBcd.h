// Binary-coded decimals of the library stand-in: the 18-byte record that the engine and
// the fields exchange, and its conversions to and from text, double, Currency and
// integers.
//
// Layout: Precision is the number of digits held; bit 7 of SignSpecialPlaces is the
// sign (set: negative) and bits 0..5 the number of those digits that follow the decimal
// point; Fraction holds the digits two to a byte, the first digit in the high nibble of
// Fraction[0]. Digits past Precision are not part of the value. At most 32 digits fit.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/SysUtils.h"
#include "vcl/System.h"

namespace vcl {

#pragma pack(push, 1)
struct TBcd {
    uint8_t Precision = 0;          // 1 .. 32 digits
    uint8_t SignSpecialPlaces = 0;  // bit 7 sign, bits 0..5 places
    uint8_t Fraction[16] = {};      // 32 nibbles, most significant first
};
#pragma pack(pop)
static_assert(sizeof(TBcd) == 18, "TBcd is the 18-byte decimal record");

inline constexpr int MaxFMTBcdDigits = 32;

class EBcdException : public Exception {
  public:
    using Exception::Exception;
};
// A value does not fit into 32 digits (or into the precision asked for).
class EBcdOverflowException : public EBcdException {
  public:
    using EBcdException::EBcdException;
};

inline bool BcdIsNegative(const TBcd& bcd) {
    return (bcd.SignSpecialPlaces & 0x80) != 0;
}
// Digits after the decimal point.
inline int BcdScale(const TBcd& bcd) {
    return bcd.SignSpecialPlaces & 0x3F;
}
// The digit at position i (0 = first), 0 .. 9.
int BcdDigit(const TBcd& bcd, int index);
// Number of significant digits: Precision without the leading zeros of the integer part
// (never below the places).
int BcdPrecision(const TBcd& bcd);

// Text with an optional sign, digits and an optional '.' and digits; blanks around are
// ignored. The record keeps every digit written after the point (trailing zeros too) and
// the integer digits without leading zeros. EBcdException "'x' is not a valid BCD value"
// on other text, EBcdOverflowException when more than 32 digits remain.
TBcd StrToBcd(const std::string& text);
bool TryStrToBcd(const std::string& text, TBcd& bcd);
// Exact text: '-' when negative and not zero, the integer digits (at least "0"), and
// when the scale is above zero '.' and exactly that many digits.
std::string BcdToStr(const TBcd& bcd);

// Through 15 significant digits, as FloatToStr writes the double; overflow (more than 32
// digits before the point) raises EBcdOverflowException; tiny values round to the 32
// places that fit.
TBcd DoubleToBcd(double value);
double BcdToDouble(const TBcd& bcd);
TBcd IntegerToBcd(int64_t value);
// Rounds half away from zero to an integer; EBcdOverflowException outside int64.
int64_t BcdToInt64(const TBcd& bcd);

// The currency value with exactly `decimals` places (rounded half away from zero when
// fewer than four) in `precision` digits; false when it does not fit.
bool CurrToBCD(Currency value, TBcd& bcd, int precision = 32, int decimals = 4);
// Rounds half away from zero to four places; false when the value is beyond Currency.
bool BCDToCurr(const TBcd& bcd, Currency& value);
TBcd CurrencyToBcd(Currency value);

// Negative, zero or positive, by value (precision and scale do not matter; -0 = 0).
int BcdCompare(const TBcd& a, const TBcd& b);
// Rewrites the value with the given precision and places, rounding extra places half
// away from zero; false (and out untouched) when the integer digits do not fit.
bool NormalizeBcd(const TBcd& in, TBcd& out, int precision, int places);
// The all-zero record (precision 0), which every function reads as zero.
TBcd NullBcd();

}  // namespace vcl
