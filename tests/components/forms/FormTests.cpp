// The components on a form, against the test database: a module holding a database,
// a query with parameters and persistent fields, a detail table with stored
// definitions, a stored procedure, an update SQL component and data sources is read
// from text, opens in the order of Loaded, gives every property its value and writes
// back byte for byte in text and in binary; no written form holds the password; broken
// forms give their error and leave nothing behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ComponentTestSupport.h"
#include "vcl/DataSource.h"
#include "vcl/FieldDefs.h"
#include "vcl/Fields.h"
#include "vcl/FormFormat.h"
#include "vcl/Streaming.h"

namespace dorvane::test {
namespace {

using vcl::TFormFormat;

// The root class that the form texts name in their first line. It adds no members, so what a test
// finds in a module came from the form or from the handlers that NewModule registers.
class TFormsModule : public vcl::TComponent {
  public:
    using vcl::TComponent::TComponent;
};

const vcl::Published<TFormsModule, vcl::TComponent> kModuleProps{};
// The initializer registers the class before main runs, so the name is known by the time a test
// reads a form.
const bool kRegistered = [] {
    vcl::RegisterClass<TFormsModule>();
    return true;
}();

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "aa" with "a" to "ab" gives "abab" and ends. The searched text must not be
// empty, since an empty string is found at every position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The module as the form writer writes it (CRLF lines). $DBN, $DBF, $UID and $T (the
// program's table prefix) are filled in by ModuleText.
const char* const kModule =
    "object FormsModule: TFormsModule\r\n"
    // The query comes before its database: it finds it when loading ends.
    "  object Query1: TASAQuery\r\n"
    "    Active = True\r\n"
    "    AfterOpen = Query1AfterOpen\r\n"
    "    DatabaseName = '$DBN'\r\n"
    "    RequestLive = True\r\n"
    "    SQL.Strings = (\r\n"
    "      'select id, name from $Tforms_master'\r\n"
    "      'where id >= :lo order by id')\r\n"
    "    Data = {\r\n"
    "      00017FFF}\r\n"
    "    ParamData = <\r\n"
    "      item\r\n"
    "        DataType = ftInteger\r\n"
    "        Name = 'lo'\r\n"
    "        ParamType = ptInput\r\n"
    "        Value = 2\r\n"
    "      end>\r\n"
    "    object Query1id: TIntegerField\r\n"
    "      FieldName = 'id'\r\n"
    "      DisplayFormat = '000'\r\n"
    "    end\r\n"
    "    object Query1name: TStringField\r\n"
    "      DisplayLabel = 'Master name'\r\n"
    "      FieldName = 'name'\r\n"
    "      Size = 81\r\n"
    "    end\r\n"
    "  end\r\n"
    "  object Database1: TASADatabase\r\n"
    "    Connected = True\r\n"
    "    LoginPrompt = True\r\n"
    "    OnLogin = Database1Login\r\n"
    "    DatabaseName = '$DBN'\r\n"
    "    UserName = '$UID'\r\n"
    "    DataBaseFile = '$DBF'\r\n"
    "    StartCommand = 'dbeng50.exe'\r\n"
    "    KeepConnection = False\r\n"
    "    ASAVersion = vASA50\r\n"
    "    TransIsolation = tiRepeatableRead\r\n"
    "  end\r\n"
    "  object MasterSource1: TDataSource\r\n"
    "    DataSet = Query1\r\n"
    "  end\r\n"
    "  object Table1: TASATable\r\n"
    "    Active = True\r\n"
    "    DatabaseName = '$DBN'\r\n"
    "    FieldDefs = <\r\n"
    "      item\r\n"
    "        Name = 'id'\r\n"
    "        DataType = ftInteger\r\n"
    "      end\r\n"
    "      item\r\n"
    "        Name = 'master_id'\r\n"
    "        DataType = ftInteger\r\n"
    "      end\r\n"
    "      item\r\n"
    "        Name = 'item'\r\n"
    "        DataType = ftString\r\n"
    "        Size = 81\r\n"
    "      end>\r\n"
    "    IndexDefs = <\r\n"
    "      item\r\n"
    "        Name = '$Tforms_detail_pkey'\r\n"
    "        Fields = 'id'\r\n"
    "        Options = [ixPrimary, ixUnique]\r\n"
    "      end\r\n"
    "      item\r\n"
    "        Name = '$Tforms_detail_master'\r\n"
    "        Fields = 'master_id'\r\n"
    "      end>\r\n"
    "    IndexFieldNames = 'master_id'\r\n"
    "    MasterFields = 'id'\r\n"
    "    MasterSource = MasterSource1\r\n"
    "    StoreDefs = True\r\n"
    "    TableName = 'public.$Tforms_detail'\r\n"
    "    UpdateMode = upWhereKeyOnly\r\n"
    "    UpdateObject = UpdateSQL1\r\n"
    "  end\r\n"
    "  object DetailSource1: TDataSource\r\n"
    "    AutoEdit = False\r\n"
    "    DataSet = Table1\r\n"
    "  end\r\n"
    "  object StoredProc1: TASAStoredProc\r\n"
    "    DatabaseName = '$DBN'\r\n"
    "    StoredProcName = 'public.$Tforms_double'\r\n"
    "    ParamBindMode = pbByNumber\r\n"
    "    ParamData = <\r\n"
    "      item\r\n"
    "        DataType = ftInteger\r\n"
    "        Name = 'a'\r\n"
    "        ParamType = ptInput\r\n"
    "        Value = 21\r\n"
    "      end\r\n"
    "      item\r\n"
    "        DataType = ftInteger\r\n"
    "        Name = 'doubled'\r\n"
    "        ParamType = ptOutput\r\n"
    "      end>\r\n"
    "  end\r\n"
    "  object UpdateSQL1: TASAUpdateSQL\r\n"
    "    ModifySQL.Strings = (\r\n"
    "      'update $Tforms_detail set item = :item where id = :OLD_id')\r\n"
    "    InsertSQL.Strings = (\r\n"
    "      'insert into $Tforms_detail (id, master_id, item)'\r\n"
    "      'values (:id, :master_id, :item)')\r\n"
    "    DeleteSQL.Strings = (\r\n"
    "      'delete from $Tforms_detail where id = :OLD_id')\r\n"
    "  end\r\n"
    "end\r\n";

// Fills in the four placeholders of kModule or of a form the caller passes. With a table prefix of
// "x_", "$Tforms_master" becomes "x_forms_master". The replacements run one after the other over
// the whole text, so a value put in earlier is searched again for the later placeholders. "$PWD"
// is not handled here; a test that uses it replaces it itself.
std::string ModuleText(const char* form = kModule) {
    const TestDatabaseParams& p = TestDatabase();
    std::string text = Replace(form, "$DBN", p.dbn);
    text = Replace(text, "$DBF", p.dbf);
    text = Replace(text, "$UID", p.uid);
    return Replace(text, "$T", TableName(""));
}

// Takes the length from the stream's size, so zero bytes inside a binary form are kept and the
// stream's current position does not matter.
std::string Bytes(vcl::TMemoryStream& s) {
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Writes the component tree in the given format and returns it as a string, so that both formats
// can be compared and searched in the same way.
std::string Written(vcl::TComponent* root, TFormFormat format) {
    if (format == TFormFormat::Text) {
        vcl::TStringStream s;
        vcl::WriteForm(&s, root, format);
        return s.DataString();
    }
    vcl::TMemoryStream s;
    vcl::WriteForm(&s, root, format);
    return Bytes(s);
}

// Converts the text without creating a component. The result is therefore an expectation that does
// not depend on what WriteForm makes of a loaded module.
std::string TextToBinary(const std::string& text) {
    vcl::TStringStream in(text);
    vcl::TMemoryStream out;
    vcl::ObjectTextToBinary(in, out);
    return Bytes(out);
}

// The tables are built once for the suite and only read by the tests, while each test loads
// modules of its own. SetUp notes how many databases are listed and TearDown expects the same
// number, so a module has to be destroyed before its test body returns.
class FormTest : public ComponentTest {
  protected:
    static void SetUpTestSuite() {
        // The flag outlives the suite, so running the suite again in the same process does not
        // rebuild the tables. Without a test database it stays false.
        if (!TestDatabaseAvailable() || ready)
            return;
        UseBuildLibraries();
        TASADatabase db(nullptr);
        SetTestDatabaseParams(db, "formsetup");
        db.Open();
        const std::string t = TableName("");
        // The row counts matter to the tests: master 2 has two detail rows (20 and 21) and master
        // 3 has one (30). The index on master_id and the primary key are the ones that the form's
        // IndexDefs name, and forms_double is the procedure that StoredProc1 runs.
        const std::vector<std::string> statements = {
            "drop table if exists " + t + "forms_detail",
            "drop table if exists " + t + "forms_master",
            "create table " + t + "forms_master (id integer primary key, name varchar(20))",
            "insert into " + t + "forms_master values (1, 'one'), (2, 'two'), (3, 'three')",
            "create table " + t +
                "forms_detail (id integer primary key, master_id integer, item varchar(20))",
            "create index " + t + "forms_detail_master on " + t + "forms_detail (master_id)",
            "insert into " + t + "forms_detail values (10, 1, 'a'), (20, 2, 'b'), (21, 2, 'c'), (30, 3, 'd')",
            "drop function if exists public." + t + "forms_double",
            "create function public." + t +
                "forms_double(a integer, out doubled integer) language sql as $$ select a * 2 $$",
        };
        for (const std::string& sql : statements) {
            TASAQuery q(nullptr);
            q.SetDatabaseName("formsetup");
            q.SQL()->SetText(sql);
            q.ExecSQL();
        }
        // Set only after the last statement has run. An exception on the way leaves it false, and
        // SetUp then fails each test instead of letting it work on half-built tables.
        ready = true;
    }

    void SetUp() override {
        ComponentTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(ready);
        // The set-up connection was local to SetUpTestSuite and is already gone, so it is not part
        // of this count.
        databases = DatabaseList().size();
    }

    void TearDown() override {
        // A skipped test never took the starting count, so there is nothing to compare with.
        if (!IsSkipped()) {
            // Whatever a test loaded is gone with its module.
            EXPECT_EQ(DatabaseList().size(), databases);
        }
    }

    // A module root with the handlers the form names: the login supplies the password.
    vcl::ComponentPtr<TFormsModule> NewModule() {
        // Both handlers capture the fixture, so the module must not outlive the test. They are
        // registered before the form is read because the form refers to them by name, in OnLogin
        // and AfterOpen.
        vcl::ComponentPtr<TFormsModule> root(new TFormsModule(nullptr));
        root->RegisterMethod<TDatabaseLoginEvent>("Database1Login",
                                                  [this](TASADatabase*, vcl::TStrings* loginParams) {
                                                      ++logins;
                                                      // kModule holds no password, so this is where the
                                                      // connection gets it. The counter lets a test tell a
                                                      // login through the handler from one that used a
                                                      // password in the form.
                                                      loginParams->SetValues("PWD", TestDatabase().pwd);
                                                  });
        root->RegisterMethod<vcl::TDataSetNotifyEvent>("Query1AfterOpen", [this](vcl::TDataSet* dataSet) {
            // The database is connected when the query opens, whichever came first.
            auto* query = dynamic_cast<TASAQuery*>(dataSet);
            // A failed ASSERT returns from the handler only, not from the test. The open is then
            // not counted, so a test that expects one open fails there too.
            ASSERT_NE(query, nullptr);
            ASSERT_NE(query->Database(), nullptr);
            EXPECT_TRUE(query->Database()->Connected());
            ++opens;
        });
        return root;
    }

    // Looks for the value and also for the two names it could be written under, the property and
    // the connection parameter. That way an entry with an altered or empty value is noticed as
    // well.
    void ExpectNoPassword(const std::string& form) {
        const std::string& pwd = TestDatabase().pwd;
        // An empty string is found in every text, so the search below would say nothing about a
        // password that is empty.
        ASSERT_FALSE(pwd.empty());
        EXPECT_EQ(form.find(pwd), std::string::npos);
        EXPECT_EQ(form.find("UserPassword"), std::string::npos);
        EXPECT_EQ(form.find("PWD"), std::string::npos);
    }

    // Static, and so shared by the whole suite. The three counters below belong to the fixture
    // object, which the test framework creates anew for each test, so they start at zero.
    static inline bool ready = false;
    size_t databases = 0;
    int logins = 0;
    int opens = 0;
};

// A missing component and one of another class both give null and a failed expectation that names
// it. The test goes on after that, so the caller has to check the pointer before using it.
template <class T>
T* Find(vcl::TComponent* root, const std::string& name) {
    auto* c = dynamic_cast<T*>(root->FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The form is read once, and the checks then share the loaded module, so their order matters: the
// query is moved and moved back, the module is written, and the procedure runs last.
TEST_F(FormTest, ModuleFromTextOpensGivesEveryPropertyItsValueAndWritesBackUnchanged) {
    auto root = NewModule();
    const std::string text = ModuleText();
    vcl::TStringStream in(text);
    // The root is passed in, so reading fills the existing module, with its handlers, and returns
    // that same object.
    ASSERT_EQ(vcl::ReadForm(&in, root.get()), root.get());
    // One login and one open, although the query stands before its database in the form and both
    // are stored as active: neither is done twice while the references are resolved.
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(opens, 1);

    auto* db = Find<TASADatabase>(root.get(), "Database1");
    auto* query = Find<TASAQuery>(root.get(), "Query1");
    auto* table = Find<TASATable>(root.get(), "Table1");
    auto* proc = Find<TASAStoredProc>(root.get(), "StoredProc1");
    auto* update = Find<TASAUpdateSQL>(root.get(), "UpdateSQL1");
    auto* master = Find<vcl::TDataSource>(root.get(), "MasterSource1");
    auto* detail = Find<vcl::TDataSource>(root.get(), "DetailSource1");
    ASSERT_TRUE(db && query && table && proc && update && master && detail);

    // The database.
    EXPECT_TRUE(db->Connected());
    EXPECT_TRUE(db->LoginPrompt());
    EXPECT_EQ(db->DatabaseName(), TestDatabase().dbn);
    EXPECT_EQ(db->UserName(), TestDatabase().uid);
    EXPECT_EQ(db->DataBaseFile(), TestDatabase().dbf);
    EXPECT_FALSE(db->KeepConnection());
    // The form text has no AutoStop entry, so this value is the component's own doing and not
    // something read.
    EXPECT_EQ(db->Params()->Values("AutoStop"), "1");
    EXPECT_EQ(db->ASAVersion(), vASA50);
    EXPECT_EQ(db->TransIsolation(), tiRepeatableRead);

    // The query: its parameters came from ParamData, its fields are the persistent ones.
    EXPECT_TRUE(query->Active());
    EXPECT_EQ(query->Database(), db);
    EXPECT_TRUE(query->RequestLive());
    EXPECT_TRUE(query->HasBinaryData());
    ASSERT_EQ(query->ParamCount(), 1);
    EXPECT_EQ(query->Params()->Items(0)->Name(), "lo");
    EXPECT_EQ(query->Params()->Items(0)->DataType(), vcl::ftInteger);
    EXPECT_EQ(query->Params()->Items(0)->ParamType(), vcl::ptInput);
    EXPECT_EQ(query->Params()->Items(0)->AsInteger(), 2);
    EXPECT_FALSE(query->DefaultFields());
    ASSERT_EQ(query->Fields()->Count(), 2);
    // The same object, not just an equal name: the dataset uses the field component from the form
    // instead of creating one of its own.
    EXPECT_EQ(query->Fields()->Fields(0), root->FindComponent("Query1id"));
    query->First();
    // With lo = 2 the query returns the masters 2 and 3, so the first id is 2, which the field's
    // DisplayFormat '000' shows as "002".
    EXPECT_EQ(query->FieldByName("id")->DisplayText(), "002");
    EXPECT_EQ(query->FieldByName("name")->DisplayLabel(), "Master name");
    EXPECT_EQ(query->FieldByName("name")->AsString(), "two");
    EXPECT_EQ(query->RecordCount(), 2);

    // The detail table follows the query's current record through its index.
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->MasterSource(), master);
    EXPECT_EQ(table->MasterFields(), "id");
    EXPECT_EQ(table->IndexFieldNames(), "master_id");
    EXPECT_TRUE(table->StoreDefs());
    EXPECT_EQ(table->UpdateMode(), vcl::upWhereKeyOnly);
    EXPECT_EQ(table->UpdateObject(), update);
    // The form states the link on the table only; the update component must know its dataset from
    // that side.
    EXPECT_EQ(update->GetDataSet(), table);
    // The query stands on master 2, whose detail rows are 20 ('b') and 21 ('c'). Moving it to
    // master 3 leaves row 30 ('d') alone, without the table being touched.
    EXPECT_EQ(table->RecordCount(), 2);
    table->First();
    EXPECT_EQ(table->FieldByName("item")->AsString(), "b");
    query->Next();
    EXPECT_EQ(table->RecordCount(), 1);
    EXPECT_EQ(table->FieldByName("item")->AsString(), "d");
    // Back to the first master, where the query stood before the detail table was checked.
    query->First();
    EXPECT_EQ(detail->DataSet(), table);
    EXPECT_FALSE(detail->AutoEdit());

    // The update SQL component's statements.
    EXPECT_EQ(update->ModifySQL()->Count(), 1);
    // The lines of the statement stay separate strings, as in the form. Joining them would change
    // the count here and the text written below.
    EXPECT_EQ(update->InsertSQL()->Count(), 2);
    EXPECT_EQ(update->DeleteSQL()->Strings(0),
              "delete from " + TableName("forms_detail") + " where id = :OLD_id");

    // Written back before anything runs: the same text, and the text's binary form.
    EXPECT_EQ(Written(root.get(), TFormFormat::Text), text);
    EXPECT_EQ(Written(root.get(), TFormFormat::Binary), TextToBinary(text));

    // The stored procedure runs with the parameters the form gave it.
    EXPECT_EQ(proc->StoredProcName(), "public." + TableName("forms_double"));
    EXPECT_EQ(proc->ParamBindMode(), pbByNumber);
    ASSERT_EQ(proc->ParamCount(), 2);
    EXPECT_EQ(proc->Params()->Items(1)->ParamType(), vcl::ptOutput);
    // Runs after the write-back because it changes the parameters: the form gives a = 21 and lists
    // "doubled" without a value, and the call fills that with 42.
    proc->ExecProc();
    EXPECT_EQ(proc->ParamByName("doubled")->AsInteger(), 42);
}

// Read from the binary form, the module is the same module.
TEST_F(FormTest, ModuleFromBinaryWritesTheSameText) {
    auto root = NewModule();
    const std::string text = ModuleText();
    vcl::TMemoryStream binary;
    const std::string bytes = TextToBinary(text);
    binary.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the position at the end of the stream, so reading has to start again from the
    // beginning.
    binary.SetPosition(0);
    ASSERT_EQ(vcl::ReadForm(&binary, root.get()), root.get());
    EXPECT_EQ(opens, 1);
    // Both formats are written from the one loaded module, so a difference in only one of them
    // points to its writer, and a difference in both points to what was read.
    EXPECT_EQ(Written(root.get(), TFormFormat::Binary), bytes);
    EXPECT_EQ(Written(root.get(), TFormFormat::Text), text);
}

// A password in the form (the old way, without a login handler) connects, and is
// written neither as the property nor as the parameter it fills.
TEST_F(FormTest, PasswordIsReadFromAFormButNeverWritten) {
    // Has no OnLogin, so the password in the text is the only source for the connection and the
    // login count has to stay at zero.
    const std::string form =
        "object FormsModule: TFormsModule\r\n"
        "  object Database1: TASADatabase\r\n"
        "    Connected = True\r\n"
        "    DatabaseName = '$DBN'\r\n"
        "    UserName = '$UID'\r\n"
        "    UserPassword = '$PWD'\r\n"
        "    DataBaseFile = '$DBF'\r\n"
        "    ASAVersion = vASA50\r\n"
        "  end\r\n"
        "end\r\n";
    auto root = NewModule();
    // ModuleText leaves "$PWD" standing, so the password is put in as the last step.
    vcl::TStringStream in(Replace(ModuleText(form.c_str()), "$PWD", TestDatabase().pwd));
    vcl::ReadForm(&in, root.get());
    auto* db = Find<TASADatabase>(root.get(), "Database1");
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->Connected());
    // The component still holds the password in memory, so its absence from the written forms
    // below is the writer's doing and not a lost value.
    EXPECT_EQ(db->UserPassword(), TestDatabase().pwd);
    EXPECT_EQ(logins, 0);
    for (TFormFormat format : {TFormFormat::Text, TFormFormat::Binary}) {
        ExpectNoPassword(Written(root.get(), format));
    }
    // Nor in the error of a form that breaks after it.
    auto broken = NewModule();
    // The wrong value, a number where an enumeration name belongs, stands after UserPassword. The
    // password has thus been read by the time the error arises and could have found its way into
    // the message.
    vcl::TStringStream brokenText(Replace(Replace(ModuleText(form.c_str()), "$PWD", TestDatabase().pwd),
                                          "ASAVersion = vASA50", "ASAVersion = 7.5"));
    try {
        vcl::ReadForm(&brokenText, broken.get());
        ADD_FAILURE() << "a broken form was read";
    } catch (const vcl::Exception& e) {
        EXPECT_EQ(e.Message().find(TestDatabase().pwd), std::string::npos) << e.Message();
    }
    // Also not from the full module, connected through its login handler.
    auto module = NewModule();
    // Here the password arrives through the handler as the PWD parameter and never as a property,
    // which is the other way it could reach a written form.
    vcl::TStringStream moduleText(ModuleText());
    vcl::ReadForm(&moduleText, module.get());
    for (TFormFormat format : {TFormFormat::Text, TFormFormat::Binary}) {
        ExpectNoPassword(Written(module.get(), format));
    }
}

// Written as a descendant of a module, "ParamData" is written only when the parameters
// differ from the ancestor's; without an ancestor, whenever there are any.
TEST_F(FormTest, AncestorDecidesWhetherParamDataIsWritten) {
    // Each maker creates a dataset owned by the given module and returns its parameters, so that
    // the loop can change them without knowing the class. The module frees the dataset.
    struct Kind {
        const char* what;
        std::function<vcl::TParams*(vcl::TComponent* owner)> make;
    };
    const std::vector<Kind> kinds = {
        {"query",
         [](vcl::TComponent* owner) {
             auto* q = new TASAQuery(owner);
             // Both makers use the same name, and each is called for the ancestor and for the
             // descendant. The writer needs equal names to pair the two components and compare
             // them.
             q->SetName("DataSet1");
             q->SQL()->SetText("select :a, :b");
             q->ParamByName("a")->SetAsInteger(1);
             return q->Params();
         }},
        {"stored procedure",
         [](vcl::TComponent* owner) {
             auto* sp = new TASAStoredProc(owner);
             sp->SetName("DataSet1");
             sp->Params()->CreateParam(vcl::ftInteger, "a", vcl::ptInput)->SetAsInteger(1);
             return sp->Params();
         }},
    };
    // Writes binary first, with or without an ancestor, and converts it to text so that the
    // property can be looked for by name. The stream is rewound in between because the conversion
    // reads from the current position.
    auto descendantText = [](vcl::TComponent* root, vcl::TComponent* ancestor) {
        vcl::TMemoryStream binary;
        vcl::TWriter writer(&binary);
        if (ancestor != nullptr) {
            writer.WriteDescendent(root, ancestor);
        } else {
            writer.WriteRootComponent(root);
        }
        binary.SetPosition(0);
        vcl::TStringStream text("");
        vcl::ObjectBinaryToText(binary, text);
        return text.DataString();
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        vcl::ComponentPtr<TFormsModule> ancestor(new TFormsModule(nullptr));
        ancestor->SetName("FormsModule");
        kind.make(ancestor.get());
        vcl::ComponentPtr<TFormsModule> root(new TFormsModule(nullptr));
        root->SetName("FormsModule");
        vcl::TParams* params = kind.make(root.get());
        // Equal parameters on both sides: written when there is no ancestor to take them from,
        // left out when the ancestor already has them.
        EXPECT_NE(descendantText(root.get(), nullptr).find("ParamData"), std::string::npos);
        EXPECT_EQ(descendantText(root.get(), ancestor.get()).find("ParamData"), std::string::npos);
        // One changed value, a = 2 against the ancestor's 1, is enough to count as a difference.
        params->Items(0)->SetAsInteger(2);
        EXPECT_NE(descendantText(root.get(), ancestor.get()).find("ParamData"), std::string::npos);
        params->Clear();
        // An empty list is a difference too. It has to be written, because a descendant that said
        // nothing would take over the ancestor's parameters. Without an ancestor there is nothing
        // to state, and the property is left out.
        EXPECT_NE(descendantText(root.get(), ancestor.get()).find("ParamData"), std::string::npos);
        EXPECT_EQ(descendantText(root.get(), nullptr).find("ParamData"), std::string::npos);
    }
}

// Broken forms: each gives its error; the components read are freed (the sanitizer
// reports leaks; the database list shows no database left over).
TEST_F(FormTest, MalformedComponentFormsGiveTheirErrorAndLeaveNothing) {
    // Errors found while reading free what was read; errors of the opens that follow
    // (in Loaded) leave the components read with the module, which frees them.
    struct Case {
        // Each case replaces the first occurrence of "from" in kModule with "to"; an empty "to"
        // cuts the form off at that place instead. The texts still contain the placeholders,
        // because ModuleText runs only after the change.
        const char* what;
        std::string from;
        std::string to;
        // False for the two forms that read well and fail when a dataset opens. Their components
        // are still in the module when the exception arrives, so they are not expected to be gone
        // yet.
        bool whileReading = true;
    };
    const std::vector<Case> cases = {
        {"unknown property", "    RequestLive = True\r\n", "    RequestLife = True\r\n"},
        {"unknown enumeration value", "ASAVersion = vASA50", "ASAVersion = vASA99"},
        {"text for a Boolean", "KeepConnection = False", "KeepConnection = 'no'"},
        {"ParamData that is no collection",
         "ParamData = <\r\n      item\r\n        DataType = ftInteger\r\n        Name = 'lo'\r\n"
         "        ParamType = ptInput\r\n        Value = 2\r\n      end>",
         "ParamData = 5"},
        {"unknown parameter type", "ParamType = ptInput\r\n        Value = 2",
         "ParamType = ptSideways\r\n        Value = 2"},
        {"unknown class", "object UpdateSQL1: TASAUpdateSQL", "object UpdateSQL1: TASAUpdateSQLX"},
        {"reference to no component", "UpdateObject = UpdateSQL1", "UpdateObject = UpdateSQL9"},
        {"persistent field of no column", "FieldName = 'id'\r\n      DisplayFormat",
         "FieldName = 'idx'\r\n      DisplayFormat", false},
        {"table that does not exist", "TableName = 'public.$Tforms_detail'",
         "TableName = 'public.$Tforms_none'", false},
        {"form cut short", "  object UpdateSQL1: TASAUpdateSQL\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string form = kModule;
        // Only the first match is changed, which decides which component breaks: "Value = 2" also
        // begins the procedure's "Value = 21", but the query's parameter comes first.
        const size_t at = form.find(c.from);
        // Guards the cases against a change to kModule: a text that no longer occurs would leave
        // the form intact.
        ASSERT_NE(at, std::string::npos);
        form.replace(at, c.from.size(), c.to);
        if (c.to.empty()) {
            // The searched text has just been removed, so "at" is where it stood. The form now
            // ends after StoredProc1, without the module's closing "end".
            form.resize(at);
        }
        {
            // The inner block destroys the module before the databases are counted, which matters
            // for the forms that fail only after their database component was read.
            auto root = NewModule();
            vcl::TStringStream in(ModuleText(form.c_str()));
            EXPECT_THROW(vcl::ReadForm(&in, root.get()), vcl::Exception);
            if (c.whileReading) {
                // The root itself belongs to the test and survives the error, but it must own
                // nothing that was read before it.
                EXPECT_EQ(root->ComponentCount(), 0);
            }
        }
        // Checked after each case and not just in TearDown, so that the trace names the form that
        // left a database behind.
        EXPECT_EQ(DatabaseList().size(), databases);
    }
}

}  // namespace
}  // namespace dorvane::test
