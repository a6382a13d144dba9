// The property editors against the test database: each name list as the Object
// Inspector's drop-down shows it, read afresh from the server; the MasterSource list
// without the data sources that would close a master/detail circle; the file
// pickers; the stored procedure's parameters filled from the catalog before the
// collection editor opens; the database component's editor and the About box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ASAAboutFrm.h"
#include "DesignSupport.h"
#include "vcl/DataSource.h"
#include "vcl/Dialogs.h"
#include "vcl/FormDriver.h"

namespace dorvane::test {
namespace {

using namespace vcl;

constexpr const char* kAlias = "dtedit";
// Set only after RunStatements returns, so a set-up that throws leaves it false and the next call
// tries again. Once true, running the suite again in the same process reuses the objects.
bool objectsReady = false;

bool Has(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// Compares the tail of each entry, because the test objects are created under "public." and the
// callers do not care how the list qualifies a name. The length test has to come first: for the
// entry "ab" and a five-letter ending, 2 - 5 would wrap to a huge position and compare would
// throw. An entry equal to the ending matches too.
bool HasEnding(const std::vector<std::string>& list, const std::string& end) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    });
}

class EditorsTest : public ComponentTest {
  protected:
    static void SetUpTestSuite() {
        if (!TestDatabaseAvailable() || objectsReady) {
            return;
        }
        // Every object is dropped before it is created, so leftovers of an earlier run do not stop
        // the set-up. The function is dropped by its bare name, which PostgreSQL accepts only
        // while a single function bears that name.
        const std::string t = "public." + DesignName("items");
        const std::string p = "public." + DesignName("addup");
        // The key and the indexes are chosen for the field list tests: the primary key gives "a;b"
        // and the plain index gives "label", while the descending index and the one on
        // lower(label) are shapes the field list has to leave out. The function has two inputs and
        // one output, the three parameters that the Params test counts.
        RunStatements({
            "drop table if exists " + t,
            "create table " + t +
                " (a integer, b varchar(10), label varchar(20), d date, primary key (a, b))",
            "create index " + DesignName("items_label") + " on " + t + " (label)",
            "create index " + DesignName("items_d_desc") + " on " + t + " (d desc)",
            "create index " + DesignName("items_lower") + " on " + t + " (lower(label))",
            "drop function if exists " + p,
            "create function " + p +
                "(x integer, y integer, out total integer) language plpgsql as $$ begin total := x + y; end "
                "$$",
        });
        objectsReady = true;
    }

    // A skip in the base SetUp ends only that function, so this one has to ask IsSkipped itself
    // before it configures the database component. The alias given here is the name the tests put
    // into DatabaseName to reach this component.
    void SetUp() override {
        ComponentTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        SetTestDatabaseParams(database, kAlias);
        database.SetName("Database1");
    }

    // Members are destroyed in reverse order, so root, the owner passed to the others, has to stay
    // first: the database and the designer then go while it still exists. Components local to a
    // test body go earlier still.
    TComponent root{nullptr};
    ide::TFormDesigner designer{&root};
    LoadedPackage package;
    TASADatabase database{&root};
};

// The second database component is created after the fixture's, so a list in creation order would
// read "dtedit", "AAA_first" and fail the sorted check. It is given a name but no connection
// settings, as the list needs the components and not their servers.
TEST_F(EditorsTest, DatabaseNamesListEveryDatabaseComponentSorted) {
    TASADatabase other(&root);
    other.SetDatabaseName("AAA_first");
    TDescribedTable table(&root);
    TASAQuery query(&root);
    // With a table and a query selected, the list is the first one's.
    auto editor = EditorFor(&designer, Props().dataSetDatabaseName, {&table, &query});
    std::vector<std::string> names = ValuesOf(*editor);
    EXPECT_TRUE(Has(names, kAlias));
    EXPECT_TRUE(Has(names, "AAA_first"));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(editor->GetAttributes().Contains(ide::paMultiSelect));
}

// Neither component is given a DatabaseName, and opening the list has to raise the error rather
// than come back empty. ADD_FAILURE does not throw, so the handler sees only what ValuesOf raised;
// an exception of another type leaves the loop and fails the test.
TEST_F(EditorsTest, TableAndProcedureListsNeedADatabaseName) {
    TDescribedTable table(&root);
    TASAStoredProc proc(&root);
    struct Case {
        const char* what;
        TPersistent* component;
        const TPropInfo* prop;
    };
    const Case cases[] = {{"tables", &table, &Props().tableName},
                          {"procedures", &proc, &Props().storedProcName}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto editor = EditorFor(&designer, *c.prop, {c.component});
        try {
            ValuesOf(*editor);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), "DatabaseName property is not set");
        }
    }
}

TEST_F(EditorsTest, TableNamesComeFromTheDatabaseEachTimeTheListOpens) {
    TDescribedTable table(&root);
    table.SetDatabaseName(kAlias);
    // One editor serves all three listings. A list kept from the first opening would miss the
    // table created next, and one kept from the second would still show it after the drop.
    auto editor = EditorFor(&designer, Props().tableName, {&table});
    EXPECT_TRUE(HasEnding(ValuesOf(*editor), DesignName("items")));
    const std::string later = "public." + DesignName("later");
    RunStatements({"drop table if exists " + later, "create table " + later + " (x integer)"});
    EXPECT_TRUE(HasEnding(ValuesOf(*editor), DesignName("later")));
    RunStatements({"drop table " + later});
    EXPECT_FALSE(HasEnding(ValuesOf(*editor), DesignName("later")));
}

TEST_F(EditorsTest, IndexNamesAndIndexFieldListsOfTheTable) {
    TDescribedTable table(&root);
    table.SetDatabaseName(kAlias);
    table.SetTableName("public." + DesignName("items"));
    std::vector<std::string> indexes = ValuesOf(*EditorFor(&designer, Props().indexName, {&table}));
    EXPECT_TRUE(HasEnding(indexes, DesignName("items_label")));

    std::vector<std::string> fields = ValuesOf(*EditorFor(&designer, Props().indexFieldNames, {&table}));
    // The fields of one index are joined with semicolons in index order, so the primary key on (a,
    // b) appears as "a;b" and the index on label as "label". The expression index must not leave
    // an empty entry behind.
    EXPECT_TRUE(Has(fields, "a;b"));
    EXPECT_TRUE(Has(fields, "label"));
    EXPECT_FALSE(Has(fields, ""));
}

// A table whose index definitions, as read from the database, also hold an expression
// index, a descending one and one without fields.
class TIndexShapesTable : public TDescribedTable {
  public:
    using TDescribedTable::TDescribedTable;
    // The base class reads the real definitions first and the made-up ones are added afterwards,
    // so they are present whatever the base does to the list. Counting the calls lets a test tell
    // a fresh read from a remembered one.
    void UpdateIndexDefs() override {
        TDescribedTable::UpdateIndexDefs();
        IndexDefs()->Add("ByExpression", "label;a", TIndexOptions{ixExpression});
        IndexDefs()->Add("ByDescending", "d;a", TIndexOptions{ixDescending});
        IndexDefs()->Add("ByCaseInsensitive", "b;label", TIndexOptions{ixCaseInsensitive});
        IndexDefs()->Add("NoFields", "", TIndexOptions{});
        ++reads;
    }
    int reads = 0;
};
const Published<TIndexShapesTable, TDescribedTable> kIndexShapesTableProps{};

TEST_F(EditorsTest, IndexFieldListsLeaveOutExpressionAndDescendingIndexesAndEmptyLists) {
    TIndexShapesTable table(&root);
    table.SetDatabaseName(kAlias);
    table.SetTableName("public." + DesignName("items"));
    auto editor = EditorFor(&designer, Props().indexFieldNames, {&table});
    std::vector<std::string> fields = ValuesOf(*editor);
    // Each made-up index has a field list that no index in the database has, so an entry's
    // presence or absence can be put down to its option alone. "b;label" stays although it is
    // case-insensitive; "label;a" goes for its expression and "d;a" for its descending order.
    // "a;b" shows that the real primary key is still offered beside them.
    EXPECT_TRUE(Has(fields, "b;label"));
    EXPECT_TRUE(Has(fields, "a;b"));
    EXPECT_FALSE(Has(fields, "label;a"));
    EXPECT_FALSE(Has(fields, "d;a"));
    EXPECT_FALSE(Has(fields, ""));
    // The definitions are read again each time the list opens.
    const int reads = table.reads;
    ValuesOf(*editor);
    // Only growth is required, not a fixed number, so the editor may read the definitions more
    // than once for one opening.
    EXPECT_GT(table.reads, reads);
}

// A dataset whose class publishes no IndexDefs (a query) has no field lists to offer,
// rather than the editor reading definitions that are not there.
TEST_F(EditorsTest, ADatasetThatPublishesNoIndexDefsOffersNoFieldLists) {
    TASAQuery query(&root);
    query.SetDatabaseName(kAlias);
    query.SQL()->SetText("select 1 as k");
    // Checks the premise first: if queries ever published IndexDefs, an empty list would no longer
    // prove anything, and the test stops here.
    ASSERT_EQ(GetPropInfo(&query, "IndexDefs"), nullptr);
    // The editor is created and initialised by hand, which pairs a query with the IndexFieldNames
    // property info without asking which editor is registered for it.
    auto editor = std::make_unique<TASAIndexFieldNamesPropertyEditor>();
    editor->Initialize(&designer, {{&query, &Props().indexFieldNames}});
    EXPECT_TRUE(ValuesOf(*editor).empty());
}

TEST_F(EditorsTest, ProcedureNamesComeFromTheCatalog) {
    TASAStoredProc proc(&root);
    proc.SetDatabaseName(kAlias);
    EXPECT_TRUE(
        HasEnding(ValuesOf(*EditorFor(&designer, Props().storedProcName, {&proc})), DesignName("addup")));
}

// The table name editor is given a query's DatabaseName property. The name is filled in, so the
// missing-name error cannot be what is raised; what remains is the cast of the query to the class
// the editor works on.
TEST_F(EditorsTest, AnEditorReachedFromAnotherClassRaisesTheInvalidCast) {
    TASAQuery query(&root);
    query.SetDatabaseName(kAlias);
    auto editor = std::make_unique<TASATableNamePropertyEditor>();
    editor->Initialize(&designer, {{&query, &Props().dataSetDatabaseName}});
    EXPECT_THROW(ValuesOf(*editor), EInvalidCast);
}

TEST_F(EditorsTest, MasterSourceLeavesOutDataSourcesThatWouldCloseACircle) {
    TDescribedTable master(&root);
    master.SetName("Master");
    TDescribedTable detail(&root);
    detail.SetName("Detail");
    TDescribedTable other(&root);
    other.SetName("Other");
    TDataSource masterSource(&root);
    masterSource.SetName("MasterSource1");
    masterSource.SetDataSet(&master);
    TDataSource detailSource(&root);
    detailSource.SetName("DetailSource1");
    detailSource.SetDataSet(&detail);
    TDataSource otherSource(&root);
    otherSource.SetName("OtherSource1");
    otherSource.SetDataSet(&other);
    // This link makes Detail depend on Master through MasterSource1. If Master then took
    // DetailSource1, each table would wait for the other's row, which is the circle the list has
    // to prevent.
    detail.SetMasterSource(&masterSource);

    struct Case {
        const char* what;
        std::vector<TPersistent*> selection;
        std::vector<std::string> offered;
    };
    // With several tables selected, a source is offered only if it suits all of them. For Detail
    // and Other, DetailSource1 falls out for the first and OtherSource1 for the second, which
    // leaves MasterSource1. For Master and Other the exclusions use up all three sources, so the
    // list is empty.
    const Case cases[] = {
        // The master is not offered its own source, nor its detail's (that would be a circle).
        {"master", {&master}, {"OtherSource1"}},
        {"detail", {&detail}, {"MasterSource1", "OtherSource1"}},
        {"master and other", {&master, &other}, {}},
        {"detail and other", {&detail, &other}, {"MasterSource1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto editor = EditorFor(&designer, Props().masterSource, c.selection);
        // Makes sure that the filtering editor is the one found for MasterSource; the lists below
        // are worth comparing only then.
        ASSERT_NE(dynamic_cast<TASADataSourcePropertyEditor*>(editor.get()), nullptr);
        std::vector<std::string> values = ValuesOf(*editor);
        // The expected names are written in alphabetical order, so sorting first keeps the
        // comparison independent of the order in which the editor hands them out.
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, c.offered);
    }
}

TEST_F(EditorsTest, FilePickersStartFromTheTextAndReplaceItOnlyWhenAccepted) {
    TScopedCapture capture;
    struct Case {
        const char* what;
        const TPropInfo* prop;
        std::string before;
        std::string startName;
        const char* filter;
        bool hideReadOnly;
        bool accept;
        std::string chosen;
        std::string after;
    };
    const Case cases[] = {
        {"empty database file", &Props().dataBaseFile, "", "*.db", "ASA Database Files |*.db", false, true,
         "/data/sales.db", "/data/sales.db"},
        {"cancelled", &Props().dataBaseFile, "/data/old.db", "/data/old.db", "ASA Database Files |*.db",
         false, false, "/data/other.db", "/data/old.db"},
        // The chosen program replaces the switches that followed the old one.
        {"start command", &Props().startCommand, "dbeng7.exe -c 8m", "dbeng7.exe -c 8m",
         "ASA Engine |*.exe;*.dll", true, true, "/opt/asa/dbsrv7.exe", "/opt/asa/dbsrv7.exe"},
        {"empty start command", &Props().startCommand, "", "*.exe", "ASA Engine |*.exe;*.dll", true, false,
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The property is recognised by the address of its info, which works because Props() gives
        // the same object on every call.
        if (c.prop == &Props().dataBaseFile) {
            database.SetDataBaseFile(c.before);
        } else {
            database.SetStartCommand(c.before);
        }
        auto editor = EditorFor(&designer, *c.prop, {&database});
        std::string startName;
        std::string filter;
        bool hideReadOnly = false;
        // The script runs while Edit has the dialog open. It notes the starting values before it
        // overwrites the file name, and its return value decides between OK and Cancel. The name
        // is set even when the dialog is cancelled, so the "cancelled" case shows that
        // "/data/other.db" is ignored and "/data/old.db" stays.
        capture->QueueDialog([&](TCommonDialog& dialog) {
            auto& open = dynamic_cast<TOpenDialog&>(dialog);
            startName = open.FileName();
            filter = open.Filter();
            hideReadOnly = open.Options().Contains(ofHideReadOnly);
            open.SetFileName(c.chosen);
            return c.accept;
        });
        // The designer is shared by all the cases and its count only has meaning as a difference,
        // so it is noted just before Edit. An accepted file has to raise it and a cancelled dialog
        // must not.
        const int modified = designer.ModifiedCount();
        editor->Edit();
        EXPECT_EQ(startName, c.startName);
        EXPECT_EQ(filter, c.filter);
        EXPECT_EQ(hideReadOnly, c.hideReadOnly);
        EXPECT_EQ(editor->GetValue(), c.after);
        EXPECT_EQ(designer.ModifiedCount() > modified, c.accept);
    }
}

TEST_F(EditorsTest, ParamsAreReadFromTheCatalogBeforeTheCollectionEditorOpens) {
    TASAStoredProc proc(&root);
    proc.SetName("Proc1");
    proc.SetDatabaseName(kAlias);
    proc.SetProcName("public." + DesignName("addup"));
    std::vector<std::string> opened;
    // Starts at -1 so that a hook that never ran can be told from one that was handed an empty
    // collection.
    int countWhenOpened = -1;
    // The hook stands in for the collection editor and notes the count at the moment of opening,
    // which shows that the parameters were there beforehand and not added later. It refers to
    // locals of this test, so the previous hook is put back before they go.
    ide::TCollectionEditorHook previous = ide::SetCollectionEditorHook(
        [&](ide::IDesigner*, TComponent* component, TCollection* collection, const std::string& name) {
            opened.push_back(component->Name() + "." + name);
            countWhenOpened = collection->Count();
        });
    auto editor = EditorFor(&designer, Props().params, {&proc});
    editor->Edit();
    EXPECT_EQ(opened, (std::vector<std::string>{"Proc1.Params"}));
    EXPECT_GE(countWhenOpened, 3);  // x, y and total (and a result, when the catalog names one)
    EXPECT_EQ(proc.Params()->Count(), countWhenOpened);

    // A procedure whose database does not exist: the error reaches the IDE, no editor opens.
    TASAStoredProc missing(&root);
    missing.SetName("Proc2");
    missing.SetDatabaseName("NoSuchDatabase");
    // The procedure name is the one that worked above, so only the unknown database can make this
    // Edit fail. The list of opened editors then still holds its single entry from the first
    // procedure.
    missing.SetProcName("public." + DesignName("addup"));
    auto failing = EditorFor(&designer, Props().params, {&missing});
    EXPECT_ANY_THROW(failing->Edit());
    EXPECT_EQ(opened.size(), 1u);
    ide::SetCollectionEditorHook(previous);
}

TEST_F(EditorsTest, TheDatabaseEditorMarksTheFormChangedOnlyAfterOK) {
    TScopedCapture capture;
    std::unique_ptr<ide::TComponentEditor> editor = ide::GetComponentEditor(&database, &designer);
    // Both scripts return mrNone, which leaves the outcome to the button that was clicked. Cancel
    // runs first on a fresh designer, so the count has to be exactly 0 here and exactly 1 after
    // the OK that follows.
    capture->QueueModal([](TCustomForm& form) {
        TFormDriver(form).Click("CancelBtn");
        return mrNone;
    });
    editor->ExecuteVerb(0);
    EXPECT_EQ(designer.ModifiedCount(), 0);
    capture->QueueModal([](TCustomForm& form) {
        TFormDriver user(form);
        user.Type("UIDEdit", "someone");
        user.Click("OkBtn");
        return mrNone;
    });
    // A double click runs the first verb.
    editor->Edit();
    EXPECT_EQ(designer.ModifiedCount(), 1);
    EXPECT_EQ(database.UserName(), "someone");
    EXPECT_EQ(capture->ModalCount(), 2);
    editor->ExecuteVerb(1);  // no such verb: nothing happens
    EXPECT_EQ(capture->ModalCount(), 2);
}

TEST_F(EditorsTest, TheAboutBoxShowsTheClickedComponentsClassAndTheVersion) {
    TScopedCapture capture;
    TDescribedTable table(&root);
    TASAQuery query(&root);
    std::vector<std::string> seen;
    // One script is queued for each of the two Edit calls below. Each joins the form's caption,
    // the class label and the version label into one string, so a single comparison checks all
    // three texts and the order of the two dialogs.
    for (int i = 0; i < 2; ++i) {
        capture->QueueModal([&](TCustomForm& form) {
            TFormDriver user(form);
            seen.push_back(form.Caption() + "|" + user.Find<TLabel>("Label1").Caption() + "|" +
                           user.Find<TLabel>("VersionLabel").Caption());
            user.Enter();  // the OK button
            return mrNone;
        });
    }
    EditorFor(&designer, Props().about, {&table})->Edit();
    // The same editor on another component's row.
    auto editor = std::make_unique<TAboutProperty>();
    editor->Initialize(&designer, {{&query, &Props().about}});
    editor->Edit();
    EXPECT_EQ(seen, (std::vector<std::string>{"About...|TDescribedTable|Version 2.0.4 (Build 41)",
                                              "About...|TASAQuery|Version 2.0.4 (Build 41)"}));
}

}  // namespace
}  // namespace dorvane::test
