// Delphi's Format over TVarRec arguments. Each specifier is checked against its argument;
// a mismatch or a missing argument raises EConvertError instead of reading garbage.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DecimalText.h"
#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// %f, %n and %m write every integer digit, never switching to scientific form.
constexpr int kNoFallback = 100000;

// Stops the whole call by throwing EConvertError with the complete format string in the message.
// Being [[noreturn]], it lets the callers below go on as if the argument had the right kind,
// without an else branch or a dummy value.
[[noreturn]] void InvalidFormat(const std::string& format) {
    throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
}

// Reached only through nextArg in Format, so it covers an exhausted list both for '*' and for the
// value itself.
[[noreturn]] void MissingArgument(const std::string& format) {
    throw EConvertError("No argument for format '" + format + "'");
}

// Takes the lowest four bits each round and puts their digit in front, so 255 gives "FF". The loop
// tests at the end so that zero still gives "0" instead of an empty string.
std::string Hex(uint64_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return out;
}

// Unsigned view of an integer argument: negative 32-bit values as their 32-bit pattern.
uint64_t UnsignedOf(const TVarRec& arg) {
    if (arg.GetKind() == TVarRec::Kind::UInt) {
        return arg.AsUInt();
    }
    int64_t v = arg.AsInt();
    // Only values from INT32_MIN to -1 are cut to 32 bits, so -1 becomes 4294967295 (FFFFFFFF in
    // hex). A lower negative value keeps its full 64-bit pattern.
    if (v < 0 && v >= INT32_MIN) {
        return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    return static_cast<uint64_t>(v);
}

// Boolean counts as an integer here, so %d, %u and %x accept it, while readNumber refuses it for a
// '*'.
bool IsInteger(const TVarRec& arg) {
    return arg.GetKind() == TVarRec::Kind::Int || arg.GetKind() == TVarRec::Kind::UInt ||
           arg.GetKind() == TVarRec::Kind::Boolean;
}

// Expects digits without a sign: zeros go in at the front, so "7" with precision 3 becomes "007".
// The size is cast to int because precision is -1 when none was given; an unsigned comparison
// would turn that into a huge length.
std::string PadDigits(std::string digits, int precision) {
    if (precision > static_cast<int>(digits.size())) {
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    }
    return digits;
}

}  // namespace

// Copies plain text through and handles one specifier per round of the main loop: parse its parts,
// fetch the argument, build text according to the type letter, pad to the width, append. Arguments
// are taken through nextArg, whose position argIndex moves on by one each time and can be set by
// an explicit index. An error throws, so no partly built result is returned.
std::string Format(const std::string& format, const std::vector<TVarRec>& args,
                   const TFormatSettings& settings) {
    std::string out;
    size_t argIndex = 0;
    size_t i = 0;
    const size_t n = format.size();
    auto nextArg = [&]() -> const TVarRec& {
        if (argIndex >= args.size()) {
            MissingArgument(format);
        }
        return args[argIndex++];
    };
    // A number or '*' (taken from the arguments); -1 when neither is there.
    auto readNumber = [&]() -> int {
        if (i < n && format[i] == '*') {
            ++i;
            const TVarRec& a = nextArg();
            if (a.GetKind() != TVarRec::Kind::Int && a.GetKind() != TVarRec::Kind::UInt) {
                InvalidFormat(format);
            }
            // The value is clamped as int64_t before it is narrowed, so a large argument can't
            // wrap when cast to int.
            int64_t v = a.GetKind() == TVarRec::Kind::Int ? a.AsInt() : static_cast<int64_t>(a.AsUInt());
            return static_cast<int>(std::clamp<int64_t>(v, -1000000, 1000000));
        }
        if (i < n && std::isdigit(static_cast<unsigned char>(format[i]))) {
            int64_t v = 0;
            while (i < n && std::isdigit(static_cast<unsigned char>(format[i]))) {
                // Capping at every digit keeps v * 10 far from overflow however long the digit run
                // is, and the result fits an int.
                v = std::min<int64_t>(v * 10 + (format[i] - '0'), 1000000);
                ++i;
            }
            return static_cast<int>(v);
        }
        return -1;
    };
    while (i < n) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        // "%%" is handled before any parsing, so it takes no argument.
        if (i < n && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // ["index:"] ["-"] [width] ["." precision] type
        int number = readNumber();
        // A number before ':' was an argument index, not a width. It moves argIndex for good:
        // "%1:s %0:s" with "a" and "b" gives "b a", and a plain specifier after "%0:d" reads
        // argument 1. A bare ':' counts as index 0. Resetting number to -1 lets the width be read
        // afresh below.
        if (i < n && format[i] == ':') {
            ++i;
            argIndex = static_cast<size_t>(std::max(number, 0));
            number = -1;
        }
        bool left = false;
        // The '-' is looked for only while no width has been read, since it must stand before the
        // width. In "%5-d" the '-' is therefore taken as the type letter and rejected.
        if (number < 0 && i < n && format[i] == '-') {
            left = true;
            ++i;
        }
        // The first number is the width unless it was used up as an index. A '*' here takes its
        // argument before the value does, so "%*d" with 5 and 42 gives three spaces and "42".
        int width = number >= 0 ? number : readNumber();
        int precision = -1;
        if (i < n && format[i] == '.') {
            ++i;
            precision = readNumber();
            // A '.' without a number means precision 0, which differs from -1, the mark for no
            // precision at all, where each type applies its own default.
            if (precision < 0) {
                precision = 0;
            }
        }
        // The format ended inside a specifier, as in "abc%" or "%5"; without this check the next
        // line would read past the text.
        if (i >= n) {
            InvalidFormat(format);
        }
        char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        ++i;
        // The argument is fetched before the type letter is judged, so an empty list raises the
        // missing-argument error even when the letter is unknown.
        const TVarRec& arg = nextArg();
        const TVarRec::Kind kind = arg.GetKind();
        std::string text;
        switch (type) {
            case 'd': {
                if (!IsInteger(arg)) {
                    InvalidFormat(format);
                }
                if (kind == TVarRec::Kind::UInt) {
                    text = PadDigits(std::to_string(arg.AsUInt()), precision);
                } else {
                    int64_t v = arg.AsInt();
                    // Negating in unsigned arithmetic also works for the lowest int64_t, whose
                    // magnitude of 9223372036854775808 has no signed form.
                    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                    text = PadDigits(std::to_string(magnitude), precision);
                    // The sign goes on after the zero padding, so -5 with precision 3 gives "-005"
                    // and the precision counts digits only.
                    if (v < 0) {
                        text.insert(text.begin(), '-');
                    }
                }
                break;
            }
            case 'u':
                if (!IsInteger(arg)) {
                    InvalidFormat(format);
                }
                text = PadDigits(std::to_string(UnsignedOf(arg)), precision);
                break;
            case 'x':
                if (!IsInteger(arg)) {
                    InvalidFormat(format);
                }
                text = PadDigits(Hex(UnsignedOf(arg)), precision);
                break;
            case 'e':
            case 'f':
            case 'g':
            case 'n':
            case 'm': {
                detail::DecimalDigits digits;
                int significant = 15;
                if (kind == TVarRec::Kind::Float) {
                    double v = arg.AsFloat();
                    // Infinity and NaN have no decimal digits to lay out. The break leaves the
                    // outer switch, so the text from FloatToStr still gets its width padding.
                    if (!std::isfinite(v)) {
                        text = FloatToStr(v, settings);
                        break;
                    }
                    if (type == 'e' || type == 'g') {
                        // For %e and %g the precision means significant digits, 15 by default and
                        // at least 1, so "%.0e" still asks for one digit.
                        significant = std::clamp(precision < 0 ? 15 : precision, 1, 17);
                    } else {
                        // Seventeen significant digits are enough to tell any two doubles apart;
                        // for these types the precision counts decimals and is passed to
                        // FormatDecimal below.
                        significant = 17;
                    }
                    digits = detail::ToDecimal(v, significant);
                } else if (kind == TVarRec::Kind::Currency) {
                    digits = detail::ToDecimal(arg.AsCurrency());
                    significant = 19;
                    // Currency keeps every digit of its conversion for %f, %n and %m; only %e and
                    // %g round it to a number of significant digits.
                    if (type == 'e' || type == 'g') {
                        significant = std::clamp(precision < 0 ? 15 : precision, 1, 19);
                        digits = detail::RoundToSignificant(digits, significant);
                    }
                } else {
                    InvalidFormat(format);
                }
                switch (type) {
                    case 'e':
                        text = detail::FormatDecimal(digits, ffExponent, significant, 3, settings);
                        break;
                    case 'g':
                        text = detail::FormatDecimal(digits, ffGeneral, significant, 0, settings);
                        break;
                    case 'f':
                        text = detail::FormatDecimal(digits, ffFixed, kNoFallback,
                                                     precision < 0 ? 2 : precision, settings);
                        break;
                    case 'n':
                        text = detail::FormatDecimal(digits, ffNumber, kNoFallback,
                                                     precision < 0 ? 2 : precision, settings);
                        break;
                    default:
                        // %m takes its default number of decimals from the settings, where %f and
                        // %n use 2.
                        text = detail::FormatDecimal(digits, ffCurrency, kNoFallback,
                                                     precision < 0 ? settings.CurrencyDecimals : precision,
                                                     settings);
                        break;
                }
                break;
            }
            case 'p':
                if (kind != TVarRec::Kind::Pointer) {
                    InvalidFormat(format);
                }
                // Pads to 16 hex digits, the full width of a 64-bit pointer, so a null pointer
                // prints as sixteen zeros.
                text = PadDigits(Hex(reinterpret_cast<uintptr_t>(arg.AsPointer())), 16);
                break;
            case 's':
                if (arg.HasText()) {
                    text = arg.AsString();
                } else if (kind == TVarRec::Kind::Boolean) {
                    text = arg.AsBoolean() ? "True" : "False";
                } else {
                    InvalidFormat(format);
                }
                // For %s the precision is a maximum length: "%.3s" turns "Hello" into "Hel", and a
                // shorter text stays as it is.
                if (precision >= 0 && static_cast<size_t>(precision) < text.size()) {
                    text.resize(static_cast<size_t>(precision));
                }
                break;
            default:
                InvalidFormat(format);
        }
        // The width is a minimum and never cuts the text. The signed comparison makes the -1 of an
        // absent width add no padding.
        if (width > static_cast<int>(text.size())) {
            std::string pad(static_cast<size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

// Uses the global FormatSettings as they stand at the moment of the call.
std::string Format(const std::string& format, const std::vector<TVarRec>& args) {
    return Format(format, args, FormatSettings);
}

std::string Format(const std::string& format, std::initializer_list<TVarRec> args) {
    return Format(format, std::vector<TVarRec>(args), FormatSettings);
}

}  // namespace vcl
