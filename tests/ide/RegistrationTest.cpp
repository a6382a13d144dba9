// Registration: which property editor a property gets, the attribute bits, component
// editors and their verbs, the palette, and packages that take their registrations
// with them when they go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DesignTestSupport.h"
#include "ide/DesignIntf.h"
#include "ide/Packages.h"
#include "vcl/Spin.h"
#include "vcl/StdCtrls.h"

using namespace designtest;
using namespace ide;

namespace {

// The name of the editor class a property of the object gets.
std::string EditorOf(vcl::TPersistent* object, const std::string& property) {
    const vcl::TPropInfo* prop = vcl::GetPropInfo(object, property);
    // An EXPECT, because ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_NE(prop, nullptr) << property;
    // GetEditorClass returns a factory, and the second pair of parentheses calls it.
    std::unique_ptr<TPropertyEditor> editor = GetEditorClass(prop, object)();
    // typeid gives the dynamic class when applied to a reference to a polymorphic object, so this
    // names the editor actually made and not TPropertyEditor.
    const TPropertyEditor& chosen = *editor;
    return vcl::ClassNameOf(typeid(chosen));
}

// The order of the calls matters, because among the matching registrations the last one wins.
void RegisterEditors() {
    RegisterPropertyEditor(TypeOf<std::string>(), ClassOf<TTestTable>(), "DatabaseName",
                           EditorClass<TEditorA>());
    // TableName is published with OfType("TFileName"), so the registration has to name that type
    // to match it.
    RegisterPropertyEditor(NamedType<std::string>("TFileName"), ClassOf<TTestTable>(), "TableName",
                           EditorClass<TEditorB>());
    // A plain string registration does not reach a property typed as the alias.
    RegisterPropertyEditor(TypeOf<std::string>(), AnyClass(), "tablename", EditorClass<TEditorC>());
    // Without a property name this covers every property of type TTestAbout in any class.
    RegisterPropertyEditor(TypeOf<TTestAbout>(), AnyClass(), kAnyName, EditorClass<TAboutEditor>());
    // Later than the DatabaseName registration for TTestTable, but limited to queries: a table
    // still gets TEditorA while a query gets TEditorC. The capitals show that property names match
    // in any case.
    RegisterPropertyEditor(TypeOf<std::string>(), ClassOf<TTestQuery>(), "DATABASENAME",
                           EditorClass<TEditorC>());
}

TEST(Registration, TheLastMatchingRegistrationWinsElseTheEditorOfTheKind) {
    TPackageLoader loader;
    loader.Load("TestEditors", RegisterEditors);
    TTestTable table(nullptr);
    TTestQuery query(nullptr);
    vcl::TEdit edit(nullptr);
    struct Case {
        vcl::TPersistent* object;
        const char* property;
        const char* editor;
    };
    // The first five cases are decided by RegisterEditors. The others match no registration and
    // fall back to the editor for the kind of property: text, number, boolean, enumeration, set,
    // reference, collection, event or object.
    const Case cases[] = {
        {&table, "DatabaseName", "TEditorA"},
        {&query, "DatabaseName", "TEditorC"},  // the later registration for the descendant
        {&table, "TableName", "TEditorB"},
        {&query, "TableName", "TEditorB"},  // a descendant matches
        {&table, "About", "TAboutEditor"},
        {&edit, "Text", "TStringProperty"},
        {&edit, "Name", "TComponentNameProperty"},
        {&table, "MaxRows", "TIntegerProperty"},
        {&table, "ReadOnly", "TBoolProperty"},
        {&table, "Align", "TEnumProperty"},
        {&table, "Styles", "TSetProperty"},
        {&table, "Master", "TComponentProperty"},
        {&table, "Params", "TCollectionProperty"},
        {&table, "AfterOpen", "TMethodProperty"},
        {&edit, "Font", "TClassProperty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorOf(c.object, c.property), c.editor) << c.property;
    }
    // Unloading the package takes its registrations away.
    ASSERT_TRUE(loader.Unload("testeditors"));
    // With the registrations gone, the same properties fall back as well: a string to
    // TStringProperty, an object to TClassProperty.
    EXPECT_EQ(EditorOf(&table, "DatabaseName"), "TStringProperty");
    EXPECT_EQ(EditorOf(&table, "About"), "TClassProperty");
    // The package was already removed, under a name in lower case, so there is nothing left to
    // unload.
    EXPECT_FALSE(loader.Unload("TestEditors"));
}

TEST(Registration, AClassRegistrationReachesPropertiesOfDescendantClassesOnly) {
    TPackageLoader loader;
    loader.Load("Refs", [] {
        // Registered for a base class, yet it is expected to reach Master, whose type is the
        // descendant TTestTable.
        RegisterPropertyEditor(TypeOf<vcl::TComponent>(), AnyClass(), kAnyName, EditorClass<TEditorA>());
        // Limited to labels. Without that, the table's Params would match too, since a collection
        // is a TPersistent.
        RegisterPropertyEditor(TypeOf<vcl::TPersistent>(), ClassOf<vcl::TLabel>(), kAnyName,
                               EditorClass<TEditorB>());
    });
    TTestTable table(nullptr);
    vcl::TLabel label(nullptr);
    EXPECT_EQ(EditorOf(&table, "Master"), "TEditorA");             // TTestTable is a TComponent
    EXPECT_EQ(EditorOf(&table, "Params"), "TCollectionProperty");  // a collection is none
    EXPECT_EQ(EditorOf(&label, "FocusControl"), "TEditorB");       // TWinControl is a TPersistent
    EXPECT_EQ(EditorOf(&label, "Font"), "TEditorB");
    // A string is not a class type, so neither registration applies even with any property name
    // allowed.
    EXPECT_EQ(EditorOf(&label, "Caption"), "TStringProperty");
}

// The VCL base comes second, so a search that followed only the first base would miss TObject.
struct TMixed : public std::exception, public vcl::TPersistent {};
// Private inheritance must not count as a match.
struct THidden : private vcl::TPersistent {};

TEST(Registration, InheritsFromFollowsPublicBasesThroughEveryLevel) {
    struct Case {
        // Held by reference because type_info objects cannot be copied.
        const std::type_info& derived;
        const std::type_info& base;
        bool expected;
    };
    const Case cases[] = {
        {typeid(vcl::TSpinEdit), typeid(vcl::TComponent), true},
        {typeid(vcl::TSpinEdit), typeid(vcl::TSpinEdit), true},
        {typeid(vcl::TComponent), typeid(vcl::TSpinEdit), false},
        {typeid(TMixed), typeid(vcl::TObject), true},
        {typeid(TMixed), typeid(std::exception), true},
        {typeid(THidden), typeid(vcl::TPersistent), false},
        {typeid(int), typeid(vcl::TObject), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InheritsFrom(c.derived, c.base), c.expected) << c.derived.name() << " " << c.base.name();
    }
}

// Returns whatever set it was given, so a combination can be checked without writing an editor for
// each.
class TMaskEditor : public TPropertyEditor {
  public:
    explicit TMaskEditor(TPropertyAttributes attributes) : attributes_(attributes) {}
    TPropertyAttributes GetAttributes() override { return attributes_; }

  private:
    TPropertyAttributes attributes_;
};

TEST(Registration, AttributeBitsRunInTheIDEsOrder) {
    struct Case {
        TPropertyAttributes attributes;
        uint64_t mask;
    };
    // The values in order are paValueList 1, paSubProperties 2, paDialog 4, paMultiSelect 8,
    // paAutoUpdate 16, paSortList 32, paReadOnly 64 and paRevertable 128. A value list with
    // multi-select and sorting is thus 1 + 8 + 32 = 41. Inserting or reordering an attribute would
    // shift these numbers.
    const Case cases[] = {
        {{paDialog, paReadOnly}, 68},   {{paValueList, paMultiSelect, paSortList}, 41},
        {{paDialog, paAutoUpdate}, 20}, {{paDialog}, 4},
        {{paSubProperties}, 2},         {{paRevertable}, 128},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TMaskEditor(c.attributes).GetAttributes().Bits(), c.mask);
    }
    // The standard editors' attributes.
    EXPECT_EQ(TEnumProperty().GetAttributes().Bits(), 1u + 8 + 32 + 128);
    EXPECT_EQ(TStringProperty().GetAttributes().Bits(), 8u + 128);
    EXPECT_EQ(TComponentProperty().GetAttributes().Bits(), 1u + 8 + 32 + 128);
    // A collection is opened in a dialog (4) and its text cannot be edited (64).
    EXPECT_EQ(TCollectionProperty().GetAttributes().Bits(), 4u + 64);
    EXPECT_EQ(TClassProperty().GetAttributes().Bits(), 2u + 8 + 64);
}

// Records the verbs that run instead of doing anything. The list is static because each
// GetComponentEditor call hands out its own editor, which may be gone before the test looks.
class TTableEditor : public TComponentEditor {
  public:
    using TComponentEditor::TComponentEditor;
    int GetVerbCount() override { return 2; }
    std::string GetVerb(int index) override { return index == 0 ? "Connection properties..." : "Refresh"; }
    void ExecuteVerb(int index) override { executed.push_back(index); }
    static inline std::vector<int> executed;
};
// Reports no verbs but keeps the inherited ExecuteVerb, so a verb run by mistake would still be
// recorded.
class TQueryEditor : public TTableEditor {
  public:
    using TTableEditor::TTableEditor;
    int GetVerbCount() override { return 0; }
};

TEST(Registration, ComponentEditorsGiveVerbsAndADoubleClickRunsTheFirst) {
    TPackageLoader loader;
    loader.Load("Editors",
                [] { RegisterComponentEditor(typeid(TTestTable), ComponentEditorClass<TTableEditor>()); });
    TTestTable table(nullptr);
    TTestQuery query(nullptr);
    vcl::TEdit edit(nullptr);
    // The static list outlives a test, so it starts empty here.
    TTableEditor::executed.clear();

    std::unique_ptr<TComponentEditor> editor = GetComponentEditor(&table, nullptr);
    ASSERT_EQ(editor->GetVerbCount(), 2);
    EXPECT_EQ(editor->GetVerb(0), "Connection properties...");
    EXPECT_EQ(editor->Component(), &table);
    editor->Edit();
    GetComponentEditor(&query, nullptr)->Edit();  // the base class's editor
    // One entry from the table's editor and one from the query's, both for verb 0.
    EXPECT_EQ(TTableEditor::executed, (std::vector<int>{0, 0}));

    std::unique_ptr<TComponentEditor> plain = GetComponentEditor(&edit, nullptr);
    EXPECT_EQ(plain->GetVerbCount(), 0);
    // There is nothing to check afterwards; a component without a registered editor must simply
    // accept the double click.
    plain->Edit();

    // The registration for the descendant itself now takes precedence over the one for TTestTable.
    loader.Load("Later",
                [] { RegisterComponentEditor(typeid(TTestQuery), ComponentEditorClass<TQueryEditor>()); });
    GetComponentEditor(&query, nullptr)->Edit();  // no verbs: nothing runs
    EXPECT_EQ(TTableEditor::executed.size(), 2u);
}

TEST(Packages, RegisterFillsThePaletteAndAFailedRegisterLeavesNothing) {
    TPackageLoader loader;
    // Pages and their classes keep the order in which they were first registered. The third call
    // names a class its page already holds and adds nothing, so the page still has two.
    loader.Load("Dorvane5", [] {
        RegisterComponents<TTestTable, TTestQuery>("Dorvane");
        RegisterComponents<vcl::TEdit, vcl::TLabel>("Standard");
        RegisterComponents<TTestTable>("Dorvane");  // already there
    });
    std::vector<TPalettePage> pages = loader.PackagePalette("Dorvane5");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].name, "Dorvane");
    ASSERT_EQ(pages[0].classes.size(), 2u);
    EXPECT_EQ(pages[0].classes[0]->ClassName(), "TTestTable");
    EXPECT_EQ(pages[0].classes[1]->ClassName(), "TTestQuery");
    EXPECT_EQ(pages[1].classes[1]->ClassName(), "TLabel");
    // Palette() covers all loaded packages, and this is the only one.
    EXPECT_EQ(Palette().size(), 2u);
    // Package names are compared without regard to case, so this counts as the same package loaded
    // twice.
    EXPECT_THROW(loader.Load("DORVANE5", [] {}), EPackageError);

    // The throw comes after both registrations, so Load has to undo them before it passes the
    // exception on.
    EXPECT_THROW(loader.Load("Broken",
                             [] {
                                 RegisterComponents<vcl::TButton>("Broken");
                                 RegisterPropertyEditor(TypeOf<std::string>(), AnyClass(), kAnyName,
                                                        EditorClass<TEditorA>());
                                 throw vcl::Exception("Register failed");
                             }),
                 vcl::Exception);
    // Still the two earlier pages: the page named Broken went with its package.
    EXPECT_EQ(Palette().size(), 2u);
    vcl::TEdit edit(nullptr);
    // The failed package's editor was registered for every string property, so this would be
    // TEditorA had it stayed.
    EXPECT_EQ(EditorOf(&edit, "Text"), "TStringProperty");
    EXPECT_EQ(loader.Packages(), (std::vector<std::string>{"Dorvane5"}));

    EXPECT_THROW(loader.LoadFile("/nonexistent/libNoPackage.so"), EPackageError);
    loader.Unload("Dorvane5");
    EXPECT_TRUE(Palette().empty());
}

TEST(Packages, ASharedLibraryPackageRegistersThroughItsExportedEntry) {
    TPackageLoader loader;
    // The library itself is there but has no such entry; the failure must not leave a package in
    // the list.
    EXPECT_THROW(loader.LoadFile(DORVANE_TEST_PACKAGE, "NoSuchEntry"), EPackageError);
    EXPECT_TRUE(loader.Packages().empty());
    // Checked before the load, so that the later lookup shows it was the package that made the
    // class creatable.
    EXPECT_EQ(vcl::GetClass("TCommonDialog"), nullptr);
    loader.LoadFile(DORVANE_TEST_PACKAGE);
    ASSERT_EQ(loader.Packages().size(), 1u);
    std::vector<TPalettePage> pages = Palette();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].name, "FromFile");
    // TEdit and TButton from the first call of the package's Register, TCommonDialog from the
    // second.
    ASSERT_EQ(pages[0].classes.size(), 3u);
    EXPECT_EQ(pages[0].classes[1]->ClassName(), "TButton");
    EXPECT_EQ(pages[0].classes[2]->ClassName(), "TCommonDialog");
    // Creating an object runs the factory the package supplied. It has no owner, so it is deleted
    // on the spot, while the package is still loaded.
    delete vcl::FindClass("TCommonDialog")->Create(nullptr);
    vcl::TButton button(nullptr);
    std::unique_ptr<TPropertyEditor> editor =
        CreatePropertyEditor(nullptr, {TInstProp{&button, vcl::GetPropInfo(&button, "Caption")}});
    // paMultiSelect 8 and paAutoUpdate 16, as the package's TCaptionProperty returns them.
    EXPECT_EQ(editor->GetAttributes().Bits(), 8u + 16);
    editor.reset();  // its code lives in the package
    ASSERT_TRUE(loader.Unload(loader.Packages()[0]));
    EXPECT_TRUE(Palette().empty());
    EXPECT_EQ(EditorOf(&button, "Caption"), "TStringProperty");
    // The class it made creatable is no longer: its factory was the package's code.
    EXPECT_EQ(vcl::GetClass("TCommonDialog"), nullptr);
    // The package only looked TButton up, so unloading must not take it away.
    EXPECT_NE(vcl::GetClass("TButton"), nullptr);
}

}  // namespace
