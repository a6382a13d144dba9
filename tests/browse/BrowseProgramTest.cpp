// dorvane-browse run as a person runs it: in a tmux pane of its own, driven by
// keys (send-keys) and read from the screen (capture-pane). Every wait polls
// the pane until the expected text shows, with a generous limit, so a slow
// machine only takes longer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"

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
        db.Close();
        session_ = "dorvane-browse-test-" + std::to_string(::getpid());
        const TestDatabaseParams& p = TestDatabase();
        const std::string pwFile = std::getenv("DORVANE_TEST_PWFILE") != nullptr
                                       ? std::getenv("DORVANE_TEST_PWFILE")
                                       : p.dbf + ".pw";
        const std::string program = std::string(DORVANE_BROWSE) + " --dir " + Quote(p.dbf) + " --dbn " +
                                    Quote(p.dbn) + " --uid " + Quote(p.uid) + " --password-file " +
                                    Quote(pwFile);
        // After the program ends the pane stays, with its exit status shown.
        const std::string shell = program + " 2>/dev/null; echo \"browse ended with $?\"; sleep 600";
        Tmux("new-session -d -s " + session_ + " -x 110 -y 30 " + Quote(shell));
    }
    void TearDown() override {
        if (!session_.empty()) {
            Tmux("kill-session -t " + session_);
        }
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

}  // namespace
}  // namespace dorvane::test
