// TBcd conversions. Every function unpacks the record into a sign, a digit string and a
// scale, works on the text of digits (exact, no floating point on the way), and packs
// the result again.
#include "vcl/FMTBcd.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "DecimalText.h"

namespace vcl {

namespace {

// Converts TBcd records to and from text, doubles, integers and Currency, and compares and
// rescales them. Most functions call Unpack, which checks the record, change the digit strings,
// with Rescale for rounding, and finish with Pack, which is where a value that doesn't fit is
// noticed. BCDToCurr first tries DigitsToCurrency, which reads the packed digits straight into an
// integer, and takes the string route only for values that need rounding or hold a bad digit. This
// 128-bit type lets the string route build an integer first and check its range afterwards.
__extension__ typedef __int128 Int128;

// value = (-1 if negative) * integer.fraction
struct Unpacked {
    bool negative = false;
    std::string integer;   // no leading zeros ("" is zero)
    std::string fraction;  // exactly `places` digits
    // Looks at the digits, not at the lengths: the fraction keeps its zeros to record the scale,
    // and integer may briefly hold a lone 0 before it is stripped.
    bool IsZero() const {
        return integer.find_first_not_of('0') == std::string::npos &&
               fraction.find_first_not_of('0') == std::string::npos;
    }
};

void StripLeadingZeros(std::string& s) {
    size_t first = s.find_first_not_of('0');
    s.erase(0, first == std::string::npos ? s.size() : first);
}

Unpacked Unpack(const TBcd& bcd) {
    // The precision is checked before any digit is read, since it bounds the walk over the
    // Fraction array.
    if (bcd.Precision > MaxFMTBcdDigits) {
        throw EBcdException("Invalid BCD precision " + std::to_string(bcd.Precision));
    }
    std::string digits;
    for (int i = 0; i < bcd.Precision; ++i) {
        int d = BcdDigit(bcd, i);
        if (d > 9) {
            throw EBcdException("Invalid BCD digit at position " + std::to_string(i));
        }
        digits += static_cast<char>('0' + d);
    }
    int places = BcdScale(bcd);
    Unpacked u;
    u.negative = BcdIsNegative(bcd);
    // The digits are right-aligned to the scale. Digit 5 with three places needs two zeros in
    // front and gives the fraction 005, and 12345 with two places is 123 and 45.
    if (places >= static_cast<int>(digits.size())) {
        u.fraction = std::string(static_cast<size_t>(places) - digits.size(), '0') + digits;
    } else {
        u.integer = digits.substr(0, digits.size() - static_cast<size_t>(places));
        u.fraction = digits.substr(digits.size() - static_cast<size_t>(places));
    }
    StripLeadingZeros(u.integer);
    // Zero carries no sign once unpacked, so a record holding minus zero prints and compares like
    // plain zero.
    if (u.IsZero()) {
        u.negative = false;
    }
    return u;
}

// Packs digits into `precision` digits (right-aligned), or into as few as the value
// needs when precision is 0. False when they do not fit.
bool Pack(const Unpacked& source, TBcd& bcd, int precision = 0) {
    Unpacked u = source;
    StripLeadingZeros(u.integer);
    std::string digits = u.integer + u.fraction;
    int places = static_cast<int>(u.fraction.size());
    // Zero without places has no digits left after stripping, but a record needs at least one.
    if (digits.empty()) {
        digits.assign(1, '0');
    }
    if (precision == 0) {
        precision = static_cast<int>(digits.size());
    }
    if (precision > MaxFMTBcdDigits || places > precision || static_cast<int>(digits.size()) > precision) {
        return false;
    }
    // A fixed precision is filled with zeros on the left: 12.34 at precision 6 is stored as 001234
    // with two places.
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    TBcd out;
    out.Precision = static_cast<uint8_t>(precision);
    // The low six bits hold the number of places and the top bit the sign, which is set only for a
    // nonzero value.
    out.SignSpecialPlaces = static_cast<uint8_t>(places & 0x3F);
    if (u.negative && !u.IsZero()) {
        out.SignSpecialPlaces |= 0x80;
    }
    for (int i = 0; i < precision; ++i) {
        uint8_t d = static_cast<uint8_t>(digits[static_cast<size_t>(i)] - '0');
        // Two digits share a byte with the earlier one in the high half, so 1 and 2 become 0x12.
        // The OR needs Fraction to start out as zeros.
        out.Fraction[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? d << 4 : d);
    }
    bcd = out;
    return true;
}

// Rounds (half away from zero) or pads the fraction to `places` digits.
Unpacked Rescale(Unpacked u, int places) {
    // Adding zeros changes only the scale and not the value. Places must not be negative.
    if (static_cast<int>(u.fraction.size()) <= places) {
        u.fraction.append(static_cast<size_t>(places) - u.fraction.size(), '0');
        return u;
    }
    // The first dropped digit alone decides, because a half or more always begins with 5 or above.
    // Signs play no part, so -2.5 goes to -3.
    bool up = u.fraction[static_cast<size_t>(places)] >= '5';
    u.fraction.resize(static_cast<size_t>(places));
    if (up) {
        // The extra 0 in front gives the carry a place to stop. For 9.995 at two places, 0999
        // becomes 1000 and is cut again into 10 and 00.
        std::string all = "0" + u.integer + u.fraction;
        int i = static_cast<int>(all.size()) - 1;
        while (all[static_cast<size_t>(i)] == '9') {
            all[static_cast<size_t>(i)] = '0';
            --i;
        }
        all[static_cast<size_t>(i)] += 1;
        u.integer = all.substr(0, all.size() - static_cast<size_t>(places));
        u.fraction = all.substr(all.size() - static_cast<size_t>(places));
        StripLeadingZeros(u.integer);
    }
    // Rounding may leave nothing: -0.004 at two places is 0.00 and loses its sign.
    if (u.IsZero()) {
        u.negative = false;
    }
    return u;
}

// Accepts a sign, digits and one decimal point, given either as a dot or as the configured
// separator. Forms such as 5. and .5 pass, while a lone point, an exponent or a thousands
// separator fails. Trailing zeros are kept, so 1.50 has two places.
bool Parse(const std::string& text, Unpacked& u) {
    std::string t = Trim(text);
    size_t i = 0;
    u = Unpacked();
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        u.negative = t[i] == '-';
        ++i;
    }
    bool point = false;
    bool any = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            (point ? u.fraction : u.integer) += c;
            any = true;
        } else if ((c == '.' || c == FormatSettings.DecimalSeparator) && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!any) {
        return false;
    }
    StripLeadingZeros(u.integer);
    if (u.IsZero()) {
        u.negative = false;
    }
    return true;
}

}  // namespace

// Index 0 is the most significant stored digit. The value may exceed 9 in a damaged record, which
// Unpack tests for.
int BcdDigit(const TBcd& bcd, int index) {
    uint8_t byte = bcd.Fraction[index / 2];
    return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// Counts the digits without the zeros leading the integer part, but with all fraction digits: a
// stored 001.50 gives 3, and 0.05 gives 2. Zero without places still counts as 1.
int BcdPrecision(const TBcd& bcd) {
    Unpacked u = Unpack(bcd);
    return std::max<int>(1, static_cast<int>(u.integer.size() + u.fraction.size()));
}

bool TryStrToBcd(const std::string& text, TBcd& bcd) {
    Unpacked u;
    if (!Parse(text, u)) {
        return false;
    }
    // Trailing zeros after the point may go to make room; no other digit is lost.
    while (u.integer.size() + u.fraction.size() > MaxFMTBcdDigits && !u.fraction.empty() &&
           u.fraction.back() == '0') {
        u.fraction.pop_back();
    }
    return Pack(u, bcd);
}

TBcd StrToBcd(const std::string& text) {
    Unpacked u;
    // Parsing here first separates the two errors: once the text is known to be a number, a
    // failure of TryStrToBcd can only mean that it has too many digits.
    if (!Parse(text, u)) {
        throw EBcdException("'" + text + "' is not a valid BCD value");
    }
    TBcd bcd;
    if (!TryStrToBcd(text, bcd)) {
        throw EBcdOverflowException("BCD overflow: '" + text + "' has more than 32 digits");
    }
    return bcd;
}

// Writes a dot whatever the settings say, which BcdToDouble depends on. All stored places appear,
// so 1.50 keeps its zero.
std::string BcdToStr(const TBcd& bcd) {
    Unpacked u = Unpack(bcd);
    std::string out = u.negative ? "-" : "";
    out += u.integer.empty() ? "0" : u.integer;
    if (!u.fraction.empty()) {
        out += '.';
        out += u.fraction;
    }
    return out;
}

TBcd DoubleToBcd(double value) {
    if (!std::isfinite(value)) {
        throw EBcdException("Invalid floating point value for BCD");
    }
    // Fifteen significant digits give back the short decimal: 0.1 arrives as the single digit 1
    // and not as the long binary expansion.
    detail::DecimalDigits d = detail::ToDecimal(value, 15);
    Unpacked u;
    u.negative = d.negative;
    int n = static_cast<int>(d.digits.size());
    // Checked before the zeros are appended, so that 1e300 doesn't build a long string first, and
    // so that room below can't become negative.
    if (d.exponent > MaxFMTBcdDigits) {
        throw EBcdOverflowException("BCD overflow: " + FloatToStr(value));
    }
    // The value is 0.digits times ten to the exponent. Digits 15 with exponent 4 make 1500, 12345
    // with 3 makes 123.45, and 12 with -3 makes 0.00012.
    if (d.exponent >= n) {
        u.integer = d.digits + std::string(static_cast<size_t>(d.exponent - n), '0');
    } else if (d.exponent > 0) {
        u.integer = d.digits.substr(0, static_cast<size_t>(d.exponent));
        u.fraction = d.digits.substr(static_cast<size_t>(d.exponent));
    } else {
        u.fraction = std::string(static_cast<size_t>(-d.exponent), '0') + d.digits;
    }
    int room = MaxFMTBcdDigits - static_cast<int>(u.integer.size());
    // Small values may have more places than the record can hold. They are rounded to what is left
    // beside the integer part, and a value far too small ends as zero.
    if (static_cast<int>(u.fraction.size()) > room) {
        u = Rescale(u, room);
        while (!u.fraction.empty() && u.fraction.back() == '0') {
            u.fraction.pop_back();
        }
    }
    TBcd bcd;
    if (!Pack(u, bcd)) {
        throw EBcdOverflowException("BCD overflow: " + FloatToStr(value));
    }
    return bcd;
}

double BcdToDouble(const TBcd& bcd) {
    std::string text = BcdToStr(bcd);
    double value = 0;
    // from_chars expects a dot in every locale, which is what BcdToStr writes.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

TBcd IntegerToBcd(int64_t value) {
    Unpacked u;
    u.negative = value < 0;
    // Negating as unsigned gives the right magnitude for the smallest int64 too, where a signed
    // negation would overflow. At most 19 digits result, so Pack's answer needs no check.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    u.integer = std::to_string(magnitude);
    TBcd bcd;
    Pack(u, bcd);
    return bcd;
}

int64_t BcdToInt64(const TBcd& bcd) {
    // Rounds half away from zero, so 2.5 gives 3. The length test below comes after the rounding
    // because a carry can add a digit.
    Unpacked u = Rescale(Unpack(bcd), 0);
    if (u.integer.size() > 19) {
        throw EBcdOverflowException("BCD overflow: " + BcdToStr(bcd) + " is beyond a 64-bit integer");
    }
    Int128 v = 0;
    for (char c : u.integer) {
        v = v * 10 + (c - '0');
    }
    // The sign is applied before the range check, so -9223372036854775808 is accepted although its
    // magnitude is beyond the positive limit.
    if (u.negative) {
        v = -v;
    }
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) {
        throw EBcdOverflowException("BCD overflow: " + BcdToStr(bcd) + " is beyond a 64-bit integer");
    }
    return static_cast<int64_t>(v);
}

// Rounds or pads to the given decimals and stores exactly precision digits. It returns false for
// bad arguments or a value that doesn't fit, and bcd then keeps its old content.
bool CurrToBCD(Currency value, TBcd& bcd, int precision, int decimals) {
    if (precision < 1 || precision > MaxFMTBcdDigits || decimals < 0 || decimals > precision) {
        return false;
    }
    int64_t raw = value.Raw();
    Unpacked u;
    u.negative = raw < 0;
    std::string digits =
        std::to_string(raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw));
    // The raw count is in ten-thousandths. At least five digits are needed to cut off four places
    // and leave an integer digit: 5 becomes 00005, which is 0 and 0005.
    digits.insert(0, digits.size() < 5 ? 5 - digits.size() : 0, '0');
    u.integer = digits.substr(0, digits.size() - 4);
    u.fraction = digits.substr(digits.size() - 4);
    StripLeadingZeros(u.integer);
    u = Rescale(u, decimals);
    return Pack(u, bcd, precision);
}

namespace {

// Reads the digits of a record of at most four places as the currency's raw
// count; false (result untouched) when a digit is not one, so that the
// general path reports it.
bool DigitsToCurrency(const TBcd& bcd, int places, bool& fits, Currency& value) {
    static constexpr uint64_t kPow10[] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};
    // Digits beyond eighteen are leading zeros or make a value too large;
    // eighteen fit 64 bits.
    uint64_t v = 0;
    for (int i = 0; i < bcd.Precision; ++i) {
        const uint8_t byte = bcd.Fraction[i / 2];
        const int d = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (d > 9)
            return false;
        // Here v already has 19 digits and another follows, which could overflow 64 bits. The
        // remaining digits are still checked, so that a damaged record is reported as damaged and
        // not as too large.
        if (v >= kPow10[18]) {
            // More than 18 significant digits: at least 10^15 in whole units.
            for (int k = i + 1; k < bcd.Precision; ++k) {
                const uint8_t b = bcd.Fraction[k / 2];
                if ((k % 2 == 0 ? b >> 4 : b & 0x0F) > 9)
                    return false;
            }
            fits = false;
            return true;
        }
        v = v * 10 + static_cast<uint64_t>(d);
    }
    // At most 15 integer digits, as the general path allows.
    if (v >= kPow10[15 + places]) {
        fits = false;
        return true;
    }
    v *= kPow10[4 - places];
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (BcdIsNegative(bcd)) {
        // The negative range reaches one further than the positive one. That last magnitude can't
        // be negated as an int64, so it is mapped to the minimum directly.
        if (v > limit + 1) {
            fits = false;
            return true;
        }
        value = Currency::FromRaw(v == limit + 1 ? std::numeric_limits<int64_t>::min()
                                                 : -static_cast<int64_t>(v));
    } else {
        if (v > limit) {
            fits = false;
            return true;
        }
        value = Currency::FromRaw(static_cast<int64_t>(v));
    }
    fits = true;
    return true;
}

}  // namespace

// Returns false and leaves value alone when the amount is out of range, but throws through Unpack
// when the record itself is invalid.
bool BCDToCurr(const TBcd& bcd, Currency& value) {
    // A value with at most four places needs no rounding: its digits make
    // the currency's raw count directly (fields read this for every row).
    const int places = BcdScale(bcd);
    bool fits = false;
    // A true result means the question is settled and fits holds the answer. A false one means a
    // bad digit, which the Unpack below turns into an exception.
    if (bcd.Precision <= MaxFMTBcdDigits && places <= 4 && DigitsToCurrency(bcd, places, fits, value))
        return fits;
    // Reached with more than four places, for example 1.23455, which rounds to 1.2346. Fifteen
    // integer digits and four places make at most 19 digits, well within 128 bits.
    Unpacked u = Rescale(Unpack(bcd), 4);
    if (u.integer.size() > 15) {
        return false;
    }
    Int128 v = 0;
    for (char c : u.integer + u.fraction) {
        v = v * 10 + (c - '0');
    }
    if (u.negative) {
        v = -v;
    }
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min()) {
        return false;
    }
    value = Currency::FromRaw(static_cast<int64_t>(v));
    return true;
}

// The result keeps all four places, so 1.5 is stored as 1.5000.
TBcd CurrencyToBcd(Currency value) {
    TBcd bcd;
    Unpacked u;
    int64_t raw = value.Raw();
    u.negative = raw < 0;
    std::string digits =
        std::to_string(raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw));
    digits.insert(0, digits.size() < 5 ? 5 - digits.size() : 0, '0');
    u.integer = digits.substr(0, digits.size() - 4);
    u.fraction = digits.substr(digits.size() - 4);
    Pack(u, bcd);
    return bcd;
}

int BcdCompare(const TBcd& a, const TBcd& b) {
    Unpacked x = Unpack(a);
    Unpacked y = Unpack(b);
    // Unpack has already removed the sign of zero, so different signs here mean really different
    // values.
    if (x.negative != y.negative) {
        return x.negative ? -1 : 1;
    }
    size_t places = std::max(x.fraction.size(), y.fraction.size());
    // With equal scales the digits line up, so 1.5 and 1.50 compare as equal.
    x.fraction.append(places - x.fraction.size(), '0');
    y.fraction.append(places - y.fraction.size(), '0');
    int magnitude = 0;
    // Without leading zeros the longer integer part is the larger one. At equal length the text
    // order of the digits is their numeric order, and for two negative values the result is turned
    // round.
    if (x.integer.size() != y.integer.size()) {
        magnitude = x.integer.size() < y.integer.size() ? -1 : 1;
    } else {
        int c = (x.integer + x.fraction).compare(y.integer + y.fraction);
        magnitude = (c > 0) - (c < 0);
    }
    return x.negative ? -magnitude : magnitude;
}

// Rounds to places and stores at the given precision. Since in is read completely before out is
// assigned, both may name the same record. False leaves out unchanged, while an invalid input
// record throws.
bool NormalizeBcd(const TBcd& in, TBcd& out, int precision, int places) {
    if (precision < 1 || precision > MaxFMTBcdDigits || places < 0 || places > precision) {
        return false;
    }
    Unpacked u = Rescale(Unpack(in), places);
    TBcd result;
    if (!Pack(u, result, precision)) {
        return false;
    }
    out = result;
    return true;
}

TBcd NullBcd() {
    return TBcd{};
}

}  // namespace vcl
