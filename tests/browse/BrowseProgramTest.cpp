// dorvane-browse run as a person runs it: in a tmux pane of its own, driven by
// keys (send-keys) and read from the screen (capture-pane). Every wait polls
// the pane until the expected text shows, with a generous limit, so a slow
// machine only takes longer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"
#include "vcl/FormFormat.h"

namespace dorvane::test {
namespace {

// Runs a command and gives its standard output.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) {
        out.append(buf.data(), n);
    }
    ::pclose(p);
    return out;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q.push_back(c);
        }
    }
    return q + "'";
}

class BrowseProgram : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        TASADatabase db(nullptr);
        SetTestDatabaseParams(db, "browseprog");
        db.Open();
        db.Execute("drop table if exists public.brw_prog_people");
        db.Execute(
            "create table public.brw_prog_people (id integer primary key, name varchar(20), city "
            "varchar(20))");
        db.Execute(
            "insert into public.brw_prog_people select g, 'person ' || g, case when g % 5 = 0 then null else "
            "'town' "
            "end from generate_series(1, 120) g");
        db.Execute("create index brw_prog_people_name on public.brw_prog_people (name)");
        // A master and its detail, by a foreign key; a table of blobs; a
        // function with an OUT value and one that returns rows.
        db.Execute("drop table if exists public.brw_prog_detail");
        db.Execute("drop table if exists public.brw_prog_master");
        db.Execute("create table public.brw_prog_master (id integer primary key, label varchar(20))");
        db.Execute("insert into public.brw_prog_master values (1, 'first'), (2, 'second'), (3, 'third')");
        db.Execute(
            "create table public.brw_prog_detail (id integer primary key, master_id integer references "
            "public.brw_prog_master (id), item varchar(20))");
        db.Execute(
            "insert into public.brw_prog_detail values (1, 1, 'apple'), (2, 1, 'apricot'), (3, 2, 'banana')");
        db.Execute("drop table if exists public.brw_prog_blobs");
        db.Execute("create table public.brw_prog_blobs (id integer primary key, memo text, data bytea)");
        db.Execute(
            "insert into public.brw_prog_blobs values (1, 'line one' || chr(10) || 'line two', "
            "'\\x00010203414243'::bytea)");
        db.Execute(
            "create or replace function public.brw_prog_double(x integer, out y integer) as "
            "'select x * 2' language sql");
        db.Execute(
            "create or replace function public.brw_prog_rows(n integer) returns table (k integer, label "
            "text) as 'select g, ''row '' || g from generate_series(1, n) g' language sql");
        db.Close();
        session_ = "dorvane-browse-test-" + std::to_string(::getpid());
        const TestDatabaseParams& p = TestDatabase();
        const std::string pwFile = std::getenv("DORVANE_TEST_PWFILE") != nullptr
                                       ? std::getenv("DORVANE_TEST_PWFILE")
                                       : p.dbf + ".pw";
        const std::string program =
            std::string(DORVANE_BROWSE) + Arguments(p) + " --password-file " + Quote(pwFile);
        // After the program ends the pane stays, with its exit status shown.
        const std::string shell = program + " 2>/dev/null; echo \"browse ended with $?\"; sleep 600";
        Tmux("new-session -d -s " + session_ + " -x 110 -y 30 " + Quote(shell));
    }
    void TearDown() override {
        if (!session_.empty()) {
            Tmux("kill-session -t " + session_);
        }
    }
    // What the program is started with, but the password file.
    virtual std::string Arguments(const TestDatabaseParams& p) {
        return " --dir " + Quote(p.dbf) + " --dbn " + Quote(p.dbn) + " --uid " + Quote(p.uid);
    }

    std::string Tmux(const std::string& args) {
        return Output(std::string(DORVANE_TMUX) + " " + args + " 2>&1");
    }
    void Keys(const std::string& keys) { Tmux("send-keys -t " + session_ + " " + keys); }
    std::string Screen() { return Tmux("capture-pane -p -t " + session_); }

    // Polls the screen until it shows the text; false after a minute.
    bool WaitFor(const std::string& text) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            if (Screen().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The grid's current row: the screen line the '>' marks, below the titles.
    std::string ActiveLine() {
        const std::string screen = Screen();
        size_t at = 0;
        for (int line = 0; at < screen.size(); ++line) {
            size_t end = screen.find('\n', at);
            if (end == std::string::npos)
                end = screen.size();
            if (line >= 2 && screen[at] == '>')
                return screen.substr(at, end - at);
            at = end + 1;
        }
        return {};
    }
    // Polls until the current row holds the text; false after a minute.
    bool WaitForActive(const std::string& text) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            if (ActiveLine().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Opens a table from the list by (part of) its name.
    void OpenTable(const std::string& name, const std::string& count) {
        ASSERT_TRUE(WaitFor("Enter open")) << Screen();
        Keys("/ " + Quote(name) + " Enter");
        ASSERT_TRUE(WaitFor(">table     public." + name)) << Screen();
        Keys("Enter");
        ASSERT_TRUE(WaitFor(count)) << Screen();
    }
    void Quit() {
        Keys("C-x");
        ASSERT_TRUE(WaitFor("browse ended with 0")) << Screen();
    }

    std::string session_;
};

TEST_F(BrowseProgram, BrowsesEditsAndQueriesAsAPersonWould) {
    // The list shows the table; the query pane opens it ordered, in the grid.
    ASSERT_TRUE(WaitFor("Enter open")) << Screen();
    Keys("q");
    ASSERT_TRUE(WaitFor("SQL>")) << Screen();
    Keys(Quote("select * from public.brw_prog_people where id <= :last order by id") + " Enter");
    ASSERT_TRUE(WaitFor(":last =")) << Screen();
    Keys("100 Enter");
    ASSERT_TRUE(WaitFor("1 of 100")) << Screen();
    EXPECT_NE(Screen().find("(null)"), std::string::npos) << Screen();
    Keys("End");
    ASSERT_TRUE(WaitFor("100 of 100")) << Screen();
    Keys("Home");
    ASSERT_TRUE(WaitFor("1 of 100")) << Screen();
    Keys("Escape");
    ASSERT_TRUE(WaitFor("Enter open")) << Screen();

    // The table opened by name from the list: an edit in place, posted.
    Keys("q C-u " + Quote("update public.brw_prog_people set city = 'x' where id = 0") + " Enter");
    ASSERT_TRUE(WaitFor("0 rows affected")) << Screen();
    Keys("/ brw_prog_people Enter");
    ASSERT_TRUE(WaitFor(">table     public.brw_prog_people")) << Screen();
    Keys("Enter");
    ASSERT_TRUE(WaitFor("1 of 120")) << Screen();
    Keys("Right F2");
    ASSERT_TRUE(WaitFor("name: person 1")) << Screen();
    Keys("C-u " + Quote("edited here") + " Enter");
    ASSERT_TRUE(WaitFor("posted")) << Screen();
    EXPECT_NE(Screen().find("edited here"), std::string::npos) << Screen();

    // Ctrl-C stops a long statement; the connection goes on.
    Keys("Escape");
    ASSERT_TRUE(WaitFor("Enter open")) << Screen();
    Keys("q C-u " + Quote("select pg_sleep(30) as slept") + " Enter");
    ASSERT_TRUE(WaitFor("opening query")) << Screen();
    Keys("C-c");
    ASSERT_TRUE(WaitFor("Statement interrupted")) << Screen();
    Keys("q C-u " + Quote("select 41 + 1 as still_here") + " Enter");
    ASSERT_TRUE(WaitFor("still_here")) << Screen();
    EXPECT_NE(Screen().find("42"), std::string::npos) << Screen();

    Keys("C-x");
    ASSERT_TRUE(WaitFor("browse ended with 0")) << Screen();
}

TEST_F(BrowseProgram, SearchesByIndexKeyRangeFilterAndLocate) {
    OpenTable("brw_prog_people", "1 of 120");
    // The index on name, chosen by its number in the list the prompt shows.
    Keys("i");
    ASSERT_TRUE(WaitFor("number, or fields")) << Screen();
    const std::string screen = Screen();
    const size_t at = screen.find("=brw_prog_people_name");
    ASSERT_NE(at, std::string::npos) << screen;
    const size_t begin = screen.find_last_of(' ', at) + 1;
    Keys(screen.substr(begin, at - begin) + " Enter");
    ASSERT_TRUE(WaitFor("index brw_prog_people_name")) << Screen();
    // By name, "person 10" comes right after "person 1".
    ASSERT_TRUE(WaitForActive("person 1 ")) << Screen();
    Keys("Down");
    ASSERT_TRUE(WaitForActive("person 10 ")) << Screen();

    // FindKey lands on the key; FindNearest on the next key after the text.
    Keys("k " + Quote("person 42") + " Enter");
    ASSERT_TRUE(WaitFor("found")) << Screen();
    ASSERT_TRUE(WaitForActive("42")) << Screen();
    EXPECT_NE(ActiveLine().find("person 42 "), std::string::npos) << Screen();
    Keys("k " + Quote("person 4200") + " Enter");
    ASSERT_TRUE(WaitFor("not found")) << Screen();
    Keys("n " + Quote("person 42x") + " Enter");
    ASSERT_TRUE(WaitForActive("person 43 ")) << Screen();

    // A range of names, then its cancel.
    Keys("r " + Quote("person 10") + " Enter " + Quote("person 19") + " Enter");
    ASSERT_TRUE(WaitFor("of 31")) << Screen();  // 10, 100..109, 11, 110..119, 12, 120, 13..19
    Keys("End");
    ASSERT_TRUE(WaitForActive("person 19 ")) << Screen();
    Keys("R");
    ASSERT_TRUE(WaitFor("of 120")) << Screen();

    // A filter with a wildcard, in other case, then cleared.
    Keys("f C-u " + Quote("name = 'PERSON 11*'") + " Enter");
    ASSERT_TRUE(WaitFor("filter name = 'PERSON 11*'")) << Screen();
    ASSERT_TRUE(WaitFor("of 11")) << Screen();  // 11, 110..119
    Keys("f C-u Enter");
    ASSERT_TRUE(WaitFor("of 120")) << Screen();
    EXPECT_EQ(Screen().find("filter name"), std::string::npos) << Screen();

    // Locate on the selected column, case-insensitive.
    Keys("Right /");
    ASSERT_TRUE(WaitFor("Locate name:")) << Screen();
    Keys(Quote("PERSON 77") + " Enter");
    ASSERT_TRUE(WaitForActive("person 77 ")) << Screen();
    Quit();
}

TEST_F(BrowseProgram, FollowsTheMasterAndShowsABlob) {
    OpenTable("brw_prog_master", "1 of 3");
    Keys("m");
    ASSERT_TRUE(WaitFor("detail public.brw_prog_detail")) << Screen();
    ASSERT_TRUE(WaitFor("apricot")) << Screen();
    EXPECT_EQ(Screen().find("banana"), std::string::npos) << Screen();
    Keys("Down");
    ASSERT_TRUE(WaitFor("banana")) << Screen();
    EXPECT_EQ(Screen().find("apple"), std::string::npos) << Screen();
    Keys("Down");
    ASSERT_TRUE(WaitForActive("third")) << Screen();
    EXPECT_EQ(Screen().find("banana"), std::string::npos) << Screen();
    // The detail pane takes the keys after w.
    Keys("Up Up w Down");
    ASSERT_TRUE(WaitForActive("apricot")) << Screen();
    Keys("Escape Escape");
    ASSERT_TRUE(WaitFor("Enter open")) << Screen();

    // A memo as text and as hex, then a binary blob.
    OpenTable("brw_prog_blobs", "1 of 1");
    Keys("Right b");
    ASSERT_TRUE(WaitFor("memo  17 bytes  text")) << Screen();
    EXPECT_NE(Screen().find("\nline two"), std::string::npos) << Screen();
    Keys("h");
    ASSERT_TRUE(WaitFor("00000000  6c 69 6e 65 20 6f 6e 65 0a 6c 69 6e 65 20 74 77  line one.line tw"))
        << Screen();
    Keys("Escape Right b");
    ASSERT_TRUE(WaitFor("data  7 bytes  text")) << Screen();
    Keys("h");
    ASSERT_TRUE(WaitFor("00000000  00 01 02 03 41 42 43")) << Screen();
    EXPECT_NE(Screen().find("....ABC"), std::string::npos) << Screen();
    Keys("Escape");
    ASSERT_TRUE(WaitFor("field data")) << Screen();
    Quit();
}

TEST_F(BrowseProgram, RunsProceduresWithTheirParametersAsked) {
    ASSERT_TRUE(WaitFor("Enter open")) << Screen();
    struct Case {
        const char* name;
        const char* ask;    // the prompt for its parameter
        const char* value;  // what is typed
        const char* shown;  // what the screen then shows
    };
    const Case cases[] = {
        {"brw_prog_double", " x =", "21", "y=42"},
        {"brw_prog_rows", " n =", "4", "1 of 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keys("/ " + Quote(c.name) + " Enter");
        ASSERT_TRUE(WaitForActive(c.name)) << Screen();
        Keys("Enter");
        ASSERT_TRUE(WaitFor(c.ask)) << Screen();
        Keys(std::string(c.value) + " Enter");
        ASSERT_TRUE(WaitFor(c.shown)) << Screen();
    }
    // Every row the function returned is on screen.
    for (const char* row : {"row 1", "row 2", "row 3", "row 4"})
        EXPECT_NE(Screen().find(row), std::string::npos) << Screen();
    Keys("End");
    ASSERT_TRUE(WaitForActive("row 4")) << Screen();
    Quit();
}

// Another connection changes the row while the browser has its old values on
// screen (an edit, once begun, locks the row, so the other connection would
// wait): the edit starts from the row as it is now, so nothing of the other's
// change is lost; a refused post offers the refresh; a good one goes through.
TEST_F(BrowseProgram, EditsTheRowAsAnotherConnectionLeftIt) {
    OpenTable("brw_prog_people", "1 of 120");
    Keys("Right");
    ASSERT_TRUE(WaitFor("field name")) << Screen();
    ASSERT_TRUE(WaitForActive("person 1 ")) << Screen();
    {
        TASADatabase other(nullptr);
        SetTestDatabaseParams(other, "browseprog");
        other.Open();
        other.Execute("update public.brw_prog_people set name = 'changed elsewhere' where id = 1");
        other.Close();
    }
    Keys("F2");
    ASSERT_TRUE(WaitFor("name: changed elsewhere")) << Screen();
    // A post the server refuses (too long for the column) says why and offers
    // the refresh, which drops the edit and shows the row as it is.
    Keys(Quote(" and here") + " Enter");
    ASSERT_TRUE(WaitFor("[r] refresh")) << Screen();
    EXPECT_NE(Screen().find("value too long"), std::string::npos) << Screen();
    Keys("r");
    ASSERT_TRUE(WaitFor("refreshed")) << Screen();
    EXPECT_EQ(Screen().find("[edit]"), std::string::npos) << Screen();
    ASSERT_TRUE(WaitForActive("changed elsewhere ")) << Screen();
    Keys("F2");
    ASSERT_TRUE(WaitFor("name: changed elsewhere")) << Screen();
    Keys(Quote(" +x") + " Enter");
    ASSERT_TRUE(WaitFor("posted")) << Screen();
    ASSERT_TRUE(WaitForActive("changed elsewhere +x")) << Screen();
    Quit();
}

// Writes a form file of its own per process; removed when the test ends.
class FormFile {
  public:
    FormFile(const std::string& tag, const std::string& text)
        : path_(::testing::TempDir() + "browse-form-" + tag + "-" + std::to_string(::getpid()) + ".dfm") {
        FILE* f = std::fopen(path_.c_str(), "wb");
        if (f != nullptr) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    ~FormFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The program started on a form's database: the form names the test
// database and a handler the browser does not have, and holds a table and a
// data source that are not the browser's business.
class BrowseFormProgram : public BrowseProgram {
  protected:
    std::string Arguments(const TestDatabaseParams& p) override {
        form_ = std::make_unique<FormFile>("db",
                                           "object Form1: TForm1\n"
                                           "  object Table1: TASATable\n"
                                           "    Active = True\n"
                                           "    DatabaseName = '" +
                                               p.dbn +
                                               "'\n"
                                               "    TableName = 'brw_prog_people'\n"
                                               "  end\n"
                                               "  object PeopleDatabase: TASADatabase\n"
                                               "    Connected = True\n"
                                               "    LoginPrompt = True\n"
                                               "    OnLogin = PeopleDatabaseLogin\n"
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
                                               "  object DataSource1: TDataSource\n"
                                               "    DataSet = Table1\n"
                                               "  end\n"
                                               "end\n");
        return " --form " + Quote(form_->Path());
    }
    std::unique_ptr<FormFile> form_;
};

TEST_F(BrowseFormProgram, BrowsesTheDatabaseAFormNames) {
    OpenTable("brw_prog_people", "1 of 120");
    Keys("Escape");
    ASSERT_TRUE(WaitFor("Enter open")) << Screen();
    Quit();
}

// The program's error output and exit status for a form, its input closed.
std::string RunOnForm(const std::string& path, const std::string& more = "") {
    return Output("DORVANE_PASSWORD= " + std::string(DORVANE_BROWSE) + " --form " + Quote(path) + more +
                  " </dev/null 2>&1; echo \"status $?\"");
}

TEST(BrowseFormInput, AFormThatDoesNotReadEndsTheProgramNamingItsLine) {
    const FormFile form(
        "bad",
        "object Form1: TForm1\n  object Database1: TASADatabase\n    Connected = = True\n  end\nend\n");
    const std::string out = RunOnForm(form.Path());
    EXPECT_NE(out.find(form.Path()), std::string::npos) << out;
    EXPECT_NE(out.find("line 3"), std::string::npos) << out;
    EXPECT_NE(out.find("status 2"), std::string::npos) << out;
    EXPECT_EQ(out.find("password"), std::string::npos) << out;

    const std::string missing = RunOnForm(form.Path() + ".none");
    EXPECT_NE(missing.find("status 2"), std::string::npos) << missing;
}

TEST(BrowseFormInput, AFormWithoutADatabaseEndsTheProgramSayingSo) {
    const FormFile form("nodb", "object Form1: TForm1\n  object DataSource1: TDataSource\n  end\nend\n");
    const std::string out = RunOnForm(form.Path());
    EXPECT_NE(out.find("holds no TASADatabase"), std::string::npos) << out;
    EXPECT_NE(out.find("status 2"), std::string::npos) << out;

    // The same form in the binary format reads the same.
    vcl::TStringStream text("object Form1: TForm1\n  object DataSource1: TDataSource\n  end\nend\n");
    vcl::TMemoryStream binary;
    vcl::ObjectTextToBinary(text, binary);
    const FormFile binaryForm("nodbbin", std::string(static_cast<const char*>(binary.Memory()),
                                                     static_cast<size_t>(binary.Size())));
    const std::string binaryOut = RunOnForm(binaryForm.Path());
    EXPECT_NE(binaryOut.find("holds no TASADatabase"), std::string::npos) << binaryOut;
    EXPECT_NE(binaryOut.find("status 2"), std::string::npos) << binaryOut;

    // A database the form has, but not by the name asked for.
    const FormFile other("otherdb",
                         "object Form1: TForm1\n  object Database1: TASADatabase\n"
                         "    DatabaseName = 'one'\n  end\nend\n");
    const std::string named = RunOnForm(other.Path(), " --database two");
    EXPECT_NE(named.find("holds no TASADatabase two"), std::string::npos) << named;
    EXPECT_NE(named.find("status 2"), std::string::npos) << named;
}

}  // namespace
}  // namespace dorvane::test
