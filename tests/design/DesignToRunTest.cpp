// From the designer to a running program: a form with a database, a master and a
// detail table of the test database (linked by a foreign key) and a data source is
// built in the IDE stand-in as a user builds it (components from the palette,
// properties through the Object Inspector's rows and drop-downs filled from the
// server, the connection dialog through the database's component editor, the links
// through the Field Link Designer), written as a text form, and read by a program
// into a fresh root after the design root is gone: the pair opens and moving the
// master moves the detail. The password is supplied by the form's login handler and
// never stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DesignSupport.h"
#include "ide/ObjectInspector.h"
#include "vcl/DataSource.h"
#include "vcl/Fields.h"
#include "vcl/FormDriver.h"
#include "vcl/FormFormat.h"
#include "vcl/StdCtrls.h"
#include "vcl/Streaming.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// The designed form's class, known to the program that reads the form.
class TOrdersForm : public TComponent {
  public:
    using TComponent::TComponent;
};

const Published<TOrdersForm, TComponent> kOrdersFormProps{};
const bool kRegistered = [] {
    RegisterClass<TOrdersForm>();
    return true;
}();

// The handler the form names for its database's login: it supplies the password.
void AddLoginHandler(TComponent* root, int& logins) {
    root->RegisterMethod<TDatabaseLoginEvent>("Database1Login",
                                              [&logins](TASADatabase*, TStrings* loginParams) {
                                                  ++logins;
                                                  loginParams->SetValues("PWD", TestDatabase().pwd);
                                              });
}

const TClassInfo* PaletteClass(const std::string& name) {
    for (const ide::TPalettePage& page : ide::Palette()) {
        for (const TClassInfo* info : page.classes) {
            if (info->ClassName() == name) {
                return info;
            }
        }
    }
    ADD_FAILURE() << name << " is not on the palette";
    return nullptr;
}

// Opens a row's drop-down and chooses the entry that equals or ends with wanted.
void ChooseFromList(ide::TObjectInspector& inspector, const std::string& row, const std::string& wanted) {
    SCOPED_TRACE(row);
    ide::TInspectorRow* r = inspector.Row(row);
    ASSERT_NE(r, nullptr);
    const std::vector<std::string> values = r->Values();
    const auto found = std::find_if(values.begin(), values.end(), [&](const std::string& v) {
        return v.size() >= wanted.size() && v.compare(v.size() - wanted.size(), wanted.size(), wanted) == 0;
    });
    ASSERT_NE(found, values.end()) << "no " << wanted << " among " << values.size() << " entries";
    r->SetValue(*found);
    EXPECT_EQ(r->Value(), *found);
}

void SetRow(ide::TObjectInspector& inspector, const std::string& row, const std::string& value) {
    SCOPED_TRACE(row);
    ide::TInspectorRow* r = inspector.Row(row);
    ASSERT_NE(r, nullptr);
    r->SetValue(value);
}

// The detail's item values for the master's current row.
std::vector<std::string> DetailItems(TDataSet* detail) {
    std::vector<std::string> items;
    for (detail->First(); !detail->Eof(); detail->Next()) {
        items.push_back(detail->FieldByName("item")->AsString());
    }
    return items;
}

class DesignToRunTest : public ComponentTest {
  protected:
    static void SetUpTestSuite() {
        if (!TestDatabaseAvailable() || ready) {
            return;
        }
        const std::string m = "public." + DesignName("orders");
        const std::string d = "public." + DesignName("order_lines");
        RunStatements({
            "drop table if exists " + d,
            "drop table if exists " + m,
            "create table " + m + " (id integer primary key, customer varchar(20))",
            "create table " + d + " (line integer primary key, order_id integer not null references " + m +
                " (id), item varchar(20))",
            "create index " + DesignName("order_lines_order") + " on " + d + " (order_id)",
            "insert into " + m + " values (1, 'north'), (2, 'south'), (3, 'east')",
            "insert into " + d +
                " values (10, 1, 'bolts'), (11, 1, 'nuts'), (12, 2, 'gears'), (13, 3, 'axles')",
        });
        ready = true;
    }

    static inline bool ready = false;
};

TEST_F(DesignToRunTest, AFormBuiltInTheDesignerRunsAsAMasterDetailPair) {
    const TestDatabaseParams& p = TestDatabase();
    TScopedCapture capture;
    std::string form;
    {
        ide::TPackageLoader loader;
        loader.Load("Dorvane", &dorvane::Register);
        int designLogins = 0;
        ComponentPtr<TOrdersForm> root(new TOrdersForm(nullptr));
        root->SetName("OrdersForm");
        AddLoginHandler(root.get(), designLogins);
        ide::TFormDesigner designer(root.get());
        ide::TObjectInspector inspector(&designer);

        // The database: named, then its connection parameters through the editor's verb.
        TComponent* database = designer.CreateComponent(PaletteClass("TASADatabase"), root.get());
        ASSERT_NE(database, nullptr);
        inspector.SetSelection({database});
        SetRow(inspector, "Name", "Database1");
        std::unique_ptr<ide::TComponentEditor> editor = ide::GetComponentEditor(database, &designer);
        ASSERT_NE(editor, nullptr);
        ASSERT_GE(editor->GetVerbCount(), 1);
        capture->QueueModal([&p](TCustomForm& dialog) {
            TFormDriver user(dialog);
            user.Type("UIDEdit", p.uid);
            user.Check("LoginCB", true);
            user.Select("PageControl1", 1);
            user.Type("DBNEdit", p.dbn);
            user.Type("DBFEdit", p.dbf);
            user.Click("OkBtn");
            return mrNone;
        });
        const int modified = designer.ModifiedCount();
        editor->ExecuteVerb(0);
        EXPECT_GT(designer.ModifiedCount(), modified);
        auto* db = dynamic_cast<TASADatabase*>(database);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->DatabaseName(), p.dbn);
        EXPECT_TRUE(db->LoginPrompt());
        inspector.Refresh();
        ide::TInspectorRow* onLogin = inspector.EventRow("OnLogin");
        ASSERT_NE(onLogin, nullptr);
        onLogin->SetValue("Database1Login");

        // The master table and its data source.
        TComponent* master = designer.CreateComponent(PaletteClass("TASATable"), root.get());
        ASSERT_NE(master, nullptr);
        inspector.SetSelection({master});
        SetRow(inspector, "Name", "Orders");
        ChooseFromList(inspector, "DatabaseName", p.dbn);
        ChooseFromList(inspector, "TableName", DesignName("orders"));
        SetRow(inspector, "Active", "True");
        EXPECT_EQ(designLogins, 1);

        TComponent* source = designer.CreateComponent(GetClassInfo(typeid(TDataSource)), root.get());
        ASSERT_NE(source, nullptr);
        inspector.SetSelection({source});
        SetRow(inspector, "Name", "OrdersSource");
        ChooseFromList(inspector, "DataSet", "Orders");

        // The detail: its index and master from the drop-downs, the links in the dialog.
        TComponent* detail = designer.CreateComponent(PaletteClass("TASATable"), root.get());
        ASSERT_NE(detail, nullptr);
        inspector.SetSelection({detail});
        SetRow(inspector, "Name", "Lines");
        ChooseFromList(inspector, "DatabaseName", p.dbn);
        ChooseFromList(inspector, "TableName", DesignName("order_lines"));
        ChooseFromList(inspector, "IndexName", DesignName("order_lines_order"));
        ChooseFromList(inspector, "MasterSource", "OrdersSource");
        SetRow(inspector, "Active", "True");
        capture->QueueModal([](TCustomForm& dialog) {
            TFormDriver user(dialog);
            TStrings* details = user.Find<TListBox>("DetailList").Items();
            TStrings* masters = user.Find<TListBox>("MasterList").Items();
            user.Select("DetailList", details->IndexOf("order_id"));
            user.Select("MasterList", masters->IndexOf("id"));
            user.Click("AddButton");
            EXPECT_EQ(user.Find<TListBox>("BindList").Items()->Count(), 1);
            user.Click("Button1");
            return mrNone;
        });
        ide::TInspectorRow* links = inspector.Row("MasterFields");
        ASSERT_NE(links, nullptr);
        links->Edit();
        EXPECT_EQ(links->Value(), "id");
        EXPECT_EQ(inspector.Row("IndexName")->Value(), DesignName("order_lines_order"));
        auto* lines = dynamic_cast<TDataSet*>(detail);
        ASSERT_TRUE(lines->Active());
        EXPECT_EQ(DetailItems(lines), (std::vector<std::string>{"bolts", "nuts"}));
        EXPECT_EQ(capture->ModalCount(), 2);

        TStringStream text;
        WriteForm(&text, root.get(), TFormFormat::Text);
        form = text.DataString();
    }
    // The design root and its components are gone before the program runs.
    EXPECT_TRUE(DatabaseList().empty());

    SCOPED_TRACE(form);
    ASSERT_FALSE(p.pwd.empty());
    EXPECT_EQ(form.find(p.pwd), std::string::npos);
    EXPECT_EQ(form.find("UserPassword"), std::string::npos);
    EXPECT_EQ(form.find("PWD"), std::string::npos);
    for (const char* expected :
         {"object OrdersForm: TOrdersForm", "object Database1: TASADatabase", "OnLogin = Database1Login",
          "LoginPrompt = True", "object Orders: TASATable", "object OrdersSource: TDataSource",
          "object Lines: TASATable", "MasterSource = OrdersSource", "MasterFields = 'id'"}) {
        EXPECT_NE(form.find(expected), std::string::npos) << expected;
    }

    // The program: a fresh root of the form's class reads the form and runs it.
    int logins = 0;
    ComponentPtr<TOrdersForm> program(new TOrdersForm(nullptr));
    AddLoginHandler(program.get(), logins);
    TStringStream in(form);
    ASSERT_EQ(ReadForm(&in, program.get()), program.get());
    auto* orders = dynamic_cast<TASATable*>(program->FindComponent("Orders"));
    auto* lines = dynamic_cast<TASATable*>(program->FindComponent("Lines"));
    ASSERT_NE(orders, nullptr);
    ASSERT_NE(lines, nullptr);
    orders->Open();
    lines->Open();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(lines->IndexName(), DesignName("order_lines_order"));
    EXPECT_EQ(lines->MasterSource(), program->FindComponent("OrdersSource"));
    struct Step {
        int order;
        std::vector<std::string> items;
    };
    const Step steps[] = {{1, {"bolts", "nuts"}}, {2, {"gears"}}, {3, {"axles"}}};
    orders->First();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.order);
        ASSERT_FALSE(orders->Eof());
        EXPECT_EQ(orders->FieldByName("id")->AsInteger(), step.order);
        EXPECT_EQ(DetailItems(lines), step.items);
        orders->Next();
    }
    // Back to the first order: its lines again.
    orders->First();
    EXPECT_EQ(DetailItems(lines), (std::vector<std::string>{"bolts", "nuts"}));
}

}  // namespace
}  // namespace dorvane::test
