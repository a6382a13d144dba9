// Integration tests of statements and cursors against the test database:
// browsing both ways by absolute and relative fetches, the snapshot keyset's
// stability while another connection changes the table, and transactions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DbTestSupport.h"
#include "SqlCodes.h"

namespace dorvane::dblib::test {
namespace {

// What FetchId gives when a fetch finds no row.
constexpr int kNoRow = -kNotFound;
// The open options the engine passes; the library reads none of them.
constexpr unsigned kEngineOpenOptions = 0x62;

// Gives each test a committed table of 25 rows whose id equals its position under ORDER BY id, so
// a fetched id tells where the cursor stands. The helpers work on cursor C1 and share the
// descriptor row: a test opens C1, calls DescribeAndFill once to size the buffers, then moves with
// FetchId.
class CursorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_DATABASE();
        ASSERT_TRUE(db.Connected()) << Outcome(db.ca);
        ASSERT_EQ(db.Exec("DROP TABLE IF EXISTS cur_t"), 0) << Outcome(db.ca);
        ASSERT_EQ(db.Exec("CREATE TABLE cur_t (id integer PRIMARY KEY, name varchar(20))"), 0)
            << Outcome(db.ca);
        ASSERT_EQ(db.Exec("INSERT INTO cur_t SELECT g, 'row ' || g FROM generate_series(1, 25) g"), 0)
            << Outcome(db.ca);
        // The writes above opened a transaction. Left uncommitted, the table would be invisible to
        // a second connection and lost at a test's first Rollback.
        ASSERT_EQ(db.Commit(), 0);
    }
    // The id of the row a fetch put into the descriptor.
    int FetchId(unsigned type, int32_t offset) {
        // A nonzero code is returned negated in place of an id, which turns kNotFound into kNoRow.
        const int code = db.Fetch("C1", type, offset, row.da);
        if (code != 0)
            return -code;
        int32_t id = 0;
        // Column 0 must be a 4-byte integer, as id is in the queries opened on C1.
        std::memcpy(&id, row.var(0).sqldata, 4);
        return id;
    }
    // Needs an open C1: the describe writes the column types and lengths from which fill_sqlda
    // allocates the buffers. A failed ASSERT leaves only this helper; the calling test runs on.
    void DescribeAndFill() {
        dbpp_describe_cursor(&db.ca, "C1", row.da, 1);
        ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
        ASSERT_NE(fill_sqlda(row.da), nullptr);
    }

    Db db;
    Sqlda row{4};
};

TEST_F(CursorTest, BrowsesBothWaysByAbsoluteAndRelativeFetches) {
    ASSERT_EQ(db.Open("C1", "SELECT id, name FROM cur_t ORDER BY id"), 25) << Outcome(db.ca);
    DescribeAndFill();
    struct Step {
        unsigned type;
        int32_t offset;
        int expected;  // the id, or kNoRow
    };
    // Each step starts where the one before left the cursor, so their order matters. A fetch that
    // finds no row does not move it: after 25, one step forward gives kNoRow and offset 0 gives 25
    // again. Likewise 26 misses from 13, and the later +12 still counts from 13 and lands on 25.
    const Step steps[] = {
        {CUR_RELATIVE, 1, 1},        {CUR_RELATIVE, 1, 2},       {CUR_ABSOLUTE, -1, 25},
        {CUR_RELATIVE, 1, kNoRow},   {CUR_RELATIVE, 0, 25},      {CUR_RELATIVE, -1, 24},
        {CUR_ABSOLUTE, -25, 1},      {CUR_RELATIVE, -1, kNoRow}, {CUR_RELATIVE, 0, 1},
        {CUR_ABSOLUTE, 13, 13},      {CUR_ABSOLUTE, 26, kNoRow}, {CUR_RELATIVE, 0, 13},
        {CUR_ABSOLUTE, -26, kNoRow}, {CUR_RELATIVE, 12, 25},     {CUR_RELATIVE, -24, 1},
        {CUR_ABSOLUTE, 0, kNoRow},
    };
    for (const Step& s : steps)
        EXPECT_EQ(FetchId(s.type, s.offset), s.expected) << "fetch " << s.type << " " << s.offset;
    // The cursor's name is found in any case.
    EXPECT_EQ(db.Fetch("c1", CUR_ABSOLUTE, 2, row.da), 0) << Outcome(db.ca);
    // Reads 2 only if "c1" moved the very cursor that "C1" names.
    EXPECT_EQ(FetchId(CUR_RELATIVE, 0), 2);
}

}  // namespace
}  // namespace dorvane::dblib::test

namespace dorvane::dblib::test {
namespace {

// The other connection commits its changes while C1 is open; C1 must show none of them, and a
// second open must show them all.
TEST_F(CursorTest, PositionsStayWhileAnotherConnectionInsertsAndDeletes) {
    ASSERT_EQ(db.Open("C1", "SELECT id, name FROM cur_t ORDER BY id"), 25) << Outcome(db.ca);
    DescribeAndFill();
    EXPECT_EQ(FetchId(CUR_ABSOLUTE, 10), 10);
    {
        Db other("other");
        ASSERT_EQ(other.Exec("DELETE FROM cur_t WHERE id <= 5"), 0) << Outcome(other.ca);
        ASSERT_EQ(other.Exec("INSERT INTO cur_t SELECT g, 'new' FROM generate_series(100, 140) g"), 0);
        ASSERT_EQ(other.Exec("UPDATE cur_t SET name = 'changed' WHERE id = 11"), 0);
        ASSERT_EQ(other.Commit(), 0);
    }
    // The snapshot: same rows at the same positions with the values of the open.
    EXPECT_EQ(FetchId(CUR_RELATIVE, 0), 10);
    // Row 1 is deleted by now but still holds position 1.
    EXPECT_EQ(FetchId(CUR_ABSOLUTE, 1), 1);
    EXPECT_EQ(FetchId(CUR_ABSOLUTE, -1), 25);
    EXPECT_EQ(FetchId(CUR_ABSOLUTE, 26), kNoRow);
    // Also loads row 11 into the descriptor for the name check that follows.
    EXPECT_EQ(FetchId(CUR_ABSOLUTE, 11), 11);
    // A varchar buffer begins with a 2-byte length, so the text starts at +2. It still reads "row
    // 11", not "changed".
    EXPECT_EQ(std::string(static_cast<char*>(row.var(1).sqldata) + 2, 6), "row 11");
    // A new open sees the changes.
    dbpp_close(&db.ca, "C1");
    ASSERT_EQ(db.ca.sqlcode, 0);
    // No SQL text is passed: the closed cursor is opened again by its name and runs its query
    // afresh.
    dbpp_open(&db.ca, "C1", nullptr, "test", nullptr, nullptr, 10, 1, kEngineOpenOptions);
    // 25 rows less the 5 deleted, plus ids 100 to 140: 61.
    EXPECT_EQ(db.ca.sqlerrd[2], 20 + 41);
}

TEST_F(CursorTest, CursorsKeepWorkingAfterCommitAndRollback) {
    ASSERT_EQ(db.Exec("INSERT INTO cur_t VALUES (26, 'mine')"), 0);  // opens the transaction
    ASSERT_EQ(db.Open("C1", "SELECT id, name FROM cur_t ORDER BY id"), 26) << Outcome(db.ca);
    DescribeAndFill();
    EXPECT_EQ(FetchId(CUR_ABSOLUTE, -1), 26);
    ASSERT_EQ(db.Rollback(), 0);
    // Declared in the rolled-back transaction: it forgets the own insert.
    EXPECT_EQ(FetchId(CUR_ABSOLUTE, -1), 25);
    // Counts from the 25 just reached, so the position also works after the rollback.
    EXPECT_EQ(FetchId(CUR_RELATIVE, -1), 24);
    ASSERT_EQ(db.Exec("INSERT INTO cur_t VALUES (27, 'kept')"), 0);
    ASSERT_EQ(db.Commit(), 0);
    EXPECT_EQ(FetchId(CUR_ABSOLUTE, 3), 3);
    dbpp_close(&db.ca, "C1");

    // A cursor opened before a rollback survives it unchanged.
    ASSERT_EQ(db.Open("C2", "SELECT id FROM cur_t ORDER BY id"), 26);
    // C2 was opened on 26 rows, ids 1 to 25 and 27; id 26 went with the first rollback. The delete
    // comes after the open and is undone, so the last row must still be 27.
    ASSERT_EQ(db.Exec("DELETE FROM cur_t"), 0);
    ASSERT_EQ(db.Rollback(), 0);
    Sqlda one(1);
    dbpp_describe_cursor(&db.ca, "C2", one.da, 1);
    fill_sqlda(one.da);
    EXPECT_EQ(db.Fetch("C2", CUR_ABSOLUTE, -1, one.da), 0) << Outcome(db.ca);
    EXPECT_EQ(*static_cast<int32_t*>(one.var(0).sqldata), 27);
}

TEST_F(CursorTest, BeginStartsTheTransactionAtOnceAndItsCursorsOutliveItsEnd) {
    const int32_t pid = db.BackendPid();
    ASSERT_NE(pid, 0) << Outcome(db.ca);
    Db other("other");
    // The state of this connection's backend, as another connection sees it.
    const auto state = [&] {
        // Asked through the other connection, because a backend that queries its own state would
        // find itself active.
        Sqlda one(1);
        EXPECT_EQ(other.Open("S", "SELECT state::varchar(40) FROM pg_stat_activity WHERE pid = " +
                                      std::to_string(pid)),
                  1)
            << Outcome(other.ca);
        dbpp_describe_cursor(&other.ca, "S", one.da, 1);
        fill_sqlda(one.da);
        EXPECT_EQ(other.Fetch("S", CUR_ABSOLUTE, 1, one.da), 0) << Outcome(other.ca);
        // The first two bytes hold the length, the text follows.
        std::string text(static_cast<char*>(one.var(0).sqldata) + 2,
                         *static_cast<uint16_t*>(one.var(0).sqldata));
        dbpp_close(&other.ca, "S");
        return text;
    };
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        // In the second round this also shows that the commit of the first really ended the
        // transaction.
        EXPECT_EQ(state(), "idle");
        ASSERT_EQ(db.Exec("BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ"), 0) << Outcome(db.ca);
        EXPECT_EQ(state(), "idle in transaction");
        ASSERT_EQ(db.Open("C1",
                          "SELECT id, current_setting('transaction_isolation')::varchar(20) FROM cur_t "
                          "ORDER BY id"),
                  25)
            << Outcome(db.ca);
        DescribeAndFill();
        EXPECT_EQ(FetchId(CUR_ABSOLUTE, 10), 10);
        // The setting is evaluated by the cursor's own query, so it shows the isolation level
        // under which the rows were made.
        EXPECT_EQ(std::string(static_cast<char*>(row.var(1).sqldata) + 2, 15), "repeatable read");
        ASSERT_EQ(commit ? db.Commit() : db.Rollback(), 0) << Outcome(db.ca);
        // The cursor keeps its rows and its position, both ways.
        EXPECT_EQ(FetchId(CUR_RELATIVE, 0), 10);
        EXPECT_EQ(FetchId(CUR_RELATIVE, 1), 11);
        EXPECT_EQ(FetchId(CUR_ABSOLUTE, -1), 25);
        EXPECT_EQ(FetchId(CUR_RELATIVE, -24), 1);
        dbpp_close(&db.ca, "C1");
        ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    }
}

TEST_F(CursorTest, ClosedCursorsAreFreedOnTheServer) {
    // pg_cursors lists the session's own cursors, the query's own included.
    const auto serverCursors = [&] {
        // N is itself among the cursors counted, in the baseline as in later calls, so only
        // differences from before mean anything.
        EXPECT_EQ(db.Open("N", "SELECT count(*)::integer FROM pg_cursors"), 1) << Outcome(db.ca);
        Sqlda one(1);
        dbpp_describe_cursor(&db.ca, "N", one.da, 1);
        fill_sqlda(one.da);
        EXPECT_EQ(db.Fetch("N", CUR_ABSOLUTE, 1, one.da), 0) << Outcome(db.ca);
        const int32_t n = *static_cast<int32_t*>(one.var(0).sqldata);
        dbpp_close(&db.ca, "N");
        return n;
    };
    const int before = serverCursors();
    for (int round = 0; round < 2; ++round) {  // outside, then inside a transaction
        if (round == 1) {
            // The write opens a transaction that stays open through this round, which is why C1
            // then has 26 rows.
            ASSERT_EQ(db.Exec("INSERT INTO cur_t VALUES (100, 'tx')"), 0) << Outcome(db.ca);
        }
        ASSERT_EQ(db.Open("C1", "SELECT id FROM cur_t"), round == 0 ? 25 : 26) << Outcome(db.ca);
        EXPECT_EQ(serverCursors(), before + 1);
        dbpp_close(&db.ca, "C1");
        ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
        EXPECT_EQ(serverCursors(), before) << "round " << round;
    }
    // A close that waits for the next statement does not put a statement that
    // must run outside a transaction into one.
    ASSERT_EQ(db.Rollback(), 0);
    ASSERT_EQ(db.Open("C1", "SELECT id FROM cur_t"), 25) << Outcome(db.ca);
    dbpp_close(&db.ca, "C1");
    // The server refuses VACUUM inside a transaction block, so 0 proves that the pending close
    // opened none. The Rollback above had to end the second round's transaction first.
    EXPECT_EQ(db.Exec("VACUUM cur_t"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Rollback(), 0);
}

TEST_F(CursorTest, MisuseEndsInClearErrors) {
    Sqlda one(1);
    EXPECT_EQ(db.Fetch("NOPE", CUR_RELATIVE, 1, one.da), kErrCursorNotOpen);
    // The open fails, but its statement stays prepared for C1: the dbpp_open below supplies only
    // the missing value and no SQL.
    ASSERT_EQ(db.Open("C1", "SELECT id FROM cur_t WHERE id > ? ORDER BY id", nullptr), -1);
    EXPECT_EQ(db.ca.sqlcode, kErrTooFewHostVars);  // the marker needs a value
    int32_t from = 20;
    int16_t zero = 0;
    Sqlda params(1);
    params->sqld = 1;
    params.var(0) = {DT_INT, 4, &from, &zero, {}};
    dbpp_open(&db.ca, "C1", nullptr, "test", nullptr, params.da, 10, 1, kEngineOpenOptions);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    // Ids 21 to 25 are above 20.
    EXPECT_EQ(db.ca.sqlerrd[2], 5);
    dbpp_open(&db.ca, "C1", nullptr, "test", nullptr, params.da, 10, 1, kEngineOpenOptions);
    EXPECT_EQ(db.ca.sqlcode, kErrCursorAlreadyOpen);  // already open
    dbpp_describe_cursor(&db.ca, "C1", one.da, 1);
    fill_sqlda(one.da);
    EXPECT_EQ(db.Fetch("C1", CUR_RELATIVE, 0, one.da), kErrNoCurrentRow);  // before the first row
    // Succeeds with the first row, 21: neither the refused second open nor the failed fetch
    // disturbed the cursor.
    EXPECT_EQ(db.Fetch("C1", CUR_RELATIVE, 1, one.da), 0);
    EXPECT_EQ(*static_cast<int32_t*>(one.var(0).sqldata), 21);
    EXPECT_EQ(db.Fetch("C1", CUR_RELATIVE, 1, nullptr), kErrInvalidSqlda);
    dbpp_close(&db.ca, "C1");
    EXPECT_EQ(db.ca.sqlcode, 0);
    EXPECT_EQ(db.Fetch("C1", CUR_RELATIVE, 1, one.da), kErrCursorNotOpen);
    dbpp_close(&db.ca, "C1");
    EXPECT_EQ(db.ca.sqlcode, kErrCursorNotOpen);
    // None of the errors above cost the connection.
    EXPECT_EQ(db.Exec("SELECT 1"), 0);
}

TEST_F(CursorTest, LargeResultIsServedFromBlocksBothWays) {
    ASSERT_EQ(db.Exec("CREATE TEMP TABLE big AS SELECT g AS id FROM generate_series(1, 5000) g"), 0);
    ASSERT_EQ(db.Commit(), 0);
    ASSERT_EQ(db.Open("C1", "SELECT id, 'x' FROM big ORDER BY id"), 5000) << Outcome(db.ca);
    DescribeAndFill();
    // Counts from the end: id 5000 is offset -1, id 4990 is offset -11.
    for (int id = 5000; id >= 4990; --id)
        EXPECT_EQ(FetchId(CUR_ABSOLUTE, id - 5001), id);
    EXPECT_EQ(FetchId(CUR_ABSOLUTE, 2500), 2500);
    // Walks back one row at a time through block borders; FAIL stops at the first wrong id instead
    // of reporting thousands.
    for (int id = 2499; id >= 1; --id)
        if (FetchId(CUR_RELATIVE, -1) != id)
            FAIL() << id;
    EXPECT_EQ(FetchId(CUR_RELATIVE, -1), kNoRow);
    // The miss before it left the cursor on row 1, and 1 + 4999 is 5000.
    EXPECT_EQ(FetchId(CUR_RELATIVE, 4999), 5000);
}

}  // namespace
}  // namespace dorvane::dblib::test

namespace dorvane::dblib::test {
namespace {

TEST_F(CursorTest, ReadsLongValuesInPieces) {
    ASSERT_EQ(db.Exec("CREATE TEMP TABLE blobs (id int, b bytea, t text)"), 0);
    ASSERT_EQ(
        db.Exec("INSERT INTO blobs VALUES (1, '\\x00010203ff'::bytea, repeat('abc', 5000)), (2, NULL, NULL)"),
        0)
        << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    ASSERT_EQ(db.Open("C1", "SELECT id, b, t FROM blobs ORDER BY id"), 2) << Outcome(db.ca);
    Sqlda cols(3);
    dbpp_describe_cursor(&db.ca, "C1", cols.da, 1);
    // The mask drops the flag bits that share sqltype with the type code.
    EXPECT_EQ(cols.var(1).sqltype & DT_TYPES, DT_LONGBINARY);
    fill_sqlda(cols.da);
    // t holds 15000 characters. Truncation is a warning here: the row is still the current one,
    // and the pieces below are read from it.
    ASSERT_EQ(db.Fetch("C1", CUR_RELATIVE, 1, cols.da), SQLE_TRUNCATED)
        << Outcome(db.ca);  // t passes its capacity

    char buf[8];
    // Starts at a value that is neither 0 nor -1, so the checks below prove it was written.
    int16_t ind = 5;
    SQLDA piece{};
    piece.sqln = piece.sqld = 1;
    piece.sqlvar[0] = {DT_FIXCHAR, 3, buf, &ind, {}};
    auto get = [&](unsigned column, uint32_t offset) {
        // The filler shows how far a call wrote: a byte still 0x77 was not touched.
        std::memset(buf, 0x77, sizeof buf);
        dbpp_get_data(&db.ca, "C1", column, offset, &piece, 0);
        return db.ca.sqlcode;
    };
    EXPECT_EQ(get(2, 0), 0) << Outcome(db.ca);
    EXPECT_EQ(db.ca.sqlerrd[2], 5);  // the full length
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(std::memcmp(buf, "\x00\x01\x02\x77", 4), 0);  // raw bytes, no terminator
    EXPECT_EQ(get(2, 3), 0);
    // From offset 3 only two of the five bytes are left, so the third byte of the buffer keeps its
    // filler.
    EXPECT_EQ(std::memcmp(buf, "\x03\xff\x77", 3), 0);
    EXPECT_EQ(get(2, 9), 0);  // past the end: 0, not 100
    EXPECT_EQ(db.ca.sqlerrd[2], 5);
    EXPECT_EQ(get(3, 14998), 0);
    EXPECT_EQ(db.ca.sqlerrd[2], 15000);  // not cut to the text capacity
    // 14997 is a multiple of 3, so offset 14998 falls on the b of the last "abc" and two
    // characters remain.
    EXPECT_EQ(std::memcmp(buf, "bc\x77", 3), 0);
    ASSERT_EQ(db.Fetch("C1", CUR_RELATIVE, 1, cols.da), 0);
    EXPECT_EQ(get(2, 0), 0);
    // In the second row b is NULL: the call succeeds and only the indicator tells.
    EXPECT_EQ(ind, -1);
    // The query has three columns, so column 9 is an error, unlike an offset past the end.
    EXPECT_LT(get(9, 0), 0);
}

}  // namespace
}  // namespace dorvane::dblib::test
