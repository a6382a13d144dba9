// Dates and times: TDateTime (days since 30 December 1899) and TTimeStamp (days since
// 1 January 0001 plus one, milliseconds since midnight) on the proleptic Gregorian
// calendar, with the text conversions of the settings record.
//
// A negative TDateTime keeps its fraction as the time of day: -1.25 is 29 December 1899
// at 06:00. All splitting goes through DateTimeToTimeStamp, which rounds to the
// millisecond, so 23:59:59.9996 becomes the next day's 00:00:00.000 consistently.
#include <sys/time.h>
#include <cctype>
#include <cmath>
#include <ctime>
#include <string>

#include "vcl/SysUtils.h"

namespace vcl {

namespace {

// Converts between TDateTime, TTimeStamp, calendar fields and text. Encoding turns a checked date
// into a day number and subtracts DateDelta, while decoding and formatting go through Split, which
// rounds once and hands back the fields in a Parts. FormatInto walks a picture over those fields
// and calls itself for the pictures held in the settings. Parsing runs the other way: ScanDate and
// ScanTime move the caller's position through the text, and the TryStr functions accept the result
// only when nothing but blanks is left. StrToDate, StrToTime and StrToDateTime turn a refusal into
// EConvertError.
const int kDaysBeforeMonth[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                     {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Day number (1 January 0001 = 1) of a valid date.
int32_t DayNumber(int year, int month, int day) {
    // Counts the full years before this one and their leap days, then adds the days of this year.
    // For 30 December 1899: 692770 + 474 - 18 + 4 + 334 + 30 = 693594, the day TDateTime calls 0.
    int y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400 +
           kDaysBeforeMonth[IsLeapYear(static_cast<uint16_t>(year))][month - 1] + day;
}

// Inverse of DayNumber for day numbers of 1 and above.
void SplitDayNumber(int32_t dayNumber, int& year, int& month, int& day) {
    // Peels off cycles of 400, 100, 4 and 1 years, largest first, since each length is constant
    // only inside the next larger cycle. Each step leaves in n the days that the smaller cycles
    // still have to explain.
    int n = dayNumber - 1;  // days since 1 January 0001
    int y400 = n / 146097;
    n %= 146097;
    int y100 = n / 36524;
    // A 400-year cycle has one day more than four centuries of 36524 days, so its last day divides
    // to 4. Without the cap, 31 December 400 would come out as 1 January 401.
    if (y100 == 4) {
        y100 = 3;  // last day of a 400-year cycle
    }
    n -= y100 * 36524;
    int y4 = n / 1461;
    n %= 1461;
    int y1 = n / 365;
    // The same correction for four years: day 1460 of the group divides to 4. Capped at 3, n stays
    // 365, which is day 366 of the leap year.
    if (y1 == 4) {
        y1 = 3;  // last day of a leap year
    }
    n -= y1 * 365;
    year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
    const int* before = kDaysBeforeMonth[IsLeapYear(static_cast<uint16_t>(year))];
    month = 1;
    // Advances while n reaches the start of the following month. In a common year n = 59 passes 31
    // and 59 and stops at month 3, giving 1 March.
    while (month < 12 && n >= before[month]) {
        ++month;
    }
    day = n - before[month - 1] + 1;
}

// The fields of one moment. Year, month, day and dayOfWeek stay 0 when the value lies before 1
// January 0001, and the formatter relies on that 0 to avoid indexing the name tables.
struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0, dayOfWeek = 0;
};

// Both date and time come from one rounded timestamp, so a value just short of midnight can't show
// the old date with the new day's 00:00.
Parts Split(TDateTime value) {
    Parts p;
    TTimeStamp ts = DateTimeToTimeStamp(value);
    if (ts.Date > 0) {
        SplitDayNumber(ts.Date, p.year, p.month, p.day);
        // Day number 1 is a Monday and gives 2, so the result runs from 1 for Sunday to 7 for
        // Saturday.
        p.dayOfWeek = ts.Date % 7 + 1;
    }
    int t = ts.Time;
    p.hour = t / 3600000;
    t %= 3600000;
    p.minute = t / 60000;
    t %= 60000;
    p.second = t / 1000;
    p.msec = t % 1000;
    return p;
}

// Reads the clock once for both halves. Adding separate Date and Time readings could straddle
// midnight and be a day off.
TDateTime LocalNow(bool date, bool time) {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    TDateTime result = 0;
    if (date) {
        result += EncodeDate(static_cast<uint16_t>(local.tm_year + 1900),
                             static_cast<uint16_t>(local.tm_mon + 1), static_cast<uint16_t>(local.tm_mday));
    }
    if (time) {
        // tm_sec may be 60 during a leap second, which EncodeTime would refuse with an exception,
        // so it is held at 59. Microseconds are cut, not rounded, to keep the milliseconds below
        // 1000.
        result += EncodeTime(static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                             static_cast<uint16_t>(std::min(local.tm_sec, 59)),
                             static_cast<uint16_t>(tv.tv_usec / 1000));
    }
    return result;
}

// Width is a minimum, so no digit is cut: 5 at width 2 gives 05, and 12 at width 1 stays 12.
std::string Pad(int value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < width) {
        s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    }
    return s;
}

// Compares without regard to case and checks the remaining length first, so a word running past
// the end is simply no match. An empty word matches, which callers with configurable words must
// rule out.
bool StartsWithText(const std::string& s, size_t i, const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (i + n > s.size()) {
        return false;
    }
    for (size_t k = 0; k < n; ++k) {
        if (std::toupper(static_cast<unsigned char>(s[i + k])) !=
            std::toupper(static_cast<unsigned char>(word[k]))) {
            return false;
        }
    }
    return true;
}

// Whether the picture from position i on uses an AM/PM marker before its end, which
// turns h into the 12-hour clock.
bool UsesTwelveHours(const std::string& picture) {
    // Holds the quote character that opened a literal, or 0 outside one. Only the same character
    // closes it, so a marker inside quoted text doesn't switch the clock.
    char quote = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
        char c = picture[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (StartsWithText(picture, i, "am/pm") || StartsWithText(picture, i, "a/p") ||
                   StartsWithText(picture, i, "ampm")) {
            return true;
        }
    }
    return false;
}

void FormatInto(std::string& out, const std::string& picture, const Parts& p, const TFormatSettings& s,
                int depth);

// Appends the picture's expansion to out, taking one token per round. Letters are matched without
// regard to case and repeated letters select the width or the name form. The letters c, ddddd,
// dddddd, t and tt pull in a picture from the settings by recursion.
void FormatInto(std::string& out, const std::string& picture, const Parts& p, const TFormatSettings& s,
                int depth) {
    // Settings pictures may themselves contain c, ddddd or tt, even referring to themselves. The
    // limit ends such a loop: the caller's picture and two nested levels are written, deeper ones
    // add nothing.
    if (depth > 2) {
        return;
    }
    // Decided for the whole picture in advance, because the marker usually follows the hour it
    // affects. A nested picture decides for itself, so tt follows the markers in LongTimeFormat
    // and not those of the outer picture.
    const bool twelve = UsesTwelveHours(picture);
    // Tells whether m means minutes. Separators, literals and AM/PM markers leave it set, so in
    // hh:mm the colon doesn't break the link, while every other field letter clears it.
    bool lastWasHour = false;
    size_t i = 0;
    const size_t n = picture.size();
    // Counts the same letter from the current i, which is captured by reference, so the helper
    // must be called before i moves on.
    auto run = [&](char c) {
        size_t k = i;
        while (k < n && std::tolower(static_cast<unsigned char>(picture[k])) == c) {
            ++k;
        }
        return static_cast<int>(k - i);
    };
    while (i < n) {
        char c = picture[i];
        char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\'' || c == '"') {
            // Copies the literal without its quotes. A quote that is never closed takes the rest
            // of the picture, and i then lands past n, which ends the loop.
            size_t close = picture.find(c, i + 1);
            if (close == std::string::npos) {
                close = n;
            }
            out.append(picture, i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        // The markers must be tried before the single letters, or the m in them would be written
        // as a month. This form and a/p copy their letters from the picture and so keep its case,
        // while ampm takes the strings of the settings.
        if (StartsWithText(picture, i, "am/pm")) {
            out += p.hour < 12 ? picture.substr(i, 2) : picture.substr(i + 3, 2);
            i += 5;
            continue;
        }
        if (StartsWithText(picture, i, "a/p")) {
            out += p.hour < 12 ? picture.substr(i, 1) : picture.substr(i + 2, 1);
            i += 3;
            continue;
        }
        if (StartsWithText(picture, i, "ampm")) {
            out += p.hour < 12 ? s.TimeAMString : s.TimePMString;
            i += 4;
            continue;
        }
        int count = run(lc);
        switch (lc) {
            // The time is left out at exactly midnight, so a pure date prints without 00:00:00.
            // Only one c is consumed, and a second one expands again.
            case 'c':
                FormatInto(out, s.ShortDateFormat, p, s, depth + 1);
                if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) {
                    out += ' ';
                    FormatInto(out, s.LongTimeFormat, p, s, depth + 1);
                }
                i += 1;
                lastWasHour = false;
                continue;
            case 'd':
                // Longer runs are consumed in pieces of at most six: dddddddd is the long date
                // followed by a two-digit day.
                if (count >= 6) {
                    FormatInto(out, s.LongDateFormat, p, s, depth + 1);
                    i += 6;
                } else if (count == 5) {
                    FormatInto(out, s.ShortDateFormat, p, s, depth + 1);
                    i += 5;
                } else if (count == 4) {
                    // dayOfWeek is 0 when there is no calendar date, and subtracting 1 would then
                    // index before the table, so the name is left empty.
                    out += p.dayOfWeek ? s.LongDayNames[p.dayOfWeek - 1] : "";
                    i += 4;
                } else if (count == 3) {
                    out += p.dayOfWeek ? s.ShortDayNames[p.dayOfWeek - 1] : "";
                    i += 3;
                } else {
                    out += Pad(p.day, count);
                    i += static_cast<size_t>(count);
                }
                lastWasHour = false;
                continue;
            case 'm':
                if (lastWasHour && count <= 2) {
                    out += Pad(p.minute, count);  // m right after h means minutes
                } else if (count >= 4) {
                    out += p.month ? s.LongMonthNames[p.month - 1] : "";
                    count = 4;
                } else if (count == 3) {
                    out += p.month ? s.ShortMonthNames[p.month - 1] : "";
                } else {
                    out += Pad(p.month, count);
                }
                i += static_cast<size_t>(count);
                lastWasHour = false;
                continue;
            case 'y':
                // One or two letters give the last two digits, three or more give at least four:
                // the year 2005 is 05 or 2005. The whole run is consumed.
                if (count <= 2) {
                    out += Pad(p.year % 100, 2);
                } else {
                    out += Pad(p.year, 4);
                }
                i += static_cast<size_t>(count);
                lastWasHour = false;
                continue;
            case 'h': {
                int h = p.hour;
                // Hours 0 and 12 both leave 0 here and are shown as 12, and 13 becomes 1.
                if (twelve) {
                    h %= 12;
                    if (h == 0) {
                        h = 12;
                    }
                }
                count = std::min(count, 2);
                out += Pad(h, count);
                i += static_cast<size_t>(count);
                lastWasHour = true;
                continue;
            }
            case 'n':
                count = std::min(count, 2);
                out += Pad(p.minute, count);
                i += static_cast<size_t>(count);
                lastWasHour = false;
                continue;
            case 's':
                count = std::min(count, 2);
                out += Pad(p.second, count);
                i += static_cast<size_t>(count);
                lastWasHour = false;
                continue;
            case 'z':
                if (count >= 3) {
                    out += Pad(p.msec, 3);
                    i += 3;
                } else {
                    out += std::to_string(p.msec);
                    i += 1;
                }
                lastWasHour = false;
                continue;
            case 't':
                if (count >= 2) {
                    FormatInto(out, s.LongTimeFormat, p, s, depth + 1);
                    i += 2;
                } else {
                    FormatInto(out, s.ShortTimeFormat, p, s, depth + 1);
                    i += 1;
                }
                lastWasHour = false;
                continue;
            case '/':
                out += s.DateSeparator;
                ++i;
                continue;
            case ':':
                out += s.TimeSeparator;
                ++i;
                continue;
            default:
                out += c;
                ++i;
                continue;
        }
    }
}

// Reads an unsigned decimal number.
bool ReadNumber(const std::string& s, size_t& i, int& value, int& digits) {
    // The value stops growing after nine digits, which keeps it inside an int, but digits counts
    // on and i passes the whole run. Callers use the count to tell a year written 05 from one
    // written 0005.
    value = 0;
    digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        if (digits < 9) {
            value = value * 10 + (s[i] - '0');
        }
        ++digits;
        ++i;
    }
    return digits > 0;
}

void SkipBlanks(const std::string& s, size_t& i) {
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
}

// The order of day, month and year in ShortDateFormat: "MDY", "DMY" or "YMD".
std::string DateOrder(const std::string& format) {
    std::string order;
    for (char c : format) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Only the first appearance of each letter counts, so dd/mm/yyyy gives DMY. A format
        // lacking one of the three falls back to MDY, which keeps the order at three letters for
        // the indexing in ScanDate.
        if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) {
            order += u;
        }
    }
    return order.size() == 3 ? order : "MDY";
}

int CurrentYear() {
    time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Reads two or three numbers parted by DateSeparator and assigns them by the order in
// ShortDateFormat. It leaves i behind the date so that a time may follow. After a failure i may
// have moved, but value is unchanged.
bool ScanDate(const std::string& s, size_t& i, TDateTime& value, const TFormatSettings& settings) {
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    SkipBlanks(s, i);
    for (; count < 3; ++count) {
        if (count > 0) {
            SkipBlanks(s, i);
            // A missing separator ends the date without an error, as what follows may be a time.
            // In 3/4 10:30 with a slash as separator, the 10 stays unread for ScanTime.
            if (i >= s.size() || s[i] != settings.DateSeparator) {
                break;
            }
            ++i;
            SkipBlanks(s, i);
        }
        if (!ReadNumber(s, i, n[count], digits[count])) {
            return false;
        }
    }
    if (count < 2) {
        return false;
    }
    std::string order = DateOrder(settings.ShortDateFormat);
    int year = 0, month = 0, day = 0;
    bool yearGiven = true;
    int yearDigits = 4;
    if (count == 3) {
        for (int k = 0; k < 3; ++k) {
            if (order[static_cast<size_t>(k)] == 'Y') {
                year = n[k];
                yearDigits = digits[k];
            } else if (order[static_cast<size_t>(k)] == 'M') {
                month = n[k];
            } else {
                day = n[k];
            }
        }
    } else {
        // Two numbers: month and day in their order, the current year.
        yearGiven = false;
        std::string md;
        for (char c : order) {
            if (c != 'Y') {
                md += c;
            }
        }
        // The year letter was dropped from the order, so its first remaining letter tells which
        // number is the month: DMY leaves DM, and 3/4 is 3 April.
        month = md[0] == 'M' ? n[0] : n[1];
        day = md[0] == 'M' ? n[1] : n[0];
        year = CurrentYear();
    }
    if (yearGiven && yearDigits <= 2) {
        int current = CurrentYear();
        int window = settings.TwoDigitYearCenturyWindow;
        // The window starts that many years before the current one. With the year 2025 and a
        // window of 50 the threshold is 1975: 80 becomes 1980, while 30 becomes 1930, falls below
        // and moves to 2030. A window of 0 or less means the current century.
        if (window > 0) {
            int threshold = current - window;
            year += (threshold / 100) * 100;
            if (window > 0 && year < threshold) {
                year += 100;
            }
        } else {
            year += (current / 100) * 100;
        }
    }
    // The range is checked on the int, before the narrowing casts below could wrap a large year
    // into a valid one.
    if (year < 1 || year > 9999) {
        return false;
    }
    return TryEncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                         static_cast<uint16_t>(day), value);
}

// Accepts an hour alone, then optional minutes, seconds and fraction, and an optional AM or PM
// mark. Each separator must be followed directly by a digit. Value is written only if
// TryEncodeTime accepts all fields.
bool ScanTime(const std::string& s, size_t& i, TDateTime& value, const TFormatSettings& settings) {
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    SkipBlanks(s, i);
    if (!ReadNumber(s, i, hour, digits)) {
        return false;
    }
    if (i < s.size() && s[i] == settings.TimeSeparator) {
        ++i;
        if (!ReadNumber(s, i, minute, digits)) {
            return false;
        }
        if (i < s.size() && s[i] == settings.TimeSeparator) {
            ++i;
            if (!ReadNumber(s, i, second, digits)) {
                return false;
            }
            if (i < s.size() && (s[i] == settings.DecimalSeparator || s[i] == '.')) {
                ++i;
                int fraction = 0;
                if (!ReadNumber(s, i, fraction, digits)) {
                    return false;
                }
                // Milliseconds from the first three fraction digits.
                std::string f = std::to_string(fraction);
                f.insert(0, static_cast<size_t>(std::max(0, digits - static_cast<int>(f.size()))), '0');
                f = (f + "000").substr(0, 3);
                msec = std::stoi(f);
            }
        }
    }
    SkipBlanks(s, i);
    // An empty word is refused here, because StartsWithText would match it anywhere and an unset
    // AM string would then turn every time into a morning one.
    auto marker = [&](const std::string& word) {
        return !word.empty() && StartsWithText(s, i, word.c_str());
    };
    if (marker(settings.TimeAMString) || marker("AM") || marker("A")) {
        size_t len = marker(settings.TimeAMString) ? settings.TimeAMString.size() : (marker("AM") ? 2 : 1);
        // With a mark the hour belongs to the 12-hour clock, so 13 AM is refused. 12 AM becomes 0,
        // and in the branch below 12 PM stays 12 while 1 PM becomes 13.
        if (hour > 12) {
            return false;
        }
        if (hour == 12) {
            hour = 0;
        }
        i += len;
    } else if (marker(settings.TimePMString) || marker("PM") || marker("P")) {
        size_t len = marker(settings.TimePMString) ? settings.TimePMString.size() : (marker("PM") ? 2 : 1);
        if (hour > 12) {
            return false;
        }
        if (hour < 12) {
            hour += 12;
        }
        i += len;
    }
    // Limiting to 65535 before the cast keeps oversized numbers invalid. An hour of 65537 would
    // otherwise wrap to 1 and be accepted.
    return TryEncodeTime(static_cast<uint16_t>(std::min(hour, 65535)),
                         static_cast<uint16_t>(std::min(minute, 65535)),
                         static_cast<uint16_t>(std::min(second, 65535)), static_cast<uint16_t>(msec), value);
}

// Takes the position by value, so the blanks are skipped only for the test and the caller's own
// position stays put.
bool AtEnd(const std::string& s, size_t i) {
    SkipBlanks(s, i);
    return i >= s.size();
}

// Joins a date part and a time of day the way TDateTime counts: before 1899 the time
// still moves forward within the day.
TDateTime Compose(TDateTime date, TDateTime time) {
    // For day -1 and 06:00 this gives -1 - 0.25 = -1.25, which DateTimeToTimeStamp splits back
    // into the same day and time. A plain sum would give -0.75, which is day 0 at 18:00.
    return date < 0 ? date - time : date + time;
}

}  // namespace

bool IsLeapYear(uint16_t year) {
    // So 2000 is a leap year and 1900 is not.
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

// The difference of two neighbouring table entries, where the thirteenth entry serves December. An
// invalid month gives 0, which no day number can satisfy.
int DaysInMonth(uint16_t year, uint16_t month) {
    if (month < 1 || month > 12) {
        return 0;
    }
    const int* before = kDaysBeforeMonth[IsLeapYear(year)];
    return before[month] - before[month - 1];
}

// Accepts the years 1 to 9999 and leaves date untouched when it returns false.
bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& date) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        return false;
    }
    // The -1 and +1 cancel, leaving DayNumber minus DateDelta: 30 December 1899 is 0 and 1 January
    // 1900 is 2.
    date = static_cast<TDateTime>(DayNumber(year, month, day) - 1 - DateDelta + 1);
    return true;
}

TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return date;
}

bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& time) {
    if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) {
        return false;
    }
    // The sum is a double, so the division keeps the fraction: 06:00 is 21600000 / 86400000 =
    // 0.25.
    time = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec) {
    TDateTime time = 0;
    if (!TryEncodeTime(hour, min, sec, msec, time)) {
        throw EConvertError("Invalid argument to time encode");
    }
    return time;
}

// Goes through the same rounding as DecodeTime, so the two agree on which day a value close to
// midnight belongs to. A value before 1 January 0001 gives 0 in all three fields.
void DecodeDate(TDateTime date, uint16_t& year, uint16_t& month, uint16_t& day) {
    Parts p = Split(date);
    year = static_cast<uint16_t>(p.year);
    month = static_cast<uint16_t>(p.month);
    day = static_cast<uint16_t>(p.day);
}

void DecodeTime(TDateTime time, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
    Parts p = Split(time);
    hour = static_cast<uint16_t>(p.hour);
    min = static_cast<uint16_t>(p.minute);
    sec = static_cast<uint16_t>(p.second);
    msec = static_cast<uint16_t>(p.msec);
}

int DayOfWeek(TDateTime date) {
    return DateTimeToTimeStamp(date).Date % 7 + 1;
}

TDateTime Date() {
    return LocalNow(true, false);
}

TDateTime Time() {
    return LocalNow(false, true);
}

TDateTime Now() {
    return LocalNow(true, true);
}

TTimeStamp DateTimeToTimeStamp(TDateTime dateTime) {
    TTimeStamp ts;
    // Whole milliseconds, ties to even as the FPU rounds; the day part counts away from
    // zero and the time is the remainder's magnitude.
    double ms = std::nearbyint(dateTime * MSecsPerDay);
    // Not-a-number, infinities and values too large for the 64-bit cast below have to be stopped
    // here, as converting them to an integer is undefined.
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e17) {
        throw EConvertError("Invalid floating point operation");
    }
    // Splitting the magnitude and giving the sign back to the days alone keeps Time from going
    // negative. For -1.25 the total is -108000000 ms, so days is 1, Time is 21600000 and Date is
    // DateDelta - 1. Values 0.25 and -0.25 both mean day 0 at 06:00.
    int64_t total = static_cast<int64_t>(ms);
    int64_t magnitude = total < 0 ? -total : total;
    int64_t days = magnitude / MSecsPerDay;
    ts.Time = static_cast<int32_t>(magnitude % MSecsPerDay);
    ts.Date = static_cast<int32_t>((total < 0 ? -days : days) + DateDelta);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& timeStamp) {
    // A timestamp needs a Date of at least 1 and a Time inside one day. The message shows the time
    // first and then the date.
    if (timeStamp.Time < 0 || timeStamp.Date <= 0 || timeStamp.Time >= MSecsPerDay) {
        throw EConvertError("'" + std::to_string(timeStamp.Time) + "." + std::to_string(timeStamp.Date) +
                            "' is not a valid timestamp");
    }
    return Compose(static_cast<TDateTime>(timeStamp.Date - DateDelta),
                   static_cast<TDateTime>(timeStamp.Time) / MSecsPerDay);
}

double TimeStampToMSecs(const TTimeStamp& timeStamp) {
    // The cast comes first so that the product is formed in double. Dates up to the year 9999 stay
    // far below 2^53 and are therefore exact.
    return static_cast<double>(timeStamp.Date) * MSecsPerDay + timeStamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
    int64_t total = static_cast<int64_t>(std::nearbyint(msecs));
    TTimeStamp ts;
    ts.Date = static_cast<int32_t>(total / MSecsPerDay);
    ts.Time = static_cast<int32_t>(total % MSecsPerDay);
    return ts;
}

// Splits the value once and passes the fields down through all nested pictures. An empty picture
// behaves like c.
std::string FormatDateTime(const std::string& picture, TDateTime dateTime, const TFormatSettings& settings) {
    std::string out;
    FormatInto(out, picture.empty() ? std::string("c") : picture, Split(dateTime), settings, 0);
    return out;
}

std::string FormatDateTime(const std::string& picture, TDateTime dateTime) {
    return FormatDateTime(picture, dateTime, FormatSettings);
}

std::string DateToStr(TDateTime date, const TFormatSettings& s) {
    return FormatDateTime("ddddd", date, s);
}
std::string TimeToStr(TDateTime time, const TFormatSettings& s) {
    return FormatDateTime("tt", time, s);
}
std::string DateTimeToStr(TDateTime dateTime, const TFormatSettings& s) {
    return FormatDateTime("c", dateTime, s);
}
std::string DateToStr(TDateTime date) {
    return DateToStr(date, FormatSettings);
}
std::string TimeToStr(TDateTime time) {
    return TimeToStr(time, FormatSettings);
}
std::string DateTimeToStr(TDateTime dateTime) {
    return DateTimeToStr(dateTime, FormatSettings);
}

bool TryStrToDate(const std::string& text, TDateTime& value, const TFormatSettings& settings) {
    size_t i = 0;
    TDateTime v = 0;
    if (!ScanDate(text, i, v, settings) || !AtEnd(text, i)) {
        return false;
    }
    value = v;
    return true;
}

bool TryStrToTime(const std::string& text, TDateTime& value, const TFormatSettings& settings) {
    size_t i = 0;
    TDateTime v = 0;
    if (!ScanTime(text, i, v, settings) || !AtEnd(text, i)) {
        return false;
    }
    value = v;
    return true;
}

bool TryStrToDateTime(const std::string& text, TDateTime& value, const TFormatSettings& settings) {
    size_t i = 0;
    TDateTime date = 0;
    TDateTime time = 0;
    // ScanDate on 12:30 finds one number and no date separator, and fails. The text is then read
    // again from its start, since i may already have moved.
    if (!ScanDate(text, i, date, settings)) {
        // A time alone is a time on day 0.
        return TryStrToTime(text, value, settings);
    }
    // A date with nothing behind it keeps time at 0, which is midnight.
    if (!AtEnd(text, i) && !ScanTime(text, i, time, settings)) {
        return false;
    }
    if (!AtEnd(text, i)) {
        return false;
    }
    value = Compose(date, time);
    return true;
}

TDateTime StrToDate(const std::string& text) {
    TDateTime v = 0;
    if (!TryStrToDate(text, v)) {
        throw EConvertError("'" + text + "' is not a valid date");
    }
    return v;
}

TDateTime StrToTime(const std::string& text) {
    TDateTime v = 0;
    if (!TryStrToTime(text, v)) {
        throw EConvertError("'" + text + "' is not a valid time");
    }
    return v;
}

TDateTime StrToDateTime(const std::string& text) {
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v)) {
        throw EConvertError("'" + text + "' is not a valid date and time");
    }
    return v;
}

}  // namespace vcl
