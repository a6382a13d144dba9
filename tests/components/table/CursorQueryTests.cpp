// Calls that only ask about a dataset (its record count, record number,
// emptiness, a bookmark, a Locate that finds nothing, a Lookup, the index
// list) leave it where it was: the current row stays and the next move
// forward or back lands on the row's neighbours. Tried at the first, a
// middle and the last row of a table in key order, under a range, under a
// filter and in the order of another index, and of a query.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// Each test's db_ is opened under this name, and OpenTable, OpenQuery and the delete test reach
// that connection by it. SetUpTestSuite works under another name, "cqsetup", with a database of
// its own.
constexpr const char* kAlias = "cqtest";

// Set only after the last statement has run. If one of them throws, it stays false and SetUp's
// assertion stops the tests before they read a half-built table.
bool tableReady = false;

// The owner is part of the name because a table named without it has no indexes (see
// KeySearchesAndRangesNeedAnIndex in TableTests.cpp), and the range and index openings need them.
std::string Probed() {
    return "public." + TableName("probed");
}

class CursorQueryTest : public ComponentTest {
  protected:
    // Runs before any SetUp, so it has to bind the libraries itself before it creates a database
    // component. Without a test database it returns quietly and leaves the skipping to SetUp.
    static void SetUpTestSuite() {
        if (!TestDatabaseAvailable() || tableReady)
            return;
        UseBuildLibraries();
        TASADatabase db(nullptr);
        SetTestDatabaseParams(db, "cqsetup");
        db.Open();
        const std::vector<std::string> statements = {
            "drop table if exists " + Probed(),
            "create table " + Probed() + " (id integer primary key, name varchar(20))",
            "create index " + TableName("probed_name") + " on " + Probed() + " (name)",
            // In name order: 4, 2, 5, 1, 3.
            "insert into " + Probed() +
                " values (3, 'echo'), (1, 'delta'), (4, 'alpha'), (2, 'bravo'), (5, 'charlie')",
        };
        for (const std::string& sql : statements) {
            TASAQuery q(nullptr);
            q.SetDatabaseName("cqsetup");
            q.SQL()->SetText(sql);
            q.ExecSQL();
        }
        tableReady = true;
    }

    void SetUp() override {
        ComponentTest::SetUp();
        // GTEST_SKIP returns only from the base class's SetUp, so without this check the code
        // below would go on and try to open the database.
        if (IsSkipped())
            return;
        ASSERT_TRUE(tableReady);
        db_ = std::make_unique<TASADatabase>(nullptr);
        SetTestDatabaseParams(*db_, kAlias);
        db_->Open();
    }
    // The datasets are locals of the test bodies, so they are gone before the database they use is
    // released.
    void TearDown() override { db_.reset(); }

    std::unique_ptr<TASADatabase> db_;
};

// How the dataset is opened, and the ids of its rows in its order.
struct Opening {
    const char* name;
    // A factory rather than a dataset: each call opens a fresh one, so nothing an earlier probe
    // did can carry over.
    std::function<std::unique_ptr<TASADataSet>()> open;
    // Must not be empty: the tests take size() - 1 as the last position and a probe reads back().
    std::vector<int> ids;
};

// A call that asks about the dataset and the answer it must give.
struct Probe {
    const char* name;
    // The opening is passed along because some answers depend on it, such as the row count and the
    // id to look up.
    std::function<void(TASADataSet&, const Opening&)> ask;
};

// prepare runs after Open, so a range, filter or index is applied to a table that is already open.
// The test's db_ must be open by then, which holds because the factories are called only from test
// bodies.
std::unique_ptr<TASADataSet> OpenTable(const std::function<void(TASATable&)>& prepare) {
    auto t = std::make_unique<TASATable>(nullptr);
    t->SetDatabaseName(kAlias);
    t->SetTableName(Probed());
    t->Open();
    prepare(*t);
    return t;
}

std::unique_ptr<TASADataSet> OpenQuery(const std::function<void(TASAQuery&)>& prepare) {
    auto q = std::make_unique<TASAQuery>(nullptr);
    q->SetDatabaseName(kAlias);
    q->SQL()->SetText("select * from " + Probed() + " order by id");
    q->Open();
    prepare(*q);
    return q;
}

// The ids are written out by hand as the reference. For example, the names from "bravo" to "delta"
// are bravo, charlie and delta, which belong to ids 2, 5 and 1.
std::vector<Opening> Openings() {
    return {
        {"table", [] { return OpenTable([](TASATable&) {}); }, {1, 2, 3, 4, 5}},
        {"table with a range",
         [] { return OpenTable([](TASATable& t) { t.SetRange({Variant(2)}, {Variant(4)}); }); },
         {2, 3, 4}},
        {"table with a filter",
         [] {
             return OpenTable([](TASATable& t) {
                 t.SetFilterText("id <> 3");
                 t.SetFiltered(true);
             });
         },
         {1, 2, 4, 5}},
        {"table on another index",
         [] { return OpenTable([](TASATable& t) { t.SetIndexFieldNames("name"); }); },
         {4, 2, 5, 1, 3}},
        {"table with a range on another index",
         [] {
             return OpenTable([](TASATable& t) {
                 t.SetIndexFieldNames("name");
                 t.SetRange({Variant("bravo")}, {Variant("delta")});
             });
         },
         {2, 5, 1}},
        {"query", [] { return OpenQuery([](TASAQuery&) {}); }, {1, 2, 3, 4, 5}},
        {"query with a filter",
         [] {
             return OpenQuery([](TASAQuery& q) {
                 q.SetFilterText("id <> 3");
                 q.SetFiltered(true);
             });
         },
         {1, 2, 4, 5}},
    };
}

// No row has id 99, so the searches for it must fail. They are the risky ones, since a search may
// have to move through the rows to learn that nothing matches.
std::vector<Probe> Probes() {
    return {
        {"RecordCount",
         [](TASADataSet& ds, const Opening& s) {
             // A filtered query's count is its result's; here only its
             // being asked matters.
             if (dynamic_cast<TASATable*>(&ds) != nullptr || !ds.Filtered())
                 EXPECT_EQ(ds.RecordCount(), static_cast<int>(s.ids.size()));
             else
                 EXPECT_GT(ds.RecordCount(), 0);
         }},
        {"RecNo", [](TASADataSet& ds, const Opening&) { EXPECT_NE(ds.RecNo(), 0); }},
        {"IsEmpty", [](TASADataSet& ds, const Opening&) { EXPECT_FALSE(ds.IsEmpty()); }},
        {"bookmark",
         [](TASADataSet& ds, const Opening&) {
             TBookmark mark = ds.GetBookmark();
             EXPECT_TRUE(ds.BookmarkValid(mark));
             EXPECT_EQ(ds.CompareBookmarks(mark, mark), 0);
             ds.FreeBookmark(mark);
         }},
        {"Locate without a match",
         [](TASADataSet& ds, const Opening&) { EXPECT_FALSE(ds.Locate("id", Variant(99), {})); }},
        {"Lookup with a match",
         [](TASADataSet& ds, const Opening& s) {
             // The last row is looked up, so from the first and middle positions the match is a
             // different row, and a Lookup that moved the dataset would be noticed.
             EXPECT_EQ(ds.Lookup("id", Variant(s.ids.back()), "id").AsInteger(), s.ids.back());
         }},
        {"Lookup without a match",
         [](TASADataSet& ds, const Opening&) { EXPECT_TRUE(ds.Lookup("id", Variant(99), "name").IsNull()); }},
        {"index names",
         [](TASADataSet& ds, const Opening&) {
             auto* t = dynamic_cast<TASATable*>(&ds);
             // A query has no index list to ask for, so for queries this probe does nothing and
             // the checks around it still run.
             if (t == nullptr)
                 return;
             TStringList names;
             t->GetIndexNames(&names);
             // At least the primary key and the index on name.
             EXPECT_GE(names.Count(), 2);
         }},
    };
}

int Id(TASADataSet& ds) {
    return ds.FieldByName("id")->AsInteger();
}

// Puts the dataset on its row at position, moving forward from the first.
void MoveTo(TASADataSet& ds, size_t position) {
    // Position 0 stays on the first row. The position must be below the row count, or the last
    // Next would only run into the end.
    ds.First();
    for (size_t i = 0; i < position; ++i)
        ds.Next();
}

TEST_F(CursorQueryTest, AskingLeavesTheRowAndItsNeighbours) {
    for (const Opening& s : Openings()) {
        for (const Probe& p : Probes()) {
            const size_t last = s.ids.size() - 1;
            // Five ids give positions 0, 2 and 4; four give 0, 1 and 3; three give 0, 1 and 2.
            for (const size_t at : {size_t{0}, last / 2, last}) {
                SCOPED_TRACE(std::string(s.name) + ", " + p.name + " at row " + std::to_string(at + 1));
                auto ds = s.open();
                MoveTo(*ds, at);
                ASSERT_EQ(Id(*ds), s.ids[at]);
                p.ask(*ds, s);
                EXPECT_EQ(Id(*ds), s.ids[at]);
                // From the last row, Next sets Eof but the dataset stays on that row, hence the
                // same id is expected there.
                ds->Next();
                if (at < last) {
                    EXPECT_FALSE(ds->Eof());
                    EXPECT_EQ(Id(*ds), s.ids[at + 1]);
                } else {
                    EXPECT_TRUE(ds->Eof());
                    EXPECT_EQ(Id(*ds), s.ids[at]);
                }
                // The Next above moved the dataset, so it is put back and asked again; otherwise
                // Prior would not start from a row where the probe had just run.
                MoveTo(*ds, at);
                p.ask(*ds, s);
                ds->Prior();
                if (at > 0) {
                    EXPECT_FALSE(ds->Bof());
                    EXPECT_EQ(Id(*ds), s.ids[at - 1]);
                } else {
                    EXPECT_TRUE(ds->Bof());
                    EXPECT_EQ(Id(*ds), s.ids[at]);
                }
            }
        }
    }
}

TEST_F(CursorQueryTest, AScanThatAsksOnEveryRowSeesEachRowOnce) {
    for (const Opening& s : Openings()) {
        for (const Probe& p : Probes()) {
            SCOPED_TRACE(std::string(s.name) + ", " + p.name);
            auto ds = s.open();
            // Comparing the whole list catches rows that were skipped or repeated and rows that
            // came in the wrong order.
            std::vector<int> seen;
            // Bounded, so that a scan sent back to the start ends anyway.
            for (ds->First(); !ds->Eof() && seen.size() <= 2 * s.ids.size(); ds->Next()) {
                seen.push_back(Id(*ds));
                p.ask(*ds, s);
            }
            EXPECT_EQ(seen, s.ids);
        }
    }
}

// Works on a table of its own, because the other tests count on the five rows of the shared one.
TEST_F(CursorQueryTest, ACountAfterADeleteKeepsTheRowThatFollowed) {
    const std::string table = "public." + TableName("probed_del");
    for (const std::string& sql :
         {"drop table if exists " + table,
          "create table " + table + " (id integer primary key, name varchar(20))",
          "insert into " + table + " select g, 'n' || g from generate_series(1, 5) g"}) {
        TASAQuery q(nullptr);
        q.SetDatabaseName(kAlias);
        q.SQL()->SetText(sql);
        q.ExecSQL();
    }
    TASATable t(nullptr);
    t.SetDatabaseName(kAlias);
    t.SetTableName(table);
    t.Open();
    // Two steps from the first row lead to id 3. Deleting it leaves the dataset on id 4, and the
    // count must not disturb that.
    MoveTo(t, 2);
    ASSERT_EQ(Id(t), 3);
    t.Delete();
    ASSERT_EQ(Id(t), 4);
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(Id(t), 4);
    t.Next();
    EXPECT_EQ(Id(t), 5);
    t.Prior();
    EXPECT_EQ(Id(t), 4);
    EXPECT_EQ(t.RecordCount(), 4);
    // Going back from 4 must cross the gap and reach 2, not the deleted 3, even straight after
    // another count.
    t.Prior();
    EXPECT_EQ(Id(t), 2);
}

}  // namespace
}  // namespace dorvane::test
