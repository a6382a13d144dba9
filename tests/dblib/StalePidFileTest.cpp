// A local database whose postmaster.pid outlived its server (a crash, a
// reboot) and names a process that runs now but is someone else: the client
// tells it from the directory's own server, starts the server at once, and
// never signals the stranger.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "DbError.h"
#include "LocalServer.h"
#include "TempFolder.h"

namespace dorvane::dblib::test {
namespace {

using dorvane::test::TempFolder;

namespace fs = std::filesystem;

// A live process that is no database server; ended with the object.
class Stranger {
  public:
    Stranger() : pid_(::fork()) {
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~Stranger() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;
    pid_t Pid() const { return pid_; }
    bool Alive() const {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

  private:
    pid_t pid_;
};

// postmaster.pid as a ready server writes it.
void WritePidFile(const std::string& dir, pid_t pid, const std::string& dataDir, long long startTime) {
    std::ofstream(dir + "/postmaster.pid") << pid << "\n"
                                           << dataDir << "\n"
                                           << startTime << "\n5432\n"
                                           << dir << "\n\n  5432001     65536\nready   \n";
}

TEST(StalePidFileTest, ALiveStrangerInThePidFileNeitherDelaysTheStartNorIsSignalled) {
    TempFolder tmp{"/tmp/dorvane-stale-"};
    const std::string dir = tmp.Path() + "/db";
    try {
        LocalServer::InitCluster(dir, "tester", "pw");
    } catch (const DbError& e) {
        GTEST_SKIP() << "no local server: " << e.Message();
    }
    Stranger stranger;
    ASSERT_GT(stranger.Pid(), 0);
    struct Case {
        const char* what;
        std::string dataDir;
        long long startTime;
    };
    const Case cases[] = {
        {"a pid taken again after a reboot", dir, static_cast<long long>(std::time(nullptr)) - 86400},
        {"the pid file of another directory", tmp.Path() + "/elsewhere",
         static_cast<long long>(std::time(nullptr))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WritePidFile(dir, stranger.Pid(), c.dataDir, c.startTime);
        EXPECT_TRUE(LocalServer::Running(dir).socketDir.empty());
        bool stopped = true;
        EXPECT_NO_THROW(stopped = LocalServer::Stop(dir));
        EXPECT_FALSE(stopped);
        EXPECT_TRUE(stranger.Alive());
        {
            std::shared_ptr<ClientSlot> slot;
            ServerAddress a;
            try {
                a = LocalServer::Attach(dir, {}, &slot);
            } catch (const DbError& e) {
                ADD_FAILURE() << e.Message();
            }
            EXPECT_EQ(a.socketDir, dir);
            EXPECT_EQ(LocalServer::Running(dir).socketDir, dir);
        }
        EXPECT_TRUE(LocalServer::Stop(dir));
        EXPECT_TRUE(stranger.Alive());
    }
}

}  // namespace
}  // namespace dorvane::dblib::test
