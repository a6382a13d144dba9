// The buffer window and the moves through it: what the descendant is asked for,
// what a data link sees, Resync's modes, the cursor re-seek rule and bookmarks.
#include <gtest/gtest.h>

#include "Fixtures.h"

namespace dbtest {
namespace {

using namespace vcl;
using Ids = std::vector<int>;

TEST(Navigation, OpenAllocatesWindowPlusSpareAndReadsFirstRecords) {
    NumberedRows f(10, 3);
    const std::vector<std::string> allocs = f.dataSet->TraceOf("Alloc");
    EXPECT_EQ(allocs.size(), 4u);  // three buffers and the spare
    EXPECT_EQ(f.dataSet->BufferCount(), 3);
    EXPECT_EQ(f.Window(), (Ids{1, 2, 3}));
    EXPECT_EQ(f.link.ActiveRecord(), 0);
    EXPECT_TRUE(f.dataSet->Bof());
    EXPECT_FALSE(f.dataSet->Eof());
    // Reading forward from a fresh cursor: three moves, each one checked.
    EXPECT_EQ(f.dataSet->TraceOf("GetRecord"),
              (std::vector<std::string>{"GetRecord(gmNext,check)=grOK", "GetRecord(gmNext,check)=grOK",
                                        "GetRecord(gmNext,check)=grOK"}));
}

// Walks forward and back through ten rows with windows of several sizes and checks
// the window, the active record and the end flags after every move against the
// class library's sliding window.
TEST(Navigation, WindowsOfSeveralSizesSlideWithTheActiveRecord) {
    for (int window : {1, 2, 3, 5, 12}) {
        SCOPED_TRACE("window " + std::to_string(window));
        NumberedRows f(10, window);
        const int shown = std::min(window, 10);
        int first = 1;
        for (int current = 1; current <= 10; ++current) {
            if (current > first + shown - 1)
                first = current - shown + 1;
            Ids expected;
            for (int i = first; i < first + shown; ++i)
                expected.push_back(i);
            EXPECT_EQ(f.Window(), expected);
            EXPECT_EQ(f.Current(), current);
            EXPECT_EQ(f.link.ActiveRecord(), current - first);
            f.dataSet->Next();
        }
        EXPECT_TRUE(f.dataSet->Eof());
        EXPECT_EQ(f.Current(), 10);
        for (int current = 10; current >= 1; --current) {
            if (current < first)
                first = current;
            EXPECT_EQ(f.Current(), current);
            EXPECT_EQ(f.Window().front(), first);
            f.dataSet->Prior();
        }
        EXPECT_TRUE(f.dataSet->Bof());
        EXPECT_EQ(f.Current(), 1);
    }
}

TEST(Navigation, LastFillsTheWindowBackwardsAndScrollDistancesReachTheLink) {
    NumberedRows f(10, 3);
    f.dataSet->Last();
    EXPECT_EQ(f.Window(), (Ids{8, 9, 10}));
    EXPECT_EQ(f.link.ActiveRecord(), 2);
    EXPECT_TRUE(f.dataSet->Eof());
    f.link.calls.clear();
    f.dataSet->MoveBy(-3);  // two steps inside the window, then one scroll
    EXPECT_EQ(f.Window(), (Ids{7, 8, 9}));
    // The window scrolled one record up: the link hears a distance of -1.
    EXPECT_EQ(f.link.calls, (std::vector<std::string>{"CheckBrowseMode", "DataSetScrolled(-1)"}));
    EXPECT_EQ(f.dataSet->MoveBy(-100), -6);
    EXPECT_TRUE(f.dataSet->Bof());
    EXPECT_EQ(f.dataSet->MoveBy(-1), 0);
}

TEST(Navigation, MoveByReportsTheDistanceActuallyMoved) {
    NumberedRows f(5);
    EXPECT_EQ(f.dataSet->MoveBy(3), 3);
    EXPECT_EQ(f.Current(), 4);
    EXPECT_EQ(f.dataSet->MoveBy(10), 1);
    EXPECT_TRUE(f.dataSet->Eof());
    EXPECT_EQ(f.dataSet->MoveBy(1), 0);  // at the end nothing more is read
}

TEST(Navigation, LinksWithSmallerWindowsSeeTheirOwnPart) {
    NumberedRows f(10, 4);
    TTestDataLink single;
    single.SetDataSource(f.source.get());
    EXPECT_EQ(f.dataSet->BufferCount(), 4);
    for (int i = 0; i < 6; ++i)
        f.dataSet->Next();
    EXPECT_EQ(single.ActiveRecord(), 0);
    EXPECT_EQ(single.RecordCount(), 1);
    EXPECT_EQ(f.link.ActiveRecord(), 3);
    // Dropping the big link shrinks the window around the active record.
    f.link.SetDataSource(nullptr);
    EXPECT_EQ(f.dataSet->BufferCount(), 1);
    EXPECT_EQ(f.Current(), 7);
    single.SetDataSource(nullptr);
}

TEST(Navigation, EmptyDatasetIsBofEofAndEmpty) {
    NumberedRows f(0, 3);
    EXPECT_TRUE(f.dataSet->IsEmpty());
    EXPECT_TRUE(f.dataSet->Bof());
    EXPECT_TRUE(f.dataSet->Eof());
    EXPECT_EQ(f.dataSet->MoveBy(1), 0);
    EXPECT_TRUE(f.dataSet->Bookmark().empty());
    EXPECT_EQ(f.dataSet->GetBookmark(), nullptr);
}

TEST(Navigation, UpdateCursorPosReseeksOnlyAfterCursorPosChanged) {
    NumberedRows f(10, 3);
    // The cursor is on the last record read (the third), not on the active one.
    EXPECT_EQ(f.dataSet->CurrentRecord(), 2);
    f.dataSet->ClearTrace();
    f.dataSet->UpdateCursorPos();
    EXPECT_EQ(f.dataSet->Trace(), (std::vector<std::string>{"InternalSetToRecord(1)"}));
    f.dataSet->ClearTrace();
    f.dataSet->UpdateCursorPos();
    EXPECT_TRUE(f.dataSet->Trace().empty());
    f.dataSet->CursorPosChanged();
    f.dataSet->UpdateCursorPos();
    EXPECT_EQ(f.dataSet->Trace(), (std::vector<std::string>{"InternalSetToRecord(1)"}));
}

TEST(Navigation, ReadingOnFromTheWindowEdgeStartsWhereTheCursorWasPut) {
    NumberedRows f(10, 3);
    f.dataSet->MoveBy(2);  // active is the last record of the window (3)
    f.dataSet->CursorPosChanged();
    f.dataSet->ClearTrace();
    f.dataSet->Next();
    EXPECT_EQ(f.dataSet->Trace(),
              (std::vector<std::string>{"InternalSetToRecord(3)", "GetRecord(gmNext,check)=grOK"}));
    EXPECT_EQ(f.Window(), (Ids{2, 3, 4}));
    // Backwards from the first buffer of the window.
    f.dataSet->MoveBy(-2);
    f.dataSet->CursorPosChanged();
    f.dataSet->ClearTrace();
    f.dataSet->Prior();
    EXPECT_EQ(f.dataSet->Trace(),
              (std::vector<std::string>{"InternalSetToRecord(2)", "GetRecord(gmPrior,check)=grOK"}));
    EXPECT_EQ(f.Current(), 1);
}

TEST(Navigation, ResyncExactRaisesWhenTheRecordIsGone) {
    NumberedRows f(10, 3);
    f.dataSet->MoveBy(4);
    TBookmarkStr mark = f.dataSet->Bookmark();
    f.dataSet->First();
    f.dataSet->EraseRow(4);  // row 5 deleted by someone else
    try {
        f.dataSet->SetBookmark(mark);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Orders: Record not found");
    }
}

TEST(Navigation, ResyncCenterPutsTheRecordInTheMiddleOfTheWindow) {
    NumberedRows f(10, 5);
    f.dataSet->MoveBy(5);
    TBookmark mark = f.dataSet->GetBookmark();
    f.dataSet->First();
    f.dataSet->GotoBookmark(mark);
    f.dataSet->FreeBookmark(mark);
    EXPECT_EQ(f.Window(), (Ids{4, 5, 6, 7, 8}));
    EXPECT_EQ(f.Current(), 6);
    // Near the end the window is filled from before.
    f.dataSet->Last();
    mark = f.dataSet->GetBookmark();
    f.dataSet->First();
    f.dataSet->GotoBookmark(mark);
    f.dataSet->FreeBookmark(mark);
    EXPECT_EQ(f.Window(), (Ids{6, 7, 8, 9, 10}));
}

TEST(Navigation, ResyncWithoutModesKeepsThePositionAndReadsUnchecked) {
    NumberedRows f(10, 3);
    f.dataSet->MoveBy(4);  // window 3,4,5 active 5
    f.dataSet->ClearTrace();
    f.dataSet->Resync({});
    EXPECT_EQ(f.Window(), (Ids{3, 4, 5}));
    EXPECT_EQ(f.Current(), 5);
    const std::vector<std::string> reads = f.dataSet->TraceOf("GetRecord");
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front(), "GetRecord(gmCurrent)=grOK");
}

TEST(Navigation, ResyncFallsBackToEmptyBuffersWhenNothingIsLeft) {
    NumberedRows f(3, 3);
    for (int i = 0; i < 3; ++i)
        f.dataSet->EraseRow(0);
    f.dataSet->ClearTrace();
    f.link.calls.clear();
    f.dataSet->Resync({});
    EXPECT_TRUE(f.dataSet->IsEmpty());
    EXPECT_TRUE(f.dataSet->Bof() && f.dataSet->Eof());
    EXPECT_EQ(f.dataSet->TraceOf("GetRecord").size(), 3u);  // current, next, prior
    EXPECT_EQ(f.link.calls, (std::vector<std::string>{"DataSetChanged"}));
}

TEST(Navigation, BookmarksCompareAndValidate) {
    NumberedRows f(5);
    f.dataSet->MoveBy(1);
    TBookmark second = f.dataSet->GetBookmark();
    f.dataSet->MoveBy(2);
    TBookmark fourth = f.dataSet->GetBookmark();
    EXPECT_EQ(f.dataSet->CompareBookmarks(second, fourth), -1);
    EXPECT_EQ(f.dataSet->CompareBookmarks(fourth, second), 1);
    EXPECT_EQ(f.dataSet->CompareBookmarks(nullptr, nullptr), 0);
    EXPECT_EQ(f.dataSet->CompareBookmarks(nullptr, second), -1);
    EXPECT_TRUE(f.dataSet->BookmarkValid(second));
    f.dataSet->GotoBookmark(second);
    EXPECT_EQ(f.Current(), 2);
    f.dataSet->FreeBookmark(second);
    f.dataSet->FreeBookmark(fourth);
    EXPECT_EQ(f.dataSet->RecNo(), 2);
    f.dataSet->SetRecNo(5);
    EXPECT_EQ(f.Current(), 5);
    EXPECT_EQ(f.dataSet->RecordCount(), 5);
}

TEST(Navigation, ClosedDatasetRefusesMovesAndClosingFreesEveryBuffer) {
    NumberedRows f(4, 3);
    f.dataSet->ClearTrace();
    f.dataSet->Close();
    EXPECT_EQ(f.dataSet->TraceOf("FreeRecordBuffer").size(), 4u);
    EXPECT_EQ(f.dataSet->FieldCount(), 0);  // default fields go with the cursor
    try {
        f.dataSet->Next();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Orders: Cannot perform this operation on a closed dataset");
    }
}

}  // namespace
}  // namespace dbtest
