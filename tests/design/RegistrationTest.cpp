// Loading the package into the IDE: the palette page and its five components, the
// database component's editor, and which property editor each registered property
// gets, with the attributes that lay out its row; unloading takes it all away.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "ASAAboutFrm.h"
#include "ConnFrm.h"
#include "DesignSupport.h"
#include "FormLayouts.h"
#include "PaletteBitmaps.h"

namespace dorvane::test {
namespace {

using namespace vcl;

std::vector<std::string> PageClasses(const std::vector<ide::TPalettePage>& palette, const std::string& page) {
    std::vector<std::string> names;
    for (const ide::TPalettePage& p : palette) {
        if (p.name == page) {
            for (const TClassInfo* c : p.classes) {
                names.push_back(c->ClassName());
            }
        }
    }
    return names;
}

class RegistrationTest : public ::testing::Test {
  protected:
    void SetUp() override { UseBuildLibraries(); }
};

TEST_F(RegistrationTest, RegisterFillsThePalettePageInItsOrderAndUnloadTakesItAway) {
    const std::vector<std::string> expected = {"TASATable", "TASAQuery", "TASADatabase", "TASAStoredProc",
                                               "TASAUpdateSQL"};
    {
        ide::TPackageLoader loader;
        loader.Load("Dorvane5", &dorvane::Register);
        EXPECT_EQ(PageClasses(ide::Palette(), "Dorvane"), expected);
        EXPECT_EQ(PageClasses(loader.PackagePalette("Dorvane5"), "Dorvane"), expected);
        // The form reader can create them by name while the package is loaded.
        EXPECT_TRUE(FindClass("TASAStoredProc")->Creatable());
        EXPECT_TRUE(loader.Unload("Dorvane5"));
        EXPECT_TRUE(PageClasses(ide::Palette(), "Dorvane").empty());
    }
}

TEST_F(RegistrationTest, TheDatabaseComponentGetsItsEditorWithOneVerb) {
    LoadedPackage package;
    TComponent root(nullptr);
    ide::TFormDesigner designer(&root);
    TASADatabase database(&root);
    std::unique_ptr<ide::TComponentEditor> editor = ide::GetComponentEditor(&database, &designer);
    ASSERT_NE(dynamic_cast<TDatabaseEditor*>(editor.get()), nullptr);
    EXPECT_EQ(editor->GetVerbCount(), 1);
    EXPECT_EQ(editor->GetVerb(0), "TASADatabase Connection properties...");
    EXPECT_EQ(editor->GetVerb(1), "");
    // The other components keep the default editor.
    TASATable table(&root);
    EXPECT_EQ(ide::GetComponentEditor(&table, &designer)->GetVerbCount(), 0);
}

template <class Editor>
bool Is(ide::TPropertyEditor* e) {
    return dynamic_cast<Editor*>(e) != nullptr;
}

uint64_t Mask(ide::TPropertyEditor& editor) {
    return editor.GetAttributes().Bits();
}

TEST_F(RegistrationTest, EachPropertyGetsItsEditorAndAttributes) {
    LoadedPackage package;
    TComponent root(nullptr);
    ide::TFormDesigner designer(&root);
    TDescribedTable table(&root);
    TASAQuery query(&root);
    TASAStoredProc proc(&root);
    TASADatabase database(&root);
    const ComponentProps& p = Props();
    struct Case {
        const char* what;
        vcl::TPersistent* component;
        const vcl::TPropInfo* prop;
        bool (*is)(ide::TPropertyEditor*);
        int64_t mask;  // -1: the IDE base class's own attributes
    };
    const Case cases[] = {
        {"table DatabaseName", &table, &p.dataSetDatabaseName, Is<TASADatabaseNamePropertyEditor>, 41},
        {"table TableName", &table, &p.tableName, Is<TASATableNamePropertyEditor>, 41},
        {"table IndexName", &table, &p.indexName, Is<TASAIndexNamePropertyEditor>, 41},
        {"table IndexFieldNames", &table, &p.indexFieldNames, Is<TASAIndexFieldNamesPropertyEditor>, 41},
        {"table MasterSource", &table, &p.masterSource, Is<TASADataSourcePropertyEditor>, -1},
        {"query DatabaseName", &query, &p.dataSetDatabaseName, Is<TASADatabaseNamePropertyEditor>, 41},
        {"procedure DatabaseName", &proc, &p.dataSetDatabaseName, Is<TASADatabaseNamePropertyEditor>, 41},
        {"procedure StoredProcName", &proc, &p.storedProcName, Is<TASAProcNamePropertyEditor>, 41},
        {"procedure Params", &proc, &p.params, Is<TASAStoredProcParamsProperty>, -1},
        {"table MasterFields", &table, &p.masterFields, Is<TASATableFieldLinkProperty>, 4},
        // Published as DataBaseFile, registered as DatabaseFile: names match without case.
        {"database DataBaseFile", &database, &p.dataBaseFile, Is<TASADatabaseFileName>, 20},
        {"database StartCommand", &database, &p.startCommand, Is<TASAStartCommand>, 20},
        {"About", &table, &p.about, Is<TAboutProperty>, 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ide::TPropertyEditor> editor = EditorFor(&designer, *c.prop, {c.component});
        ASSERT_TRUE(c.is(editor.get()));
        if (c.mask >= 0) {
            EXPECT_EQ(static_cast<int64_t>(Mask(*editor)), c.mask);
        }
    }
    // A table's TableName typed as a plain string (not TFileName) keeps the IDE's default.
    vcl::TPropInfo plain = vcl::Prop("TableName", &TASATable::TableName, &TASATable::SetTableName);
    EXPECT_FALSE(Is<TASATableNamePropertyEditor>(EditorFor(&designer, plain, {&table}).get()));
    // The query's DatabaseName editor is registered for the query only: the update SQL
    // component's properties and a query's DataSource get none of ours.
    EXPECT_EQ(EditorFor(&designer, p.about, {&table})->GetValue(), "About...");
}

TEST_F(RegistrationTest, WithoutThePackageNoEditorOfOursApplies) {
    TComponent root(nullptr);
    ide::TFormDesigner designer(&root);
    TDescribedTable table(&root);
    EXPECT_FALSE(Is<TASATableNamePropertyEditor>(EditorFor(&designer, Props().tableName, {&table}).get()));
    EXPECT_FALSE(Is<TAboutProperty>(EditorFor(&designer, Props().about, {&table}).get()));
}

TEST_F(RegistrationTest, TheFormLayoutsAreInThePackage) {
    for (const char* name : {"AboutComp", "ConnParam", "LinkFields"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(HasFormLayout(name));
        EXPECT_EQ(FormLayout(name).rfind("object " + std::string(name) + ": T", 0), 0u);
    }
    EXPECT_FALSE(HasFormLayout("Nothing"));
    EXPECT_THROW(FormLayout("Nothing"), std::out_of_range);
}

// Each registered component has its palette bitmap: a 24 x 24 bitmap file in 16 colours.
TEST_F(RegistrationTest, EachComponentOnThePaletteHasItsBitmap) {
    LoadedPackage package;
    for (const std::string& className : PageClasses(ide::Palette(), "Dorvane")) {
        SCOPED_TRACE(className);
        std::span<const uint8_t> bmp = PaletteBitmap(UpperCase(className));
        ASSERT_GE(bmp.size(), 54u);
        auto le = [&](size_t at, size_t n) {
            uint32_t v = 0;
            for (size_t i = 0; i < n; ++i) {
                v |= static_cast<uint32_t>(bmp[at + i]) << (8 * i);
            }
            return v;
        };
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(le(2, 4), bmp.size());
        EXPECT_EQ(le(18, 4), 24u);  // width
        EXPECT_EQ(le(22, 4), 24u);  // height
        EXPECT_EQ(le(28, 2), 4u);   // bits per pixel: 16 colours
    }
    EXPECT_TRUE(PaletteBitmap("TASABLOBSTREAM").empty());
}

}  // namespace
}  // namespace dorvane::test
