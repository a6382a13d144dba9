// Floating-point and Currency text: the decimal digit engine, the FloatToStrF formats,
// FormatFloat pictures, and the readers StrToFloat and StrToCurr. Digits come from
// std::to_chars and text is read with std::from_chars, so the C locale never takes part;
// separators come from the settings record.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "DecimalText.h"
#include "vcl/SysUtils.h"

namespace vcl {

// Shared default settings: the overloads that take no settings record, and the Currency functions,
// read this object at call time, so a change to it shows in the next conversion.
TFormatSettings FormatSettings;

namespace detail {

namespace {

// Brings a number to the normal form the rest relies on: no leading or trailing zeros, with the
// value read as 0.digits times ten to the exponent, so the exponent counts integer digits. "0012"
// with exponent 3 becomes "12" with exponent 1, still 1.2. Dropping trailing zeros leaves the
// exponent alone. An all-zero number becomes empty digits without a sign, so no "-0" is printed
// later.
void StripZeros(DecimalDigits& d) {
    size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.digits.clear();
        d.exponent = 0;
        d.negative = false;
        return;
    }
    d.digits.erase(0, first);
    d.exponent -= static_cast<int>(first);
    size_t last = d.digits.find_last_not_of('0');
    d.digits.erase(last + 1);
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
DecimalDigits KeepDigits(DecimalDigits d, int keep) {
    // Nothing to cut off, so the digits come back as they are. They are not padded with zeros; the
    // writers do that.
    if (keep >= static_cast<int>(d.digits.size())) {
        return d;
    }
    // A negative count means the value is below a tenth of the last place kept, so it cannot round
    // up and becomes zero. A count of exactly 0 must go on, because the first digit may still
    // round up: 0.006 to two decimals has digits "6", exponent -2 and keep 0, and ends as "1" with
    // exponent -1, which is 0.01.
    if (keep < 0) {
        d.digits.clear();
        StripZeros(d);
        return d;
    }
    // The deciding digit has to be read before the erase below removes it.
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.erase(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        // The carry ran past the first digit (or no digit was kept), so a new leading 1 is needed
        // and the number gains an integer place: 9.996 to three digits goes from "999" to "1000"
        // with exponent 2, which StripZeros shortens to "1", that is 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        } else {
            d.digits[static_cast<size_t>(i)] += 1;
        }
    }
    StripZeros(d);
    return d;
}

// A zero or negative count gives an empty string, so callers can pass "width minus length" without
// checking whether the text is already long enough.
std::string Repeat(char c, int n) {
    return n > 0 ? std::string(static_cast<size_t>(n), c) : std::string();
}

// Integer digits of d (at least "0"), and its fraction digits padded to `decimals`.
void SplitFixed(const DecimalDigits& d, int decimals, std::string& integer, std::string& fraction) {
    integer.clear();
    fraction.clear();
    int n = static_cast<int>(d.digits.size());
    // Places beyond the stored digits are zeros: "12345" with exponent 7 gives 1234500. With an
    // exponent of zero or less the loop does not run and the "0" below stands in.
    for (int i = 0; i < d.exponent; ++i) {
        integer += i < n ? d.digits[static_cast<size_t>(i)] : '0';
    }
    if (integer.empty()) {
        integer.assign(1, '0');
    }
    for (int i = 0; i < decimals; ++i) {
        // A negative position is a zero between the point and the first digit: 0.05 is "5" with
        // exponent -1, so two decimals read positions -1 and 0 and give "05". Digits past
        // `decimals` are cut, not rounded, so the caller has to round first.
        int pos = d.exponent + i;
        fraction += (pos >= 0 && pos < n) ? d.digits[static_cast<size_t>(pos)] : '0';
    }
}

// Expects bare digits without a sign, since every character counts towards the groups. A NUL
// separator turns grouping off.
std::string GroupThousands(const std::string& integer, char separator) {
    if (separator == '\0') {
        return integer;
    }
    std::string out;
    int n = static_cast<int>(integer.size());
    for (int i = 0; i < n; ++i) {
        out += integer[static_cast<size_t>(i)];
        // Groups are counted from the right: in 1234567 six digits are left after the 1, so a
        // separator follows it, and none follows the last digit.
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) {
            out += separator;
        }
    }
    return out;
}

// The minimum width pads but does not cut: -5 with two digits gives "E-05", while 123 keeps its
// three. A minus is written whatever `plusSign` says.
std::string ExponentText(int exponent, bool plusSign, int minDigits) {
    std::string out = "E";
    if (exponent < 0) {
        out += '-';
    } else if (plusSign) {
        out += '+';
    }
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    out += Repeat('0', minDigits - static_cast<int>(digits.size())) + digits;
    return out;
}

// Writes one digit, the point and the rest. It does not round, so `d` must already hold the digits
// wanted; with `keepZeros` the mantissa is filled up to `precision` digits, so "15" at precision 4
// becomes 1.500.
std::string FormatExponent(const DecimalDigits& d, int precision, int digits, bool keepZeros, bool plusSign,
                           char decimalSeparator) {
    std::string mantissa = d.IsZero() ? "0" : d.digits;
    if (keepZeros) {
        mantissa += Repeat('0', precision - static_cast<int>(mantissa.size()));
    }
    std::string out = d.negative ? "-" : "";
    out += mantissa[0];
    if (mantissa.size() > 1) {
        out += decimalSeparator;
        out += mantissa.substr(1);
    }
    // The stored exponent puts the point before the first digit and the text puts it after, hence
    // one less: 150 is "15" with exponent 3 and is written with exponent 2.
    out += ExponentText(d.IsZero() ? 0 : d.exponent - 1, plusSign, digits);
    return out;
}

std::string FormatGeneral(const DecimalDigits& d, int precision, int digits, char decimalSeparator) {
    if (d.IsZero()) {
        return "0";
    }
    // Plain notation is kept down to 0.0001, which has exponent -3; 0.00001 has exponent -4 and
    // becomes 1E-5. At the upper end, more integer digits than the precision covers would need
    // made-up zeros, so those values get an exponent too.
    if (d.exponent > precision || d.exponent < -3) {
        return FormatExponent(d, precision, digits, false, false, decimalSeparator);
    }
    std::string out = d.negative ? "-" : "";
    int n = static_cast<int>(d.digits.size());
    if (d.exponent <= 0) {
        out += "0";
        out += decimalSeparator;
        out += Repeat('0', -d.exponent) + d.digits;
    } else {
        std::string integer, fraction;
        // Asks for just as many decimals as there are digits left after the point: 1234.5 has five
        // digits and exponent 4, so one. For 1200 the count is negative, the fraction stays empty
        // and no point is written.
        SplitFixed(d, n - d.exponent, integer, fraction);
        out += integer;
        if (!fraction.empty()) {
            out += decimalSeparator;
            out += fraction;
        }
    }
    return out;
}

// Places the sign, the currency string and the spacing round `number`, which must come in without
// a sign because the negative layouts set their own minus or brackets. Format 0 and any value not
// listed take the default layouts, such as $1 and ($1).
std::string CurrencyText(const std::string& number, bool negative, int format, int negFormat,
                         const TFormatSettings& s) {
    const std::string& c = s.CurrencyString;
    if (!negative) {
        switch (format) {
            case 1:
                return number + c;
            case 2:
                return c + " " + number;
            case 3:
                return number + " " + c;
            default:
                return c + number;
        }
    }
    switch (negFormat) {
        case 1:
            return "-" + c + number;
        case 2:
            return c + "-" + number;
        case 3:
            return c + number + "-";
        case 4:
            return "(" + number + c + ")";
        case 5:
            return "-" + number + c;
        case 6:
            return number + "-" + c;
        case 7:
            return number + c + "-";
        case 8:
            return "-" + number + " " + c;
        case 9:
            return "-" + c + " " + number;
        case 10:
            return number + " " + c + "-";
        case 11:
            return c + " " + number + "-";
        case 12:
            return c + " -" + number;
        case 13:
            return number + "- " + c;
        case 14:
            return "(" + c + " " + number + ")";
        case 15:
            return "(" + number + " " + c + ")";
        default:
            return "(" + c + number + ")";
    }
}

}  // namespace

DecimalDigits ToDecimal(double value, int significant) {
    DecimalDigits d;
    // NaN and the infinities have no digits and come back like zero, so callers must deal with
    // them beforehand, as FloatToStrF and FormatFloat do.
    if (value == 0 || !std::isfinite(value)) {
        return d;
    }
    significant = std::max(1, std::min(significant, 17));
    // Two dozen digits more than asked for are the binary value's exact expansion for all
    // practical purposes; rounding them half away from zero below then treats a decimal
    // tie (1234.5 to four digits) the way the class library does.
    char buffer[128];
    // The precision counts digits after the point, so with the leading digit this gives 24 more
    // than asked for, 41 at most. With sign, point and exponent that fits the buffer easily, which
    // is why the error code is not tested.
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant + 23);
    // to_chars writes no terminating NUL; the copy supplies the one that atoi needs below.
    std::string text(buffer, result.ptr);
    size_t pos = 0;
    if (text[0] == '-') {
        d.negative = true;
        pos = 1;
    }
    size_t e = text.find('e');
    for (size_t i = pos; i < e; ++i) {
        if (text[i] != '.') {
            d.digits += text[i];
        }
    }
    // Scientific text has one digit before the point, while the exponent here counts all integer
    // digits: 1.2345e+03 yields 3, stored as 4.
    d.exponent = std::atoi(text.c_str() + e + 1) + 1;
    StripZeros(d);
    return KeepDigits(std::move(d), significant);
}

DecimalDigits ToDecimal(Currency value) {
    DecimalDigits d;
    int64_t raw = value.Raw();
    d.negative = raw < 0;
    // Negating in unsigned arithmetic keeps the lowest int64 value defined, as its magnitude does
    // not fit the signed type.
    uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    std::string text = std::to_string(magnitude);
    d.digits = text;
    // The raw value counts ten-thousandths, so the last four digits are decimals: 1.5 is raw
    // 15000, five digits, exponent 1. A raw 50 gives exponent -2, which is 0.005.
    d.exponent = static_cast<int>(text.size()) - 4;
    StripZeros(d);
    return d;
}

DecimalDigits RoundToDecimals(DecimalDigits d, int decimals) {
    // Turns decimals into a digit count by adding the integer digits: 1234.5 to 0 decimals keeps 4
    // digits. For small fractions the sum can be zero or negative, which KeepDigits handles. It is
    // worked out before `d` is moved from.
    int keep = d.exponent + decimals;
    return KeepDigits(std::move(d), keep);
}

DecimalDigits RoundToSignificant(DecimalDigits d, int significant) {
    return KeepDigits(std::move(d), significant);
}

// Lays out digits that already carry the wanted precision: the general and exponent formats do not
// round here, and the fixed ones round only to `digits` decimals. `digits` is the number of
// decimals for those, but the minimum exponent width, at most 4, for the other two.
std::string FormatDecimal(const DecimalDigits& source, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& s) {
    digits = std::max(0, digits);
    switch (format) {
        case ffGeneral:
            return FormatGeneral(source, precision, std::min(digits, 4), s.DecimalSeparator);
        case ffExponent:
            return FormatExponent(source, precision, std::min(digits, 4), true, true, s.DecimalSeparator);
        case ffFixed:
        case ffNumber:
        case ffCurrency: {
            // With more integer digits than the precision, the fixed and number formats switch to
            // exponent notation through FormatGeneral. Currency is exempt and is written in full,
            // with zeros after the known digits.
            if (source.exponent > precision && format != ffCurrency) {
                return FormatGeneral(source, precision, 0, s.DecimalSeparator);
            }
            // Rounding comes before the sign is looked at: -0.001 to two decimals turns into an
            // unsigned zero and prints as 0.00.
            DecimalDigits d = RoundToDecimals(source, digits);
            std::string integer, fraction;
            SplitFixed(d, digits, integer, fraction);
            if (format != ffFixed) {
                integer = GroupThousands(integer, s.ThousandSeparator);
            }
            std::string number = integer;
            if (!fraction.empty()) {
                number += s.DecimalSeparator;
                number += fraction;
            }
            if (format == ffCurrency) {
                return CurrencyText(number, d.negative, s.CurrencyFormat, s.NegCurrFormat, s);
            }
            return d.negative ? "-" + number : number;
        }
    }
    return {};
}

// One section of a FormatFloat picture, analysed. Every 0 and # of the section is one
// digit place, wherever it stands (after an exponent too): the places form one run, the
// first `decimalIndex` of them before the point.
struct PictureSection {
    std::string text;
    // Counts the places on both sides of the point; digitCount minus decimalIndex is therefore the
    // number of decimals shown.
    int digitCount = 0;
    int decimalIndex = 0;      // places before the first '.'
    int firstZero = 0;         // integer places from the first 0 up to the point
    int requiredDecimals = 0;  // fraction places up to the last 0
    bool thousands = false;
    bool scientific = false;
};

namespace {

// Caps the minimum width a run of zeros after E+ can ask for; a longer exponent is still written
// whole.
constexpr int kMaxExponentDigits = 4;

// Splits at semicolons outside quotes. The quote marks stay in the sections, because Analyse and
// WriteSection need them to tell literal text from picture characters. There is always at least
// one section, and an unclosed quote runs to the end of the picture.
std::vector<std::string> SplitSections(const std::string& picture) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : picture) {
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// An E counts as an exponent only with a sign right behind it; otherwise it is plain text. `i`
// must be a valid index.
bool IsExponentAt(const std::string& t, size_t i) {
    return (t[i] == 'E' || t[i] == 'e') && i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-');
}

// Measures a section before anything is written. "#,##0.00" has 6 places, 4 of them before the
// point; the first 0 is the fourth place, so firstZero is 1, and the last 0 is the sixth, so
// requiredDecimals is 2. The scan must skip quotes and exponents just as WriteSection does, or the
// counts no longer match the places written.
PictureSection Analyse(const std::string& text) {
    PictureSection p;
    p.text = text;
    int decimalIndex = -1;
    int firstZero = -1;  // places before the first 0
    int lastZero = 0;    // places up to and including the last 0
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#') {
            ++p.digitCount;
        } else if (c == '0') {
            if (firstZero < 0) {
                firstZero = p.digitCount;
            }
            lastZero = ++p.digitCount;
        } else if (c == '.') {
            // Only the first point counts; later ones are ignored.
            if (decimalIndex < 0) {
                decimalIndex = p.digitCount;
            }
        } else if (c == ',') {
            p.thousands = true;
        } else if (IsExponentAt(text, i)) {
            // The zeros right after the sign are the exponent's, not digit places.
            p.scientific = true;
            ++i;
            while (i + 1 < text.size() && text[i + 1] == '0') {
                ++i;
            }
        }
    }
    // Without a point all places are integer places.
    p.decimalIndex = decimalIndex < 0 ? p.digitCount : decimalIndex;
    // If the first 0 stands after the point the difference is not positive and firstZero is 0, so
    // "#.00" shows 0.5 as .50 without a leading zero.
    p.firstZero = firstZero < 0 ? 0 : std::max(0, p.decimalIndex - firstZero);
    p.requiredDecimals = std::max(0, lastZero - p.decimalIndex);
    return p;
}

// Rounds the value the way the section shows it: to as many significant digits as the
// section has places in scientific notation, else to its fraction places.
DecimalDigits RoundForSection(const PictureSection& p, const DecimalDigits& d) {
    // At least one digit is kept even when a scientific section has no places. "0.00E+00" has
    // three places, so 12345 is cut to 123.
    return p.scientific ? RoundToSignificant(d, std::max(1, p.digitCount))
                        : RoundToDecimals(d, p.digitCount - p.decimalIndex);
}

// Writes `d` (already rounded for the section) into the section's picture.
std::string WriteSection(const PictureSection& p, const DecimalDigits& d, bool writeSign,
                         const TFormatSettings& s) {
    std::string out = (writeSign && d.negative) ? "-" : "";
    const std::string& digits = d.digits;
    size_t next = 0;  // the next digit of `digits` to write
    // `place` is the position of the next digit place: 1 is the units, 0 the first
    // decimal. `lead` counts integer digits that need more places than the picture has
    // (written at its first place, when positive) or places left of the value's first
    // digit (when negative).
    int place = 0;
    int lead = 0;
    int exponent = 0;
    if (p.scientific) {
        place = p.decimalIndex;
        // The mantissa fills all integer places and the exponent makes up the difference: 12345 in
        // "0.00E+00" has exponent 5 and one integer place, giving 1.23E+04.
        exponent = d.IsZero() ? 0 : d.exponent - p.decimalIndex;
    } else {
        // For 1234567 in "#,##0.00" the lead is 3 and the place starts at 7; for 5 the lead is -3
        // and the place starts at 4, so three places pass before its digit comes up.
        lead = d.exponent - p.decimalIndex;
        place = lead >= 0 ? d.exponent : p.decimalIndex;
    }
    bool wroteDigit = false;
    bool wrotePoint = false;
    // True while value digits remain or a 0 in the fraction still has to be filled; this decides
    // whether a point is worth writing.
    auto morePlacesToShow = [&] { return next < digits.size() || place > -p.requiredDecimals; };
    auto putPoint = [&] {
        if (!wrotePoint && morePlacesToShow()) {
            out += s.DecimalSeparator;
        }
        // Set even when no point was written, so the decision is made once: 5 in "0.##" stays 5
        // without a trailing point.
        wrotePoint = true;
    };
    auto endPlace = [&] {
        --place;
        if (place == 0) {
            // `wroteDigit` keeps a separator from appearing before the first digit: 5 in "#,##0"
            // passes the thousands place with nothing written.
            putPoint();
        } else if (p.thousands && wroteDigit && place > 0 && place % 3 == 0 && s.ThousandSeparator != '\0') {
            out += s.ThousandSeparator;
        }
    };
    auto putDigit = [&] {
        // Needed when the picture starts at the point, as in ".00" with 0.5: the place is 0 from
        // the start, so endPlace does not arrive there by counting down.
        if (place <= 0) {
            putPoint();
        }
        if (next < digits.size()) {
            out += digits[next++];
            // Once the digits run out, a place up to the last 0 of the fraction gets a zero and a
            // # beyond it gets nothing, but endPlace still counts it.
            wroteDigit = true;
        } else if (place > -p.requiredDecimals) {
            out += '0';
            wroteDigit = true;
        }
        endPlace();
    };
    const std::string& t = p.text;
    char quote = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                out += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '0' || c == '#') {
            if (lead < 0) {
                ++lead;
                if (place <= 0) {
                    putPoint();
                }
                // Left of the first digit, a zero is written from the first 0 of the picture
                // onwards and in the whole fraction, so 0.005 in "0.000" gets its two zeros after
                // the point; a # further left stays blank.
                if (place <= p.firstZero) {
                    out += '0';
                    wroteDigit = true;
                }
                endPlace();
            } else {
                // The first place takes all surplus integer digits before its own, so a picture
                // that is too narrow loses none: 1234 in "0" is written in full.
                for (; lead > 0; --lead) {
                    putDigit();
                }
                putDigit();
            }
        } else if (c == '.' || c == ',') {
            // The point and the separators go where the digits put them.
        } else if (IsExponentAt(t, i)) {
            bool plus = t[i + 1] == '+';
            ++i;
            int minDigits = 0;
            while (i + 1 < t.size() && t[i + 1] == '0') {
                ++minDigits;
                ++i;
            }
            // Swaps the leading E for the picture's own letter, so a lower-case e is kept.
            out += ExponentText(exponent, plus, std::min(minDigits, kMaxExponentDigits)).replace(0, 1, 1, c);
        } else {
            out += c;
        }
    }
    return out;
}

// The section for a value: the negative one (second) and the zero one (third) stand in
// for the first only when present and not empty.
size_t SectionFor(const std::vector<std::string>& sections, size_t wanted) {
    return wanted < sections.size() && !sections[wanted].empty() ? wanted : 0;
}

}  // namespace

std::string FormatDecimalPicture(const std::string& picture, const DecimalDigits& d,
                                 const TFormatSettings& s) {
    if (picture.empty()) {
        return FormatGeneral(d, 15, 0, s.DecimalSeparator);
    }
    std::vector<std::string> sections = SplitSections(picture);
    // Zero asks for the third section and a negative value for the second; SectionFor falls back
    // to the first if that one is missing or empty.
    size_t index = SectionFor(sections, d.IsZero() ? 2 : d.negative ? 1 : 0);
    PictureSection section = Analyse(sections[index]);
    // Beyond 18 integer digits a plain picture is no longer shown digit by digit.
    if (!section.scientific && d.exponent > 18) {
        return FormatGeneral(d, 15, 0, s.DecimalSeparator);
    }
    DecimalDigits rounded = RoundForSection(section, d);
    // Checked again because rounding can produce a new zero: -0.001 in "0.00;(0.00)" starts in the
    // bracket section but is shown as 0.00 by the first.
    if (rounded.IsZero()) {
        // A value too small for its section is shown as zero, by the zero section.
        size_t zeroIndex = SectionFor(sections, 2);
        if (zeroIndex != index) {
            index = zeroIndex;
            section = Analyse(sections[index]);
        }
        rounded = DecimalDigits{};
    }
    // Only the first section gets an automatic minus; a negative section of its own carries
    // whatever sign its text spells out.
    return WriteSection(section, rounded, index == 0, s);
}

}  // namespace detail

namespace {

std::string SpecialFloat(double value) {
    // NaN is tested first because its comparison with 0 is false and would yield INF.
    if (std::isnan(value)) {
        return "NAN";
    }
    return value < 0 ? "-INF" : "INF";
}

int ClampPrecision(int precision) {
    return std::max(2, std::min(precision, 17));
}

bool ReadFloat(const std::string& text, double& value, char decimalSeparator) {
    // Rewrites the text into the form from_chars takes. `value` is meaningful only when the result
    // is true, since a partly read number may already have been stored in it.
    std::string t = Trim(text);
    if (t.empty()) {
        return false;
    }
    std::string normal;
    normal.reserve(t.size());
    size_t start = 0;
    // from_chars does not accept a leading plus, so it is skipped here.
    if (t[0] == '+') {
        start = 1;
    }
    for (size_t i = start; i < t.size(); ++i) {
        char c = t[i];
        // The decimal separator is tested before the rejected characters, so '.' passes when it is
        // the separator. With ',' as separator, "1,5" is read as 1.5 and "1.5" fails; grouped
        // numbers fail as well.
        if (c == decimalSeparator) {
            normal += '.';
        } else if (c == '.' || c == ',' || c == ' ') {
            return false;  // a separator other than the decimal one
        } else {
            normal += c;
        }
    }
    if (normal.empty() || normal[0] == '+' || (normal[0] == '.' && normal.size() == 1)) {
        return false;
    }
    // from_chars accepts "inf" and "nan"; StrToFloat does not.
    for (char c : normal) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E')) {
            return false;
        }
    }
    const char* first = normal.data();
    const char* last = normal.data() + normal.size();
    auto result = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be used up: "1e" and "1.5.2" stop early and are refused, and a number
    // out of range reports an error.
    if (result.ec != std::errc() || result.ptr != last) {
        return false;
    }
    return std::isfinite(value);
}

}  // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& s) {
    if (!std::isfinite(value)) {
        return SpecialFloat(value);
    }
    // Clamped before both uses, so the digits are rounded to the same precision that FormatDecimal
    // uses to choose between plain and exponent notation.
    precision = ClampPrecision(precision);
    return detail::FormatDecimal(detail::ToDecimal(value, precision), format, precision, digits, s);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings);
}

std::string FloatToStr(double value, const TFormatSettings& s) {
    // Fifteen digits hide binary noise: the sum 0.1 + 0.2 prints as 0.3. The price is that the
    // text need not read back to the identical double.
    return FloatToStrF(value, ffGeneral, 15, 0, s);
}

std::string FloatToStr(double value) {
    return FloatToStr(value, FormatSettings);
}

std::string FormatFloat(const std::string& picture, double value, const TFormatSettings& s) {
    if (!std::isfinite(value)) {
        return SpecialFloat(value);
    }
    return detail::FormatDecimalPicture(picture, detail::ToDecimal(value, 15), s);
}

std::string FormatFloat(const std::string& picture, double value) {
    return FormatFloat(picture, value, FormatSettings);
}

std::string FormatCurr(const std::string& picture, Currency value) {
    // The digits come from the scaled integer, so all four decimals reach the picture exactly,
    // without the 15-digit limit of FormatFloat.
    return detail::FormatDecimalPicture(picture, detail::ToDecimal(value), FormatSettings);
}

bool TryStrToFloat(const std::string& text, double& value, const TFormatSettings& s) {
    return ReadFloat(text, value, s.DecimalSeparator);
}

bool TryStrToFloat(const std::string& text, double& value) {
    return TryStrToFloat(text, value, FormatSettings);
}

double StrToFloat(const std::string& text, const TFormatSettings& s) {
    double value = 0;
    if (!TryStrToFloat(text, value, s)) {
        throw EConvertError(Format("'%s' is not a valid floating point value", {text}));
    }
    return value;
}

double StrToFloat(const std::string& text) {
    return StrToFloat(text, FormatSettings);
}

double StrToFloatDef(const std::string& text, double defaultValue) {
    double value = 0;
    // The default is returned separately, not preloaded into `value`, because a failed read may
    // have changed that variable.
    return TryStrToFloat(text, value) ? value : defaultValue;
}

std::string CurrToStr(Currency value) {
    // A 64-bit raw value has at most 19 digits, 15 of them before the point, and the smallest
    // amount, 0.0001, has exponent -3. Precision 19 therefore keeps the general format in plain
    // notation for every Currency.
    return detail::FormatDecimal(detail::ToDecimal(value), ffGeneral, 19, 0, FormatSettings);
}

std::string CurrToStrF(Currency value, TFloatFormat format, int digits) {
    return detail::FormatDecimal(detail::ToDecimal(value), format, 19, digits, FormatSettings);
}

// Exact: digits are read as text, never through a double.
bool TryStrToCurr(const std::string& text, Currency& value) {
    std::string t = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    __extension__ typedef __int128 Int128;
    Int128 raw = 0;
    // -1 until the separator is seen, then the number of decimals read. A second separator matches
    // no branch and fails.
    int decimals = -1;
    bool any = false;
    bool roundUp = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == FormatSettings.DecimalSeparator && decimals < 0) {
            decimals = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            any = true;
            if (decimals >= 4) {
                // The fifth decimal alone decides the rounding. Counting on to 5 makes later
                // digits pass without effect: 1.00005 rounds up, 1.00004999 does not.
                if (decimals == 4) {
                    roundUp = c >= '5';
                }
                ++decimals;
                continue;
            }
            raw = raw * 10 + (c - '0');
            // A loose bound that keeps the 128-bit value from overflowing however long the text
            // is, with room left for the scaling below; the exact range test comes at the end.
            if (raw > Int128{std::numeric_limits<int64_t>::max()} * 10) {
                return false;
            }
            if (decimals >= 0) {
                ++decimals;
            }
        } else if (c == 'e' || c == 'E') {
            // Exponent form: through a double, as Delphi reads it.
            double d = 0;
            // Starts again from the whole trimmed text, sign included; what was gathered so far is
            // dropped.
            if (!TryStrToFloat(t, d)) {
                return false;
            }
            try {
                // A double beyond the Currency range throws here, and the catch turns that into a
                // plain false.
                value = Currency(d);
            } catch (const EOverflow&) {
                return false;
            }
            return true;
        } else {
            return false;
        }
    }
    // Refuses empty text, a lone sign and a lone separator; "5." and ".5" both pass.
    if (!any) {
        return false;
    }
    // Fills up to four decimals: "12.3" gives 123 with one decimal, and three more tens make
    // 123000.
    for (int k = std::max(decimals, 0); k < 4; ++k) {
        raw *= 10;
    }
    // Rounds the magnitude before the sign is applied, so halves go away from zero: -1.00005
    // becomes raw -10001.
    if (roundUp) {
        raw += 1;
    }
    if (negative) {
        raw = -raw;
    }
    // Tested after negation because the negative side reaches one further: -922337203685477.5808
    // fits, the same amount without the minus does not.
    if (raw > std::numeric_limits<int64_t>::max() || raw < std::numeric_limits<int64_t>::min()) {
        return false;
    }
    value = Currency::FromRaw(static_cast<int64_t>(raw));
    return true;
}

Currency StrToCurr(const std::string& text) {
    Currency value;
    if (!TryStrToCurr(text, value)) {
        throw EConvertError(Format("'%s' is not a valid floating point value", {text}));
    }
    return value;
}

}  // namespace vcl
