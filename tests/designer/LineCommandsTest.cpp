// dorvane-designer driven by line commands through a pipe, as a script drives it: a
// master/detail form built on the test run's database, each value chosen from the list
// the designer gives for it (read from the server), saved, then read back here as a
// program reads its form at run time, the password supplied by the form's OnLogin
// handler; moving the master changes the detail's rows.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ASADatabase.h"
#include "ASAQuery.h"
#include "ASATable.h"
#include "ComponentTestSupport.h"
#include "TempFolder.h"
#include "vcl/DataSource.h"
#include "vcl/Form.h"
#include "vcl/Forms.h"
#include "vcl/Streaming.h"

namespace {

namespace fs = std::filesystem;
using dorvane::test::TestDatabase;

// Entries are looked up by their ending, so none of these three names may be the ending of
// another. The index name ends in "detail_master", which does not match the master table.
constexpr const char* kMaster = "designer_md_master";
constexpr const char* kDetail = "designer_md_detail";
constexpr const char* kDetailIndex = "designer_md_detail_master";

// One command's answer: its first line ("ok ..." or "error: ...") and the lines of its list.
struct Answer {
    std::string command;
    std::string first;
    std::vector<std::string> list;
    // The space matters: a bare "ok" or "ok " with a value passes, while a longer word that begins
    // with ok does not.
    bool Ok() const { return first == "ok" || first.rfind("ok ", 0) == 0; }
    // Cuts off the three characters of "ok ", so "ok ASADatabase1" gives "ASADatabase1" and a bare
    // "ok" gives "". The result has a meaning only when Ok() is true.
    std::string Value() const { return first.size() > 3 ? first.substr(3) : std::string(); }
};

struct DesignerRun {
    // Stays -1 when the designer could not be started, and is set to -1 when the run did not end
    // by a normal exit.
    int status = -1;
    std::string output;
    std::vector<Answer> answers;
};

// Runs the designer with the commands on its input (a pipe), its output in a file.
// Every answer that starts with "ok N values|verbs|lines" is followed by N lines.
DesignerRun RunDesigner(const std::vector<std::string>& commands, const fs::path& outFile) {
    DesignerRun run;
    // Error output is sent after standard output into the same file, so the password searches in
    // the test cover both. The quotes keep a path with spaces in one piece.
    const std::string command = std::string(DORVANE_DESIGNER) + " > '" + outFile.string() + "' 2>&1";
    // A popen stream goes one way; this one feeds the commands, which is why the answers come back
    // through a file.
    FILE* p = ::popen(command.c_str(), "w");
    if (p == nullptr) {
        return run;
    }
    for (const std::string& c : commands) {
        std::fputs((c + "\n").c_str(), p);
    }
    // Closing ends the designer's input and waits for the process to finish, so the file read
    // below is complete.
    const int status = ::pclose(p);
    // pclose returns a wait status, not the exit code itself, so the code has to be taken out of
    // it.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outFile, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::istringstream lines(run.output);
    size_t next = 0;
    for (std::string line; std::getline(lines, line);) {
        Answer a;
        // Answers are paired with commands by order alone. Surplus output lines get an empty
        // command instead of reading past the end of the vector.
        a.command = next < commands.size() ? commands[next] : std::string();
        ++next;
        a.first = line;
        std::istringstream head(line);
        std::string ok;
        size_t count = 0;
        std::string what;
        // "ok 2 values" parses in full, and the next two lines become the list. "ok ASADatabase1"
        // stops at the number, so it stays a one-line answer, as does any error line.
        if (head >> ok >> count >> what && ok == "ok" &&
            (what == "values" || what == "verbs" || what == "lines")) {
            // The count is tested before the read, so the line after the list is left for the next
            // answer. Output that ends early just gives a shorter list.
            for (size_t i = 0; i < count && std::getline(lines, line); ++i) {
                a.list.push_back(line);
            }
        }
        run.answers.push_back(a);
    }
    return run;
}

// A file that cannot be opened gives an empty string, which the test checks for after saving.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool EndsWith(const std::string& s, const std::string& end) {
    // The size test guards the unsigned subtraction against an entry shorter than the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The entry of a list that ends with end ("public.t" for "t"), or "".
std::string Entry(const std::vector<std::string>& list, const std::string& end) {
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const std::string& s) { return EndsWith(s, end); });
    return found == list.end() ? std::string() : *found;
}

// Walks the data set from its first row and returns the values in row order, or an empty vector
// when it has no rows. The cursor is left at the end, so callers must not count on its position.
std::vector<int> Column(vcl::TDataSet& dataSet, const std::string& field) {
    std::vector<int> values;
    dataSet.First();
    while (!dataSet.Eof()) {
        values.push_back(dataSet.FieldByName(field)->AsInteger());
        dataSet.Next();
    }
    return values;
}

// The tables are made once for the suite. The test itself drives the designer as a separate
// process and meets it through its answers and the saved form file.
class LineCommandsTest : public dorvane::test::ComponentTest {
  protected:
    static void SetUpTestSuite() {
        if (!dorvane::test::TestDatabaseAvailable()) {
            return;
        }
        dorvane::test::UseBuildLibraries();
        dorvane::TASADatabase db(nullptr);
        dorvane::test::SetTestDatabaseParams(db, "designermdsetup");
        db.Open();
        const std::string m = std::string("public.") + kMaster;
        const std::string d = std::string("public.") + kDetail;
        // The detail table refers to the master, so it is dropped first and created second. Master
        // 2 gets no detail rows on purpose: it is the empty case among masters with two and three.
        for (const std::string& sql : {
                 "drop table if exists " + d,
                 "drop table if exists " + m,
                 "create table " + m + " (id integer primary key, name varchar(20))",
                 "create table " + d + " (id integer primary key, master_id integer not null references " +
                     m + " (id), item varchar(20))",
                 "create index " + std::string(kDetailIndex) + " on " + d + " (master_id)",
                 "insert into " + m + " values (1, 'one'), (2, 'two'), (3, 'three')",
                 "insert into " + d +
                     " values (10, 1, 'a'), (11, 1, 'b'), (30, 3, 'x'), (31, 3, 'y'), (32, 3, 'z')",
             }) {
            // A new query for each statement, tied to db through the name given to both.
            dorvane::TASAQuery q(nullptr);
            q.SetDatabaseName("designermdsetup");
            q.SQL()->SetText(sql);
            q.ExecSQL();
        }
    }
};

// Every run is a new process that remembers nothing, so each one replays the commands from "new".
// The first run yields the table names, the second the index name, and the third builds, saves and
// quits. The saved text is then loaded into a form in this process and its tables are opened.
TEST_F(LineCommandsTest, MasterDetailFormBuiltByCommandsFromTheServersListsRunsAsBuilt) {
    const dorvane::test::TestDatabaseParams& p = TestDatabase();
    // Searching for an empty password would match at position 0 of any output and spoil the checks
    // that it is absent.
    ASSERT_FALSE(p.pwd.empty());
    dorvane::test::TempFolder folder("/tmp/dorvane-designer-lines-");
    const fs::path form = fs::path(folder.Path()) / "md.dfm";
    const fs::path out = fs::path(folder.Path()) / "answers.txt";

    // First pass: the database and the lists the later commands choose from.
    std::vector<std::string> setup = {
        "new",
        "add TASADatabase",
        "set DatabaseName " + p.dbn,
        "set UserName " + p.uid,
        "set DataBaseFile " + p.dbf,
        "set UserPassword " + p.pwd,
        "add TASATable",
        "values DatabaseName",
        "set DatabaseName " + p.dbn,
        "values TableName",
        "add TDataSource",
        "values DataSet",
        "set DataSet ASATable1",
        "add TASATable",
        "set DatabaseName " + p.dbn,
        "values TableName",
        "values MasterSource",
    };
    const DesignerRun lists = RunDesigner(setup, out);
    ASSERT_EQ(lists.status, 0) << lists.output;
    // The checks below pick answers by the position of their command in setup, so the counts must
    // agree first. A command added in the middle of setup shifts those positions.
    ASSERT_EQ(lists.answers.size(), setup.size()) << lists.output;
    for (const Answer& a : lists.answers) {
        EXPECT_TRUE(a.Ok()) << a.command << ": " << a.first;
    }
    EXPECT_EQ(lists.answers[1].Value(), "ASADatabase1");
    // The password never shows in an answer.
    EXPECT_EQ(lists.output.find(p.pwd), std::string::npos);
    // Position 5 is the command that sets the password; its answer shows a mask in place of the
    // value.
    EXPECT_EQ(lists.answers[5].Value(), "***");
    EXPECT_NE(std::find(lists.answers[7].list.begin(), lists.answers[7].list.end(), p.dbn),
              lists.answers[7].list.end())
        << lists.output;
    // Positions 9 and 15 are the table lists of the first and the second table component. The full
    // entries are kept because they are what the later set commands pass on.
    const std::string master = Entry(lists.answers[9].list, kMaster);
    const std::string detail = Entry(lists.answers[15].list, kDetail);
    ASSERT_FALSE(master.empty()) << lists.output;
    ASSERT_FALSE(detail.empty()) << lists.output;
    // When this list was asked for, the form held a single data set, so the whole list can be
    // compared.
    EXPECT_EQ(lists.answers[11].list, (std::vector<std::string>{"ASATable1"}));
    // An ASSERT, because the first entry is used below to build a command.
    ASSERT_EQ(lists.answers[16].list, (std::vector<std::string>{"DataSource1"}));

    // Second pass: the whole form, with the choices, then the detail's indexes.
    std::vector<std::string> build = setup;
    // Position 10 is just after the first table's list and before the data source is added, so the
    // command still applies to the first table. The detail's name goes at the end, where the
    // second table is current.
    build.insert(build.begin() + 10, "set TableName " + master);
    build.push_back("set TableName " + detail);
    build.push_back("set MasterSource " + lists.answers[16].list[0]);
    // Kept last so that its list is the last answer, and so that it can be replaced for the third
    // run.
    build.push_back("values IndexName");
    const DesignerRun indexes = RunDesigner(build, out);
    ASSERT_EQ(indexes.status, 0) << indexes.output;
    ASSERT_EQ(indexes.answers.size(), build.size()) << indexes.output;
    const std::string index = Entry(indexes.answers.back().list, kDetailIndex);
    ASSERT_FALSE(index.empty()) << indexes.output;

    // The question for the index list becomes the choice from it, still applied to the detail
    // table.
    build.back() = "set IndexName " + index;
    // MasterFields is set before the selection moves to the database, where the login settings
    // belong. The property that does not exist and the selection with an unknown name must fail
    // without stopping the save that follows.
    for (const std::string& c : {std::string("set MasterFields id"), std::string("get MasterFields"),
                                 std::string("select ASADatabase1"), std::string("set LoginPrompt True"),
                                 std::string("set OnLogin MDLogin"), std::string("set Nonsense 1"),
                                 std::string("select DataSource1,Nowhere"),
                                 "save " + form.string() + " --text", std::string("quit")}) {
        build.push_back(c);
    }
    const DesignerRun saved = RunDesigner(build, out);
    // A failed command answers with an error and the rest still run: status 1.
    EXPECT_EQ(saved.status, 1) << saved.output;
    // With 17 setup commands, one inserted, three appended and these nine, 30 answers are
    // expected.
    ASSERT_EQ(saved.answers.size(), build.size()) << saved.output;  // quit answers too
    for (const Answer& a : saved.answers) {
        // These two commands must fail and each of the others must succeed; comparing with !bad
        // checks both directions in one line.
        const bool bad =
            a.command.rfind("set Nonsense", 0) == 0 || a.command.rfind("select DataSource1,", 0) == 0;
        EXPECT_EQ(a.Ok(), !bad) << a.command << ": " << a.first;
    }
    // Of the 30 commands, 30 - 8 = 22 is the position of "get MasterFields". Adding a command
    // after it means changing the 8.
    EXPECT_EQ(saved.answers[build.size() - 8].Value(), "id");
    EXPECT_EQ(saved.output.find(p.pwd), std::string::npos);

    const std::string text = Read(form);
    ASSERT_FALSE(text.empty()) << saved.output;
    EXPECT_EQ(text.find(p.pwd), std::string::npos) << text;
    EXPECT_EQ(text.find("UserPassword"), std::string::npos) << text;
    EXPECT_NE(text.find("TableName = '" + detail + "'"), std::string::npos) << text;
    EXPECT_NE(text.find("MasterSource = DataSource1"), std::string::npos) << text;
    EXPECT_NE(text.find("OnLogin = MDLogin"), std::string::npos) << text;

    // The form at run time: the login handler registered by name gives the password.
    vcl::ComponentPtr<vcl::TComponent> root(new vcl::TForm(nullptr));
    int logins = 0;
    // Registered before the form is read, because the text holds just the name MDLogin and the
    // reader needs a method to tie it to.
    root->RegisterMethod<dorvane::TDatabaseLoginEvent>("MDLogin",
                                                       [&](dorvane::TASADatabase*, vcl::TStrings* params) {
                                                           ++logins;
                                                           params->SetValues("PWD", p.pwd);
                                                       });
    vcl::TStringStream in(text);
    vcl::ReadForm(&in, root.get());
    // The designer numbered the tables in the order they were added, so ASATable1 is the master
    // and ASATable2 the detail.
    auto* masterTable = dynamic_cast<dorvane::TASATable*>(root->FindComponent("ASATable1"));
    auto* detailTable = dynamic_cast<dorvane::TASATable*>(root->FindComponent("ASATable2"));
    ASSERT_NE(masterTable, nullptr);
    ASSERT_NE(detailTable, nullptr);
    masterTable->Open();
    detailTable->Open();
    // Two tables were opened but one login is expected, since both go through the same database
    // component.
    EXPECT_EQ(logins, 1);
    struct Case {
        int masterId;
        std::vector<int> details;
    };
    // Master 1 comes back at the end to show that the detail also follows a move back, after an
    // empty set and a larger one.
    const Case cases[] = {{1, {10, 11}}, {2, {}}, {3, {30, 31, 32}}, {1, {10, 11}}};
    for (const Case& c : cases) {
        masterTable->First();
        // Eof is tested before the field is read, so a missing id ends at the last row and is
        // reported by the ASSERT below.
        while (!masterTable->Eof() && masterTable->FieldByName("id")->AsInteger() != c.masterId) {
            masterTable->Next();
        }
        ASSERT_FALSE(masterTable->Eof()) << c.masterId;
        // Reading the column moves the detail's cursor and leaves the master on its row. The ids
        // are compared in order as well as by value.
        EXPECT_EQ(Column(*detailTable, "id"), c.details) << "master " << c.masterId;
        // Checks the link itself on the rows shown; for master 2 there are no rows and the loop
        // does nothing.
        for (int id : Column(*detailTable, "master_id")) {
            EXPECT_EQ(id, c.masterId);
        }
    }
}

}  // namespace
