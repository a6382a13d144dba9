// The engine's work record and the value conversions that do not depend on a
// cursor: the size a column takes in the record, packed decimals to and from
// the class library's BCD record, fixed-length text, and the client
// library's date-time structure to and from day numbers and milliseconds.
//
// Work record of N columns (offsets from the start of the buffer):
//   slot(i) = sum over k < i of (1 + s(k))   flag byte: 1 value present, 0 null
//   slot(i) + 1                              s(i) bytes of the value, native form
//   RecordSize = sum of (1 + s(i))           one unused byte
//   RecordSize + 1 + 8 (i - 1)               null word of field i (FFFFh null)
//   RecordSize + 3 + 8 (i - 1)               cut mark of field i (1: the value
//                                            was fetched cut and must not be
//                                            written back from this record)
//   RecordSize + 5 + 8 (i - 1)               changed flag of field i (-1 changed)
//   RecordSize + 1 + 8 N                     bookmark, 4 bytes
// Long and binary columns keep 4 bytes in their slot: the number of a stream
// in a table that the cursor owns, never an address, so offsets stay put on
// 64-bit machines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ASATYPES.h"
#include "vcl/FMTBcd.h"

namespace dorvane {

// Size s of a column's value in the record, from its variable as the result
// descriptor holds it after the engine's retyping (date, time and timestamp
// columns are the 16-byte structure, long and binary columns 4 bytes).
uint16_t ColumnDataSize(int16_t sqlType, int16_t sqlLen);

// Packed decimal of precision P (P div 2 + 1 bytes, two digits a byte, the
// last nibble the sign, Ch or Dh) into a BCD record: the packed bytes become
// the first digit bytes, an even precision counts its leading zero nibble.
// False for a precision outside 1 to 31 or a scale outside 0 to P.
bool NativeDecimalToBcd(vcl::TBcd& bcd, const uint8_t* packed, int precision, int scale);

// A BCD record of any precision and places into a packed decimal of precision
// P and scale S. The value is aligned on its decimal point; extra places are
// rounded half away from zero. False, with Packed untouched, when the value
// has more integer digits than P - S allows or the BCD record is malformed.
bool BcdToNativeDecimal(uint8_t* packed, const vcl::TBcd& bcd, int precision, int scale);

// The text of a string result variable: up to its terminator or its buffer's
// end; "" for null or a variable without a buffer.
std::string VariableText(const SQLVAR& var);

// Copies Src up to its terminator into Length positions of Dest, filling the
// rest with blanks; no terminator is written.
void PadFixedChar(const char* src, char* dest, size_t length);

// Date-time structure to day number / milliseconds since midnight / both as
// milliseconds; false when the structure holds no valid date or time.
// Fractions of a second are dropped.
bool NativeToDayNumber(const SQLDATETIME& value, int32_t& dayNumber);
bool NativeToTimeOfDay(const SQLDATETIME& value, int32_t& milliseconds);
bool NativeToTimestamp(const SQLDATETIME& value, double& milliseconds);

// Day number / milliseconds since midnight / milliseconds of a timestamp into
// the structure (the other fields zero); false when the value is outside the
// calendar, leaving Dest untouched.
bool DayNumberToNative(int32_t dayNumber, SQLDATETIME& dest);
bool TimeOfDayToNative(int32_t milliseconds, SQLDATETIME& dest);
bool TimestampToNative(double milliseconds, SQLDATETIME& dest);

}  // namespace dorvane
