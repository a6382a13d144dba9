// Every column type of the test table read through the facade, as the
// components receive it, from a query and from a table cursor; and the same
// rows through the 5.x/6.x calling form of the client library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClientLibrary.h"
#include "ServerFixture.h"
#include "vcl/FMTBcd.h"

namespace dorvane::test {
namespace {

class Types : public ServerTest {
  protected:
    template <class V>
    V Value(hDBICur cursor, std::vector<uint8_t>& record, uint16_t field) {
        V value{};
        int32_t blank = 0;
        EXPECT_EQ(engine_.GetField(cursor, field, record.data(), &value, blank), 0) << field;
        EXPECT_EQ(blank, 0) << field;
        return value;
    }

    void CheckRows(hDBICur cursor) {
        std::vector<FLDDesc> descs(15);
        ASSERT_EQ(engine_.GetFieldDescs(cursor, descs.data()), 0);
        const uint16_t types[] = {vcl::fldINT32,   vcl::fldINT16,     vcl::fldBCD,     vcl::fldBCD,
                                  vcl::fldBCD,     vcl::fldFLOAT,     vcl::fldFLOAT,   vcl::fldBOOL,
                                  vcl::fldZSTRING, vcl::fldZSTRING,   vcl::fldZSTRING, vcl::fldDATE,
                                  vcl::fldTIME,    vcl::fldTIMESTAMP, vcl::fldBLOB};
        for (size_t i = 0; i < 15; ++i) {
            EXPECT_EQ(+descs[i].iFldType, types[i]) << descs[i].szName;
        }
        EXPECT_EQ(+descs[3].iUnits2, 2);
        EXPECT_EQ(+descs[14].iSubType, vcl::fldstBINARY);

        std::vector<uint8_t> record = NewRecord(cursor);
        ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        EXPECT_EQ(Value<int32_t>(cursor, record, 1), 1);
        EXPECT_EQ(Value<int16_t>(cursor, record, 2), -32000);
        EXPECT_EQ(vcl::BcdToStr(Value<vcl::TBcd>(cursor, record, 3)), "9000000000");
        EXPECT_EQ(vcl::BcdToStr(Value<vcl::TBcd>(cursor, record, 4)), "12345678.91");
        EXPECT_EQ(vcl::BcdToStr(Value<vcl::TBcd>(cursor, record, 5)), "-123.45");
        EXPECT_EQ(Value<double>(cursor, record, 6), 1.5);
        EXPECT_EQ(Value<double>(cursor, record, 7), 0.125);
        EXPECT_EQ(Value<uint16_t>(cursor, record, 8), 1);
        EXPECT_EQ(Text(cursor, record, 9), "ab");  // char(5) without its blanks
        EXPECT_EQ(Text(cursor, record, 10), "Zoë");
        EXPECT_EQ(Text(cursor, record, 11), "long text");
        EXPECT_EQ(Value<int32_t>(cursor, record, 12), 730119);                        // 31 December 1999
        EXPECT_EQ(Value<int32_t>(cursor, record, 13), 49'530'000);                    // 13:45:30
        const double stamp = Value<double>(cursor, record, 14);                       // fractions dropped
        EXPECT_EQ(stamp, 739968.0 * 86'400'000 + (8 * 3600 + 9 * 60 + 10) * 1000.0);  // 2026-12-18 08:09:10
        // Long columns keep no value in the record (read through the blob calls).
        EXPECT_TRUE(TNativeDataSetProbe(cursor).HasLongColumns());

        ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        EXPECT_EQ(Value<int32_t>(cursor, record, 1), 2);
        for (uint16_t field = 2; field <= 14; ++field) {
            EXPECT_TRUE(Blank(cursor, record, field)) << field;
        }
        EXPECT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_EOF);
    }
};

TEST_F(Types, EveryTypeFromAQuery) {
    hDBICur cursor = OpenQuery("select * from " + T("types") + " order by id");
    ASSERT_NE(cursor, nullptr);
    CheckRows(cursor);
}

TEST_F(Types, EveryTypeFromATableWalkedBack) {
    hDBICur cursor = nullptr;
    ASSERT_EQ(engine_.OpenTable(db_, T("types").c_str(), nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                                dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
              0)
        << engine_.LastNativeMessage();
    std::vector<uint8_t> record = NewRecord(cursor);
    engine_.SetToEnd(cursor);
    int seen = 0;
    while (engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    engine_.SetToBegin(cursor);
    CheckRows(cursor);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Types, WrittenValuesReadBackFromTheRecord) {
    hDBICur cursor = OpenQuery("select * from " + T("types") + " where id = 1");
    std::vector<uint8_t> record = NewRecord(cursor);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    const vcl::TBcd amount = vcl::StrToBcd("-99.50");
    vcl::TBcd wide{};
    ASSERT_TRUE(vcl::NormalizeBcd(amount, wide, 32, 2));
    ASSERT_EQ(engine_.PutField(cursor, 4, record.data(), &wide), 0);
    EXPECT_EQ(vcl::BcdToStr(Value<vcl::TBcd>(cursor, record, 4)), "-99.50");
    ASSERT_EQ(engine_.PutField(cursor, 9, record.data(), "xyz"), 0);
    EXPECT_EQ(Text(cursor, record, 9), "xyz");
    const int32_t day = 730120;
    ASSERT_EQ(engine_.PutField(cursor, 12, record.data(), &day), 0);
    EXPECT_EQ(Value<int32_t>(cursor, record, 12), day);
    // The re-read brings the row as the server has it.
    ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Value<int32_t>(cursor, record, 12), 730119);
}

TEST_F(Types, OlderCallingFormReadsTheSameRows) {
    // The 5.x/6.x libraries take a null after the SQLCA in every dbpp_ call.
    EXPECT_EQ(engine_.CloseDatabase(db_), 0);
    UnloadSQLLibrary();
    isASA70 = false;
    LoadSQLLibrary("DBLIB6.DLL");
    db_ = OpenDatabase();
    ASSERT_NE(db_, nullptr);
    {
        hDBICur cursor = OpenQuery("select * from " + T("types") + " order by id");
        CheckRows(cursor);
        CloseQuery(cursor, statements_.back());
    }
    EXPECT_EQ(engine_.CloseDatabase(db_), 0);
    UnloadSQLLibrary();
    isASA70 = true;
    LoadSQLLibrary("DBLIB7.DLL");
    db_ = OpenDatabase();
}

}  // namespace
}  // namespace dorvane::test
