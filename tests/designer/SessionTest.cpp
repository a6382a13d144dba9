// The designer session driven key by key, as a person at the terminal drives it: the
// component tree of an opened form, the palette and placing, the Object Inspector's
// rows, value lists and sub-rows, renaming and deleting, editor verbs, saving as text
// and binary, and undo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "DesignerSession.h"
#include "TestWidget.h"
#include "ide/Packages.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"
#include "vcl/Streaming.h"

using namespace designer;
using designertest::TTestWidget;

namespace {

namespace fs = std::filesystem;

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        packages.Load("designertest", designertest::RegisterTestPackage);
        dir = fs::temp_directory_path() / ("dorvane-designer-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void Keys(std::initializer_list<int> keys) {
        for (int k : keys) {
            session.HandleKey(k);
        }
    }
    void Type(const std::string& text) {
        for (char c : text) {
            session.HandleKey(c);
        }
    }
    void FocusOn(Pane pane) {
        for (int i = 0; i < 3 && session.Focus() != pane; ++i) {
            session.HandleKey(kKeyTab);
        }
        ASSERT_EQ(session.Focus(), pane);
    }
    // Moves the inspector's cursor to the row of that name.
    void GoToRow(const std::string& name) {
        FocusOn(Pane::Inspector);
        session.HandleKey(kKeyHome);
        for (size_t i = 0; i < session.Rows().size() && session.CurrentRow()->Name() != name; ++i) {
            session.HandleKey(kKeyDown);
        }
        ASSERT_NE(session.CurrentRow(), nullptr);
        ASSERT_EQ(session.CurrentRow()->Name(), name);
    }
    TTestWidget* PlaceWidget() {
        FocusOn(Pane::Palette);
        session.HandleKey(kKeyEnter);  // page "Test", its first class
        return dynamic_cast<TTestWidget*>(session.Selected());
    }
    std::string ScreenText() {
        std::string text;
        for (const std::string& line : session.Render(120, 40).lines) {
            text += line + "\n";
        }
        return text;
    }
    std::string Write(const std::string& name, const std::string& content) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    ide::TPackageLoader packages;
    Session session;
    fs::path dir;
};

const char* const kForm =
    "object Form1: TForm\n"
    "  object DataSource1: TDataSource\n"
    "    AutoEdit = False\n"
    "  end\n"
    "  object Widget1: TTestWidget\n"
    "    Caption = 'Hello'\n"
    "    Source = DataSource1\n"
    "  end\n"
    "end\n";

TEST_F(SessionTest, OpenedFormShowsItsComponentTree) {
    ASSERT_TRUE(session.Open(Write("form.dfm", kForm))) << session.Status();
    const auto tree = session.Tree();
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].component->Name(), "Form1");
    EXPECT_EQ(tree[1].component->Name(), "DataSource1");
    EXPECT_EQ(tree[2].depth, 1);
    EXPECT_FALSE(session.Modified());
    const std::string screen = ScreenText();
    EXPECT_NE(screen.find("Form1: TForm"), std::string::npos);
    EXPECT_NE(screen.find("Widget1: TTestWidget"), std::string::npos);
    EXPECT_EQ(session.Format(), vcl::TFormFormat::Text);
    // Components load as designed ones, as in the IDE.
    auto* widget = dynamic_cast<TTestWidget*>(tree[2].component);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->LoadedWhileDesigned());
    EXPECT_EQ(widget->Source(), tree[1].component);
}

TEST_F(SessionTest, FormOfItsOwnClassReadsIntoAPlainForm) {
    ASSERT_TRUE(session.Open(Write("unit1.dfm",
                                   "object MainForm: TMainForm\n"
                                   "  object Widget1: TTestWidget\n"
                                   "  end\n"
                                   "end\n")))
        << session.Status();
    EXPECT_EQ(session.Root()->Name(), "MainForm");
    EXPECT_EQ(session.Tree().size(), 2u);
    EXPECT_EQ(session.FormClassName(), "TMainForm");
    // Saved, it keeps its class, in text and in binary.
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(Read(session.FileName()).substr(0, 28), "object MainForm: TMainForm\r\n");
    session.SetFormat(vcl::TFormFormat::Binary);
    ASSERT_TRUE(session.Save());
    EXPECT_EQ(Read(session.FileName()).substr(4, 10), "\tTMainForm");
    Session again;
    ASSERT_TRUE(again.Open(session.FileName())) << again.Status();
    EXPECT_EQ(again.FormClassName(), "TMainForm");
    EXPECT_EQ(again.Tree().size(), 2u);
}

TEST_F(SessionTest, FormThatDoesNotReadShowsTheReadersMessageAndLeavesTheSession) {
    ASSERT_TRUE(session.Open(Write("good.dfm", kForm)));
    const std::string broken = Write("broken.dfm",
                                     "object Form1: TForm\n"
                                     "  object DataSource1: TDataSource\n"
                                     "    Bogus = 1\n"
                                     "  end\n"
                                     "end\n");
    EXPECT_FALSE(session.Open(broken));
    EXPECT_NE(session.Status().find("line 3"), std::string::npos) << session.Status();
    EXPECT_NE(session.FileName().find("good.dfm"), std::string::npos);
    EXPECT_EQ(session.Tree().size(), 3u);
    // Not a form at all, and no file.
    EXPECT_FALSE(session.Open(Write("junk.dfm", std::string("TPF0\xff\x01", 6))));
    EXPECT_FALSE(session.Open((dir / "missing.dfm").string()));
    EXPECT_EQ(session.Tree().size(), 3u);
}

TEST_F(SessionTest, PaletteShowsPagesAndPlacesComponentsUnderUniqueNames) {
    FocusOn(Pane::Palette);
    EXPECT_NE(ScreenText().find("<Test> 1/2"), std::string::npos);
    EXPECT_NE(ScreenText().find("TTestWidget"), std::string::npos);
    session.HandleKey(kKeyEnter);
    session.HandleKey(kKeyEnter);
    session.HandleKey(kKeyRight);
    EXPECT_NE(ScreenText().find("<Data Access> 2/2"), std::string::npos);
    session.HandleKey(kKeyEnter);
    const auto tree = session.Tree();
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree[1].component->Name(), "TestWidget1");
    EXPECT_EQ(tree[2].component->Name(), "TestWidget2");
    EXPECT_EQ(tree[3].component->Name(), "DataSource1");
    EXPECT_EQ(session.Selected(), tree[3].component);
    EXPECT_TRUE(session.Modified());
    EXPECT_EQ(session.Status(), "Placed DataSource1");
}

TEST_F(SessionTest, InspectorShowsTheSelectionsPropertiesAndEditsAValue) {
    TTestWidget* widget = PlaceWidget();
    ASSERT_NE(widget, nullptr);
    std::vector<std::string> names;
    for (auto* row : session.Rows()) {
        names.push_back(row->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Caption", "Count", "Active", "Align", "Styles",
                                               "UserPassword", "Source", "Items"}));
    GoToRow("Caption");
    session.HandleKey(kKeyEnter);
    ASSERT_TRUE(session.Prompting());
    session.HandleKey(Ctrl('u'));
    Type("Hello there");
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(widget->Caption(), "Hello there");
    EXPECT_NE(ScreenText().find("Hello there"), std::string::npos);

    // A number typed straight onto the row; a wrong one is refused with the editor's message.
    GoToRow("Count");
    Type("42");
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(widget->Count(), 42);
    Type("x");
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(widget->Count(), 42);
    EXPECT_FALSE(session.Status().empty());
    // Escape leaves a prompt without a change.
    Type("7");
    session.HandleKey(kKeyEscape);
    EXPECT_EQ(widget->Count(), 42);
}

TEST_F(SessionTest, ValueListsChooseEnumerationsBooleansAndReferences) {
    TTestWidget* widget = PlaceWidget();
    FocusOn(Pane::Palette);
    session.HandleKey(kKeyRight);
    session.HandleKey(kKeyEnter);  // DataSource1
    session.Select(widget);

    GoToRow("Align");
    session.HandleKey(kKeyEnter);
    ASSERT_TRUE(session.Listing());
    EXPECT_EQ(session.ListItems(),
              (std::vector<std::string>{"alBottom", "alClient", "alLeft", "alNone", "alRight", "alTop"}));
    EXPECT_EQ(session.ListIndex(), 3);  // the current value
    EXPECT_NE(ScreenText().find(">alNone"), std::string::npos);
    session.HandleKey(kKeyDown);
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(widget->Align(), vcl::alRight);

    GoToRow("Active");
    session.HandleKey(kKeyF4);
    EXPECT_EQ(session.ListItems(), (std::vector<std::string>{"False", "True"}));
    session.HandleKey(kKeyDown);
    session.HandleKey(kKeyEnter);
    EXPECT_TRUE(widget->Active());

    GoToRow("Source");
    session.HandleKey(kKeyEnter);
    ASSERT_TRUE(session.Listing());
    EXPECT_EQ(session.ListItems(), (std::vector<std::string>{"DataSource1"}));
    session.HandleKey(kKeyEnter);
    EXPECT_NE(widget->Source(), nullptr);
}

TEST_F(SessionTest, SetsExpandIntoElementRows) {
    TTestWidget* widget = PlaceWidget();
    GoToRow("Styles");
    EXPECT_TRUE(session.CurrentRow()->Expandable());
    session.HandleKey(kKeyRight);
    GoToRow("fsItalic");
    EXPECT_EQ(session.CurrentRow()->Level(), 1);
    session.HandleKey(kKeyEnter);
    session.HandleKey(kKeyEnd);  // True
    session.HandleKey(kKeyEnter);
    EXPECT_TRUE(widget->Styles().Contains(vcl::fsItalic));
    // The set stays open after the change, and shows the new value.
    EXPECT_TRUE(session.CurrentRow() != nullptr && session.CurrentRow()->Name() == "fsItalic");
    EXPECT_NE(ScreenText().find("[fsItalic]"), std::string::npos);
    GoToRow("Styles");
    session.HandleKey(kKeyLeft);
    EXPECT_FALSE(session.CurrentRow()->Expanded());
}

TEST_F(SessionTest, PasswordsNeverShow) {
    TTestWidget* widget = PlaceWidget();
    widget->SetUserPassword("sesame");
    session.Inspector().Refresh();
    EXPECT_EQ(ScreenText().find("sesame"), std::string::npos);
    EXPECT_NE(ScreenText().find("***"), std::string::npos);
    GoToRow("UserPassword");
    session.HandleKey(kKeyEnter);
    ASSERT_TRUE(session.Prompting());
    EXPECT_EQ(session.PromptText(), "");  // not filled in with the old one
    Type("opensesame");
    EXPECT_EQ(ScreenText().find("opensesame"), std::string::npos);
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(widget->UserPassword(), "opensesame");
}

TEST_F(SessionTest, CollectionEditorListsItemsAddsOneAndInspectsIt) {
    TTestWidget* widget = PlaceWidget();
    GoToRow("Items");
    const size_t changes = session.UndoDepth();
    session.HandleKey(kKeyEnter);  // the ellipsis button
    ASSERT_TRUE(session.Listing());
    EXPECT_EQ(session.ListItems(), (std::vector<std::string>{"(add an item)"}));
    EXPECT_EQ(session.UndoDepth(), changes);  // opening the editor changes nothing
    session.HandleKey(kKeyEnter);
    ASSERT_EQ(widget->Items()->Count(), 1);
    EXPECT_EQ(session.Focus(), Pane::Inspector);
    GoToRow("Label");
    Type("First");
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(dynamic_cast<designertest::TTestItem*>(widget->Items()->Items(0))->Label(), "First");
    EXPECT_NE(ScreenText().find("TestWidget1.Items[0]"), std::string::npos) << ScreenText();
    // Back to the component through the tree.
    FocusOn(Pane::Tree);
    session.HandleKey(kKeyDown);
    EXPECT_EQ(session.Selected(), widget);
}

TEST_F(SessionTest, EventsShowOnTheirOwnTab) {
    PlaceWidget();
    FocusOn(Pane::Inspector);
    session.HandleKey(Ctrl('e'));
    EXPECT_TRUE(session.ShowingEvents());
    ASSERT_EQ(session.Rows().size(), 1u);
    EXPECT_EQ(session.Rows()[0]->Name(), "OnChange");
    EXPECT_NE(ScreenText().find("[Events]"), std::string::npos);
    session.HandleKey(Ctrl('e'));
    EXPECT_FALSE(session.ShowingEvents());
}

TEST_F(SessionTest, RenameAndDeleteFromTheTree) {
    PlaceWidget();
    FocusOn(Pane::Tree);
    session.HandleKey('r');
    ASSERT_TRUE(session.Prompting());
    session.HandleKey(Ctrl('u'));
    Type("Gauge");
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(session.Selected()->Name(), "Gauge");
    // A name in use is refused with the component's message.
    PlaceWidget();
    FocusOn(Pane::Tree);
    session.HandleKey('r');
    session.HandleKey(Ctrl('u'));
    Type("Gauge");
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(session.Selected()->Name(), "TestWidget1");
    EXPECT_NE(session.Status().find("Gauge"), std::string::npos);

    session.HandleKey(kKeyDelete);
    ASSERT_EQ(session.Tree().size(), 2u);
    EXPECT_EQ(session.Selected()->Name(), "Gauge");
    session.HandleKey(kKeyHome);
    session.HandleKey('d');  // the form itself stays
    EXPECT_EQ(session.Tree().size(), 2u);
}

TEST_F(SessionTest, ShiftArrowsSelectSeveralComponentsToEditAndDeleteTogether) {
    TTestWidget* first = PlaceWidget();
    TTestWidget* second = PlaceWidget();
    PlaceWidget();
    session.Select(first);
    FocusOn(Pane::Tree);
    session.HandleKey(kKeyShiftDown);
    EXPECT_EQ(session.Designer().Selection(), (std::vector<vcl::TPersistent*>{first, second}));
    EXPECT_EQ(session.Cursor(), second);
    const std::string screen = ScreenText();
    EXPECT_NE(screen.find("*  TestWidget1"), std::string::npos) << screen;
    EXPECT_NE(screen.find(">  TestWidget2"), std::string::npos) << screen;
    EXPECT_NE(screen.find("2 components"), std::string::npos) << screen;
    // Name is not among the rows of several components; Caption is.
    GoToRow("Caption");
    Type("Both");
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(first->Caption(), "Both");
    EXPECT_EQ(second->Caption(), "Both");
    FocusOn(Pane::Tree);
    session.HandleKey(kKeyDelete);
    const auto tree = session.Tree();
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[1].component->Name(), "TestWidget3");
    EXPECT_EQ(session.Selected(), session.Root());
    session.HandleKey(Ctrl('z'));
    EXPECT_EQ(session.Tree().size(), 4u);
}

TEST_F(SessionTest, ComponentEditorVerbsRunFromTheirList) {
    TTestWidget* widget = PlaceWidget();
    FocusOn(Pane::Tree);
    session.HandleKey('v');
    ASSERT_TRUE(session.Listing());
    EXPECT_EQ(session.ListItems(), (std::vector<std::string>{"Fill caption", "Count up"}));
    session.HandleKey(kKeyDown);
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(widget->Count(), 1);
    session.HandleKey(kKeyEnter);  // a double click runs the first verb
    EXPECT_EQ(widget->Caption(), "Filled");
    session.HandleKey(kKeyHome);
    session.HandleKey('v');
    EXPECT_FALSE(session.Listing());
    EXPECT_NE(session.Status().find("no editor verbs"), std::string::npos);
}

TEST_F(SessionTest, SavesTextAndBinaryAsTheFormWriterWrites) {
    const std::string file = (dir / "new.dfm").string();
    session.New(file);
    TTestWidget* widget = PlaceWidget();
    GoToRow("Caption");
    Type("Saved");
    session.HandleKey(kKeyEnter);
    session.HandleKey(Ctrl('s'));
    EXPECT_FALSE(session.Modified());
    vcl::TStringStream text;
    vcl::WriteForm(&text, session.Root(), vcl::TFormFormat::Text);
    EXPECT_EQ(Read(file), text.DataString());
    EXPECT_NE(Read(file).find("Caption = 'Saved'"), std::string::npos);

    session.HandleKey(Ctrl('b'));
    session.HandleKey(Ctrl('s'));
    vcl::TStringStream binary;
    vcl::WriteForm(&binary, session.Root(), vcl::TFormFormat::Binary);
    EXPECT_EQ(Read(file), binary.DataString());
    EXPECT_EQ(Read(file).substr(0, 4), "TPF0");

    Session again;
    ASSERT_TRUE(again.Open(file)) << again.Status();
    EXPECT_EQ(again.Format(), vcl::TFormFormat::Binary);
    auto* read = dynamic_cast<TTestWidget*>(again.Designer().GetComponent(widget->Name()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Caption(), "Saved");
}

TEST_F(SessionTest, SaveAsNewAndOpenThroughTheirPrompts) {
    PlaceWidget();
    const std::string file = (dir / "typed.dfm").string();
    session.HandleKey(Ctrl('w'));
    ASSERT_TRUE(session.Prompting());
    Type(file);
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(session.FileName(), file);
    EXPECT_FALSE(session.Modified());
    session.HandleKey(Ctrl('n'));
    EXPECT_EQ(session.Tree().size(), 1u);
    EXPECT_EQ(session.FileName(), "");
    // A new form without a name asks for one on save.
    session.HandleKey(Ctrl('s'));
    ASSERT_TRUE(session.Prompting());
    session.HandleKey(kKeyEscape);
    session.HandleKey(Ctrl('o'));
    ASSERT_TRUE(session.Prompting());
    Type(file);
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(session.Tree().size(), 2u);
    EXPECT_EQ(session.FileName(), file);
}

TEST_F(SessionTest, LongListsScrollToKeepTheCursorInView) {
    PlaceWidget();
    FocusOn(Pane::Inspector);
    session.HandleKey(kKeyEnd);
    const Screen small = session.Render(80, 9);
    std::string text;
    for (const std::string& line : small.lines) {
        text += line + "\n";
    }
    EXPECT_NE(text.find(">"), std::string::npos);
    EXPECT_NE(text.find("Items"), std::string::npos) << text;
    EXPECT_EQ(text.find("Caption"), std::string::npos) << text;
}

TEST_F(SessionTest, SavingKeepsTheFilesPermissions) {
    const std::string file = Write("private.dfm", kForm);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(session.Open(file));
    ASSERT_TRUE(session.Save()) << session.Status();
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SessionTest, FailedSaveLeavesNoFileBehind) {
    const fs::path target = dir / "taken";
    fs::create_directory(target);  // a folder where the form should go: the rename fails
    EXPECT_FALSE(session.SaveAs(target.string()));
    EXPECT_NE(session.Status().find("Cannot write"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(session.SaveAs((dir / "no" / "such" / "folder.dfm").string()));
}

TEST_F(SessionTest, UndoPutsBackTheFormBeforeTheLastChange) {
    TTestWidget* widget = PlaceWidget();
    GoToRow("Caption");
    Type("First");
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(widget->Caption(), "First");
    session.HandleKey(Ctrl('z'));
    auto* back = dynamic_cast<TTestWidget*>(session.Designer().GetComponent("TestWidget1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Caption(), "");
    EXPECT_EQ(session.Selected(), back);
    session.HandleKey(Ctrl('z'));
    EXPECT_EQ(session.Tree().size(), 1u);
    session.HandleKey(Ctrl('z'));
    EXPECT_EQ(session.Status(), "Nothing to undo");
}

TEST_F(SessionTest, QuitAsksAgainWhileTheFormHasUnsavedChanges) {
    session.HandleKey(Ctrl('q'));
    EXPECT_TRUE(session.QuitRequested());
    Session changed;
    FocusOn(Pane::Palette);  // (on the fixture's session)
    changed.HandleKey(kKeyTab);
    changed.HandleKey(kKeyTab);
    changed.HandleKey(kKeyEnter);
    ASSERT_TRUE(changed.Modified());
    changed.HandleKey(Ctrl('q'));
    EXPECT_FALSE(changed.QuitRequested());
    changed.HandleKey(Ctrl('q'));
    EXPECT_TRUE(changed.QuitRequested());
}

TEST_F(SessionTest, MessagesOfEditorsGoToTheStatusLine) {
    TerminalHooks hooks(session);
    EXPECT_EQ(hooks.MessageBox("Connected", "Database", 0), vcl::DefaultMessageBoxAnswer(0));
    EXPECT_EQ(session.Status(), "Database: Connected");
    hooks.ShowException("EDatabaseError", "No server");
    EXPECT_NE(ScreenText().find("EDatabaseError: No server"), std::string::npos);
    vcl::TForm dialog(nullptr);
    dialog.SetName("LoginDialog");
    EXPECT_EQ(hooks.ShowModal(dialog), vcl::mrCancel);
    EXPECT_NE(session.Status().find("LoginDialog"), std::string::npos);
}

TEST_F(SessionTest, FormViewDrawsControlsWhereTheyAreAndArrowsMoveThem) {
    PlaceWidget();
    FocusOn(Pane::Palette);
    Keys({kKeyDown, kKeyEnter});  // a button
    auto* button = dynamic_cast<vcl::TButton*>(session.Selected());
    ASSERT_NE(button, nullptr);
    button->SetBounds(16, 32, 80, 32);
    session.HandleKey(Ctrl('f'));
    ASSERT_TRUE(session.ShowingForm());
    session.Select(session.Root());
    session.HandleKey(kKeyTab);
    EXPECT_EQ(session.Selected(), button);
    EXPECT_EQ(session.Focus(), Pane::Palette);
    Screen screen = session.Render(120, 40);
    // Row 2 of the form (line 1 of the screen is the view's title), column 2.
    EXPECT_EQ(screen.lines[4].substr(2, 10), "+Button1-+");
    EXPECT_EQ(screen.lines[5].substr(2, 10), "+--------+");
    EXPECT_NE(screen.lines[37].find("Not visual: TestWidget1"), std::string::npos);
    session.HandleKey(kKeyRight);
    session.HandleKey(kKeyDown);
    EXPECT_EQ(button->Left(), 24);
    EXPECT_EQ(button->Top(), 48);
    screen = session.Render(120, 40);
    EXPECT_EQ(screen.lines[5].substr(3, 10), "+Button1-+");
    session.HandleKey(Ctrl('z'));
    session.HandleKey(kKeyEscape);
    EXPECT_FALSE(session.ShowingForm());
    auto* back = dynamic_cast<vcl::TButton*>(session.Designer().GetComponent("Button1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Left(), 24);
    EXPECT_EQ(back->Top(), 32);
}

TEST_F(SessionTest, ScreenHasExactlyTheAskedSize) {
    for (auto [w, h] : {std::pair{120, 40}, std::pair{80, 24}, std::pair{30, 5}}) {
        const Screen s = session.Render(w, h);
        ASSERT_EQ(static_cast<int>(s.lines.size()), h);
        for (const std::string& line : s.lines) {
            EXPECT_EQ(static_cast<int>(line.size()), w);
        }
    }
}

}  // namespace
