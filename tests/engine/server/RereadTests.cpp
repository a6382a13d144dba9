// Forced re-reads on the real server: after another connection changed the
// row (a write refused with -208), ForceReread and ForceRecordReread show
// the committed rows of now and the retried write goes through; the cursor
// keeps its range, filters and index and comes back to its row, or to the
// row that took the place of one that is gone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ServerFixture.h"

namespace dorvane::test {
namespace {

// A table named with its owner, as indexes are only discovered for
// owner.table names: ids 1 to 20, labels "row N", ranks 2 * (21 - N), so
// the rank index reads the ids backwards.
std::string Items() {
    return T("rr") + ".items";
}

class Reread : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        for (const std::string& sql : {
                 "drop schema if exists " + T("rr") + " cascade",
                 "create schema " + T("rr"),
                 "create table " + Items() + " (id integer primary key, label varchar(20), rank integer)",
                 "create index rr_rank on " + Items() + " (rank)",
                 "insert into " + Items() +
                     " select g, 'row ' || g, 2 * (21 - g) from generate_series(1, 20) g",
             }) {
            Exec(sql);
        }
        other_ = OpenDatabase();
    }
    void TearDown() override {
        if (other_ != nullptr) {
            EXPECT_EQ(engine_.CloseDatabase(other_), 0);
        }
        ServerTest::TearDown();
    }

    // Runs a statement on the other connection, which commits it.
    void Elsewhere(const std::string& sql) {
        ASSERT_EQ(engine_.QExecDirect(other_, vcl::qrylangSQL, sql.c_str(), nullptr), 0)
            << sql << ": " << engine_.LastNativeMessage();
    }

    hDBICur Open() {
        hDBICur cursor = nullptr;
        EXPECT_EQ(engine_.OpenTable(db_, Items().c_str(), nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                                    dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
                  0)
            << engine_.LastNativeMessage();
        return cursor;
    }

    // Moves forward until the row with that id is current.
    void MoveTo(hDBICur cursor, std::vector<uint8_t>& record, int32_t id) {
        engine_.SetToBegin(cursor);
        while (engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
            if (Int(cursor, record, 1) == id) {
                return;
            }
        }
        FAIL() << "no row " << id;
    }

    // The ids from the current row on in one direction, the current one left out.
    std::vector<int32_t> Onward(hDBICur cursor, bool forward) {
        std::vector<uint8_t> record = NewRecord(cursor);
        std::vector<int32_t> ids;
        while ((forward ? engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr)
                        : engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr)) == 0) {
            ids.push_back(Int(cursor, record, 1));
        }
        return ids;
    }

    std::string LabelOf(int32_t id) {
        hDBIStmt stmt = nullptr;
        hDBICur c = OpenQuery("select label from " + Items() + " where id = " + std::to_string(id), stmt);
        std::vector<uint8_t> r = NewRecord(c);
        EXPECT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
        const std::string label = Text(c, r, 1);
        CloseQuery(c, stmt);
        return label;
    }

    hDBIDb other_ = nullptr;
};

TEST_F(Reread, AfterAConflictTheRereadShowsTheCommittedRowAndTheEditGoesThrough) {
    for (const bool withRecord : {false, true}) {
        SCOPED_TRACE(withRecord ? "ForceRecordReread" : "ForceReread");
        Elsewhere("update " + Items() + " set label = 'row ' || id");
        Elsewhere("delete from " + Items() + " where id < 1");
        hDBICur cursor = Open();
        ASSERT_NE(cursor, nullptr);
        std::vector<uint8_t> record = NewRecord(cursor);
        MoveTo(cursor, record, 5);
        // Another connection changes the row, and adds two before it.
        Elsewhere("update " + Items() + " set label = 'elsewhere' where id = 5");
        Elsewhere("insert into " + Items() + " values (-1, 'new', 100), (0, 'new', 101)");
        ASSERT_EQ(engine_.PutField(cursor, 2, record.data(), "mine"), 0);
        EXPECT_NE(engine_.ModifyRecord(cursor, record.data(), true), 0);
        EXPECT_EQ(engine_.LastNativeError(), SQLE_ROW_UPDATED_SINCE_READ);
        EXPECT_EQ(LabelOf(5), "elsewhere");

        if (withRecord) {
            ASSERT_EQ(engine_.ForceRecordReread(cursor, record.data()), 0) << engine_.LastNativeMessage();
        } else {
            ASSERT_EQ(engine_.ForceReread(cursor), 0) << engine_.LastNativeMessage();
            ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        }
        EXPECT_EQ(Int(cursor, record, 1), 5);
        EXPECT_EQ(Text(cursor, record, 2), "elsewhere");
        // The refresh and retry: the write goes through.
        ASSERT_EQ(engine_.PutField(cursor, 2, record.data(), "mine"), 0);
        EXPECT_EQ(engine_.ModifyRecord(cursor, record.data(), true), 0) << engine_.LastNativeMessage();
        EXPECT_EQ(LabelOf(5), "mine");
        // The cursor's rows are those of now, around the same row.
        EXPECT_EQ(Onward(cursor, true),
                  (std::vector<int32_t>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
        EXPECT_EQ(engine_.CloseCursor(cursor), 0);
    }
}

struct EvenIds {
    TSQLAnywhere* engine;
    hDBICur cursor;
    static int16_t Accept(uintptr_t data, void* record, int32_t /*physical*/) {
        const auto* self = reinterpret_cast<const EvenIds*>(data);
        int32_t id = 0;
        int32_t blank = 0;
        self->engine->GetField(self->cursor, 1, record, &id, blank);
        return id % 2 == 0 ? 1 : 0;
    }
};

TEST_F(Reread, TheRereadKeepsRangeFilterAndIndex) {
    hDBICur cursor = Open();
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(engine_.SwitchToIndex(cursor, "rr_rank", nullptr, 0, false), 0) << engine_.LastNativeMessage();
    std::vector<uint8_t> low = NewRecord(cursor);
    std::vector<uint8_t> high = NewRecord(cursor);
    const int32_t ten = 10;
    const int32_t thirty = 30;
    ASSERT_EQ(engine_.PutField(cursor, 3, low.data(), &ten), 0);
    ASSERT_EQ(engine_.PutField(cursor, 3, high.data(), &thirty), 0);
    ASSERT_EQ(engine_.SetRange(cursor, false, 1, 0, low.data(), true, 1, 0, high.data(), true), 0)
        << engine_.LastNativeMessage();
    EvenIds even{&engine_, cursor};
    hDBIFilter filter = nullptr;
    ASSERT_EQ(engine_.AddFilter(cursor, reinterpret_cast<uintptr_t>(&even), 1, false, nullptr,
                                &EvenIds::Accept, filter),
              0);
    ASSERT_EQ(engine_.ActivateFilter(cursor, filter), 0);
    std::vector<uint8_t> record = NewRecord(cursor);
    MoveTo(cursor, record, 12);

    // Elsewhere: the row changes, a row joins the range just before it and
    // one after it goes.
    Elsewhere("update " + Items() + " set label = 'elsewhere' where id = 12");
    Elsewhere("insert into " + Items() + " values (100, 'new', 19)");
    Elsewhere("delete from " + Items() + " where id = 14");
    ASSERT_EQ(engine_.ForceReread(cursor), 0) << engine_.LastNativeMessage();
    ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 12);
    EXPECT_EQ(Text(cursor, record, 2), "elsewhere");
    IDXDesc current{};
    ASSERT_EQ(engine_.GetIndexDesc(cursor, 0, current), 0);
    EXPECT_STREQ(current.szName, "rr_rank");
    EXPECT_TRUE(TNativeDataSetProbe(cursor).RangeActive());
    // Rank order within the range, even ids only, the rows of now.
    EXPECT_EQ(Onward(cursor, true), (std::vector<int32_t>{100, 10, 8, 6}));
    MoveTo(cursor, record, 12);
    EXPECT_EQ(Onward(cursor, false), (std::vector<int32_t>{16}));
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Reread, ARowThatIsGoneLeavesTheCursorOnTheNearestRow) {
    hDBICur cursor = Open();
    ASSERT_NE(cursor, nullptr);
    std::vector<uint8_t> record = NewRecord(cursor);
    MoveTo(cursor, record, 5);
    Elsewhere("delete from " + Items() + " where id = 5");
    ASSERT_EQ(engine_.ForceRecordReread(cursor, record.data()), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(Int(cursor, record, 1), 6);
    EXPECT_EQ(Onward(cursor, false), (std::vector<int32_t>{4, 3, 2, 1}));

    // The last row gone: the row before it is the nearest.
    ASSERT_EQ(engine_.SetToEnd(cursor), 0);
    ASSERT_EQ(engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 20);
    Elsewhere("delete from " + Items() + " where id = 20");
    ASSERT_EQ(engine_.ForceRecordReread(cursor, record.data()), 0) << engine_.LastNativeMessage();
    EXPECT_EQ(Int(cursor, record, 1), 19);

    // Every row gone: nothing is current and the table reads as empty.
    Elsewhere("delete from " + Items());
    ASSERT_EQ(engine_.ForceReread(cursor), 0) << engine_.LastNativeMessage();
    EXPECT_NE(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_EOF);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

}  // namespace
}  // namespace dorvane::test
