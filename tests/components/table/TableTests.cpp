// The table component against the server: a table with a composite primary
// key and secondary indexes opened by owner.table, index choice by name and
// by field list, key searches of every key type, nearest searches, ranges,
// master/detail, filters, Locate and Lookup, index maintenance seen in the
// server's catalog, EmptyTable, Exists and table locks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"
#include "vcl/DBParams.h"
#include "vcl/DataSource.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// Tables and queries of the tests name their database by this, so they share db_'s one connection.
// The lock test depends on it to see its own transaction.
constexpr const char* kAlias = "tbltest";

// Becomes true only when the whole script has succeeded; until then SetUp fails the test at its
// assertion.
bool tablesReady = false;

std::string Owned(const std::string& name) {
    return "public." + TableName(name);
}

// The tables built here are shared by the tests and built once, so a test must leave them as it
// found them: appended records are cancelled and added indexes are deleted again. Tests that
// change rows for good create tables of their own.
class TableTest : public ComponentTest {
  protected:
    // Uses a separate database component and name, which close at the end of this function, before
    // the first test opens db_. Returning without a test database is harmless because SetUp then
    // skips.
    static void SetUpTestSuite() {
        if (!TestDatabaseAvailable() || tablesReady)
            return;
        UseBuildLibraries();
        TASADatabase db(nullptr);
        SetTestDatabaseParams(db, "tblsetup");
        db.Open();
        const std::string k = Owned("keys");
        const std::string m = Owned("tmaster");
        const std::string d = Owned("tdetail");
        // In key order the rows of keys are 1/a, 1/b, 2/O'Brien, 2/a, 3/c and 5/z. There is no row
        // with a = 4, and 2/a has a null label and a zero amount. Master 2 has no detail rows, and
        // one detail row has master_id 0, so a blank master key taken for 0 would show up.
        const std::vector<std::string> statements = {
            "drop table if exists " + k,
            "create table " + k +
                " (a integer, b varchar(20), d date, amount numeric(10,2), ts timestamp, label varchar(20),"
                " primary key (a, b))",
            "create index " + TableName("keys_label") + " on " + k + " (label)",
            "create index " + TableName("keys_d") + " on " + k + " (d)",
            "create index " + TableName("keys_amount") + " on " + k + " (amount)",
            "create index " + TableName("keys_ts") + " on " + k + " (ts)",
            // Inserted out of key order.
            "insert into " + k +
                " values"
                " (3, 'c', '2024-03-01', 30.25, '2024-03-01 10:00:00', 'Gamma'),"
                " (1, 'b', '2024-01-02', 10.50, '2024-01-02 08:30:00', 'alpha'),"
                " (2, 'O''Brien', '2024-02-29', 20.75, '2024-02-29 23:59:59', 'Beta'),"
                " (1, 'a', '2024-01-01', 10.00, '2024-01-01 00:00:01', 'delta'),"
                " (2, 'a', '2024-02-01', 0.00, '2024-02-01 12:00:00', null),"
                " (5, 'z', '2024-05-05', 50.00, '2024-05-05 05:05:05', 'epsilon')",
            "drop table if exists " + d,
            "drop table if exists " + m,
            "create table " + m + " (id integer primary key, name varchar(20))",
            "insert into " + m + " values (1, 'one'), (2, 'two'), (3, 'three')",
            "create table " + d + " (id integer primary key, master_id integer, item varchar(20))",
            "create index " + TableName("tdetail_master") + " on " + d + " (master_id)",
            "insert into " + d +
                " values (10, 1, 'a'), (11, 1, 'b'), (12, 1, 'c'), (30, 3, 'x'), (31, 3, 'y'),"
                " (40, 0, 'zero')",
        };
        // The statements depend on their order, as each table is dropped before it is created and
        // created before its indexes and rows. Each one gets a fresh query.
        for (const std::string& sql : statements) {
            TASAQuery q(nullptr);
            q.SetDatabaseName("tblsetup");
            q.SQL()->SetText(sql);
            q.ExecSQL();
        }
        tablesReady = true;
    }

    void SetUp() override {
        ComponentTest::SetUp();
        // The skip in the base class ends only that function, so it has to be checked here before
        // a connection is tried.
        if (IsSkipped())
            return;
        ASSERT_TRUE(tablesReady);
        db_ = std::make_unique<TASADatabase>(nullptr);
        SetTestDatabaseParams(*db_, kAlias);
        db_->Open();
    }
    // Tables made in a test are locals and are destroyed before this runs.
    void TearDown() override { db_.reset(); }

    // Returns the table closed, for tests that set an index, filter, master or read-only state
    // before the open, or that work on a closed table.
    std::unique_ptr<TASATable> NewTable(const std::string& name) {
        auto t = std::make_unique<TASATable>(nullptr);
        t->SetDatabaseName(kAlias);
        t->SetTableName(name);
        return t;
    }
    std::unique_ptr<TASATable> OpenTable(const std::string& name) {
        auto t = NewTable(name);
        t->Open();
        return t;
    }
    // Runs on the same connection as the tables, so it takes part in a transaction started on db_.
    int Exec(const std::string& sql) {
        TASAQuery q(nullptr);
        q.SetDatabaseName(kAlias);
        q.SQL()->SetText(sql);
        q.ExecSQL();
        return q.RowsAffected();
    }
    // Reads the first field of the first row, so the statement should return at least one. Like
    // Exec it uses db_'s connection.
    Variant Scalar(const std::string& sql) {
        TASAQuery q(nullptr);
        q.SetDatabaseName(kAlias);
        q.SQL()->SetText(sql);
        q.Open();
        return q.Fields()->Fields(0)->Value();
    }
    // The values of one field of every row, in the table's order.
    static std::vector<std::string> Column(TASATable& t, const std::string& field) {
        // Moves the table: afterwards it is at Eof, so a caller that cares about the position must
        // set it again. A null reads as an empty string, and a table without rows gives an empty
        // list.
        std::vector<std::string> values;
        t.First();
        while (!t.Eof()) {
            values.push_back(t.FieldByName(field)->AsString());
            t.Next();
        }
        return values;
    }
    // Only for tables with the fields a and b, that is the keys table. The result, such as
    // "2/O'Brien", names one row because the two fields are its primary key.
    static std::string Key(TASATable& t) {
        return t.FieldByName("a")->AsString() + "/" + t.FieldByName("b")->AsString();
    }

    std::unique_ptr<TASADatabase> db_;
};

TEST_F(TableTest, OpensByOwnerAndNameInPrimaryKeyOrderWithItsDefinitions) {
    auto t = OpenTable(Owned("keys"));
    // The server's text order: capitals first.
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"a", "b", "O'Brien", "a", "c", "z"}));
    t->IndexDefs()->Update();
    // The primary key and the four secondary indexes on label, d, amount and ts.
    ASSERT_EQ(t->IndexDefs()->Count(), 5);
    TIndexDef* primary = nullptr;
    for (int i = 0; i < t->IndexDefs()->Count(); ++i)
        if (t->IndexDefs()->Items(i)->Options().Contains(ixPrimary))
            primary = t->IndexDefs()->Items(i);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->Fields(), "a;b");
    // No index was chosen, so the table runs on its primary key and counts the two fields of that.
    EXPECT_EQ(t->IndexFieldCount(), 2);
    EXPECT_EQ(t->FieldDefs()->Count(), 6);

    // Closed, the definitions come from the catalog.
    auto closed = NewTable(Owned("keys"));
    closed->FieldDefs()->Update();
    EXPECT_EQ(closed->FieldDefs()->Count(), 6);
    closed->IndexDefs()->Update();
    EXPECT_EQ(closed->IndexDefs()->Count(), 5);
}

TEST_F(TableTest, SwitchesIndexByNameAndByFieldList) {
    auto t = OpenTable(Owned("keys"));
    t->SetIndexName(TableName("keys_d"));
    // By date the row 2/a (1 February) comes before 2/O'Brien (29 February), the reverse of their
    // primary key order, so the switch is visible.
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"a", "b", "a", "O'Brien", "c", "z"}));
    // The index name and the field list exclude each other: setting one leaves the other blank,
    // which is checked in both directions.
    EXPECT_EQ(t->IndexFieldNames(), "");
    t->SetIndexFieldNames("amount");
    EXPECT_EQ(t->IndexName(), "");
    // The smallest amount is 0.00 in row 2/a, and its text form drops the decimals.
    EXPECT_EQ(Column(*t, "amount").front(), "0");
    t->SetIndexFieldNames("label");
    // Nulls sort last on the server.
    EXPECT_EQ(Column(*t, "label"),
              (std::vector<std::string>{"Beta", "Gamma", "alpha", "delta", "epsilon", ""}));
    t->SetIndexFieldNames("");
    EXPECT_EQ(t->IndexName(), "");
    // On an open table an unknown index is refused at once; on a closed one, as with missing
    // below, the error comes at Open.
    EXPECT_THROW(t->SetIndexName("no_such_index"), EDatabaseError);

    // Chosen before the open, by name and by a field list that begins a key.
    auto byName = NewTable(Owned("keys"));
    byName->SetIndexName(TableName("keys_label"));
    byName->Open();
    EXPECT_EQ(Column(*byName, "label").front(), "Beta");
    auto byFields = NewTable(Owned("keys"));
    byFields->SetIndexFieldNames("a");
    byFields->Open();
    // The list "a" is matched with the index that begins with it, here the primary key, and the
    // count is that of the whole index rather than of the list.
    EXPECT_EQ(byFields->IndexFieldCount(), 2);
    EXPECT_EQ(Column(*byFields, "b").front(), "a");
    auto missing = NewTable(Owned("keys"));
    missing->SetIndexName("no_such_index");
    EXPECT_THROW(missing->Open(), EDatabaseError);
}

// A key may give fewer values than the index has fields. {2} then matches the first row with a =
// 2, which is 2/O'Brien because the capital sorts before 'a'.
TEST_F(TableTest, FindKeyMatchesEveryEnteredKeyFieldOfEveryType) {
    struct Case {
        const char* index;  // IndexFieldNames
        std::vector<Variant> key;
        const char* expected;  // a/b of the row, "" for none
    };
    const Case cases[] = {
        {"a;b", {Variant(2)}, "2/O'Brien"},
        {"a;b", {Variant(2), Variant("a")}, "2/a"},
        {"a;b", {Variant(2), Variant("O'Brien")}, "2/O'Brien"},
        {"a;b", {Variant(1), Variant("b")}, "1/b"},
        {"a;b", {Variant(1), Variant("c")}, ""},
        {"a;b", {Variant(4)}, ""},
        {"d", {Variant(EncodeDate(2024, 2, 29))}, "2/O'Brien"},
        {"d", {Variant(EncodeDate(2024, 2, 28))}, ""},
        {"amount", {Variant(Currency(30.25))}, "3/c"},
        {"amount", {Variant(30.5)}, ""},
        {"ts", {Variant(EncodeDate(2024, 1, 2) + EncodeTime(8, 30, 0, 0))}, "1/b"},
        {"label", {Variant("Beta")}, "2/O'Brien"},
        {"label", {Variant("beta")}, ""},
    };
    auto t = OpenTable(Owned("keys"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " -> " + c.expected);
        t->SetIndexFieldNames(c.index);
        // Each case starts on 5/z, which is no case's expected row. A hit must therefore move the
        // table, and a miss must leave it there.
        t->Last();
        const std::string before = Key(*t);
        const bool found = t->FindKey(c.key);
        // An empty expected string means that no row matches.
        EXPECT_EQ(found, c.expected[0] != '\0');
        EXPECT_EQ(Key(*t), found ? std::string(c.expected) : before);
        // The window around the found row reads on from it.
        if (found && std::string(c.index) == "a;b" && std::string(c.expected) == "1/b") {
            // Next leads from 1/b to 2/O'Brien; the first Prior returns to 1/b and the second
            // reaches 1/a.
            t->Next();
            EXPECT_EQ(Key(*t), "2/O'Brien");
            t->Prior();
            t->Prior();
            EXPECT_EQ(Key(*t), "1/a");
        }
    }
}

TEST_F(TableTest, SetKeyAndGotoKeyUseTheFieldsEntered) {
    auto t = OpenTable(Owned("keys"));
    t->SetKey();
    t->FieldByName("a")->SetAsInteger(3);
    t->FieldByName("b")->SetAsString("c");
    EXPECT_TRUE(t->GotoKey());
    EXPECT_EQ(Key(*t), "3/c");
    // EditKey keeps the values entered before, so only b changes and the search is for 3/d. There
    // is no such row, and the table stays on 3/c.
    t->EditKey();
    t->FieldByName("b")->SetAsString("d");
    EXPECT_FALSE(t->GotoKey());
    EXPECT_EQ(Key(*t), "3/c");
    t->EditKey();
    // The key still holds 3 and 'd', but with a count of one only a is compared, so 3/c is found
    // after all.
    t->SetKeyFieldCount(1);
    EXPECT_EQ(t->KeyFieldCount(), 1);
    // While a key is being edited, Post keeps the key and writes no row.
    t->Post();
    EXPECT_TRUE(t->GotoKey());
    EXPECT_EQ(Key(*t), "3/c");
    // Cancel gives the key back as it was.
    t->EditKey();
    t->FieldByName("a")->SetAsInteger(5);
    t->Cancel();
    // Moves away first, so that reaching 3/c again proves the search ran with the restored 3. With
    // the cancelled 5 it would have ended on 5/z.
    t->First();
    EXPECT_TRUE(t->GotoKey());
    EXPECT_EQ(Key(*t), "3/c");
    // The key is no longer being edited here, and outside of that the property is refused.
    EXPECT_THROW(t->KeyExclusive(), EDatabaseError);
}

TEST_F(TableTest, NearestSearchesMoveToTheFirstRowAtOrAfterTheKey) {
    struct Case {
        std::vector<Variant> key;
        bool exclusive;
        const char* expected;
    };
    // An exclusive key skips every row that matches the given fields: {2} passes both rows with a
    // = 2 and lands on 3/c. The key (2, 'P') matches no row; 'P' lies between "O'Brien" and 'a',
    // so the search stops at 2/a.
    const Case cases[] = {
        {{Variant(2)}, false, "2/O'Brien"},
        {{Variant(2)}, true, "3/c"},
        {{Variant(2), Variant("O'Brien")}, true, "2/a"},
        {{Variant(2), Variant("P")}, false, "2/a"},
        {{Variant(2), Variant("b")}, false, "3/c"},
        {{Variant(4)}, false, "5/z"},
        {{Variant(0)}, false, "1/a"},
        {{Variant(9)}, false, "5/z"},  // past the end: the last row
    };
    auto t = OpenTable(Owned("keys"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Starts on 1/b, which is no case's answer, so each search has to move.
        t->First();
        t->Next();
        t->SetKey();
        for (size_t i = 0; i < c.key.size(); ++i)
            t->IndexFields(static_cast<int>(i))->SetAsVariant(c.key[i]);
        t->SetKeyExclusive(c.exclusive);
        // Limits the comparison to the values that were given. Without it, a key of one value
        // would leave open how the blank second field counts.
        t->SetKeyFieldCount(static_cast<int>(c.key.size()));
        t->GotoNearest();
        EXPECT_EQ(Key(*t), c.expected);
    }
    // The same search in one call, with the key values passed directly.
    t->FindNearest({Variant(3)});
    EXPECT_EQ(Key(*t), "3/c");
}

TEST_F(TableTest, RangesInclusiveExclusiveOnPartOfTheKeyAndChangedWhileOpen) {
    auto t = OpenTable(Owned("keys"));
    t->SetRange({Variant(1)}, {Variant(2)});
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"a", "b", "O'Brien", "a"}));
    // The start value 1 is kept and only made exclusive, so both rows with a = 1 drop out.
    t->EditRangeStart();
    t->SetKeyExclusive(true);
    t->ApplyRange();
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"O'Brien", "a"}));
    // Only the end changes, from 2 to 5. The start stays exclusive at 1, which is why no row with
    // a = 1 comes back.
    t->EditRangeEnd();
    t->FieldByName("a")->SetAsInteger(5);
    t->ApplyRange();
    EXPECT_EQ(Column(*t, "a"), (std::vector<std::string>{"2", "2", "3", "5"}));
    // Two key fields, both bounds on one row.
    t->SetRangeStart();
    t->FieldByName("a")->SetAsInteger(2);
    t->FieldByName("b")->SetAsString("O'Brien");
    t->SetRangeEnd();
    t->FieldByName("a")->SetAsInteger(2);
    t->FieldByName("b")->SetAsString("O'Brien");
    t->ApplyRange();
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"O'Brien"}));
    EXPECT_TRUE(t->FindKey({Variant(2), Variant("O'Brien")}));
    // The row 3/c exists but lies outside the range, and a key search sees only the rows within
    // it.
    EXPECT_FALSE(t->FindKey({Variant(3), Variant("c")}));
    // Bounds of two fields compare as the key orders rows: from (1, 'b') to
    // (2, 'O''Brien') holds both ends, whatever the second fields between.
    t->SetRange({Variant(1), Variant("b")}, {Variant(2), Variant("O'Brien")});
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"b", "O'Brien"}));
    // 3/c is left out because (3, 'c') comes after the end (3, 'a'), while 2/a is in although its
    // b lies before the 'b' of the start.
    t->SetRange({Variant(1), Variant("b")}, {Variant(3), Variant("a")});
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"b", "O'Brien", "a"}));
    t->CancelRange();
    EXPECT_EQ(Column(*t, "a").size(), 6u);
    // On a date index.
    t->SetIndexFieldNames("d");
    // Both dates are inclusive: 1 February and 1 March are rows of their own and must appear.
    t->SetRange({Variant(EncodeDate(2024, 2, 1))}, {Variant(EncodeDate(2024, 3, 1))});
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"a", "O'Brien", "c"}));
}

TEST_F(TableTest, DetailFollowsItsMasterAndABlankMasterKeyShowsNoRows) {
    // Master, source and detail are declared in this order so that they are destroyed in reverse,
    // the detail before the source and master it refers to.
    auto master = OpenTable(Owned("tmaster"));
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = NewTable(Owned("tdetail"));
    // The index supplies the detail's side of the link: master_id, its first field, is paired with
    // the master's id.
    detail->SetIndexFieldNames("master_id");
    detail->SetMasterSource(&source);
    detail->SetMasterFields("id");
    detail->Open();
    EXPECT_EQ(Column(*detail, "item"), (std::vector<std::string>{"a", "b", "c"}));
    // Moving the master is enough to change the detail's rows; nothing is called on the detail.
    // Master 2 has none.
    master->Next();
    EXPECT_EQ(Column(*detail, "item"), (std::vector<std::string>{}));
    master->Next();
    EXPECT_EQ(Column(*detail, "item"), (std::vector<std::string>{"x", "y"}));
    // A new master record has no key yet: no detail rows, not those of key 0.
    master->Append();
    EXPECT_TRUE(detail->IsEmpty());
    // Cancelling returns the master to record 3, and the detail follows it back.
    master->Cancel();
    EXPECT_EQ(Column(*detail, "item"), (std::vector<std::string>{"x", "y"}));
    // A new detail record takes the master's key.
    detail->Append();
    EXPECT_EQ(detail->FieldByName("master_id")->AsInteger(), 3);
    detail->Cancel();
    // An empty master.
    master->SetFilterText("id > 100");
    master->SetFiltered(true);
    EXPECT_TRUE(master->IsEmpty());
    EXPECT_TRUE(detail->IsEmpty());
}

TEST_F(TableTest, FiltersByTextAndByEventTogether) {
    struct Case {
        const char* filter;
        TFilterOptions options;
        std::vector<std::string> expected;  // b values in key order
    };
    // A trailing star matches any text that begins with the part before it; with
    // foNoPartialCompare it is an ordinary character, so nothing matches. Comparing with null
    // finds the row without a label, and 10.50 is not above 10.5, so 1/b is left out.
    const Case cases[] = {
        {"label = 'Beta'", {}, {"O'Brien"}},
        {"label = 'beta'", {foCaseInsensitive}, {"O'Brien"}},
        {"label = 'e*'", {}, {"z"}},
        {"label = 'e*'", {foNoPartialCompare}, {}},
        {"label = null", {}, {"a"}},
        {"d >= '2024-02-29'", {}, {"O'Brien", "c", "z"}},
        {"amount > 10.5", {}, {"O'Brien", "c", "z"}},
        {"b = 'O''Brien'", {}, {"O'Brien"}},
    };
    auto t = OpenTable(Owned("keys"));
    // Stays on through the loop, so each new filter text takes effect on the open table. The
    // options are set first, so that the text is applied with its own case's options.
    t->SetFiltered(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        t->SetFilterOptions(c.options);
        t->SetFilterText(c.filter);
        EXPECT_EQ(Column(*t, "b"), c.expected);
    }
    // Set before the open, the filter applies from the first row.
    auto before = NewTable(Owned("keys"));
    before->SetFilterText("a = 2");
    before->SetFiltered(true);
    before->Open();
    EXPECT_EQ(Column(*before, "b"), (std::vector<std::string>{"O'Brien", "a"}));
    t->SetFilterOptions({});
    t->SetFilterText("amount >= 10");
    // A row must pass both. The text drops 2/a with its amount of 0, the event drops 3/c, and four
    // rows remain.
    t->SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("a")->AsInteger() != 3; });
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"a", "b", "O'Brien", "z"}));
    // Only switches filtering off: the text and the event stay set, and the Find calls below still
    // use them.
    t->SetFiltered(false);
    EXPECT_EQ(Column(*t, "b").size(), 6u);
    // FindFirst/FindNext search with the filters and leave them off.
    EXPECT_TRUE(t->FindFirst());
    EXPECT_EQ(Key(*t), "1/a");
    EXPECT_TRUE(t->FindNext());
    EXPECT_EQ(Key(*t), "1/b");
    EXPECT_TRUE(t->FindLast());
    EXPECT_EQ(Key(*t), "5/z");
    // Going back from 5/z, it passes 3/c, refused by the event, and 2/a, refused by the text.
    EXPECT_TRUE(t->FindPrior());
    EXPECT_EQ(Key(*t), "2/O'Brien");
    // Six rows again, so the searches did not leave filtering switched on.
    EXPECT_EQ(Column(*t, "b").size(), 6u);
}

TEST_F(TableTest, LocateAndLookupWithEachOption) {
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        const char* expected;
    };
    // With several fields the values come as an array in the same order, and loPartialKey lets
    // "O'B" stand for the beginning of b while a must still be equal. A Null value finds the row
    // whose label is null.
    const Case cases[] = {
        {"label", Variant("Gamma"), {}, "3/c"},
        {"label", Variant("gamma"), {}, ""},
        {"label", Variant("gamma"), {loCaseInsensitive}, "3/c"},
        {"label", Variant("Gam"), {}, ""},
        {"label", Variant("Gam"), {loPartialKey}, "3/c"},
        {"label", Variant("gam"), {loPartialKey, loCaseInsensitive}, "3/c"},
        {"a;b", VarArrayOf({Variant(2), Variant("O'B")}), {loPartialKey}, "2/O'Brien"},
        {"a;b", VarArrayOf({Variant(2), Variant("O'B")}), {}, ""},
        {"amount", Variant(Currency(20.75)), {}, "2/O'Brien"},
        {"label", Null(), {}, "2/a"},
    };
    auto t = OpenTable(Owned("keys"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " -> " + c.expected);
        // A miss must leave the table on 1/a, and since no case expects that row, a hit is never
        // mistaken for standing still.
        t->First();
        const bool found = t->Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.expected[0] != '\0');
        EXPECT_EQ(Key(*t), found ? std::string(c.expected) : "1/a");
    }
    // An unindexed field of another table.
    auto detail = OpenTable(Owned("tdetail"));
    EXPECT_TRUE(detail->Locate("item", Variant("Y"), {loCaseInsensitive}));
    EXPECT_EQ(detail->FieldByName("id")->AsInteger(), 31);
    EXPECT_FALSE(detail->Locate("item", Variant("Y"), {}));
    EXPECT_EQ(detail->Lookup("item", Variant("zero"), "master_id").AsInteger(), 0);
    t->First();
    EXPECT_EQ(t->Lookup("label", Variant("epsilon"), "b").AsString(), "z");
    EXPECT_TRUE(t->Lookup("label", Variant("nobody"), "b").IsNull());
    // Unlike Locate, Lookup only returns a value, so the table is still on its first row after a
    // match and a miss.
    EXPECT_EQ(Key(*t), "1/a");
}

TEST_F(TableTest, AddIndexAndDeleteIndexReachTheServersCatalog) {
    const std::string name = TableName("keys_ab_desc");
    const std::string count = "select count(*) from pg_indexes where indexname = '" + name + "'";
    auto t = OpenTable(Owned("keys"));
    // The last argument names the fields to sort downwards, so label stays ascending and amount
    // becomes descending. The server's definition of the index is checked for just that.
    t->AddIndex(name, "label;amount", {}, "amount");
    EXPECT_EQ(Scalar(count).AsInteger(), 1);
    EXPECT_NE(Scalar("select indexdef from pg_indexes where indexname = '" + name + "'")
                  .AsString()
                  .find("amount DESC"),
              std::string::npos);
    // The definitions are read again, so that the index just added is among them.
    t->IndexDefs()->Update();
    EXPECT_NO_THROW(t->IndexDefs()->Find(name));
    t->SetIndexName(name);
    EXPECT_EQ(Column(*t, "label").front(), "Beta");
    // Returns to the default order before the index is deleted, so the open table is not left
    // sorting by an index that no longer exists.
    t->SetIndexName("");
    t->DeleteIndex(name);
    EXPECT_EQ(Scalar(count).AsInteger(), 0);
    t->Close();
    // Closed, through the table's name.
    t->AddIndex(name, "label", {ixUnique});
    EXPECT_EQ(Scalar(count).AsInteger(), 1);
    t->DeleteIndex(name);
    EXPECT_EQ(Scalar(count).AsInteger(), 0);
}

TEST_F(TableTest, EmptyTableAndExists) {
    const std::string name = Owned("scratch");
    // A former run may have left the table behind, and the first check needs it to be absent.
    Exec("drop table if exists " + name);
    auto t = NewTable(name);
    EXPECT_FALSE(t->Exists());
    Exec("create table " + name + " (id integer primary key)");
    EXPECT_TRUE(t->Exists());
    Exec("insert into " + name + " select generate_series(1, 5)");
    t->Open();
    EXPECT_FALSE(t->IsEmpty());
    // Emptied while open: both the table's own view and the server's count must show no rows.
    t->EmptyTable();
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_EQ(Scalar("select count(*) from " + name).AsInteger(), 0);
    t->Close();
    Exec("insert into " + name + " values (1)");
    // The same call on a closed table, which then has only its name to work with.
    t->EmptyTable();
    EXPECT_EQ(Scalar("select count(*) from " + name).AsInteger(), 0);
    // A table without a name counts as not existing; the question raises no error.
    EXPECT_FALSE(NewTable("")->Exists());
}

TEST_F(TableTest, LockTableTakesTheServersLockInsideATransaction) {
    auto t = NewTable(Owned("keys"));
    EXPECT_THROW(t->LockTable(ltReadLock), EDatabaseError);  // closed
    t->Open();
    // Being open is not enough. The server holds a table lock until its transaction ends, so
    // without one the lock could not last.
    EXPECT_THROW(t->LockTable(ltReadLock), EDatabaseError);  // no transaction
    db_->StartTransaction();
    t->LockTable(ltReadLock);
    // Uses TableName and not Owned, since relname holds the table's name without its owner.
    const std::string locks =
        "select count(*) from pg_locks l join pg_class c on c.oid = l.relation where"
        " c.relname = '" +
        TableName("keys") + "' and l.mode = 'ShareLock'";
    // Seen from the same connection, inside the transaction.
    EXPECT_EQ(Scalar(locks).AsInteger(), 1);
    t->UnlockTable(ltReadLock);
    db_->Commit();
    // Counted only after the commit, because the server gives up table locks at the end of the
    // transaction.
    EXPECT_EQ(Scalar(locks).AsInteger(), 0);
}

TEST_F(TableTest, GotoCurrentMovesToTheOtherTablesRow) {
    auto a = OpenTable(Owned("keys"));
    auto b = OpenTable(Owned("keys"));
    // The two tables are in different orders, so the row has to be found by its values; its
    // position in b would mean nothing in a.
    b->SetIndexFieldNames("label");
    b->First();  // Beta: 2/O'Brien
    a->GotoCurrent(b.get());
    EXPECT_EQ(Key(*a), "2/O'Brien");
    auto other = OpenTable(Owned("tmaster"));
    // A table with another name is refused, as its rows have no counterpart here.
    EXPECT_THROW(a->GotoCurrent(other.get()), EDatabaseError);
}

TEST_F(TableTest, KeySearchAfterARowWasInsertedThroughTheTable) {
    const std::string name = Owned("inserted");
    Exec("drop table if exists " + name);
    Exec("create table " + name + " (id integer primary key, label varchar(10))");
    Exec("insert into " + name + " values (10, 'ten'), (20, 'twenty'), (30, 'thirty')");
    auto t = OpenTable(name);
    // The new id 5 is appended after the existing rows but sorts before them. The searches that
    // follow must still land on the right rows, although each row's place in the key order has
    // moved by one.
    t->Append();
    t->FieldByName("id")->SetAsInteger(5);
    t->FieldByName("label")->SetAsString("five");
    t->Post();
    EXPECT_TRUE(t->FindKey({Variant(20)}));
    EXPECT_EQ(t->FieldByName("label")->AsString(), "twenty");
    EXPECT_TRUE(t->FindKey({Variant(30)}));
    EXPECT_EQ(t->FieldByName("label")->AsString(), "thirty");
    t->Close();
    Exec("drop table " + name);
}

TEST_F(TableTest, GetTableNamesListsTheDatabasesTables) {
    TStringList names;
    // The table itself needs no name, as it only serves to reach the database.
    NewTable("")->GetTableNames("", false, false, &names);
    bool found = false;
    // Looks for the name within each entry, so an entry that also carries the owner still counts.
    for (int i = 0; i < names.Count(); ++i)
        found = found || names[i].find(TableName("tmaster")) != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(TableTest, KeySearchesAndRangesNeedAnIndex) {
    // Named without its owner, a table has no indexes.
    auto t = OpenTable(TableName("keys"));
    // With no index fields there is nothing to compare a key or a range bound with, so both calls
    // below are refused.
    EXPECT_EQ(t->IndexFieldCount(), 0);
    EXPECT_THROW(t->FindKey({Variant(1)}), EDatabaseError);
    EXPECT_THROW(t->SetRange({Variant(1)}, {Variant(2)}), EDatabaseError);
    // The name is checked at Open: a nameless table can be created, but not opened.
    EXPECT_THROW(NewTable("")->Open(), EDatabaseError);
    EXPECT_THROW(t->SetTableName(Owned("tmaster")), EDatabaseError);  // open
}

TEST_F(TableTest, ReadOnlyTablesRefuseEdits) {
    auto t = NewTable(Owned("keys"));
    // Set while the table is closed, and closed again before it is changed back, so each setting
    // is tried with a fresh open.
    t->SetReadOnly(true);
    t->Open();
    EXPECT_FALSE(t->CanModify());
    EXPECT_THROW(t->Edit(), EDatabaseError);
    t->Close();
    t->SetReadOnly(false);
    t->Open();
    EXPECT_TRUE(t->CanModify());
}

#ifndef DORVANE_VCL4
TEST_F(TableTest, ProviderOperationsAnswerFromTheTable) {
    auto t = OpenTable(Owned("keys"));
    EXPECT_EQ(t->PSGetTableName(), Owned("keys"));
    EXPECT_EQ(t->PSGetKeyFields(), "a;b");
    // The caller owns the returned definition, as it does the index list below.
    const std::unique_ptr<TIndexDef> order = t->PSGetDefaultOrder();
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Fields(), "a;b");
    const std::unique_ptr<TIndexDefs> primary = t->PSGetIndexDefs({ixPrimary});
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->Count(), 1);
    // Two unnamed parameters range the first two key fields.
    TParams params;
    // The parameters are taken by position: 2 goes to a and 'a' to b, which narrows the table to
    // the single row 2/a.
    params.CreateParam(ftInteger, "", ptInput)->SetAsInteger(2);
    params.CreateParam(ftString, "", ptInput)->SetAsString("a");
    t->PSSetParams(&params);
    EXPECT_EQ(Column(*t, "b"), (std::vector<std::string>{"a"}));
    TParams none;
    // An empty list removes the range again, so the six rows return.
    t->PSSetParams(&none);
    EXPECT_EQ(Column(*t, "b").size(), 6u);
    // Returns the number of rows touched, 1/a and 1/b. Setting label to itself leaves the shared
    // data as it was.
    EXPECT_EQ(t->PSExecuteStatement("update " + Owned("keys") + " set label = label where a = 1", nullptr),
              2);
    // The command text becomes the table's name, and an open table refuses a new name.
    t->Close();
    t->PSSetCommandText(Owned("tmaster"));
    EXPECT_EQ(t->TableName(), Owned("tmaster"));
}
#endif

}  // namespace
}  // namespace dorvane::test
