// The local server and the creation tool against a hostile neighbour: running
// as root, the database directory belongs to the server account, whose
// symbolic links and pid file must not steer what root writes or signals; a
// DBS switch cannot bring a configuration without the login; and a password
// file or a client trace planted in a shared folder is neither followed nor
// taken.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "DbError.h"
#include "DbTestSupport.h"
#include "LocalServer.h"
#include "TempFolder.h"

namespace dorvane::dblib::test {
namespace {

using dorvane::test::TempFolder;

namespace fs = std::filesystem;

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Running as root with the postgres account: the only case where the
// directory's owner is someone else than the client.
const passwd* ServerAccountOtherThanMe() {
    return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
}

// A directory that looks like a database of the server account (the server
// programs never get to start on it).
std::string FakeDatabaseOf(const TempFolder& tmp, const passwd* account) {
    const std::string dir = tmp.Path() + "/db";
    fs::create_directory(dir);
    WriteFile(dir + "/PG_VERSION", "16\n");
    EXPECT_EQ(::chown(dir.c_str(), account->pw_uid, account->pw_gid), 0);
    ::chmod(dir.c_str(), 0700);
    return dir;
}

TEST(LocalServerSafetyTest, LinksPlantedInTheDatabaseDirectoryAreNotFollowedByRoot) {
    const passwd* account = ServerAccountOtherThanMe();
    if (account == nullptr)
        GTEST_SKIP() << "needs root and the postgres account";
    TempFolder tmp{"/tmp/dorvane-safety-"};
    const std::string victim = tmp.Path() + "/root-owned-file";
    WriteFile(victim, "");
    const std::string victimDir = tmp.Path() + "/root-owned-folder";
    fs::create_directory(victimDir);

    // The server's log: root opens it and hands it to the server account.
    {
        const std::string dir = FakeDatabaseOf(tmp, account);
        fs::create_symlink(victim, dir + "/server.log");
        std::shared_ptr<ClientSlot> slot;
        EXPECT_THROW(LocalServer::Attach(dir, {}, &slot), DbError);
        EXPECT_EQ(FileText(victim), "");
        fs::remove_all(dir);
    }
    // The clients folder and a lock file in it: root creates them.
    {
        const std::string dir = FakeDatabaseOf(tmp, account);
        fs::create_directory_symlink(victimDir, dir + "/dorvane.clients");
        std::shared_ptr<ClientSlot> slot;
        EXPECT_THROW(LocalServer::Attach(dir, {}, &slot), DbError);
        EXPECT_FALSE(fs::exists(victimDir + "/control"));
        fs::remove_all(dir);
    }
    {
        const std::string dir = FakeDatabaseOf(tmp, account);
        fs::create_directory(dir + "/dorvane.clients");
        fs::create_symlink(victimDir + "/control", dir + "/dorvane.clients/control");
        std::shared_ptr<ClientSlot> slot;
        EXPECT_THROW(LocalServer::Attach(dir, {}, &slot), DbError);
        EXPECT_FALSE(fs::exists(victimDir + "/control"));
        fs::remove_all(dir);
    }
    // The creation tool's record of the database name.
    {
        const std::string dir = FakeDatabaseOf(tmp, account);
        fs::create_symlink(victim, dir + "/dorvane.dbn");
        EXPECT_THROW(LocalServer::SetDefaultDatabase(dir, "demo"), DbError);
        EXPECT_EQ(FileText(victim), "");
    }
}

TEST(LocalServerSafetyTest, StopAsRootSignalsOnlyAProcessOfTheDirectorysOwner) {
    const passwd* account = ServerAccountOtherThanMe();
    if (account == nullptr)
        GTEST_SKIP() << "needs root and the postgres account";
    TempFolder tmp{"/tmp/dorvane-safety-"};
    const std::string dir = FakeDatabaseOf(tmp, account);
    // A process of root's that the server account names as its server.
    const pid_t bystander = ::fork();
    ASSERT_GE(bystander, 0);
    if (bystander == 0) {
        ::pause();
        ::_exit(0);
    }
    WriteFile(dir + "/postmaster.pid", std::to_string(bystander) + "\n" + dir + "\n");
    EXPECT_THROW(LocalServer::Stop(dir), DbError);
    int status = 0;
    EXPECT_EQ(::waitpid(bystander, &status, WNOHANG), 0) << "the bystander was signalled";
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, &status, 0);
}

TEST(LocalServerSafetyTest, ServerSwitchesCannotBringAConfigurationWithoutTheLogin) {
    TempFolder tmp{"/tmp/dorvane-safety-"};
    const std::string dir = tmp.Path() + "/db";
    try {
        LocalServer::InitCluster(dir, "tester", "right password");
    } catch (const DbError& e) {
        GTEST_SKIP() << "no local server: " << e.Message();
    }
    // Another configuration whose access file lets everybody in.
    const std::string hba = tmp.Path() + "/trust_hba.conf";
    WriteFile(hba, "local all all trust\n");
    const std::string conf = tmp.Path() + "/other.conf";
    WriteFile(conf, "hba_file = '" + hba + "'\n");
    for (const std::string& path : {hba, conf})
        ::chmod(path.c_str(), 0644);

    StartOptions options;
    options.settings = {"config_file=" + conf};
    std::shared_ptr<ClientSlot> slot;
    ServerAddress address;
    try {
        address = LocalServer::Attach(dir, options, &slot);
    } catch (const DbError& e) {
        ADD_FAILURE() << e.Message();
    }
    if (!address.socketDir.empty()) {
        const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char* values[] = {address.socketDir.c_str(), address.port.c_str(), "tester",
                                "wrong password",          "postgres",           nullptr};
        PGconn* conn = PQconnectdbParams(keys, values, 0);
        EXPECT_NE(PQstatus(conn), CONNECTION_OK) << "a wrong password logged in";
        PQfinish(conn);
    }
    slot.reset();
    LocalServer::Stop(dir);
}

TEST(LocalServerSafetyTest, NewPasswordFileIsNeitherFollowedNorTakenFromSomeoneElse) {
    TempFolder tmp{"/tmp/dorvane-safety-"};
    const std::string victim = tmp.Path() + "/victim";
    WriteFile(victim, "");
    const std::string link = tmp.Path() + "/link.pw";
    fs::create_symlink(victim, link);
    const std::string dangling = tmp.Path() + "/dangling.pw";
    fs::create_symlink(tmp.Path() + "/elsewhere", dangling);
    const std::string readable = tmp.Path() + "/readable.pw";
    WriteFile(readable, "password chosen by somebody else\n");
    ::chmod(readable.c_str(), 0644);

    for (const std::string& file : {link, dangling, readable}) {
        const std::string dir = tmp.Path() + "/db";
        const std::string cmd = std::string(DORVANE_DBINIT) + " create --dir " + dir +
                                " --dbn local --uid tester --new-password-file " + file + " 2>/dev/null";
        EXPECT_NE(std::system(cmd.c_str()), 0) << file;
        EXPECT_FALSE(fs::exists(dir)) << file;
    }
    EXPECT_EQ(FileText(victim), "");
    EXPECT_FALSE(fs::exists(tmp.Path() + "/elsewhere"));
}

TEST(LocalServerSafetyTest, ThePasswordIsNeverTakenFromTheCommandLine) {
    TempFolder tmp{"/tmp/dorvane-safety-"};
    const std::string dir = tmp.Path() + "/db";
    const std::string cmd = std::string(DORVANE_DBINIT) + " create --dir " + dir +
                            " --dbn local --uid tester --password visible-to-ps 2>/dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    EXPECT_FALSE(fs::exists(dir));
}

TEST(LocalServerSafetyTest, ClientTraceIsNotWrittenThroughAPlantedLink) {
    REQUIRE_TEST_DATABASE();
    TempFolder tmp{"/tmp/dorvane-safety-"};
    const std::string victim = tmp.Path() + "/victim";
    WriteFile(victim, "");
    const std::string link = tmp.Path() + "/trace.log";
    fs::create_symlink(victim, link);
    {
        Db db("linked_trace", "DBG=YES;LOG=" + link + ";");
        if (db.Connected())
            db.Exec("SELECT 1");
    }
    EXPECT_EQ(FileText(victim), "");
}

TEST(LocalServerSafetyTest, DeepDirectoryGetsAPrivateSocketFolderThatNobodyCanTakeFirst) {
    TempFolder tmp{"/tmp/dorvane-safety-"};
    // Too deep for a socket path inside it: the socket folder goes to /tmp.
    const std::string dir = tmp.Path() + "/" + std::string(60, 'd') + "/" + std::string(30, 'e');
    fs::create_directories(fs::path(dir).parent_path());
    ::chmod(fs::path(dir).parent_path().c_str(), 0755);
    try {
        LocalServer::InitCluster(dir, "tester", "pw");
    } catch (const DbError& e) {
        GTEST_SKIP() << "no local server: " << e.Message();
    }
    const passwd* account = ServerAccountOtherThanMe();
    const unsigned uid = account != nullptr ? account->pw_uid : ::geteuid();

    // Another user takes the names a folder for this path could have had if it
    // were derived from the path: a link to a folder of theirs.
    const std::string victimDir = tmp.Path() + "/victim";
    fs::create_directory(victimDir);
    ::chmod(victimDir.c_str(), 0755);
    char derived[64];
    std::snprintf(derived, sizeof derived, "/tmp/dorvane-%u-%zx", uid,
                  std::hash<std::string>{}(LocalServer::Canonical(dir)));
    std::error_code ec;
    fs::remove_all(derived, ec);
    fs::create_directory_symlink(victimDir, derived);

    std::string first;
    {
        std::shared_ptr<ClientSlot> slot;
        ServerAddress a;
        ASSERT_NO_THROW(a = LocalServer::Attach(dir, {}, &slot));
        first = a.socketDir;
        EXPECT_NE(first, derived);
        EXPECT_EQ(first.rfind("/tmp/dorvane-", 0), 0u) << first;
        // The server's own folder, closed to others.
        struct stat st {};
        ASSERT_EQ(::lstat(first.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, uid);
        // Another process finds the running server's socket there.
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            std::shared_ptr<ClientSlot> otherSlot;
            bool same = false;
            try {
                same = LocalServer::Attach(dir, {}, &otherSlot).socketDir == first;
            } catch (const DbError&) {
            }
            ::_exit(same ? 0 : 1);
        }
        int status = 0;
        ::waitpid(other, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process missed the server";
    }
    struct stat st {};
    ASSERT_EQ(::stat(victimDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_TRUE(fs::is_empty(victimDir));
    LocalServer::Stop(dir);

    // The next start takes a new folder and clears the last one away.
    {
        std::shared_ptr<ClientSlot> slot;
        ServerAddress b;
        ASSERT_NO_THROW(b = LocalServer::Attach(dir, {}, &slot));
        EXPECT_NE(b.socketDir, first);
        EXPECT_FALSE(fs::exists(first));
        slot.reset();
        LocalServer::Stop(dir);
        fs::remove_all(b.socketDir, ec);
    }
    // A server that stops by itself after its last client takes its folder along.
    {
        StartOptions autoStop;
        autoStop.autoStop = true;
        std::shared_ptr<ClientSlot> slot;
        ServerAddress c;
        ASSERT_NO_THROW(c = LocalServer::Attach(dir, autoStop, &slot));
        ASSERT_TRUE(fs::exists(c.socketDir));
        slot.reset();
        for (int i = 0; i < 300 && fs::exists(c.socketDir); ++i)
            ::usleep(50000);
        EXPECT_FALSE(fs::exists(c.socketDir));
        EXPECT_TRUE(LocalServer::Running(dir).socketDir.empty());
        LocalServer::Stop(dir);
        fs::remove_all(c.socketDir, ec);
    }
    fs::remove(derived, ec);
}

}  // namespace
}  // namespace dorvane::dblib::test
