// Tests of a cursor's own-change bookkeeping: positions after deletes, rows
// updated more than once, and what a rollback takes back.
#include <gtest/gtest.h>

#include "OwnChanges.h"

namespace dorvane::dblib::test {
namespace {

TEST(OwnChangesTest, DeletedRowsLeaveTheirPositionsAndTheRowsBehindMoveUp) {
    OwnChanges c;
    c.Delete(2, 1);
    c.Delete(3, 1);
    c.Delete(7, 1);
    EXPECT_EQ(c.Count(10), 7);
    // position -> snapshot row
    const long expected[] = {0, 1, 4, 5, 6, 8, 9, 10};
    for (long p = 1; p <= 7; ++p) {
        EXPECT_EQ(c.ToSnapshot(p), expected[p]) << p;
        EXPECT_EQ(c.ToPosition(expected[p]), p);
    }
    EXPECT_EQ(c.ToPosition(3), 0);
    EXPECT_EQ(c.ToSnapshot(0), 0);
}

TEST(OwnChangesTest, RollbackTakesBackOnlyItsOwnTransactionsChanges) {
    OwnChanges c;
    c.Update(4, {std::string("first")}, 1);
    c.Update(4, {std::string("second")}, 2);
    c.Delete(5, 2);
    c.Update(6, {std::string("only")}, 2);
    c.Forget([](uint64_t tx) { return tx == 2; });
    ASSERT_NE(c.Updated(4), nullptr);
    EXPECT_EQ((*c.Updated(4))[0], "first");
    EXPECT_EQ(c.Updated(6), nullptr);
    EXPECT_FALSE(c.Deleted(5));
    EXPECT_EQ(c.Count(10), 10);
    c.Clear();
    EXPECT_TRUE(c.Empty());
}

}  // namespace
}  // namespace dorvane::dblib::test
