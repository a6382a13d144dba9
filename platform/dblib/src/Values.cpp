// Value conversions between PostgreSQL's text form and host variables (see Values.h).
#include "Values.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "DbError.h"
#include "PgTypes.h"

namespace dorvane::dblib {
namespace {

// Blanks and tabs alone are removed. The result points into the caller's text and lives no longer
// than it does.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

[[noreturn]] void CannotConvert(std::string_view what) {
    // The message quotes at most 40 bytes, so a long column value does not flood it.
    std::string shown(what.substr(0, 40));
    throw DbError(kErrConversion, "Cannot convert '" + shown + "' to the type of the host variable");
}
[[noreturn]] void OutOfRange(std::string_view what) {
    std::string shown(what.substr(0, 40));
    throw DbError(kErrOutOfRange, "Value " + shown + " out of range for the host variable");
}

// The indicator has 16 bits, so a truncated value longer than 32767 bytes reports 32767.
int16_t Clamp16(size_t n) {
    return n > 32767 ? int16_t{32767} : static_cast<int16_t>(n);
}

// Copies text into a string variable of cap bytes (terminator included).
int StoreString(std::string_view text, SQLVAR& var) {
    const int cap = var.sqllen;
    char* dst = static_cast<char*>(var.sqldata);
    // With no room even for the terminator nothing is written, and an empty text still counts as
    // stored.
    if (cap <= 0 || dst == nullptr)
        return text.empty() ? 0 : kTruncated;
    // One byte is kept for the terminator. With sqllen 5 and the five bytes of "abcé" the limit is
    // 4, which would split the last character, so "abc" is stored and the indicator becomes 5.
    const size_t k = CutUtf8(text, static_cast<size_t>(cap - 1));
    std::memcpy(dst, text.data(), k);
    dst[k] = '\0';
    if (k < text.size()) {
        if (var.sqlind != nullptr)
            *var.sqlind = Clamp16(text.size());
        return kTruncated;
    }
    return 0;
}

// A number from text: an integer when it is one, else a double; bool 't'/'f' too.
struct Number {
    // Tells which of the two values counts: i when true, d when false.
    bool isInt = false;
    long long i = 0;
    double d = 0;
};

Number ParseNumber(std::string_view raw, ValueKind kind) {
    const std::string_view s = TrimView(raw);
    Number n;
    // The words true and false are accepted for a bool column alone, but a bare t or f for other
    // kinds as well. A bool already turned into 1 or 0 by StoreValue falls through to the number
    // parsing.
    if (kind == ValueKind::kBool || s == "t" || s == "f") {
        if (s == "t" || s == "true") {
            n.isInt = true;
            n.i = 1;
            return n;
        }
        if (s == "f" || s == "false") {
            n.isInt = true;
            return n;
        }
    }
    if (kind == ValueKind::kDate || kind == ValueKind::kTime || kind == ValueKind::kTimestamp ||
        kind == ValueKind::kBytea)
        CannotConvert(s);
    std::string_view body = s;
    // std::from_chars does not accept a leading plus sign.
    if (!body.empty() && body.front() == '+')
        body.remove_prefix(1);
    // The whole text must be consumed to count as an integer. "12.5" stops at the point, and an
    // integer too large for 64 bits fails, so both are read again as a double.
    auto r = std::from_chars(body.data(), body.data() + body.size(), n.i);
    if (r.ec == std::errc() && r.ptr == body.data() + body.size()) {
        n.isInt = true;
        return n;
    }
    auto rd = std::from_chars(body.data(), body.data() + body.size(), n.d);
    // A text such as 1e400 is a number but does not fit a double, so it gets the range error
    // instead of the conversion error.
    if (rd.ec == std::errc::result_out_of_range)
        OutOfRange(s);
    if (rd.ec != std::errc() || rd.ptr != body.data() + body.size() || body.empty())
        CannotConvert(s);
    return n;
}

// The server's own form of an integer column: an optional '-' and at most 18
// digits, nothing around them. False for anything else.
bool PlainInteger(std::string_view text, long long& out) {
    // Eighteen digits stay below the 64-bit limit, so the accumulation needs no overflow check. A
    // lone minus sign and an empty text are refused.
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (text.size() == i || text.size() - i > 18)
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        // A character below '0' wraps to a large unsigned number, so the single comparison rejects
        // both sides of the digit range.
        const unsigned d = static_cast<unsigned char>(text[i]) - '0';
        if (d > 9)
            return false;
        v = v * 10 + d;
    }
    out = text[0] == '-' ? -v : v;
    return true;
}

template <typename T>
T ToInteger(std::string_view text, ValueKind kind) {
    // The quick path returns only values that fit T. Anything else, a plain integer out of range
    // included, goes on to the general path, which raises the error.
    long long plain = 0;
    if (kind == ValueKind::kInteger && PlainInteger(text, plain) &&
        plain >= static_cast<long long>(std::numeric_limits<T>::min()) &&
        plain <= static_cast<long long>(std::numeric_limits<T>::max()))
        return static_cast<T>(plain);
    const Number n = ParseNumber(text, kind);
    long long v = 0;
    if (n.isInt) {
        v = n.i;
    } else {
        // ParseNumber accepts texts such as NaN and Infinity as doubles, and these have no integer
        // value.
        if (!std::isfinite(n.d))
            OutOfRange(text);
        // The fraction is dropped toward zero: 3.9 gives 3 and -3.9 gives -3.
        const double t = std::trunc(n.d);
        if (t < static_cast<double>(std::numeric_limits<T>::min()) ||
            t > static_cast<double>(std::numeric_limits<T>::max()))
            OutOfRange(text);
        v = static_cast<long long>(t);
    }
    // A value parsed as an integer has not met a range test yet; 70000 for a smallint is refused
    // here.
    if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
        v > static_cast<long long>(std::numeric_limits<T>::max()))
        OutOfRange(text);
    return static_cast<T>(v);
}

double ToDouble(std::string_view text, ValueKind kind) {
    const Number n = ParseNumber(text, kind);
    return n.isInt ? static_cast<double>(n.i) : n.d;
}

// Counts days from 1970-01-01 in the Gregorian calendar, negative before it. For that day itself y
// becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 is 0.
int DaysFromCivil(int y, unsigned m, unsigned d) {
    // The year is taken to start in March, so January and February belong to the year before and a
    // leap day comes last.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, which keeps yoe
    // between 0 and 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
}

// Reads exactly count digits. s and out change only on success, so a failed call leaves the text
// where it was.
bool ParseDigits(std::string_view& s, int count, int& out) {
    if (s.size() < static_cast<size_t>(count))
        return false;
    int v = 0;
    for (int k = 0; k < count; ++k) {
        if (s[k] < '0' || s[k] > '9')
            return false;
        v = v * 10 + (s[k] - '0');
    }
    out = v;
    s.remove_prefix(count);
    return true;
}

void SetDate(SQLDATETIME& out, int y, int m, int d) {
    out.year = static_cast<int16_t>(y);
    // The structure counts months from 0, so January is 0; FormatDateTime adds the 1 back.
    out.month = static_cast<uint8_t>(m - 1);
    out.day = static_cast<uint8_t>(d);
    const int days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    // The remainder lies between -6 and 6, and adding 11 makes it positive. Day 0 gives 4,
    // Thursday, and day -1 gives 3, Wednesday.
    out.day_of_week = static_cast<uint8_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday; 0 is Sunday
    out.day_of_year = static_cast<int16_t>(days - DaysFromCivil(y, 1, 1) + 1);
}

// Consumes the date from the front of s and leaves the rest for the caller to judge. On failure s
// may already be partly consumed.
bool ParseDatePart(std::string_view& s, SQLDATETIME& out) {
    int y = 0, m = 0, d = 0;
    size_t yl = 0;
    // The digits of the year are counted first because years past 9999 are longer than four; fewer
    // than four are refused.
    while (yl < s.size() && s[yl] >= '0' && s[yl] <= '9')
        ++yl;
    if (yl < 4 || !ParseDigits(s, static_cast<int>(yl), y))
        return false;
    if (s.empty() || s[0] != '-')
        return false;
    s.remove_prefix(1);
    if (!ParseDigits(s, 2, m) || s.empty() || s[0] != '-')
        return false;
    s.remove_prefix(1);
    if (!ParseDigits(s, 2, d))
        return false;
    // The year must fit the 16-bit field that SetDate fills, and the month must be valid before it
    // goes into the day arithmetic.
    if (m < 1 || m > 12 || d < 1 || d > 31 || y > 32767)
        return false;
    SetDate(out, y, m, d);
    return true;
}

// Reads HH:MM with optional seconds, fraction and offset, advancing s past what it used. The
// callers decide whether anything may follow.
bool ParseTimePart(std::string_view& s, SQLDATETIME& out) {
    int h = 0, mi = 0, se = 0;
    if (!ParseDigits(s, 2, h) || s.empty() || s[0] != ':')
        return false;
    s.remove_prefix(1);
    if (!ParseDigits(s, 2, mi))
        return false;
    if (!s.empty() && s[0] == ':') {
        s.remove_prefix(1);
        if (!ParseDigits(s, 2, se))
            return false;
    }
    int micro = 0;
    if (!s.empty() && s[0] == '.') {
        s.remove_prefix(1);
        int digits = 0;
        while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
            // Digits after the sixth are dropped without rounding, but they are still consumed.
            if (digits < 6)
                micro = micro * 10 + (s[0] - '0');
            ++digits;
            s.remove_prefix(1);
        }
        // Scales a short fraction to microseconds: ".5" leaves micro at 5 after one digit, and
        // five multiplications make it 500000.
        for (; digits < 6; ++digits)
            micro *= 10;
    }
    // Hour 24 is let through for the server's end-of-day time 24:00:00, and second 60 for a leap
    // second.
    if (h > 24 || mi > 59 || se > 60)
        return false;
    out.hour = static_cast<uint8_t>(h);
    out.minute = static_cast<uint8_t>(mi);
    out.second = static_cast<uint8_t>(se);
    out.microsecond = micro;
    // A time zone offset (+01, -05:30) is the session's own: the value is already local.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        s.remove_prefix(1);
        while (!s.empty() && ((s[0] >= '0' && s[0] <= '9') || s[0] == ':'))
            s.remove_prefix(1);
    }
    return true;
}

}  // namespace

// Returns the longest length up to max that does not split a UTF-8 character. The callers compare
// it with the text's size to detect truncation.
size_t CutUtf8(std::string_view text, size_t max) {
    if (text.size() <= max)
        return text.size();
    size_t k = max;
    // text[k] is the first byte that would be cut off. While it is a continuation byte the cut
    // lies inside a character, so it moves back to the lead byte, possibly to 0.
    while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80)
        --k;
    return k;
}

std::string FormatFloat(double v) {
    char buf[64];
    // Fifteen significant digits write 0.1 as "0.1" rather than with its binary remainder.
    // std::to_chars ignores the locale and adds no terminator, so the end comes from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

namespace {

// The common case of PackDecimal without building a digit string: plain
// [sign]digits[.digits] text with no more fraction digits than the scale (no
// rounding) and integer digits that fit. False leaves everything else, errors
// included, to the general path.
bool PackPlainDecimal(std::string_view text, int p, int s, uint8_t* out) {
    // The caller has already trimmed the text and checked p and s. A false return happens before
    // anything is written to out.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const size_t intFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const size_t intTo = i;
    size_t fracFrom = i, fracTo = i;
    if (i < text.size() && text[i] == '.') {
        fracFrom = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        fracTo = i;
    }
    // Trailing characters such as an exponent are refused, and so is a text without digits; "5."
    // and ".5" both pass.
    if (i != text.size() || (intTo == intFrom && fracTo == fracFrom))
        return false;
    const int fracDigits = static_cast<int>(fracTo - fracFrom);
    // Leading zeros are skipped so that they do not count against the p - s integer digits.
    size_t sigFrom = intFrom;
    while (sigFrom < intTo && text[sigFrom] == '0')
        ++sigFrom;
    // With scale 2, "1.239" is left to the general path for rounding, and too many integer digits
    // are left to it for the range error.
    if (fracDigits > s || static_cast<int>(intTo - sigFrom) > p - s)
        return false;
    const int n = DecimalBytes(p);
    // The digits are put in with OR, so the bytes must start at zero; that also supplies the
    // missing leading and trailing zeros.
    std::memset(out, 0, static_cast<size_t>(n));
    // Digits are right-aligned: the last fraction digit sits s - fracDigits
    // nibbles left of the sign nibble's neighbour.
    int pos = 2 * n - 2 - (s - fracDigits);
    // Remembers whether a nonzero digit was written, so that "-0.00" gets the plus sign.
    bool any = false;
    auto put = [&](char c) {
        const uint8_t d = static_cast<uint8_t>(c - '0');
        any = any || d != 0;
        out[pos / 2] |= (pos % 2 == 0) ? static_cast<uint8_t>(d << 4) : d;
        --pos;
    };
    // Digits are written from right to left. For "12.3" with scale 2 in three bytes pos starts at
    // 3, and the digit nibbles become 0 1 2 3 0, which reads as 12.30.
    for (size_t k = fracTo; k > fracFrom; --k)
        put(text[k - 1]);
    for (size_t k = intTo; k > sigFrom; --k)
        put(text[k - 1]);
    out[n - 1] |= negative && any ? kPackedMinus : kPackedPlus;
    return true;
}

}  // namespace

// Rounds to s fraction digits, halves away from zero, and throws when the text is no number or the
// result needs more than p digits. The quick path runs after the check of p and s because it
// relies on them.
void PackDecimal(std::string_view raw, int p, int s, uint8_t* out) {
    const std::string_view text = TrimView(raw);
    if (p < 1 || p > 126 || s < 0 || s > p)
        throw DbError(kErrConversion, "Invalid decimal precision or scale");
    if (PackPlainDecimal(text, p, s, out))
        return;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Holds the significant digits without leading zeros, while exponent counts all the fraction
    // digits. "0.05" leaves "5" with exponent -2.
    std::string digits;
    int exponent = 0;
    bool any = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (!(digits.empty() && c == '0'))
                digits += c;
            if (point)
                --exponent;
        } else if (c == '.' && !point) {
            // A second point ends the loop and is then refused as leftover text.
            point = true;
        } else {
            break;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        int e = 0;
        // std::from_chars takes a minus sign but no plus sign, so a plus after the e is stepped
        // over.
        const size_t from = i + 1 + (i + 1 < text.size() && text[i + 1] == '+' ? 1 : 0);
        auto r = std::from_chars(text.data() + from, text.data() + text.size(), e);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size())
            CannotConvert(text);
        exponent += e;
        i = text.size();
    }
    if (!any || i != text.size())
        CannotConvert(text);
    // value = digits * 10^exponent; we need round(value * 10^s).
    const int shift = exponent + s;
    if (digits.empty()) {
        // zero
    } else if (shift >= 0) {
        // The appended zeros count as digits: "15e1" with scale 2 becomes 15000, which needs a
        // precision of at least 5.
        if (static_cast<int>(digits.size()) + shift > p)
            OutOfRange(text);
        digits.append(static_cast<size_t>(shift), '0');
    } else {
        const size_t cut = static_cast<size_t>(-shift);
        if (cut > digits.size()) {
            digits.clear();  // below half of the last place kept
        } else {
            // The first digit cut off decides. "1.239" with scale 2 has digits 1239 and shift -1,
            // so the 9 is cut and 123 becomes 124. When all digits are cut, as in "0.006", the
            // carry below still yields 0.01.
            const bool up = digits[digits.size() - cut] >= '5';
            digits.resize(digits.size() - cut);
            if (up) {
                // The carry runs left through the nines. "9.995" with scale 2 keeps 999, which
                // turns into 000 and then gets a leading 1, giving 10.00.
                int k = static_cast<int>(digits.size()) - 1;
                while (k >= 0 && digits[static_cast<size_t>(k)] == '9')
                    digits[static_cast<size_t>(k--)] = '0';
                if (k < 0)
                    digits.insert(digits.begin(), '1');
                else
                    ++digits[static_cast<size_t>(k)];
            }
        }
    }
    // Checked after rounding, because a carry can add a digit: 9.995 fits precision 3 before it
    // and not after.
    if (static_cast<int>(digits.size()) > p)
        OutOfRange(text);
    // digits has no leading zeros, so a zero value is an empty string here, and it gets the plus
    // sign.
    if (digits.empty())
        negative = false;
    const int n = DecimalBytes(p);
    const int nibbles = 2 * n - 1;
    std::memset(out, 0, static_cast<size_t>(n));
    for (int k = 0; k < static_cast<int>(digits.size()); ++k) {
        // Right-aligns the digits against the sign nibble: in three bytes the digits 124 take
        // nibbles 2 to 4, and those before them stay zero.
        const int pos = nibbles - static_cast<int>(digits.size()) + k;  // nibble index from the left
        const uint8_t d = static_cast<uint8_t>(digits[static_cast<size_t>(k)] - '0');
        out[pos / 2] |= (pos % 2 == 0) ? static_cast<uint8_t>(d << 4) : d;
    }
    out[n - 1] |= negative ? kPackedMinus : kPackedPlus;
}

// Keeps all s fraction digits and at least one integer digit, so the nibbles 0 1 2 3 0 with scale
// 2 give "12.30".
std::string UnpackDecimal(const uint8_t* in, int p, int s) {
    const int n = DecimalBytes(p);
    const int nibbles = 2 * n - 1;
    std::string digits;
    for (int pos = 0; pos < nibbles; ++pos) {
        const uint8_t b = in[pos / 2];
        const int d = (pos % 2 == 0) ? (b >> 4) : (b & 0x0F);
        // A nibble above 9 is not a digit and is read as 9, so the result still consists of
        // digits.
        digits += static_cast<char>('0' + (d > 9 ? 9 : d));
    }
    // The sign nibble 0x0F contains the bits of the minus sign too, but counts as positive, so it
    // is excluded by name.
    const bool negative = (in[n - 1] & kPackedMinus) == kPackedMinus && (in[n - 1] & 0x0F) != 0x0F;
    if (s > nibbles)
        s = nibbles;
    std::string intPart = digits.substr(0, static_cast<size_t>(nibbles - s));
    const std::string frac = digits.substr(static_cast<size_t>(nibbles - s));
    const size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    std::string out = (negative ? "-" : "") + intPart;
    if (!frac.empty())
        out += "." + frac;
    return out;
}

namespace {

// Two digits at p, or -1.
inline int TwoDigits(const char* p) {
    // Characters below '0' wrap to large unsigned values. The -1 result fails the range checks of
    // PlainTimestamp, so the caller needs no separate test.
    const unsigned a = static_cast<unsigned char>(p[0]) - '0';
    const unsigned b = static_cast<unsigned char>(p[1]) - '0';
    return a > 9 || b > 9 ? -1 : static_cast<int>(a * 10 + b);
}

// The server's own form of a timestamp, "YYYY-MM-DD HH:MM:SS" with up to six
// fraction digits, read by position; false leaves every other form (and
// every error) to the general reader.
bool PlainTimestamp(std::string_view s, SQLDATETIME& out) {
    // The length is tested first, which makes the fixed positions valid to read. Length 20 would
    // be a point with no digit after it and is refused.
    if (s.size() < 19 || s.size() > 26 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
        s[16] != ':' || (s.size() > 19 && (s[19] != '.' || s.size() == 20)))
        return false;
    const char* p = s.data();
    const int y1 = TwoDigits(p), y2 = TwoDigits(p + 2), mo = TwoDigits(p + 5), d = TwoDigits(p + 8);
    const int h = TwoDigits(p + 11), mi = TwoDigits(p + 14), se = TwoDigits(p + 17);
    if (y1 < 0 || y2 < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 24 || mi < 0 || mi > 59 ||
        se < 0 || se > 60)
        return false;
    int micro = 0;
    // Position 20 is the first fraction digit; a text of 19 characters skips this loop.
    size_t i = 20;
    for (; i < s.size(); ++i) {
        const unsigned digit = static_cast<unsigned char>(s[i]) - '0';
        if (digit > 9)
            return false;
        micro = micro * 10 + static_cast<int>(digit);
    }
    // i starts at the number of fraction digits read. For ".25" the length is 22, so four
    // multiplications turn 25 into 250000.
    for (i = s.size() > 19 ? s.size() - 20 : 0; i < 6; ++i)
        micro *= 10;
    SetDate(out, y1 * 100 + y2, mo, d);
    out.hour = static_cast<uint8_t>(h);
    out.minute = static_cast<uint8_t>(mi);
    out.second = static_cast<uint8_t>(se);
    out.microsecond = micro;
    return true;
}

}  // namespace

bool ParseDateTime(std::string_view raw, ValueKind kind, SQLDATETIME& out) {
    // Fields that the text does not give stay zero, such as the time of a plain date. After a
    // false return out may be partly filled and must not be used.
    out = SQLDATETIME{};
    if (kind == ValueKind::kTimestamp && PlainTimestamp(raw, out))
        return true;
    std::string_view s = TrimView(raw);
    switch (kind) {
        case ValueKind::kDate:
            return ParseDatePart(s, out) && (s.empty() || s == " BC");
        case ValueKind::kTime:
            return ParseTimePart(s, out) && s.empty();
        case ValueKind::kTimestamp: {
            if (!ParseDatePart(s, out))
                return false;
            // A timestamp text that holds just a date means midnight.
            if (s.empty())
                return true;
            if (s[0] != ' ' && s[0] != 'T')
                return false;
            s.remove_prefix(1);
            return ParseTimePart(s, out) && (s.empty() || s == " BC");
        }
        default: {
            // For other kinds the form is unknown, so a timestamp is tried and then a time. Both
            // calls name a kind with its own case, so the recursion goes one level deep.
            std::string_view t = s;
            if (ParseDateTime(t, ValueKind::kTimestamp, out))
                return true;
            return ParseDateTime(t, ValueKind::kTime, out);
        }
    }
}

std::string FormatDateTime(const SQLDATETIME& v, ValueKind kind) {
    char buf[80];
    // The fraction must print as exactly six digits, so a negative value becomes 0 and a value of
    // a million or more is reduced.
    const int micro = v.microsecond < 0 ? 0 : v.microsecond % 1000000;
    switch (kind) {
        case ValueKind::kDate:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.year, v.month + 1, v.day);
            break;
        case ValueKind::kTime:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%06d", v.hour, v.minute, v.second, micro);
            break;
        default:
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06d", v.year, v.month + 1, v.day,
                          v.hour, v.minute, v.second, micro);
            break;
    }
    return buf;
}

// Returns 0 or kTruncated and throws when the value cannot be converted. The indicator is set
// before the data: -1 for NULL, else 0, which the string cases replace with the full length when
// they truncate.
int StoreValue(const char* text, size_t len, bool isNull, ValueKind kind, SQLVAR& var) {
    const int type = var.sqltype & DT_TYPES;
    if (isNull) {
        if (var.sqlind == nullptr)
            throw DbError(kErrNoIndicator, "No indicator variable for a NULL value");
        *var.sqlind = -1;
        return 0;
    }
    if (var.sqlind != nullptr)
        *var.sqlind = 0;
    // Long values are read in pieces; their buffer is never written by a fetch.
    if (type == DT_LONGVARCHAR || type == DT_LONGBINARY || type == DT_BINARY)
        return 0;
    // A variable without a buffer still gets its indicator, so it can serve to test for NULL.
    if (var.sqldata == nullptr)
        return 0;
    std::string_view value(text, len);
    // The server's t and f become 1 and 0 before the type is looked at, so string and number
    // variables both receive digits.
    if (kind == ValueKind::kBool)
        value = (value == "t") ? std::string_view("1") : std::string_view("0");
    switch (type) {
        case DT_STRING:
            return StoreString(value, var);
        case DT_DATE:
        case DT_TIME:
        case DT_TIMESTAMP: {
            SQLDATETIME dt{};
            // The form of the text follows the host variable and not the column: a date read into
            // DT_TIMESTAMP gets a time of 00:00:00.000000, and a timestamp read into DT_DATE loses
            // its time.
            const ValueKind want = type == DT_DATE   ? ValueKind::kDate
                                   : type == DT_TIME ? ValueKind::kTime
                                                     : ValueKind::kTimestamp;
            // A time cannot supply a date, so it is not reformatted for a date or timestamp
            // variable. Such values, and texts that do not parse, such as infinity, are copied as
            // they came.
            if ((kind == ValueKind::kDate || kind == ValueKind::kTime || kind == ValueKind::kTimestamp) &&
                ParseDateTime(value, kind, dt) && !(kind == ValueKind::kTime && want != ValueKind::kTime)) {
                return StoreString(FormatDateTime(dt, want), var);
            }
            return StoreString(value, var);
        }
        case DT_FIXCHAR: {
            const int cap = var.sqllen;
            if (cap <= 0)
                return value.empty() ? 0 : kTruncated;
            char* dst = static_cast<char*>(var.sqldata);
            const size_t k = CutUtf8(value, static_cast<size_t>(cap));
            std::memcpy(dst, value.data(), k);
            // The rest is filled with blanks and there is no terminator: "ab" with sqllen 5 is
            // stored with three blanks after it.
            std::memset(dst + k, ' ', static_cast<size_t>(cap) - k);
            if (k < value.size()) {
                if (var.sqlind != nullptr)
                    *var.sqlind = Clamp16(value.size());
                return kTruncated;
            }
            return 0;
        }
        case DT_VARCHAR: {
            const int cap = var.sqllen;
            auto* dst = static_cast<char*>(var.sqldata);
            const size_t k = CutUtf8(value, cap > 0 ? static_cast<size_t>(cap) : 0);
            // The buffer holds a two-byte length and then the bytes, without a terminator, so it
            // needs sqllen + 2 bytes. The length counts what was stored, not the full value.
            const uint16_t n16 = static_cast<uint16_t>(k);
            std::memcpy(dst, &n16, sizeof n16);
            std::memcpy(dst + sizeof n16, value.data(), k);
            if (k < value.size()) {
                if (var.sqlind != nullptr)
                    *var.sqlind = Clamp16(value.size());
                return kTruncated;
            }
            return 0;
        }
        case DT_TIMESTAMP_STRUCT: {
            SQLDATETIME dt{};
            if (!ParseDateTime(value, kind, dt))
                CannotConvert(value);
            std::memcpy(var.sqldata, &dt, sizeof dt);
            return 0;
        }
        case DT_INT: {
            const int32_t v = ToInteger<int32_t>(value, kind);
            // std::memcpy makes no demand on the alignment of the host variable; the other
            // fixed-size cases store the same way.
            std::memcpy(var.sqldata, &v, sizeof v);
            return 0;
        }
        case DT_SMALLINT: {
            const int16_t v = ToInteger<int16_t>(value, kind);
            std::memcpy(var.sqldata, &v, sizeof v);
            return 0;
        }
        case DT_TINYINT: {
            // The type is unsigned, so the accepted range is 0 to 255 and -1 raises the range
            // error.
            const uint8_t v = ToInteger<uint8_t>(value, kind);
            std::memcpy(var.sqldata, &v, sizeof v);
            return 0;
        }
        case DT_BIT: {
            const long long v = ToInteger<long long>(value, kind);
            // The value is truncated to an integer first, so 0.5 gives 0 while 2 and -1 give 1.
            const uint8_t b = v != 0 ? 1 : 0;
            std::memcpy(var.sqldata, &b, sizeof b);
            return 0;
        }
        case DT_DOUBLE: {
            const double v = ToDouble(value, kind);
            std::memcpy(var.sqldata, &v, sizeof v);
            return 0;
        }
        case DT_FLOAT: {
            const double d = ToDouble(value, kind);
            // A finite double beyond the range of float is refused. Infinity and NaN have a float
            // form and pass.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
                OutOfRange(value);
            const float v = static_cast<float>(d);
            std::memcpy(var.sqldata, &v, sizeof v);
            return 0;
        }
        case DT_DECIMAL: {
            if (kind == ValueKind::kDate || kind == ValueKind::kTime || kind == ValueKind::kTimestamp)
                CannotConvert(value);
            // sqllen of a decimal carries precision and scale together; both are needed to place
            // the digits.
            const int p = DecimalPrecision(var.sqllen);
            const int sc = DecimalScale(var.sqllen);
            PackDecimal(value, p, sc, static_cast<uint8_t*>(var.sqldata));
            return 0;
        }
        default:
            throw DbError(kErrConversion, "Host variable type " + std::to_string(type) + " is not supported");
    }
}

// Gives the value as text for the server, with nothing meaning NULL: either no data pointer or a
// negative indicator. oid is the type of the parameter and decides the form of bool, bytea and
// date or time values.
std::optional<std::string> ParameterText(const SQLVAR& var, unsigned oid) {
    if (var.sqldata == nullptr)
        return std::nullopt;
    if (var.sqlind != nullptr && *var.sqlind < 0)
        return std::nullopt;
    const int type = var.sqltype & DT_TYPES;
    const auto* data = static_cast<const char*>(var.sqldata);
    const bool toBool = oid == pgoid::kBool;
    // PostgreSQL does not read a number such as 5 as a boolean, so for a bool parameter a nonzero
    // value becomes TRUE and zero becomes FALSE.
    auto number = [&](long long v) -> std::string {
        if (toBool)
            return v != 0 ? "TRUE" : "FALSE";
        return std::to_string(v);
    };
    switch (type) {
        case DT_STRING:
        case DT_DATE:
        case DT_TIME:
        case DT_TIMESTAMP:
            // Reading stops at the terminator or after sqllen bytes, whichever comes first;
            // without a length the limit is 32767.
            return std::string(data, strnlen(data, var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 32767));
        case DT_FIXCHAR:
            // There may be no terminator, so sqllen bounds the read and a zero length gives an
            // empty text. Trailing blanks are kept.
            return std::string(data, strnlen(data, var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 0));
        case DT_VARCHAR:
        case DT_BINARY: {
            uint16_t n = 0;
            std::memcpy(&n, data, sizeof n);
            std::string_view bytes(data + sizeof n, n);
            // Binary data goes in the server's hex form, so zero bytes survive: the bytes 0A FF
            // become \x0aff. A DT_VARCHAR takes this way when the parameter is a bytea.
            if (oid == pgoid::kBytea || type == DT_BINARY) {
                static const char* hex = "0123456789abcdef";
                std::string out = "\\x";
                for (unsigned char c : bytes) {
                    out += hex[c >> 4];
                    out += hex[c & 15];
                }
                return out;
            }
            return std::string(bytes);
        }
        case DT_TIMESTAMP_STRUCT: {
            SQLDATETIME dt{};
            std::memcpy(&dt, data, sizeof dt);
            // The structure does not say which of its parts count, so the parameter's type picks
            // date, time or the full timestamp.
            const ValueKind k = oid == pgoid::kDate                              ? ValueKind::kDate
                                : (oid == pgoid::kTime || oid == pgoid::kTimeTz) ? ValueKind::kTime
                                                                                 : ValueKind::kTimestamp;
            return FormatDateTime(dt, k);
        }
        case DT_INT: {
            int32_t v;
            std::memcpy(&v, data, sizeof v);
            return number(v);
        }
        case DT_SMALLINT: {
            int16_t v;
            std::memcpy(&v, data, sizeof v);
            return number(v);
        }
        case DT_TINYINT:
        case DT_BIT: {
            uint8_t v;
            std::memcpy(&v, data, sizeof v);
            // A bit is reduced to 1 or 0 whatever byte it holds, while a tinyint keeps its number.
            if (type == DT_BIT && !toBool)
                return v != 0 ? "1" : "0";
            return number(v);
        }
        case DT_DOUBLE: {
            double v;
            std::memcpy(&v, data, sizeof v);
            if (toBool)
                return v != 0 ? "TRUE" : "FALSE";
            return FormatFloat(v);
        }
        case DT_FLOAT: {
            float v;
            std::memcpy(&v, data, sizeof v);
            if (toBool)
                return v != 0 ? "TRUE" : "FALSE";
            return FormatFloat(v);
        }
        case DT_DECIMAL: {
            const std::string t = UnpackDecimal(reinterpret_cast<const uint8_t*>(data),
                                                DecimalPrecision(var.sqllen), DecimalScale(var.sqllen));
            // One nonzero digit anywhere makes the value true, so 0.10 is TRUE and 0.00 is FALSE;
            // the sign plays no part.
            if (toBool)
                return t.find_first_of("123456789") != std::string::npos ? "TRUE" : "FALSE";
            return t;
        }
        default:
            throw DbError(kErrNotImplemented, "Host variables of type " + std::to_string(type) +
                                                  " are not supported as parameters");
    }
}

}  // namespace dorvane::dblib
