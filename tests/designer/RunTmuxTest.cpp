// The designer's run mode in a terminal (tmux): a form on the test run's database opens,
// Ctrl-R runs it, the database asks for its password on the screen (typed unseen: it is
// pasted from the fixture's password file, never named on a command line), the table's
// rows show in a grid, Escape goes back to the design, which is as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ASADatabase.h"
#include "ASAQuery.h"
#include "ComponentTestSupport.h"
#include "TempFolder.h"
#include "TmuxTerminal.h"

namespace {

namespace fs = std::filesystem;
using designer_test::Quote;
using designer_test::Terminal;
using dorvane::test::TestDatabase;

constexpr const char* kTable = "designer_run_people";

class RunModeTest : public dorvane::test::ComponentTest {
  protected:
    static void SetUpTestSuite() {
        if (!dorvane::test::TestDatabaseAvailable()) {
            return;
        }
        dorvane::test::UseBuildLibraries();
        dorvane::TASADatabase db(nullptr);
        dorvane::test::SetTestDatabaseParams(db, "designerrunsetup");
        db.Open();
        const std::string t = std::string("public.") + kTable;
        for (const std::string& sql :
             {"drop table if exists " + t,
              "create table " + t + " (id integer primary key, name varchar(20))",
              "insert into " + t + " values (1, 'Grace Hopper'), (2, 'Alan Turing')"}) {
            dorvane::TASAQuery q(nullptr);
            q.SetDatabaseName("designerrunsetup");
            q.SQL()->SetText(sql);
            q.ExecSQL();
        }
    }
    // The fixture's password file, and whether it ends with a line break (a paste of it
    // then ends the typed line by itself).
    static std::string PasswordFile(bool& endsWithNewline, std::string& password) {
        const dorvane::test::TestDatabaseParams& p = TestDatabase();
        const std::string pwFile = std::getenv("DORVANE_TEST_PWFILE") != nullptr
                                       ? std::getenv("DORVANE_TEST_PWFILE")
                                       : p.dbf + ".pw";
        std::ifstream in(pwFile, std::ios::binary);
        password.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        endsWithNewline = !password.empty() && password.back() == '\n';
        while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) {
            password.pop_back();
        }
        return pwFile;
    }
    static std::string FormText() {
        const dorvane::test::TestDatabaseParams& p = TestDatabase();
        return "object PeopleForm: TForm\n"
               "  object People: TASADatabase\n"
               "    DatabaseName = '" +
               p.dbn +
               "'\n"
               "    UserName = '" +
               p.uid +
               "'\n"
               "    DataBaseFile = '" +
               p.dbf +
               "'\n"
               "  end\n"
               "  object PeopleTable: TASATable\n"
               "    DatabaseName = '" +
               p.dbn +
               "'\n"
               "    TableName = 'public." +
               kTable +
               "'\n"
               "  end\n"
               "end\n";
    }
    // Types the password into the pane from the password file.
    static void TypePassword(const Terminal& term, const std::string& pwFile, bool endsWithNewline) {
        ASSERT_EQ(term.Run("load-buffer " + Quote(pwFile)), 0);
        ASSERT_EQ(term.Run("paste-buffer -t designer"), 0);
        if (!endsWithNewline) {
            term.Keys("Enter");
        }
    }
};

TEST_F(RunModeTest, RunShowsTheTablesRowsAfterAnUnseenPasswordAndEscapeGoesBack) {
    const dorvane::test::TestDatabaseParams& p = TestDatabase();
    bool endsWithNewline = false;
    std::string password;
    const std::string pwFile = PasswordFile(endsWithNewline, password);
    ASSERT_FALSE(password.empty()) << pwFile;
    dorvane::test::TempFolder folder("/tmp/dorvane-designer-run-");
    const fs::path form = fs::path(folder.Path()) / "people.dfm";
    const std::string text = FormText();
    std::ofstream(form, std::ios::binary) << text;

    Terminal term;
    ASSERT_EQ(term.Run("new-session -d -s designer -x 120 -y 30 " +
                       Quote(std::string(DORVANE_DESIGNER) + " " + form.string())),
              0);
    ASSERT_TRUE(term.WaitFor("PeopleTable: TASATable")) << term.Capture();
    term.Keys("C-r");
    ASSERT_TRUE(term.WaitFor("Password for " + p.uid + "@" + p.dbn)) << term.Capture();
    TypePassword(term, pwFile, endsWithNewline);
    ASSERT_TRUE(term.WaitFor("Alan Turing")) << term.Capture();
    const std::string screen = term.Capture();
    EXPECT_NE(screen.find("Grace Hopper"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[PeopleTable]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("1 of 2"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(password), std::string::npos);
    // Down moves the grid's current record.
    term.Keys("Down");
    ASSERT_TRUE(term.WaitFor("2 of 2")) << term.Capture();

    term.Keys("Escape");
    ASSERT_TRUE(term.WaitFor("Back to the design")) << term.Capture();
    ASSERT_TRUE(term.WaitFor("PeopleTable: TASATable")) << term.Capture();
    EXPECT_EQ(term.Capture().find("Alan Turing"), std::string::npos) << term.Capture();
    // Nothing changed: the form quits at once.
    term.Keys("C-q");
    ASSERT_TRUE(term.WaitForExit()) << term.Capture();
    std::ifstream in(form, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), text);
}

// The line command "run" with the commands on a pipe: the password is asked on the
// terminal (echo off), never read from the commands; the rows print as text.
TEST_F(RunModeTest, TheRunLineCommandAsksThePasswordOnTheTerminalAndPrintsTheRows) {
    const dorvane::test::TestDatabaseParams& p = TestDatabase();
    bool endsWithNewline = false;
    std::string password;
    const std::string pwFile = PasswordFile(endsWithNewline, password);
    ASSERT_FALSE(password.empty()) << pwFile;
    dorvane::test::TempFolder folder("/tmp/dorvane-designer-runline-");
    const fs::path form = fs::path(folder.Path()) / "people.dfm";
    std::ofstream(form, std::ios::binary) << FormText();

    Terminal term;
    const std::string shell = "printf 'open " + form.string() + "\\nrun 1\\nquit\\n' | " +
                              std::string(DORVANE_DESIGNER) + "; echo \"designer ended with $?\"; sleep 600";
    ASSERT_EQ(term.Run("new-session -d -s designer -x 120 -y 30 " + Quote(shell)), 0);
    ASSERT_TRUE(term.WaitFor("Password for " + p.uid + "@" + p.dbn + ":")) << term.Capture();
    TypePassword(term, pwFile, endsWithNewline);
    ASSERT_TRUE(term.WaitFor("designer ended with 0")) << term.Capture();
    const std::string screen = term.Capture();
    for (const std::string& line :
         {std::string("ok ") + form.string(), std::string("ok 3 lines"), std::string("PeopleTable: 1 of 2"),
          std::string("id        |name"), std::string("1         |Grace Hopper")}) {
        EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
    }
    EXPECT_EQ(screen.find("Alan Turing"), std::string::npos) << screen;  // one row asked for
    EXPECT_EQ(screen.find(password), std::string::npos);
}

}  // namespace
