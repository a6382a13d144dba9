// A data module on a form: a connection, a dataset with stored field definitions, raw
// data and a persistent field list, and a data source, read from the class library's
// text form and written back; the order in which stored Connected and Active values
// apply; what a broken persistent field does to a load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestDataSet.h"
#include "vcl/DB.h"
#include "vcl/DBTypeInfo.h"
#include "vcl/FieldDefs.h"
#include "vcl/FormFormat.h"
#include "vcl/Streaming.h"

using namespace vcl;

namespace {

// Streams a small module of components through the class library's text and binary forms and
// checks what arrives and what is written back. Modules come either from the text of ModuleText,
// patched in some tests to break one property, or from components created in code. NewModule
// supplies a root whose open handler counts, and Binary turns a component tree into bytes that can
// be compared. The classes are registered during static initialisation, before a test reads a
// form. The connection and the open handler share this pointer and log through it only while it is
// set.
std::vector<std::string>* order = nullptr;

// Adds nothing to TComponent but a class name of its own, which the form text can state and the
// reader can look up.
class TFormRoot : public TComponent {
  public:
    using TComponent::TComponent;
};

#ifndef DORVANE_VCL4
// A connection without a server: connecting and disconnecting only flip a flag, so the stored
// Connected value can be applied and read back anywhere.
class TTestConnection : public TCustomConnection {
  public:
    using TCustomConnection::TCustomConnection;

  protected:
    void DoConnect() override {
        connected_ = true;
        // The log is optional because only one test compares the order of events; the others leave
        // the pointer null.
        if (order != nullptr) {
            order->push_back("connect");
        }
    }
    void DoDisconnect() override { connected_ = false; }
    bool GetConnected() override { return connected_; }

  private:
    bool connected_ = false;
};
#endif

// A dataset as a form holds it: table name, stored definitions, raw bytes.
class TFormDataSet : public dbtest::TTestDataSet {
  public:
    // The rows are built here because they are not part of the form: a table created by the reader
    // must already have something to open when its stored Active value applies. Columns agree with
    // the definitions in ModuleText, and the values suit its display formats.
    explicit TFormDataSet(TComponent* owner) : TTestDataSet(owner) {
        SetColumns({{"ID", ftInteger}, {"NAME", ftString, 20}, {"PRICE", ftFloat}});
        AddRow({Variant(1234), Variant("Widget"), Variant(2.5)});
        AddRow({Variant(5), Variant("Gadget"), Variant(10.0)});
    }
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& v) { tableName_ = v; }
    bool StoreDefs() const { return storeDefs_; }
    void SetStoreDefs(bool v) { storeDefs_ = v; }
    // Two conditions have to hold before the definitions are written: the switch is on and the
    // list has entries. With StoreDefs left at false the writer skips them even when the list is
    // filled.
    bool FieldDefsStored() const { return storeDefs_ && FieldDefs()->Count() > 0; }
    // Copies into the list the dataset already has instead of keeping the pointer, so the caller's
    // object is not adopted.
    void SetFieldDefs(TFieldDefs* v) { FieldDefs()->Assign(v); }
    // Raw bytes that exist only to exercise a binary property; they have no connection with the
    // rows.
    std::vector<uint8_t> data;

    // Data has no entry in the published table; it passes through this pair of reader and writer
    // functions instead. The inherited call keeps whatever the base classes define. The last
    // argument leaves the property out of the form when there are no bytes, so a table without
    // data gets no empty entry.
    void DefineProperties(TFiler* filer) override {
        TTestDataSet::DefineProperties(filer);
        filer->DefineBinaryProperty(
            "Data",
            [this](TStream* s) {
                // The vector must have its full size before the read, which writes straight into
                // its storage. For 00017FFF in the text that is four bytes.
                data.resize(static_cast<size_t>(s->Size()));
                s->ReadBuffer(data.data(), s->Size());
            },
            [this](TStream* s) { s->WriteBuffer(data.data(), static_cast<int64_t>(data.size())); }, !data.empty());
    }

  private:
    std::string tableName_;
    // Has to agree with the Default(false) in the property table: a value equal to its default is
    // not written, and a reloaded object then keeps what its constructor gave it.
    bool storeDefs_ = false;
};

const Published<TFormRoot, TComponent> kRootProps{};
#ifndef DORVANE_VCL4
const Published<TTestConnection, TCustomConnection> kConnectionProps{};
#endif
// This class publishes nothing of its own, but it stands between TFormDataSet and TDataSet in the
// chain of descriptions.
const Published<dbtest::TTestDataSet, TDataSet> kTestDataSetProps{};
// The entries keep the order in which ModuleText lists these properties, since the written text is
// compared with it character by character. FieldDefs asks FieldDefsStored whether it is written at
// all.
const Published<TFormDataSet, dbtest::TTestDataSet> kFormDataSetProps{
    DataSetPublished(),
    {
        Prop("FieldDefs", &TDataSet::FieldDefs, &TFormDataSet::SetFieldDefs).Stored(&TFormDataSet::FieldDefsStored),
        Prop("StoreDefs", &TFormDataSet::StoreDefs, &TFormDataSet::SetStoreDefs).Default(false),
        Prop("TableName", &TFormDataSet::TableName, &TFormDataSet::SetTableName),
    }};

// The value itself carries no information; initialising it runs the registrations. The reader
// creates components from the class names in a form, so a class missing here would make its forms
// fail to load.
const bool kRegistered = [] {
    RegisterClasses<TFormRoot, TFormDataSet>();
#ifndef DORVANE_VCL4
    RegisterClass<TTestConnection>();
#endif
    return true;
}();

// The class library's own text of the module (CRLF lines, as it writes them).
std::string ModuleText(bool withConnection) {
    std::string text = "object DataModule1: TFormRoot\r\n";
    // The connection goes in front of the table because stored values apply in form order. It adds
    // three lines, so the positions expected by the error tests hold only for the text without it.
    if (withConnection) {
        text +=
            "  object Database1: TTestConnection\r\n"
            "    Connected = True\r\n"
            "  end\r\n";
    }
    // Several tests depend on this exact text: they search it for fragments, cut out the AfterOpen
    // line, and expect messages that state where in the text an error lies. Adding or moving an
    // entry means adjusting those expectations too. The order of properties must also remain the
    // one the writer uses.
    text +=
        "  object Table1: TFormDataSet\r\n"
        "    Active = True\r\n"
        "    Filter = 'ID > 0'\r\n"
        "    AfterOpen = Table1AfterOpen\r\n"
        "    FieldDefs = <\r\n"
        "      item\r\n"
        "        Name = 'ID'\r\n"
        "        DataType = ftInteger\r\n"
        "      end\r\n"
        "      item\r\n"
        "        Name = 'NAME'\r\n"
        "        DataType = ftString\r\n"
        "        Size = 20\r\n"
        "      end\r\n"
        "      item\r\n"
        "        Name = 'PRICE'\r\n"
        "        DataType = ftFloat\r\n"
        "      end>\r\n"
        "    StoreDefs = True\r\n"
        "    TableName = 'parts'\r\n"
        "    Data = {\r\n"
        "      00017FFF}\r\n"
        "    object Table1ID: TIntegerField\r\n"
        "      FieldName = 'ID'\r\n"
        "      DisplayFormat = '#,##0'\r\n"
        "    end\r\n"
        "    object Table1NAME: TStringField\r\n"
        "      DisplayLabel = 'Part name'\r\n"
        "      DisplayWidth = 12\r\n"
        "      FieldName = 'NAME'\r\n"
        "    end\r\n"
        "    object Table1PRICE: TFloatField\r\n"
        "      FieldName = 'PRICE'\r\n"
        "      DisplayFormat = '0.00'\r\n"
        "    end\r\n"
        "  end\r\n"
        "  object DataSource1: TDataSource\r\n"
        "    AutoEdit = False\r\n"
        "    DataSet = Table1\r\n"
        "  end\r\n"
        "end\r\n";
    return text;
}

// TTestConnection is compiled and registered only without DORVANE_VCL4, so the text may name it
// only then.
bool WithConnection() {
#ifndef DORVANE_VCL4
    return true;
#else
    return false;
#endif
}

// Takes the whole buffer whatever the stream's position is. Passing the size explicitly matters
// because the binary form contains zero bytes, at which a plain C string would end.
std::string Bytes(TMemoryStream& s) {
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Equal results mean equal class names, property values and order, which makes this the strictest
// comparison the tests have.
std::string Binary(TComponent* root) {
    TMemoryStream s;
    WriteComponent(&s, root);
    return Bytes(s);
}

// The handler is registered before anything is read, because the form refers to it by name only.
// It holds the caller's counter by pointer, so the counter must outlive the module; the tests
// declare it first for that reason. The module's own name is left unset, to come from the form or
// from the test.
ComponentPtr<TFormRoot> NewModule(int* afterOpen) {
    ComponentPtr<TFormRoot> root(new TFormRoot(nullptr));
    root->RegisterMethod<TDataSetNotifyEvent>("Table1AfterOpen", [afterOpen](TDataSet*) {
        ++*afterOpen;
        if (order != nullptr) {
            order->push_back("open");
        }
    });
    return root;
}

// Reads the full text once, checks the resulting objects, and then writes them out in both
// formats. Log and counter are in place before the read, since connecting and opening happen
// inside ReadForm.
TEST(FormStreamingTest, DataModuleFromTextGivesEveryPropertyItsValueAndWritesBackUnchanged) {
    std::vector<std::string> log;
    order = &log;
    int afterOpen = 0;
    auto root = NewModule(&afterOpen);
    TStringStream text(ModuleText(WithConnection()));
    ASSERT_EQ(ReadForm(&text, root.get()), root.get());
    // The log is a local variable, while the pointer lives as long as the program. Left set, it
    // would dangle, and the open handler of the next module would push into it.
    order = nullptr;

    // Stored Connected and Active apply in Loaded, in the order of the form.
    if (WithConnection()) {
        // Database1 stands before Table1 in the text, so the connection is made before the table
        // opens.
        EXPECT_EQ(log, (std::vector<std::string>{"connect", "open"}));
    } else {
        EXPECT_EQ(log, (std::vector<std::string>{"open"}));
    }
    EXPECT_EQ(afterOpen, 1);
    EXPECT_EQ(root->Name(), "DataModule1");

    auto* table = dynamic_cast<TFormDataSet*>(root->FindComponent("Table1"));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->Filter(), "ID > 0");
    EXPECT_EQ(table->TableName(), "parts");
    EXPECT_TRUE(table->StoreDefs());
    // The hexadecimal digits 00017FFF arrive as four bytes. They include a zero and a value above
    // 0x7F, which a text conversion on the way could damage.
    EXPECT_EQ(table->data, (std::vector<uint8_t>{0x00, 0x01, 0x7F, 0xFF}));
    ASSERT_EQ(table->FieldDefs()->Count(), 3);
    EXPECT_EQ(table->FieldDefs()->Items(1)->Name(), "NAME");
    EXPECT_EQ(table->FieldDefs()->Items(1)->DataType(), ftString);
    EXPECT_EQ(table->FieldDefs()->Items(1)->Size(), 20);

    // The persistent fields are the dataset's fields, owned by the module.
    EXPECT_FALSE(table->DefaultFields());
    ASSERT_EQ(table->Fields()->Count(), 3);
    const char* names[] = {"Table1ID", "Table1NAME", "Table1PRICE"};
    for (int i = 0; i < 3; ++i) {
        // Compares pointers, so the dataset must hold the very objects found by name in the
        // module, in the order in which the form lists them.
        EXPECT_EQ(table->Fields()->Fields(i), root->FindComponent(names[i]));
        EXPECT_EQ(table->Fields()->Fields(i)->Owner(), root.get());
    }
    table->First();
    // The first row holds 1234 and 2.5. The format #,##0 groups the thousands to give 1,234, and
    // 0.00 pads to two decimals to give 2.50.
    EXPECT_EQ(table->FieldByName("ID")->DisplayText(), "1,234");
    EXPECT_EQ(table->FieldByName("PRICE")->DisplayText(), "2.50");
    EXPECT_EQ(table->FieldByName("NAME")->DisplayLabel(), "Part name");
    // The stored width of 12 stands on its own, apart from the column's size of 20.
    EXPECT_EQ(table->FieldByName("NAME")->DisplayWidth(), 12);
    EXPECT_EQ(table->FieldByName("NAME")->AsString(), "Widget");

    auto* source = dynamic_cast<TDataSource*>(root->FindComponent("DataSource1"));
    ASSERT_NE(source, nullptr);
    // The form only has the name Table1; the reader must have turned it into a pointer to the
    // component.
    EXPECT_EQ(source->DataSet(), table);
    EXPECT_FALSE(source->AutoEdit());

    // Written back: the same binary as the text's, and the same text.
    TStringStream again(ModuleText(WithConnection()));
    // The expected bytes come from converting the text directly, without creating any component. A
    // property that was lost, or written although it has its default value, makes the two differ.
    TMemoryStream fromText;
    ObjectTextToBinary(again, fromText);
    EXPECT_EQ(Binary(root.get()), Bytes(fromText));
    TStringStream written;
    WriteForm(&written, root.get(), TFormFormat::Text);
    EXPECT_EQ(written.DataString(), ModuleText(WithConnection()));
}

// The opposite direction to the text test: the module is assembled in code, written, read into a
// second module and written again. This also covers properties that the text does not use, such as
// value limits, Required and a lookup field.
TEST(FormStreamingTest, ModuleBuiltInCodeRoundTripsThroughReaderAndWriter) {
    int afterOpen = 0;
    auto root = NewModule(&afterOpen);
    root->SetName("DataModule1");
    auto* table = new TFormDataSet(root.get());
    table->SetName("Table1");
    table->SetStoreDefs(true);
    // The handler is taken from the module by its registered name, not passed as a bare function.
    // In the copy the same name leads to the handler that NewModule registered there, so the
    // second counter moves.
    table->SetAfterOpen(NamedMethod<TDataSetNotifyEvent>(root.get(), "Table1AfterOpen"));
    auto* id = new TIntegerField(root.get());
    id->SetName("Table1ID");
    id->SetFieldName("ID");
    id->SetMinValue(1);
    id->SetMaxValue(100000);
    // Joining the dataset before it opens makes this a persistent field. Its owner is the module,
    // so it is found there by name and stored with it.
    id->SetDataSet(table);
    auto* price = new TFloatField(root.get());
    price->SetName("Table1PRICE");
    price->SetFieldName("PRICE");
    price->SetCurrency(true);
    price->SetRequired(true);
    price->SetDataSet(table);
    // A lookup into a dataset that comes later in the form.
    auto* other = new TFormDataSet(root.get());
    other->SetName("Table2");
    auto* lookup = new TStringField(root.get());
    lookup->SetName("Table1LOOKNAME");
    lookup->SetFieldKind(fkLookup);
    lookup->SetFieldName("LOOKNAME");
    lookup->SetKeyFields("ID");
    // Table2 was created after Table1 and so follows it in the stream. The reader meets this
    // reference before the component exists and has to settle it later.
    lookup->SetLookupDataSet(other);
    lookup->SetLookupKeyFields("ID");
    lookup->SetLookupResultField("NAME");
    lookup->SetDataSet(table);
    // Opening comes last, when all fields are attached, and leaves Active true so that the copy
    // opens while loading.
    table->Open();
    auto* source = new TDataSource(root.get());
    source->SetName("DataSource1");
    source->SetDataSet(table);
    std::string bytes = Binary(root.get());

    int reloadedOpen = 0;
    auto copy = NewModule(&reloadedOpen);
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing left the position at the end, and the reader starts from wherever the stream stands.
    s.SetPosition(0);
    ReadComponent(&s, copy.get());
    auto* t2 = dynamic_cast<TFormDataSet*>(copy->FindComponent("Table1"));
    ASSERT_NE(t2, nullptr);
    EXPECT_TRUE(t2->Active());
    EXPECT_EQ(reloadedOpen, 1);
    // ID, PRICE and LOOKNAME. Once a dataset has persistent fields, a column without one, here
    // NAME, gets no field.
    ASSERT_EQ(t2->Fields()->Count(), 3);
    auto* p2 = dynamic_cast<TFloatField*>(t2->FieldByName("PRICE"));
    ASSERT_NE(p2, nullptr);
    EXPECT_TRUE(p2->IsCurrency());
    EXPECT_TRUE(p2->Required());
    EXPECT_EQ(dynamic_cast<TIntegerField*>(t2->FieldByName("ID"))->MinValue(), 1);
    TField* l2 = t2->FieldByName("LOOKNAME");
    EXPECT_EQ(l2->FieldKind(), fkLookup);
    // The reference must lead to the Table2 of the copy, not to the one in the original module.
    EXPECT_EQ(l2->LookupDataSet(), copy->FindComponent("Table2"));
    EXPECT_EQ(l2->LookupResultField(), "NAME");
    t2->First();
    // Table1's first row has the key 1234. Table2 holds the same two rows, so the lookup finds
    // 1234 there and returns Widget. The test itself does not open Table2.
    EXPECT_EQ(l2->AsString(), "Widget");
    EXPECT_EQ(Binary(copy.get()), bytes);
}

// A persistent field that names no column: the open in Loaded fails, the new module is
// freed (ASan would report it otherwise) and the error passes on.
TEST(FormStreamingTest, FailingOpenInLoadedFreesTheNewModule) {
    // With a null root the reader creates the module itself, so nobody has registered
    // Table1AfterOpen. The handler line is therefore cut out below; otherwise the load could fail
    // for that reason instead of the field.
    std::string text = ModuleText(false);
    // The search text begins with FieldName, so it hits the persistent field. The stored
    // definition still says PRICE, and no column is called COST.
    text.replace(text.find("FieldName = 'PRICE'"), 19, "FieldName = 'COST'");
    text.erase(text.find("    AfterOpen"), std::strlen("    AfterOpen = Table1AfterOpen\r\n"));
    TStringStream stream(text);
    EXPECT_THROW(ReadForm(&stream, nullptr), EDatabaseError);
    // A module left behind by the failed load could still be found under its name.
    EXPECT_EQ(FindGlobalComponent("DataModule1"), nullptr);
}

// Lookups that lead back to their own dataset are refused, not opened forever.
TEST(FormStreamingTest, CircularLookupsAreRefused) {
    // A lookup field as it would stand inside a table, pointing to Table1. The first case uses it
    // unchanged, the second gives the copy for Table2 a new name.
    std::string lookupInto =
        "    object Table1LOOK: TStringField\r\n"
        "      FieldKind = fkLookup\r\n"
        "      FieldName = 'LOOK'\r\n"
        "      LookupDataSet = Table1\r\n"
        "      LookupKeyFields = 'ID'\r\n"
        "      LookupResultField = 'NAME'\r\n"
        "      KeyFields = 'ID'\r\n"
        "    end\r\n";
    std::string own = ModuleText(false);
    own.erase(own.find("    AfterOpen"), std::strlen("    AfterOpen = Table1AfterOpen\r\n"));
    // Inserting in front of the table's closing end makes the field a child of Table1, so its
    // lookup dataset is the dataset it belongs to.
    own.insert(own.find("  end\r\n  object DataSource1"), lookupInto);
    TStringStream ownStream(own);
    try {
        ReadForm(&ownStream, nullptr);
        ADD_FAILURE() << "read succeeded";
    } catch (const EDatabaseError& e) {
        // The message names the component and property being read as well as the cause. Without
        // the AfterOpen line everything moves up by one, which puts the LookupDataSet entry 39th
        // in the text.
        EXPECT_STREQ(e.what(),
                     "Error reading Table1LOOK.LookupDataSet: Table1LOOK: Circular datalinks are not allowed (at line 39)");
    }

    // Table1 looks up in Table2, which looks up in Table1.
    std::string cycle = own;
    std::string back = lookupInto;
    back.replace(back.find("Table1LOOK"), 10, "Table2LOOK");
    // Only the field in Table1 is redirected to Table2. The copy in `back` still points to Table1,
    // and the two together close the circle.
    cycle.replace(cycle.find("LookupDataSet = Table1"), 22, "LookupDataSet = Table2");
    cycle.insert(cycle.find("  object DataSource1"), "  object Table2: TFormDataSet\r\n" + back + "  end\r\n");
    TStringStream cycleStream(cycle);
    EXPECT_THROW(ReadForm(&cycleStream, nullptr), EDatabaseError);
    EXPECT_EQ(FindGlobalComponent("DataModule1"), nullptr);
}

// Each case puts one mistake into a fresh copy of the text and compares the complete message: an
// unknown enumeration value, an unknown property, a reference to a missing component and an
// unknown class.
TEST(FormStreamingTest, BrokenFieldPropertiesNameTheirLine) {
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    // Each search text must match the intended place first, because only the first match is
    // replaced. Positions count from the top of the text without a connection.
    const Case cases[] = {
        {"DataType = ftString", "DataType = ftText",
         "Error reading Table1.FieldDefs[1].DataType: Invalid property value (at line 13)"},
        {"FieldName = 'NAME'", "FieldNam = 'NAME'",
         "Error reading Table1NAME.FieldNam: Property FieldNam does not exist (at line 31)"},
        {"DataSet = Table1", "DataSet = Table9", "Error reading DataSource1.DataSet: Component Table9 not found (at line 40)"},
        {"object Table1PRICE: TFloatField", "object Table1PRICE: TFloatingField", "Class TFloatingField not found (at line 33)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string text = ModuleText(false);
        text.replace(text.find(c.from), std::strlen(c.from), c.to);
        int afterOpen = 0;
        auto root = NewModule(&afterOpen);
        TStringStream stream(text);
        try {
            ReadForm(&stream, root.get());
            ADD_FAILURE() << "read succeeded";
        } catch (const EFilerError& e) {
            EXPECT_STREQ(e.what(), c.message);
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // What the reader created is gone; nothing was opened.
        EXPECT_EQ(root->ComponentCount(), 0);
        // Active = True stands ahead of all four mistakes in the text, so a count of zero shows
        // that the open waits until the whole form has been read.
        EXPECT_EQ(afterOpen, 0);
    }
}

TEST(FormStreamingTest, EveryFieldClassIsDescribedAndCreatableByName) {
    for (int t = ftUnknown; t < FieldTypeCount; ++t) {
        TFieldClass make = DefaultFieldClass(static_cast<TFieldType>(t));
        // Not every field type has a class of its own to create, and those are skipped.
        if (make == nullptr) {
            continue;
        }
        ComponentPtr<TField> field(make(nullptr));
        SCOPED_TRACE(field->ClassName());
        const TClassInfo* info = GetClassInfo(field.get());
        ASSERT_NE(info, nullptr);
        // Lookup by name must give the same description as the object itself, because the reader
        // starts from nothing but the name.
        EXPECT_EQ(GetClass(field->ClassName()), info);
        EXPECT_NE(info->FindProperty("FieldName"), nullptr);
        EXPECT_NE(info->FindProperty("OnValidate"), nullptr);
    }
    // Forms store enumeration values by name, so the conversion has to work in both directions.
    EXPECT_EQ(GetEnumName(ftFixedChar), "ftFixedChar");
    EXPECT_EQ(GetEnumValue<TFieldType>("ftGuid"), static_cast<int>(ftGuid));
    EXPECT_EQ(GetEnumName(fkLookup), "fkLookup");
}

// Defaults that differ between field classes come from each class's own line.
TEST(FormStreamingTest, FieldDefaultsAreNotStored) {
    struct Case {
        TField* (*make)(TComponent*);
        const char* property;
        Variant value;
        bool stored;
    };
    // Pairs show where the default lies: for a string field Size 20 is omitted and 30 is written.
    // Currency = true is the default of TCurrencyField but not of TFloatField. A DisplayLabel
    // equal to the field name ID counts as a default, while Key does not.
    const Case cases[] = {
        {CreateFieldOf<TStringField>, "Size", Variant(20), false},
        {CreateFieldOf<TStringField>, "Size", Variant(30), true},
        {CreateFieldOf<TBCDField>, "Size", Variant(4), false},
        {CreateFieldOf<TBytesField>, "Size", Variant(16), false},
        {CreateFieldOf<TCurrencyField>, "Currency", Variant(true), false},
        {CreateFieldOf<TFloatField>, "Currency", Variant(true), true},
        {CreateFieldOf<TFloatField>, "Precision", Variant(15), false},
        {CreateFieldOf<TIntegerField>, "Visible", Variant(false), true},
        {CreateFieldOf<TIntegerField>, "DisplayLabel", Variant("Key"), true},
        {CreateFieldOf<TIntegerField>, "DisplayLabel", Variant("ID"), false},
        {CreateFieldOf<TIntegerField>, "DisplayWidth", Variant(10), true},
        {CreateFieldOf<TMemoField>, "Transliterate", Variant(true), false},
        {CreateFieldOf<TMemoField>, "BlobType", Variant("ftFmtMemo"), true},
        {CreateFieldOf<TBooleanField>, "DisplayValues", Variant("Yes;No"), true},
        {CreateFieldOf<TDateTimeField>, "DisplayFormat", Variant("yyyy-mm-dd"), true},
        {CreateFieldOf<TBCDField>, "Precision", Variant(12), true},
        {CreateFieldOf<TBCDField>, "MaxValue", Variant(Currency(100)), true},
        {CreateFieldOf<TLargeintField>, "MinValue", Variant(static_cast<long long>(-1) << 40), true},
        {CreateFieldOf<TIntegerField>, "FieldKind", Variant("fkCalculated"), true},
        {CreateFieldOf<TIntegerField>, "DefaultExpression", Variant("0"), true},
#ifndef DORVANE_VCL4
        {CreateFieldOf<TIntegerField>, "ProviderFlags", Variant("[pfInUpdate,pfInWhere]"), false},
        {CreateFieldOf<TIntegerField>, "ProviderFlags", Variant("[pfInKey]"), true},
#endif
    };
    for (const Case& c : cases) {
        ComponentPtr<TFormRoot> root(new TFormRoot(nullptr));
        root->SetName("Module");
        auto* table = new TFormDataSet(root.get());
        table->SetName("Table1");
        // Owned by the module, or the field would not be part of what Binary writes.
        TField* field = c.make(root.get());
        field->SetName("Field1");
        field->SetFieldName("ID");
        field->SetDataSet(table);
        SCOPED_TRACE(field->ClassName() + "." + c.property);
        SetPropValue(field, c.property, c.value);
        std::string bytes = Binary(root.get());
        // The binary form puts the length of a property name in front of it, so Size is searched
        // for as the byte 4 followed by the four letters. The length byte keeps a longer name that
        // merely ends in the same letters from matching.
        std::string name = std::string(1, static_cast<char>(std::strlen(c.property))) + c.property;
        EXPECT_EQ(bytes.find(name) != std::string::npos, c.stored);
        // Whatever was stored reads back to the same value.
        TMemoryStream s;
        s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        // Without a root the reader creates the module from the class name in the stream, and the
        // pointer here takes ownership.
        ComponentPtr<TComponent> copy(ReadComponent(&s, nullptr));
        // This also holds for values that were not written: a TBCDField with Size 4 stores
        // nothing, and the new field starts with 4 again.
        EXPECT_TRUE(GetPropValue(copy->FindComponent("Field1"), c.property) == c.value);
    }
}

// Definitions nest: an object field's definition holds its children's.
TEST(FormStreamingTest, NestedFieldDefinitionsRoundTrip) {
    ComponentPtr<TFormRoot> root(new TFormRoot(nullptr));
    root->SetName("Module");
    auto* table = new TFormDataSet(root.get());
    table->SetName("Table1");
    // Without this FieldDefsStored returns false and the definitions would be missing from the
    // stream.
    table->SetStoreDefs(true);
    // The dataset is never opened in this test, so the definitions need not match its columns ID,
    // NAME and PRICE.
    TFieldDef* address = table->FieldDefs()->AddFieldDef();
    address->SetName("ADDRESS");
    address->SetDataType(ftADT);
    TFieldDef* city = address->ChildDefs()->AddFieldDef();
    city->SetName("CITY");
    city->SetDataType(ftString);
    city->SetSize(30);
    city->SetAttributes({faRequired});
    TFieldDef* zip = address->ChildDefs()->AddFieldDef();
    zip->SetName("ZIP");
    zip->SetDataType(ftInteger);
    std::string bytes = Binary(root.get());

    TMemoryStream s;
    s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    ComponentPtr<TComponent> copy(ReadComponent(&s, nullptr));
    auto* t2 = dynamic_cast<TFormDataSet*>(copy->FindComponent("Table1"));
    ASSERT_NE(t2, nullptr);
    // Only ADDRESS counts at the top level; CITY and ZIP belong to its own list.
    ASSERT_EQ(t2->FieldDefs()->Count(), 1);
    TFieldDef* a2 = t2->FieldDefs()->Items(0);
    EXPECT_EQ(a2->DataType(), ftADT);
    ASSERT_TRUE(a2->HasChildDefs());
    ASSERT_EQ(a2->ChildDefs()->Count(), 2);
    EXPECT_EQ(a2->ChildDefs()->Items(0)->Name(), "CITY");
    EXPECT_EQ(a2->ChildDefs()->Items(0)->Size(), 30);
    EXPECT_EQ(a2->ChildDefs()->Items(0)->Attributes(), TFieldAttributes({faRequired}));
    EXPECT_EQ(a2->ChildDefs()->Items(1)->DataType(), ftInteger);
    EXPECT_EQ(Binary(copy.get()), bytes);
    TMemoryStream text;
    WriteForm(&text, copy.get(), TFormFormat::Text);
    std::string shown(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
    // Each level indents by two more spaces: the properties of an item in Table1 start at eight, a
    // nested item at ten and its properties at twelve.
    EXPECT_NE(shown.find("        ChildDefs = <\r\n          item\r\n            Name = 'CITY'"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Attributes = [faRequired]"), std::string::npos) << shown;
}

}  // namespace
