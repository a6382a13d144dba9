// The cursor's table of blob streams: numbers, reuse, and stale numbers.
#include <gtest/gtest.h>

#include <cstdint>

#include "BlobStreams.h"

namespace dorvane {
namespace {

TEST(BlobStreams, NumbersNameStreamsUntilReleased) {
    TBlobStreamTable table;
    EXPECT_EQ(table.Find(TBlobStreamTable::kNoStream), nullptr);
    const uint32_t a = table.Create();
    const uint32_t b = table.Create();
    EXPECT_NE(a, TBlobStreamTable::kNoStream);
    EXPECT_NE(a, b);
    ASSERT_NE(table.Find(a), nullptr);
    table.Find(a)->Write("abc", 3);
    EXPECT_EQ(table.Find(a)->Size(), 3);
    table.Release(a);
    EXPECT_EQ(table.Find(a), nullptr);  // a stale number finds nothing
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.Create(), a);  // the freed number is taken again
    EXPECT_EQ(table.Find(a)->Size(), 0);
    table.Release(999);  // ignored
    EXPECT_EQ(table.Find(999), nullptr);

    uint8_t slot[5] = {1, 0xFF, 0xFF, 0xFF, 0xFF};
    TBlobStreamTable::SetSlotNumber(slot + 1, b);
    EXPECT_EQ(TBlobStreamTable::SlotNumber(slot + 1), b);
    EXPECT_EQ(slot[0], 1);
}

}  // namespace
}  // namespace dorvane
