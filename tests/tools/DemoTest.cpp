// The demo as a new user meets it, its output read through one pipe for both
// streams: its help, a first run whose database cannot be created (nothing is
// left behind, and the messages come in the order they were written), a later
// run that creates the database and tells the tour's story, step by step, and
// a run after it on the same database that tells the same story, on standard
// output alone, without a word of the password.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

using dorvane::test::TempFolder;

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;  // exit status, -1 when the program did not exit
    std::vector<std::string> lines;
    std::string text;
};

// Runs a program with its stdout and stderr in one pipe, as `prog 2>&1 | less` does.
ProgramRun RunPiped(const std::string& command, bool stdoutOnly = false) {
    ProgramRun run;
    FILE* p = ::popen((command + (stdoutOnly ? " 2>/dev/null" : " 2>&1")).c_str(), "r");
    if (p == nullptr)
        return run;
    char buf[512];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        run.text.append(buf, n);
    const int status = ::pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(run.text);
    for (std::string line; std::getline(in, line);)
        run.lines.push_back(line);
    return run;
}

// The index of the first line that starts with prefix, or -1.
int LineStarting(const ProgramRun& run, const std::string& prefix) {
    for (size_t i = 0; i < run.lines.size(); ++i)
        if (run.lines[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

// The text from the first step's heading on.
std::string Story(const ProgramRun& run) {
    const size_t at = run.text.find("\n1. ");
    return at == std::string::npos ? std::string() : run.text.substr(at + 1);
}

// The story's key lines, in order: each line named is found after the one
// before it.
void ExpectTheStory(const ProgramRun& run, const std::string& dir) {
    const std::string lines[] = {
        "1. A database component logs in",
        "   TASADatabase tour, LoginPrompt on, user dba, no password in its parameters",
        "   OnLogin of tour: user dba, password read from " + dir + ".password",
        "   tour is connected to database demo in " + dir + " through DBLIB7.DLL",
        "2. A table in the order of its primary key",
        "   TASATable public.tour_customer, 6 records, first to last:",
        "   1  Ada Lovelace     London       1843.00",
        "   6  Tim Berners-Lee  London       1989.00",
        "   and from the last back to the first: 6 5 4 3 2 1",
        "3. A key search and a range",
        "   FindKey(4) finds: Edsger Dijkstra",
        "   FindKey(7) finds nothing; the table is still on Edsger Dijkstra",
        "   SetRange(2, 4) leaves 3 records:",
        "   2  Alan Turing",
        "   4  Edsger Dijkstra",
        "   CancelRange shows all 6 again",
        "4. A filter",
        "   5  Barbara Liskov   Los Angeles  1987.10",
        "   6  Tim Berners-Lee  London       1989.00",
        "   Filtered off: 6 records",
        "5. A master and its detail",
        "   Ada Lovelace: Engine notes (120.50) Punched cards (8.25)",
        "   Tim Berners-Lee: no orders",
        "6. An edit that another connection got to first",
        "   OnLogin of tour_other: user dba",
        "   Alan Turing: balance raised by 100.00 to 2036.50, cached",
        "   meanwhile tour_other moves Alan Turing to Wilmslow (1 row, committed)",
        "   ApplyUpdates refused: SQL Anywhere Error Code: (-208)",
        "   CancelUpdates and Refresh: Alan Turing, Wilmslow, 1936.50",
        "   the same edit again, applied: balance 2036.50",
        "   Alan Turing      Wilmslow     2036.50",
        "7. A query with parameters",
        "   amounts from 10.00 to 100.00: 3 orders",
        "   15.00   Semaphores     Edsger Dijkstra",
        "   amounts from 100.00 to 1000.00: 2 orders",
        "   990.00  Bombe rotors   Alan Turing",
        "8. Stored procedures",
        "   TASAStoredProc public.tour_customer_totals takes customer, orders (out), total (out)",
        "   ExecProc for customer 1: orders 2, total 128.75",
        "   ExecProc for customer 6: orders 0, total 0.00",
        "   TASAStoredProc public.tour_orders_over(50) returns 3 rows:",
        "   990.00  Bombe rotors   Alan Turing",
        "9. A memo through a blob stream",
        "   notes, a text column, is a Memo field",
        "   wrote 101 bytes in 2 pieces through a TASABlobStream, posted",
        "   a new query reads it back through a TASABlobStream: 101 bytes, as the field's AsString has them",
        "   | just as the Jacquard loom weaves flowers and leaves.",
        "10. Cached updates through an update object",
        "   10 Engine notes       99.50 Ada Lovelace     (changed)",
        "   60 Web browser      1990.00                  (new)",
        "   orders on the server still: 10 11 20 30 31 40 50",
        "   TASADatabase::ApplyUpdates writes them in one transaction: 10 11 20 30 40 50 60",
        "   60 Web browser      1990.00 Tim Berners-Lee",
        "Done: both connections closed.",
    };
    size_t at = 0;
    for (const std::string& line : lines) {
        while (at < run.lines.size() && run.lines[at].rfind(line, 0) != 0)
            ++at;
        ASSERT_LT(at, run.lines.size()) << "missing, or out of order: " << line << "\n" << run.text;
        ++at;
    }
}

TEST(DemoTest, HelpGoesToStandardOutput) {
    const ProgramRun run = RunPiped(std::string(DORVANE_DEMO) + " --help", true);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(LineStarting(run, "usage: dorvane-demo [--dir DIR]"), -1) << run.text;
    EXPECT_NE(run.text.find("dorvane-demo --help"), std::string::npos) << run.text;
    const ProgramRun wrong = RunPiped(std::string(DORVANE_DEMO) + " --colour", true);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.text, "");
}

TEST(DemoTest, AFailedFirstRunLeavesNothingInTheWayOfTheNext) {
    TempFolder tmp{"/tmp/dorvane-demo-test-"};
    // A folder closed to the server account (as root) or to us (otherwise).
    const std::string parent = tmp.Path() + "/closed";
    fs::create_directory(parent);
    ::chmod(parent.c_str(), 0500);
    const std::string dir = parent + "/demo";
    const std::string demo = std::string(DORVANE_DEMO) + " --dir " + dir;

    const ProgramRun failed = RunPiped(demo);
    EXPECT_EQ(failed.status, 1) << failed.text;
    // In the order written: banner, what it does, why it failed, the demo's verdict.
    const int banner = LineStarting(failed, "Dorvane ");
    const int creating = LineStarting(failed, "Creating the local database in " + dir);
    const int why = LineStarting(failed, "dorvane-dbinit: ");
    const int verdict = LineStarting(failed, "dorvane-demo: ");
    EXPECT_EQ(banner, 0) << failed.text;
    EXPECT_GT(creating, banner) << failed.text;
    EXPECT_GT(why, creating) << failed.text;
    EXPECT_GT(verdict, why) << failed.text;
    ::chmod(parent.c_str(), 0755);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(dir + ".password"));

    // A directory a creation did not finish is made again, not taken for a database.
    fs::create_directory(dir);
    ::chmod(dir.c_str(), 0755);
    const ProgramRun run = RunPiped(demo);
    EXPECT_EQ(run.status, 0) << run.text;
    const int created = LineStarting(run, "created: database demo");
    EXPECT_EQ(LineStarting(run, "Dorvane "), 0) << run.text;
    EXPECT_GT(created, LineStarting(run, "Creating the local database")) << run.text;
    EXPECT_GT(LineStarting(run, "1. A database component logs in"), created) << run.text;
    ExpectTheStory(run, dir);
    std::system((std::string(DORVANE_DBINIT) + " stop --dir " + dir + " >/dev/null").c_str());
}

// Every step makes its tables afresh or undoes what it did, so a second run
// on the database the first one created tells the same story, and the story
// is on standard output alone. The password is read, never shown.
TEST(DemoTest, ASecondRunTellsTheSameStory) {
    TempFolder tmp{"/tmp/dorvane-demo-test-"};
    const std::string dir = tmp.Path() + "/demo";
    const std::string demo = std::string(DORVANE_DEMO) + " --dir " + dir;

    const ProgramRun first = RunPiped(demo);
    ASSERT_EQ(first.status, 0) << first.text;
    ExpectTheStory(first, dir);
    const ProgramRun second = RunPiped(demo, true);
    EXPECT_EQ(second.status, 0) << second.text;
    EXPECT_EQ(LineStarting(second, "Creating the local database"), -1) << second.text;
    EXPECT_EQ(LineStarting(second, "Dorvane "), 0) << second.text;
    ASSERT_NE(Story(first), "");
    EXPECT_EQ(Story(second), Story(first));

    std::ifstream in(dir + ".password");
    std::string password;
    std::getline(in, password);
    ASSERT_FALSE(password.empty());
    EXPECT_EQ(first.text.find(password), std::string::npos);
    EXPECT_EQ(second.text.find(password), std::string::npos);
    std::system((std::string(DORVANE_DBINIT) + " stop --dir " + dir + " >/dev/null").c_str());
}

// A login the server refuses ends the tour at its first step: the story so
// far on standard output, then the demo's verdict naming the step on standard
// error, and exit status 1.
TEST(DemoTest, ARefusedLoginEndsTheTourWithTheStepNamed) {
    TempFolder tmp{"/tmp/dorvane-demo-test-"};
    const std::string dir = tmp.Path() + "/demo";
    const std::string demo = std::string(DORVANE_DEMO) + " --dir " + dir;
    ASSERT_EQ(RunPiped(demo).status, 0);
    std::ofstream(dir + ".password", std::ios::trunc) << "not-the-password\n";

    const ProgramRun run = RunPiped(demo);
    EXPECT_EQ(run.status, 1) << run.text;
    const int heading = LineStarting(run, "1. A database component logs in");
    const int login = LineStarting(run, "   OnLogin of tour: user dba");
    const int verdict = LineStarting(run, "dorvane-demo: 1. A database component logs in: ");
    EXPECT_GT(heading, 0) << run.text;
    EXPECT_GT(login, heading) << run.text;
    EXPECT_GT(verdict, login) << run.text;
    EXPECT_EQ(LineStarting(run, "2. "), -1) << run.text;
    EXPECT_EQ(run.text.find("not-the-password"), std::string::npos) << run.text;
    const ProgramRun story = RunPiped(demo, true);
    EXPECT_EQ(LineStarting(story, "dorvane-demo: "), -1) << story.text;
    std::system((std::string(DORVANE_DBINIT) + " stop --dir " + dir + " >/dev/null").c_str());
}

}  // namespace
