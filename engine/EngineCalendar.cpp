// Calendar arithmetic of the record layer (see EngineCalendar.h). The day
// number conversions follow the well-known days-from-civil method on a
// calendar whose years start in March, so leap days fall at the end.
#include "EngineCalendar.h"

namespace dorvane {

namespace {

constexpr int32_t kLastDayNumber = 3'652'059;  // 31 December 9999

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

}  // namespace

bool IsValidCalendarDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool IsValidTimeOfDay(int hour, int minute, int second) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

int32_t DayNumberFromDate(int year, int month, int day) {
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400;  // y >= 0 for every valid date
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;  // March = 0
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // era * 146097 + doe counts days since 1 March of year 0; 1 January of
    // year 1 is day 306 of that count.
    return era * 146097 + doe - 305;
}

bool DateFromDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
    if (dayNumber < 1 || dayNumber > kLastDayNumber) {
        return false;
    }
    const int32_t z = dayNumber + 305;
    const int32_t era = z / 146097;
    const int32_t doe = z - era * 146097;
    const int32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int32_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return true;
}

int32_t MillisecondsFromTime(int hour, int minute, int second, int millisecond) {
    return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
}

}  // namespace dorvane
