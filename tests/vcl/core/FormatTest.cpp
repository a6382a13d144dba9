// Format, FloatToStr and friends, FormatFloat and the number readers: tables of cases
// with the class library's results for the default (English) settings.
#include <gtest/gtest.h>

#include <string>

#include "vcl/SysUtils.h"
#include "vcl/Variants.h"

using namespace vcl;

namespace {

// Checks the text conversions of numbers in both directions by comparing results with exact
// strings. Most tests hold a local table of inputs and expected texts, and one loop runs the call
// and names the failing row. Failure paths are checked through the exception type and sometimes
// its message. The tests share no changed state: settings that differ from the default are built
// locally and passed as an argument, so the order of tests does not matter.
struct FloatCase {
    double value;
    const char* expected;
};

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 reads "0.3". The rows at 1e14 and
// 1e15 mark where plain digits give way to an exponent, and 0.0001 against 1e-5 does the same for
// small values. Rounding can itself cross that border: 9999999999999999 has sixteen digits, rounds
// up and becomes "1E16".
TEST(FloatToStr, GeneralFormatWithFifteenDigits) {
    const FloatCase cases[] = {
        {0.0, "0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.0001, "0.0001"},
        {1e-5, "1E-5"},
        {-1.5e-10, "-1.5E-10"},
        {1.5e300, "1.5E300"},
        {999999999999999.4, "999999999999999"},
        {9999999999999999.0, "1E16"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
    }
}

TEST(FloatToStr, IgnoresTheProcessLocaleAndFollowsTheSettings) {
    TFormatSettings german;
    // Only this object changes, so the call without a settings argument must still print a point.
    german.DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(1.5, german), "1,5");
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_DOUBLE_EQ(StrToFloat("1,5", german), 1.5);
}

TEST(FloatToStrF, Formats) {
    struct Case {
        double value;
        TFloatFormat format;
        // Counts significant digits: 1234.5 in ffExponent with 4 gives "1.235E+03".
        int precision;
        // The meaning depends on the format. For ffFixed, ffNumber and ffCurrency it is the number
        // of decimals; for ffExponent and ffGeneral it is the least number of exponent digits, so
        // 1e20 gives "1E20" with 2 and "1E020" with 3.
        int digits;
        const char* expected;
    };
    // Halves go away from zero here: 0.5 gives "1" and 2.5 gives "3". A negative value that rounds
    // to nothing loses its minus, so -0.004 with two decimals is "0.00".
    const Case cases[] = {
        {1234.5, ffExponent, 4, 2, "1.235E+03"},
        {-0.000123, ffExponent, 3, 0, "-1.23E-4"},
        {1234.567, ffFixed, 15, 2, "1234.57"},
        {0.5, ffFixed, 15, 0, "1"},
        {2.5, ffFixed, 15, 0, "3"},
        {-0.004, ffFixed, 15, 2, "0.00"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {-1234.5, ffNumber, 15, 1, "-1,234.5"},
        {1234.5, ffCurrency, 15, 2, "$1,234.50"},
        {-1234.5, ffCurrency, 15, 2, "($1,234.50)"},
        {1.0 / 3.0, ffGeneral, 4, 0, "0.3333"},
        {1e20, ffGeneral, 15, 2, "1E20"},
        {1e20, ffGeneral, 15, 3, "1E020"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected) << c.expected;
    }
}

TEST(Format, Specifiers) {
    int local = 0;
    struct Case {
        // Holds the finished text, because the argument lists differ in type and length from row
        // to row. Each Format call therefore runs while the table is built, and an exception from
        // one row ends the test before any comparison.
        std::string result;
        const char* expected;
    };
    // For integers the precision is a minimum digit count, for strings a maximum length, and for
    // %e the significant digits, so "%.3e" of -0.5 is "-5.00E-001". An explicit index also moves
    // the position for what follows: "%1:s %s" takes argument 1 and then 2, giving "b c". A star
    // takes its number from the list before the value itself. 2.675 prints as "2.67" because the
    // nearest double lies just below the half, while 2.5 is an exact half and goes up to "3".
    const Case cases[] = {
        {Format("%d", {42}), "42"},
        {Format("%5d|", {42}), "   42|"},
        {Format("%-5d|", {42}), "42   |"},
        {Format("%.5d", {42}), "00042"},
        {Format("%.4d", {-42}), "-0042"},
        {Format("%d", {int64_t{-9223372036854775807LL - 1}}), "-9223372036854775808"},
        {Format("%u", {-1}), "4294967295"},
        {Format("%x", {255}), "FF"},
        {Format("%.4x", {255}), "00FF"},
        {Format("%x", {-1}), "FFFFFFFF"},
        {Format("%s", {"abc"}), "abc"},
        {Format("%.2s", {"abc"}), "ab"},
        {Format("%5s|%-5s|", {"ab", "cd"}), "   ab|cd   |"},
        {Format("%s", {std::string("text")}), "text"},
        {Format("%s", {'c'}), "c"},
        {Format("%f", {1.0}), "1.00"},
        {Format("%.3f", {2.0 / 3.0}), "0.667"},
        {Format("%.0f", {2.5}), "3"},
        {Format("%.2f", {2.675}), "2.67"},
        {Format("%f", {1e20}), "100000000000000000000.00"},
        {Format("%e", {1234.5}), "1.23450000000000E+003"},
        {Format("%.3e", {-0.5}), "-5.00E-001"},
        {Format("%g", {0.1}), "0.1"},
        {Format("%g", {1e20}), "1E20"},
        {Format("%n", {1234567.891}), "1,234,567.89"},
        {Format("%m", {1234.5}), "$1,234.50"},
        {Format("%m", {-5.0}), "($5.00)"},
        {Format("%m", {Currency::FromRaw(12345)}), "$1.23"},
        {Format("%.4f", {Currency::FromRaw(-12345)}), "-1.2345"},
        {Format("%1:s %0:s", {"a", "b"}), "b a"},
        {Format("%1:s %s", {"a", "b", "c"}), "b c"},
        {Format("%*d|", {5, 42}), "   42|"},
        {Format("%-*d|", {4, 7}), "7   |"},
        {Format("%.*f", {1, 2.25}), "2.3"},
        {Format("100%%", {}), "100%"},
        {Format("%d%%", {5}), "5%"},
        {Format("%p", {static_cast<const void*>(nullptr)}).size() == 16 ? "ok" : "bad", "ok"},
        {Format("%s and %d", "x", 3), "x and 3"},
        {Format("%d-%s", {Variant(5), Variant("v")}), "5-v"},
        {Format("%s", {Variant(1.5)}), "1.5"},
        {Format("no specifiers"), "no specifiers"},
    };
    (void)local;
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected);
    }
}

TEST(Format, MismatchesRaiseInsteadOfReadingGarbage) {
    // Turns the outcome into a string so that one comparison covers both the throw and its
    // message. A call that returns normally yields "no exception" and fails the comparison; an
    // exception of another type is not caught here and fails the test.
    const auto invalid = [](const char* format, std::initializer_list<TVarRec> args) {
        try {
            Format(format, args);
        } catch (const EConvertError& e) {
            return std::string(e.Message());
        }
        return std::string("no exception");
    };
    // An integer is not converted for %f or %s, nor a string for %d. The message quotes the whole
    // format text, not just the bad specifier, and a missing argument has its own wording. In the
    // last case the star needs an integer width but meets "x".
    EXPECT_EQ(invalid("%d", {"abc"}), "Format '%d' invalid or incompatible with argument");
    EXPECT_EQ(invalid("%f", {1}), "Format '%f' invalid or incompatible with argument");
    EXPECT_EQ(invalid("%s", {1}), "Format '%s' invalid or incompatible with argument");
    EXPECT_EQ(invalid("%q", {1}), "Format '%q' invalid or incompatible with argument");
    EXPECT_EQ(invalid("abc %", {1}), "Format 'abc %' invalid or incompatible with argument");
    EXPECT_EQ(invalid("%d %d", {1}), "No argument for format '%d %d'");
    EXPECT_EQ(invalid("%5:d", {1}), "No argument for format '%5:d'");
    EXPECT_EQ(invalid("%*d", {"x", 1}), "Format '%*d' invalid or incompatible with argument");
}

TEST(Format, ArbitraryFormatTextsNeverCrash) {
    // The percent sign appears three times so that random texts contain more specifiers.
    const char alphabet[] = "%%%-*.:0123456789dsfxgemnpuq ";
    // A fixed seed gives the same 3000 formats on every run, so a failure can be repeated.
    uint32_t seed = 99;
    auto next = [&seed] {
        // Unsigned arithmetic wraps by definition, which this generator relies on. The result is
        // taken from bits 16 to 30 because the low bits of such a sequence repeat after short
        // periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string format;
        for (size_t k = next() % 10; k > 0; --k) {
            // One is subtracted to leave out the terminating null character; the drawn texts are
            // zero to nine characters long.
            format += alphabet[next() % (sizeof alphabet - 1)];
        }
        try {
            std::string out =
                Format(format, {3, "text", 2.5, Currency(1), static_cast<const void*>(nullptr)});
            // Random digits can form a very large width or precision, so the output must stay
            // bounded. Raising EConvertError is an equally good outcome.
            EXPECT_LT(out.size(), 2000000u);
        } catch (const EConvertError&) {
        }
    }
}

TEST(FormatFloat, Pictures) {
    struct Case {
        const char* picture;
        double value;
        const char* expected;
    };
    // In "E+30000000000000000" the 3 is literal text and the sixteen zeros after it are digit
    // places. 1.5 is therefore written as 1500000000000000 with exponent -15, and the exponent,
    // the 3 and those digits follow one another. "E-" and "e-" show a sign only for negative
    // exponents, and seven exponent zeros still give four digits, as in "1E+0003". A comma
    // anywhere in the picture turns on grouping, a second point is ignored, and 1e20 falls back to
    // the general format.
    const Case cases[] = {
        {"0.00", 1234.567, "1234.57"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", 999.5, "1,000"},
        {"#.##", 0.5, ".5"},
        {"0.###", 1.5, "1.5"},
        {"0.###", 2.0, "2"},
        {"000", 7, "007"},
        {"0", -0.4, "0"},
        {"0", -1.6, "-2"},
        {"#", 0, ""},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.0E-0", 0.000125, "1.3E-4"},
        {"#,##0.00;(#,##0.00);Zero", -1234.5, "(1,234.50)"},
        {"#,##0.00;(#,##0.00);Zero", 0, "Zero"},
        {"#,##0.00;(#,##0.00);Zero", 12, "12.00"},
        {"0.0 'kg'", 2.25, "2.3 kg"},
        {"\"#\"0", 5, "#5"},
        {"", 0.1, "0.1"},
        // Every 0 and # is a digit place, after an exponent too.
        {"E+30000000000000000", 1.5, "E-1531500000000000000"},
        {"E+30", 0, "E+030"},
        {"E+30", 7, "E+037"},
        {"0.0E+00 0", 12.34, "1.2E+01 3"},
        {"00.0E+0", 5, "50.0E-1"},
        {"0E+0000000", 1234, "1E+0003"},
        {"0.0e-00", 12345, "1.2e04"},
        {"0.0E-00", 0.000125, "1.3E-04"},
        {"0.00E+00", 0, "0.00E+00"},
        {"#.##E+0", -1, "-1E+0"},
        {"0 EUR", 5, "5 EUR"},
        // Leading zeros, separators and points.
        {"#,##0", 5, "5"},
        {"0,000", 5, "0,005"},
        {"#,##0", -1234567, "-1,234,567"},
        {"0.00,", 1234.5, "1,234.50"},
        {"#,##0.00", 1e17, "100,000,000,000,000,000.00"},
        {"0", 1e20, "1E20"},
        {".00", 0.5, ".50"},
        {".00", 12.5, "12.50"},
        {".0000", 0.0001, ".0001"},
        {"#.00", 0.004, ".00"},
        {"0.0.0", 1.25, "1.25"},
        {"0.00", -0.005, "-0.01"},
        // Sections: a value that rounds to zero takes the zero section; an empty
        // section gives way to the first.
        {"0.00;(0.00)", -0.001, "0.00"},
        {"0.00;(0.00);'nil'", 0.001, "nil"},
        {"0;;Zero", -5, "-5"},
        {"0;-0;", 0, "0"},
        {"'a;b'0", 3, "a;b3"},
        {"0'abc", 5, "5abc"},
        {"x", 5, "x"},  // no digit place, no digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat(c.picture, c.value), c.expected) << c.picture << " " << c.value;
    }
}

TEST(FormatFloat, UsesTheSettingsSeparators) {
    // A copy, so the shared settings keep their values for the other tests. The comma and point in
    // a picture are roles: the output takes the actual characters from the settings, here swapped.
    TFormatSettings s = FormatSettings;
    s.DecimalSeparator = ',';
    s.ThousandSeparator = '.';
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.891, s), "1.234.567,89");
    EXPECT_EQ(FormatFloat("0.0E+00", 1234.5, s), "1,2E+03");
}

TEST(FormatCurr, Pictures) {
    struct Case {
        const char* picture;
        // The amount in ten-thousandths, so 12345 stands for 1.2345. Integers let the table state
        // amounts with more digits than a double holds.
        int64_t raw;
        const char* expected;
    };
    // The second row has eighteen digits and must come out exact, down to the rounding of .7580 to
    // .76. The raw value 4999 is 0.4999, which the picture "0" rounds to zero, so the third
    // section is chosen.
    const Case cases[] = {
        {"0.0000", 12345, "1.2345"},
        {"#,##0.00;(#,##0.00)", -922337203685477580, "(92,233,720,368,547.76)"},
        {"0.00E+00", 12345, "1.23E+00"},
        {"0;-0;'zero'", 4999, "zero"},
        {"E+30000000000000000", 15000, "E-1531500000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatCurr(c.picture, Currency::FromRaw(c.raw)), c.expected) << c.picture << " " << c.raw;
    }
}

TEST(StrToFloat, ReadsDecimalPointTextOnly) {
    EXPECT_DOUBLE_EQ(StrToFloat("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat(" -2.5e3 "), -2500);
    EXPECT_DOUBLE_EQ(StrToFloat("+.5"), 0.5);
    // Besides malformed text, the names of infinity and not-a-number are refused, and so is 1e999,
    // which is beyond the range of a double.
    for (const char* bad : {"", "1,5", "abc", "1.5x", "inf", "nan", "1e999", "--1"}) {
        EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
    }
    try {
        StrToFloat("x1");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
    }
    EXPECT_DOUBLE_EQ(StrToFloatDef("bad", 7.5), 7.5);
}

TEST(IntegerText, ConversionsBothWays) {
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The second argument is only a minimum width; a negative number shows all 64 bits.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(StrToInt("$FF"), 255);
    EXPECT_EQ(StrToInt("0x10"), 16);
    EXPECT_EQ(StrToInt(" 12"), 12);
    EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    // Leading blanks are accepted but trailing ones are not, unlike in StrToFloat. 2147483648 is
    // one above the 32-bit maximum and must raise instead of wrapping.
    for (const char* bad : {"12 ", "", "-", "2147483648", "1.5", "abc"}) {
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
    }
    try {
        StrToInt("abc");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    // One above the 64-bit maximum counts as unreadable, so the default is returned.
    EXPECT_EQ(StrToInt64Def("9223372036854775808", -1), -1);
}

TEST(CurrencyType, ArithmeticIsExactAndRoundsHalfToEven) {
    EXPECT_EQ(Currency(1.5).Raw(), 15000);
    EXPECT_EQ(Currency(0.00005).Raw(), 0);  // 0.5 of the last unit: to even
    EXPECT_EQ(Currency(0.00025).Raw(), 2);  // 2.5 units: to even
    EXPECT_EQ((Currency(1.5) * Currency(2.25)).Raw(), 33750);
    // Quotients are rounded to four decimals: 1/3 is 3333.3 units and becomes 3333, while 2/3 is
    // 6666.7 and becomes 6667.
    EXPECT_EQ((Currency(1) / Currency(3)).Raw(), 3333);
    EXPECT_EQ((Currency(2) / Currency(3)).Raw(), 6667);
    EXPECT_EQ((Currency(10) - Currency(0.0001)).Raw(), 99999);
    EXPECT_TRUE(Currency(1) < Currency(1.0001));
    EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
    EXPECT_THROW(Currency::FromRaw(INT64_MAX) + Currency(1), EOverflow);
    EXPECT_THROW(Currency(1e15) * Currency(1e15), EOverflow);
    EXPECT_THROW(Currency(1e300), EOverflow);
}

TEST(CurrencyType, Text) {
    EXPECT_EQ(CurrToStr(Currency(1234.5)), "1234.5");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-1)), "-0.0001");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(INT64_MAX)), "922337203685477.5807");
    EXPECT_EQ(CurrToStr(Currency(0)), "0");
    EXPECT_EQ(CurrToStrF(Currency(1234.5), ffCurrency, 2), "$1,234.50");
    EXPECT_EQ(StrToCurr("12.34567").Raw(), 123457);
    // The lowest amount has nineteen digits, more than a double can carry, so reading it exactly
    // rules out a detour through floating point.
    EXPECT_EQ(StrToCurr("-922337203685477.5808").Raw(), INT64_MIN);
    EXPECT_EQ(StrToCurr("1e3").Raw(), 10000000);
    EXPECT_THROW(StrToCurr("abc"), EConvertError);
    EXPECT_THROW(StrToCurr("922337203685478"), EConvertError);
    // 1234.565 is an exact half at two decimals and goes up to .57. Rounding to even, as the
    // constructor does, would give .56, so formatting follows a different rule.
    EXPECT_EQ(FormatCurr("#,##0.00", Currency::FromRaw(12345650)), "1,234.57");
}

}  // namespace
