// Moving through results on the real server: both ends, positions counted
// from the end, re-reads, bookmarks, empty and wide results, block reads and
// reopening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerFixture.h"

namespace dorvane::test {
namespace {

// These tests move cursors over a table of 100 rows with ids 1 to 100 and check each landing point
// by the row's values, its bookmark, or both. A bookmark is a signed 32-bit position in one of two
// forms: counted from the start, or counted from the end as this helper encodes it. Which form a
// cursor reports depends on the end it was last sent to, so the order of SetToBegin, SetToEnd and
// the reads decides the expected value. Record buffers come from NewRecord for an open cursor, and
// fields are read by number from 1.
constexpr int32_t kFromEnd(uint32_t d) {
    return TRecordNumber::FromEnd(d).Raw();
}

class Cursor : public ServerTest {};

TEST_F(Cursor, TableWalkedForwardAndBackward) {
    hDBICur cursor = nullptr;
    ASSERT_EQ(engine_.OpenTable(db_, T("seq").c_str(), nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                                dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
              0)
        << engine_.LastNativeMessage();
    CURProps props{};
    ASSERT_EQ(engine_.GetCursorProps(cursor, props), 0);
    EXPECT_EQ(+props.iFields, 2);
    std::vector<uint8_t> record = NewRecord(cursor);

    int rows = 0;
    int64_t sum = 0;
    RECProps recProps{};
    while (engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), &recProps) == 0) {
        ++rows;
        EXPECT_EQ(recProps.iPhyRecNum, rows);
        // No order is requested when the table is opened, so the ids are added up instead of
        // compared one by one: 1 + 2 + ... + 100 = 100 * 101 / 2 = 5050.
        sum += Int(cursor, record, 1);
        // The label is built from the id of the same row, so this catches columns mixed between
        // rows.
        EXPECT_EQ(Text(cursor, record, 2), "row " + std::to_string(Int(cursor, record, 1)));
    }
    EXPECT_EQ(rows, 100);
    EXPECT_EQ(sum, 5050);
    EXPECT_EQ(engine_.LastNativeError(), DBIERR_EOF);
    // The end of the data has a code but no message text.
    EXPECT_EQ(engine_.LastNativeMessage(), "");

    // Back from the end: the last row is 80000001h and reports the row count.
    ASSERT_EQ(engine_.SetToEnd(cursor), 0);
    ASSERT_EQ(engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), &recProps), 0);
    EXPECT_EQ(BookmarkOf(cursor), kFromEnd(1));
    EXPECT_EQ(recProps.iPhyRecNum, 100);
    // The read just after SetToEnd already delivered row 100, so counting starts at 1 and the loop
    // adds the other 99.
    rows = 1;
    while (engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), &recProps) == 0) {
        ++rows;
    }
    EXPECT_EQ(rows, 100);
    // The loop ended on a failed read; asking again must still report the beginning.
    EXPECT_EQ(engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_BOF);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Cursor, PositionsCountedFromTheEnd) {
    hDBICur cursor = OpenQuery("select id from " + T("seq") + " order by id");
    ASSERT_NE(cursor, nullptr);
    std::vector<uint8_t> record = NewRecord(cursor);
    engine_.SetToEnd(cursor);
    // SetToEnd stands behind the last row, so the first step back gives row 100 and the third
    // gives 100 - 3 + 1 = 98.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    }
    EXPECT_EQ(BookmarkOf(cursor), kFromEnd(3));
    EXPECT_EQ(Int(cursor, record, 1), 98);
    // Moving forward keeps the from-end form: 3 becomes 2 and then 1, while the ids go 98, 99,
    // 100.
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(BookmarkOf(cursor), kFromEnd(1));
    EXPECT_EQ(Int(cursor, record, 1), 100);
    // Past the last row: end of table, the position stays on the last row.
    EXPECT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_EOF);
    EXPECT_EQ(BookmarkOf(cursor), kFromEnd(1));
    EXPECT_EQ(engine_.LastNativeError(), DBIERR_EOF);

    // From the start, the third row back one is row 2.
    engine_.SetToBegin(cursor);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    }
    ASSERT_EQ(engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    // After SetToBegin the bookmark is a plain number again, so the change of form is undone by
    // the rewind.
    EXPECT_EQ(BookmarkOf(cursor), 2);
    EXPECT_EQ(Int(cursor, record, 1), 2);
}

TEST_F(Cursor, ReReadsBookmarksAndSeqNo) {
    hDBICur cursor = OpenQuery("select id, label from " + T("seq") + " order by id");
    std::vector<uint8_t> record = NewRecord(cursor);
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    }
    int32_t bookmark = 0;
    // Seven reads from the start put the cursor on row 7, and the bookmark is that row number.
    ASSERT_EQ(engine_.GetBookMark(cursor, &bookmark), 0);
    EXPECT_EQ(bookmark, 7);

    // GetRecord fetches the current row again into any buffer.
    std::vector<uint8_t> other = NewRecord(cursor);
    ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, other.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, other, 1), 7);
    EXPECT_EQ(Text(cursor, other, 2), "row 7");
    // A forced re-read also stays on row 7 and fills the caller's buffer.
    ASSERT_EQ(engine_.ForceRecordReread(cursor, other.data()), 0);
    EXPECT_EQ(Int(cursor, other, 1), 7);

    // Five more reads move to row 12, so the return to the bookmark is a real jump.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    }
    // The jump lands on the row itself, not before it: GetRecord gives 7 and the next read gives
    // 8.
    ASSERT_EQ(engine_.SetToBookMark(cursor, &bookmark), 0);
    ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 7);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 8);

    // A bookmark of a position counted from the end, and a bookmark of 0.
    engine_.SetToEnd(cursor);
    engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr);
    engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr);
    int32_t fromEnd = 0;
    engine_.GetBookMark(cursor, &fromEnd);
    EXPECT_EQ(fromEnd, kFromEnd(2));
    // Zero is accepted as a bookmark and leads to the first row, which GetRecord can read without
    // a GetNextRecord before it.
    const int32_t first = 0;
    ASSERT_EQ(engine_.SetToBookMark(cursor, &first), 0);
    ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 1);
    // The saved from-end bookmark still works after the jump to the start: second from the end of
    // 100 rows is 99.
    ASSERT_EQ(engine_.SetToBookMark(cursor, &fromEnd), 0);
    ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 99);

    // Sequence numbers count from 1, and with the rows ordered by id, number 50 is id 50.
    ASSERT_EQ(engine_.SettoSeqNo(cursor, 50), 0);
    ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 50);
}

TEST_F(Cursor, EmptyResult) {
    hDBICur cursor = OpenQuery("select id from " + T("seq") + " where id < 0");
    std::vector<uint8_t> record = NewRecord(cursor);
    // With no rows, both directions end at once, the cursor has no position, and a re-read reports
    // that there is no current record.
    EXPECT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_EOF);
    EXPECT_EQ(TNativeDataSetProbe(cursor).RecordState(), tsNoPos);
    EXPECT_EQ(engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_BOF);
    EXPECT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_NOCURRREC);
    int32_t count = 0;
    uint16_t len = 0;
    // The 4 is the size of count in bytes. Asking for the row count must succeed even when the
    // result is empty.
    EXPECT_EQ(engine_.GetEngProp(cursor, vcl::stmtROWCOUNT, &count, 4, len), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(Cursor, WideResultIsDescribedAgainAndReadWhole) {
    std::string select = "select ";
    // Builds "select 10 as c1, 20 as c2, ... 250 as c25", so each value tells which column it came
    // from.
    for (int i = 1; i <= 25; ++i) {
        select += (i > 1 ? ", " : "") + std::to_string(i * 10) + " as c" + std::to_string(i);
    }
    hDBICur cursor = OpenQuery(select);
    ASSERT_NE(cursor, nullptr);
    CURProps props{};
    ASSERT_EQ(engine_.GetCursorProps(cursor, props), 0);
    EXPECT_EQ(+props.iFields, 25);
    // GetFieldDescs receives a bare pointer without a size, so the array must have room for all 25
    // fields beforehand.
    std::vector<FLDDesc> descs(25);
    ASSERT_EQ(engine_.GetFieldDescs(cursor, descs.data()), 0);
    EXPECT_STREQ(&descs[24].szName[0], "c25");
    std::vector<uint8_t> record = NewRecord(cursor);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    // Descriptors are indexed from 0 but Int takes field numbers from 1, so c25 is descs[24] above
    // and field 25 here.
    for (uint16_t i = 1; i <= 25; ++i) {
        EXPECT_EQ(Int(cursor, record, i), i * 10);
    }
}

TEST_F(Cursor, ReadBlockStopsAtTheEnd) {
    hDBICur cursor = OpenQuery("select id from " + T("seq") + " where id <= 3 order by id");
    CURProps props{};
    engine_.GetCursorProps(cursor, props);
    // Records lie one after another at a distance of iRecBufSize, so ten of them need ten times
    // that size.
    std::vector<uint8_t> block(10u * props.iRecBufSize, 0);
    // The count goes in as the number of records wanted and comes back as the number delivered: 10
    // in, 3 out.
    int32_t count = 10;
    // The end-of-data result does not mean that nothing was read; a caller has to look at count to
    // find the three records.
    EXPECT_EQ(engine_.ReadBlock(cursor, count, block.data()), DBIERR_EOF);
    EXPECT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) {
        // Cuts record i out of the block, from i * iRecBufSize up to the start of the next,
        // because Int works on a single record.
        std::vector<uint8_t> record(block.begin() + i * props.iRecBufSize,
                                    block.begin() + (i + 1) * props.iRecBufSize);
        EXPECT_EQ(Int(cursor, record, 1), i + 1);
    }
}

TEST_F(Cursor, ClosedQueryOpensAgainAndIsPreparedAgain) {
    hDBIStmt stmt = nullptr;
    hDBICur cursor =
        OpenQuery("select id from " + T("seq") + " where id between 10 and 12 order by id", stmt);
    std::vector<uint8_t> record = NewRecord(cursor);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 10);
    // The name is copied before the close, to compare with the one that the next open assigns.
    const std::string firstName = Engine(cursor)->CursorName();
    ASSERT_EQ(engine_.CloseCursor(cursor), 0);
    // The statement handle outlives its cursor, but closing ends both the open cursor and the
    // preparation.
    EXPECT_FALSE(TNativeDataSetProbe(stmt).StatementPrepared());
    EXPECT_FALSE(TNativeDataSetProbe(stmt).CursorOpen());

    hDBICur again = nullptr;
    // There is no QPrepare call in between: QExec prepares the statement again by itself and hands
    // back the same handle as the cursor.
    ASSERT_EQ(engine_.QExec(stmt, &again), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(again, stmt);
    EXPECT_TRUE(TNativeDataSetProbe(stmt).StatementPrepared());
    EXPECT_NE(Engine(stmt)->CursorName(), firstName);
    int rows = 0;
    while (engine_.GetNextRecord(again, dbiNOLOCK, record.data(), nullptr) == 0) {
        // The range 10 to 12 gives ids 10, 11 and 12, so the expected id is 10 plus the rows
        // already read. The buffer from the first open still fits, as the query is unchanged.
        EXPECT_EQ(Int(again, record, 1), 10 + rows);
        ++rows;
    }
    EXPECT_EQ(rows, 3);
}

TEST_F(Cursor, CursorsOpenedTogetherGetDistinctNames) {
    std::vector<hDBICur> cursors;
    for (int i = 0; i < 5; ++i) {
        cursors.push_back(OpenQuery("select id from " + T("seq")));
    }
    for (size_t i = 0; i < cursors.size(); ++i) {
        const std::string name = Engine(cursors[i])->CursorName();
        // rfind with start position 0 can match only at the beginning, so this tests the prefix.
        EXPECT_EQ(name.rfind("CURSOR", 0), 0u);
        EXPECT_LE(name.size(), 29u);
        // Comparing with the earlier cursors alone covers each pair once, ten pairs for five
        // cursors.
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(name, Engine(cursors[j])->CursorName());
        }
    }
    // One buffer is enough for all five, because they run the same select and have the same record
    // layout.
    std::vector<uint8_t> record = NewRecord(cursors[0]);
    for (hDBICur cursor : cursors) {
        EXPECT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    }
}

TEST_F(Cursor, TwoConnectionsInterleave) {
    hDBIDb second = OpenDatabase();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(static_cast<TNativeConnect*>(second)->GetConnName(),
              static_cast<TNativeConnect*>(db_)->GetConnName());
    hDBICur a = OpenQuery("select id from " + T("seq") + " order by id");
    hDBICur b = nullptr;
    ASSERT_EQ(engine_.OpenTable(second, T("seq").c_str(), nullptr, nullptr, nullptr, 0, dbiREADONLY,
                                dbiOPENSHARED, vcl::xltFIELD, false, nullptr, b),
              0);
    std::vector<uint8_t> ra = NewRecord(a);
    std::vector<uint8_t> rb = NewRecord(b);
    // The reads alternate between the connections, so a position shared by the two cursors would
    // make a skip rows and fail the check on i.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(engine_.GetNextRecord(a, dbiNOLOCK, ra.data(), nullptr), 0);
        ASSERT_EQ(engine_.GetNextRecord(b, dbiNOLOCK, rb.data(), nullptr), 0);
        EXPECT_EQ(Int(a, ra, 1), i);
    }
    EXPECT_EQ(engine_.CloseDatabase(second), 0);  // frees its cursor too
    // The handle is passed by reference and cleared by the close. Cursor a belongs to the other
    // connection, db_.
    EXPECT_EQ(second, nullptr);
}

}  // namespace
}  // namespace dorvane::test
