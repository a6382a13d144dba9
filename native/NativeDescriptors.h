// The client library's records as the engine sees them (SQLCA, SQLDA, SQLVAR and the
// date/time structure, laid out by dblib.h), and the small conversions between them
// and the engine's records: a described column into a field descriptor, the storage
// size of a packed decimal, fixed-length text into C text, and date/time values into
// the library's timestamp structure.
//
// The record layer of the engine uses these when it builds a cursor's work record and
// when it writes values back into the result descriptor.
#pragma once

#include <cstdint>

#include "dblib.h"
#include "vcl/BDE.h"
#include "vcl/System.h"

namespace dorvane {

using TSQLCA = SQLCA;
using TSQLDA = SQLDA;
using TSQLVAR = SQLVAR;
using PSQLCA = SQLCA*;
using PSQLDA = SQLDA*;
using PSQLVAR = SQLVAR*;
using TSQLDateTime = SQLDATETIME;

// Fills *desc from a described variable: field number, type and subtype, size, the
// value's offset in the record, rights and auto-increment from the column flags, and
// the name (cut to the descriptor's capacity). Nothing happens when desc is null.
void TranslateField(const TSQLVAR* sqlVar, uint16_t fieldNumber, uint16_t offset, vcl::FLDDesc* desc);

// Bytes of a packed decimal whose precision is the low byte of sqlLen.
uint16_t DecimalStorage(int16_t sqlLen);

// Sets count bytes of buffer to zero.
void MoveZero(void* buffer, uint16_t count);

// Copies at most length bytes of a fixed-length text, stopping after a zero byte,
// and terminates the copy so that trailing blanks are dropped. dest must hold
// length + 1 bytes. Always returns 0.
uint16_t FixToC(const char* source, char* dest, uint16_t length);

// Fill a timestamp structure from the class library's date-time number, from a day
// number (1 January of year 1 is day 1) and from milliseconds since midnight. Fields
// that the source does not carry are zero; the month is 0 to 11.
void TimeStampToNativeDateTime(TSQLDateTime* dest, vcl::TDateTime dateTime);
void TimeStampToNativeDate(TSQLDateTime* dest, int32_t dayNumber);
void TimeStampToNativeTime(TSQLDateTime* dest, int32_t milliseconds);

// Day number of 30 December 1899, the class library's day 0.
inline constexpr int32_t kDateDelta = 693594;
inline constexpr int32_t kMSecsPerDay = 86400000;

}  // namespace dorvane
