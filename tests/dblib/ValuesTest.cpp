// Value conversions: packed decimals, date/time text and structures, every
// host type a fetched value can go into, and parameter texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DbError.h"
#include "Values.h"

namespace dorvane::dblib {
namespace {

// Checks the conversions in both directions between the server's text and the C host buffers
// described by SQLVAR, with no database involved. Values go in as text and kind through
// StoreValue, and come back out as text through ParameterText; the packed decimal and date/time
// helpers are also tested alone. Expected results are written as exact bytes or texts, so a change
// of layout, rounding or padding shows at once. Failures arrive as DbError, while truncation is a
// returned code with the full length in the indicator.
std::vector<uint8_t> Pack(const char* text, int p, int s) {
    std::vector<uint8_t> out(static_cast<size_t>(DecimalBytes(p)));
    PackDecimal(text, p, s, out.data());
    return out;
}

TEST(ValuesTest, PacksAndUnpacksDecimals) {
    // One digit per nibble with the sign in the last one, C for plus or zero and D for minus:
    // 12345 and D fill three bytes.
    EXPECT_EQ(Pack("-123.45", 5, 2), (std::vector<uint8_t>{0x12, 0x34, 0x5D}));
    // Six digits and a sign make seven nibbles, so a zero nibble is put in front to fill four
    // bytes.
    EXPECT_EQ(Pack("1234.56", 6, 2), (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x6C}));
    EXPECT_EQ(Pack("1234.565", 6, 2), (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x7C}));  // rounded
    EXPECT_EQ(Pack("-0.004", 5, 2), (std::vector<uint8_t>{0x00, 0x00, 0x0C}));  // rounds to zero, no sign
    // The exponent is applied before scaling: 1.5e2 is 150.00, hence the digits 15000.
    EXPECT_EQ(Pack("1.5e2", 5, 2), (std::vector<uint8_t>{0x15, 0x00, 0x0C}));
    // Nineteen digits and the sign are twenty nibbles, exactly ten bytes.
    EXPECT_EQ(Pack("9223372036854775807", 19, 0).size(), 10u);
    const uint8_t neg[] = {0x12, 0x34, 0x5D};
    EXPECT_EQ(UnpackDecimal(neg, 5, 2), "-123.45");
    const uint8_t pos[] = {0x01, 0x23, 0x45, 0x6C};
    EXPECT_EQ(UnpackDecimal(pos, 6, 2), "1234.56");
    // Precision 5 with scale 2 leaves three digits before the point, so 12345.6 overflows; the
    // others are malformed, 1e for want of exponent digits.
    for (const char* bad : {"12345.6", "abc", "", "1e", "--1"}) {
        uint8_t out[4];
        EXPECT_THROW(PackDecimal(bad, 5, 2, out), DbError) << bad;
    }
}

// Plain decimal texts (the server's own form) take a shorter path than
// exponents and rounding; both must pack alike, leading zeros, signs of zero
// and the limits included.
TEST(ValuesTest, PacksPlainDecimalTextsLikeAnyOther) {
    struct Case {
        const char* text;
        int p, s;
        std::vector<uint8_t> packed;
    };
    // The scale decides where the digits land, not how many the text has: 1250 and 1250.00 at
    // (10,2) both become 125000. Either side of the point may be empty (+.5 and 7.), blanks around
    // the number are skipped, and a zero loses its minus while -0.05 keeps it. Leading zeros do
    // not count against the precision, so 00012.50 fits (5,2).
    const Case cases[] = {
        {"1250.00", 10, 2, {0x00, 0x00, 0x01, 0x25, 0x00, 0x0C}},
        {"1250", 10, 2, {0x00, 0x00, 0x01, 0x25, 0x00, 0x0C}},
        {"12.5", 10, 2, {0x00, 0x00, 0x00, 0x01, 0x25, 0x0C}},
        {"00012.50", 5, 2, {0x01, 0x25, 0x0C}},
        {"-0.00", 5, 2, {0x00, 0x00, 0x0C}},
        {"-0.05", 5, 2, {0x00, 0x00, 0x5D}},
        {"+.5", 5, 2, {0x00, 0x05, 0x0C}},
        {"7.", 5, 2, {0x00, 0x70, 0x0C}},
        {" 999.99\t", 5, 2, {0x99, 0x99, 0x9C}},
        {"-999", 5, 2, {0x99, 0x90, 0x0D}},
        {"12345678901234567890", 20, 0, {0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89, 0x0C}},
        {"0", 1, 0, {0x0C}},
        {"0.9", 1, 1, {0x9C}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pack(c.text, c.p, c.s), c.packed) << c.text << " (" << c.p << "," << c.s << ")";
    // 1000.00 needs four digits before the point where (5,2) has three. Blanks are accepted only
    // around a number, so 1 2 fails although the padded 999.99 above passes.
    for (const char* bad : {"1000.00", "-1000", ".", "-", "1.2.3", "12a", "1 2"}) {
        uint8_t out[4];
        EXPECT_THROW(PackDecimal(bad, 5, 2, out), DbError) << bad;
    }
}

TEST(ValuesTest, ParsesAndFormatsDateTimes) {
    SQLDATETIME dt{};
    ASSERT_TRUE(ParseDateTime("1999-12-31 23:59:58.25", ValueKind::kTimestamp, dt));
    EXPECT_EQ(dt.year, 1999);
    // Months count from 0 in the structure, so December is 11, while the day of the month and the
    // day of the year count from 1.
    EXPECT_EQ(dt.month, 11);
    EXPECT_EQ(dt.day, 31);
    EXPECT_EQ(dt.hour, 23);
    EXPECT_EQ(dt.second, 58);
    // The fraction is scaled to microseconds by its position: .25 is 250000, not 25.
    EXPECT_EQ(dt.microsecond, 250000);
    EXPECT_EQ(dt.day_of_week, 5);  // a Friday
    EXPECT_EQ(dt.day_of_year, 365);
    EXPECT_EQ(FormatDateTime(dt, ValueKind::kTimestamp), "1999-12-31 23:59:58.250000");
    // The kind picks the fields to print, so the same structure gives the date alone here.
    EXPECT_EQ(FormatDateTime(dt, ValueKind::kDate), "1999-12-31");
    // A zone offset is accepted but not applied: the hour stays 12 with +02.
    ASSERT_TRUE(ParseDateTime("12:34:56.789+02", ValueKind::kTime, dt));
    EXPECT_EQ(FormatDateTime(dt, ValueKind::kTime), "12:34:56.789000");
    ASSERT_TRUE(ParseDateTime("2024-02-29 10:00:00+01", ValueKind::kTimestamp, dt));
    // A valid value on the server, but no set of fields can hold it, so the parser reports false.
    EXPECT_FALSE(ParseDateTime("infinity", ValueKind::kTimestamp, dt));
    EXPECT_FALSE(ParseDateTime("2024-13-01", ValueKind::kDate, dt));
    // The server's usual form is read by position; the same instant written
    // with a 'T' takes the general reader, and both must agree field by field.
    const auto same = [](const SQLDATETIME& a, const SQLDATETIME& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
               a.minute == b.minute && a.second == b.second && a.microsecond == b.microsecond &&
               a.day_of_week == b.day_of_week && a.day_of_year == b.day_of_year;
    };
    // The samples cover the edges both readers must treat alike: a leap day, year 1, a short
    // fraction, second 60 and hour 24, the last two being accepted.
    for (std::string text : {"2024-02-29 00:00:00", "0001-01-01 23:59:59.999999", "1999-12-31 23:59:58.25",
                             "2020-03-01 12:00:60", "2024-12-31 24:00:00.5"}) {
        // Two zeroed structures for each text, so that a field one reader fails to set cannot be
        // hidden by a value left from the other.
        SQLDATETIME byPosition{}, general{};
        ASSERT_TRUE(ParseDateTime(text, ValueKind::kTimestamp, byPosition)) << text;
        // The date takes ten characters, so index 10 is the blank between date and time.
        text[10] = 'T';
        ASSERT_TRUE(ParseDateTime(text, ValueKind::kTimestamp, general)) << text;
        EXPECT_TRUE(same(byPosition, general)) << text;
    }
    // Each text has the positions of the usual form but one bad part, so reading by position must
    // still check ranges, digits and separators.
    for (const char* bad : {"2024-00-10 00:00:00", "2024-01-32 00:00:00", "2024-01-01 25:00:00",
                            "2024-01-01 00:60:00", "2024-01-01 00:00:0x", "2024/01/01 00:00:00"})
        EXPECT_FALSE(ParseDateTime(bad, ValueKind::kTimestamp, dt)) << bad;
    EXPECT_EQ(FormatFloat(0.1), "0.1");
    // Fifteen significant digits are printed, and 0.1 above shows that no trailing digits are
    // added.
    EXPECT_EQ(FormatFloat(1.0 / 3), "0.333333333333333");
}

// One fetched value into one host variable.
struct Into {
    int16_t type;
    // Buffer size in bytes, except for DT_DECIMAL, which keeps the precision in the low byte and
    // the scale in the high byte: 0x0205 is (5,2).
    int16_t len;
    const char* text;
    ValueKind kind;
    int code;
    std::vector<uint8_t> bytes;  // expected start of the buffer
    // 0 when the value fits; after truncation, the length in bytes of the whole value.
    int16_t ind;
};

TEST(ValuesTest, StoresFetchedValuesIntoEveryHostType) {
    // Copies the number's own memory, so the expected bytes follow the byte order of the machine
    // that runs the test.
    auto le32 = [](int32_t v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    auto le16 = [](int16_t v) {
        std::vector<uint8_t> b(2);
        std::memcpy(b.data(), &v, 2);
        return b;
    };
    auto dbl = [](double v) {
        std::vector<uint8_t> b(8);
        std::memcpy(b.data(), &v, 8);
        return b;
    };
    // With nul false the text has no terminator, as for DT_FIXCHAR, which is padded with blanks to
    // its full length.
    auto str = [](const char* s, bool nul = true) {
        std::vector<uint8_t> b(s, s + std::strlen(s));
        if (nul)
            b.push_back(0);
        return b;
    };
    // A DT_STRING length includes the terminator: length 4 keeps hel out of hello, and the
    // indicator says 5. The cut respects UTF-8, so the two bytes of one character stay together.
    // DT_VARCHAR starts with a two-byte length. Going to an integer drops the fraction, 12.9
    // giving 12. A boolean t becomes 1 even as a string, and a time gains six fraction digits in
    // DT_TIME but stays as sent in DT_STRING.
    const Into cases[] = {
        {DT_STRING, 10, "hello", ValueKind::kText, 0, str("hello"), 0},
        {DT_STRING, 4, "hello", ValueKind::kText, SQLE_TRUNCATED, str("hel"), 5},
        {DT_STRING, 4, "h\xC3\xA9llo", ValueKind::kText, SQLE_TRUNCATED, str("h\xC3\xA9"),
         6},  // no split character
        {DT_STRING, 3, "\xC3\xA9\xC3\xA9", ValueKind::kText, SQLE_TRUNCATED, str("\xC3\xA9"), 4},
        {DT_FIXCHAR, 5, "ab", ValueKind::kText, 0, str("ab   ", false), 0},
        {DT_VARCHAR, 5, "abc", ValueKind::kText, 0, {3, 0, 'a', 'b', 'c'}, 0},
        {DT_INT, 4, "-42", ValueKind::kInteger, 0, le32(-42), 0},
        {DT_INT, 4, "12.9", ValueKind::kNumeric, 0, le32(12), 0},
        {DT_SMALLINT, 2, "300", ValueKind::kInteger, 0, le16(300), 0},
        {DT_INT, 4, "-2147483648", ValueKind::kInteger, 0, le32(-2147483647 - 1), 0},
        {DT_INT, 4, "+7", ValueKind::kInteger, 0, le32(7), 0},
        {DT_INT, 4, " 8 ", ValueKind::kInteger, 0, le32(8), 0},
        {DT_TINYINT, 1, "255", ValueKind::kInteger, 0, {255}, 0},
        {DT_TINYINT, 1, "200", ValueKind::kInteger, 0, {200}, 0},
        {DT_BIT, 1, "t", ValueKind::kBool, 0, {1}, 0},
        {DT_INT, 4, "f", ValueKind::kBool, 0, le32(0), 0},
        {DT_STRING, 4, "t", ValueKind::kBool, 0, str("1"), 0},
        {DT_DOUBLE, 8, "2.5", ValueKind::kNumeric, 0, dbl(2.5), 0},
        {DT_DOUBLE, 8, "7", ValueKind::kText, 0, dbl(7), 0},
        {DT_DECIMAL, 0x0205, "-123.45", ValueKind::kNumeric, 0, {0x12, 0x34, 0x5D}, 0},
        {DT_DECIMAL, 0x0013, "42", ValueKind::kInteger, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x2C}, 0},
        {DT_DATE, 16, "2024-01-31 10:11:12", ValueKind::kTimestamp, 0, str("2024-01-31"), 0},
        {DT_TIMESTAMP, 27, "2024-01-31", ValueKind::kDate, 0, str("2024-01-31 00:00:00.000000"), 0},
        {DT_TIME, 16, "10:11:12", ValueKind::kTime, 0, str("10:11:12.000000"), 0},
        {DT_STRING, 20, "10:11:12", ValueKind::kTime, 0, str("10:11:12"), 0},
    };
    for (const Into& c : cases) {
        uint8_t buf[64];
        // The fill byte and the odd indicator value below make a missing write visible, above all
        // a missing terminator or an indicator not set to 0.
        std::memset(buf, 0xEE, sizeof buf);
        int16_t ind = 77;
        SQLVAR var{};
        var.sqltype = c.type;
        var.sqllen = c.len;
        var.sqldata = buf;
        var.sqlind = &ind;
        const int code = StoreValue(c.text, std::strlen(c.text), false, c.kind, var);
        EXPECT_EQ(code, c.code) << c.type << " " << c.text;
        // Compares only as many bytes as the case lists; what follows them in the buffer is not
        // checked.
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + c.bytes.size()), c.bytes) << c.type << " " << c.text;
        EXPECT_EQ(ind, c.ind) << c.type << " " << c.text;
    }
}

TEST(ValuesTest, StoresTheTimestampStructure) {
    SQLDATETIME dt{};
    SQLVAR var{};
    var.sqltype = DT_TIMESTAMP_STRUCT;
    var.sqllen = 16;
    var.sqldata = &dt;
    int16_t ind = 0;
    var.sqlind = &ind;
    // The length is passed separately and counts the 21 characters without a terminator.
    ASSERT_EQ(StoreValue("2001-02-03 04:05:06.7", 21, false, ValueKind::kTimestamp, var), 0);
    EXPECT_EQ(dt.year, 2001);
    EXPECT_EQ(dt.month, 1);
    EXPECT_EQ(dt.day, 3);
    EXPECT_EQ(dt.minute, 5);
    EXPECT_EQ(dt.microsecond, 700000);
}

TEST(ValuesTest, RefusesWhatDoesNotConvertOrFit) {
    uint8_t buf[32];
    int16_t ind = 0;
    SQLVAR var{};
    var.sqldata = buf;
    var.sqlind = &ind;
    struct Bad {
        int16_t type;
        int16_t len;
        const char* text;
        ValueKind kind;
        int code;
    };
    // Two kinds of failure are told apart: a number too large or too small for the host type is
    // out of range, while text that is no number, or a date sent to an integer, is a conversion
    // error. The decimal 0x0203 means (3,2), one digit before the point, so 1234.5 cannot fit.
    const Bad bad[] = {
        {DT_SMALLINT, 2, "40000", ValueKind::kInteger, kErrOutOfRange},
        {DT_INT, 4, "2147483648", ValueKind::kInteger, kErrOutOfRange},
        {DT_INT, 4, "-", ValueKind::kInteger, kErrConversion},
        {DT_INT, 4, "", ValueKind::kInteger, kErrConversion},
        {DT_INT, 4, "1-2", ValueKind::kInteger, kErrConversion},
        {DT_INT, 4, "abc", ValueKind::kText, kErrConversion},
        {DT_INT, 4, "2024-01-01", ValueKind::kDate, kErrConversion},
        {DT_TINYINT, 1, "-1", ValueKind::kInteger, kErrOutOfRange},
        {DT_DECIMAL, 0x0203, "1234.5", ValueKind::kNumeric, kErrOutOfRange},
        {DT_FLOAT, 4, "1e300", ValueKind::kFloat, kErrOutOfRange},
        {DT_TIMESTAMP_STRUCT, 16, "infinity", ValueKind::kTimestamp, kErrConversion},
    };
    for (const Bad& b : bad) {
        var.sqltype = b.type;
        var.sqllen = b.len;
        try {
            StoreValue(b.text, std::strlen(b.text), false, b.kind, var);
            // Reached only if StoreValue returns; without it a wrongly accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted " << b.text;
        } catch (const DbError& e) {
            EXPECT_EQ(e.Code(), b.code) << b.text;
        }
    }
    // NULL needs an indicator; long columns get only the indicator.
    var.sqltype = DT_INT;
    var.sqlind = nullptr;
    EXPECT_THROW(StoreValue("", 0, true, ValueKind::kInteger, var), DbError);
    var.sqlind = &ind;
    EXPECT_EQ(StoreValue("", 0, true, ValueKind::kInteger, var), 0);
    EXPECT_EQ(ind, -1);
    // The fill shows that the long column's buffer is left alone. The indicator still holds -1
    // from the NULL above, so reading 0 afterwards proves that it was written.
    std::memset(buf, 0x11, sizeof buf);
    var.sqltype = DT_LONGVARCHAR;
    var.sqllen = 4;
    EXPECT_EQ(StoreValue("long text", 9, false, ValueKind::kText, var), 0);
    EXPECT_EQ(buf[0], 0x11);
    EXPECT_EQ(ind, 0);
}

TEST(ValuesTest, FormatsParametersForTheInferredType) {
    int32_t i = 1;
    double d = 2.5;
    uint8_t dec[] = {0x12, 0x34, 0x5D};
    SQLDATETIME dt{};
    dt.year = 2024;
    dt.month = 0;
    dt.day = 5;
    dt.hour = 7;
    int16_t ind = 0;
    // Captures the indicator by reference, so the checks below switch between a value and NULL by
    // setting ind.
    auto text = [&](int16_t type, int16_t len, void* data, unsigned oid) {
        SQLVAR v{};
        v.sqltype = type;
        v.sqllen = len;
        v.sqldata = data;
        v.sqlind = &ind;
        return ParameterText(v, oid);
    };
    // The last argument decides the form: the same integer 1 is TRUE for 16 and 1 for 23, and the
    // same structure below prints as a date or as a full timestamp.
    EXPECT_EQ(text(DT_INT, 4, &i, 16), "TRUE");
    EXPECT_EQ(text(DT_INT, 4, &i, 23), "1");
    EXPECT_EQ(text(DT_DOUBLE, 8, &d, 701), "2.5");
    EXPECT_EQ(text(DT_DECIMAL, 0x0205, dec, 1700), "-123.45");
    EXPECT_EQ(text(DT_TIMESTAMP_STRUCT, 16, &dt, 1082), "2024-01-05");
    EXPECT_EQ(text(DT_TIMESTAMP_STRUCT, 16, &dt, 1114), "2024-01-05 07:00:00.000000");
    char s[] = "abc";
    EXPECT_EQ(text(DT_STRING, 10, s, 0), "abc");
    // A negative indicator wins over the data: abc is still there, yet the result is nullopt,
    // which differs from an empty text.
    ind = -1;
    EXPECT_EQ(text(DT_STRING, 10, s, 0), std::nullopt);
    ind = 0;
    // A null data pointer also means NULL, even with the indicator at 0.
    EXPECT_EQ(text(DT_STRING, 10, nullptr, 0), std::nullopt);
}

}  // namespace
}  // namespace dorvane::dblib
