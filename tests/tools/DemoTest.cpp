// The demo as a new user meets it, its output read through one pipe for both
// streams: its help, a first run whose database cannot be created (nothing is
// left behind, and the messages come in the order they were written), and a
// later run that creates the database and walks its table, the sum of the
// balances printed with their two places.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    const int table = LineStarting(run, "Created table people");
    EXPECT_EQ(LineStarting(run, "Dorvane "), 0) << run.text;
    EXPECT_GT(created, LineStarting(run, "Creating the local database")) << run.text;
    EXPECT_GT(table, created) << run.text;
    // The balances and their sums keep two places.
    const int group = LineStarting(run, "-- select city");
    ASSERT_GT(group, 0) << run.text;
    const int london = LineStarting(run, "London ");
    EXPECT_GT(london, group) << run.text;
    for (int i = group + 2; i < group + 7 && i < static_cast<int>(run.lines.size()); ++i) {
        const std::string& line = run.lines[static_cast<size_t>(i)];
        std::istringstream words(line);
        std::string total;
        for (std::string word; words >> word;)
            total = word;
        const size_t point = total.find('.');
        ASSERT_NE(point, std::string::npos) << line;
        EXPECT_EQ(total.size() - point - 1, 2u) << line;
    }
    EXPECT_NE(run.lines[static_cast<size_t>(london)].find("1843.00 "), std::string::npos) << run.text;
    std::system((std::string(DORVANE_DBINIT) + " stop --dir " + dir + " >/dev/null").c_str());
}

}  // namespace
