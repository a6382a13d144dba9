// The real dorvane-designer in a terminal (a detached tmux session of its own): open a
// form, select a component, change properties through the Object Inspector, save, and
// the saved file holds the changes. Each step waits for what the screen must show, up
// to a time limit, instead of waiting a fixed time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "TmuxTerminal.h"

namespace {

namespace fs = std::filesystem;

using designer_test::Quote;
using designer_test::Terminal;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DesignerProgram, OpensAFormChangesPropertiesAndSavesThem) {
    const fs::path dir = fs::temp_directory_path() / ("dorvane-designer-tmux-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path form = dir / "Unit1.dfm";
    std::ofstream(form) << "object Form1: TForm\n"
                           "  object DataSource1: TDataSource\n"
                           "  end\n"
                           "end\n";
    Terminal term;
    ASSERT_EQ(term.Run("new-session -d -s designer -x 120 -y 30 " +
                       Quote(std::string(DORVANE_DESIGNER) + " " + form.string())),
              0);
    ASSERT_TRUE(term.WaitFor("DataSource1: TDataSource")) << term.Capture();
    ASSERT_TRUE(term.WaitFor("Opened ")) << term.Capture();
    // The system's design-time package fills the palette.
    ASSERT_TRUE(term.WaitFor("Package Dorvane loaded")) << term.Capture();

    // Select the data source, go to the inspector: Name, Tag, AutoEdit.
    term.Keys("Down");
    ASSERT_TRUE(term.WaitFor("AutoEdit")) << term.Capture();
    term.Keys("Tab Down");
    term.Keys("7 Enter");  // typed onto the Tag row
    ASSERT_TRUE(term.WaitFor("Tag set")) << term.Capture();
    term.Keys("Down Enter");  // AutoEdit's list: False, True
    ASSERT_TRUE(term.WaitFor(">True")) << term.Capture();
    term.Keys("Up Enter");
    ASSERT_TRUE(term.WaitFor("AutoEdit := False")) << term.Capture();
    term.Keys("C-s");
    ASSERT_TRUE(term.WaitFor("Saved ")) << term.Capture();

    const std::string saved = ReadFile(form);
    EXPECT_NE(saved.find("Tag = 7"), std::string::npos) << saved;
    EXPECT_NE(saved.find("AutoEdit = False"), std::string::npos) << saved;
    term.Keys("C-q");
    fs::remove_all(dir);
}

TEST(DesignerProgram, AFormThatDoesNotReadShowsTheLineAndStaysUntouched) {
    const fs::path dir = fs::temp_directory_path() / ("dorvane-designer-tmux2-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path form = dir / "Broken.dfm";
    const std::string content = "object Form1: TForm\n  Nonsense = 1\nend\n";
    std::ofstream(form) << content;
    Terminal term;
    ASSERT_EQ(term.Run("new-session -d -s designer -x 120 -y 30 " +
                       Quote(std::string(DORVANE_DESIGNER) + " " + form.string())),
              0);
    ASSERT_TRUE(term.WaitFor("line 2")) << term.Capture();
    term.Keys("C-q");
    EXPECT_EQ(ReadFile(form), content);
    fs::remove_all(dir);
}

// The database component's verb opens the connection dialog drawn on the screen; Escape
// presses its Cancel button and the form stays as it was.
TEST(DesignerProgram, ConnectionDialogShowsFromTheVerbListAndEscapeCancelsIt) {
    const fs::path dir = fs::temp_directory_path() / ("dorvane-designer-tmux3-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path form = dir / "Data.dfm";
    const std::string content =
        "object Form1: TForm\n  object Sales: TASADatabase\n    UserName = 'clerk'\n  end\nend\n";
    std::ofstream(form) << content;
    Terminal term;
    ASSERT_EQ(term.Run("new-session -d -s designer -x 120 -y 34 " +
                       Quote(std::string(DORVANE_DESIGNER) + " " + form.string())),
              0);
    ASSERT_TRUE(term.WaitFor("Sales: TASADatabase")) << term.Capture();
    ASSERT_TRUE(term.WaitFor("Package Dorvane loaded")) << term.Capture();
    term.Keys("Down");
    ASSERT_TRUE(term.WaitFor("LoginPrompt")) << term.Capture();
    term.Keys("v");
    ASSERT_TRUE(term.WaitFor("TASADatabase Connection properties...")) << term.Capture();
    term.Keys("Enter");
    ASSERT_TRUE(term.WaitFor("Connect to Adaptive Server Anywhere")) << term.Capture();
    ASSERT_TRUE(term.WaitFor("[Login]")) << term.Capture();
    ASSERT_TRUE(term.WaitFor("[clerk")) << term.Capture();
    ASSERT_TRUE(term.WaitFor("< Cancel >")) << term.Capture();
    term.Keys("Escape");
    ASSERT_TRUE(term.WaitForNo("[Login]")) << term.Capture();
    EXPECT_EQ(term.Capture().find("Connect to Adaptive Server Anywhere"), std::string::npos)
        << term.Capture();
    term.Keys("C-q");
    ASSERT_TRUE(term.WaitForExit()) << term.Capture();
    EXPECT_EQ(ReadFile(form), content);
    fs::remove_all(dir);
}

}  // namespace
