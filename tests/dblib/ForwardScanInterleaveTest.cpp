// Integration test of a forward scan that crosses many block boundaries while
// the same connection runs other work between its fetches: statements that
// begin a transaction, commits, a rollback, describes and a second cursor's
// scan. The blocks after the window are fetched ahead on the connection, so
// every other use has to collect it first; the scan must still see every row
// once, in order, and the transactions must keep exactly their own writes.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "DbTestSupport.h"

namespace dorvane::dblib::test {
namespace {

constexpr int kRows = 4500;  // four and a half blocks of the default 1000 rows

class ForwardScanInterleaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_DATABASE();
        ASSERT_TRUE(db.Connected()) << Outcome(db.ca);
        ASSERT_EQ(db.Exec("DROP TABLE IF EXISTS scan_t"), 0) << Outcome(db.ca);
        ASSERT_EQ(db.Exec("DROP TABLE IF EXISTS scan_log"), 0) << Outcome(db.ca);
        ASSERT_EQ(db.Exec("CREATE TABLE scan_t (id integer PRIMARY KEY)"), 0) << Outcome(db.ca);
        ASSERT_EQ(db.Exec("CREATE TABLE scan_log (n integer)"), 0) << Outcome(db.ca);
        ASSERT_EQ(
            db.Exec("INSERT INTO scan_t SELECT g FROM generate_series(1, " + std::to_string(kRows) + ") g"),
            0)
            << Outcome(db.ca);
        ASSERT_EQ(db.Commit(), 0);
    }
    void Describe(const char* cursor, Sqlda& da) {
        dbpp_describe_cursor(&db.ca, cursor, da.da, 1);
        ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
        ASSERT_NE(fill_sqlda(da.da), nullptr);
    }
    // The id of the next row of the cursor, or minus the fetch's sqlcode.
    int Next(const char* cursor, Sqlda& da) {
        const int code = db.Fetch(cursor, CUR_RELATIVE, 1, da.da);
        if (code != 0)
            return -code;
        int32_t id = 0;
        std::memcpy(&id, da.var(0).sqldata, 4);
        return id;
    }
    static std::vector<int> Ids(int last) {
        std::vector<int> ids(static_cast<size_t>(last));
        std::iota(ids.begin(), ids.end(), 1);
        return ids;
    }

    Db db;
    Sqlda row1{2};
    Sqlda row2{2};
    Sqlda row3{2};
};

TEST_F(ForwardScanInterleaveTest, EveryRowArrivesOnceInOrderAcrossOtherWorkOnTheConnection) {
    ASSERT_EQ(db.Open("C1", "SELECT id FROM scan_t ORDER BY id"), kRows) << Outcome(db.ca);
    Describe("C1", row1);
    std::vector<int> seen;
    std::vector<int> seen2;
    bool secondOpen = false;
    for (int i = 1;; ++i) {
        const int id = Next("C1", row1);
        if (id < 0) {
            EXPECT_EQ(id, -SQLE_NOTFOUND) << Outcome(db.ca);
            break;
        }
        seen.push_back(id);
        // Right after a block arrived: a write begins a transaction, the
        // next row commits it; one write in the middle is rolled back.
        if (i % 1000 == 1 && i < 3000) {
            ASSERT_EQ(db.Exec("INSERT INTO scan_log VALUES (" + std::to_string(i) + ")"), 0)
                << Outcome(db.ca);
        }
        if (i % 1000 == 2 && i < 3000) {
            ASSERT_EQ(db.Commit(), 0) << Outcome(db.ca);
        }
        if (i == 1500) {
            ASSERT_EQ(db.Exec("INSERT INTO scan_log VALUES (-1)"), 0) << Outcome(db.ca);
            ASSERT_EQ(db.Rollback(), 0) << Outcome(db.ca);
        }
        if (i == 1998) {
            dbpp_describe_cursor(&db.ca, "C1", row3.da, 1);
            ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
            ASSERT_EQ(db.Exec("SELECT count(*) FROM scan_t"), 0) << Outcome(db.ca);
        }
        // From the last blocks on, the scan runs inside a write transaction.
        if (i == 3000) {
            ASSERT_EQ(db.Exec("INSERT INTO scan_log VALUES (3000)"), 0) << Outcome(db.ca);
        }
        // A second cursor on the same connection scans in step with the first.
        if (i == 10) {
            ASSERT_EQ(db.Open("C2", "SELECT id FROM scan_t ORDER BY id"), kRows) << Outcome(db.ca);
            Describe("C2", row2);
            secondOpen = true;
        }
        if (secondOpen) {
            const int id2 = Next("C2", row2);
            ASSERT_GT(id2, 0) << Outcome(db.ca);
            seen2.push_back(id2);
        }
        if (i == 2600) {
            dbpp_close(&db.ca, "C2");
            ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
            secondOpen = false;
        }
    }
    EXPECT_TRUE(seen == Ids(kRows)) << "first cursor saw " << seen.size() << " rows out of order or twice";
    EXPECT_TRUE(seen2 == Ids(2591)) << "second cursor saw " << seen2.size() << " rows out of order or twice";
    ASSERT_EQ(db.Commit(), 0) << Outcome(db.ca);

    // Exactly the committed writes stayed.
    ASSERT_EQ(db.Open("C3", "SELECT n FROM scan_log ORDER BY n"), 4) << Outcome(db.ca);
    Describe("C3", row3);
    std::vector<int> logged;
    for (int n = Next("C3", row3); n > 0; n = Next("C3", row3))
        logged.push_back(n);
    EXPECT_EQ(logged, (std::vector<int>{1, 1001, 2001, 3000}));
}

TEST_F(ForwardScanInterleaveTest, JumpsPastAndBehindTheBlocksFetchedAheadLandOnTheirRows) {
    ASSERT_EQ(db.Open("C1", "SELECT id FROM scan_t ORDER BY id"), kRows) << Outcome(db.ca);
    Describe("C1", row1);
    const auto at = [&](unsigned type, int offset) {
        const int code = db.Fetch("C1", type, offset, row1.da);
        int32_t id = 0;
        std::memcpy(&id, row1.var(0).sqldata, 4);
        return code == 0 ? id : -code;
    };
    for (int i = 1; i <= 1500; ++i)
        ASSERT_EQ(Next("C1", row1), i);
    // Past the blocks on the wire, back behind them, then on to the end.
    EXPECT_EQ(at(CUR_ABSOLUTE, 4000), 4000);
    EXPECT_EQ(at(CUR_RELATIVE, -1), 3999);
    EXPECT_EQ(at(CUR_ABSOLUTE, 1501), 1501);
    for (int i = 1502; i <= kRows; ++i)
        ASSERT_EQ(Next("C1", row1), i);
    EXPECT_EQ(Next("C1", row1), -SQLE_NOTFOUND);
    EXPECT_EQ(at(CUR_ABSOLUTE, -1), kRows);
    // The connection is in step afterwards.
    ASSERT_EQ(db.Exec("SELECT count(*) FROM scan_t"), 0) << Outcome(db.ca);
}

TEST_F(ForwardScanInterleaveTest, ABackendEndedWithBlocksOnTheWireGivesAConnectionError) {
    const int32_t backend = db.BackendPid();
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);

    ASSERT_EQ(db.Open("C1", "SELECT id FROM scan_t ORDER BY id"), kRows) << Outcome(db.ca);
    Describe("C1", row1);
    for (int i = 1; i <= 1500; ++i)  // the scan now has blocks on the wire
        ASSERT_EQ(Next("C1", row1), i);
    Db other("killer");
    ASSERT_TRUE(other.Connected()) << Outcome(other.ca);
    ASSERT_EQ(other.Exec("SELECT pg_terminate_backend(" + std::to_string(backend) + ")"), 0)
        << Outcome(other.ca);
    // What was received may still be read; past it the fetch fails cleanly.
    int code = 0;
    for (int i = 1501; i <= kRows && code == 0; ++i)
        code = db.Fetch("C1", CUR_RELATIVE, 1, row1.da);
    EXPECT_TRUE(code == SQLE_CONNECTION_TERMINATED || code == SQLE_NOT_CONNECTED) << Outcome(db.ca);
    EXPECT_LT(db.Exec("SELECT 1"), 0);
}

}  // namespace
}  // namespace dorvane::dblib::test
