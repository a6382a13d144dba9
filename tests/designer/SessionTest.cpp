// The designer session driven key by key, as a person at the terminal drives it: the
// component tree of an opened form, the palette and placing, the Object Inspector's
// rows, value lists and sub-rows, renaming and deleting, editor verbs, saving as text
// and binary, and undo.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ASACOMP.h"
#include "ASADatabase.h"
#include "ASAQuery.h"
#include "ClassLibraryRegister.h"
#include "DesignerSession.h"
#include "DialogView.h"
#include "TestWidget.h"
#include "ide/Packages.h"
#include "vcl/DataSource.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/Forms.h"
#include "vcl/Spin.h"
#include "vcl/StdCtrls.h"
#include "vcl/Streaming.h"

using namespace designer;
using designertest::TTestWidget;

namespace {

namespace fs = std::filesystem;

// Drives a designer Session through HandleKey, line commands and its Open, Save and Render calls,
// then checks the component tree, the inspector's rows, the drawn screen and the saved bytes.
// SessionTest holds the package loader, the session under test and a scratch folder;
// DorvaneFormTest adds the system's own packages and terminal hooks, and TerminalDialogTest swaps
// those hooks for ones that run a script inside a modal dialog. Packages are loaded before a key
// is sent, because placing and reading components need their classes. Hooks that refer to a
// session are taken out of the application before that session goes. The two DialogViewTest cases
// build their own session and hooks instead of using a fixture.
class SessionTest : public ::testing::Test {
  protected:
    // The test package; the fixture of the system's components loads the designer's own.
    virtual void LoadPackages() { packages.Load("designertest", designertest::RegisterTestPackage); }
    // LoadPackages is virtual, so a derived fixture's packages are registered here in place of the
    // test package. The process id in the folder name keeps test processes running side by side
    // apart; tests within one process get the same name one after the other.
    void SetUp() override {
        LoadPackages();
        dir = fs::temp_directory_path() / ("dorvane-designer-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    // The next test in this process uses the same folder name, so leftovers would leak into it.
    // FailedSaveLeavesNoFileBehind counts the folder's entries and would fail on a stray file.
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
    // Tab goes round the three panes, so three presses are enough to reach a pane from wherever
    // the focus is. A failed ASSERT here returns from this helper only; the calling test goes on
    // with its next line.
    void FocusOn(Pane pane) {
        for (int i = 0; i < 3 && session.Focus() != pane; ++i) {
            session.HandleKey(kKeyTab);
        }
        ASSERT_EQ(session.Focus(), pane);
    }
    // Moves the inspector's cursor to the row of that name.
    void GoToRow(const std::string& name) {
        // Starting from Home lets the walk find rows above the old cursor as well. The row count
        // bounds it, so a name that is not there ends in the assertion below and not in an endless
        // loop.
        FocusOn(Pane::Inspector);
        session.HandleKey(kKeyHome);
        for (size_t i = 0; i < session.Rows().size() && session.CurrentRow()->Name() != name; ++i) {
            session.HandleKey(kKeyDown);
        }
        ASSERT_NE(session.CurrentRow(), nullptr);
        ASSERT_EQ(session.CurrentRow()->Name(), name);
    }
    // Relies on the palette standing on its first page and first class, as it does in a fresh
    // session; after a test has moved the palette cursor, Enter places something else and the cast
    // gives null. The focus stays on the palette and the new component becomes the selection.
    TTestWidget* PlaceWidget() {
        FocusOn(Pane::Palette);
        session.HandleKey(kKeyEnter);  // page "Test", its first class
        return dynamic_cast<TTestWidget*>(session.Selected());
    }
    // The line breaks between the screen's lines keep a search from matching text that runs from
    // the end of one line into the start of the next.
    std::string ScreenText() {
        std::string text;
        for (const std::string& line : session.Render(120, 40).lines) {
            text += line + "\n";
        }
        return text;
    }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before its path is returned to a caller that opens it at once. Binary mode writes the
    // bytes as given, line feeds included.
    std::string Write(const std::string& name, const std::string& content) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Declared ahead of session, so it is destroyed after it: members go in reverse order, and the
    // session's form goes while the loader that brought in its classes still exists.
    ide::TPackageLoader packages;
    Session session;
    fs::path dir;
};

// Gives a tree of three: the form, then two children in file order. Source names the other
// component, so reading it also tests that a reference between components is resolved.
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
    // Tree() is a flat list with the form first and its children after it, told apart by depth:
    // index 0 is Form1, index 1 DataSource1 and index 2 Widget1 at depth 1.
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
    // The text holds only the name DataSource1; after reading, the property must point to the same
    // object that stands in the tree.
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
    // The 28 characters are 26 for "object MainForm: TMainForm" and 2 for the line break. The
    // opened file had bare line feeds, so this also shows that the writer ends its lines with a
    // carriage return and a line feed.
    EXPECT_EQ(Read(session.FileName()).substr(0, 28), "object MainForm: TMainForm\r\n");
    session.SetFormat(vcl::TFormFormat::Binary);
    ASSERT_TRUE(session.Save());
    // Skips the four signature bytes TPF0. The class name follows with its length in front: the
    // tab character is byte 9, the length of "TMainForm", so length and name together make the 10
    // bytes compared.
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
    // The unknown property stands on the third line of the broken text, after the two object
    // lines, so the message must give the place as well as the fault.
    EXPECT_NE(session.Status().find("line 3"), std::string::npos) << session.Status();
    EXPECT_NE(session.FileName().find("good.dfm"), std::string::npos);
    EXPECT_EQ(session.Tree().size(), 3u);
    // Not a form at all, and no file.
    EXPECT_FALSE(session.Open(Write("junk.dfm", std::string("TPF0\xff\x01", 6))));
    EXPECT_FALSE(session.Open((dir / "missing.dfm").string()));
    // Still the three components of good.dfm: after a failed read of a bad property, of a damaged
    // binary and of a path that does not exist, the earlier form is what the session holds.
    EXPECT_EQ(session.Tree().size(), 3u);
}

TEST_F(SessionTest, PaletteShowsPagesAndPlacesComponentsUnderUniqueNames) {
    FocusOn(Pane::Palette);
    EXPECT_NE(ScreenText().find("<Test> 1/2"), std::string::npos);
    EXPECT_NE(ScreenText().find("TTestWidget"), std::string::npos);
    // Two presses on the same class must give two names. The number is counted per class, so the
    // tree ends with TestWidget1, TestWidget2 and DataSource1, the last starting again at 1.
    session.HandleKey(kKeyEnter);
    session.HandleKey(kKeyEnter);
    session.HandleKey(kKeyRight);
    EXPECT_NE(ScreenText().find("<Data Access> 2/2"), std::string::npos);
    session.HandleKey(kKeyEnter);
    const auto tree = session.Tree();
    // The form itself plus the three placed components; a fresh session already has an empty form
    // to place them on.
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
    // Compared as a whole list, so the order of the rows counts too. OnChange is missing on
    // purpose: events have a tab of their own, reached with Ctrl-E.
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
    // The first character opens the prompt with just itself in it, so "42" becomes the whole value
    // and is not added to the old one.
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
    // Placing DataSource1 moved the selection to it, so the widget has to be selected again before
    // its rows can be reached.
    session.Select(widget);

    GoToRow("Align");
    session.HandleKey(kKeyEnter);
    ASSERT_TRUE(session.Listing());
    EXPECT_EQ(session.ListItems(),
              (std::vector<std::string>{"alBottom", "alClient", "alLeft", "alNone", "alRight", "alTop"}));
    // The names are sorted, not in the order of the enumeration: alBottom 0, alClient 1, alLeft 2,
    // alNone 3. One Down from there reaches alRight at index 4, which is what Enter then sets.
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
    // The form and the widget itself are on the form too but are not offered: the list holds just
    // the components that fit the type of the property.
    EXPECT_EQ(session.ListItems(), (std::vector<std::string>{"DataSource1"}));
    session.HandleKey(kKeyEnter);
    EXPECT_NE(widget->Source(), nullptr);
}

TEST_F(SessionTest, SetsExpandIntoElementRows) {
    TTestWidget* widget = PlaceWidget();
    GoToRow("Styles");
    EXPECT_TRUE(session.CurrentRow()->Expandable());
    // Right opens the set, and its elements become rows of their own one level deeper; GoToRow can
    // find fsItalic only after this.
    session.HandleKey(kKeyRight);
    GoToRow("fsItalic");
    EXPECT_EQ(session.CurrentRow()->Level(), 1);
    session.HandleKey(kKeyEnter);
    // An element's list is False then True, so End lands on True whatever the current value is.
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
    // The password was set behind the inspector's back, straight on the component, so the rows
    // have to be read again before the screen can show the new state.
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
    // Placing the widget has already added undo steps, so the depth is remembered and compared
    // instead of being expected to be zero.
    const size_t changes = session.UndoDepth();
    session.HandleKey(kKeyEnter);  // the ellipsis button
    ASSERT_TRUE(session.Listing());
    EXPECT_EQ(session.ListItems(), (std::vector<std::string>{"(add an item)"}));
    EXPECT_EQ(session.UndoDepth(), changes);  // opening the editor changes nothing
    // Choosing the add entry creates the item and makes it the inspected object, which is why the
    // next rows are the item's own, such as Label, and the screen's title reads
    // TestWidget1.Items[0].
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
    // Collection items have no line in the tree, so moving the tree's cursor is what turns the
    // selection from the item back to a component.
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
    // Ctrl-U empties the prompt first, so the typed name replaces whatever it opened with and is
    // not joined to it.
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
    // The first widget's new name had freed TestWidget1, so the second one was placed under it.
    // The refused rename leaves that name in place.
    EXPECT_EQ(session.Selected()->Name(), "TestWidget1");
    EXPECT_NE(session.Status().find("Gauge"), std::string::npos);

    session.HandleKey(kKeyDelete);
    // The form and Gauge remain, and the selection moves from the deleted component to one that
    // still exists.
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
    // The anchor stays in the selection and comes first; the cursor moves on to the component just
    // reached. On the screen the cursor's line is marked with ">" and the other selected line with
    // "*".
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
    // Both widgets come back with one key: deleting a selection is a single undo step, however
    // many components it takes. The count goes from 2 to 4, the form and three widgets.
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
    // The tree's Enter runs the verb at index 0, not the one chosen last: "Count up" ran just
    // before, and here "Fill caption" does.
    session.HandleKey(kKeyEnter);  // a double click runs the first verb
    EXPECT_EQ(widget->Caption(), "Filled");
    // Home moves to the form, which has no verbs, so the key answers in the status line and does
    // not open an empty list.
    session.HandleKey(kKeyHome);
    session.HandleKey('v');
    EXPECT_FALSE(session.Listing());
    EXPECT_NE(session.Status().find("no editor verbs"), std::string::npos);
}

TEST_F(SessionTest, SavesTextAndBinaryAsTheFormWriterWrites) {
    const std::string file = (dir / "new.dfm").string();
    // Giving the file name here lets Ctrl-S save at once; without a name it would open a prompt,
    // as the next test shows.
    session.New(file);
    TTestWidget* widget = PlaceWidget();
    GoToRow("Caption");
    Type("Saved");
    session.HandleKey(kKeyEnter);
    session.HandleKey(Ctrl('s'));
    EXPECT_FALSE(session.Modified());
    vcl::TStringStream text;
    vcl::WriteForm(&text, session.Root(), vcl::TFormFormat::Text);
    // The expected bytes come from the form writer run on the same root, not from a fixed text, so
    // a change of the writer's layout does not break this test while a change the session makes to
    // the output does.
    EXPECT_EQ(Read(file), text.DataString());
    EXPECT_NE(Read(file).find("Caption = 'Saved'"), std::string::npos);

    // Ctrl-B switches the format for the next save, so the same file is written again, now as
    // binary. The session that opens it afterwards has to recognise the format from the content,
    // as the name is unchanged.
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
    // Ctrl-N cleared the file name, so saving has nowhere to write and asks. Escape must close
    // this prompt before Ctrl-O, or the path typed next would not go to the open prompt.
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
    // Nine lines cannot hold the widget's ten rows. With the cursor at the end, Items has to be
    // visible and Caption, the third row, has to have scrolled off the top.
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
    // Read and write for the owner alone, so wider rights after the save would show. Saving puts a
    // new file in place by a rename, and a new file does not take over the old one's rights by
    // itself.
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
    // The folder "taken" is the single entry expected; a second one would be the file written
    // beside the target before the rename failed.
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
    // Looked up by name again because undo puts back a form, and the widget on it need not be the
    // object placed earlier. The old pointer must not be used from here on.
    auto* back = dynamic_cast<TTestWidget*>(session.Designer().GetComponent("TestWidget1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Caption(), "");
    EXPECT_EQ(session.Selected(), back);
    // Two changes were made, placing the widget and setting its caption. The first undo cleared
    // the caption, this one takes the widget away and leaves the form alone, and a third finds
    // nothing.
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
    // Two Tabs take a new session from its starting pane to the palette, where Enter places a
    // component and so gives it an unsaved change.
    changed.HandleKey(kKeyTab);
    changed.HandleKey(kKeyTab);
    changed.HandleKey(kKeyEnter);
    ASSERT_TRUE(changed.Modified());
    // The first Ctrl-Q on a changed form does not quit; the second one straight after it does. The
    // unchanged session above quits on the first.
    changed.HandleKey(Ctrl('q'));
    EXPECT_FALSE(changed.QuitRequested());
    changed.HandleKey(Ctrl('q'));
    EXPECT_TRUE(changed.QuitRequested());
}

TEST_F(SessionTest, MessagesOfEditorsGoToTheStatusLine) {
    TerminalHooks hooks(session);
    // The hooks are called directly here and are not installed in the application. A message box
    // cannot wait for a person, so it answers with the default for its flags and leaves its title
    // and text in the status line.
    EXPECT_EQ(hooks.MessageBox("Connected", "Database", 0), vcl::DefaultMessageBoxAnswer(0));
    EXPECT_EQ(session.Status(), "Database: Connected");
    hooks.ShowException("EDatabaseError", "No server");
    EXPECT_NE(ScreenText().find("EDatabaseError: No server"), std::string::npos);
    vcl::TForm dialog(nullptr);
    dialog.SetName("LoginDialog");
    // No modal runner has been set, so the dialog is cancelled without being shown and its name
    // goes to the status line.
    EXPECT_EQ(hooks.ShowModal(dialog), vcl::mrCancel);
    EXPECT_NE(session.Status().find("LoginDialog"), std::string::npos);
}

TEST_F(SessionTest, FormViewDrawsControlsWhereTheyAreAndArrowsMoveThem) {
    PlaceWidget();
    FocusOn(Pane::Palette);
    Keys({kKeyDown, kKeyEnter});  // a button
    auto* button = dynamic_cast<vcl::TButton*>(session.Selected());
    ASSERT_NE(button, nullptr);
    // A cell stands for 8 by 16 pixels: left 16 is column 2, top 32 is row 2, width 80 is 10
    // characters and height 32 is two lines. Set directly on the button, these bounds add no undo
    // step.
    button->SetBounds(16, 32, 80, 32);
    session.HandleKey(Ctrl('f'));
    ASSERT_TRUE(session.ShowingForm());
    session.Select(session.Root());
    // In the form view Tab walks the controls instead of the panes, which is why the focus is
    // still on the palette below. TestWidget1 is passed over: it is not visual and is named only
    // at the bottom.
    session.HandleKey(kKeyTab);
    EXPECT_EQ(session.Selected(), button);
    EXPECT_EQ(session.Focus(), Pane::Palette);
    Screen screen = session.Render(120, 40);
    // Row 2 of the form (line 1 of the screen is the view's title), column 2.
    EXPECT_EQ(screen.lines[4].substr(2, 10), "+Button1-+");
    EXPECT_EQ(screen.lines[5].substr(2, 10), "+--------+");
    EXPECT_NE(screen.lines[37].find("Not visual: TestWidget1"), std::string::npos);
    // Each arrow moves the button by one cell: 8 pixels to the right makes 16 into 24, and 16
    // pixels down makes 32 into 48.
    session.HandleKey(kKeyRight);
    session.HandleKey(kKeyDown);
    EXPECT_EQ(button->Left(), 24);
    EXPECT_EQ(button->Top(), 48);
    screen = session.Render(120, 40);
    EXPECT_EQ(screen.lines[5].substr(3, 10), "+Button1-+");
    // Takes back only the last arrow key, the one down, so Top returns to 32 while Left stays at
    // 24. The button is then looked up by name, since undo may have replaced it.
    session.HandleKey(Ctrl('z'));
    session.HandleKey(kKeyEscape);
    EXPECT_FALSE(session.ShowingForm());
    auto* back = dynamic_cast<vcl::TButton*>(session.Designer().GetComponent("Button1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Left(), 24);
    EXPECT_EQ(back->Top(), 32);
}

TEST_F(SessionTest, ScreenHasExactlyTheAskedSize) {
    // Counts bytes, which equals columns as long as the screen is plain ASCII. The 30 by 5 case is
    // too small for the panes, and even then lines must be cut or filled to exactly that size.
    for (auto [w, h] : {std::pair{120, 40}, std::pair{80, 24}, std::pair{30, 5}}) {
        const Screen s = session.Render(w, h);
        ASSERT_EQ(static_cast<int>(s.lines.size()), h);
        for (const std::string& line : s.lines) {
            EXPECT_EQ(static_cast<int>(line.size()), w);
        }
    }
}

// ---------------------------------------------------------------------------------------
// A form of the system's components, designed with the packages the designer loads: the
// design-time package's Register and the class library's classes.

class DorvaneFormTest : public SessionTest {
  protected:
    // Called from the base SetUp before the session is used. The loader's report is kept, so that
    // a package that failed to load can be found by its text in the palette test.
    void LoadPackages() override { loaded = LoadDesignerPackages(packages); }
    void SetUp() override {
        SessionTest::SetUp();
        // Modal dialogs and message boxes go to the status line, as in the program.
        previousHooks = vcl::Application().SetHooks(std::make_unique<TerminalHooks>(session));
    }
    // The terminal hooks hold a reference to session, so they are taken out while it still exists.
    // Putting back the earlier ones also keeps later tests from sending their dialogs to this
    // test's session.
    void TearDown() override {
        vcl::Application().SetHooks(std::move(previousHooks));
        SessionTest::TearDown();
    }
    void OpenForm() {
        ASSERT_TRUE(session.Open(Write("data.dfm", kDataForm))) << session.Status();
        // Later comparisons use the writer's text and not kDataForm, because the writer has its
        // own layout and line ends; equal text then means an unchanged form.
        opened = WrittenText();
    }
    std::string WrittenText() {
        vcl::TStringStream text;
        vcl::WriteForm(&text, session.Root(), vcl::TFormFormat::Text);
        return text.DataString();
    }
    // Gives null both when no component has that name and when it has another class, so one null
    // check in the caller covers the two.
    template <class T>
    T* Component(const std::string& name) {
        return dynamic_cast<T*>(session.Designer().GetComponent(name));
    }
    void SelectInTree(const std::string& name) {
        vcl::TComponent* c = session.Designer().GetComponent(name);
        ASSERT_NE(c, nullptr) << name;
        // The selection alone is not enough: letters such as 'v' and 'd' are commands only when
        // the tree has the focus, while on an inspector row they would be typed into the value.
        session.Select(c);
        FocusOn(Pane::Tree);
    }
    // The query's lines, each ended by a line break.
    static std::string SqlOf(dorvane::TASAQuery* query) {
        // Lines are joined with a bar between them and none at the end: lines a and b give a|b. A
        // null query gives an empty string, so a failed lookup shows as a plain mismatch and not
        // as a crash.
        std::string lines;
        for (int i = 0; query != nullptr && i < query->SQL()->Count(); ++i) {
            lines += (i > 0 ? "|" : "") + query->SQL()->Strings(i);
        }
        return lines;
    }
    std::string RowValue(const std::string& name) {
        // Moves the inspector's cursor and the focus as a side effect, so a test that wants the
        // tree again has to call SelectInTree first.
        GoToRow(name);
        return Session::ShownValue(*session.CurrentRow());
    }

    // Two databases, a query on the first and a data source on the query; Connected is
    // not stored (False), and neither is a password.
    static constexpr const char* kDataForm =
        "object DataForm: TForm\n"
        "  object Sales: TASADatabase\n"
        "    DatabaseName = 'SalesDB'\n"
        "    UserName = 'clerk'\n"
        "  end\n"
        "  object Archive: TASADatabase\n"
        "    DatabaseName = 'ArchiveDB'\n"
        "  end\n"
        "  object Orders: TASAQuery\n"
        "    DatabaseName = 'SalesDB'\n"
        "    SQL.Strings = (\n"
        "      'select * from orders')\n"
        "  end\n"
        "  object OrdersSource: TDataSource\n"
        "    DataSet = Orders\n"
        "  end\n"
        "end\n";

    std::string loaded;
    std::string opened;  // the opened form as the writer writes it
    std::unique_ptr<vcl::TApplicationHooks> previousHooks;
};

TEST_F(DorvaneFormTest, PaletteHoldsThePackagesComponentsAndTheClassLibrarysClasses) {
    EXPECT_EQ(packages.Packages(), (std::vector<std::string>{"Dorvane", "dorvane-designer-classes"}));
    // The first is the system's design-time package itself, not a registration of the
    // designer's own.
    const auto entries = DesignerPackages();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].registerProc, &dorvane::Register);
    EXPECT_FALSE(entries[0].designerOwn);
    EXPECT_TRUE(entries[1].designerOwn);
    EXPECT_NE(loaded.find("Package Dorvane loaded"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("failed"), std::string::npos) << loaded;
    struct Expected {
        const char* page;
        std::vector<std::string> classes;
    };
    // Compared by index below, so the order of pages and of classes within a page is part of what
    // is expected, not just their presence.
    const Expected expected[] = {
        {"Dorvane", {"TASATable", "TASAQuery", "TASADatabase", "TASAStoredProc", "TASAUpdateSQL"}},
        {"Data Access", {"TDataSource"}},
        {"Standard", {"TLabel", "TEdit", "TButton", "TCheckBox", "TListBox", "TComboBox"}},
    };
    const auto palette = ide::Palette();
    // Has to be an ASSERT: the loop reads expected[i] for each palette page, and an extra page
    // would read past the end of the array.
    ASSERT_EQ(palette.size(), std::size(expected));
    for (size_t i = 0; i < palette.size(); ++i) {
        SCOPED_TRACE(expected[i].page);
        EXPECT_EQ(palette[i].name, expected[i].page);
        std::vector<std::string> names;
        for (const vcl::TClassInfo* info : palette[i].classes) {
            names.push_back(info->ClassName());
        }
        EXPECT_EQ(names, expected[i].classes);
    }
    // The design package's own palette is only its page.
    const auto own = packages.PackagePalette("Dorvane");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].name, "Dorvane");
}

TEST_F(DorvaneFormTest, InspectorShowsTheComponentsPropertiesWithTheFormsDatabasesListed) {
    OpenForm();
    const auto tree = session.Tree();
    std::vector<std::string> names;
    for (const TreeItem& item : tree) {
        names.push_back(item.component->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"DataForm", "Sales", "Archive", "Orders", "OrdersSource"}));
    EXPECT_NE(ScreenText().find("Orders: TASAQuery"), std::string::npos);

    SelectInTree("Sales");
    EXPECT_EQ(RowValue("DatabaseName"), "SalesDB");
    EXPECT_EQ(RowValue("UserName"), "clerk");
    EXPECT_EQ(RowValue("Connected"), "False");
    // An empty password shows as empty, not as stars, so the row tells whether one is set.
    EXPECT_EQ(RowValue("UserPassword"), "");
    EXPECT_EQ(RowValue("About"), "About...");

    SelectInTree("Orders");
    EXPECT_EQ(RowValue("Active"), "False");
    GoToRow("SQL");
    EXPECT_NE(ScreenText().find("SQL"), std::string::npos);
    EXPECT_EQ(SqlOf(Component<dorvane::TASAQuery>("Orders")), "select * from orders");
    // The package's editor lists the databases of the form (the process's database
    // components) without connecting to any.
    GoToRow("DatabaseName");
    session.HandleKey(kKeyF4);
    ASSERT_TRUE(session.Listing()) << session.Status();
    const auto& items = session.ListItems();
    // Looks for the two names instead of comparing the whole list, because the list covers the
    // databases of the process and may hold ones from outside this form.
    EXPECT_NE(std::find(items.begin(), items.end(), "SalesDB"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "ArchiveDB"), items.end());
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end()));
    session.HandleKey(kKeyEscape);
    EXPECT_FALSE(session.Modified());
    EXPECT_FALSE(Component<dorvane::TASADatabase>("Sales")->Connected());
}

TEST_F(DorvaneFormTest, ChangedPropertySavesInTextAndBinaryAndReopensWithoutThePassword) {
    OpenForm();
    // The query moves to the other database, chosen from the value list.
    SelectInTree("Orders");
    GoToRow("DatabaseName");
    session.HandleKey(kKeyF4);
    ASSERT_TRUE(session.Listing()) << session.Status();
    const auto& items = session.ListItems();
    const auto archive = std::find(items.begin(), items.end(), "ArchiveDB");
    ASSERT_NE(archive, items.end());
    // Walks up or down from the current value, since the position of ArchiveDB depends on what
    // else is in the list. The ASSERT above that the name was found is what makes the loop end.
    while (session.ListIndex() != archive - items.begin()) {
        session.HandleKey(session.ListIndex() < archive - items.begin() ? kKeyDown : kKeyUp);
    }
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(Component<dorvane::TASAQuery>("Orders")->DatabaseName(), "ArchiveDB");
    // A password typed into the inspector is the component's, never the file's.
    SelectInTree("Sales");
    GoToRow("UserPassword");
    session.HandleKey(kKeyEnter);
    Type("Swordfish42");
    session.HandleKey(kKeyEnter);
    EXPECT_EQ(Component<dorvane::TASADatabase>("Sales")->UserPassword(), "Swordfish42");
    EXPECT_TRUE(session.Modified());

    struct Case {
        vcl::TFormFormat format;
        const char* name;
    };
    for (const Case& c : {Case{vcl::TFormFormat::Text, "text"}, Case{vcl::TFormFormat::Binary, "binary"}}) {
        SCOPED_TRACE(c.name);
        // Ctrl-B toggles, so it is pressed only when the format differs: not in the first round,
        // as the form was opened from text, but in the second.
        if (session.Format() != c.format) {
            session.HandleKey(Ctrl('b'));
        }
        ASSERT_EQ(session.Format(), c.format);
        session.HandleKey(Ctrl('s'));
        EXPECT_FALSE(session.Modified()) << session.Status();
        const std::string saved = Read(session.FileName());
        vcl::TStringStream written;
        vcl::WriteForm(&written, session.Root(), c.format);
        EXPECT_EQ(saved, written.DataString());
        EXPECT_EQ(saved.find("Swordfish42"), std::string::npos);
        // The property's name must be missing as well as its value: a stored empty password would
        // still be a trace of it. Connected is left out because it is False.
        EXPECT_EQ(saved.find("UserPassword"), std::string::npos);
        EXPECT_EQ(saved.find("Connected"), std::string::npos);
        EXPECT_EQ(saved.find("About"), std::string::npos);

        Session again;
        ASSERT_TRUE(again.Open(session.FileName())) << again.Status();
        EXPECT_EQ(again.Format(), c.format);
        auto* query = dynamic_cast<dorvane::TASAQuery*>(again.Designer().GetComponent("Orders"));
        auto* database = dynamic_cast<dorvane::TASADatabase*>(again.Designer().GetComponent("Sales"));
        auto* source = dynamic_cast<vcl::TDataSource*>(again.Designer().GetComponent("OrdersSource"));
        ASSERT_NE(query, nullptr);
        ASSERT_NE(database, nullptr);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(query->DatabaseName(), "ArchiveDB");
        EXPECT_EQ(SqlOf(query), "select * from orders");
        EXPECT_FALSE(query->Active());
        EXPECT_EQ(database->UserName(), "clerk");
        EXPECT_EQ(database->UserPassword(), "");
        // Compares with the query of the reopened form, so the data source has to be linked within
        // its own form and not to the query of the same name that the first session still holds.
        EXPECT_EQ(source->DataSet(), query);
        // What the reopened form writes is the file again.
        vcl::TStringStream rewritten;
        vcl::WriteForm(&rewritten, again.Root(), c.format);
        EXPECT_EQ(rewritten.DataString(), saved);
    }
}

TEST_F(DorvaneFormTest, UndoPutsBackTheFormOfTheSystemsComponents) {
    OpenForm();
    SelectInTree("Orders");
    GoToRow("DatabaseName");
    Type("ArchiveDB");
    session.HandleKey(kKeyEnter);
    ASSERT_EQ(Component<dorvane::TASAQuery>("Orders")->DatabaseName(), "ArchiveDB");
    SelectInTree("OrdersSource");
    // The second change. Undo must take the two back in reverse order: first the deletion, then
    // the database name.
    session.HandleKey('d');
    ASSERT_EQ(session.Designer().GetComponent("OrdersSource"), nullptr);

    session.HandleKey(Ctrl('z'));  // the data source is back, on the query
    auto* source = Component<vcl::TDataSource>("OrdersSource");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->DataSet(), Component<dorvane::TASAQuery>("Orders"));
    EXPECT_EQ(Component<dorvane::TASAQuery>("Orders")->DatabaseName(), "ArchiveDB");
    session.HandleKey(Ctrl('z'));  // the query on its first database
    // Fetched again after the undo. Its database name, its SQL and the data source's link to it
    // are all checked, because putting a form back has to restore the links between components as
    // well as their values.
    auto* query = Component<dorvane::TASAQuery>("Orders");
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->DatabaseName(), "SalesDB");
    EXPECT_EQ(SqlOf(query), "select * from orders");
    EXPECT_EQ(Component<vcl::TDataSource>("OrdersSource")->DataSet(), query);
    session.HandleKey(Ctrl('z'));
    EXPECT_EQ(session.Status(), "Nothing to undo");
    EXPECT_EQ(WrittenText(), opened);
}

TEST_F(DorvaneFormTest, OpeningTheFormAgainKeepsTheQueryOnItsDatabase) {
    // The form read anew finds its own databases, and the old form's going unbinds nothing.
    OpenForm();
    ASSERT_TRUE(session.Open(session.FileName())) << session.Status();
    auto* query = Component<dorvane::TASAQuery>("Orders");
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->DatabaseName(), "SalesDB");
    // Comparing the name alone would not be enough: the old form had a database called SalesDB
    // too. The pointer shows that the query is bound to the database component on the form now
    // open.
    EXPECT_EQ(query->Database(), Component<dorvane::TASADatabase>("Sales"));
    EXPECT_EQ(WrittenText(), opened);
    // A file that does not read leaves the form as it was, its query still on its database.
    EXPECT_FALSE(session.Open(Write("broken.dfm", "object DataForm: TForm\n  Nonsense = 1\nend\n")));
    query = Component<dorvane::TASAQuery>("Orders");
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->Database(), Component<dorvane::TASADatabase>("Sales"));
    EXPECT_EQ(WrittenText(), opened);
}

TEST_F(DorvaneFormTest, ConnectionDialogCannotShowInTheTerminalAndChangesNothing) {
    OpenForm();
    SelectInTree("Sales");
    // From the verb list and by the double click (the editor's first verb) alike.
    struct Case {
        const char* how;
        std::vector<int> keys;
    };
    const Case cases[] = {{"verb list", {'v', kKeyEnter}}, {"double click", {kKeyEnter}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Cleared for each round, so the second way of opening the dialog cannot pass on the
        // message the first one left.
        session.SetStatus("");
        if (c.keys.front() == 'v') {
            session.HandleKey('v');
            ASSERT_TRUE(session.Listing());
            EXPECT_EQ(session.ListItems(),
                      (std::vector<std::string>{"TASADatabase Connection properties..."}));
            session.HandleKey(kKeyEnter);
        } else {
            for (int k : c.keys) {
                session.HandleKey(k);
            }
        }
        EXPECT_FALSE(session.Listing());
        EXPECT_FALSE(session.Prompting());
        const std::string status = session.Status();
        EXPECT_NE(status.find("'Connect to Adaptive Server Anywhere' (ConnParam)"), std::string::npos)
            << status;
        EXPECT_NE(status.find("cannot show in the terminal"), std::string::npos) << status;
        EXPECT_NE(status.find("nothing changed"), std::string::npos) << status;
        EXPECT_NE(ScreenText().find("cannot show in the terminal"), std::string::npos);
        EXPECT_FALSE(session.Modified());
        // A dialog that was cancelled must not leave an undo step behind, or the next Ctrl-Z would
        // seem to do nothing.
        EXPECT_EQ(session.UndoDepth(), 0u);
        auto* database = Component<dorvane::TASADatabase>("Sales");
        ASSERT_NE(database, nullptr);
        EXPECT_FALSE(database->Connected());
        EXPECT_EQ(database->DatabaseName(), "SalesDB");
        EXPECT_EQ(database->UserName(), "clerk");
        EXPECT_EQ(WrittenText(), opened);
    }
}

TEST_F(DorvaneFormTest, ARunThatCannotConnectSaysWhyAndLeavesTheDesignAsItWas) {
    OpenForm();
    SelectInTree("Orders");
    GoToRow("Tag");
    session.HandleKey('3');
    session.HandleKey(kKeyEnter);  // one change to undo later
    ASSERT_EQ(session.UndoDepth(), 1u);
    const std::string before = WrittenText();
    // By the key and by the line command alike; no terminal asks for the password here.
    for (const char* how : {"key", "command"}) {
        SCOPED_TRACE(how);
        session.SetStatus("");
        std::string error;
        // The same failure is reported in two ways: the key leaves it in the status line, the line
        // command throws it. Both are brought into one string, so the checks below hold for
        // either.
        if (std::string(how) == "key") {
            session.HandleKey(Ctrl('r'));
            error = session.Status();
        } else {
            try {
                session.Command("run");
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        EXPECT_FALSE(session.Running());
        EXPECT_NE(error.find("Run: "), std::string::npos) << error;
        EXPECT_NE(error.find("SalesDB"), std::string::npos) << error;
        EXPECT_EQ(WrittenText(), before);
        // Still the one step made by setting Tag: a run that fails adds none and drops none. The
        // undo after the loop depends on this to get back to the opened form.
        EXPECT_EQ(session.UndoDepth(), 1u);
        EXPECT_TRUE(session.Modified());
        EXPECT_EQ(session.Selected()->Name(), "Orders");
        EXPECT_EQ(Component<dorvane::TASAQuery>("Orders")->Database(),
                  Component<dorvane::TASADatabase>("Sales"));
        EXPECT_NE(ScreenText().find("OrdersSource"), std::string::npos);
    }
    session.HandleKey(Ctrl('z'));
    EXPECT_EQ(WrittenText(), opened);
}

TEST_F(DorvaneFormTest, LineCommandsAnswerInOrderAndAFailedOneDoesNotStopTheRest) {
    OpenForm();
    struct Case {
        const char* command;
        const char* answer;  // "ok ..." or "error: ..." (the start of it)
    };
    // The commands share one session and act on its current selection, so a row depends on those
    // before it. The undo brings back Spare and not an older state, because the failed "select
    // Nowhere" in between adds no step; the last row shows that the query's change of database was
    // left alone.
    const Case cases[] = {
        {"select Orders", "ok Orders"},
        {"get DatabaseName", "ok SalesDB"},
        {"values DatabaseName", "ok 2 values\nArchiveDB\nSalesDB"},
        {"set DatabaseName ArchiveDB", "ok ArchiveDB"},
        {"set Tag many", "error: "},
        {"select Sales", "ok Sales"},
        {"set UserPassword hidden", "ok ***"},
        {"get UserPassword", "ok ***"},
        {"verbs", "ok 1 verbs\n0 TASADatabase Connection properties..."},
        {"verb 0", "ok The dialog 'Connect to Adaptive Server Anywhere' (ConnParam) cannot show"},
        {"verb 7", "error: no verb 7 on Sales"},
        {"add TNoSuchClass", "error: no class TNoSuchClass"},
        {"add TDataSource", "ok DataSource1"},
        {"set DataSet Orders", "ok Orders"},
        {"set DataSet Nowhere", "error: "},
        {"select Orders,OrdersSource", "ok 2 components"},
        {"rename Sales", "error: "},
        {"select DataSource1", "ok DataSource1"},
        {"rename Spare", "ok Spare"},
        {"delete", "ok Deleted Spare"},
        {"select Nowhere", "error: no component Nowhere"},
        {"undo", "ok Undone"},
        {"select Spare", "ok Spare"},  // the deletion undone
        {"frobnicate", "error: unknown command frobnicate"},
        {"select Orders", "ok Orders"},
        {"get DatabaseName", "ok ArchiveDB"},
    };
    std::string input;
    std::string expected;
    for (const Case& c : cases) {
        input += std::string(c.command) + "\n";
    }
    input += "quit\nselect Orders\n";  // nothing after quit runs
    std::istringstream in(input);
    std::ostringstream out;
    // Seven of the commands answer with an error, yet the result is 1: it tells that something
    // failed, not how much.
    EXPECT_EQ(RunLineCommands(session, in, out), 1);
    std::istringstream answers(out.str());
    std::string line;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string answer;
        // An answer may take several lines. The one for "values" has two line breaks in the table,
        // so three lines are read for it; reading too few would shift the answers that follow.
        const size_t lines =
            static_cast<size_t>(std::count(c.answer, c.answer + std::strlen(c.answer), '\n')) + 1;
        for (size_t i = 0; i < lines && std::getline(answers, line); ++i) {
            answer += (i == 0 ? "" : "\n") + line;
        }
        // Searching backwards from position 0 can match only at the start, so the table may give
        // just the beginning of a long answer, such as "error: " without the editor's own wording.
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
    }
    ASSERT_TRUE(std::getline(answers, line));
    EXPECT_EQ(line, "ok");  // quit
    // The input has a select after quit; had it been run, its answer would stand here.
    EXPECT_FALSE(std::getline(answers, line)) << line;
    EXPECT_TRUE(session.QuitRequested());
    EXPECT_EQ(out.str().find("hidden"), std::string::npos);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The editors' modal dialogs drawn in the terminal (DialogView), driven key by key from
// inside the ShowModal hook as the program's modal loop drives them.

class TerminalDialogTest : public DorvaneFormTest {
  protected:
    using Script = std::function<void(DialogView& view)>;
    void SetUp() override {
        DorvaneFormTest::SetUp();
        auto hooks = std::make_unique<TerminalHooks>(session);
        // Runs inside the call that opened the dialog, in place of a key loop: the script sends
        // the keys, then the screen and result are copied out while the form still exists. What is
        // returned here is the answer ShowModal gives to the editor.
        hooks->SetModalRunner([this](vcl::TCustomForm& form) {
            DialogView view(form);
            shown = form.Name();
            if (script) {
                script(view);
            }
            last = Screen(view);
            result = form.ModalResult();
            return result;
        });
        // The fixture's cancelling hooks go; its TearDown puts back the ones before them.
        vcl::Application().SetHooks(std::move(hooks));
    }
    static std::string Screen(DialogView& view) {
        std::string text;
        // Each line is checked to be 100 bytes, and with its line break it takes 101 in the joined
        // text. The caret check in the connection dialog test computes its offset from that.
        for (const std::string& line : view.Render(100, 30)) {
            EXPECT_EQ(line.size(), 100u);
            text += line + "\n";
        }
        return text;
    }
    static std::string FocusName(DialogView& view) {
        vcl::TWinControl* c = view.Form().ActiveControl();
        return c == nullptr ? "" : c->Name();
    }
    // Tabs until the control of that name has the focus.
    static void TabTo(DialogView& view, const std::string& name) {
        // Sixty Tabs are the limit, so a control that cannot be reached, for example one on a page
        // that is not active, fails the assertion below and does not loop for ever.
        for (int i = 0; i < 60 && FocusName(view) != name; ++i) {
            view.HandleKey(kKeyTab);
        }
        ASSERT_EQ(FocusName(view), name);
    }
    // Hides the fixture's own Type: within this class the characters go to the dialog, not to the
    // session behind it.
    static void Type(DialogView& view, const std::string& text) {
        for (char c : text) {
            view.HandleKey(c);
        }
    }
    static void Clear(DialogView& view) {
        // The length is taken once, before the first key, and one Backspace is sent for each
        // character. It works when the caret is at the end of the text, which is where it stands
        // after tabbing into an edit.
        for (size_t n = view.Form().ActiveControl()->Text().size(); n > 0; --n) {
            view.HandleKey(kKeyBackspace);
        }
    }
    void RunVerb() {
        SelectInTree("Sales");
        session.HandleKey('v');
        ASSERT_TRUE(session.Listing());
        // Returns only once the dialog has closed, because the script runs within this key. After
        // it, shown, last and result describe the finished dialog.
        session.HandleKey(kKeyEnter);
    }

    Script script;
    std::string shown;  // the form the hook ran
    std::string last;   // its screen as the loop ended
    vcl::TModalResult result = vcl::mrNone;
};

TEST_F(TerminalDialogTest, ConnectionDialogWritesWhatWasTypedOnEnterAndNothingOnEscape) {
    struct Case {
        const char* how;
        int closeKey;
        bool written;
    };
    const Case cases[] = {{"Enter presses OK", kKeyEnter, true},
                          {"Escape presses Cancel", kKeyEscape, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The form is read from the file again for each case, so what the first case wrote into
        // the database component does not reach the second. The component pointer is fetched after
        // it for the same reason.
        OpenForm();
        auto* database = Component<dorvane::TASADatabase>("Sales");
        ASSERT_NE(database, nullptr);
        // Read from the component and not assumed, so the expected check box texts below follow
        // from whatever its default is.
        const bool loginPrompt = database->LoginPrompt();
        std::string before;
        std::string typed;
        std::vector<std::string> focusOrder;
        script = [&](DialogView& view) {
            before = Screen(view);
            TabTo(view, "UIDEdit");
            // The caret sits after the user's text in its edit.
            const std::string screen = Screen(view);
            ASSERT_GE(view.CaretLine(), 0);
            const size_t lineStart = static_cast<size_t>(view.CaretLine()) * 101;
            EXPECT_EQ(screen.substr(lineStart + static_cast<size_t>(view.CaretColumn()) - 6, 6), "[clerk");
            Clear(view);
            Type(view, "dba");
            view.HandleKey(kKeyTab);
            EXPECT_EQ(FocusName(view), "PWDEdit");
            Type(view, "sesame");
            typed = Screen(view);
            view.HandleKey(kKeyBackTab);
            EXPECT_EQ(FocusName(view), "UIDEdit");
            TabTo(view, "LoginCB");
            view.HandleKey(' ');
            EXPECT_FALSE(view.Done());
            // The focus is on a check box at this point, so Enter and Escape have to reach the OK
            // and Cancel buttons from another control.
            view.HandleKey(c.closeKey);
            EXPECT_TRUE(view.Done());
        };
        RunVerb();
        EXPECT_EQ(shown, "ConnParam");
        EXPECT_NE(before.find("Connect to Adaptive Server Anywhere"), std::string::npos) << before;
        EXPECT_NE(before.find("User ID:"), std::string::npos) << before;
        EXPECT_NE(before.find("[Login]"), std::string::npos) << before;
        EXPECT_NE(before.find("< OK >"), std::string::npos) << before;
        EXPECT_NE(before.find("< Cancel >"), std::string::npos) << before;
        EXPECT_NE(before.find(loginPrompt ? "[x] Login prompt" : "[ ] Login prompt"), std::string::npos)
            << before;
        // Only the active page shows.
        EXPECT_EQ(before.find("Server name:"), std::string::npos) << before;
        EXPECT_NE(typed.find("[dba_"), std::string::npos) << typed;
        // Six characters were typed and six stars stand in the edit, with the underscore showing
        // unused space after them.
        EXPECT_NE(typed.find("[******_"), std::string::npos) << typed;
        EXPECT_EQ(typed.find("sesame"), std::string::npos) << typed;
        // The check box shows its toggled state in both cases, for the screen is taken after the
        // closing key. Cancelling does not turn the controls back; it only keeps their values from
        // being written to the database component.
        EXPECT_NE(last.find(loginPrompt ? "[ ] Login prompt" : "[x] Login prompt"), std::string::npos)
            << last;
        EXPECT_EQ(session.Status().find("sesame"), std::string::npos);
        if (c.written) {
            EXPECT_EQ(database->UserName(), "dba");
            EXPECT_EQ(database->UserPassword(), "sesame");
            EXPECT_EQ(database->LoginPrompt(), !loginPrompt);
            EXPECT_TRUE(session.Modified());
        } else {
            EXPECT_EQ(database->UserName(), "clerk");
            EXPECT_EQ(database->UserPassword(), "");
            EXPECT_EQ(database->LoginPrompt(), loginPrompt);
            EXPECT_FALSE(session.Modified());
            EXPECT_EQ(WrittenText(), opened);
        }
    }
}

TEST_F(TerminalDialogTest, PagesSwitchWithTheArrowsAndTheFocusFollows) {
    OpenForm();
    std::vector<std::string> screens;
    std::vector<std::string> focus;
    script = [&](DialogView& view) {
        TabTo(view, "UIDEdit");
        // From the Login page, two steps forward and two back, each direction once by arrow and
        // once by Ctrl with a page key: Database, Network, Database, Login.
        for (int key : {kKeyRight, kKeyCtrlPageDown, kKeyLeft, kKeyCtrlPageUp}) {
            view.HandleKey(key);
            screens.push_back(Screen(view));
            focus.push_back(FocusName(view));
        }
        view.HandleKey(kKeyEscape);
    };
    RunVerb();
    ASSERT_EQ(screens.size(), 4u);
    // These three arrays run in step with the keys above: the tab in brackets, a text found on
    // that page, and the control that takes the focus there. The ASSERT on four screens keeps the
    // index within them.
    const char* tabs[] = {"[Database]", "[Network]", "[Database]", "[Login]"};
    const char* text[] = {"Server name", "TCP/IP", "Server name", "User ID:"};
    const char* focused[] = {"ENGEdit", "TCPCB", "ENGEdit", "UIDEdit"};
    for (size_t i = 0; i < screens.size(); ++i) {
        SCOPED_TRACE(tabs[i]);
        EXPECT_NE(screens[i].find(tabs[i]), std::string::npos) << screens[i];
        EXPECT_NE(screens[i].find(text[i]), std::string::npos) << screens[i];
        EXPECT_EQ(focus[i], focused[i]);
    }
    EXPECT_EQ(screens[0].find("User ID:"), std::string::npos);
    EXPECT_FALSE(session.Modified());
}

TEST_F(TerminalDialogTest, AboutBoxShowsItsTextsAndClosesWithEnterOrEscape) {
    OpenForm();
    SelectInTree("Sales");
    GoToRow("About");
    // Enter presses its OK button (Default); Escape, with no Cancel button, closes it.
    struct Case {
        int key;
        vcl::TModalResult result;
    };
    for (const Case& c : {Case{kKeyEnter, vcl::mrOk}, Case{kKeyEscape, vcl::mrCancel}}) {
        SCOPED_TRACE(c.key);
        std::string screen;
        // Emptied before each round, so a dialog that did not open the second time cannot pass
        // with the name kept from the first.
        shown.clear();
        script = [&](DialogView& view) {
            screen = Screen(view);
            view.HandleKey(c.key);
            EXPECT_TRUE(view.Done());
        };
        // Opens the dialog of the current row's property editor, here the About row, and comes
        // back when the script has closed it.
        session.HandleKey(Ctrl('d'));
        EXPECT_EQ(shown, "AboutComp");
        EXPECT_EQ(result, c.result);
        for (const char* text :
             {"About...", "Dorvane", "TASADatabase", "Version", "Copyright the Dorvane authors", "<[OK]>"}) {
            EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
        }
        // Nothing is drawn over the form's frame, not even a label longer than the form.
        std::istringstream lines(screen);
        std::string line;
        size_t left = std::string::npos;
        size_t right = 0;
        int inside = 0;
        while (std::getline(lines, line)) {
            // The title line fixes the two columns of the frame. From there down, both columns
            // must hold a bar until a plus sign at the left marks the bottom edge; lines above the
            // title are passed over.
            if (left == std::string::npos) {
                left = line.find("+- About... ");
                right = line.find_last_of('+');
            } else if (line[left] == '+') {
                break;
            } else {
                ++inside;
                EXPECT_EQ(line[left], '|') << line;
                EXPECT_EQ(line[right], '|') << line;
            }
        }
        // Without this the check would pass on a frame with no lines inside it, or on a screen
        // where the title was never found.
        EXPECT_GT(inside, 5);
    }
    EXPECT_FALSE(session.Modified());
}

// Every kind of control on a form built in code, driven key by key: what each key does
// to the focused control, the events that fire, and what the screen shows after it.
TEST(DialogViewTest, KeysDriveEachKindOfControlAndItsEventsFire) {
    Session session;
    auto hooks = std::make_unique<TerminalHooks>(session);
    // Ownership moves to the application on the next line, so this plain pointer is how the test
    // still reaches the hooks. It stays valid until the earlier hooks are put back at the end.
    // Keep to EXPECT in between: an early return would leave the application with hooks on a
    // session that is gone.
    TerminalHooks* terminal = hooks.get();
    auto previous = vcl::Application().SetHooks(std::move(hooks));
    vcl::TForm form(nullptr);
    form.SetName("Controls");
    form.SetCaption("All controls");
    form.SetClientWidth(400);
    form.SetClientHeight(240);
    std::vector<std::string> log;
    // Gives each control that can take the focus a name, a place and handlers that log its coming
    // and going under that name. The controls are created with the form as owner, so the test does
    // not delete them.
    auto place = [&](vcl::TWinControl* c, const char* name, int l, int t, int w, int h) {
        c->SetName(name);
        c->SetParent(&form);
        c->SetBounds(l, t, w, h);
        c->SetOnEnter([&log, name](vcl::TObject*) { log.push_back(std::string("enter ") + name); });
        c->SetOnExit([&log, name](vcl::TObject*) { log.push_back(std::string("exit ") + name); });
    };
    auto* group = new vcl::TRadioGroup(&form);
    place(group, "Group", 8, 8, 160, 80);
    group->SetCaption("Choice");
    for (const char* item : {"Alpha", "Beta", "Gamma"}) {
        group->Items()->Add(item);
    }
    group->SetItemIndex(0);
    group->SetOnClick([&log](vcl::TObject*) { log.push_back("click Group"); });
    // No item is chosen to begin with: the first screen that checks it shows "| xray" without a
    // mark, and the first Down chooses xray instead of moving past it.
    auto* list = new vcl::TListBox(&form);
    place(list, "List", 200, 8, 120, 64);
    for (const char* item : {"xray", "yankee", "zulu"}) {
        list->Items()->Add(item);
    }
    list->SetOnClick([&log](vcl::TObject*) { log.push_back("click List"); });
    // Its text starts out as its own name, which is why the table first expects "[Combo_". Down
    // then takes red and green from the list, and Backspace shortens the text to "gree".
    auto* combo = new vcl::TComboBox(&form);
    place(combo, "Combo", 8, 112, 120, 16);
    for (const char* item : {"red", "green"}) {
        combo->Items()->Add(item);
    }
    combo->SetOnChange([&log](vcl::TObject*) { log.push_back("change Combo"); });
    auto* spin = new vcl::TSpinEdit(&form);
    place(spin, "Spin", 200, 112, 80, 16);
    spin->SetMinValue(0);
    spin->SetMaxValue(10);
    spin->SetValue(5);
    auto* bevel = new vcl::TBevel(&form);
    bevel->SetParent(&form);
    // A frame around the two buttons, which lie at 176 within its 160 to 208. It takes no focus,
    // so Tab goes from Spin straight to Apply, and the buttons must still show through it.
    bevel->SetBounds(0, 160, 400, 48);
    auto* apply = new vcl::TButton(&form);
    place(apply, "Apply", 8, 176, 80, 16);
    apply->SetCaption("Apply");
    apply->SetOnClick([&log](vcl::TObject*) { log.push_back("click Apply"); });
    auto* done = new vcl::TButton(&form);
    place(done, "Done", 200, 176, 80, 16);
    done->SetCaption("Done");
    // As the default button, Done is pressed by Enter from whatever control has the focus here,
    // and its modal result closes the form. Apply has no such result, so pressing it leaves the
    // dialog open.
    done->SetDefault(true);
    done->SetModalResult(vcl::mrOk);

    struct Step {
        int key;
        const char* focus;   // the focused control after the key
        const char* shows;   // on the screen after the key
        const char* events;  // fired by the key, in order
    };
    // Each row starts from the state the row before it left, so rows cannot be moved or dropped
    // alone. Tab follows the order in which the controls were created. Up on the first radio item
    // changes nothing and so fires no click.
    const Step steps[] = {
        {kKeyDown, "Group", "(x) Beta", "click Group"},
        {kKeyUp, "Group", "(x) Alpha", "click Group"},
        {kKeyUp, "Group", "(x) Alpha", ""},  // no item above the first
        {kKeyTab, "List", "| xray", "exit Group,enter List"},
        {kKeyDown, "List", "|>xray", "click List"},
        {kKeyDown, "List", "|>yankee", "click List"},
        {kKeyTab, "Combo", "[Combo_", "exit List,enter Combo"},
        {kKeyDown, "Combo", "[red", "change Combo"},
        {kKeyDown, "Combo", "[green", "change Combo"},
        {kKeyBackspace, "Combo", "[gree_", "change Combo"},
        {kKeyTab, "Spin", "[5", "exit Combo,enter Spin"},
        {kKeyUp, "Spin", "[6", ""},
        {kKeyDown, "Spin", "[5", ""},
        {kKeyTab, "Apply", "<[Apply]>", "exit Spin,enter Apply"},
        {' ', "Apply", "< Done >", "click Apply"},
        {kKeyBackTab, "Spin", "< Apply >", "exit Apply,enter Spin"},
        {kKeyEnter, "Spin", "", ""},
    };
    bool ran = false;
    terminal->SetModalRunner([&](vcl::TCustomForm& shown) {
        ran = true;
        DialogView view(shown);
        const std::vector<std::string> first = view.Render(80, 24);
        std::string screen;
        for (const std::string& line : first) {
            screen += line + "\n";
        }
        EXPECT_NE(screen.find("All controls"), std::string::npos) << screen;
        EXPECT_NE(screen.find("+------"), std::string::npos) << screen;  // the bevel
        for (const Step& step : steps) {
            SCOPED_TRACE(step.shows);
            // Checked before each key, so the dialog may close on the last step only.
            EXPECT_FALSE(view.Done());
            // Drops the events of earlier steps, so the joined string holds just those of this
            // key, in the order they fired: a Tab gives "exit Group,enter List".
            log.clear();
            view.HandleKey(step.key);
            std::string events;
            for (const std::string& e : log) {
                events += (events.empty() ? "" : ",") + e;
            }
            EXPECT_EQ(events, step.events);
            EXPECT_EQ(shown.ActiveControl() == nullptr ? "" : shown.ActiveControl()->Name(), step.focus);
            screen.clear();
            for (const std::string& line : view.Render(80, 24)) {
                screen += line + "\n";
            }
            EXPECT_NE(screen.find(step.shows), std::string::npos) << screen;
        }
        EXPECT_TRUE(view.Done());
        return shown.ModalResult();
    });
    EXPECT_EQ(form.ShowModal(), vcl::mrOk);
    // The checks on the steps sit inside the runner, so they would be skipped unseen if it were
    // never called.
    EXPECT_TRUE(ran);
    // The end state follows from the steps: down and up on the group returns to 0, two Downs on
    // the list reach index 1, and the spin edit went from 5 to 6 and back.
    EXPECT_EQ(group->ItemIndex(), 0);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "gree");
    EXPECT_EQ(spin->Value(), 5);
    vcl::Application().SetHooks(std::move(previous));
}

// A file dialog on the terminal is a prompt for its path, its filter in the prompt; without
// a path asker (line commands) it is cancelled as before.
TEST(DialogViewTest, FileDialogAsksForAPathWithItsFilter) {
    struct Case {
        const char* how;
        bool asker;
        bool accept;
        bool executed;
        const char* fileName;
    };
    const Case cases[] = {{"accepted", true, true, true, "/tmp/sales.db"},
                          {"cancelled", true, false, false, "old.db"},
                          {"no terminal", false, true, false, "old.db"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Session session;
        TerminalHooks hooks(session);
        std::string asked;
        if (c.asker) {
            // The path comes in holding the dialog's present file name and goes out holding the
            // answer. It is overwritten even when the answer is no, so the cancelled case shows
            // that the dialog then ignores it and keeps old.db.
            hooks.SetPathAsker([&](const std::string& prompt, std::string& path) {
                asked = prompt + " = " + path;
                path = "/tmp/sales.db";
                return c.accept;
            });
        }
        vcl::TOpenDialog dialog(nullptr);
        dialog.SetTitle("Database file");
        dialog.SetFilter("Database files|*.db");
        dialog.SetFileName("old.db");
        EXPECT_EQ(hooks.ExecuteDialog(dialog), c.executed);
        EXPECT_EQ(dialog.FileName(), c.fileName);
        // The prompt is made of the title, the filter in brackets and the old name as the starting
        // value. With no asker set, nothing is asked and the dialog counts as cancelled.
        EXPECT_EQ(asked, c.asker ? "Database file (Database files|*.db) = old.db" : "");
    }
}
