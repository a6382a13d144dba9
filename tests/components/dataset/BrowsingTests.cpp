// Reading a result the way an application of the class library does: every
// column type through its field, both directions, positions from the end,
// record numbers, bookmarks and block reading.
#include <cmath>
#include <cstring>

#include "DataSetFixture.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// Opens queries on the fixture's tables and reads them through the dataset: field values, moves,
// bookmarks, block reads, and what happens when loading ends or the dataset closes. The rows table
// holds ids 1 to kRows without gaps, so in id order a row's id is also its record number, and many
// checks rest on that. The queries share the fixture's db_, except in the test that makes its own
// database. A move starts from the row the previous one reached, so the order of calls within a
// test matters.
class BrowsingTest : public DataSetTest {};

std::string RowsTable() {
    return TableName("rows");
}

TEST_F(BrowsingTest, EveryColumnTypeReadsThroughItsField) {
    auto q = OpenQuery("select * from " + TableName("types") + " order by id");
    struct Case {
        const char* name;
        TFieldType type;
        const char* text;
    };
    // Listed in the table's column order, because the loop pairs fields and cases by index. An
    // empty text means the loop skips the text check; those columns are compared by value further
    // down.
    const Case cases[] = {
        {"id", ftInteger, "1"},       {"small", ftSmallint, "-32000"},
        {"big", ftBCD, "9000000000"}, {"amount", ftBCD, "12345678.91"},
        {"ratio", ftFloat, "1.5"},    {"dbl", ftFloat, "0.125"},
        {"flag", ftBoolean, "True"},  {"code", ftString, "ab"},
        {"name", ftString, "Zoë"},    {"notes", ftString, "long text"},
        {"day", ftDate, ""},          {"at_time", ftTime, ""},
        {"stamp", ftDateTime, ""},    {"data", ftBlob, ""},
    };
    // Has to stop the test on a mismatch: with more fields than cases the loop would read past the
    // end of the array.
    ASSERT_EQ(q->FieldCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < q->FieldCount(); ++i) {
        SCOPED_TRACE(cases[i].name);
        TField* field = q->Fields()->Fields(i);
        EXPECT_EQ(field->FieldName(), cases[i].name);
        EXPECT_EQ(field->DataType(), cases[i].type);
        EXPECT_FALSE(field->IsNull());
        if (*cases[i].text != '\0') {
            EXPECT_EQ(field->AsString(), cases[i].text);
        }
    }
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 1);
    EXPECT_EQ(q->FieldByName("small")->AsInteger(), -32000);
    EXPECT_EQ(q->FieldByName("amount")->AsCurrency(), Currency(12345678.91));
    EXPECT_TRUE(q->FieldByName("flag")->AsBoolean());
    EXPECT_DOUBLE_EQ(q->FieldByName("dbl")->AsFloat(), 0.125);
    EXPECT_EQ(q->FieldByName("day")->AsDateTime(), EncodeDate(1999, 12, 31));
    // Times are fractions of a day, which a double holds only approximately. A tolerance of 1e-9
    // days is under a tenth of a millisecond.
    EXPECT_NEAR(q->FieldByName("at_time")->AsDateTime(), EncodeTime(13, 45, 30, 0), 1e-9);
    // The engine's timestamps keep whole seconds.
    EXPECT_NEAR(q->FieldByName("stamp")->AsDateTime(), EncodeDate(2026, 12, 18) + EncodeTime(8, 9, 10, 0),
                1e-8);
    // The fixed-width column holds its characters in bytes of the client's
    // character set and loses its padding.
    EXPECT_GE(q->FieldByName("code")->Size(), 5);
    EXPECT_EQ(q->FieldByName("data")->AsString(), std::string("\x01\x02"));
    TBlobByteData bytes;
    // The result is the number of bytes, and the assertion guards the two reads by index that
    // follow.
    ASSERT_EQ(q->GetBlobFieldData(q->FieldByName("data")->FieldNo(), bytes), 2);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);

    q->Next();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 2);
    // Starts at 1 because the id, field 0, has a value in this row too; the remaining columns are
    // null and read as empty text.
    for (int i = 1; i < q->FieldCount(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(q->Fields()->Fields(i)->IsNull());
        EXPECT_EQ(q->Fields()->Fields(i)->AsString(), "");
    }
    // A null blob gives a length of 0, not an error.
    EXPECT_EQ(q->GetBlobFieldData(q->FieldByName("data")->FieldNo(), bytes), 0);
}

TEST_F(BrowsingTest, ForwardThenBackwardVisitsEveryRowWithItsNumber) {
    auto q = OpenQuery("select id, label from " + RowsTable() + " order by id");
    EXPECT_EQ(q->RecordCount(), kRows);
    int expected = 1;
    for (q->First(); !q->Eof(); q->Next()) {
        ASSERT_EQ(q->FieldByName("id")->AsInteger(), expected);
        ASSERT_EQ(q->RecNo(), expected);
        ASSERT_EQ(q->FieldByName("label")->AsString(), "row " + std::to_string(expected));
        ++expected;
    }
    // Catches a loop that ended too early, which the checks inside it would not notice.
    EXPECT_EQ(expected, kRows + 1);
    // Last reads from the end: its record numbers are counted back from it.
    expected = kRows;
    // Prior on the first row sets Bof without leaving the row. The body therefore runs for row 1
    // too, expected ends at 0, and the id read after the loop is still 1.
    for (q->Last(); !q->Bof(); q->Prior()) {
        ASSERT_EQ(q->Fields()->Fields(0)->AsInteger(), expected);
        ASSERT_EQ(q->RecNo(), expected);
        --expected;
    }
    EXPECT_EQ(expected, 0);
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 1);
}

TEST_F(BrowsingTest, MovesLandOnTheRowsTheyName) {
    auto q = OpenQuery("select id from " + RowsTable() + " order by id");
    struct Step {
        const char* what;
        int distance;  // 0: First, 99: Last, 1000 + n: RecNo := n
        int moved;
        int id;
        bool bof, eof;
    };
    // Each step goes on from where the last one ended. From row 1, +5 reaches 6 and -3 reaches 3;
    // -10 then finds only two rows before it, so it returns -2, stops on row 1 and sets Bof.
    // Likewise +10 from kRows - 4 moves 4 and sets Eof.
    const Step steps[] = {
        {"MoveBy +5", 5, 5, 6, false, false},
        {"MoveBy -3", -3, -3, 3, false, false},
        {"MoveBy -10", -10, -2, 1, true, false},
        {"Last", 99, 0, kRows, false, true},
        {"MoveBy -4", -4, -4, kRows - 4, false, false},
        {"MoveBy +10", 10, 4, kRows, false, true},
        {"RecNo 17", 1017, 0, 17, false, false},
        {"First", 0, 0, 1, true, false},
        {"RecNo 40", 1040, 0, kRows, false, false},
        // A number past the end moves nothing.
        {"RecNo 1000", 2000, 0, kRows, false, false},
        {"MoveBy +1 at the last", 1, 0, kRows, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        int moved = 0;
        if (s.distance == 0) {
            q->First();
        } else if (s.distance == 99) {
            q->Last();
        } else if (s.distance > 1000) {
            // Going to a row by number leaves Bof and Eof false even on the last row, unlike Last,
            // which sets Eof. The step with 2000 asks for record 1000, which is past the end, and
            // stays where it was.
            q->SetRecNo(s.distance - 1000);
        } else {
            // The result is the signed number of rows really moved, which is smaller than the
            // request at either end.
            moved = q->MoveBy(s.distance);
        }
        EXPECT_EQ(moved, s.moved);
        EXPECT_EQ(q->FieldByName("id")->AsInteger(), s.id);
        EXPECT_EQ(q->RecNo(), s.id);
        EXPECT_EQ(q->Bof(), s.bof);
        EXPECT_EQ(q->Eof(), s.eof);
    }
}

TEST_F(BrowsingTest, AnEmptyResultIsBofAndEof) {
    auto q = OpenQuery("select id from " + RowsTable() + " where id < 0");
    EXPECT_TRUE(q->Bof());
    EXPECT_TRUE(q->Eof());
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_EQ(q->RecordCount(), 0);
    // With no current row the field reads as null; it does not throw.
    EXPECT_TRUE(q->FieldByName("id")->IsNull());
    q->Last();
    EXPECT_TRUE(q->Eof());
    q->Next();
    EXPECT_TRUE(q->Eof());
}

TEST_F(BrowsingTest, BookmarksReturnToTheirRows) {
    auto q = OpenQuery("select id from " + RowsTable() + " order by id");
    // Opening stands on row 1, so 16 rows further is row 17.
    q->MoveBy(16);
    ASSERT_EQ(q->FieldByName("id")->AsInteger(), 17);
    TBookmark at17 = q->GetBookmark();
    q->Last();
    q->Prior();
    // Reached from the end: the bookmark counts from the end too.
    TBookmark nextToLast = q->GetBookmark();
    q->First();

    q->GotoBookmark(at17);
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 17);
    EXPECT_EQ(q->RecNo(), 17);
    q->GotoBookmark(nextToLast);
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), kRows - 1);
    EXPECT_EQ(q->RecNo(), kRows - 1);

    EXPECT_TRUE(q->BookmarkValid(at17));
    EXPECT_EQ(q->CompareBookmarks(at17, at17), 0);
    EXPECT_EQ(q->CompareBookmarks(nullptr, nullptr), 0);
    // A null bookmark sorts before a real one, and two nulls are equal.
    EXPECT_EQ(q->CompareBookmarks(nullptr, at17), -1);
    EXPECT_EQ(q->CompareBookmarks(at17, nullptr), 1);

    // The result is the same after a reopen, so the bookmark finds its row.
    const TBookmarkStr kept = q->Bookmark();
    q->Close();
    q->Open();
    // kept was taken on row kRows - 1, where the last GotoBookmark had gone. at17, made before the
    // close, is tried after it as well.
    q->SetBookmark(kept);
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), kRows - 1);
    q->GotoBookmark(at17);
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 17);
    // Bookmarks from GetBookmark belong to the caller and have to be freed; the string kind looks
    // after itself.
    q->FreeBookmark(at17);
    q->FreeBookmark(nextToLast);
}

TEST_F(BrowsingTest, AfterGoingToABookmarkFromTheEndRecNoIsTheRowsNumber) {
    // The engine names a row only when it moves; a re-read at a bookmark
    // counted from the end must still give the row's own number.
    auto q = OpenQuery("select id from " + RowsTable() + " order by id");
    q->Last();
    const TBookmarkStr last = q->Bookmark();
    q->First();
    q->SetBookmark(last);
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), kRows);
    EXPECT_EQ(q->RecNo(), kRows);
}

TEST_F(BrowsingTest, BlockReadingReadsEveryRowOnce) {
    // With 40 rows, blocks of 7 leave a last block of 5, and 40 fits exactly. The largest 32-bit
    // integer asks for far more rows than there are, and multiplying it by a record size in 32
    // bits would overflow.
    for (int size : {7, 40, 2147483647}) {
        SCOPED_TRACE(size);
        auto q = OpenQuery("select id, label, amount from " + RowsTable() + " order by id");
        q->SetBlockReadSize(size);
        ASSERT_EQ(q->State(), dsBlockRead);
        int expected = 1;
        while (!q->Eof()) {
            ASSERT_EQ(q->FieldByName("id")->AsInteger(), expected);
            ASSERT_EQ(q->FieldByName("label")->AsString(), "row " + std::to_string(expected));
            ASSERT_EQ(q->FieldByName("amount")->AsCurrency(), Currency(expected * 1.5));
            ++expected;
            q->Next();
        }
        EXPECT_EQ(expected, kRows + 1);
        // Size 0 ends block reading and returns to browsing, after which First has to work as
        // usual.
        q->SetBlockReadSize(0);
        EXPECT_EQ(q->State(), dsBrowse);
        q->First();
        EXPECT_EQ(q->FieldByName("id")->AsInteger(), 1);
    }
}

TEST_F(BrowsingTest, DisabledControlsHearOneChangeAtTheEnd) {
    auto q = OpenQuery("select id from " + RowsTable() + " order by id");
    TDataSource source(nullptr);
    int changes = 0;
    source.SetOnDataChange([&](TObject*, TField*) { ++changes; });
    source.SetDataSet(q.get());
    // Attaching the dataset can itself report a change, so counting starts afresh here.
    changes = 0;
    q->DisableControls();
    for (int i = 0; i < 10; ++i)
        q->Next();
    EXPECT_EQ(changes, 0);
    q->EnableControls();
    EXPECT_EQ(changes, 1);
    // Ten moves from row 1 end on row 11, so the moves took place although nothing was reported
    // meanwhile.
    EXPECT_EQ(q->FieldByName("id")->AsInteger(), 11);
    // The counter is destroyed before the source, whose handler refers to it. Detaching now keeps
    // a late notice from reaching a dead variable.
    source.SetDataSet(nullptr);
}

TEST_F(BrowsingTest, FieldNamesRepeatedInAResultGetNumbers) {
    auto q = OpenQuery("select id, id, id, label from " + RowsTable() + " where id = 3");
    ASSERT_EQ(q->FieldCount(), 4);
    EXPECT_EQ(q->Fields()->Fields(0)->FieldName(), "id");
    // The first column keeps its plain name and numbering starts at the first repeat, so the third
    // id is id_2.
    EXPECT_EQ(q->Fields()->Fields(1)->FieldName(), "id_1");
    EXPECT_EQ(q->Fields()->Fields(2)->FieldName(), "id_2");
    EXPECT_EQ(q->FieldByName("id_2")->AsInteger(), 3);
}

// A field's full name is its own name: the engine keeps no other, and the
// fields are bound to their definitions by it.
TEST_F(BrowsingTest, FullNameOfAFieldIsItsName) {
    auto q = OpenQuery("select id, label from " + RowsTable() + " where id = 1");
    EXPECT_EQ(q->FieldByName("label")->FullName(), "label");
    EXPECT_EQ(q->FieldByName("id")->FullName(), "id");
}

TEST_F(BrowsingTest, ActiveStoredTrueOpensWhenLoadingEnds) {
    auto q = NewQuery("select id from " + RowsTable());
    q->BeginLoading();
    // During loading the wish to be active is only stored; EndLoading does the opening.
    q->SetActive(true);
    EXPECT_FALSE(q->Active());
    q->EndLoading();
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), kRows);
}

TEST_F(BrowsingTest, ADatabaseMadeAfterTheQueryWasReadIsFoundWhenLoadingEnds) {
    auto q = std::make_unique<TASAQuery>(nullptr);
    q->BeginLoading();
    q->SetDatabaseName("later");
    q->SQL()->SetText("select id from " + RowsTable());
    q->SetActive(true);
    // While loading, the name is not yet matched to a component, so the database may be created
    // after the query.
    EXPECT_EQ(q->Database(), nullptr);
    TASADatabase later(nullptr);
    SetTestDatabaseParams(later, "later");
    q->EndLoading();
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->Database(), &later);
    EXPECT_EQ(q->RecordCount(), kRows);
    // later was declared after q and would be destroyed first, with the query still open on it.
    q.reset();
}

TEST_F(BrowsingTest, ADatasetOwnedByADatabaseTakesItsName) {
    // Owned by db_, which frees it, so there is no delete here and q must not be used once db_ is
    // reset.
    auto* q = new TASAQuery(db_.get());
    EXPECT_EQ(q->DatabaseName(), kAlias);
    q->SQL()->SetText("select id from " + RowsTable());
    q->Open();
    EXPECT_EQ(q->RecordCount(), kRows);
    // Removing the database closes the dataset and forgets the name.
    db_.reset();
}

TEST_F(BrowsingTest, ClosingReleasesTheDatabaseReference) {
    // Taken as a starting point because the open database may already hold references of its own;
    // only the dataset's one is checked.
    const int before = db_->RefCount();
    {
        auto q = OpenQuery("select id from " + RowsTable());
        EXPECT_EQ(db_->RefCount(), before + 1);
        EXPECT_TRUE(q->DBFlag(dbfOpened));
        q->Close();
        EXPECT_EQ(db_->RefCount(), before);
        EXPECT_FALSE(q->DBFlag(dbfOpened));
        EXPECT_EQ(q->Database(), nullptr);
    }
    // Giving back the dataset's reference does not disconnect the database the fixture opened.
    EXPECT_TRUE(db_->Connected());
}

}  // namespace
}  // namespace dorvane::test
