// Calendar arithmetic of the record layer: the day numbers and millisecond
// counts that date, time and timestamp fields carry in a record, and the
// calendar values of the client library's date-time structure.
//
// Day numbers count days of the proleptic Gregorian calendar with 1 January of
// year 1 as day 1 (the class library's date-time type is this number minus
// 693594). Everything here is pure integer arithmetic: no time zone, no
// locale, no rounding through floating point.
#pragma once

#include <cstdint>

namespace dorvane {

constexpr int32_t kMillisecondsPerDay = 86'400'000;

// True for a valid calendar day of years 1 to 9999 (month 1 to 12).
bool IsValidCalendarDate(int year, int month, int day);

// True for a valid time of day (hour < 24, minute < 60, second < 60).
bool IsValidTimeOfDay(int hour, int minute, int second);

// Day number of a valid calendar date (see IsValidCalendarDate).
int32_t DayNumberFromDate(int year, int month, int day);

// Calendar date of a day number from 1 (1 January of year 1) to the last day
// of year 9999; false for any other number, leaving the outputs untouched.
bool DateFromDayNumber(int32_t dayNumber, int& year, int& month, int& day);

// Milliseconds since midnight.
int32_t MillisecondsFromTime(int hour, int minute, int second, int millisecond = 0);

}  // namespace dorvane
