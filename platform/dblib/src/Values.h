// Values between PostgreSQL's text form and the caller's host variables.
// A fetched value is converted into whatever type and length the variable
// holds at that moment (strings, fixed and counted chars, integers, floats,
// packed decimals, date/time texts and the timestamp structure); a parameter
// value is formatted as text for the type the server inferred for its marker.
// Numbers always use '.' whatever the locale. Pure functions, tested directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dblib.h"

namespace dorvane::dblib {

// What a result column holds, as far as conversion cares.
enum class ValueKind { kInteger, kFloat, kNumeric, kBool, kText, kDate, kTime, kTimestamp, kBytea, kOther };

// Stores one fetched value (text form, len bytes; null when isNull) into var.
// Returns 0, or kTruncated when a text was cut (the indicator then holds
// the full length). Long variables (456, 524 in 528 form, 528) get only their
// indicator. Throws DbError for values that do not convert or do not fit.
int StoreValue(const char* text, size_t len, bool isNull, ValueKind kind, SQLVAR& var);

// The text of a host variable as a parameter for a marker whose inferred type
// is typeOid (0 when unknown); nothing for NULL. Throws DbError.
std::optional<std::string> ParameterText(const SQLVAR& var, unsigned typeOid);

// ---- pieces, exposed for tests ----

// Bytes of a packed decimal of precision p: p / 2 + 1.
inline int DecimalBytes(int precision) {
    return precision / 2 + 1;
}

// A decimal variable's sqllen: the precision in its low byte, the scale in
// its high byte.
inline int DecimalPrecision(int sqllen) {
    return sqllen & 0xFF;
}
inline int DecimalScale(int sqllen) {
    return (sqllen >> 8) & 0xFF;
}
inline int16_t DecimalLength(int precision, int scale) {
    return static_cast<int16_t>(precision | (scale << 8));
}
// The most digits a packed decimal holds.
constexpr int kMaxDecimalPrecision = 31;
// The sign nibble that ends a packed decimal.
constexpr uint8_t kPackedPlus = 0x0C;
constexpr uint8_t kPackedMinus = 0x0D;

// Packs the decimal text (e.g. "-123.45", "1e3") into a packed decimal of
// precision p and scale s (rounded half away from zero). Throws DbError when
// the value needs more than p - s integer digits or is not a number.
void PackDecimal(std::string_view text, int p, int s, uint8_t* out);
// The decimal text of a packed decimal of precision p and scale s.
std::string UnpackDecimal(const uint8_t* in, int p, int s);

// Parses ISO date/time text ("2024-01-31", "12:34:56.5", "2024-01-31 12:34:56+01")
// into the structure; false for text that is no date/time (infinity, garbage).
bool ParseDateTime(std::string_view text, ValueKind kind, SQLDATETIME& out);
// Text of the structure for a date, time or timestamp (month + 1 on the way).
std::string FormatDateTime(const SQLDATETIME& v, ValueKind kind);

// A double in the class library's float form: up to 15 significant digits.
std::string FormatFloat(double v);

// Cuts text to at most max bytes without splitting a UTF-8 character.
size_t CutUtf8(std::string_view text, size_t max);

}  // namespace dorvane::dblib
