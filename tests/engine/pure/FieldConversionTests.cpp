// One value between its native form in a work record slot and its logical
// form, field by field, for every native type the record layer handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ASAField.h"
#include "EngineErrors.h"
#include "RecordLayout.h"
#include "vcl/SysUtils.h"

namespace dorvane {
namespace {

// A field of one native type over a private slot (flag byte + value).
struct TestField {
    TASAFields fields{nullptr};
    TASAField* field;
    std::vector<uint8_t> slot;

    // For a decimal, nativeSize is the precision and dataSize the number of packed bytes, so the
    // two differ. For the other types used here they are equal. The scale reaches the field
    // through iUnits2 of the descriptor.
    TestField(uint16_t nativeType, uint16_t nativeSize, uint16_t dataSize, int16_t scale = 0) {
        FLDDesc desc{};
        std::strcpy(desc.szName, "F");
        desc.iUnits2 = scale;
        field = fields.Add(desc, 1, nativeType, nativeSize);
        field->SetDataSize(dataSize);
        // A data size of 5 gives 14 bytes: the flag, five for the value, and the guard in 6 to 13.
        // The flag also starts as 0xEE, so a test that reads a slot it has not written through
        // AdjustLogicalField must set the flag first.
        slot.assign(1u + dataSize + 8, 0xEE);  // guard bytes behind the slot
    }
    uint8_t* Value() { return slot.data() + 1; }
    // Bytes behind the slot that no write may touch.
    bool GuardIntact() const {
        for (size_t i = 1u + field->DataSize(); i < slot.size(); ++i) {
            if (slot[i] != 0xEE) {
                return false;
            }
        }
        return true;
    }
};

// Builds a BCD from digits packed two to a byte. With alignRight they end at byte 15, so three
// bytes go to 13 to 15 and leading zeros fill the rest; otherwise they start at byte 0. At most 16
// bytes of digits may be passed, or the start would wrap below zero.
vcl::TBcd Bcd(uint8_t precision, uint8_t places, bool negative, std::vector<uint8_t> digits,
              bool alignRight) {
    vcl::TBcd bcd{};
    bcd.Precision = precision;
    // The top bit is the sign and the low bits are the decimal places, so two places and negative
    // give 0x82.
    bcd.SignSpecialPlaces = static_cast<uint8_t>(places | (negative ? 0x80 : 0));
    const size_t start = alignRight ? 16 - digits.size() : 0;
    std::memcpy(bcd.Fraction + start, digits.data(), digits.size());
    return bcd;
}

TEST(FieldConversion, NativeDecimalsReadAsBcd) {
    struct Case {
        int precision, scale;
        std::vector<uint8_t> packed;
        uint8_t bcdPrecision, signPlaces;
    };
    // Packed decimals hold two digits to a byte, with the sign in the last nibble: C is positive,
    // D negative. Digits and sign must fill whole bytes, so an even precision gains a leading
    // zero, and 6 reads back as 7 and 10 as 11.
    const Case cases[] = {
        {5, 2, {0x12, 0x34, 0x5D}, 5, 0x82},        // -123.45
        {6, 2, {0x01, 0x23, 0x45, 0x6C}, 7, 0x02},  // 1234.56, leading zero counted
        {10, 0, {0x00, 0x00, 0x00, 0x00, 0x04, 0x2C}, 11, 0x00},
    };
    for (const Case& c : cases) {
        // Half the precision plus one is the packed length: 5 takes 3 bytes, 6 takes 4 and 10
        // takes 6.
        TestField f(DT_DECIMAL, static_cast<uint16_t>(c.precision),
                    static_cast<uint16_t>(c.precision / 2 + 1), static_cast<int16_t>(c.scale));
        f.slot[0] = 1;
        std::memcpy(f.Value(), c.packed.data(), c.packed.size());
        vcl::TBcd bcd{};
        // Starts at a value that is neither blank nor present, so the 0 expected below must have
        // been written by the call.
        int32_t blank = 7;
        EXPECT_EQ(AdjustNativeField(f.field, f.slot.data(), &bcd, blank), 0);
        EXPECT_EQ(blank, 0);
        EXPECT_EQ(bcd.Precision, c.bcdPrecision);
        EXPECT_EQ(bcd.SignSpecialPlaces, c.signPlaces);
        // The packed bytes arrive in the fraction unchanged, sign nibble included. Precision does
        // not count that nibble.
        EXPECT_EQ(std::memcmp(bcd.Fraction, c.packed.data(), c.packed.size()), 0);
    }
}

TEST(FieldConversion, BcdWrittenAsPackedDecimal) {
    struct Case {
        const char* what;
        int precision, scale;
        vcl::TBcd bcd;
        std::vector<uint8_t> packed;
    };
    // Digits are shifted or rounded to the column's scale. 1.5 with one place becomes 150
    // hundredths, packed as 00 00 15 0C. 1.005 is 100.5 hundredths and rounds up to 101, packed as
    // 00 10 1C. A zero loses its minus sign.
    const Case cases[] = {
        // The components' form: precision 32, digits ending in the last nibble.
        {"1234.56 into (6,2)", 6, 2, Bcd(32, 2, false, {0x12, 0x34, 0x56}, true), {0x01, 0x23, 0x45, 0x6C}},
        {"-123.45 into (5,2)", 5, 2, Bcd(32, 2, true, {0x01, 0x23, 0x45}, true), {0x12, 0x34, 0x5D}},
        // A BCD read from the column writes back unchanged.
        {"read form of -123.45", 5, 2, Bcd(5, 2, true, {0x12, 0x34, 0x5D}, false), {0x12, 0x34, 0x5D}},
        {"read form of 1234.56",
         6,
         2,
         Bcd(7, 2, false, {0x01, 0x23, 0x45, 0x6C}, false),
         {0x01, 0x23, 0x45, 0x6C}},
        // Places other than the column's scale are aligned on the point.
        {"1.5 with 1 place into (6,2)", 6, 2, Bcd(2, 1, false, {0x15}, false), {0x00, 0x00, 0x15, 0x0C}},
        {"1.005 rounds to 1.01", 4, 2, Bcd(4, 3, false, {0x10, 0x05}, false), {0x00, 0x10, 0x1C}},
        {"-0.00 is written positive", 4, 2, Bcd(3, 2, true, {0x00, 0x00}, false), {0x00, 0x00, 0x0C}},
    };
    for (const Case& c : cases) {
        TestField f(DT_DECIMAL, static_cast<uint16_t>(c.precision),
                    static_cast<uint16_t>(c.precision / 2 + 1), static_cast<int16_t>(c.scale));
        EXPECT_EQ(AdjustLogicalField(f.field, &c.bcd, f.slot.data()), 0) << c.what;
        // The constructor left 0xEE here, so 1 shows that the write marked the value as present.
        EXPECT_EQ(f.slot[0], 1) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(f.Value(), f.Value() + c.packed.size()), c.packed) << c.what;
        EXPECT_TRUE(f.GuardIntact()) << c.what;
    }
}

TEST(FieldConversion, DecimalTooLargeForItsColumnIsRefused) {
    // Precision 6 with scale 2 leaves four digits before the point, and this value needs six.
    // Digits lost there would change the number, so the write throws instead of cutting as texts
    // do.
    TestField f(DT_DECIMAL, 6, 4, 2);
    const vcl::TBcd bcd = Bcd(32, 2, false, {0x12, 0x34, 0x56, 0x78}, true);  // 123456.78
    try {
        AdjustLogicalField(f.field, &bcd, f.slot.data());
        FAIL() << "no error";
    } catch (const EASAException& e) {
        EXPECT_EQ(e.ErrorCode(), kEngineTextError);
        EXPECT_NE(e.GetNativeErrorMsg().find("F"), std::string::npos);
    }
    EXPECT_TRUE(f.GuardIntact());
}

TEST(FieldConversion, TextsBothWays) {
    {
        // A fixed-length text is padded with blanks to its full size when written, and the padding
        // is removed again when read.
        TestField f(DT_FIXCHAR, 5, 5);
        EXPECT_EQ(AdjustLogicalField(f.field, "ab", f.slot.data()), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f.Value()), 5), "ab   ");
        EXPECT_TRUE(f.GuardIntact());
        char text[6] = {};
        int32_t blank = 0;
        EXPECT_EQ(AdjustNativeField(f.field, f.slot.data(), text, blank), 0);
        EXPECT_STREQ(text, "ab");
    }
    {
        // The size of 11 includes the terminator, so fifteen letters are cut to ten and the guard
        // stays untouched.
        TestField f(DT_STRING, 11, 11);
        AdjustLogicalField(f.field, "abcdefghijklmno", f.slot.data());
        EXPECT_TRUE(f.GuardIntact());
        char text[32] = {};
        int32_t blank = 0;
        AdjustNativeField(f.field, f.slot.data(), text, blank);
        EXPECT_STREQ(text, "abcdefghij");  // a string column of length 11 keeps 10
    }
}

TEST(FieldConversion, NumbersBothWays) {
    {
        TestField f(DT_INT | DT_NULLS_ALLOWED, 4, 4);
        const int32_t in = -123456;
        AdjustLogicalField(f.field, &in, f.slot.data());
        EXPECT_EQ(f.field->NativeType(), DT_INT);  // the nulls bit goes for good
        int32_t out = 0;
        int32_t blank = 0;
        AdjustNativeField(f.field, f.slot.data(), &out, blank);
        EXPECT_EQ(out, in);
    }
    {
        TestField f(DT_SMALLINT, 2, 2);
        const int16_t in = -32000;
        AdjustLogicalField(f.field, &in, f.slot.data());
        int16_t out = 0;
        int32_t blank = 0;
        AdjustNativeField(f.field, f.slot.data(), &out, blank);
        EXPECT_EQ(out, in);
        EXPECT_TRUE(f.GuardIntact());
    }
    {
        TestField f(DT_BIT, 1, 1);
        // The native bit is one byte but its logical form is a 16-bit value.
        const uint16_t in = 1;
        AdjustLogicalField(f.field, &in, f.slot.data());
        // Starts with all bits set, so a read that wrote only one of the two bytes would not give
        // 1.
        uint16_t out = 0xFFFF;
        int32_t blank = 0;
        AdjustNativeField(f.field, f.slot.data(), &out, blank);
        EXPECT_EQ(out, 1);
    }
    {
        // The native value has 4 bytes and the logical one is an 8-byte double. 1.5 is exact in
        // both, so it can be compared for equality, and the guard shows that only the narrow form
        // was written.
        TestField f(DT_FLOAT, 4, 4);
        const double in = 1.5;
        AdjustLogicalField(f.field, &in, f.slot.data());
        double out = 0;
        int32_t blank = 0;
        AdjustNativeField(f.field, f.slot.data(), &out, blank);
        EXPECT_EQ(out, 1.5);
        EXPECT_TRUE(f.GuardIntact());
    }
    {
        TestField f(DT_DOUBLE, 8, 8);
        // One third has no exact binary form, so equality fails if the value passes through a
        // narrower type on the way.
        const double in = 1.0 / 3.0;
        AdjustLogicalField(f.field, &in, f.slot.data());
        double out = 0;
        int32_t blank = 0;
        AdjustNativeField(f.field, f.slot.data(), &out, blank);
        EXPECT_EQ(out, in);
    }
}

TEST(FieldConversion, DatesAndTimesAsDayNumbersAndMilliseconds) {
    struct Case {
        uint16_t type;
        SQLDATETIME native;
        double logical;  // day number, milliseconds, or timestamp milliseconds
    };
    SQLDATETIME firstDay;
    // The structures are later compared byte by byte, so members not set here must be zero.
    std::memset(&firstDay, 0, sizeof firstDay);
    firstDay.year = 1;
    // Months count from 0 in this structure, while days count from 1: this is 1 January, and month
    // 11 below is December.
    firstDay.month = 0;
    firstDay.day = 1;
    SQLDATETIME afternoon;
    std::memset(&afternoon, 0, sizeof afternoon);
    afternoon.hour = 13;
    afternoon.minute = 45;
    afternoon.second = 30;
    SQLDATETIME stamp;
    std::memset(&stamp, 0, sizeof stamp);
    stamp.year = 1999;
    stamp.month = 11;
    stamp.day = 31;
    stamp.hour = 23;
    stamp.minute = 59;
    stamp.second = 58;
    // 31 December 1999 is day 730119, 60 days before 29 February 2000, and 23:59:58 is 86398
    // seconds. The product stays far below 2 to the power of 53, so a double holds it exactly and
    // equality is a fair check.
    const Case cases[] = {
        {DT_DATE, firstDay, 1},
        {DT_TIME, afternoon, 49'530'000},
        {DT_TIMESTAMP_STRUCT, stamp, 730'119.0 * 86'400'000 + 86'398'000},
    };
    for (const Case& c : cases) {
        TestField f(c.type, 16, 16);
        f.slot[0] = 1;
        std::memcpy(f.Value(), &c.native, sizeof c.native);
        int32_t blank = 0;
        // A timestamp's logical form is a double, while dates and times are 32-bit integers. The
        // destination must match the type, because the conversion is given only an untyped
        // address.
        if (c.type == DT_TIMESTAMP_STRUCT) {
            double out = 0;
            EXPECT_EQ(AdjustNativeField(f.field, f.slot.data(), &out, blank), 0);
            EXPECT_EQ(out, c.logical);
            // Back again: the structure as it was, day of week and year zero.
            AdjustLogicalField(f.field, &out, f.slot.data());
        } else {
            int32_t out = 0;
            EXPECT_EQ(AdjustNativeField(f.field, f.slot.data(), &out, blank), 0);
            EXPECT_EQ(out, static_cast<int32_t>(c.logical));
            AdjustLogicalField(f.field, &out, f.slot.data());
        }
        EXPECT_EQ(std::memcmp(f.Value(), &c.native, sizeof c.native), 0) << c.type;
        EXPECT_TRUE(f.GuardIntact());
    }
}

// The same impossible date ends differently by type: a date column throws EConvertError, while a
// timestamp returns 1 and reads as blank. Callers must be ready for both.
TEST(FieldConversion, ImpossibleDatesFailAsTheLayerSays) {
    SQLDATETIME bad{};
    bad.year = 2021;
    bad.month = 1;
    bad.day = 30;  // 30 February
    {
        TestField f(DT_DATE, 16, 16);
        f.slot[0] = 1;
        std::memcpy(f.Value(), &bad, sizeof bad);
        int32_t out = 0;
        int32_t blank = 0;
        EXPECT_THROW(AdjustNativeField(f.field, f.slot.data(), &out, blank), vcl::EConvertError);
    }
    {
        TestField f(DT_TIMESTAMP_STRUCT, 16, 16);
        f.slot[0] = 1;
        std::memcpy(f.Value(), &bad, sizeof bad);
        double out = 0;
        int32_t blank = 0;
        EXPECT_EQ(AdjustNativeField(f.field, f.slot.data(), &out, blank), 1);
        EXPECT_EQ(blank, -1);
    }
    {
        // A day number outside the calendar writes a zero value, flag set.
        TestField f(DT_DATE, 16, 16);
        // Day numbers start at 1, so 0 is just below the range. The write still returns 0 and sets
        // the flag, which leaves a zero value that is not null.
        const int32_t day = 0;
        EXPECT_EQ(AdjustLogicalField(f.field, &day, f.slot.data()), 0);
        EXPECT_EQ(f.slot[0], 1);
        EXPECT_EQ(f.Value()[0], 0);
    }
}

TEST(FieldConversion, NullSlotAndUnknownTypeReadBlank) {
    TestField f(DT_INT, 4, 4);
    f.slot[0] = 0;
    // A value that must survive: reading a null reports blank through the last argument and leaves
    // the destination alone.
    int32_t dest = 99;
    int32_t blank = 0;
    EXPECT_EQ(AdjustNativeField(f.field, f.slot.data(), &dest, blank), 0);
    EXPECT_EQ(blank, -1);
    EXPECT_EQ(dest, 99);

    TestField g(0x300, 4, 4);
    g.slot[0] = 1;
    // Both reads give blank -1, and only the return value tells them apart: 0 for a null, 1 for a
    // type that cannot be converted.
    EXPECT_EQ(AdjustNativeField(g.field, g.slot.data(), &dest, blank), 1);
    EXPECT_EQ(blank, -1);
}

TEST(FieldConversion, VariableTextEndsAtItsTerminatorOrItsBuffer) {
    char terminated[8] = "ab\0cd";
    // No terminator here, so only the length of 4 stops the read.
    char full[4] = {'w', 'x', 'y', 'z'};
    int16_t present = 0;
    int16_t null = -1;
    struct Case {
        char* data;
        int16_t len;
        int16_t* ind;
        std::string expected;
    };
    // A missing indicator counts as a value that is present, while an indicator of -1 means null.
    // A null data pointer or a negative length gives an empty text instead of a read from memory.
    const Case cases[] = {
        {terminated, 8, &present, "ab"}, {full, 4, &present, "wxyz"},
        {full, 4, nullptr, "wxyz"},      {full, 4, &null, ""},
        {nullptr, 4, &present, ""},      {full, -1, &present, ""},
    };
    for (const Case& c : cases) {
        SQLVAR var{};
        var.sqldata = c.data;
        var.sqllen = c.len;
        var.sqlind = c.ind;
        EXPECT_EQ(VariableText(var), c.expected) << c.expected;
    }
}

}  // namespace
}  // namespace dorvane
