// Values and operators of filter evaluation (see FilterValue.h for the rules).
// Decimals are compared through an exact digit form built on the stack; the
// platform's own BCD comparison builds strings, which a per-row test cannot
// afford.
#include "FilterValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "EngineCalendar.h"
#include "vcl/BDE.h"
#include "vcl/SysUtils.h"

namespace dorvane {

namespace {

// Compares filter values, applies the CANOp operators to them and writes them as text.
// PerformCANOp passes the six comparisons to CompareValues, and ComparisonResult turns the
// three-way order, or its absence, into a Boolean or Null. A decimal meets another number as a
// TExactNumber, integers and floats are compared directly, and dates and times of unlike kinds are
// first brought to milliseconds since day 0. All calls of one evaluation should share one
// TFilterClock, because it keeps today's date once it has been read.
constexpr int64_t kMsPerDay = kMillisecondsPerDay;
// Day number of the class library's date-time zero, 30 December 1899.
constexpr int64_t kDateDelta = 693594;

// A number as sign, exponent and significant digits: ±0.d1 d2 ... dn x 10^Exponent
// with d1 != 0 and dn != 0; zero has no digits. Enough for every BCD record
// (32 digits), every 64-bit integer and a float's 15 significant digits.
struct TExactNumber {
    bool Negative = false;
    int Exponent = 0;
    int Count = 0;
    uint8_t Digits[40] = {};
};

// Drops leading and trailing zero digits of the Count digits written, moving
// the exponent with the leading ones.
void Normalize(TExactNumber& n) {
    int first = 0;
    while (first < n.Count && n.Digits[first] == 0) {
        ++first;
    }
    int last = n.Count;
    while (last > first && n.Digits[last - 1] == 0) {
        --last;
    }
    // With no digit left, the sign and exponent are cleared as well, so 0, 0.00 and -0 all become
    // the same zero.
    if (first == last) {
        n.Count = 0;
        n.Exponent = 0;
        n.Negative = false;
        return;
    }
    if (first > 0) {
        std::memmove(n.Digits, n.Digits + first, static_cast<size_t>(last - first));
    }
    // The point stands before the first digit, so only leading zeros move it. Digits 0 0 5 0 with
    // exponent 1 (0.050) have first 2 and last 3, which leaves the digit 5 with exponent -1.
    n.Exponent -= first;
    n.Count = last - first;
}

// Digits are packed two to a byte with the even index in the high half, so index 3 is the low half
// of Fraction[1].
int BcdNibble(const vcl::TBcd& bcd, int index) {
    const uint8_t byte = bcd.Fraction[index / 2];
    return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// False for a record that holds no number: more than 32 digits, more places
// than digits, or a nibble above 9.
bool FromBcd(const vcl::TBcd& bcd, TExactNumber& n) {
    const int precision = bcd.Precision;
    const int places = vcl::BcdScale(bcd);
    // Checked before any digit is read: the bound on the precision keeps the loop below inside
    // both the record's digits and n.Digits.
    if (precision > vcl::MaxFMTBcdDigits || places > precision) {
        return false;
    }
    for (int i = 0; i < precision; ++i) {
        const int digit = BcdNibble(bcd, i);
        if (digit > 9) {
            return false;
        }
        n.Digits[i] = static_cast<uint8_t>(digit);
    }
    n.Count = precision;
    // Digits 0 1 2 3 4 with 2 places are 012.34: the exponent starts at 5 - 2 = 3, and Normalize
    // drops the leading zero and makes it 2, that is 0.1234 x 10^2.
    n.Exponent = precision - places;
    n.Negative = vcl::BcdIsNegative(bcd);
    Normalize(n);
    return true;
}

void FromInt(int64_t value, TExactNumber& n) {
    // The negation is done in unsigned arithmetic because the smallest int64_t has no positive
    // counterpart; this way it gives 2^63 without overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    uint8_t reversed[20];
    int count = 0;
    // Digits come out last one first and are turned round below. A value of 0 writes none, which
    // is already the form of zero.
    while (magnitude != 0) {
        reversed[count++] = static_cast<uint8_t>(magnitude % 10);
        magnitude /= 10;
    }
    for (int i = 0; i < count; ++i) {
        n.Digits[i] = reversed[count - 1 - i];
    }
    n.Count = count;
    n.Exponent = count;
    n.Negative = value < 0;
    Normalize(n);
}

// A finite float through its 15 significant digits, as the class library
// writes and reads floats, so that a float written as 0.1 meets the decimal
// 0.1 exactly.
void FromFloat(double value, TExactNumber& n) {
    char text[40];
    // One digit before the point and 14 after it make the 15 significant digits. The float 0.1
    // gives 1.00000000000000e-01, which ends as the single digit 1 with exponent 0, the same as
    // the decimal 0.10.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    const char* p = text;
    const char* end = result.ptr;
    n.Negative = false;
    if (p < end && *p == '-') {
        n.Negative = true;
        ++p;
    }
    int count = 0;
    while (p < end && *p != 'e') {
        if (*p >= '0' && *p <= '9') {
            n.Digits[count++] = static_cast<uint8_t>(*p - '0');
        }
        ++p;
    }
    int exponent = 0;
    if (p < end) {
        // from_chars reads a minus sign but refuses a plus sign, so the plus of e+05 has to be
        // skipped.
        std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, end, exponent);
    }
    n.Count = count;
    n.Exponent = exponent + 1;  // d.ddd x 10^e is 0.dddd x 10^(e+1)
    Normalize(n);
}

int Sign(const TExactNumber& n) {
    return n.Count == 0 ? 0 : (n.Negative ? -1 : 1);
}

// Both numbers must be normalized. Only then is the first digit nonzero, so that the larger
// exponent alone means the larger magnitude: 100 (exponent 3) beats 99.9 (exponent 2) without a
// look at the digits.
int CompareExact(const TExactNumber& a, const TExactNumber& b) {
    const int sa = Sign(a);
    const int sb = Sign(b);
    if (sa != sb) {
        return sa < sb ? -1 : 1;
    }
    if (sa == 0) {
        return 0;
    }
    int magnitude = 0;
    if (a.Exponent != b.Exponent) {
        magnitude = a.Exponent < b.Exponent ? -1 : 1;
    } else {
        const int count = std::max(a.Count, b.Count);
        for (int i = 0; i < count && magnitude == 0; ++i) {
            // The shorter number counts as continued with zeros, so 1.5 against 1.52 is decided by
            // 0 against 2.
            const int da = i < a.Count ? a.Digits[i] : 0;
            const int db = i < b.Count ? b.Digits[i] : 0;
            magnitude = da == db ? 0 : (da < db ? -1 : 1);
        }
    }
    // Among negative numbers the larger magnitude is the smaller number, hence the factor.
    return sa * magnitude;
}

int Order(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// A NaN would come out as equal here, so CompareNumbers sorts it out before calling.
int Order(double a, double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// An integer against a float that is not NaN, without rounding either.
int CompareIntFloat(int64_t i, double d) {
    // The limits are 2^63 and -2^63, both exact as doubles. Beyond them the cast below would be
    // undefined; infinities are answered here too.
    if (d >= 9223372036854775808.0) {
        return -1;
    }
    if (d < -9223372036854775808.0) {
        return 1;
    }
    const double whole = std::trunc(d);
    const auto w = static_cast<int64_t>(whole);
    if (i != w) {
        return i < w ? -1 : 1;
    }
    // Matters only when the whole parts agree. For -2 against -2.5 both are -2 and the fraction is
    // -0.5, so the integer is the greater one.
    const double fraction = d - whole;
    return fraction > 0 ? -1 : (fraction < 0 ? 1 : 0);
}

bool IsNumber(TValueKind kind) {
    return kind == TValueKind::Int || kind == TValueKind::Float || kind == TValueKind::Decimal;
}

bool IsMoment(TValueKind kind) {
    return kind == TValueKind::Date || kind == TValueKind::Time || kind == TValueKind::DateTime;
}

// The exact form of a number value that is not a float; false for a
// malformed decimal.
bool ExactOf(const TFilterValue& v, TExactNumber& n) {
    if (v.Kind == TValueKind::Int) {
        FromInt(v.Int, n);
        return true;
    }
    return v.Bcd != nullptr && FromBcd(*v.Bcd, n);
}

std::optional<int> CompareNumbers(const TFilterValue& a, const TFilterValue& b) {
    if (a.Kind == TValueKind::Int && b.Kind == TValueKind::Int) {
        return Order(a.Int, b.Int);
    }
    if (a.Kind == TValueKind::Float || b.Kind == TValueKind::Float) {
        // NaN has no order against anything, so all six comparisons with it become Null.
        if ((a.Kind == TValueKind::Float && std::isnan(a.Float)) ||
            (b.Kind == TValueKind::Float && std::isnan(b.Float))) {
            return std::nullopt;
        }
        if (a.Kind == TValueKind::Float && b.Kind == TValueKind::Float) {
            return Order(a.Float, b.Float);
        }
        if (a.Kind == TValueKind::Int) {
            return CompareIntFloat(a.Int, b.Float);
        }
        if (b.Kind == TValueKind::Int) {
            // CompareIntFloat takes the integer first; here it is the second operand, so the
            // answer is turned round.
            return -CompareIntFloat(b.Int, a.Float);
        }
        // A float and a decimal. Infinities lie beyond every decimal.
        const double f = a.Kind == TValueKind::Float ? a.Float : b.Float;
        const TFilterValue& decimal = a.Kind == TValueKind::Float ? b : a;
        TExactNumber x;
        // The decimal is checked before the float is looked at, so a malformed one gives no order
        // even against an infinity.
        if (!ExactOf(decimal, x)) {
            return std::nullopt;
        }
        int floatFirst = 0;
        // An infinity must not reach FromFloat: its text holds no digits and would be read as
        // zero.
        if (std::isinf(f)) {
            floatFirst = f < 0 ? -1 : 1;
        } else {
            TExactNumber y;
            FromFloat(f, y);
            floatFirst = CompareExact(y, x);
        }
        // floatFirst orders the float against the decimal; when the decimal is the left operand
        // the sign is flipped.
        return a.Kind == TValueKind::Float ? floatFirst : -floatFirst;
    }
    TExactNumber x;
    TExactNumber y;
    if (!ExactOf(a, x) || !ExactOf(b, y)) {
        return std::nullopt;
    }
    return CompareExact(x, y);
}

// Expects one of the three date and time kinds. Only a time asks the clock, so comparisons without
// one never read today's date. Day 1 becomes 86 400 000, the same stamp as a timestamp at midnight
// of that day.
int64_t StampOf(const TFilterValue& v, TFilterClock& clock) {
    switch (v.Kind) {
        case TValueKind::Date:
            return v.Int * kMsPerDay;
        case TValueKind::Time:
            return clock.Today() * kMsPerDay + v.Int;
        default:
            return v.Int;
    }
}

bool IsAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int ByteOrder(std::string_view a, std::string_view b) {
    // The comparison treats characters as unsigned bytes, which for UTF-8 is the order of the code
    // points. The result is reduced to -1, 0 or 1.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The first Length bytes of Text, stepping back so no character is cut.
std::string_view Prefix(std::string_view text, size_t length) {
    if (text.size() <= length) {
        return text;
    }
    size_t end = length;
    // text[end] is the first byte left out. If it is a continuation byte, the cut would split a
    // character: a limit of 2 on the bytes 61 C3 A9 stops at A9, steps back to 1 and keeps only
    // the first letter.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// Writes the digits of Value (0 .. 10^Width - 1) with Width places.
char* PutDigits(char* p, int64_t value, int width) {
    // Filled from the right, so short values get leading zeros: 7 with width 2 becomes 07.
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

char* PutDate(char* p, int64_t day, bool& ok) {
    int year = 0;
    int month = 0;
    int dayOfMonth = 0;
    // The range is tested before the cast, since a day outside 32 bits would otherwise wrap to
    // some other, possibly valid, day. On failure nothing is written and p is returned unmoved.
    ok = day >= INT32_MIN && day <= INT32_MAX &&
         DateFromDayNumber(static_cast<int32_t>(day), year, month, dayOfMonth);
    if (!ok) {
        return p;
    }
    p = PutDigits(p, year, 4);
    *p++ = '-';
    p = PutDigits(p, month, 2);
    *p++ = '-';
    return PutDigits(p, dayOfMonth, 2);
}

char* PutTime(char* p, int64_t ms, bool& ok) {
    ok = ms >= 0 && ms < kMsPerDay;
    if (!ok) {
        return p;
    }
    p = PutDigits(p, ms / 3'600'000, 2);
    *p++ = ':';
    p = PutDigits(p, ms / 60'000 % 60, 2);
    *p++ = ':';
    p = PutDigits(p, ms / 1000 % 60, 2);
    // 49 530 000 is written as 13:45:30, while 49 530 250 gets its three places, 13:45:30.250.
    if (ms % 1000 != 0) {
        *p++ = '.';
        p = PutDigits(p, ms % 1000, 3);
    }
    return p;
}

// Floor division, so that a moment before day 0 still has a time of day.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Plain division rounds towards zero: -1 ms would be day 0 with a negative time. Here it is
    // day -1, with 86 399 999 ms left as the time of day.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

}  // namespace

int64_t TFilterClock::Today() {
    if (!today_) {
        // Adding the offset turns the class library's day count into a day number: its day 2, 1
        // January 1900, becomes 693596.
        today_ = static_cast<int64_t>(std::floor(vcl::Date())) + kDateDelta;
    }
    return *today_;
}

std::optional<int> CompareValues(const TFilterValue& a, const TFilterValue& b, TFilterClock& clock) {
    // Must come first: two Nulls have equal kinds and would otherwise reach the Boolean comparison
    // at the end and count as equal.
    if (a.IsNull() || b.IsNull()) {
        return std::nullopt;
    }
    if (IsNumber(a.Kind) && IsNumber(b.Kind)) {
        return CompareNumbers(a, b);
    }
    if (IsMoment(a.Kind) && IsMoment(b.Kind)) {
        // Values of one kind are ordered by Int as they are, which spares two times the detour
        // over today's date.
        if (a.Kind == b.Kind) {
            return Order(a.Int, b.Int);
        }
        return Order(StampOf(a, clock), StampOf(b, clock));
    }
    if (a.Kind != b.Kind) {
        return std::nullopt;
    }
    if (a.Kind == TValueKind::Text) {
        return ByteOrder(a.Text, b.Text);
    }
    return Order(int64_t{a.Bool}, int64_t{b.Bool});  // both Booleans
}

TFilterValue ComparisonResult(int32_t op, std::optional<int> order) {
    // A missing order makes even canNE Null, not True.
    if (!order) {
        return TFilterValue::Null();
    }
    const int c = *order;
    switch (op) {
        case vcl::canEQ:
            return TFilterValue::Boolean(c == 0);
        case vcl::canNE:
            return TFilterValue::Boolean(c != 0);
        case vcl::canGT:
            return TFilterValue::Boolean(c > 0);
        case vcl::canLT:
            return TFilterValue::Boolean(c < 0);
        case vcl::canGE:
            return TFilterValue::Boolean(c >= 0);
        case vcl::canLE:
            return TFilterValue::Boolean(c <= 0);
        default:
            return TFilterValue::Null();
    }
}

TFilterValue PerformCANOp(int32_t op, const TFilterValue& v1, const TFilterValue& v2, TFilterClock& clock) {
    switch (op) {
        // The blank tests and NOT look at v1 only; v2 may be Unassigned. An Unassigned v1 counts
        // as blank as well.
        case vcl::canISBLANK:
            return TFilterValue::Boolean(v1.IsNull());
        case vcl::canNOTBLANK:
            return TFilterValue::Boolean(!v1.IsNull());
        case vcl::canEQ:
        case vcl::canNE:
        case vcl::canGT:
        case vcl::canLT:
        case vcl::canGE:
        case vcl::canLE:
            return ComparisonResult(op, CompareValues(v1, v2, clock));
        case vcl::canNOT:
            return v1.Kind == TValueKind::Bool ? TFilterValue::Boolean(!v1.Bool) : TFilterValue::Null();
        case vcl::canAND:
        case vcl::canOR: {
            // Anything that is not a Boolean is unknown.
            const bool known1 = v1.Kind == TValueKind::Bool;
            const bool known2 = v2.Kind == TValueKind::Bool;
            const bool deciding = op == vcl::canOR;  // the value that decides alone
            // Tested before unknown operands, so that False AND Null is False and True OR Null is
            // True although one side is missing.
            if ((known1 && v1.Bool == deciding) || (known2 && v2.Bool == deciding)) {
                return TFilterValue::Boolean(deciding);
            }
            if (!known1 || !known2) {
                return TFilterValue::Null();
            }
            // Both sides are known and neither is the deciding value, so True AND True gives True
            // and False OR False gives False.
            return TFilterValue::Boolean(!deciding);
        }
        default:
            return TFilterValue::Null();
    }
}

// A text comes back as a view of its own memory and a Boolean as a view of a literal; the other
// kinds point into buffer and hold only until it is written again. The capacity covers the longest
// decimal: 32 digits, a sign, a point and a leading zero make 35 characters.
std::optional<std::string_view> TextOf(const TFilterValue& value, char* buffer) {
    char* p = buffer;
    char* const end = buffer + kValueTextCapacity;
    bool ok = true;
    switch (value.Kind) {
        case TValueKind::Text:
            return value.Text;
        case TValueKind::Bool:
            return std::string_view(value.Bool ? "True" : "False");
        case TValueKind::Int:
            p = std::to_chars(p, end, value.Int).ptr;
            break;
        case TValueKind::Float:
            p = std::to_chars(p, end, value.Float).ptr;
            break;
        case TValueKind::Decimal: {
            // The exact form serves to check the record and to find the sign. Normalize clears the
            // sign of a zero, so a negative 0.00 is written without a minus.
            TExactNumber n;
            if (value.Bcd == nullptr || !FromBcd(*value.Bcd, n)) {
                return std::nullopt;
            }
            // Written from the record itself, so the places it holds show.
            const vcl::TBcd& bcd = *value.Bcd;
            const int places = vcl::BcdScale(bcd);
            const int integers = bcd.Precision - places;
            if (n.Negative) {
                *p++ = '-';
            }
            bool leading = true;
            for (int i = 0; i < integers; ++i) {
                const int digit = BcdNibble(bcd, i);
                // Leading zeros are skipped except the last integer digit: 0 0 1 2 gives 12, and 0
                // 0 0 gives 0.
                if (leading && digit == 0 && i + 1 < integers) {
                    continue;
                }
                leading = false;
                *p++ = static_cast<char>('0' + digit);
            }
            // All digits are places, so the zero before the point is supplied: 25 with 2 places
            // reads 0.25.
            if (integers <= 0) {
                *p++ = '0';
            }
            if (places > 0) {
                *p++ = '.';
                for (int i = integers; i < bcd.Precision; ++i) {
                    *p++ = static_cast<char>('0' + BcdNibble(bcd, i));
                }
            }
            break;
        }
        case TValueKind::Date:
            p = PutDate(p, value.Int, ok);
            break;
        case TValueKind::Time:
            p = PutTime(p, value.Int, ok);
            break;
        case TValueKind::DateTime:
            p = PutDate(p, FloorDiv(value.Int, kMsPerDay), ok);
            // PutTime sets ok anew, so a failed date has to be caught before it runs or its
            // failure would be lost.
            if (ok) {
                *p++ = ' ';
                p = PutTime(p, value.Int - FloorDiv(value.Int, kMsPerDay) * kMsPerDay, ok);
            }
            break;
        default:
            return std::nullopt;
    }
    if (!ok) {
        return std::nullopt;
    }
    return std::string_view(buffer, static_cast<size_t>(p - buffer));
}

int CompareTexts(std::string_view a, std::string_view b, bool caseInsensitive, size_t partialLength) {
    // The cut comes before case folding, because upper case may take a different number of bytes;
    // partialLength counts those of the texts as given. 0 compares them whole.
    if (partialLength > 0) {
        a = Prefix(a, partialLength);
        b = Prefix(b, partialLength);
    }
    if (!caseInsensitive) {
        return ByteOrder(a, b);
    }
    // Both texts must be ASCII for this loop, which folds byte by byte without allocating. One
    // character outside ASCII in either sends both through the library's folding, so that the two
    // sides are folded alike.
    if (IsAscii(a) && IsAscii(b)) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
            const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
            if (ca != cb) {
                return ca < cb ? -1 : 1;
            }
        }
        // Equal over the common length, so the shorter text comes first: AB before abc.
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    return ByteOrder(vcl::AnsiUpperCase(std::string(a)), vcl::AnsiUpperCase(std::string(b)));
}

}  // namespace dorvane
