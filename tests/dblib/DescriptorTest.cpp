// Descriptor rules: what fill allocates, that free releases exactly that
// after the caller swapped pointers or retyped variables, the string form,
// the text capacity setting and the record-size limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "DbTestSupport.h"
#include "Descriptors.h"
#include "SqlCodes.h"
#include "Types.h"

namespace dorvane::dblib {
namespace {

// Covers both ways of filling: the first descriptor is filled at its own types and altered as a
// caller might, the second is turned into strings with a length cap.
TEST(DescriptorTest, FillAllocatesForRetypingAndFreeReleasesWhatFillMade) {
    SQLDA* da = alloc_sqlda(4);
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(std::memcmp(da->sqldaid, "SQLDA   ", 8), 0);
    EXPECT_EQ(da->sqln, 4);
    da->sqld = 4;
    da->sqlvar[0] = {DT_DATE, 15, nullptr, nullptr, {}};
    da->sqlvar[1] = {DT_LONGVARCHAR, 4, nullptr, nullptr, {}};
    // A decimal's sqllen packs precision in the low byte and scale in the high byte, so 10 | (2 <<
    // 8) is 522, a DECIMAL(10,2).
    da->sqlvar[2] = {DT_DECIMAL, 10 | (2 << 8), nullptr, nullptr, {}};
    da->sqlvar[3] = {DT_STRING, 100, nullptr, nullptr, {}};
    ASSERT_EQ(fill_sqlda(da), da);
    // Fifteen characters are declared, but the later retype writes 16 bytes into the same buffer,
    // so fill has to reserve the larger size.
    EXPECT_GE(FillSize(DT_DATE, 15), 16u);
    EXPECT_GE(FillSize(DT_LONGVARCHAR, 4), 4u);
    EXPECT_GE(FillSize(DT_STRING, 100), 100u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(da->sqlvar[i].sqldata, nullptr);
        ASSERT_NE(da->sqlvar[i].sqlind, nullptr);
    }
    // The engine retypes a date into the 16-byte structure and writes it.
    da->sqlvar[0].sqltype = DT_TIMESTAMP_STRUCT;
    std::memset(da->sqlvar[0].sqldata, 0, 16);
    // The caller swaps in its own buffers; free must release ours, not these.
    char mine[8];
    int16_t myInd;
    // Both replacements live on the stack, so a release that followed the current pointers would
    // free memory that was never allocated.
    da->sqlvar[3].sqldata = mine;
    da->sqlvar[3].sqlind = &myInd;
    free_filled_sqlda(da);  // ASan reports a leak or a bad free otherwise

    SQLDA* s = alloc_sqlda(3);
    s->sqld = 3;
    s->sqlvar[0] = {DT_INT | 1, 4, nullptr, nullptr, {}};
    s->sqlvar[1] = {DT_VARCHAR, 5000, nullptr, nullptr, {}};
    s->sqlvar[2] = {DT_TIMESTAMP, 27, nullptr, nullptr, {}};
    ASSERT_EQ(fill_s_sqlda(s, 1000), s);
    // The low bit marks a nullable column and has to survive the change to string; the cap of 1000
    // then cuts the varchar's 5000.
    EXPECT_EQ(s->sqlvar[0].sqltype, DT_STRING | 1);
    EXPECT_EQ(s->sqlvar[1].sqltype, DT_STRING);
    EXPECT_EQ(s->sqlvar[1].sqllen, 1000);
    EXPECT_LE(s->sqlvar[0].sqllen, 1000);
    EXPECT_GE(s->sqlvar[2].sqllen, 27);
    free_sqlda(s);
    EXPECT_EQ(alloc_sqlda(SQLDA_MAX_VARS + 1), nullptr);
}

TEST(DescriptorTest, LowersTextCapacityToFitTheRecord) {
    std::vector<ColumnInfo> cols(20);
    TypeSettings settings;
    for (ColumnInfo& c : cols) {
        c.oid = 25;  // text
        MapColumnType(c, settings);
    }
    EXPECT_EQ(cols[0].sqllen, 4096);
    FitRecordSize(cols);  // 20 x 4096 would pass 64 KB
    // Lowering does not look for the largest size that fits: 20 x 1024 would pass too, yet the
    // capacity drops to 256.
    EXPECT_EQ(cols[0].sqllen, 256);
    std::vector<ColumnInfo> many(300);
    for (ColumnInfo& c : many) {
        c.oid = 25;
        MapColumnType(c, settings);
    }
    // Even at 256 each, 300 columns need 76,800 bytes, so lowering the capacity is not enough and
    // some columns have to become long varchar.
    FitRecordSize(many);
    long total = 0;
    int longs = 0;
    for (const ColumnInfo& c : many) {
        total += 1 + EngineSlotSize(c) + 8;
        // The mask drops the flag bits, and the comparison adds 1 or 0.
        longs += (c.sqltype & DT_TYPES) == DT_LONGVARCHAR;
    }
    EXPECT_LT(total, 65535);
    EXPECT_GT(longs, 0);
    // With a capacity of zero, text without a length maps to long varchar instead of a bounded
    // type.
    settings.textCapacity = 0;
    ColumnInfo c;
    c.oid = 1043;  // varchar without length
    MapColumnType(c, settings);
    EXPECT_EQ(c.sqltype & DT_TYPES, DT_LONGVARCHAR);
    c.oid = 1700;  // numeric without precision: 31 and the setting's scale
    MapColumnType(c, settings);
    EXPECT_EQ(c.sqllen, 31 | (6 << 8));
}

TEST(DescriptorTest, TextCapacityComesFromSqlconnect) {
    REQUIRE_TEST_DATABASE();
    ::setenv("SQLCONNECT", "TextCapacity=100;NumericScale=3", 1);
    // The constructor connects, so SQLCONNECT has to be set before this line; it is cleared before
    // the first assertion that could leave the test.
    dorvane::dblib::test::Db db("capacity");
    ::unsetenv("SQLCONNECT");
    ASSERT_TRUE(db.Connected()) << dorvane::dblib::test::Outcome(db.ca);
    int16_t stmt = db.Prepare("SELECT repeat('x', 300) AS t, 1.5::numeric AS n");
    dorvane::dblib::test::Sqlda out(2);
    dbpp_describe(&db.ca, nullptr, "test", &stmt, out.da, 11);
    // One more than the capacity of 100: as DT_STRING the buffer then holds 100 characters and the
    // terminator.
    EXPECT_EQ(out.var(0).sqllen, 101);
    EXPECT_EQ(out.var(1).sqllen, 31 | (3 << 8));
    fill_sqlda(out.da);
    out.var(0).sqltype = DT_STRING;
    dbpp_select(&db.ca, nullptr, "test", &stmt, nullptr, out.da);
    EXPECT_EQ(db.ca.sqlcode, SQLE_TRUNCATED);  // cut, with the full length in the indicator
    EXPECT_EQ(*out.var(0).sqlind, 300);
    EXPECT_EQ(std::strlen(static_cast<char*>(out.var(0).sqldata)), 100u);

    ::setenv("SQLCONNECT", "TextCapacity=lots", 1);
    SQLCA ca{};
    db_init(&ca);
    // An unreadable setting fails the connect with a parse error rather than falling back to the
    // default.
    EXPECT_EQ(db_string_connect(&ca, dorvane::test::TestConnectionString("bad").c_str()), 0u);
    EXPECT_EQ(ca.sqlcode, kErrParse);
    ::unsetenv("SQLCONNECT");
    db_fini(&ca);
}

TEST(DescriptorTest, TraceHoldsNoPassword) {
    REQUIRE_TEST_DATABASE();
    char path[] = "/tmp/dorvane-trace-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        // The inner scope ends the connection before the trace file is read.
        dorvane::dblib::test::Db db("traced", std::string("DBG=YES;LOG=") + path + ";");
        ASSERT_TRUE(db.Connected()) << dorvane::dblib::test::Outcome(db.ca);
        // The statement is expected to fail; only its text in the trace matters, so the result is
        // ignored.
        db.Exec("SELECT nothere");
    }
    std::FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f) != nullptr)
        text += buf;
    std::fclose(f);
    std::remove(path);
    // These two matches show that the trace was written, since an empty file would also pass the
    // password check.
    EXPECT_NE(text.find("connected"), std::string::npos) << text;
    EXPECT_NE(text.find("nothere"), std::string::npos) << text;
    EXPECT_EQ(text.find(dorvane::test::TestDatabase().pwd), std::string::npos);
}

}  // namespace
}  // namespace dorvane::dblib
