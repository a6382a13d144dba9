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

TFormatSettings FormatSettings;

namespace detail {

namespace {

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
    if (keep >= static_cast<int>(d.digits.size())) {
        return d;
    }
    if (keep < 0) {
        d.digits.clear();
        StripZeros(d);
        return d;
    }
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.erase(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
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

std::string Repeat(char c, int n) {
    return n > 0 ? std::string(static_cast<size_t>(n), c) : std::string();
}

// Integer digits of d (at least "0"), and its fraction digits padded to `decimals`.
void SplitFixed(const DecimalDigits& d, int decimals, std::string& integer, std::string& fraction) {
    integer.clear();
    fraction.clear();
    int n = static_cast<int>(d.digits.size());
    for (int i = 0; i < d.exponent; ++i) {
        integer += i < n ? d.digits[static_cast<size_t>(i)] : '0';
    }
    if (integer.empty()) {
        integer.assign(1, '0');
    }
    for (int i = 0; i < decimals; ++i) {
        int pos = d.exponent + i;
        fraction += (pos >= 0 && pos < n) ? d.digits[static_cast<size_t>(pos)] : '0';
    }
}

std::string GroupThousands(const std::string& integer, char separator) {
    if (separator == '\0') {
        return integer;
    }
    std::string out;
    int n = static_cast<int>(integer.size());
    for (int i = 0; i < n; ++i) {
        out += integer[static_cast<size_t>(i)];
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) {
            out += separator;
        }
    }
    return out;
}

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
    out += ExponentText(d.IsZero() ? 0 : d.exponent - 1, plusSign, digits);
    return out;
}

std::string FormatGeneral(const DecimalDigits& d, int precision, int digits, char decimalSeparator) {
    if (d.IsZero()) {
        return "0";
    }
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
        SplitFixed(d, n - d.exponent, integer, fraction);
        out += integer;
        if (!fraction.empty()) {
            out += decimalSeparator;
            out += fraction;
        }
    }
    return out;
}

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
    if (value == 0 || !std::isfinite(value)) {
        return d;
    }
    significant = std::max(1, std::min(significant, 17));
    // Two dozen digits more than asked for are the binary value's exact expansion for all
    // practical purposes; rounding them half away from zero below then treats a decimal
    // tie (1234.5 to four digits) the way the class library does.
    char buffer[128];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant + 23);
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
    d.exponent = std::atoi(text.c_str() + e + 1) + 1;
    StripZeros(d);
    return KeepDigits(std::move(d), significant);
}

DecimalDigits ToDecimal(Currency value) {
    DecimalDigits d;
    int64_t raw = value.Raw();
    d.negative = raw < 0;
    uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    std::string text = std::to_string(magnitude);
    d.digits = text;
    d.exponent = static_cast<int>(text.size()) - 4;
    StripZeros(d);
    return d;
}

DecimalDigits RoundToDecimals(DecimalDigits d, int decimals) {
    int keep = d.exponent + decimals;
    return KeepDigits(std::move(d), keep);
}

DecimalDigits RoundToSignificant(DecimalDigits d, int significant) {
    return KeepDigits(std::move(d), significant);
}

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
            if (source.exponent > precision && format != ffCurrency) {
                return FormatGeneral(source, precision, 0, s.DecimalSeparator);
            }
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

// One section of a FormatFloat picture, analysed.
struct PictureSection {
    std::string text;
    int integerPlaces = 0;  // 0 and # before the point
    int integerZeros = 0;   // places from the first 0 before the point up to the point
    int minDecimals = 0;    // up to the last 0 after the point
    int maxDecimals = 0;    // 0 and # after the point
    bool thousands = false;
    bool scientific = false;
    int exponentDigits = 0;
};

namespace {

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

PictureSection Analyse(const std::string& text) {
    PictureSection p;
    p.text = text;
    bool afterPoint = false;
    bool seenZero = false;
    int placesSinceZero = 0;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (p.scientific) {
            continue;
        } else if ((c == 'E' || c == 'e') && i + 1 < text.size() &&
                   (text[i + 1] == '+' || text[i + 1] == '-')) {
            p.scientific = true;
            size_t j = i + 2;
            while (j < text.size() && text[j] == '0') {
                ++p.exponentDigits;
                ++j;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            if (!afterPoint) {
                p.thousands = true;
            }
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++p.maxDecimals;
                if (c == '0') {
                    p.minDecimals = p.maxDecimals;
                }
            } else {
                ++p.integerPlaces;
                if (c == '0' && !seenZero) {
                    seenZero = true;
                    placesSinceZero = 0;
                }
                if (seenZero) {
                    ++placesSinceZero;
                }
            }
        }
    }
    p.integerZeros = seenZero ? placesSinceZero : 0;
    return p;
}

std::string WriteSection(const PictureSection& p, const DecimalDigits& source, bool writeSign,
                         const TFormatSettings& s) {
    DecimalDigits d = source;
    int exponent = 0;
    if (p.scientific && !d.IsZero()) {
        int before = std::max(1, p.integerPlaces);
        d = RoundToSignificant(d, before + p.maxDecimals);
        exponent = d.exponent - before;
        d.exponent = before;
    } else {
        d = RoundToDecimals(d, p.maxDecimals);
    }
    std::string integer, fraction;
    SplitFixed(d, p.maxDecimals, integer, fraction);
    if (integer == "0" && p.integerZeros == 0) {
        integer.clear();
    }
    if (static_cast<int>(integer.size()) < p.integerZeros) {
        integer = Repeat('0', p.integerZeros - static_cast<int>(integer.size())) + integer;
    }
    while (static_cast<int>(fraction.size()) > p.minDecimals && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string out = (writeSign && d.negative) ? "-" : "";
    int intLen = static_cast<int>(integer.size());
    int intIndex = 0;  // integer placeholders seen
    int fracIndex = 0;
    auto emitIntegerDigit = [&](int pos) {
        out += integer[static_cast<size_t>(pos)];
        int left = intLen - 1 - pos;
        if (p.thousands && left > 0 && left % 3 == 0) {
            out += s.ThousandSeparator;
        }
    };
    bool afterPoint = false;
    char quote = 0;
    const std::string& t = p.text;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                out += c;
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if ((c == 'E' || c == 'e') && p.scientific && i + 1 < t.size() &&
                   (t[i + 1] == '+' || t[i + 1] == '-')) {
            out += ExponentText(exponent, t[i + 1] == '+', p.exponentDigits).replace(0, 1, 1, c);
            i += 1;
            while (i + 1 < t.size() && t[i + 1] == '0') {
                ++i;
            }
        } else if (c == '.') {
            if (!afterPoint && !fraction.empty()) {
                out += s.DecimalSeparator;
            }
            afterPoint = true;
        } else if (c == ',') {
            // Placement of thousand separators follows the digits, not the picture.
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                if (fracIndex < static_cast<int>(fraction.size())) {
                    out += fraction[static_cast<size_t>(fracIndex)];
                }
                ++fracIndex;
            } else {
                int pos = intLen - p.integerPlaces + intIndex;
                if (intIndex == 0) {
                    for (int k = 0; k < pos; ++k) {
                        emitIntegerDigit(k);
                    }
                }
                if (pos >= 0) {
                    emitIntegerDigit(pos);
                }
                ++intIndex;
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string FormatDecimalPicture(const std::string& picture, const DecimalDigits& d,
                                 const TFormatSettings& s) {
    if (picture.empty()) {
        return FormatGeneral(d, 15, 0, s.DecimalSeparator);
    }
    std::vector<std::string> sections = SplitSections(picture);
    if (d.IsZero() && sections.size() >= 3 && !sections[2].empty()) {
        return WriteSection(Analyse(sections[2]), d, false, s);
    }
    if (d.negative && sections.size() >= 2 && !sections[1].empty()) {
        return WriteSection(Analyse(sections[1]), d, false, s);
    }
    PictureSection first = Analyse(sections[0]);
    // A value that rounds to zero in the section is written without a sign.
    DecimalDigits rounded = first.scientific ? d : RoundToDecimals(d, first.maxDecimals);
    return WriteSection(first, d, !rounded.IsZero(), s);
}

}  // namespace detail

namespace {

std::string SpecialFloat(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    return value < 0 ? "-INF" : "INF";
}

int ClampPrecision(int precision) {
    return std::max(2, std::min(precision, 17));
}

bool ReadFloat(const std::string& text, double& value, char decimalSeparator) {
    std::string t = Trim(text);
    if (t.empty()) {
        return false;
    }
    std::string normal;
    normal.reserve(t.size());
    size_t start = 0;
    if (t[0] == '+') {
        start = 1;
    }
    for (size_t i = start; i < t.size(); ++i) {
        char c = t[i];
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
    precision = ClampPrecision(precision);
    return detail::FormatDecimal(detail::ToDecimal(value, precision), format, precision, digits, s);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings);
}

std::string FloatToStr(double value, const TFormatSettings& s) {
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
    return TryStrToFloat(text, value) ? value : defaultValue;
}

std::string CurrToStr(Currency value) {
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
                if (decimals == 4) {
                    roundUp = c >= '5';
                }
                ++decimals;
                continue;
            }
            raw = raw * 10 + (c - '0');
            if (raw > Int128{std::numeric_limits<int64_t>::max()} * 10) {
                return false;
            }
            if (decimals >= 0) {
                ++decimals;
            }
        } else if (c == 'e' || c == 'E') {
            // Exponent form: through a double, as Delphi reads it.
            double d = 0;
            if (!TryStrToFloat(t, d)) {
                return false;
            }
            try {
                value = Currency(d);
            } catch (const EOverflow&) {
                return false;
            }
            return true;
        } else {
            return false;
        }
    }
    if (!any) {
        return false;
    }
    for (int k = std::max(decimals, 0); k < 4; ++k) {
        raw *= 10;
    }
    if (roundUp) {
        raw += 1;
    }
    if (negative) {
        raw = -raw;
    }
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
