// The components' own published properties in the Object Inspector with the package
// loaded: each row that the package gives an editor shows that editor, and a drop-down
// opened on a row lists what the database holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "DesignSupport.h"
#include "ide/ObjectInspector.h"
#include "vcl/FormDriver.h"
#include "vcl/Streaming.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// The table in the drop-down test reaches the database by this name and not by the component's
// Name, so SetUp and the test must use the same text.
constexpr const char* kAlias = "dtinspect";

// Members are destroyed in reverse order, so the database goes first, then the package, the
// designer and last the root. The database is built on the root and the designer holds its
// address, so root must stay the first member.
class InspectorTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so this one has to
        // check for it before it touches the database settings.
        if (IsSkipped()) {
            return;
        }
        SetTestDatabaseParams(database, kAlias);
        database.SetName("Database1");
    }

    TComponent root{nullptr};
    ide::TFormDesigner designer{&root};
    LoadedPackage package;
    TASADatabase database{&root};
};

TEST_F(InspectorTest, RowsOfThePublishedPropertiesGetThePackagesEditors) {
    TASATable table(&root);
    table.SetName("Table1");
    TASAQuery query(&root);
    query.SetName("Query1");
    TASAStoredProc proc(&root);
    proc.SetName("Proc1");
    struct Case {
        TPersistent* component;
        const char* row;
        // A reference because std::type_info cannot be copied; the objects that typeid yields live
        // until the program ends.
        const std::type_info& editor;
    };
    const Case cases[] = {
        {&table, "DatabaseName", typeid(TASADatabaseNamePropertyEditor)},
        {&table, "TableName", typeid(TASATableNamePropertyEditor)},
        {&table, "IndexName", typeid(TASAIndexNamePropertyEditor)},
        {&table, "IndexFieldNames", typeid(TASAIndexFieldNamesPropertyEditor)},
        {&table, "MasterSource", typeid(TASADataSourcePropertyEditor)},
        {&table, "MasterFields", typeid(TASATableFieldLinkProperty)},
        {&query, "DatabaseName", typeid(TASADatabaseNamePropertyEditor)},
        {&proc, "DatabaseName", typeid(TASADatabaseNamePropertyEditor)},
        {&proc, "StoredProcName", typeid(TASAProcNamePropertyEditor)},
        {&proc, "Params", typeid(TASAStoredProcParamsProperty)},
        {&database, "DataBaseFile", typeid(TASADatabaseFileName)},
        {&database, "StartCommand", typeid(TASAStartCommand)},
    };
    ide::TObjectInspector inspector(&designer);
    for (const Case& c : cases) {
        // The cast result is used unchecked, so each component in the table above must be a
        // TComponent.
        SCOPED_TRACE(std::string(c.row) + " of " + dynamic_cast<TComponent*>(c.component)->Name());
        inspector.SetSelection({c.component});
        ide::TInspectorRow* row = inspector.Row(c.row);
        ASSERT_NE(row, nullptr);
        // Applied to a reference to a polymorphic class, typeid gives the type of the object
        // itself. The match is exact: an editor derived from the expected one would fail here,
        // though a dynamic_cast would accept it.
        const ide::TPropertyEditor& editor = row->Editor();
        EXPECT_EQ(typeid(editor), c.editor);
    }
}

TEST_F(InspectorTest, TheDatabaseNameDropDownListsTheDatabaseComponents) {
    TASATable table(&root);
    table.SetName("Table1");
    ide::TObjectInspector inspector(&designer);
    inspector.SetSelection({&table});
    ide::TInspectorRow* row = inspector.Row("DatabaseName");
    ASSERT_NE(row, nullptr);
    const std::vector<std::string> values = row->Values();
    // One matching entry is enough, so other names in the list do not break the test.
    EXPECT_NE(std::find(values.begin(), values.end(), kAlias), values.end());
    // The value goes in through the row and is read back from the component. The table and index
    // rows below then depend on this database name.
    row->SetValue(kAlias);
    EXPECT_EQ(table.DatabaseName(), kAlias);
    // The index field lists of a table read through its published IndexDefs.
    const std::string t = "public." + DesignName("inspected");
    // Dropping first lets the test run again on a database that still has the table. The primary
    // key gives the table an index on k, the field looked for below.
    RunStatements({"drop table if exists " + t, "create table " + t + " (k integer primary key, v text)"});
    // The table name has to be set before the index fields are asked for, since they belong to
    // that table.
    inspector.Row("TableName")->SetValue(t);
    const std::vector<std::string> fields = inspector.Row("IndexFieldNames")->Values();
    EXPECT_NE(std::find(fields.begin(), fields.end(), "k"), fields.end());
}

// Every component's About row reads "About...", cannot be typed into and opens the
// About box of its class; a form written with the components holds no About.
TEST_F(InspectorTest, EveryComponentsAboutRowOpensTheAboutBoxOfItsClass) {
    TASATable table(&root);
    table.SetName("Table1");
    TASAQuery query(&root);
    query.SetName("Query1");
    TASAStoredProc proc(&root);
    proc.SetName("Proc1");
    TASAUpdateSQL update(&root);
    update.SetName("Update1");
    TScopedCapture capture;
    ide::TObjectInspector inspector(&designer);
    for (TComponent* component : std::vector<TComponent*>{&table, &query, &database, &proc, &update}) {
        SCOPED_TRACE(component->ClassName());
        inspector.SetSelection({component});
        ide::TInspectorRow* row = inspector.Row("About");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Value(), "About...");
        EXPECT_TRUE(row->ReadOnly());
        EXPECT_THROW(row->SetValue("x"), EPropertyError);
        // Declared inside the loop so that each component starts with an empty text; a box that
        // did not open would then fail the comparison with the class name.
        std::string shown;
        // Queued before Edit, because the answer must be waiting when the modal form appears. The
        // handler reads the label while the form exists and closes it with mrOk.
        capture->QueueModal([&](TCustomForm& form) {
            shown = TFormDriver(form).Find<TLabel>("Label1").Caption();
            return mrOk;
        });
        row->Edit();
        EXPECT_EQ(shown, component->ClassName());
    }
    TStringStream text;
    WriteForm(&text, &root, TFormFormat::Text);
    // Finding the table first proves that the components were written, so the missing About below
    // cannot come from an empty text.
    EXPECT_NE(text.DataString().find("object Table1: TASATable"), std::string::npos);
    EXPECT_EQ(text.DataString().find("About"), std::string::npos);
}

}  // namespace
}  // namespace dorvane::test
