// Filters on a live cursor: rows that fail the active filters are skipped in
// the direction of travel, a whole-value text compare does not stop at a
// longer text that begins with it, and deactivating a filter shows every row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../pure/FilterTestSupport.h"
#include "ServerFixture.h"

namespace dorvane::test {
namespace {

using namespace dorvane::filtertest;

// Builds filter expressions as byte blocks, attaches them to an open query cursor and compares the
// rows that a full walk returns. A filter goes through AddFilter, ActivateFilter and DropFilter in
// that order, and has an effect only while active. The cursor stays open throughout, so each walk
// first repositions it.
class Filter : public ServerTest {
  protected:
    // Collects field 1 of each visible row in the direction of travel. SetToBegin and SetToEnd
    // stand outside the rows, so the first move lands on the first or last one. Any nonzero result
    // ends the loop, so an error looks like a shorter list.
    std::vector<int32_t> Walk(hDBICur cursor, bool forward) {
        std::vector<uint8_t> record = NewRecord(cursor);
        std::vector<int32_t> ids;
        if (forward) {
            engine_.SetToBegin(cursor);
            while (engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
                ids.push_back(Int(cursor, record, 1));
            }
        } else {
            engine_.SetToEnd(cursor);
            while (engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
                ids.push_back(Int(cursor, record, 1));
            }
        }
        return ids;
    }
};

TEST_F(Filter, SkipsFailingRowsBothWaysUntilDeactivated) {
    hDBICur cursor = OpenQuery("select id, label from " + T("seq") + " order by id");
    ASSERT_NE(cursor, nullptr);
    // Over ids 1 to 100, "id > 97 or id = 5" keeps 5, 98, 99 and 100. Int is qualified because the
    // fixture's own Int would otherwise hide the expression builder.
    const std::vector<uint8_t> block =
        BlockWriter().Write(Binary(vcl::canOR, Binary(vcl::canGT, Field("id"), filtertest::Int(97)),
                                   Binary(vcl::canEQ, Field("id"), filtertest::Int(5))));
    hDBIFilter filter = nullptr;
    ASSERT_EQ(engine_.AddFilter(cursor, 0, 1, false, reinterpret_cast<const vcl::CANExpr*>(block.data()),
                                nullptr, filter),
              0)
        << engine_.LastNativeMessage();
    ASSERT_EQ(engine_.ActivateFilter(cursor, filter), 0);
    EXPECT_EQ(Walk(cursor, true), (std::vector<int32_t>{5, 98, 99, 100}));
    EXPECT_EQ(Walk(cursor, false), (std::vector<int32_t>{100, 99, 98, 5}));
    CURProps props{};
    ASSERT_EQ(engine_.GetCursorProps(cursor, props), 0);
    EXPECT_EQ(+props.iFilters, 1);

    ASSERT_EQ(engine_.DeactivateFilter(cursor, filter), 0);
    EXPECT_EQ(Walk(cursor, true).size(), 100u);
    ASSERT_EQ(engine_.DropFilter(cursor, filter), 0);
    // Dropping ends the handle's life; using it again gives an error code, not an exception.
    EXPECT_EQ(engine_.ActivateFilter(cursor, filter), vcl::DBIERR_NOSUCHFILTER);
}

TEST_F(Filter, WholeTextCompareDoesNotMatchLongerTexts) {
    hDBICur cursor = OpenQuery("select id, label from " + T("seq") + " order by id");
    ASSERT_NE(cursor, nullptr);
    struct Case {
        uint16_t partial;
        size_t rows;
    };
    // "row 7" whole is one row; as a 5-byte prefix it is row 7 and rows 70 to 79.
    for (const Case c : {Case{0, 1}, Case{5, 11}}) {
        // The upper-case text finds the lower-case labels only because the compare ignores case. A
        // partial length of 0 asks for the whole value.
        const std::vector<uint8_t> block = BlockWriter().Write(
            Compare(vcl::canEQ, true, c.partial, Field("label"), filtertest::Text("ROW 7")));
        hDBIFilter filter = nullptr;
        ASSERT_EQ(engine_.AddFilter(cursor, 0, 1, false, reinterpret_cast<const vcl::CANExpr*>(block.data()),
                                    nullptr, filter),
                  0);
        ASSERT_EQ(engine_.ActivateFilter(cursor, filter), 0);
        EXPECT_EQ(Walk(cursor, true).size(), c.rows) << "partial length " << c.partial;
        // The filter is dropped while active. If it stayed, the second pass would apply both
        // filters and find 1 row instead of 11.
        ASSERT_EQ(engine_.DropFilter(cursor, filter), 0);
    }
}

}  // namespace
}  // namespace dorvane::test
