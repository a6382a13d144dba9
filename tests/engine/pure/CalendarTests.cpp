// Day numbers of the record layer against known calendar dates.
#include <gtest/gtest.h>

#include "EngineCalendar.h"

namespace dorvane {
namespace {

// Checks the conversion between calendar dates and day numbers, in which 1 January of year 1 is
// day 1 and 31 December 9999 is day 3652059. A table of fixed pairs ties both directions to
// absolute values, a walk through the range shows that the two directions agree, and the last test
// takes values just outside what is valid.
TEST(EngineCalendar, KnownDayNumbersBothWays) {
    struct Case {
        int year, month, day;
        int32_t dayNumber;
    };
    const Case cases[] = {
        {1, 1, 1, 1},
        {1, 12, 31, 365},
        {1899, 12, 30, 693594},  // the class library's date-time
                                 // zero
        {1900, 3, 1, 693655},
        {2000, 2, 29, 730179},
        {2000, 3, 1, 730180},
        {9999, 12, 31, 3652059},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DayNumberFromDate(c.year, c.month, c.day), c.dayNumber) << c.year << "-" << c.month;
        int y = 0, m = 0, d = 0;
        ASSERT_TRUE(DateFromDayNumber(c.dayNumber, y, m, d));
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

TEST(EngineCalendar, EveryDayRoundTrips) {
    // Steps of seven from 1 end at 3652055, so the last valid day is checked by the table above.
    for (int32_t n = 1; n <= 3652059; n += 7) {
        int y = 0, m = 0, d = 0;
        ASSERT_TRUE(DateFromDayNumber(n, y, m, d));
        ASSERT_TRUE(IsValidCalendarDate(y, m, d));
        ASSERT_EQ(DayNumberFromDate(y, m, d), n);
    }
}

TEST(EngineCalendar, InvalidValues) {
    int y = 0, m = 0, d = 0;
    EXPECT_FALSE(DateFromDayNumber(0, y, m, d));
    EXPECT_FALSE(DateFromDayNumber(3652060, y, m, d));
    EXPECT_FALSE(IsValidCalendarDate(1900, 2, 29));
    EXPECT_TRUE(IsValidCalendarDate(2000, 2, 29));
    EXPECT_FALSE(IsValidCalendarDate(0, 1, 1));
    EXPECT_FALSE(IsValidCalendarDate(2020, 13, 1));
    EXPECT_FALSE(IsValidTimeOfDay(24, 0, 0));
    // 13 * 3600 + 45 * 60 + 30 = 49530 seconds, times 1000.
    EXPECT_EQ(MillisecondsFromTime(13, 45, 30), 49'530'000);
}

}  // namespace
}  // namespace dorvane
