// The Dorvane demo: creates (on first use) a private local database and takes
// a newcomer on a tour of the data-access components on it (Tour.h): a
// database component that logs in, tables, keys, ranges, filters, master and
// detail, a conflicting edit, queries, stored procedures, a memo and cached
// updates, each step a heading and a few lines of what happened.
//
//   dorvane-demo [--dir DIR]
//   dorvane-demo --help
//
// DIR defaults to $HOME/.local/share/dorvane/demo (/var/lib/dorvane/demo for
// root); its login password is kept in DIR.password (mode 0600), made at
// random when the database is created, and read by the database component's
// OnLogin handler (never taken from the command line, never printed). The
// story goes to standard output, line-buffered, so that through a pipe its
// lines keep their places among the error messages on standard error.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tour.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path DefaultDirectory() {
    // As root the server runs as the postgres account, which cannot reach a
    // home folder of root's.
    if (::geteuid() == 0) {
        return "/var/lib/dorvane/demo";
    }
    const char* home = std::getenv("HOME");
    return (home != nullptr && *home != '\0') ? fs::path(home) / ".local/share/dorvane/demo"
                                              : fs::current_path() / "dorvane-demo";
}

constexpr const char* kUsage =
    "usage: dorvane-demo [--dir DIR]    tour the data-access components on the local database in DIR,\n"
    "                                   creating it first\n"
    "       dorvane-demo --help         show this text\n"
    "DIR defaults to ~/.local/share/dorvane/demo (/var/lib/dorvane/demo for root);\n"
    "its password is kept in DIR.password.\n";

// Runs the creation tool that is built beside this program.
void CreateDatabase(const fs::path& dir, const fs::path& passwordFile) {
    const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "dorvane-dbinit";
    std::vector<std::string> args = {
        tool.string(), "create", "--dir", dir.string(),          "--dbn",
        "demo",        "--uid",  "dba",   "--new-password-file", passwordFile.string()};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::fflush(stdout);  // the tool writes to the same streams
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot run " + tool.string());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("creating the local database in " + dir.string() + " failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Errors go to stderr unbuffered; line by line, the rest keeps its order
    // with them when both go into one pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    fs::path dir = DefaultDirectory();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--dir" && i + 1 < argc) {
            dir = fs::absolute(argv[++i]);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::printf("Dorvane %s: a tour of the data-access components\n", DORVANE_VERSION_TEXT);
    try {
        const fs::path passwordFile = dir.string() + ".password";
        // An empty directory is one a creation did not finish: made again.
        if (!fs::exists(dir) || fs::is_empty(dir)) {
            fs::create_directories(dir.parent_path());
            std::printf("Creating the local database in %s ...\n", dir.c_str());
            CreateDatabase(dir, passwordFile);
        }
        dorvane::demo::RunTour({dir, "demo", passwordFile});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dorvane-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
