// The grid model (vcl/DBGrids.h) over a table of the test database: columns
// from the fields, cells as the fields show them, a window of screen rows
// however long the table, the keys a grid moves by, the status line, and
// editing, inserting and deleting through it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"
#include "vcl/DBGrids.h"
#include "vcl/DataSource.h"
#include "vcl/Fields.h"

namespace dorvane::test {
namespace {

using namespace vcl;

constexpr const char* kTable = "public.brw_grid_items";
constexpr int kRows = 200;

class GridModelTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        db_ = std::make_unique<TASADatabase>(nullptr);
        SetTestDatabaseParams(*db_, "gridtest");
        db_->Open();
        db_->Execute(std::string("drop table if exists ") + kTable);
        db_->Execute(
            std::string("create table ") + kTable +
            " (id integer primary key, name varchar(12) not null, amount numeric(10,2), note varchar(20))");
        db_->Execute(std::string("insert into ") + kTable +
                     " select g, 'item ' || g, g * 1.5, case when g % 2 = 0 then null else 'odd' end"
                     " from generate_series(1, " +
                     std::to_string(kRows) + ") g");
        table_ = std::make_unique<TASATable>(nullptr);
        table_->SetDatabaseName("gridtest");
        table_->SetTableName(kTable);
        source_.SetDataSet(table_.get());
        grid_.SetDataSource(&source_);
        grid_.SetVisibleRows(10);
        table_->Open();
    }
    void TearDown() override {
        grid_.SetDataSource(nullptr);
        if (table_) {
            table_->Close();
        }
        if (db_) {
            db_->Execute(std::string("drop table if exists ") + kTable);
            db_->Close();
        }
    }

    std::unique_ptr<TASADatabase> db_;
    std::unique_ptr<TASATable> table_;
    TDataSource source_{nullptr};
    TDBGridModel grid_{nullptr};
};

TEST_F(GridModelTest, ColumnsFollowTheFieldsTitlesAndDisplayWidths) {
    ASSERT_EQ(grid_.ColumnCount(), 4);
    for (int c = 0; c < grid_.ColumnCount(); ++c) {
        const TGridColumn& col = grid_.Columns()[static_cast<size_t>(c)];
        SCOPED_TRACE(col.title);
        EXPECT_EQ(col.field, table_->Fields()->Fields(c));
        EXPECT_EQ(col.title, col.field->DisplayLabel());
        EXPECT_EQ(col.width, std::min(std::max(col.field->DisplayWidth(), static_cast<int>(col.title.size())),
                                      grid_.MaxColumnWidth()));
    }
    // A hidden field has no column; a display label is the title.
    table_->FieldByName("note")->SetVisible(false);
    table_->FieldByName("name")->SetDisplayLabel("Item name");
    ASSERT_EQ(grid_.ColumnCount(), 3);
    EXPECT_EQ(grid_.Columns()[1].title, "Item name");
}

TEST_F(GridModelTest, CellsShowDisplayTextAndNullAsSuch) {
    auto* amount = dynamic_cast<TNumericField*>(table_->FieldByName("amount"));
    ASSERT_NE(amount, nullptr);
    amount->SetDisplayFormat("0.000");
    EXPECT_EQ(grid_.CellText(0, 0), "1");
    EXPECT_EQ(grid_.CellText(0, 1), "item 1");
    EXPECT_EQ(grid_.CellText(0, 2), "1.500");
    EXPECT_EQ(grid_.CellText(0, 3), "odd");
    EXPECT_FALSE(grid_.CellIsNull(0, 3));
    EXPECT_EQ(grid_.CellText(1, 3), "(null)");
    EXPECT_TRUE(grid_.CellIsNull(1, 3));
    // Reading other rows leaves the current record where it was.
    EXPECT_EQ(grid_.ActiveRow(), 0);
    EXPECT_EQ(table_->FieldByName("id")->AsInteger(), 1);
}

// A screen is drawn before the long count of a big table: the status line leaves
// the count open until it is asked for.
TEST_F(GridModelTest, TheStatusLineCanWaitForTheCount) {
    grid_.InvalidateCount();
    EXPECT_EQ(grid_.StatusText(false), "1 of ...");
    EXPECT_EQ(grid_.StatusText(), "1 of " + std::to_string(kRows));
    EXPECT_EQ(grid_.StatusText(false), "1 of " + std::to_string(kRows));
}

TEST_F(GridModelTest, TheWindowHoldsTheScreenRowsAndTheKeysMoveThroughIt) {
    struct Step {
        TGridKey key;
        int recNo;
        int activeRow;
    };
    const Step steps[] = {
        {TGridKey::Down, 2, 1},           {TGridKey::PageDown, 10, 9},   {TGridKey::PageDown, 20, 9},
        {TGridKey::PageUp, 11, 0},        {TGridKey::PageUp, 1, 0},      {TGridKey::End, kRows, 9},
        {TGridKey::PageUp, kRows - 9, 0}, {TGridKey::Up, kRows - 10, 0}, {TGridKey::Home, 1, 0},
    };
    EXPECT_EQ(grid_.StatusText(), "1 of " + std::to_string(kRows));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.recNo);
        ASSERT_TRUE(grid_.HandleKey(s.key));
        EXPECT_EQ(table_->RecNo(), s.recNo);
        EXPECT_EQ(grid_.ActiveRow(), s.activeRow);
        EXPECT_EQ(grid_.RowCount(), 10);
        EXPECT_EQ(grid_.StatusText(), std::to_string(s.recNo) + " of " + std::to_string(kRows));
    }
    grid_.HandleKey(TGridKey::Right);
    grid_.HandleKey(TGridKey::Right);
    EXPECT_EQ(grid_.SelectedField()->FieldName(), "amount");
    grid_.HandleKey(TGridKey::LastColumn);
    grid_.HandleKey(TGridKey::Right);
    EXPECT_EQ(grid_.SelectedColumn(), 3);
    grid_.HandleKey(TGridKey::FirstColumn);
    EXPECT_EQ(grid_.SelectedColumn(), 0);
}

TEST_F(GridModelTest, AnEditPostsTheSelectedFieldAndCancelPutsItBack) {
    grid_.SetSelectedColumn(1);
    EXPECT_EQ(grid_.BeginEdit(), "item 1");
    EXPECT_TRUE(grid_.Editing());
    EXPECT_EQ(grid_.StatusText(), "1 of " + std::to_string(kRows) + "  [edit]");
    grid_.SetEditText("renamed");
    grid_.Post();
    EXPECT_FALSE(grid_.Editing());
    EXPECT_EQ(grid_.CellText(0, 1), "renamed");

    grid_.BeginEdit();
    grid_.SetEditText("dropped");
    grid_.Cancel();
    EXPECT_EQ(grid_.CellText(0, 1), "renamed");

    TASAQuery check(nullptr);
    check.SetDatabaseName("gridtest");
    check.SQL()->SetText(std::string("select name from ") + kTable + " where id = 1");
    check.Open();
    EXPECT_EQ(check.Fields()->Fields(0)->AsString(), "renamed");
}

TEST_F(GridModelTest, ARefusedPostRaisesTheServersErrorAndKeepsTheEdit) {
    grid_.Insert();
    EXPECT_EQ(grid_.StatusText(), "- of " + std::to_string(kRows) + "  [insert]");
    grid_.SetSelectedColumn(0);
    grid_.BeginEdit();
    grid_.SetEditText("1");  // the key of a row that is there
    grid_.SetSelectedColumn(1);
    grid_.SetEditText("twice");
    EXPECT_THROW(grid_.Post(), EDatabaseError);
    EXPECT_TRUE(grid_.Editing());
    grid_.Cancel();
    EXPECT_FALSE(grid_.Editing());
}

TEST_F(GridModelTest, AnEditOfARowAnotherConnectionChangedStartsFromItsValueOfNow) {
    // The other connection changes the row after the grid read it.
    {
        TASADatabase other(nullptr);
        SetTestDatabaseParams(other, "gridother");
        other.Open();
        other.Execute(std::string("update ") + kTable + " set name = 'theirs' where id = 1");
        other.Close();
    }
    grid_.SetSelectedColumn(1);
    EXPECT_EQ(grid_.CellText(0, 1), "item 1");
    // The table locks the row for the edit and reads it again.
    EXPECT_EQ(grid_.BeginEdit(), "theirs");
    EXPECT_EQ(grid_.CellText(0, 1), "theirs");
    grid_.Cancel();
}

TEST_F(GridModelTest, InsertAndDeleteChangeTheCount) {
    grid_.Insert();
    grid_.SetSelectedColumn(0);
    grid_.SetEditText("1000");
    grid_.SetSelectedColumn(1);
    grid_.SetEditText("new");
    grid_.Post();
    // The count is the dataset's, read again after the change; the table's
    // cursor counts a row put through it once it is read again.
    auto counted = [&] { return grid_.StatusText().substr(grid_.StatusText().find(" of ")); };
    EXPECT_EQ(counted(), " of " + std::to_string(table_->RecordCount()));
    grid_.Refresh();
    EXPECT_EQ(counted(), " of " + std::to_string(kRows + 1));
    ASSERT_TRUE(table_->Locate("id", Variant(1000), {}));
    grid_.Delete();
    EXPECT_EQ(counted(), " of " + std::to_string(kRows));
}

}  // namespace
}  // namespace dorvane::test
