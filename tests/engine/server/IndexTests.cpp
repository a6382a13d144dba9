// Indexes, key order, ranges and record counts of table cursors on the real
// server, through the facade: a table with a primary key and secondary
// indexes opens in key order and reports its descriptors; indexes are chosen
// by name and by field list; ranges on integer, text, date and decimal keys
// with both kinds of bound; a range that the server refuses leaves none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCalendar.h"
#include "ServerFixture.h"
#include "vcl/FMTBcd.h"
#include "vcl/Forms.h"

namespace dorvane::test {
namespace {

// The schema of this program's index tables; a table in it is named with
// its owner, as indexes are only discovered for owner.table names.
std::string Owner() {
    return T("ix");
}
std::string Items() {
    return Owner() + ".items";
}

bool indexTablesReady = false;

class Indexes : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || indexTablesReady) {
            return;
        }
        const std::string s = Owner();
        const std::string statements[] = {
            "drop schema if exists " + s + " cascade",
            "create schema " + s,
            "create table " + Items() +
                " (id integer primary key, name varchar(30), city varchar(30), zip char(5),"
                " amount numeric(10,2), day date)",
            "create index ix_name_city on " + Items() + " (name, city)",
            "create index ix_nzc on " + Items() + " (name, city, zip)",
            "create index ix_day on " + Items() + " (day)",
            "create index ix_amount on " + Items() + " (amount)",
            // Inserted backwards, so that only the key order reads 1, 2, 3 ...
            "insert into " + Items() +
                " select g, 'name ' || (g % 7), 'city ' || (41 - g), lpad(g::text, 5, '0'), g + 0.25,"
                " date '2026-01-01' + g from generate_series(40, 1, -1) g",
            "update " + Items() + " set name = 'O''Brien' where id = 17",
            "create table " + s + ".plain (id integer, label text)",
            "insert into " + s + ".plain select g, 'p' || g from generate_series(1, 25) g",
            "create table " + s + ".bin (k bytea primary key, n integer)",
            "insert into " + s + ".bin values ('\\x01', 1), ('\\x02', 2)",
        };
        for (const std::string& sql : statements) {
            Exec(sql);
        }
        indexTablesReady = true;
    }

    hDBICur Open(const std::string& table, const char* index = nullptr) {
        hDBICur cursor = nullptr;
        EXPECT_EQ(engine_.OpenTable(db_, table.c_str(), nullptr, index, nullptr, 0, dbiREADWRITE,
                                    dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
                  0)
            << engine_.LastNativeMessage();
        return cursor;
    }

    // Field 1 (the id) of every row from the current position on.
    std::vector<int32_t> Ids(hDBICur cursor) {
        std::vector<int32_t> ids;
        std::vector<uint8_t> record = NewRecord(cursor);
        engine_.SetToBegin(cursor);
        while (engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
            ids.push_back(Int(cursor, record, 1));
        }
        return ids;
    }

    int32_t Count(hDBICur cursor) {
        int32_t count = -1;
        EXPECT_EQ(engine_.GetRecordCount(cursor, count), 0) << engine_.LastNativeMessage();
        return count;
    }
};

std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> ids;
    for (int32_t i = from; i <= to; ++i) {
        ids.push_back(i);
    }
    return ids;
}

TEST_F(Indexes, OpensInKeyOrderAndReportsEveryDescriptor) {
    hDBICur cursor = Open(Items());
    ASSERT_NE(cursor, nullptr);
    CURProps props{};
    ASSERT_EQ(engine_.GetCursorProps(cursor, props), 0);
    ASSERT_EQ(+props.iIndexes, 5);
    EXPECT_EQ(+props.iKeySize, 5);  // one flag byte and the 4-byte id
    EXPECT_EQ(Ids(cursor), Range(1, 40));

    std::vector<IDXDesc> descs(props.iIndexes);
    ASSERT_EQ(engine_.GetIndexDescs(cursor, descs.data()), 0);
    EXPECT_STREQ(descs[0].szName, "");
    EXPECT_EQ(+descs[0].bPrimary, BOOL16_TRUE);
    EXPECT_EQ(+descs[0].iFldsInKey, 1);
    EXPECT_EQ(+descs[0].aiKeyFld[0], 1);
    std::vector<std::string> names;
    for (size_t i = 1; i < descs.size(); ++i) {
        EXPECT_EQ(+descs[i].bPrimary, 0);
        EXPECT_EQ(+descs[i].iIndexId, static_cast<int>(i));
        names.emplace_back(descs[i].szName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ix_amount", "ix_day", "ix_name_city", "ix_nzc"}));
    const IDXDesc& nameCity = descs[3];
    EXPECT_EQ(+nameCity.iFldsInKey, 2);
    EXPECT_EQ(+nameCity.aiKeyFld[0], 2);
    EXPECT_EQ(+nameCity.aiKeyFld[1], 3);
    EXPECT_EQ(+nameCity.iKeyLen, +nameCity.iBlockSize + 2);

    // Index 0 asked for directly is the current index; past the last, none.
    IDXDesc current{};
    EXPECT_EQ(engine_.GetIndexDesc(cursor, 0, current), 0);
    EXPECT_EQ(+current.bPrimary, BOOL16_TRUE);
    EXPECT_EQ(engine_.GetIndexDesc(cursor, 5, current), vcl::DBIERR_NOSUCHINDEX);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Indexes, SwitchingByNameAndByFieldList) {
    hDBICur cursor = Open(Items(), "ix_name_city");
    ASSERT_NE(cursor, nullptr);
    IDXDesc current{};
    ASSERT_EQ(engine_.GetIndexDesc(cursor, 0, current), 0);
    EXPECT_STREQ(current.szName, "ix_name_city");
    std::vector<int32_t> ids = Ids(cursor);
    ASSERT_EQ(ids.size(), 40u);
    EXPECT_NE(ids, Range(1, 40));
    // Rows of one name come together (the server's collation orders the
    // names themselves).
    std::vector<int32_t> groupOf;
    for (int32_t id : ids) {
        const int32_t group = id == 17 ? 7 : id % 7;
        if (groupOf.empty() || groupOf.back() != group) {
            groupOf.push_back(group);
        }
    }
    EXPECT_EQ(groupOf.size(), 8u);

    // The field list takes the index on exactly these fields, never the
    // longer one that starts with them.
    ASSERT_EQ(engine_.SwitchToIndex(cursor, "@day", nullptr, 0, false), 0) << engine_.LastNativeMessage();
    ASSERT_EQ(engine_.GetIndexDesc(cursor, 0, current), 0);
    EXPECT_STREQ(current.szName, "ix_day");
    EXPECT_EQ(Ids(cursor), Range(1, 40));
    ASSERT_EQ(engine_.SwitchToIndex(cursor, "@NAME@City", nullptr, 0, false), 0);
    ASSERT_EQ(engine_.GetIndexDesc(cursor, 0, current), 0);
    EXPECT_STREQ(current.szName, "ix_name_city");
    EXPECT_EQ(engine_.SwitchToIndex(cursor, "@name", nullptr, 0, false), vcl::DBIERR_NOSUCHINDEX);
    EXPECT_EQ(engine_.SwitchToIndex(cursor, "IX_NAME_CITY", nullptr, 0, false), vcl::DBIERR_NOSUCHINDEX);
    EXPECT_EQ(engine_.SwitchToIndex(cursor, nullptr, nullptr, 0, false), DBIERR_INVALIDPARAM);

    // An empty name goes back to the primary key.
    ASSERT_EQ(engine_.SwitchToIndex(cursor, "", nullptr, 0, false), 0);
    EXPECT_EQ(Ids(cursor), Range(1, 40));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Indexes, IntegerRangesInBothBoundFormsAndReset) {
    hDBICur cursor = Open(Items());
    ASSERT_NE(cursor, nullptr);
    std::vector<uint8_t> low = NewRecord(cursor);
    std::vector<uint8_t> high = NewRecord(cursor);
    const int32_t five = 5;
    const int32_t nine = 9;
    ASSERT_EQ(engine_.PutField(cursor, 1, low.data(), &five), 0);
    ASSERT_EQ(engine_.PutField(cursor, 1, high.data(), &nine), 0);

    struct Case {
        bool lowIncl;
        bool highIncl;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {false, true, Range(6, 9)},
        {true, false, Range(5, 8)},
        {true, true, Range(5, 9)},
        {false, false, Range(6, 8)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(engine_.SetRange(cursor, false, 1, 0, low.data(), c.lowIncl, 1, 0, high.data(), c.highIncl),
                  0);
        EXPECT_TRUE(TNativeDataSetProbe(cursor).RangeActive());
        EXPECT_EQ(Ids(cursor), c.ids) << c.lowIncl << c.highIncl;
        EXPECT_EQ(Count(cursor), static_cast<int32_t>(c.ids.size()));
    }
    // Only a lower bound: the first range line is the only one.
    ASSERT_EQ(engine_.SetRange(cursor, false, 1, 0, high.data(), false, 0, 0, nullptr, false), 0);
    EXPECT_EQ(Ids(cursor), Range(10, 40));

    // Key buffers made by ExtractKey give the same range.
    CURProps props{};
    ASSERT_EQ(engine_.GetCursorProps(cursor, props), 0);
    std::vector<uint8_t> key1(props.iKeySize, 0xAA);
    std::vector<uint8_t> key2(props.iKeySize, 0xAA);
    ASSERT_EQ(engine_.ExtractKey(cursor, low.data(), key1.data()), 0);
    ASSERT_EQ(engine_.ExtractKey(cursor, high.data(), key2.data()), 0);
    EXPECT_EQ(key1[0], 1);
    int32_t inKey = 0;
    std::memcpy(&inKey, key1.data() + 1, 4);
    EXPECT_EQ(inKey, 5);
    ASSERT_EQ(engine_.SetRange(cursor, true, 1, 0, key1.data(), true, 1, 0, key2.data(), true), 0);
    EXPECT_EQ(Ids(cursor), Range(5, 9));

    ASSERT_EQ(engine_.ResetRange(cursor), 0);
    EXPECT_FALSE(TNativeDataSetProbe(cursor).RangeActive());
    EXPECT_EQ(Ids(cursor), Range(1, 40));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Indexes, TextDateAndDecimalRanges) {
    hDBICur cursor = Open(Items(), "ix_name_city");
    ASSERT_NE(cursor, nullptr);
    std::vector<uint8_t> low = NewRecord(cursor);
    std::vector<uint8_t> high = NewRecord(cursor);

    // A text bound with a quote in it.
    ASSERT_EQ(engine_.PutField(cursor, 2, low.data(), "O'Brien"), 0);
    ASSERT_EQ(engine_.SetRange(cursor, false, 1, 0, low.data(), true, 1, 0, low.data(), true), 0);
    EXPECT_TRUE(TNativeDataSetProbe(cursor).RangeActive());
    EXPECT_EQ(Ids(cursor), (std::vector<int32_t>{17}));
    // Two key fields, each bound on its own: name = 'name 3' and city from
    // 'city 31' up. Rows with id % 7 = 3 are 3, 10, 24, 31 and 38 (17 is
    // renamed); their cities are 41 - id.
    ASSERT_EQ(engine_.PutField(cursor, 2, low.data(), "name 3"), 0);
    ASSERT_EQ(engine_.PutField(cursor, 3, low.data(), "city 31"), 0);
    ASSERT_EQ(engine_.PutField(cursor, 2, high.data(), "name 3"), 0);
    ASSERT_EQ(engine_.SetRange(cursor, false, 2, 0, low.data(), true, 1, 0, high.data(), true), 0);
    EXPECT_EQ(Ids(cursor), (std::vector<int32_t>{10, 3}));

    // Dates: from 6 January (exclusive) to 10 January (inclusive).
    ASSERT_EQ(engine_.SwitchToIndex(cursor, "ix_day", nullptr, 0, false), 0);
    EXPECT_FALSE(TNativeDataSetProbe(cursor).RangeActive());  // switching drops the range
    const vcl::DBIDATE jan6 = DayNumberFromDate(2026, 1, 6);
    const vcl::DBIDATE jan10 = DayNumberFromDate(2026, 1, 10);
    ASSERT_EQ(engine_.PutField(cursor, 6, low.data(), &jan6), 0);
    ASSERT_EQ(engine_.PutField(cursor, 6, high.data(), &jan10), 0);
    ASSERT_EQ(engine_.SetRange(cursor, false, 1, 0, low.data(), false, 1, 0, high.data(), true), 0);
    EXPECT_EQ(Ids(cursor), Range(6, 9));

    // Decimals: 10.25 exclusive to 12.25 inclusive.
    ASSERT_EQ(engine_.SwitchToIndex(cursor, "ix_amount", nullptr, 0, false), 0);
    vcl::TBcd from{};
    vcl::TBcd to{};
    ASSERT_TRUE(vcl::TryStrToBcd("10.25", from));
    ASSERT_TRUE(vcl::TryStrToBcd("12.25", to));
    ASSERT_EQ(engine_.PutField(cursor, 5, low.data(), &from), 0);
    ASSERT_EQ(engine_.PutField(cursor, 5, high.data(), &to), 0);
    ASSERT_EQ(engine_.SetRange(cursor, false, 1, 0, low.data(), false, 1, 0, high.data(), true), 0);
    EXPECT_EQ(Ids(cursor), Range(11, 12));
    ASSERT_EQ(engine_.SetRange(cursor, false, 1, 0, low.data(), true, 1, 0, high.data(), false), 0);
    EXPECT_EQ(Ids(cursor), Range(10, 11));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Indexes, ARangeTheServerRefusesLeavesNoRange) {
    hDBICur cursor = Open(Items(), "ix_name_city");
    ASSERT_NE(cursor, nullptr);
    std::vector<uint8_t> low = NewRecord(cursor);
    // Bytes that are no text of the connection's character set.
    ASSERT_EQ(engine_.PutField(cursor, 2, low.data(), "\xff\xfe"), 0);
    EXPECT_EQ(engine_.SetRange(cursor, false, 1, 0, low.data(), true, 0, 0, nullptr, false), 0);
    EXPECT_FALSE(TNativeDataSetProbe(cursor).RangeActive());
    EXPECT_EQ(TNativeDataSetProbe(cursor).RangeConditionCount(), 0);
    EXPECT_EQ(Ids(cursor).size(), 40u);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Indexes, AKeyWithoutALiteralFormRefusesTheRange) {
    // A binary key orders the table, but no bound can be written for it:
    // the range is refused with an error, never built from another value.
    hDBICur cursor = Open(Owner() + ".bin");
    ASSERT_NE(cursor, nullptr);
    CURProps props{};
    ASSERT_EQ(engine_.GetCursorProps(cursor, props), 0);
    ASSERT_EQ(+props.iIndexes, 1);
    std::vector<uint8_t> low = NewRecord(cursor);
    EXPECT_NE(engine_.SetRange(cursor, false, 1, 0, low.data(), true, 1, 0, low.data(), true), 0);
    EXPECT_FALSE(TNativeDataSetProbe(cursor).RangeActive());
    EXPECT_EQ(TNativeDataSetProbe(cursor).RangeConditionCount(), 0);
    EXPECT_EQ(Count(cursor), 2);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Indexes, RecordCountsOfIndexedAndUnindexedTables) {
    hDBICur items = Open(Items());
    ASSERT_NE(items, nullptr);
    {
        vcl::TScopedCapture capture;
        EXPECT_EQ(Count(items), 40);
        EXPECT_EQ(capture->ProcessMessagesCount(), 2);
    }
    // Left before the first record.
    std::vector<uint8_t> record = NewRecord(items);
    EXPECT_EQ(engine_.GetRecord(items, dbiNOLOCK, record.data(), nullptr), DBIERR_EOF);
    ASSERT_EQ(engine_.GetNextRecord(items, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(items, record, 1), 1);

    hDBICur plain = Open(Owner() + ".plain");
    ASSERT_NE(plain, nullptr);
    CURProps props{};
    ASSERT_EQ(engine_.GetCursorProps(plain, props), 0);
    EXPECT_EQ(+props.iIndexes, 0);
    EXPECT_EQ(Count(plain), 25);
    IDXDesc desc{};
    EXPECT_EQ(engine_.GetIndexDesc(plain, 0, desc), vcl::DBIERR_NOASSOCINDEX);

    // Without its owner a table has no indexes and opens unordered.
    hDBICur seq = Open(T("seq"));
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(engine_.GetCursorProps(seq, props), 0);
    EXPECT_EQ(+props.iIndexes, 0);
    EXPECT_EQ(Count(seq), 100);
    for (hDBICur c : {items, plain, seq}) {
        EXPECT_EQ(engine_.CloseCursor(c), 0);
    }
}

TEST_F(Indexes, ACountLeavesAPositionedCursorOnItsRow) {
    // At row `at` of the key order (0: after the last row), the count is
    // taken; the cursor is still there and its moves reach the neighbours.
    struct Case {
        int32_t at;
        int32_t current;  // 0: no current row
        int32_t next;     // 0: the end of the table
        int32_t prior;    // 0: the beginning of the table
    };
    const Case cases[] = {
        {1, 1, 2, 0},
        {20, 20, 21, 19},
        {40, 40, 0, 39},
        {0, 0, 0, 40},
    };
    hDBICur items = Open(Items());
    ASSERT_NE(items, nullptr);
    std::vector<uint8_t> record = NewRecord(items);
    const auto moveTo = [&](int32_t at) {
        engine_.SetToBegin(items);
        if (at == 0) {
            engine_.SetToEnd(items);
        }
        for (int32_t i = 0; i < at; ++i) {
            ASSERT_EQ(engine_.GetNextRecord(items, dbiNOLOCK, record.data(), nullptr), 0);
        }
    };
    for (const Case& c : cases) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE("row " + std::to_string(c.at) + (forward ? ", next" : ", prior"));
            moveTo(c.at);
            EXPECT_EQ(Count(items), 40);
            if (c.current != 0) {
                ASSERT_EQ(engine_.GetRecord(items, dbiNOLOCK, record.data(), nullptr), 0);
                EXPECT_EQ(Int(items, record, 1), c.current);
            }
            const int32_t expected = forward ? c.next : c.prior;
            const DBIResult moved = forward
                                        ? engine_.GetNextRecord(items, dbiNOLOCK, record.data(), nullptr)
                                        : engine_.GetPriorRecord(items, dbiNOLOCK, record.data(), nullptr);
            if (expected == 0) {
                EXPECT_EQ(moved, forward ? DBIERR_EOF : DBIERR_BOF);
            } else {
                ASSERT_EQ(moved, 0);
                EXPECT_EQ(Int(items, record, 1), expected);
            }
        }
    }
    EXPECT_EQ(engine_.CloseCursor(items), 0);
}

TEST_F(Indexes, AddAndDeleteIndexChangeTheServersIndexes) {
    hDBICur cursor = Open(Items());
    ASSERT_NE(cursor, nullptr);
    const auto indexes = [&](hDBICur c) {
        CURProps props{};
        EXPECT_EQ(engine_.GetCursorProps(c, props), 0);
        return +props.iIndexes;
    };
    ASSERT_EQ(indexes(cursor), 5);
    IDXDesc desc{};
    std::strcpy(desc.szName, "ix_new");
    // No key field: refused, nothing made.
    EXPECT_NE(engine_.AddIndex(db_, cursor, Items().c_str(), nullptr, desc, nullptr), 0);
    desc.iFldsInKey = 1;
    desc.aiKeyFld[0] = 2;
    EXPECT_EQ(engine_.AddIndex(db_, cursor, Items().c_str(), nullptr, desc, nullptr), 0);
    // The open cursor sees the new index and keeps its order.
    EXPECT_EQ(indexes(cursor), 6);
    EXPECT_EQ(Ids(cursor).front(), 1);
    hDBICur again = Open(Items());
    EXPECT_EQ(indexes(again), 6);
    EXPECT_EQ(engine_.CloseCursor(again), 0);
    EXPECT_EQ(engine_.DeleteIndex(db_, nullptr, Items().c_str(), nullptr, "ix_new", nullptr, 0), 0);
    EXPECT_NE(engine_.DeleteIndex(db_, cursor, Items().c_str(), nullptr, "ix_new", nullptr, 0), 0);
    again = Open(Items());
    EXPECT_EQ(indexes(again), 5);
    EXPECT_EQ(engine_.CloseCursor(again), 0);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

}  // namespace
}  // namespace dorvane::test
