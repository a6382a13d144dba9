// The Field Link Designer on a detail table of the test database, driven as a user
// would: existing links paired from MasterFields and the index, joining in any order
// kept in the detail table's field order, deleting and clearing, OK writing the
// table's MasterFields and index, Cancel and the failures leaving the table as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DesignSupport.h"
#include "vcl/DataSource.h"
#include "vcl/FormDriver.h"

namespace dorvane::test {
namespace {

using namespace vcl;

constexpr const char* kAlias = "dtlinks";
// Turned on only once all the statements have run, so a failed set-up is attempted again and a
// finished one is not repeated. The tests leave the rows alone, so they can share them.
bool tablesReady = false;

// Copies the entries in the order shown. The copy stays valid after the dialog has closed, which
// the tests that compare it afterwards rely on, and comparing whole vectors checks the order as
// well as the contents.
std::vector<std::string> Items(TFormDriver& user, const char* list) {
    std::vector<std::string> items;
    TStrings* strings = user.Find<TListBox>(list).Items();
    for (int i = 0; i < strings->Count(); ++i) {
        items.push_back((*strings)[i]);
    }
    return items;
}

bool EnabledButton(TFormDriver& user, const char* name) {
    return user.Find<TButton>(name).Enabled();
}

// Selects the named entry of a list box.
void Choose(TFormDriver& user, const char* list, const std::string& entry, bool extend = false) {
    // The position is looked up at every call because entries move as fields are joined and
    // released. IndexOf gives -1 for a missing entry; the assertion then leaves only this helper,
    // and the calling script goes on.
    const int index = user.Find<TListBox>(list).Items()->IndexOf(entry);
    ASSERT_GE(index, 0) << entry;
    user.Select(list, index, extend);
}

class FieldLinkTest : public ComponentTest {
  protected:
    static void SetUpTestSuite() {
        if (!TestDatabaseAvailable() || tablesReady) {
            return;
        }
        const std::string m = "public." + DesignName("lmaster");
        const std::string d = "public." + DesignName("ldetail");
        // The rows let the links be told apart by what they select. For master row (1, 'a'), mid =
        // id gives 10 and 11, mcode = mcode gives 10, and both together give 10. The detail table
        // has indexes on (mid), (mid, mcode) and (mcode) but none on item, which the test of the
        // missing index needs.
        RunStatements({
            "drop table if exists " + d,
            "drop table if exists " + m,
            "create table " + m + " (id integer primary key, mcode varchar(5), name varchar(20))",
            "create table " + d +
                " (did integer primary key, mid integer, mcode varchar(5), item varchar(20))",
            "create index " + DesignName("ldetail_mid") + " on " + d + " (mid)",
            "create index " + DesignName("ldetail_mid_code") + " on " + d + " (mid, mcode)",
            "create index " + DesignName("ldetail_code") + " on " + d + " (mcode)",
            "insert into " + m + " values (1, 'a', 'one'), (2, 'b', 'two')",
            "insert into " + d + " values (10, 1, 'a', 'x'), (11, 1, 'b', 'y'), (12, 2, 'b', 'z')",
        });
        tablesReady = true;
    }

    void SetUp() override {
        ComponentTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The database component takes the alias before the tables refer to it by name. The detail
        // table gets its master source here but no index and no master fields, so each test starts
        // unlinked and sets the links it needs.
        SetTestDatabaseParams(database, kAlias);
        master.SetName("Master");
        master.SetDatabaseName(kAlias);
        master.SetTableName("public." + DesignName("lmaster"));
        masterSource.SetName("MasterSource1");
        masterSource.SetDataSet(&master);
        detail.SetName("Detail");
        detail.SetDatabaseName(kAlias);
        detail.SetTableName("public." + DesignName("ldetail"));
        detail.SetMasterSource(&masterSource);
    }

    // Edits the detail's MasterFields with a script; returns whether OK was pressed.
    void EditLinks(const std::function<void(TFormDriver&)>& script) {
        // The dialog is modal, so its script has to be queued before Edit is called. It is
        // captured by value, which gives the queued function its own copy. Callers see the outcome
        // in the detail table and in the designer's count.
        capture->QueueModal([script](TCustomForm& form) {
            TFormDriver user(form);
            script(user);
            return mrNone;
        });
        auto editor = EditorFor(&designer, Props().masterFields, {&detail});
        ASSERT_NE(dynamic_cast<TASATableFieldLinkProperty*>(editor.get()), nullptr);
        // Compares the whole attribute set, so an attribute too many fails just as a missing one
        // does.
        EXPECT_EQ(editor->GetAttributes().Bits(), 4u);
        // Nothing is caught here: an error raised before or inside the dialog passes through to
        // the test, and the tests of the failures depend on that.
        editor->Edit();
    }

    // The name of the detail table's index on these fields.
    std::string IndexOn(const std::string& fields) {
        // The definitions are refreshed before the search. The whole field list has to match, so
        // "mid" finds the index on (mid) and not the one on (mid, mcode). When none matches, the
        // failure is recorded and an empty name is returned.
        detail.IndexDefs()->Update();
        for (int i = 0; i < detail.IndexDefs()->Count(); ++i) {
            if (detail.IndexDefs()->Items(i)->Fields() == fields) {
                return detail.IndexDefs()->Items(i)->Name();
            }
        }
        ADD_FAILURE() << "no index on " << fields;
        return {};
    }

    // Destruction runs from the bottom up: the detail table goes before the data source it points
    // to, that source before its master table, and all of them before root, their owner.
    TScopedCapture capture;
    TComponent root{nullptr};
    ide::TFormDesigner designer{&root};
    LoadedPackage package;
    TASADatabase database{&root};
    TDescribedTable master{&root};
    TDataSource masterSource{&root};
    TDescribedTable detail{&root};
};

TEST_F(FieldLinkTest, AFieldLinkedToItselfOpensAsOneJoinedEntry) {
    detail.SetMasterFields("mcode");
    detail.SetIndexFieldNames("mcode");
    EditLinks([](TFormDriver& user) {
        EXPECT_EQ(user.Form().Caption(), "Field Link Designer");
        // The name exists in both tables and leaves both lists when it is joined, so neither side
        // can offer it a second time.
        EXPECT_EQ(Items(user, "BindList"), (std::vector<std::string>{"mcode -> mcode"}));
        EXPECT_EQ(Items(user, "DetailList"), (std::vector<std::string>{"did", "mid", "item"}));
        EXPECT_EQ(Items(user, "MasterList"), (std::vector<std::string>{"id", "name"}));
        // Clear needs only a joined entry, while Delete needs a selected one and Add a selection
        // on both sides. Nothing is selected when the dialog opens, so only Clear is enabled.
        EXPECT_TRUE(EnabledButton(user, "ClearButton"));
        EXPECT_FALSE(EnabledButton(user, "AddButton"));
        EXPECT_FALSE(EnabledButton(user, "DeleteButton"));
        user.Click("Button2");
    });
    EXPECT_EQ(designer.ModifiedCount(), 0);
}

TEST_F(FieldLinkTest, ExistingLinksArePairedUpToTheShorterListAndFromTheIndexFields) {
    struct Case {
        const char* what;
        std::string masterFields;
        std::string indexFieldNames;  // or, when empty, the index on indexFields
        std::string indexFields;
        std::vector<std::string> joined;
    };
    // Pairs are made by position. "id;mcode;name" against "mid;mcode" gives mid with id and mcode
    // with mcode, and name has no partner. In "nosuch;mcode" the first pair is dropped, but the
    // second keeps its place: mcode still meets mcode and does not move up to mid.
    const Case cases[] = {
        {"from the index name", "id", "", "mid", {"mid -> id"}},
        {"shorter index list", "id;mcode;name", "mid;mcode", "", {"mid -> id", "mcode -> mcode"}},
        {"shorter master list", "id", "mid;mcode", "", {"mid -> id"}},
        {"a master field that is gone", "nosuch;mcode", "mid;mcode", "", {"mcode -> mcode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty field list means that the case selects its index by name, and the dialog then
        // has to get the detail fields from that index's definition.
        if (c.indexFieldNames.empty()) {
            detail.SetIndexName(IndexOn(c.indexFields));
        } else {
            detail.SetIndexFieldNames(c.indexFieldNames);
        }
        detail.SetMasterFields(c.masterFields);
        std::vector<std::string> joined;
        // The entries are noted on opening and the dialog is left with Escape, so the check sees
        // what was paired from the table and not what the dialog would write back.
        EditLinks([&](TFormDriver& user) {
            joined = Items(user, "BindList");
            user.Escape();
        });
        EXPECT_EQ(joined, c.joined);
    }
}

TEST_F(FieldLinkTest, JoinedFieldsKeepTheDetailOrderAndOKWritesThemInThatOrder) {
    EditLinks([](TFormDriver& user) {
        EXPECT_TRUE(Items(user, "BindList").empty());
        EXPECT_FALSE(EnabledButton(user, "ClearButton"));
        Choose(user, "DetailList", "mcode");
        EXPECT_FALSE(EnabledButton(user, "AddButton"));  // a master field is not chosen yet
        Choose(user, "MasterList", "mcode");
        EXPECT_TRUE(EnabledButton(user, "AddButton"));
        user.Click("AddButton");
        EXPECT_FALSE(EnabledButton(user, "AddButton"));
        // mid is joined after mcode but has to appear before it, because the detail table has the
        // order did, mid, mcode, item. That is also the order of the index on (mid, mcode); in the
        // order of joining, the fields would read "mcode;mid", for which the table has no index.
        Choose(user, "DetailList", "mid");
        Choose(user, "MasterList", "id");
        user.Click("AddButton");
        EXPECT_EQ(Items(user, "BindList"), (std::vector<std::string>{"mid -> id", "mcode -> mcode"}));
        EXPECT_EQ(Items(user, "DetailList"), (std::vector<std::string>{"did", "item"}));
        EXPECT_EQ(Items(user, "MasterList"), (std::vector<std::string>{"name"}));
        user.Click("Button1");
    });
    // The master fields follow the order of their detail partners, not one of their own: since the
    // lists are matched by position, "id;mcode" belongs to "mid;mcode".
    EXPECT_EQ(detail.MasterFields(), "id;mcode");
    EXPECT_EQ(detail.IndexFieldNames(), "mid;mcode");
    EXPECT_EQ(designer.ModifiedCount(), 1);
}

TEST_F(FieldLinkTest, AnIndexChosenByNameStaysWhenTheLinksUseItsFields) {
    struct Case {
        const char* what;
        std::string indexFields;  // of the index chosen by name
        std::string detailField, masterField;
        std::string afterName, afterFields;  // "*": the index on indexFields
    };
    // Linking mid while the index on (mid) is selected keeps the index name and leaves
    // IndexFieldNames empty. Linking mcode does not fit that index, so the name is emptied and
    // IndexFieldNames becomes "mcode".
    const Case cases[] = {
        {"the index's fields", "mid", "mid", "id", "*", ""},
        {"other fields", "mid", "mcode", "mcode", "", "mcode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string indexName = IndexOn(c.indexFields);
        detail.SetIndexName(indexName);
        // Removes the link the previous case wrote, so that the dialog opens with both fields
        // still free to choose.
        detail.SetMasterFields("");
        EditLinks([&](TFormDriver& user) {
            Choose(user, "DetailList", c.detailField);
            Choose(user, "MasterList", c.masterField);
            user.Click("AddButton");
            user.Click("Button1");
        });
        EXPECT_EQ(detail.MasterFields(), c.masterField);
        EXPECT_EQ(detail.IndexName(), c.afterName == "*" ? indexName : c.afterName);
        EXPECT_EQ(detail.IndexFieldNames(), c.afterFields);
    }
}

TEST_F(FieldLinkTest, DeletingPutsTheNamesBackAtTheirPlaces) {
    detail.SetIndexFieldNames("mid;mcode");
    detail.SetMasterFields("id;mcode");
    EditLinks([](TFormDriver& user) {
        // Entry 0 is "mid -> id". Deleting it puts mid between did and item and id before name, so
        // a returned name goes to its place in the table's field order and not to the end of the
        // list.
        user.Select("BindList", 0);
        EXPECT_TRUE(EnabledButton(user, "DeleteButton"));
        user.Click("DeleteButton");
        EXPECT_EQ(Items(user, "BindList"), (std::vector<std::string>{"mcode -> mcode"}));
        EXPECT_EQ(Items(user, "DetailList"), (std::vector<std::string>{"did", "mid", "item"}));
        EXPECT_EQ(Items(user, "MasterList"), (std::vector<std::string>{"id", "name"}));
        EXPECT_TRUE(EnabledButton(user, "DeleteButton"));  // the first remaining entry is selected
        EXPECT_TRUE(EnabledButton(user, "ClearButton"));
        // The returned names come back unselected, so Add stays disabled until a field is chosen
        // on each side again.
        EXPECT_FALSE(EnabledButton(user, "AddButton"));
        user.Click("DeleteButton");
        EXPECT_TRUE(Items(user, "BindList").empty());
        EXPECT_EQ(Items(user, "DetailList"), (std::vector<std::string>{"did", "mid", "mcode", "item"}));
        EXPECT_EQ(Items(user, "MasterList"), (std::vector<std::string>{"id", "mcode", "name"}));
        EXPECT_FALSE(EnabledButton(user, "DeleteButton"));
        EXPECT_FALSE(EnabledButton(user, "ClearButton"));
        user.Escape();
    });
    // The dialog had no links left when Escape closed it, yet the table still has both: its lists
    // are working copies until OK.
    EXPECT_EQ(detail.MasterFields(), "id;mcode");
}

TEST_F(FieldLinkTest, ClearingAndOKEmptiesTheLinksAndLeavesTheIndex) {
    struct Case {
        const char* what;
        std::string indexFieldNames;  // or, when empty, the index on indexFields
        std::string indexFields;
        std::string masterFields;
    };
    const Case cases[] = {
        {"an index by name", "", "mid;mcode", "id;mcode"},
        {"an index by fields", "mid;mcode", "", "id;mcode"},
        {"an index the links do not use up", "", "mid;mcode", "id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // When the case selects its index by fields, this stays empty and so doubles as the
        // expected IndexName at the end. The cases also rely on the two settings excluding each
        // other, as selecting an index one way empties the other.
        const std::string indexName = c.indexFieldNames.empty() ? IndexOn(c.indexFields) : "";
        if (c.indexFieldNames.empty()) {
            detail.SetIndexName(indexName);
        } else {
            detail.SetIndexFieldNames(c.indexFieldNames);
        }
        detail.SetMasterFields(c.masterFields);
        EditLinks([](TFormDriver& user) {
            user.Click("ClearButton");
            EXPECT_TRUE(Items(user, "BindList").empty());
            EXPECT_EQ(Items(user, "DetailList"), (std::vector<std::string>{"did", "mid", "mcode", "item"}));
            EXPECT_EQ(Items(user, "MasterList"), (std::vector<std::string>{"id", "mcode", "name"}));
            EXPECT_FALSE(EnabledButton(user, "ClearButton"));
            user.Click("Button1");
        });
        // With no links left there are no detail fields to derive an index from, so OK empties
        // only MasterFields. This also holds in the last case, where the index on (mid, mcode) has
        // one field more than the single link used.
        EXPECT_EQ(detail.MasterFields(), "");
        EXPECT_EQ(detail.IndexFieldNames(), c.indexFieldNames);
        EXPECT_EQ(detail.IndexName(), indexName);
    }
}

// On open tables the links are written as one change: the detail shows the rows of
// the master's row by the new links, on the index they are for.
TEST_F(FieldLinkTest, OKOnAnOpenTableSwitchesTheIndexAndTheLinksTogether) {
    struct Case {
        const char* what;
        std::string indexFieldNames, masterFields;               // before
        std::vector<std::pair<std::string, std::string>> links;  // detail -> master
        std::string afterIndex, afterMaster;
        std::vector<int> rows;  // the detail's did values for master row 1
    };
    // The rows follow from master row 1 with mcode 'a'. Adding mcode to the link on mid narrows 10
    // and 11 to 10; dropping it again widens the result to 10 and 11; linking mcode alone finds
    // only 10, as 11 and 12 have 'b'.
    const Case cases[] = {
        {"one link to two", "mid", "id", {{"mid", "id"}, {"mcode", "mcode"}}, "mid;mcode", "id;mcode", {10}},
        {"two links to one", "mid;mcode", "id;mcode", {{"mid", "id"}}, "mid", "id", {10, 11}},
        {"another field", "mid", "id", {{"mcode", "mcode"}}, "mcode", "mcode", {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case leaves the detail table open with its own links, so it is closed
        // before the starting state of this one is set. The master is then opened and placed on
        // its first row before the detail opens, because that row decides which detail rows are
        // shown.
        detail.Close();
        detail.SetIndexFieldNames(c.indexFieldNames);
        detail.SetMasterFields(c.masterFields);
        master.Open();
        master.First();
        detail.Open();
        EditLinks([&](TFormDriver& user) {
            // The old links are cleared first, so c.links alone determines the result and no field
            // is still held by an earlier pair.
            user.Click("ClearButton");
            for (const auto& [detailField, masterField] : c.links) {
                Choose(user, "DetailList", detailField);
                Choose(user, "MasterList", masterField);
                user.Click("AddButton");
            }
            user.Click("Button1");
        });
        EXPECT_EQ(detail.IndexFieldNames(), c.afterIndex);
        EXPECT_EQ(detail.MasterFields(), c.afterMaster);
        // The change must leave the table open. This is an assertion because the loop below reads
        // rows, which a closed table does not have.
        ASSERT_TRUE(detail.Active());
        std::vector<int> rows;
        for (detail.First(); !detail.Eof(); detail.Next()) {
            rows.push_back(detail.FieldByName("did")->AsInteger());
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(FieldLinkTest, CancelLeavesTheTableUnchanged) {
    detail.SetIndexFieldNames("mid");
    detail.SetMasterFields("id");
    EditLinks([](TFormDriver& user) {
        // Real changes are made before Button2 is clicked, so unchanged properties show that they
        // were discarded and not merely that there was nothing to write.
        user.Click("ClearButton");
        Choose(user, "DetailList", "mcode");
        Choose(user, "MasterList", "mcode");
        user.Click("AddButton");
        user.Click("Button2");
    });
    EXPECT_EQ(detail.MasterFields(), "id");
    EXPECT_EQ(detail.IndexFieldNames(), "mid");
    EXPECT_EQ(designer.ModifiedCount(), 0);
}

TEST_F(FieldLinkTest, ATableWithoutAMasterDatasetCannotBeLinked) {
    // The source exists but has no dataset, so there are no master fields to list. The error has
    // to come before the dialog is shown: the queued script would report a failure if it ran, and
    // the modal count has to stay 0.
    TDataSource empty(&root);
    detail.SetMasterSource(&empty);
    try {
        EditLinks([](TFormDriver&) { ADD_FAILURE() << "the dialog showed"; });
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        // Only part of the message is looked for, which leaves room for other text around it.
        EXPECT_NE(std::string(e.what()).find("Missing DataSource property"), std::string::npos);
    }
    EXPECT_EQ(capture->ModalCount(), 0);
    EXPECT_EQ(detail.MasterSource(), &empty);
}

TEST_F(FieldLinkTest, DetailFieldsWithoutAnIndexEndTheEditingWithTheTableUnchanged) {
    detail.SetIndexFieldNames("mid");
    detail.SetMasterFields("id");
    // The dialog lets item and name be joined, and it is OK that fails because no index of the
    // detail table covers item. The error leaves Edit before either property has changed, so the
    // old pair of mid and id is still complete and the designer is not told of a change.
    EXPECT_ANY_THROW(EditLinks([](TFormDriver& user) {
        user.Click("ClearButton");
        Choose(user, "DetailList", "item");
        Choose(user, "MasterList", "name");
        user.Click("AddButton");
        user.Click("Button1");
    }));
    EXPECT_EQ(detail.MasterFields(), "id");
    EXPECT_EQ(detail.IndexFieldNames(), "mid");
    EXPECT_EQ(designer.ModifiedCount(), 0);
}

TEST_F(FieldLinkTest, HelpOpensTheDialogsHelpContext) {
    EditLinks([](TFormDriver& user) {
        user.Click("Help");
        user.Escape();
    });
    // The IDE's help file is the application's; none here, so nothing is shown, but
    // the form carries the context it passes on.
    TLinkFields form(nullptr);
    EXPECT_EQ(form.HelpContext(), kFieldLinkHelpContext);
}

// A field link editor of another dataset kind: it keeps the link lists itself and
// records the order in which the dialog writes them.
class TListProxy : public TASAFieldLinkProperty {
  public:
    std::string GetMasterFields() override { return master; }
    // Each write stores the value and also logs it under its kind, so a test can check the final
    // lists and the order of the calls that produced them.
    void SetMasterFields(const std::string& value) override {
        master = value;
        writes.push_back("master " + value);
    }
    std::string GetIndexFieldNames() override { return index; }
    void SetIndexFieldNames(const std::string& value) override {
        index = value;
        writes.push_back("index " + value);
    }
    std::string master;
    std::string index;
    std::vector<std::string> writes;
};

// A detail field named twice in the existing links is joined once; the second pair
// is dropped like any pair that cannot be made.
TEST_F(FieldLinkTest, ADetailFieldNamedTwiceInTheLinksIsJoinedOnce) {
    TListProxy proxy;
    // By position the pairs are mid with id and mid with name. The first takes mid out of the
    // detail list, so the second finds no mid to join, and name stays in the master list beside
    // mcode.
    proxy.master = "id;name";
    proxy.index = "mid;mid";
    std::vector<std::string> joined;
    // The script is queued directly here because EditLinks would go through the table's registered
    // editor, while this test has to pass its own proxy.
    capture->QueueModal([&](TCustomForm& form) {
        TFormDriver user(form);
        joined = Items(user, "BindList");
        EXPECT_EQ(Items(user, "MasterList"), (std::vector<std::string>{"mcode", "name"}));
        user.Click("Button1");
        return mrNone;
    });
    // The field names on offer come from the detail table and its master, the links from the
    // proxy. The result is true because the dialog was closed with OK.
    EXPECT_TRUE(EditMasterFields(&detail, &proxy));
    EXPECT_EQ(joined, (std::vector<std::string>{"mid -> id"}));
    // The index fields are written before the master fields.
    EXPECT_EQ(proxy.writes, (std::vector<std::string>{"index mid", "master id"}));
}

}  // namespace
}  // namespace dorvane::test
