// Dates and times: encode/decode round trips, leap years, milliseconds and their
// rounding, dates before 1899, TTimeStamp conversions and the text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// Checks the conversions between calendar dates, times of day, serial numbers, time stamps and
// text. A serial number counts days from 30 December 1899 in its whole part and the time of day in
// its fraction. Most tests take a value there and back and compare the ends, with fixed tables for
// the boundaries and for refused input. Whole days are compared exactly because a double holds
// them exactly, while several results that involve a time fraction are allowed a small tolerance.
struct Ymd {
    uint16_t y, m, d;
    double serial;
};

TEST(Dates, EncodeGivesTheSerialNumberAndDecodeReturnsTheDate) {
    // The serials can be checked by counting: 1 January 1900 is 2, and 31 days of January plus 28
    // of February bring 1 March to 61, which leaves no room for a 29 February 1900.
    const Ymd cases[] = {
        {1899, 12, 30, 0},    {1899, 12, 29, -1},      {1900, 1, 1, 2},       {1900, 3, 1, 61},
        {2000, 2, 29, 36585}, {2000, 3, 1, 36586},     {2024, 2, 29, 45351},  {1600, 2, 29, -109512},
        {1, 1, 1, -693593},   {9999, 12, 31, 2958465}, {1752, 9, 14, -53797},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        uint16_t y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(Dates, EveryDayOfFourCenturiesRoundTrips) {
    // Covers 1900 (not leap), 2000 (leap) and every month end.
    TDateTime start = EncodeDate(1800, 1, 1);
    TDateTime end = EncodeDate(2200, 12, 31);
    // The day before the start, so the first pass is tested by the same rule as the rest; 1
    // January 1800 must follow it through the new-year branch.
    uint16_t py = 1799, pm = 12, pd = 31;
    // Adding 1 to a whole number of this size is exact in a double, so the loop gathers no
    // rounding error over the 401 years.
    for (TDateTime t = start; t <= end; t += 1) {
        uint16_t y, m, d;
        DecodeDate(t, y, m, d);
        // A day may follow its predecessor in three ways: next day of the same month, first of the
        // next month after a full month, or 1 January after 31 December. A skipped or repeated day
        // fits none of them.
        bool next = (y == py && m == pm && d == pd + 1) ||
                    (y == py && m == pm + 1 && d == 1 && pd == DaysInMonth(py, pm)) ||
                    (y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31);
        ASSERT_TRUE(next) << y << "-" << m << "-" << d;
        ASSERT_EQ(EncodeDate(y, m, d), t);
        py = y;
        pm = m;
        pd = d;
    }
}

TEST(Dates, InvalidDatesAreRefused) {
    struct Bad {
        uint16_t y, m, d;
    };
    for (const auto& b : {Bad{1900, 2, 29}, Bad{2023, 2, 29}, Bad{2024, 4, 31}, Bad{2024, 13, 1},
                          Bad{2024, 0, 1}, Bad{2024, 1, 0}, Bad{0, 1, 1}, Bad{10000, 1, 1}}) {
        // An arbitrary value that must survive, which shows that a failed attempt does not write
        // its output.
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, out));
        EXPECT_EQ(out, 123);
        try {
            EncodeDate(b.y, b.m, b.d);
            ADD_FAILURE() << b.y << "-" << b.m << "-" << b.d;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    // Each call is one past the largest value of its field: 23 hours, 59 minutes and 999
    // milliseconds are the last that fit.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(Dates, LeapYearsAndWeekdays) {
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    // Days of the week are numbered from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);    // Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);  // Sunday, a negative serial
}

TEST(Times, EveryMillisecondStepRoundTrips) {
    // A step of 997 changes the millisecond part on each pass and keeps the loop to about 86,660
    // passes instead of 86.4 million.
    for (int ms = 0; ms < MSecsPerDay; ms += 997) {
        uint16_t h = static_cast<uint16_t>(ms / 3600000), n = static_cast<uint16_t>(ms / 60000 % 60),
                 s = static_cast<uint16_t>(ms / 1000 % 60), z = static_cast<uint16_t>(ms % 1000);
        // The date is added on purpose: the days take up bits of the double, so the time fraction
        // is left with fewer than it has alone.
        TDateTime t = EncodeDate(2001, 2, 3) + EncodeTime(h, n, s, z);
        uint16_t h2, n2, s2, z2;
        DecodeTime(t, h2, n2, s2, z2);
        // Joining the four parts again catches an error in any of them, including a carry lost
        // between two fields.
        ASSERT_EQ(h2 * 3600000 + n2 * 60000 + s2 * 1000 + z2, ms);
        ASSERT_EQ(DateTimeToTimeStamp(t).Time, ms);
    }
}

TEST(Times, DecodingRoundsToTheNearestMillisecondConsistently) {
    uint16_t h, n, s, z;
    // 45296789 ms is 12 h (43200000) plus 34 min (2040000) plus 56 s (56000) plus 789 ms.
    DecodeTime(45296789.0 / MSecsPerDay, h, n, s, z);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(n, 34);
    EXPECT_EQ(s, 56);
    EXPECT_EQ(z, 789);

    // 23:59:59.9996 is the next day at 00:00:00.000, for the date as well as the time.
    TDateTime almost = EncodeDate(2023, 12, 31) + (MSecsPerDay - 0.4) / MSecsPerDay;
    DecodeTime(almost, h, n, s, z);
    // The parts are unsigned, so this sum is zero only when all four are.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 0);
    uint16_t y, m, d;
    DecodeDate(almost, y, m, d);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
}

TEST(Times, NegativeSerialsKeepTheTimeOfDay) {
    // -1.25: 29 December 1899, 06:00.
    uint16_t y, m, d, h, n, s, z;
    // The whole part counts days backwards, but the fraction still counts forward from midnight:
    // -1.25 is day -1 plus a quarter of a day, not a quarter of a day before it.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
    TTimeStamp ts = DateTimeToTimeStamp(-1.25);
    EXPECT_EQ(ts.Date, DateDelta - 1);
    EXPECT_EQ(ts.Time, 6 * 3600000);
    EXPECT_EQ(TimeStampToDateTime(ts), -1.25);
    // The date's own serial is negative, so subtracting 0.75 moves the clock forward to 18:00 on
    // the same day rather than back into 3 July.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", EncodeDate(1850, 7, 4) - 0.75), "1850-07-04 18:00");
}

TEST(TimeStamps, Conversions) {
    TTimeStamp zero = DateTimeToTimeStamp(0);
    EXPECT_EQ(zero.Date, DateDelta);
    EXPECT_EQ(zero.Time, 0);
    // Time stamps number their days from 1 January of year 1. That date has the serial -693593, so
    // DateDelta is 693594.
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);

    TDateTime t = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 999);
    TTimeStamp ts = DateTimeToTimeStamp(t);
    // One second and one millisecond short of midnight: 86400000 - 1001.
    EXPECT_EQ(ts.Time, 86398999);
    EXPECT_NEAR(TimeStampToDateTime(ts), t, 1e-9);
    double ms = TimeStampToMSecs(ts);
    // Exact comparison is sound here: the total is near 6.3e13, far below the 2^53 up to which a
    // double holds every integer.
    EXPECT_EQ(ms, static_cast<double>(ts.Date) * 86400000.0 + 86398999.0);
    TTimeStamp back = MSecsToTimeStamp(ms);
    EXPECT_EQ(back.Date, ts.Date);
    EXPECT_EQ(back.Time, ts.Time);
    // The initializer gives Time first and Date second, so this is midnight of day 1, one full day
    // of milliseconds by the sum above.
    EXPECT_EQ(TimeStampToMSecs(TTimeStamp{0, 1}), 86400000.0);

    try {
        // A negative time is refused, and the message joins the two values with a dot, the time
        // first.
        TimeStampToDateTime(TTimeStamp{-1, 5});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'-1.5' is not a valid timestamp");
    }
    // Day 0 is refused even though its time is valid; 1 is the lowest day that converts.
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
}

TEST(DateText, FormatDateTimePictures) {
    TDateTime t = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 7);
    struct Case {
        const char* picture;
        const char* expected;
    };
    // The repeat count of a letter sets the width, so zzz gives 007 and z gives 7. Quoted text is
    // copied as it stands, and an am/pm marker switches the hour to the 12-hour clock.
    const Case cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-02-29 13:05:09.007"},
        {"d/m/yy", "29/2/24"},
        {"dddd, mmmm d, yyyy", "Thursday, February 29, 2024"},
        {"ddd mmm", "Thu Feb"},
        {"h:nn am/pm", "1:05 pm"},
        {"h:nn AM/PM", "1:05 PM"},
        {"hh:mm", "13:05"},  // m after h is minutes
        {"h:n:s a/p", "1:5:9 p"},
        {"h ampm", "1 PM"},
        {"'at' hh\"h\"", "at 13h"},
        {"c", "2/29/2024 1:05:09 PM"},
        {"ddddd", "2/29/2024"},
        {"t", "1:05 PM"},
        {"tt", "1:05:09 PM"},
        {"z", "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(c.picture, t), c.expected) << c.picture;
    }
    EXPECT_EQ(DateToStr(t), "2/29/2024");
    EXPECT_EQ(TimeToStr(t), "1:05:09 PM");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 29)), "2/29/2024");  // midnight: no time
    // On the 12-hour clock the hour after midnight is written as 12, not 0.
    EXPECT_EQ(FormatDateTime("hh:nn am/pm", EncodeTime(0, 30, 0, 0)), "12:30 am");
}

TEST(DateText, ReadingDatesAndTimes) {
    EXPECT_EQ(StrToDate("2/29/2024"), EncodeDate(2024, 2, 29));
    EXPECT_EQ(StrToDate(" 12/31/1899 "), EncodeDate(1899, 12, 31));
    EXPECT_NEAR(StrToTime("13:05"), EncodeTime(13, 5, 0, 0), 1e-12);
    EXPECT_NEAR(StrToTime("1:05:09 PM"), EncodeTime(13, 5, 9, 0), 1e-12);
    // The reverse of that rule: 12 AM reads as hour 0.
    EXPECT_NEAR(StrToTime("12:00:00 AM"), 0, 1e-12);
    EXPECT_NEAR(StrToTime("10:11:12.5"), EncodeTime(10, 11, 12, 500), 1e-12);
    EXPECT_NEAR(StrToDateTime("2/29/2024 1:05:09 PM"), EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 0),
                1e-9);
    // Reading follows the same rule for negative serials: day -1 with 06:00 gives -1.25, not
    // -0.75.
    EXPECT_NEAR(StrToDateTime("12/29/1899 06:00"), -1.25, 1e-12);

    TFormatSettings european;
    // The settings are passed as an argument, so this order and separator hold for one call and
    // the defaults used elsewhere stay as they are.
    european.ShortDateFormat = "dd.mm.yyyy";
    european.DateSeparator = '.';
    TDateTime v = 0;
    EXPECT_TRUE(TryStrToDate("29.02.2024", v, european));
    EXPECT_EQ(v, EncodeDate(2024, 2, 29));

    // In turn: month 13, 30 February, no number at all, empty text, a field too many, and a
    // character left over after a valid date.
    for (const char* bad : {"13/1/2024", "2/30/2024", "x", "", "1/2/3/4", "2/29/2024x"}) {
        EXPECT_THROW(StrToDate(bad), EConvertError) << bad;
    }
    try {
        StrToDate("x");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid date");
    }
    EXPECT_THROW(StrToTime("25:00"), EConvertError);
    // An hour of 13 is valid alone, as 13:05 above shows, but not together with a PM marker.
    EXPECT_THROW(StrToTime("13:00 PM"), EConvertError);
    EXPECT_THROW(StrToDateTime("2/29/2024 nonsense"), EConvertError);
}

TEST(DateText, NowIsTodayPlusTheTime) {
    TDateTime now = Now();
    TDateTime today = Date();
    EXPECT_GE(now, today);
    EXPECT_LT(now, today + 1.01);  // a midnight between the calls is possible
    EXPECT_GE(Time(), 0);
    // The time alone is a fraction of a day, so it stays below 1.
    EXPECT_LT(Time(), 1);
}

}  // namespace
