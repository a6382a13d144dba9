// The values a filter expression computes with, and the operators on them.
//
// A filter is evaluated once per fetched row, so its values are small plain
// structs that never own memory: a text points into the filter's copy of the
// expression block or into a field's read buffer, a decimal points at a BCD
// record held in one of those places. Nothing here allocates on the usual
// paths (case folding of texts outside ASCII is the one exception).
//
// Rules (the engine's answers where the dataset contract leaves them open):
// - Null follows SQL: a comparison with a Null operand is Null; NOT Null is
//   Null; AND is False when either side is False, else Null when either side
//   is Null; OR is True when either side is True, else Null when either side
//   is Null. A value that is not a Boolean counts as Null in NOT, AND and OR.
// - Numbers compare exactly across their kinds: integers with integers and
//   floats bit for bit, integers with floats without rounding, decimals (BCD)
//   digit for digit; a float meets a decimal through its 15 significant
//   digits, so the float 0.1 equals the decimal 0.10.
// - Dates compare as whole days, times as milliseconds of the day, timestamps
//   to the millisecond. A date meets a timestamp at its midnight; a time meets
//   a date or a timestamp on today's date, read once per evaluation.
// - Texts compare by their bytes (code point order of UTF-8), Booleans with
//   False before True. Values of unlike kinds (a text and a number, a Boolean
//   and a number, a date and a number) are not comparable: Null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vcl/FMTBcd.h"

namespace dorvane {

enum class TValueKind : uint8_t {
    Null,        // no value: a blank field, a Null constant, an unsupported node
    Unassigned,  // the missing second operand of a one-operand node
    Bool,
    Int,       // Int
    Float,     // Float
    Decimal,   // *Bcd
    Text,      // Text
    Date,      // Int: day number, 1 January of year 1 being day 1
    Time,      // Int: milliseconds since midnight
    DateTime,  // Int: milliseconds since the start of day 0 (day number x 86 400 000 + time)
};

struct TFilterValue {
    TValueKind Kind = TValueKind::Null;
    bool Bool = false;
    int64_t Int = 0;
    double Float = 0;
    const vcl::TBcd* Bcd = nullptr;
    std::string_view Text;

    static TFilterValue Null() { return {}; }
    static TFilterValue Unassigned() { return Make(TValueKind::Unassigned); }
    static TFilterValue Boolean(bool b) {
        TFilterValue v = Make(TValueKind::Bool);
        v.Bool = b;
        return v;
    }
    static TFilterValue Integer(int64_t i) { return WithInt(TValueKind::Int, i); }
    static TFilterValue Floating(double f) {
        TFilterValue v = Make(TValueKind::Float);
        v.Float = f;
        return v;
    }
    // The record must outlive the value.
    static TFilterValue Decimal(const vcl::TBcd* bcd) {
        TFilterValue v = Make(TValueKind::Decimal);
        v.Bcd = bcd;
        return v;
    }
    static TFilterValue String(std::string_view text) {
        TFilterValue v = Make(TValueKind::Text);
        v.Text = text;
        return v;
    }
    static TFilterValue DayNumber(int64_t day) { return WithInt(TValueKind::Date, day); }
    static TFilterValue TimeOfDay(int64_t ms) { return WithInt(TValueKind::Time, ms); }
    static TFilterValue Stamp(int64_t ms) { return WithInt(TValueKind::DateTime, ms); }

    bool IsNull() const { return Kind == TValueKind::Null || Kind == TValueKind::Unassigned; }

  private:
    static TFilterValue Make(TValueKind kind) {
        TFilterValue v;
        v.Kind = kind;
        return v;
    }
    static TFilterValue WithInt(TValueKind kind, int64_t i) {
        TFilterValue v = Make(kind);
        v.Int = i;
        return v;
    }
};

// Today's day number, read from the clock at most once per evaluation of a
// filter, so that every value of one row sees the same day.
class TFilterClock {
  public:
    int64_t Today();

  private:
    std::optional<int64_t> today_;
};

// Three-way comparison (negative, zero, positive); nothing when either value
// is Null or the kinds are not comparable.
std::optional<int> CompareValues(const TFilterValue& a, const TFilterValue& b, TFilterClock& clock);

// The Boolean answer of comparison operator Op (canEQ to canLE) to a
// three-way Order; Null without an order or for any other operator.
TFilterValue ComparisonResult(int32_t op, std::optional<int> order);

// One operator (a CANOp code) applied to one or two values: the blank tests,
// the six comparisons, NOT, AND and OR. Every other operator gives Null.
TFilterValue PerformCANOp(int32_t op, const TFilterValue& v1, const TFilterValue& v2, TFilterClock& clock);

// Room for the text form of any value that is not a text.
constexpr size_t kValueTextCapacity = 64;

// The text form of a value as a compare node sees it: a text as it is,
// integers and decimals in decimal digits with '.' as decimal point whatever
// the locale, floats in their shortest exact form, Booleans as True and
// False, dates, times and timestamps in ISO form (2024-05-31, 13:45:30,
// 2024-05-31 13:45:30, with .mmm when the milliseconds are not zero).
// Buffer holds kValueTextCapacity characters. Nothing for Null.
std::optional<std::string_view> TextOf(const TFilterValue& value, char* buffer);

// Compares two texts, optionally folding case (letters of the application's
// character set, as vcl::AnsiUpperCase), and with a partial length above 0
// only their first that many bytes (never cutting a character).
int CompareTexts(std::string_view a, std::string_view b, bool caseInsensitive, size_t partialLength);

}  // namespace dorvane
