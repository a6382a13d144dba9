// Work record sizes and the cursor-independent value conversions (see
// RecordLayout.h).
#include "RecordLayout.h"

#include <cmath>
#include <cstring>

#include "ClientLibrary.h"
#include "Container.h"
#include "EngineCalendar.h"
#include "NativeDescriptors.h"

namespace dorvane {

namespace {

// Sizes the digit buffer in BcdToNativeDecimal. NativeDecimalToBcd takes precisions strictly below
// it, so an even precision widened by one still stays under 32.
constexpr int kBcdDigits = 32;

// Digits are packed two to a byte, high half first: k = 5 reads the low half of byte 2.
int BcdNibble(const vcl::TBcd& bcd, int k) {
    const uint8_t byte = bcd.Fraction[k / 2];
    return k % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

}  // namespace

// Bits outside DT_TYPES are masked off first, so they never change which size is chosen.
uint16_t ColumnDataSize(int16_t sqlType, int16_t sqlLen) {
    switch (sqlType & DT_TYPES) {
        case DT_DECIMAL:
            return DecimalStorage(static_cast<uint16_t>(sqlLen));
        case DT_LONGVARCHAR:
        case DT_BINARY:
        case DT_LONGBINARY:
            // The record holds a fixed four-byte slot for these types, whatever the column's
            // declared length.
            return 4;
        case DT_DATE:
        case DT_TIME:
        case DT_TIMESTAMP_STRUCT:
        case DT_TIMESTAMP:
            return sizeof(SQLDATETIME);
        default:
            // A negative length must become 0, because the bare cast would turn -1 into 65535.
            return static_cast<uint16_t>(sqlLen < 0 ? 0 : sqlLen);
    }
}

// Both forms pack digits two to a byte, so the bytes are copied unchanged and only precision,
// scale and sign are worked out. On false, bcd is left untouched.
bool NativeDecimalToBcd(vcl::TBcd& bcd, const uint8_t* packed, int precision, int scale) {
    if (precision < 1 || precision >= kBcdDigits || scale < 0 || scale > precision) {
        return false;
    }
    const int n = precision / 2 + 1;
    std::memset(bcd.Fraction, 0, sizeof bcd.Fraction);
    std::memcpy(bcd.Fraction, packed, static_cast<size_t>(n));
    // An even precision has a leading zero nibble, which is counted as a digit: precision 4 fills
    // three bytes as 0, four digits, sign, and is reported as 5.
    bcd.Precision = static_cast<uint8_t>(precision % 2 == 0 ? precision + 1 : precision);
    bcd.SignSpecialPlaces = static_cast<uint8_t>(scale & 0x3F);
    if ((packed[n - 1] & 0x0D) == 0x0D) {
        bcd.SignSpecialPlaces |= 0x80;
    }
    return true;
}

// Lines the digits up on the decimal point, rounds, then packs. 12.345 into precision 4, scale 2
// gives digits 1234 with a dropped 5, rounds to 1235 and is written as 01 23 5C. Every failure
// returns before packed is touched; on success precision / 2 + 1 bytes are written.
bool BcdToNativeDecimal(uint8_t* packed, const vcl::TBcd& bcd, int precision, int scale) {
    const int sourceDigits = bcd.Precision;
    const int sourcePlaces = bcd.SignSpecialPlaces & 0x3F;
    if (sourceDigits > kBcdDigits || precision < 1 || precision > kBcdDigits || scale < 0 ||
        scale > precision) {
        return false;
    }
    // Digit j of the target stands for 10^(precision - scale - 1 - j); digit k
    // of the source for 10^(sourceDigits - sourcePlaces - 1 - k).
    uint8_t digits[kBcdDigits] = {};
    bool roundUp = false;
    for (int k = 0; k < sourceDigits; ++k) {
        const int digit = BcdNibble(bcd, k);
        if (digit > 9) {
            return false;
        }
        const int j = (precision - scale) - (sourceDigits - sourcePlaces) + k;
        if (j < 0) {
            if (digit != 0) {
                return false;  // more integer digits than the column holds
            }
        } else if (j < precision) {
            digits[j] = static_cast<uint8_t>(digit);
        } else if (j == precision) {
            // Only the first dropped digit decides, and it acts on the magnitude, so halves round
            // away from zero.
            roundUp = digit >= 5;
        }
    }
    if (roundUp) {
        int j = precision - 1;
        while (j >= 0 && digits[j] == 9) {
            digits[j--] = 0;
        }
        // The carry ran off the front: 9.995 into precision 3, scale 2 would need a fourth digit.
        if (j < 0) {
            return false;
        }
        ++digits[j];
    }
    bool zero = true;
    for (int j = 0; j < precision; ++j) {
        zero = zero && digits[j] == 0;
    }
    // Tested after rounding, so -0.004 at scale 2 is stored as a plain zero without a minus sign.
    const bool negative = (bcd.SignSpecialPlaces & 0x80) != 0 && !zero;
    // Nibbles: a leading zero for an even precision, the digits, the sign.
    const int n = precision / 2 + 1;
    int nibble = precision % 2 == 0 ? 1 : 0;
    std::memset(packed, 0, static_cast<size_t>(n));
    for (int j = 0; j < precision; ++j, ++nibble) {
        packed[nibble / 2] |= static_cast<uint8_t>(nibble % 2 == 0 ? digits[j] << 4 : digits[j]);
    }
    packed[n - 1] |= negative ? 0x0D : 0x0C;
    return true;
}

// A null value and an empty text both come back as an empty string; a caller that must tell them
// apart has to look at the indicator itself.
std::string VariableText(const SQLVAR& var) {
    if (var.sqldata == nullptr || (var.sqlind != nullptr && *var.sqlind < 0)) {
        return {};
    }
    const auto* text = static_cast<const char*>(var.sqldata);
    const size_t capacity = var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 0;
    // The search stops at sqllen because a value that fills its buffer may have no terminator.
    const void* end = std::memchr(text, 0, capacity);
    return std::string(text,
                       end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : capacity);
}

void PadFixedChar(const char* src, char* dest, size_t length) {
    bool ended = false;
    for (size_t i = 0; i < length; ++i) {
        // Once the end is seen, src is not read again, so it may be shorter than length. dest gets
        // no terminator: "ab" at length 4 becomes "ab" and two blanks.
        ended = ended || src[i] == '\0';
        dest[i] = ended ? ' ' : src[i];
    }
}

bool NativeToDayNumber(const SQLDATETIME& value, int32_t& dayNumber) {
    // The native month counts from 0, while the calendar helpers count from 1.
    const int month = value.month + 1;
    if (!IsValidCalendarDate(value.year, month, value.day)) {
        return false;
    }
    dayNumber = DayNumberFromDate(value.year, month, value.day);
    return true;
}

bool NativeToTimeOfDay(const SQLDATETIME& value, int32_t& milliseconds) {
    if (!IsValidTimeOfDay(value.hour, value.minute, value.second)) {
        return false;
    }
    milliseconds = MillisecondsFromTime(value.hour, value.minute, value.second);
    return true;
}

bool NativeToTimestamp(const SQLDATETIME& value, double& milliseconds) {
    int32_t day = 0;
    int32_t time = 0;
    if (!NativeToDayNumber(value, day) || !NativeToTimeOfDay(value, time)) {
        return false;
    }
    // Multiplying as double avoids the 32-bit overflow that a present-day day number times the
    // milliseconds of a day would cause.
    milliseconds = static_cast<double>(day) * kMillisecondsPerDay + time;
    return true;
}

bool DayNumberToNative(int32_t dayNumber, SQLDATETIME& dest) {
    int year = 0;
    int month = 0;
    int day = 0;
    if (!DateFromDayNumber(dayNumber, year, month, day)) {
        return false;
    }
    // Clears the time of day too, so a plain date is stored as midnight.
    std::memset(&dest, 0, sizeof dest);
    dest.year = static_cast<int16_t>(year);
    dest.month = static_cast<uint8_t>(month - 1);
    dest.day = static_cast<uint8_t>(day);
    return true;
}

bool TimeOfDayToNative(int32_t milliseconds, SQLDATETIME& dest) {
    if (milliseconds < 0 || milliseconds >= kMillisecondsPerDay) {
        return false;
    }
    std::memset(&dest, 0, sizeof dest);
    // The range check above keeps the hour within 0 to 23. For example, 45296789 gives 12:34:56
    // and 789000 microseconds.
    dest.hour = static_cast<uint8_t>(milliseconds / 3'600'000);
    dest.minute = static_cast<uint8_t>(milliseconds / 60'000 % 60);
    dest.second = static_cast<uint8_t>(milliseconds / 1000 % 60);
    dest.microsecond = milliseconds % 1000 * 1000;
    return true;
}

bool TimestampToNative(double milliseconds, SQLDATETIME& dest) {
    // Keeps NaN and infinities away from llround and the day number within 32 bits; anything under
    // one full day is refused, so the smallest day number is 1.
    if (!std::isfinite(milliseconds) || milliseconds < kMillisecondsPerDay || milliseconds >= 1e15) {
        return false;
    }
    // Rounding comes before the split, so a value a fraction short of midnight carries into the
    // next day instead of giving an out-of-range time.
    const auto total = static_cast<int64_t>(std::llround(milliseconds));
    SQLDATETIME value;
    if (!DayNumberToNative(static_cast<int32_t>(total / kMillisecondsPerDay), value)) {
        return false;
    }
    SQLDATETIME time;
    TimeOfDayToNative(static_cast<int32_t>(total % kMillisecondsPerDay), time);
    value.hour = time.hour;
    value.minute = time.minute;
    value.second = time.second;
    value.microsecond = time.microsecond;
    // dest is written only here, so a failed conversion leaves it as it was.
    std::memcpy(&dest, &value, sizeof dest);
    return true;
}

}  // namespace dorvane
