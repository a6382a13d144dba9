// TBcd: the record layout, text round trips up to 32 digits, overflow refusal, double,
// Currency and integer conversions, comparison and normalisation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vcl/FMTBcd.h"

using namespace vcl;

namespace {

// Checks TBcd as a packed decimal: Precision digits, two to a byte with the high nibble first, and
// one byte that joins the sign with the number of decimal places. Text is the common yardstick:
// values are parsed with StrToBcd, converted or rescaled, and read back with BcdToStr. The tests
// fix where a conversion rounds, where it returns false and where it throws, so a change to any of
// these limits shows up here.
TEST(Bcd, LayoutIsTheEighteenByteRecord) {
    TBcd b = StrToBcd("-123.45");
    EXPECT_EQ(b.Precision, 5);
    EXPECT_EQ(BcdScale(b), 2);
    EXPECT_TRUE(BcdIsNegative(b));
    EXPECT_EQ(b.SignSpecialPlaces, 0x82);
    EXPECT_EQ(b.Fraction[0], 0x12);
    EXPECT_EQ(b.Fraction[1], 0x34);
    EXPECT_EQ(b.Fraction[2], 0x50);
    EXPECT_EQ(sizeof(TBcd), 18u);
}

TEST(Bcd, ReadsRecordsWhoseTrailingNibblesAreNotDigitsOfTheValue) {
    // Packed decimals copied in as they come: the sign nibble sits past Precision.
    TBcd b;
    b.Precision = 5;
    b.SignSpecialPlaces = 0x80 | 2;
    // The digits are 1 2 3 4 5; Precision 5 ends at the high nibble of 0x5D, so the D is never
    // read as a digit.
    b.Fraction[0] = 0x12;
    b.Fraction[1] = 0x34;
    b.Fraction[2] = 0x5D;
    EXPECT_EQ(BcdToStr(b), "-123.45");
    TBcd even;  // an even precision carries a leading zero nibble
    // Seven digits 0123456 with two places read as 01234.56. The text drops the leading zero, and
    // BcdPrecision counts 6 digits although the field says 7.
    even.Precision = 7;
    even.SignSpecialPlaces = 2;
    even.Fraction[0] = 0x01;
    even.Fraction[1] = 0x23;
    even.Fraction[2] = 0x45;
    even.Fraction[3] = 0x6C;
    EXPECT_EQ(BcdToStr(even), "1234.56");
    EXPECT_EQ(BcdPrecision(even), 6);
}

TEST(Bcd, TextRoundTrips) {
    struct Case {
        const char* text;
        const char* expected;
        int precision;
        int scale;
    };
    // Zero loses its minus sign but keeps its places, and leading zeros do not count towards
    // precision. In the last row the integer digit takes one of the 32 positions, so the surplus
    // zeros are cut to leave 31 places.
    const Case cases[] = {
        {"0", "0", 1, 0},
        {"-0.00", "0.00", 2, 2},
        {"007", "7", 1, 0},
        {"1.50", "1.50", 3, 2},
        {" +42 ", "42", 2, 0},
        {".5", "0.5", 1, 1},
        {"5.", "5", 1, 0},
        {"-123.45", "-123.45", 5, 2},
        {"12345678901234567890123456789012", "12345678901234567890123456789012", 32, 0},
        {"-1234567890123456789012345678901.2", "-1234567890123456789012345678901.2", 32, 1},
        {"0.00000000000000000000000000000001", "0.00000000000000000000000000000001", 32, 32},
        {"1.000000000000000000000000000000000000", "1.0000000000000000000000000000000", 32, 31},
    };
    for (const auto& c : cases) {
        TBcd b = StrToBcd(c.text);
        EXPECT_EQ(BcdToStr(b), c.expected) << c.text;
        EXPECT_EQ(b.Precision, c.precision) << c.text;
        EXPECT_EQ(BcdScale(b), c.scale) << c.text;
        EXPECT_EQ(BcdToStr(StrToBcd(BcdToStr(b))), c.expected);
    }
}

TEST(Bcd, OverflowAndBadTextAreRefused) {
    EXPECT_THROW(StrToBcd("123456789012345678901234567890123"), EBcdOverflowException);
    // This has 33 digits as well, but the surplus one is a 3, not a zero, so it is refused rather
    // than cut.
    EXPECT_THROW(StrToBcd("1.23456789012345678901234567890123"), EBcdOverflowException);
    TBcd b;
    EXPECT_FALSE(TryStrToBcd("123456789012345678901234567890123", b));
    for (const char* bad : {"", "abc", "1.2.3", "1e5", "--1", "1 2", "-"}) {
        EXPECT_THROW(StrToBcd(bad), EBcdException) << bad;
        EXPECT_FALSE(TryStrToBcd(bad, b)) << bad;
    }
    try {
        StrToBcd("x");
    } catch (const EBcdException& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid BCD value");
    }
    TBcd broken;
    broken.Precision = 2;
    // The high nibble A is no decimal digit.
    broken.Fraction[0] = 0xA1;
    EXPECT_THROW(BcdToStr(broken), EBcdException);
    // Sixteen Fraction bytes hold 32 digits at most, so 40 is out of range.
    broken.Precision = 40;
    EXPECT_THROW(BcdToStr(broken), EBcdException);
    EXPECT_EQ(BcdToStr(NullBcd()), "0");
}

TEST(Bcd, DoubleConversions) {
    EXPECT_EQ(BcdToStr(DoubleToBcd(0.1)), "0.1");
    EXPECT_EQ(BcdToStr(DoubleToBcd(-1234.5)), "-1234.5");
    // A double is taken to 15 significant digits, which is also why 0.1 comes out without a binary
    // tail.
    EXPECT_EQ(BcdToStr(DoubleToBcd(1.0 / 3.0)), "0.333333333333333");
    EXPECT_EQ(BcdToStr(DoubleToBcd(1e20)), "100000000000000000000");
    EXPECT_EQ(BcdToStr(DoubleToBcd(1.5e-20)), "0.000000000000000000015");
    // The first digit would stand at the 40th place, beyond the 32 available, so the value becomes
    // zero; too large a value throws instead.
    EXPECT_EQ(BcdToStr(DoubleToBcd(1e-40)), "0");
    EXPECT_EQ(BcdToStr(DoubleToBcd(0)), "0");
    EXPECT_THROW(DoubleToBcd(1e33), EBcdOverflowException);
    EXPECT_DOUBLE_EQ(BcdToDouble(StrToBcd("-123.45")), -123.45);
    EXPECT_DOUBLE_EQ(BcdToDouble(StrToBcd("12345678901234567890123456789012")), 1.2345678901234568e31);
}

TEST(Bcd, CurrencyConversions) {
    TBcd b;
    Currency c = Currency::FromRaw(12345600);  // 1234.56
    ASSERT_TRUE(CurrToBCD(c, b));
    EXPECT_EQ(b.Precision, 32);
    EXPECT_EQ(BcdScale(b), 4);
    EXPECT_EQ(BcdToStr(b), "1234.5600");
    ASSERT_TRUE(CurrToBCD(c, b, 6, 2));
    EXPECT_EQ(BcdToStr(b), "1234.56");
    EXPECT_EQ(b.Precision, 6);
    // Two places out of five leave three integer digits, and 1234 needs four.
    EXPECT_FALSE(CurrToBCD(c, b, 5, 2));
    ASSERT_TRUE(CurrToBCD(Currency::FromRaw(-12355), b, 10, 2));  // -1.2355
    EXPECT_EQ(BcdToStr(b), "-1.24");
    ASSERT_TRUE(CurrToBCD(Currency::FromRaw(INT64_MIN), b));
    EXPECT_EQ(BcdToStr(b), "-922337203685477.5808");

    Currency out;
    ASSERT_TRUE(BCDToCurr(StrToBcd("1234.56789"), out));
    // Currency counts ten-thousandths: 1234.56789 is 12345678.9 of them, rounded to 12345679. The
    // next case, exactly half a unit below zero, goes to -1, so halves round away from zero.
    EXPECT_EQ(out.Raw(), 12345679);
    ASSERT_TRUE(BCDToCurr(StrToBcd("-0.00005"), out));
    EXPECT_EQ(out.Raw(), -1);
    // Times 10000 this is 9223372036854780000, just above INT64_MAX.
    EXPECT_FALSE(BCDToCurr(StrToBcd("922337203685478"), out));
    EXPECT_FALSE(BCDToCurr(StrToBcd("12345678901234567890"), out));
    EXPECT_EQ(BcdToStr(CurrencyToBcd(Currency::FromRaw(5))), "0.0005");
}

TEST(Bcd, IntegersCompareAndNormalise) {
    EXPECT_EQ(BcdToStr(IntegerToBcd(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(BcdToInt64(IntegerToBcd(INT64_MAX)), INT64_MAX);
    EXPECT_EQ(BcdToInt64(StrToBcd("-2.5")), -3);
    EXPECT_THROW(BcdToInt64(StrToBcd("9223372036854775808")), EBcdOverflowException);

    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {{"1.5", "1.50", 0}, {"-1", "0.5", -1}, {"10", "9.99", 1},   {"-2", "-1", -1},
                          {"-0", "0.000", 0}, {"0.001", "0", 1}, {"123", "0123.0", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(BcdCompare(StrToBcd(c.a), StrToBcd(c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign, which also proves that equal values with
        // different scales are equal both ways.
        EXPECT_EQ(BcdCompare(StrToBcd(c.b), StrToBcd(c.a)), -c.expected);
    }

    TBcd out;
    ASSERT_TRUE(NormalizeBcd(StrToBcd("123.456"), out, 10, 2));
    EXPECT_EQ(BcdToStr(out), "123.46");
    EXPECT_EQ(out.Precision, 10);
    // Rounding carries into a new integer digit: 9.995 becomes 10.00, whose four digits still fit
    // a precision of 5.
    ASSERT_TRUE(NormalizeBcd(StrToBcd("-9.995"), out, 5, 2));
    EXPECT_EQ(BcdToStr(out), "-10.00");
    ASSERT_TRUE(NormalizeBcd(StrToBcd("7"), out, 4, 3));
    EXPECT_EQ(BcdToStr(out), "7.000");
    TBcd untouched = StrToBcd("1");
    // 123.46 needs five digits and only four are allowed; on refusal the output keeps its earlier
    // value.
    EXPECT_FALSE(NormalizeBcd(StrToBcd("123.456"), untouched, 4, 2));
    EXPECT_EQ(BcdToStr(untouched), "1");
}

}  // namespace
