// Described columns into field descriptors, decimal storage sizes, fixed-length text
// into C text, and date/time values into the client library's timestamp structure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ASATYPES.h"
#include "vcl/SysUtils.h"

namespace dorvane {
namespace {

// Builds a zeroed variable around the caller's indicator. Only the pointer is stored, so the
// indicator must live as long as the variable is used.
SQLVAR Described(int16_t type, int16_t len, int16_t* indicator, const char* name = "COL") {
    SQLVAR var{};
    var.sqltype = type;
    var.sqllen = len;
    var.sqlind = indicator;
    var.sqlname.length = static_cast<int16_t>(std::strlen(name));
    // The copy is capped at the size of the name array and adds no terminator, so a reader has to
    // go by the length field.
    std::memcpy(var.sqlname.data, name, std::min<size_t>(std::strlen(name), sizeof var.sqlname.data));
    return var;
}

TEST(TranslateField, MapsEachClientTypeToItsFieldType) {
    struct Case {
        int16_t type;
        // For decimals this packs two values: the scale in the high byte and the precision in the
        // low byte. 0x020A is precision 10 and scale 2, which are expected back as iLen 10 and
        // iUnits2 2.
        int16_t len;
        // These bits reach TranslateField through the indicator. Rows with 0x2000 come out as
        // read-write and the others as read-only, while 0x0800 asks for auto-increment; 0x2800
        // sets both.
        int16_t flags;
        uint16_t fldType;
        uint16_t subType;
        // For the types that become BLOB fields this is one less than the described length, as 51
        // gives 50, while iLen keeps the full 51. A length of 1 gives 0.
        int16_t units1;
        int16_t units2;
        uint16_t iLen;
        FLDRights rights;
    };
    const Case cases[] = {
        {DT_INT, 4, 0, fldINT32, 0, 4, 0, 4, fldrREADONLY},
        // The nulls bit changes nothing.
        {DT_INT + 1, 4, 0x2800, fldINT32, fldstAUTOINC, 4, 0, 4, fldrREADWRITE},
        // Auto-increment marks only 32-bit integers.
        {DT_SMALLINT, 2, 0x0800, fldINT16, 0, 2, 0, 2, fldrREADONLY},
        {DT_DECIMAL, 0x020A, 0x2000, fldBCD, 0, 32, 2, 10, fldrREADWRITE},
        {DT_DECIMAL + 1, 0x0013, 0, fldBCD, 0, 32, 0, 19, fldrREADONLY},
        {DT_VARCHAR, 51, 0x2000, fldBLOB, fldstMEMO, 50, 0, 51, fldrREADWRITE},
        {DT_LONGVARCHAR, 32767, 0, fldBLOB, fldstMEMO, 32766, 0, 32767, fldrREADONLY},
        {DT_BINARY, 11, 0, fldBLOB, fldstBINARY, 10, 0, 11, fldrREADONLY},
        {DT_LONGBINARY + 1, 1, 0, fldBLOB, fldstBINARY, 0, 0, 1, fldrREADONLY},
        {DT_FIXCHAR, 10, 0, fldZSTRING, 0, 10, 0, 10, fldrREADONLY},
        {DT_STRING + 1, 256, 0x2000, fldZSTRING, 0, 256, 0, 256, fldrREADWRITE},
        {DT_DATE, 4, 0, fldDATE, 0, 4, 0, 4, fldrREADONLY},
        {DT_TIME, 4, 0, fldTIME, 0, 4, 0, 4, fldrREADONLY},
        {DT_TIMESTAMP, 8, 0, fldTIMESTAMP, 0, 8, 0, 8, fldrREADONLY},
        {DT_TIMESTAMP_STRUCT, 16, 0, fldTIMESTAMP, 0, 16, 0, 16, fldrREADONLY},
        {DT_DOUBLE, 8, 0, fldFLOAT, 0, 8, 0, 8, fldrREADONLY},
        {DT_FLOAT, 4, 0, fldFLOAT, 0, 4, 0, 4, fldrREADONLY},
        {DT_BIT, 1, 0, fldBOOL, 0, 1, 0, 1, fldrREADONLY},
        {DT_TINYINT, 1, 0, fldBOOL, 0, 1, 0, 1, fldrREADONLY},
        {DT_VARIABLE, 25, 0, fldUNKNOWN, 0, 25, 0, 25, fldrREADONLY},
    };
    for (const Case& c : cases) {
        // Names the client type in a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.type);
        int16_t indicator = c.flags;
        const SQLVAR var = Described(c.type, c.len, &indicator, "AMOUNT");
        FLDDesc desc;
        std::memset(&desc, 0x5A, sizeof desc);  // everything not set must be cleared
        TranslateField(&var, 3, 120, &desc);
        EXPECT_EQ(desc.iFldNum, 3);
        EXPECT_EQ(desc.iFldType, c.fldType);
        EXPECT_EQ(desc.iSubType, c.subType);
        EXPECT_EQ(desc.iUnits1, c.units1);
        EXPECT_EQ(desc.iUnits2, c.units2);
        EXPECT_EQ(desc.iLen, c.iLen);
        EXPECT_EQ(desc.iOffset, 120);
        EXPECT_EQ(desc.iNullOffset, 0);
        EXPECT_EQ(desc.efldvVchk, fldvUNKNOWN);
        EXPECT_EQ(desc.efldrRights, c.rights);
        EXPECT_EQ(desc.bCalcField, 0);
        EXPECT_EQ(desc.iUnUsed[0], 0);
        EXPECT_EQ(desc.iUnUsed[1], 0);
        EXPECT_STREQ(desc.szName, "AMOUNT");
    }
}

TEST(TranslateField, NameIsCutToItsLengthAndCapacity) {
    int16_t indicator = 0;
    SQLVAR var = Described(DT_INT, 4, &indicator, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");  // 30 characters
    // The text behind the name is still 30 characters long, so a result of ABCD proves that the
    // length field decides and not the text.
    var.sqlname.length = 4;
    FLDDesc desc{};
    TranslateField(&var, 1, 0, &desc);
    EXPECT_STREQ(desc.szName, "ABCD");

    var.sqlname.length = 30;
    TranslateField(&var, 1, 0, &desc);
    // All 30 characters must fit in szName together with the terminator that this comparison
    // relies on.
    EXPECT_STREQ(desc.szName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");

    // A length beyond the name's 30 characters never reads past them.
    var.sqlname.length = 200;
    TranslateField(&var, 1, 0, &desc);
    EXPECT_STREQ(desc.szName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

TEST(TranslateField, VariableWithoutIndicatorIsReadOnlyAndNullDescIsIgnored) {
    // With no indicator there are no flag bits to read, so the field gets the same result as with
    // flags of 0: read-only and not auto-increment.
    const SQLVAR var = Described(DT_INT, 4, nullptr);
    FLDDesc desc{};
    TranslateField(&var, 1, 0, &desc);
    EXPECT_EQ(desc.efldrRights, fldrREADONLY);
    EXPECT_EQ(desc.iSubType, 0);
    // There is no result to check here; the call only has to return without touching the null
    // descriptor.
    TranslateField(&var, 1, 0, nullptr);
}

TEST(DecimalStorage, IsHalfThePrecisionPlusOne) {
    // Only the precision in the low byte counts and the division drops the remainder: 10 / 2 + 1 =
    // 6, and below 19 / 2 + 1 = 10. The scale of 2 plays no part.
    EXPECT_EQ(DecimalStorage(0x020A), 6);
    EXPECT_EQ(DecimalStorage(0x0013), 10);  // bigint: precision 19
    EXPECT_EQ(DecimalStorage(0x0F1F), 16);  // precision 31, scale 15
    EXPECT_EQ(DecimalStorage(0x0001), 1);
}

TEST(MoveZero, ClearsExactlyCountBytes) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    MoveZero(buffer + 1, 5);
    // Bytes 1 to 5 are cleared, and the x on either side would show a write too early or too late.
    // The explicit length of 8 is needed because the text contains zeros.
    EXPECT_EQ(std::string(buffer, 8), std::string("x\0\0\0\0\0xx", 8));
    MoveZero(buffer, 0);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(FixToC, DropsTrailingBlanksAndTerminates) {
    struct Case {
        std::string source;  // fixed-length bytes, zeros included
        uint16_t length;
        std::string expected;
    };
    // A zero byte ends the text before blanks are trimmed, so "AB ", zero, "Z" gives "AB". Blanks
    // inside the text stay, and a text of blanks alone becomes empty.
    const Case cases[] = {
        {"AB  ", 4, "AB"},
        {"ABCD", 4, "ABCD"},
        {std::string("A\0CD", 4), 4, "A"},
        {"A B ", 4, "A B"},
        {"    ", 4, ""},
        {"ABCDEF", 4, "ABCD"},  // at most length bytes
        {"AB  ", 0, ""},
        {std::string("AB \0Z", 5), 5, "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char dest[16];
        // The filler makes a missing terminator visible, since the text would then run on into the
        // # characters.
        std::memset(dest, '#', sizeof dest);
        EXPECT_EQ(FixToC(c.source.data(), dest, c.length), 0);
        EXPECT_STREQ(dest, c.expected.c_str());
        // Nothing is written beyond length + 1 bytes.
        EXPECT_EQ(dest[c.length + 1], '#');
    }
}

TEST(FixToC, FullWidthTextIsTerminatedInTheByteAfterIt) {
    // Four bytes of text, one for the terminator and one as a guard: the destination must hold
    // length + 1 bytes.
    char dest[6];
    std::memset(dest, '#', sizeof dest);
    FixToC("ABCD", dest, 4);
    EXPECT_EQ(dest[4], '\0');
    EXPECT_EQ(dest[5], '#');
}

// Months are counted from 0, so December is expected as 11, while days count from 1. The day of
// week and day of year must be 0 after each conversion.
void ExpectTimeStamp(const SQLDATETIME& ts, int year, int month, int day, int hour, int minute, int second,
                     int microsecond) {
    EXPECT_EQ(ts.year, year);
    EXPECT_EQ(ts.month, month);
    EXPECT_EQ(ts.day, day);
    EXPECT_EQ(ts.hour, hour);
    EXPECT_EQ(ts.minute, minute);
    EXPECT_EQ(ts.second, second);
    EXPECT_EQ(ts.microsecond, microsecond);
    EXPECT_EQ(ts.day_of_week, 0);
    EXPECT_EQ(ts.day_of_year, 0);
}

// Fills each byte with a nonzero value, so a field that a conversion forgets to set cannot pass as
// 0.
SQLDATETIME Dirty() {
    SQLDATETIME ts;
    std::memset(&ts, 0x7F, sizeof ts);
    return ts;
}

TEST(TimeStamps, TimeOfDayFromMilliseconds) {
    SQLDATETIME ts = Dirty();
    // 45296789 ms is 12 h (43200000), 34 min (2040000), 56 s (56000) and 789 ms, which is stored
    // as 789000 microseconds. The date parts are expected as 0.
    TimeStampToNativeTime(&ts, 45296789);
    ExpectTimeStamp(ts, 0, 0, 0, 12, 34, 56, 789000);

    ts = Dirty();
    TimeStampToNativeTime(&ts, 0);
    ExpectTimeStamp(ts, 0, 0, 0, 0, 0, 0, 0);

    ts = Dirty();
    // The last millisecond of a day must not round up to the next second.
    TimeStampToNativeTime(&ts, kMSecsPerDay - 1);
    ExpectTimeStamp(ts, 0, 0, 0, 23, 59, 59, 999000);
}

TEST(TimeStamps, DateTimeNumberSplitsIntoAllParts) {
    SQLDATETIME ts = Dirty();
    TimeStampToNativeDateTime(&ts, vcl::EncodeDate(1999, 12, 31));
    ExpectTimeStamp(ts, 1999, 11, 31, 0, 0, 0, 0);

    ts = Dirty();
    // The date is the whole part and the time the fraction of one number, so the 16 ms must
    // survive floating-point rounding to give exactly 16000 microseconds.
    TimeStampToNativeDateTime(&ts, vcl::EncodeDate(2024, 2, 29) + vcl::EncodeTime(13, 14, 15, 16));
    ExpectTimeStamp(ts, 2024, 1, 29, 13, 14, 15, 16000);
}

TEST(TimeStamps, DateFromDayNumber) {
    SQLDATETIME ts = Dirty();
    // 31 December 1999 is day 36525 of the class library, day 730119 counted from 1 January 1.
    TimeStampToNativeDate(&ts, 36525 + kDateDelta);
    ExpectTimeStamp(ts, 1999, 11, 31, 0, 0, 0, 0);

    ts = Dirty();
    // The lowest day number tested: day 1 is 1 January of year 1, which gives month 0 and day 1.
    TimeStampToNativeDate(&ts, 1);
    ExpectTimeStamp(ts, 1, 0, 1, 0, 0, 0, 0);

    ts = Dirty();
    TimeStampToNativeDate(&ts, kDateDelta);  // 30 December 1899
    ExpectTimeStamp(ts, 1899, 11, 30, 0, 0, 0, 0);
}

}  // namespace
}  // namespace dorvane
