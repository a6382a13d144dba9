// Fuzzes the number writers that take a caller's picture or format text. The input is
// a double (8 bytes), a Currency's scaled integer (8 bytes), one byte choosing the
// FloatToStrF format, precision and settings, then the text, used as a FormatFloat and
// FormatCurr picture and as a Format text. No picture may make a writer read outside
// its digits (ASan) or write more than a few characters per picture character; a
// picture of digit places, points and separators only writes the value rounded to its
// decimals, one of digit places and an exponent the value to as many digits as it has
// places, and a Currency written with four decimals reads back unchanged.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vcl/SysUtils.h"

namespace {

template <class T>
T Take(const uint8_t*& data, size_t& size) {
    T value{};
    size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

void CheckLength(const std::string& out, const std::string& picture) {
    // A digit place writes at most every integer digit of the value with its
    // separators, an exponent at most its sign and four digits.
    if (out.size() > 3 * picture.size() + 64) {
        std::abort();
    }
}

// For a picture made only of 0 # . and ',', with at least one digit place (a picture
// without any shows no digits at all): the text must read back as the value,
// off by at most half a unit of the last decimal the picture shows.
void CheckPlainPicture(const std::string& picture, double value, const std::string& out) {
    if (picture.find_first_of("0#") == std::string::npos ||
        picture.find_first_not_of("0#.,") != std::string::npos || !std::isfinite(value) ||
        std::fabs(value) >= 1e15) {
        return;
    }
    int decimals = 0;
    size_t point = picture.find('.');
    if (point != std::string::npos) {
        for (size_t i = point; i < picture.size(); ++i) {
            decimals += picture[i] == '0' || picture[i] == '#';
        }
    }
    std::string digits;
    for (char c : out) {
        if (c != ',') {
            digits += c;
        }
    }
    bool negative = !digits.empty() && digits[0] == '-';
    std::string magnitude = digits.substr(negative ? 1 : 0);
    if (magnitude.empty() || magnitude[0] == '.') {
        magnitude.insert(0, 1, '0');
    }
    if (magnitude.back() == '.') {
        std::abort();  // a point with no decimal after it
    }
    double back = 0;
    if (!vcl::TryStrToFloat(magnitude, back)) {
        std::abort();
    }
    if (negative) {
        back = -back;
    }
    const double tolerance = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + std::fabs(value) * 1e-14;
    if (std::fabs(back - value) > tolerance) {
        std::abort();
    }
}

// For a picture of digit places and points followed by one exponent (as "0.00E+00"):
// the text must read back as the value, to as many significant digits as the picture
// has places.
void CheckScientificPicture(const std::string& picture, double value, const std::string& out) {
    size_t e = picture.find_first_of("Ee");
    if (e == std::string::npos || e + 1 >= picture.size() ||
        (picture[e + 1] != '+' && picture[e + 1] != '-') ||
        picture.find_first_not_of("0", e + 2) != std::string::npos) {
        return;
    }
    const std::string places = picture.substr(0, e);
    if (places.find_first_not_of("0#.") != std::string::npos || !std::isfinite(value) ||
        (value != 0 && (std::fabs(value) < 1e-250 || std::fabs(value) > 1e250))) {
        return;
    }
    const auto count = std::count_if(places.begin(), places.end(), [](char c) { return c != '.'; });
    if (count == 0) {
        return;
    }
    std::string text = out;
    size_t start = text[0] == '-' ? 1 : 0;
    if (text[start] == '.' || text[start] == 'E' || text[start] == 'e') {
        text.insert(start, 1, '0');
    }
    double back = 0;
    if (!vcl::TryStrToFloat(text, back)) {
        std::abort();
    }
    const int significant = static_cast<int>(std::min<long>(count, 15));
    const double tolerance = std::fabs(value) * (0.5 * std::pow(10.0, 1 - significant) * (1 + 1e-9) + 1e-14);
    if (std::fabs(back - value) > tolerance) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vcl;
    const double value = Take<double>(data, size);
    const Currency currency = Currency::FromRaw(Take<int64_t>(data, size));
    const uint8_t choice = Take<uint8_t>(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);

    TFormatSettings settings;
    if (choice & 0x80) {
        settings.DecimalSeparator = ',';
        settings.ThousandSeparator = '.';
    }
    CheckLength(FormatFloat(text, value, settings), text);
    CheckPlainPicture(text, value, FormatFloat(text, value));
    CheckScientificPicture(text, value, FormatFloat(text, value));
    CheckLength(FormatCurr(text, currency), text);

    const auto format = static_cast<TFloatFormat>((choice & 0x07) % 5);
    const int precision = (choice >> 3) & 0x0F;
    FloatToStrF(value, format, precision + 1, precision, settings);
    CurrToStrF(currency, format, precision);

    Currency back;
    if (!TryStrToCurr(FormatCurr("0.0000", currency), back) || back.Raw() != currency.Raw()) {
        std::abort();
    }

    try {
        Format(text, {value, currency, static_cast<int>(choice), text}, settings);
    } catch (const EConvertError&) {
        // a text that does not fit its arguments is refused
    }
    return 0;
}
