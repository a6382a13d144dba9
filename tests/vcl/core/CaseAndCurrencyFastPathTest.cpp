// The quick paths of AnsiCompareText (ASCII texts) and BCDToCurr (values of
// at most four places) give what the general paths give.
#include <gtest/gtest.h>

#include "vcl/FMTBcd.h"
#include "vcl/SysUtils.h"

namespace vcl {
namespace {

// Pins the results of AnsiCompareText and BCDToCurr at the edges where a shortcut could differ
// from the full computation. Text comparisons are checked against the sign of comparing the
// AnsiUpperCase forms, and currency values against exact raw counts of ten-thousandths, including
// both ends of int64.
TEST(CaseAndCurrencyFastPath, AnsiCompareTextOrdersAsTheUpperCaseTexts) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Folding to upper case matters for characters between Z and a: '_' sorts after 'B' but before
    // 'b', so a_b against aB gives 1, where lower case would give -1.
    const Case cases[] = {
        {"abc", "ABC", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1}, {"ab", "abc", -1}, {"ABC", "ab", 1},
        {"", "", 0},       {"", "a", -1},      {"id_1", "ID", 1}, {"a_b", "aB", 1},  {"Zoë", "ZOË", 0},
        {"zoë", "zoe", 1}, {"ab", "abé", -1},  {"abé", "ab", 1},  {"[x", "ax", 1},   {"straße", "STRASSE", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const int general = AnsiUpperCase(c.a).compare(AnsiUpperCase(c.b));
        const int generalSign = general < 0 ? -1 : general > 0 ? 1 : 0;
        EXPECT_EQ(AnsiCompareText(c.a, c.b), generalSign);
        // For this word only agreement with AnsiUpperCase is required, not the table's value.
        if (std::string(c.a) != "straße") {
            EXPECT_EQ(AnsiCompareText(c.a, c.b), c.expected);
        }
    }
}

TEST(CaseAndCurrencyFastPath, BcdToCurrencyKeepsEveryDigitUpToFourPlaces) {
    struct Case {
        const char* text;
        bool fits;
        int64_t raw;
    };
    // Digit count alone cannot decide: eighteen nines fit, nineteen exceed INT64_MAX, yet
    // 922337203685477.5807 also has nineteen digits and fits. Its neighbour ending in 5808 fits
    // only when negative.
    const Case cases[] = {
        {"0", true, 0},
        {"12345678.91", true, 123456789100},
        {"-98.76", true, -987600},
        {"-0.0001", true, -1},
        {"999999999999999.9999", false, 0},
        {"99999999999999.9999", true, 999999999999999999LL},
        {"1000000000000000", false, 0},
        {"922337203685477.5807", true, INT64_MAX},
        {"-922337203685477.5808", true, INT64_MIN},
        {"922337203685477.5808", false, 0},
        {"7", true, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Currency value;
        const bool fits = BCDToCurr(StrToBcd(c.text), value);
        EXPECT_EQ(fits, c.fits);
        if (c.fits) {
            EXPECT_EQ(value.Raw(), c.raw);
        }
    }
}

// A 32-digit record (as the engine hands decimals over) keeps its value.
TEST(CaseAndCurrencyFastPath, ThirtyTwoDigitRecordsComeBackWhole) {
    // Small values are mostly leading zeros here: 12345678 fills 8 of the 32 digits, and the other
    // 24 must not count as overflow.
    for (int64_t raw : {int64_t{0}, int64_t{12345678}, int64_t{-987600}, INT64_MAX, INT64_MIN + 1}) {
        SCOPED_TRACE(raw);
        TBcd bcd;
        ASSERT_TRUE(CurrToBCD(Currency::FromRaw(raw), bcd, 32, 4));
        EXPECT_EQ(bcd.Precision, 32);
        Currency back;
        ASSERT_TRUE(BCDToCurr(bcd, back));
        EXPECT_EQ(back.Raw(), raw);
    }
}

}  // namespace
}  // namespace vcl
