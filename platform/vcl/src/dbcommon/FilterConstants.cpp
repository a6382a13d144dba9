// Typing and encoding of filter constants (see FilterConstants.h). The forms are
// those of the engine's record: zero-terminated text, 16-bit Boolean (all bits set
// for True) and integers, 32-bit integers, 64-bit floats, 32-bit day numbers for
// dates, 32-bit milliseconds for times, 64-bit float milliseconds for timestamps,
// and the 18-byte TBcd for BCD fields. Dates written as text are read in ISO form
// first ('2024-05-31'), so a filter means the same in every locale; the locale's
// own date format is the fallback.
#include "FilterConstants.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "vcl/FMTBcd.h"

namespace vcl::detail {
namespace {

// Converts the constants of a filter tree into a logical type plus the raw bytes to be stored for
// them. TypedConstant picks the form from the field's type and NaturalConstant from the value's
// own type; both end in the Encode helpers. The readers NumberOf, DateTimeOf and BooleanOf report
// failure by returning false, and TypedConstant turns that into an EFilterExprError through
// Mismatch, which knows the field name and the position. No state is kept between calls.
template <class T>
TConstValue Encode(uint16_t type, T value) {
    TConstValue result;
    result.Type = type;
    // The bytes are copied as they lie in memory, so their order is that of the host; the block is
    // meant to be little-endian.
    result.Bytes.assign(reinterpret_cast<const char*>(&value), sizeof value);
    // The width doubles as the alignment, so an int32_t asks for a multiple of 4 and a double for
    // a multiple of 8.
    result.Align = sizeof value;
    return result;
}

// The terminator is part of Bytes, so "abc" takes 4 bytes and an empty text 1. Align keeps its
// default of 1 because text may start anywhere.
TConstValue EncodeText(const std::string& text) {
    TConstValue result;
    result.Type = fldZSTRING;
    result.Bytes = text;
    result.Bytes.push_back('\0');
    return result;
}

// Never returns, which is why callers go on after it without a return of their own.
[[noreturn]] void Mismatch(const TExprNode& constant, const std::string& fieldName) {
    std::string message = "Type mismatch in expression";
    if (constant.FPosition == 0) {
        // A tree built by code has no position to point at; name the value instead.
        message += ": " + QuotedStr(VarToStr(constant.FData)) + " for field '" + fieldName + "'";
    }
    throw EFilterExprError(message, constant.FPosition);
}

// Digits at S[Pos..Pos+Count) as a number; false when they are not all digits.
bool ReadDigits(const std::string& s, std::size_t& pos, std::size_t count, int& value) {
    // Checked before any character is read. On failure pos stays where it was, but value may
    // already hold some of the digits.
    if (pos + count > s.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

// Reads HH:MM with optional seconds, and a fraction only after seconds. It stops at the first
// character it cannot use and leaves pos there, so the caller must check that nothing is left
// over. Ranges such as hour 25 are left to TryEncodeTime.
bool ReadTime(const std::string& s, std::size_t& pos, TDateTime& time) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    // The order of the tests matters: the length is checked before s[pos++] reads the separator
    // and steps past it.
    if (!ReadDigits(s, pos, 2, hour) || pos >= s.size() || s[pos++] != ':' ||
        !ReadDigits(s, pos, 2, minute)) {
        return false;
    }
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!ReadDigits(s, pos, 2, second)) {
            return false;
        }
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            // Weight of the next digit in milliseconds: ".25" gives 2*100 + 5*10 = 250. After
            // three digits the scale is 0, so further digits are read but add nothing, and ".1239"
            // gives 123.
            int scale = 100;
            const std::size_t start = pos;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                msec += (s[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
            // A point with no digit after it, as in "12:30:05.", is refused.
            if (pos == start) {
                return false;
            }
        }
    }
    return TryEncodeTime(static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
                         static_cast<uint16_t>(second), static_cast<uint16_t>(msec), time);
}

// Infinities and NaN are ruled out first, because floor leaves an infinity unchanged and it would
// pass as whole.
bool IsIntegral(double d) {
    return std::isfinite(d) && std::floor(d) == d;
}

// The constant as a number: integers stay exact, texts are read with '.' as decimal point.
bool NumberOf(const TExprNode& constant, double& d, int64_t& i, bool& integral) {
    const Variant& v = constant.FData;
    const uint16_t type = VarType(v) & varTypeMask;
    if (type == varString || type == varOleStr) {
        const std::string text = Trim(VarToStr(v));
        const char* begin = text.data();
        const char* end = begin + text.size();
        if (!text.empty() && std::from_chars(begin, end, i).ptr == end) {
            integral = true;
            d = static_cast<double>(i);
            return true;
        }
        // Reached by texts such as "1.5" or "1e3", where the integer reader stops before the end.
        // The whole text must be used up, so "12abc" is not a number.
        const auto parsed = std::from_chars(begin, end, d);
        if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
            return false;
        }
        // "1e3" counts as the integer 1000. The limit lies just below 2^63 (about 9.223e18), so
        // the cast to int64_t on the next line cannot overflow.
        integral = IsIntegral(d) && std::fabs(d) < 9.2e18;
        i = integral ? static_cast<int64_t>(d) : 0;
        return true;
    }
    // These have no numeric reading here. BooleanOf deals with varBoolean before it calls this
    // function, so only numeric fields refuse a Boolean.
    if (type == varBoolean || type == varNull || type == varEmpty || VarIsArray(v)) {
        return false;
    }
    try {
        // A date counts as its day number, so a date without a time part is integral.
        if (type == varSingle || type == varDouble || type == varCurrency || type == varDate) {
            d = v.AsDouble();
            integral = IsIntegral(d) && std::fabs(d) < 9.2e18;
            i = integral ? static_cast<int64_t>(d) : 0;
        } else {
            // The remaining variant types are read as 64-bit integers, so they do not pass through
            // a double and lose digits.
            i = v.AsInt64();
            d = static_cast<double>(i);
            integral = true;
        }
    } catch (const Exception&) {
        // A failed variant conversion becomes a plain "not a number", so that the caller can raise
        // the error with the field name and position.
        return false;
    }
    return true;
}

// Integer variants are not accepted as dates, though floating-point ones are taken as day numbers.
bool DateTimeOf(const TExprNode& constant, TDateTime& value) {
    const Variant& v = constant.FData;
    const uint16_t type = VarType(v) & varTypeMask;
    if (type == varString || type == varOleStr) {
        const std::string text = Trim(VarToStr(v));
        // The first reader that accepts the text wins, so the order decides what an ambiguous text
        // means. The locale's readers see only what the ISO reader has refused.
        return TryParseIsoDateTime(text, value) || TryStrToDateTime(text, value) ||
               TryStrToDate(text, value) || TryStrToTime(text, value);
    }
    if (type == varDate || type == varDouble || type == varSingle || type == varCurrency) {
        value = v.AsDouble();
        return std::isfinite(value);
    }
    return false;
}

bool BooleanOf(const TExprNode& constant, bool& value) {
    const Variant& v = constant.FData;
    const uint16_t type = VarType(v) & varTypeMask;
    if (type == varBoolean) {
        value = v.AsBoolean();
        return true;
    }
    // Texts are settled here and do not go on to NumberOf, so whether "1" is accepted depends on
    // TryStrToBool alone.
    if (type == varString || type == varOleStr) {
        return TryStrToBool(Trim(VarToStr(v)), value);
    }
    double d = 0;
    int64_t i = 0;
    bool integral = false;
    if (!NumberOf(constant, d, i, integral)) {
        return false;
    }
    // Any number other than zero is True, fractions such as 0.5 included.
    value = d != 0;
    return true;
}

// Expects one of the three date and time types. A date field drops the time of day and a time
// field drops the day; the default branch keeps both as one count of milliseconds.
TConstValue EncodeDateTime(TFieldType type, const TFieldMap& fieldMap, TDateTime value) {
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    switch (type) {
        case ftDate:
            return Encode<int32_t>(fieldMap[type], stamp.Date);
        case ftTime:
            return Encode<int32_t>(fieldMap[type], stamp.Time);
        default:
            return Encode<double>(fieldMap[type], TimeStampToMSecs(stamp));
    }
}

}  // namespace

// Writes value only on success, so DateTimeOf can pass the same variable on to the next reader.
bool TryParseIsoDateTime(const std::string& text, TDateTime& value) {
    std::size_t pos = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    TDateTime date = 0;
    TDateTime time = 0;
    // The '-' at index 4 tells a date from a time, and the length test makes that index valid.
    // "2024-05-31" has exactly 10 characters; "2024-5-31" has 9, is tried as a time and fails.
    if (text.size() >= 10 && text[4] == '-') {
        if (!ReadDigits(text, pos, 4, year) || text[pos++] != '-' || !ReadDigits(text, pos, 2, month) ||
            pos >= text.size() || text[pos++] != '-' || !ReadDigits(text, pos, 2, day)) {
            return false;
        }
        if (!TryEncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                           static_cast<uint16_t>(day), date)) {
            return false;
        }
        if (pos < text.size()) {
            // Once a separator is present a time must follow, so "2024-05-31T" is refused.
            if (text[pos] != ' ' && text[pos] != 'T') {
                return false;
            }
            ++pos;
            if (!ReadTime(text, pos, time)) {
                return false;
            }
        }
    } else if (!ReadTime(text, pos, time)) {
        return false;
    }
    // Catches leftovers that ReadTime stopped at, as in "12:30x".
    if (pos != text.size()) {
        return false;
    }
    // Before 1899 the fraction still counts forward within the day.
    value = date < 0 ? date - time : date + time;
    return true;
}

// The logical type comes from fieldMap, with two exceptions: text is stored as fldZSTRING, and a
// number that does not fit an integer field as fldFLOAT. The text argument matters only for the
// text types.
TConstValue TypedConstant(const TExprNode& constant, TFieldType fieldType, const std::string& fieldName,
                          const TFieldMap& fieldMap, const std::string* text) {
    switch (fieldType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
        case ftGuid:
            return EncodeText(text != nullptr ? *text : VarToStr(constant.FData));
        case ftSmallint:
        case ftWord:
        case ftInteger:
        case ftAutoInc:
        case ftLargeint: {
            double d = 0;
            int64_t i = 0;
            bool integral = false;
            if (!NumberOf(constant, d, i, integral)) {
                Mismatch(constant, fieldName);
            }
            // A value in range returns from the inner switch. A break leaves only that switch and
            // reaches the floating-point form below: 40000 against an ftSmallint field becomes the
            // double 40000.0, not a wrapped 16-bit number.
            if (integral) {
                switch (fieldType) {
                    case ftSmallint:
                        if (i >= INT16_MIN && i <= INT16_MAX) {
                            return Encode<int16_t>(fieldMap[fieldType], static_cast<int16_t>(i));
                        }
                        break;
                    case ftWord:
                        if (i >= 0 && i <= UINT16_MAX) {
                            return Encode<uint16_t>(fieldMap[fieldType], static_cast<uint16_t>(i));
                        }
                        break;
                    // Needs no range test, since i already is a 64-bit integer.
                    case ftLargeint:
                        return Encode<int64_t>(fieldMap[fieldType], i);
                    // Covers ftInteger and ftAutoInc, both stored in 32 bits.
                    default:
                        if (i >= INT32_MIN && i <= INT32_MAX) {
                            return Encode<int32_t>(fieldMap[fieldType], static_cast<int32_t>(i));
                        }
                        break;
                }
            }
            // A fraction or a number beyond the field's range still compares by value.
            return Encode<double>(fldFLOAT, d);
        }
        case ftFloat:
        case ftCurrency: {
            double d = 0;
            int64_t i = 0;
            bool integral = false;
            if (!NumberOf(constant, d, i, integral)) {
                Mismatch(constant, fieldName);
            }
            return Encode<double>(fieldMap[fieldType], d);
        }
        case ftBCD: {
            TBcd bcd;
            const Variant& v = constant.FData;
            const uint16_t type = VarType(v) & varTypeMask;
            bool ok = false;
            try {
                // The source text comes first because a decimal such as 0.1 has no exact double;
                // the variant is used only when there is no such text.
                if (!constant.FText.empty()) {
                    ok = TryStrToBcd(constant.FText, bcd);  // exact, as written in the filter
                } else if (type == varString || type == varOleStr) {
                    ok = TryStrToBcd(Trim(VarToStr(v)), bcd);
                } else if (type == varCurrency) {
                    bcd = CurrencyToBcd(v.AsCurrency());
                    ok = true;
                } else if (type == varSingle || type == varDouble) {
                    bcd = DoubleToBcd(v.AsDouble());
                    ok = true;
                } else if (type != varBoolean && type != varNull && type != varEmpty && type != varDate &&
                           !VarIsArray(v)) {
                    bcd = IntegerToBcd(v.AsInt64());
                    ok = true;
                }
            } catch (const Exception&) {
                ok = false;
            }
            // Raised after the try block, so the handler above cannot swallow this error; failed
            // conversions and unsuitable types both end here.
            if (!ok) {
                Mismatch(constant, fieldName);
            }
            TConstValue result;
            result.Type = fieldMap[fieldType];
            result.Bytes.assign(reinterpret_cast<const char*>(&bcd), sizeof bcd);
            return result;
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            TDateTime value = 0;
            if (!DateTimeOf(constant, value)) {
                Mismatch(constant, fieldName);
            }
            // A value that passed DateTimeOf may still fail to convert to a time stamp; that too
            // is reported as a mismatch.
            try {
                return EncodeDateTime(fieldType, fieldMap, value);
            } catch (const Exception&) {
                Mismatch(constant, fieldName);
            }
        }
        case ftBoolean: {
            bool value = false;
            if (!BooleanOf(constant, value)) {
                Mismatch(constant, fieldName);
            }
            return Encode<int16_t>(fieldMap[fieldType], value ? int16_t{-1} : int16_t{0});
        }
        default:
            throw EFilterExprError("Field '" + fieldName + "' cannot be used in a filter expression",
                                   constant.FPosition);
    }
}

// Used where no field gives a type, as in a function's arguments. Unlike TypedConstant it does not
// try to read a text as a number or date: '5' stays text.
TConstValue NaturalConstant(const TExprNode& constant) {
    const Variant& v = constant.FData;
    const uint16_t type = VarType(v) & varTypeMask;
    if (VarIsNull(v) || VarIsEmpty(v)) {
        TConstValue result;
        result.IsNull = true;
        return result;
    }
    if (VarIsArray(v)) {
        throw EFilterExprError("Incorrectly formed filter expression", constant.FPosition);
    }
    switch (type) {
        case varString:
        case varOleStr:
            return EncodeText(VarToStr(v));
        case varBoolean:
            return Encode<int16_t>(fldBOOL, v.AsBoolean() ? int16_t{-1} : int16_t{0});
        case varDate:
            return Encode<double>(fldTIMESTAMP, TimeStampToMSecs(DateTimeToTimeStamp(v.AsDateTime())));
        case varSingle:
        case varDouble:
        case varCurrency:
            return Encode<double>(fldFLOAT, v.AsDouble());
        default: {
            const int64_t i = v.AsInt64();
            // 2000000000 is stored as an int32_t, while 3000000000 exceeds INT32_MAX and becomes a
            // double.
            if (i >= INT32_MIN && i <= INT32_MAX) {
                return Encode<int32_t>(fldINT32, static_cast<int32_t>(i));
            }
            return Encode<double>(fldFLOAT, static_cast<double>(i));
        }
    }
}

}  // namespace vcl::detail
