// Record numbers: counted from the start and from the end, their steps, the
// fetch that reaches them, their row number from the start, and which
// neighbour takes the number of a deleted row.
#include <gtest/gtest.h>

#include <cstdint>

#include "RecordNumber.h"

namespace dorvane {
namespace {

TEST(RecordNumber, FromTheEndIsEightyMillionHexPlusTheDistance) {
    // The top bit marks counting from the end, so these raw values are negative as int32_t. The
    // last row is at distance 1, not 0.
    EXPECT_EQ(TRecordNumber::Last().Raw(), static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(TRecordNumber::FromEnd(3).Raw(), static_cast<int32_t>(0x80000003u));
    EXPECT_TRUE(TRecordNumber::Last().IsFromEnd());
    EXPECT_FALSE(TRecordNumber::First().IsFromEnd());
    EXPECT_FALSE(TRecordNumber().IsFromEnd());
    EXPECT_EQ(TRecordNumber().Raw(), 0);
}

TEST(RecordNumber, StepsTowardsTheEndRaiseFromTheStartAndLowerFromTheEnd) {
    struct Case {
        TRecordNumber number;
        TRecordNumber next;
        TRecordNumber prior;
    };
    // Stepping past either end is not stopped: before the first row comes 0, and after the last
    // comes FromEnd(0). Next from FromEnd(3) lowers the raw value from 0x80000003 to 0x80000002.
    const Case cases[] = {
        {TRecordNumber(5), TRecordNumber(6), TRecordNumber(4)},
        {TRecordNumber::First(), TRecordNumber(2), TRecordNumber(0)},
        {TRecordNumber::FromEnd(3), TRecordNumber::FromEnd(2), TRecordNumber::FromEnd(4)},
        {TRecordNumber::Last(), TRecordNumber::FromEnd(0), TRecordNumber::FromEnd(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number.Raw());
        EXPECT_EQ(c.number.Next(), c.next);
        EXPECT_EQ(c.number.Prior(), c.prior);
    }
}

TEST(RecordNumber, FetchOffsetAndRowNumberFromTheStart) {
    struct Case {
        TRecordNumber number;
        int32_t fetchOffset;
        int32_t physical;  // in a result of 100 rows
    };
    // The row number from the end is rows + 1 - distance: 100 + 1 - 3 = 98, and distance 100 gives
    // row 1. The fetch offset is simply the distance made negative.
    const Case cases[] = {
        {TRecordNumber(7), 7, 7},
        {TRecordNumber::Last(), -1, 100},
        {TRecordNumber::FromEnd(3), -3, 98},
        {TRecordNumber::FromEnd(100), -100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number.Raw());
        EXPECT_EQ(c.number.FetchOffset(), c.fetchOffset);
        EXPECT_EQ(c.number.Physical(100), c.physical);
    }
}

TEST(RecordNumber, DeletedRowsNumberGoesToTheNextFromTheStartAndToThePriorFromTheEnd) {
    // After row 5 is deleted, the former row 6 is fifth from the start. Counted from the end, the
    // rows behind the gap keep their distances, so the row before it moves from distance 4 to 3.
    EXPECT_TRUE(TRecordNumber(5).NextTakesItAfterDelete());
    EXPECT_FALSE(TRecordNumber(5).PriorTakesItAfterDelete());
    EXPECT_FALSE(TRecordNumber::FromEnd(3).NextTakesItAfterDelete());
    EXPECT_TRUE(TRecordNumber::FromEnd(3).PriorTakesItAfterDelete());
}

}  // namespace
}  // namespace dorvane
