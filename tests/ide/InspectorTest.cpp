// The form designer and the Object Inspector: components created on a form, the rows
// of a selection with their values, value lists and sub-rows, editing through the
// rows' editors, several components at once, events and the collection editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DesignTestSupport.h"
#include "ide/FormDesigner.h"
#include "ide/ObjectInspector.h"
#include "ide/Packages.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"
#include "vcl/Streaming.h"

using namespace designtest;
using namespace ide;

namespace {

// Drives a form designer and an object inspector together and checks each edit against the
// component's own getters. Members are built in the order form, designer, inspector, because each
// takes the address of the one before, and they are destroyed in the reverse order. Create goes
// through the designer, which also selects the new component. The inspector tests then call
// Refresh before they read rows, and again after the selection changes.
struct Designed {
    vcl::TForm form{nullptr};
    TFormDesigner designer{&form};
    TObjectInspector inspector{&designer};

    // The name lets the designer find the root itself by text, as the lookup of "Form1" expects.
    Designed() { form.SetName("Form1"); }
    template <class T>
    T* Create(vcl::TComponent* parent = nullptr) {
        // Goes from the C++ type to its class name and from there to the registered class, so T
        // must be registered by name. The cast gives null if the designer made something that is
        // not a T.
        return dynamic_cast<T*>(
            designer.CreateComponent(vcl::FindClass(vcl::ClassNameOf(typeid(T))), parent));
    }
    // Holds top-level property rows only. Event rows come from Events(), and sub-rows are reached
    // by dotted names such as "Font.Name".
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        for (const auto& row : inspector.Properties()) {
            names.push_back(row->Name());
        }
        return names;
    }
};

// The expected names are the class name without its leading T and a number counted per class, so
// the table starts at 1 although two labels came before it.
TEST(FormDesigner, CreatedComponentsAreNamedDesignedPlacedAndSelected) {
    Designed d;
    auto* first = d.Create<vcl::TLabel>(&d.form);
    auto* second = d.Create<vcl::TLabel>(&d.form);
    auto* table = d.Create<TTestTable>(&d.form);  // not a control: no parent
    EXPECT_EQ(first->Name(), "Label1");
    EXPECT_EQ(second->Name(), "Label2");
    EXPECT_EQ(table->Name(), "TestTable1");
    EXPECT_EQ(first->Caption(), "Label1");  // a new control shows its name
    EXPECT_EQ(second->Parent(), &d.form);
    EXPECT_TRUE(second->ComponentState().Contains(vcl::csDesigning));
    // Each creation replaces the selection, so only the last component is left in it.
    EXPECT_EQ(d.designer.Selection(), (std::vector<vcl::TPersistent*>{table}));
    // One modification for each of the three creations.
    EXPECT_EQ(d.designer.ModifiedCount(), 3);
    EXPECT_EQ(d.designer.UniqueName("TLabel"), "Label3");
    // The lookup ignores case, also answers for the root, and gives null for an unknown name.
    EXPECT_EQ(d.designer.GetComponent("label2"), second);
    EXPECT_EQ(d.designer.GetComponent("Form1"), &d.form);
    EXPECT_EQ(d.designer.GetComponent("Nothing"), nullptr);

    std::vector<std::string> controls;
    // TestTable1 is filtered out here because it is a component but not a control.
    d.designer.GetComponentNames(typeid(vcl::TControl), [&](const std::string& n) { controls.push_back(n); });
    EXPECT_EQ(controls, (std::vector<std::string>{"Label1", "Label2"}));

    // A selected component that goes away leaves the selection.
    d.designer.SetSelection({first, table});
    // Deleted directly and not through the designer, so the selection has to drop the pointer by
    // itself or it would be left dangling.
    delete table;
    EXPECT_EQ(d.designer.Selection(), (std::vector<vcl::TPersistent*>{first}));
}

// The values are set straight on the component, behind the inspector's back, so the rows are
// refreshed before they are read.
TEST(ObjectInspector, RowsShowEveryPublishedPropertyWithItsValue) {
    Designed d;
    auto* table = d.Create<TTestTable>();
    table->SetDatabaseName("Demo");
    table->SetStyles({vcl::fsBold, vcl::fsItalic});
    d.inspector.Refresh();
    // The comparison includes the order: the base class's Name and Tag first, then the table's own
    // properties in the order they are published. AfterOpen is missing because it is an event.
    EXPECT_EQ(d.RowNames(),
              (std::vector<std::string>{"Name", "Tag", "About", "DatabaseName", "TableName", "Master",
                                        "Params", "MaxRows", "Precision", "ReadOnly", "Align", "Styles"}));
    struct Case {
        const char* row;
        const char* value;
    };
    // A class-typed row shows the property's declared type in parentheses. About therefore reads
    // "(TTestAbout)" although its getter returns null, and Params reads "(TCollection)" although
    // the object is a TOwnedCollection. A null component reference such as Master shows as empty
    // text.
    const Case cases[] = {{"Name", "TestTable1"},          {"DatabaseName", "Demo"}, {"Master", ""},
                          {"Params", "(TCollection)"},     {"ReadOnly", "False"},    {"Align", "alNone"},
                          {"Styles", "[fsBold,fsItalic]"}, {"About", "(TTestAbout)"}};
    for (const Case& c : cases) {
        // An ASSERT, since the next line dereferences the row.
        ASSERT_NE(d.inspector.Row(c.row), nullptr) << c.row;
        EXPECT_EQ(d.inspector.Row(c.row)->Value(), c.value) << c.row;
    }
    ASSERT_EQ(d.inspector.Events().size(), 1u);
    EXPECT_EQ(d.inspector.Events()[0]->Name(), "AfterOpen");
}

TEST(ObjectInspector, EditingARowWritesThePropertyThroughItsEditor) {
    Designed d;
    auto* table = d.Create<TTestTable>();
    d.inspector.Refresh();
    // Creating the table has already counted as a modification, so the edits are measured from
    // here.
    int before = d.designer.ModifiedCount();
    d.inspector.Row("DatabaseName")->SetValue("Other");
    // Spaces around a number are ignored: " 250 " is stored as 250.
    d.inspector.Row("MaxRows")->SetValue(" 250 ");
    // Both the row name and the value are matched without regard to case.
    d.inspector.Row("readonly")->SetValue("true");
    d.inspector.Row("Align")->SetValue("alClient");
    EXPECT_EQ(table->DatabaseName(), "Other");
    EXPECT_EQ(table->MaxRows(), 250);
    EXPECT_TRUE(table->ReadOnly());
    EXPECT_EQ(table->Align(), vcl::alClient);
    // Four accepted edits, four modifications.
    EXPECT_EQ(d.designer.ModifiedCount(), before + 4);

    struct Bad {
        const char* row;
        const char* text;
        const char* message;
    };
    // Each text fails for a different reason. 40000 would fit an int, but Precision is an int16_t
    // and the limits follow that type. No alignment is called alMiddle, no component is called
    // Nothing, and a set takes no text of its own because it is edited through its sub-rows.
    const Bad bad[] = {{"Precision", "40000", "Value must be between -32768 and 32767"},
                       {"Align", "alMiddle", "Invalid property value"},
                       {"Master", "Nothing", "Invalid property value"},
                       {"Styles", "[fsBold]", "Property Styles is read-only"}};
    for (const Bad& b : bad) {
        try {
            d.inspector.Row(b.row)->SetValue(b.text);
            // Reached only when SetValue did not throw, so a wrongly accepted text fails the test.
            ADD_FAILURE() << b.row << " took " << b.text;
        } catch (const vcl::Exception& e) {
            EXPECT_EQ(e.Message(), b.message) << b.row;
        }
    }
    EXPECT_THROW(d.inspector.Row("MaxRows")->SetValue("many"), vcl::EConvertError);
    // The count has not moved since the four good edits: a refused edit does not mark the form as
    // modified.
    EXPECT_EQ(d.designer.ModifiedCount(), before + 4);
    // Renaming goes through the component's own checks.
    EXPECT_THROW(d.inspector.Row("Name")->SetValue("1bad"), vcl::EComponentError);
    d.inspector.Row("Name")->SetValue("Orders");
    EXPECT_EQ(table->Name(), "Orders");
}

TEST(ObjectInspector, ValueListsOfEnumerationsBooleansAndComponentsOfTheRightClass) {
    Designed d;
    auto* orders = d.Create<TTestTable>();
    auto* lines = d.Create<TTestQuery>();
    d.Create<vcl::TLabel>(&d.form);
    // Creating the label moved the selection to it, so the query is selected again before its rows
    // are read.
    d.designer.SelectComponent(lines);
    d.inspector.Refresh();
    EXPECT_EQ(d.inspector.Row("ReadOnly")->Values(), (std::vector<std::string>{"False", "True"}));
    // The list is in alphabetical order, which is why alNone stands in the middle.
    EXPECT_EQ(d.inspector.Row("Align")->Values(),
              (std::vector<std::string>{"alBottom", "alClient", "alLeft", "alNone", "alRight", "alTop"}));
    // Only components of the property's class (and descendants) are offered.
    EXPECT_EQ(d.inspector.Row("Master")->Values(), (std::vector<std::string>{"TestQuery1", "TestTable1"}));
    // The name is found whatever its case, and the row then shows it as the component spells it.
    d.inspector.Row("Master")->SetValue("testtable1");
    EXPECT_EQ(lines->Master(), orders);
    EXPECT_EQ(d.inspector.Row("Master")->Value(), "TestTable1");
    // Empty text clears the reference.
    d.inspector.Row("Master")->SetValue("");
    EXPECT_EQ(lines->Master(), nullptr);
    // A double click steps a value list on.
    d.inspector.Row("ReadOnly")->Edit();
    EXPECT_TRUE(lines->ReadOnly());
    // The second step goes past the last value and wraps round: False, True, False.
    d.inspector.Row("ReadOnly")->Edit();
    EXPECT_FALSE(lines->ReadOnly());
}

TEST(ObjectInspector, SubRowsOfSetsAndPersistentSubObjects) {
    Designed d;
    auto* label = d.Create<vcl::TLabel>(&d.form);
    d.inspector.Refresh();
    EXPECT_EQ(d.inspector.Row("Font")->Value(), "(TFont)");
    EXPECT_EQ(d.inspector.Row("Font.Name")->Value(), "MS Sans Serif");
    // Each sub-row of a set switches only its own element. Bold on, underline on and bold off
    // leave [fsUnderline], so the last write must not disturb the underline.
    d.inspector.Row("Font.Style.fsBold")->SetValue("True");
    d.inspector.Row("Font.Style.fsUnderline")->SetValue("True");
    d.inspector.Row("Font.Style.fsBold")->SetValue("False");
    EXPECT_TRUE(label->Font()->Style() == vcl::TFontStyles{vcl::fsUnderline});
    EXPECT_EQ(d.inspector.Row("Font.Style")->Value(), "[fsUnderline]");
    d.inspector.Row("Font.Height")->SetValue("-16");
    EXPECT_EQ(label->Font()->Height(), -16);
    // The edits went to the label's own font, so it no longer follows its parent's.
    EXPECT_FALSE(label->ParentFont());

    // The grid shows sub-rows right after their expanded row, one level deeper.
    std::vector<const TInspectorRow*> rows = d.inspector.VisibleRows();
    auto font =
        std::find_if(rows.begin(), rows.end(), [](const TInspectorRow* r) { return r->Name() == "Font"; });
    // Nothing here expands Font explicitly, so it must already be expanded when the visible rows
    // are taken.
    ASSERT_NE(font, rows.end());
    // Guards the two dereferences of font + 1 below.
    ASSERT_NE(font + 1, rows.end());
    EXPECT_EQ((*(font + 1))->Level(), 1);
    EXPECT_EQ((*(font + 1))->Name(), "Charset");
    d.inspector.Row("Font")->Collapse();
    // Collapsing Font hides everything beneath it, the rows under Font.Style included, so only the
    // top-level rows are left to count.
    EXPECT_EQ(d.inspector.VisibleRows().size(), d.inspector.Properties().size());
}

TEST(ObjectInspector, SeveralSelectedComponentsShareTheirCommonMultiSelectRows) {
    Designed d;
    auto* a = d.Create<vcl::TEdit>(&d.form);
    auto* b = d.Create<vcl::TEdit>(&d.form);
    auto* box = d.Create<vcl::TCheckBox>(&d.form);
    a->SetText("one");
    b->SetText("two");
    // The check box is in the selection to narrow it: a row appears only if every selected
    // component has the property and its editor allows several components.
    d.designer.SetSelection({a, b, box});
    d.inspector.Refresh();
    std::vector<std::string> names = d.RowNames();
    // No Name row (one component at a time), no Text (the check box has none).
    EXPECT_EQ(std::count(names.begin(), names.end(), "Name"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Text"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Enabled"), 1);

    d.designer.SetSelection({a, b});
    d.inspector.Refresh();
    EXPECT_EQ(d.inspector.Row("Text")->Value(), "");  // the values differ
    EXPECT_EQ(d.inspector.Row("Enabled")->Value(), "True");
    // One write reaches both edits. Their values then agree, so the row shows the text again where
    // it was empty before.
    d.inspector.Row("Text")->SetValue("same");
    EXPECT_EQ(a->Text(), "same");
    EXPECT_EQ(b->Text(), "same");
    EXPECT_EQ(d.inspector.Row("Text")->Value(), "same");
}

TEST(ObjectInspector, EventRowsBindTheRootsHandlersByName) {
    Designed d;
    auto* table = d.Create<TTestTable>();
    int opened = 0;
    // Handlers belong to the root form and are found by name, so the handler is registered there
    // and not on the table.
    d.form.RegisterMethod<vcl::TNotifyEvent>("TableAfterOpen", [&](vcl::TObject*) { ++opened; });
    d.inspector.Refresh();
    TInspectorRow* row = d.inspector.EventRow("AfterOpen");
    ASSERT_NE(row, nullptr);
    row->SetValue("TableAfterOpen");
    EXPECT_EQ(row->Value(), "TableAfterOpen");
    // Fires the event as the component would, to show that the row bound the real handler and did
    // not just keep its name.
    table->AfterOpen()(table);
    EXPECT_EQ(opened, 1);
    // The form has no method of that name, and by default the designer refuses to bind it.
    EXPECT_THROW(row->SetValue("Missing"), vcl::EPropertyError);
    // Empty text unbinds the event, which the component then sees as an empty function.
    row->SetValue("");
    EXPECT_FALSE(static_cast<bool>(table->AfterOpen()));
}

TEST(ObjectInspector, ADesignerThatNamesHandlersItHasNotBindsTheNameAloneAndItReadsAndWritesBack) {
    Designed d;
    // With this on, a name the form has no method for is accepted, where the test before this one
    // expects an error.
    d.designer.SetNamesHandlersItHasNot(true);
    auto* table = d.Create<TTestTable>();
    d.inspector.Refresh();
    TInspectorRow* row = d.inspector.EventRow("AfterOpen");
    ASSERT_NE(row, nullptr);
    row->SetValue("TableAfterOpen");
    EXPECT_EQ(row->Value(), "TableAfterOpen");
    table->AfterOpen()(table);  // does nothing
    // The text must still be usable as a name. The refusal leaves the earlier binding as it was.
    EXPECT_THROW(row->SetValue("not a name"), vcl::EPropertyError);
    EXPECT_EQ(row->Value(), "TableAfterOpen");

    // The name writes, and reads back into a designed root that has no such handler.
    vcl::TStringStream out;
    vcl::WriteForm(&out, &d.form, vcl::TFormFormat::Text);
    ASSERT_NE(out.DataString().find("AfterOpen = TableAfterOpen"), std::string::npos) << out.DataString();
    vcl::TForm designed(nullptr);
    // Set before reading, because only a root being designed accepts a handler name it cannot
    // resolve. The form named running below leaves it unset and fails on the same text.
    designed.SetDesigning(true);
    vcl::TStringStream in(out.DataString());
    vcl::ReadForm(&in, &designed);
    auto* read = dynamic_cast<TTestTable*>(designed.FindComponent(table->Name()));
    ASSERT_NE(read, nullptr);
    vcl::TStringStream again;
    vcl::WriteForm(&again, &designed, vcl::TFormFormat::Text);
    // Equal text after a full round trip shows that the unresolved name was kept on reading and
    // not dropped.
    EXPECT_EQ(again.DataString(), out.DataString());
    // At run time the handler must be there.
    vcl::TForm running(nullptr);
    vcl::TStringStream in2(out.DataString());
    EXPECT_THROW(vcl::ReadForm(&in2, &running), vcl::Exception);
}

TEST(ObjectInspector, ACollectionRowOpensTheCollectionEditorAndARegisteredDialogRowItsEditor) {
    Designed d;
    auto* table = d.Create<TTestTable>();
    std::vector<std::string> calls;
    // The hook is global and the lambda refers to this test's locals, so the previous hook is kept
    // and put back once the editor has run.
    TCollectionEditorHook previous =
        SetCollectionEditorHook([&](IDesigner* designer, vcl::TComponent* component,
                                    vcl::TCollection* collection, const std::string& name) {
            calls.push_back(name + " of " + component->Name() +
                            (designer == &d.designer ? " in the designer" : ""));
            // Changes the collection as a user of the editor would; the count of 1 below comes
            // from this call.
            collection->Add();
        });
    TPackageLoader loader;
    loader.Load("About", [] {
        RegisterPropertyEditor(TypeOf<TTestAbout>(), AnyClass(), kAnyName, EditorClass<TAboutEditor>());
    });
    // Comes after Load so that the About row is made with the newly registered editor.
    d.inspector.Refresh();
    d.inspector.Row("Params")->Edit();
    SetCollectionEditorHook(previous);
    EXPECT_EQ(calls, (std::vector<std::string>{"Params of TestTable1 in the designer"}));
    EXPECT_EQ(table->Params()->Count(), 1);
    TInspectorRow* about = d.inspector.Row("About");
    EXPECT_EQ(about->Value(), "About...");
    // paDialog is 4 and paReadOnly is 64, together 68, which is what TAboutEditor returns.
    EXPECT_EQ(about->Attributes().Bits(), 68u);
    EXPECT_THROW(about->SetValue("x"), vcl::EPropertyError);
}

}  // namespace
