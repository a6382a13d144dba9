// The creation tool as a new user meets it: its help, installing the catalog
// layer into a database over TCP and into a running local database (neither
// server is stopped by it), a creation that fails and leaves nothing behind
// for the next one to trip over, and a password file it cannot write.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "DbError.h"
#include "LocalServer.h"
#include "TempFolder.h"

namespace dorvane::dblib::test {
namespace {

using dorvane::test::TempFolder;

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;  // exit status, -1 when the tool did not exit
    std::string output;
};

// Runs the tool with the given arguments (none of them needs quoting here);
// stderr joins stdout unless stdoutOnly.
ToolRun DbInit(const std::string& args, bool stdoutOnly = false) {
    const std::string cmd =
        std::string(DORVANE_DBINIT) + " " + args + (stdoutOnly ? " 2>/dev/null" : " 2>&1");
    ToolRun run;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr)
        return run;
    char buf[512];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        run.output.append(buf, n);
    const int status = ::pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string RandomPassword() {
    std::random_device rd;
    std::string pw;
    for (int i = 0; i < 20; ++i)
        pw += static_cast<char>('a' + rd() % 26);
    return pw;
}

void WritePrivateFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text << "\n";
    ::chmod(path.c_str(), 0600);
}

// A port on 127.0.0.1 that nothing listens on at the moment.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(s);
    return port;
}

bool Answers(const std::string& host, const std::string& port) {
    const char* keys[] = {"host", "port", "dbname", "connect_timeout", nullptr};
    const char* values[] = {host.c_str(), port.c_str(), "postgres", "2", nullptr};
    return PQpingParams(keys, values, 0) == PQPING_OK;
}

// A PostgreSQL server that this test starts itself on a new cluster, listening
// on 127.0.0.1 (the local server of the client library listens on no TCP port).
class TcpServer {
  public:
    TcpServer(const std::string& root, const std::string& password)
        : dir_(root + "/tcpdb"), port_(std::to_string(FreePort())) {
        LocalServer::InitCluster(dir_, "tester", password);
        const LocalServer::Account account = LocalServer::AccountFor(dir_);
        const std::vector<std::string> argv = {LocalServer::ServerBinDir() + "/postgres",
                                               "-D",
                                               dir_,
                                               "-k",
                                               dir_,
                                               "-p",
                                               port_,
                                               "-c",
                                               "listen_addresses=127.0.0.1"};
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const std::string log = root + "/tcp.log";
        pid_ = ::fork();
        if (pid_ == 0) {
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
            if (account.switchUser &&
                (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0))
                ::_exit(126);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        // Until it answers or gives up.
        for (int i = 0; i < 3000 && Running(); ++i) {
            if (Answers("127.0.0.1", port_))
                return;
            ::usleep(10000);
        }
    }
    ~TcpServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGINT);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    bool Running() const {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }
    const std::string& Port() const { return port_; }

  private:
    std::string dir_;
    std::string port_;
    pid_t pid_ = -1;
};

// True when the catalog layer answers in the database postgres of that server.
bool CatalogLayerAnswers(const std::string& host, const std::string& port, const std::string& password) {
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {host.c_str(), port.c_str(), "tester", password.c_str(), "postgres", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    bool ok = false;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQexec(conn, "SELECT count(*) FROM sys.systable");
        ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    PQfinish(conn);
    return ok;
}

TEST(DbInitTest, HelpGoesToStandardOutputWithALinePerCommand) {
    for (const char* args : {"--help", "-h", "help", "create --help"}) {
        SCOPED_TRACE(args);
        const ToolRun run = DbInit(args, true);
        EXPECT_EQ(run.status, 0);
        for (const char* command : {"dorvane-dbinit create", "dorvane-dbinit stop",
                                    "dorvane-dbinit install-catalog", "--host HOST [--port PORT]"})
            EXPECT_NE(run.output.find(command), std::string::npos) << command << " in\n" << run.output;
    }
    // A mistake is not help: usage on stderr, and a failure.
    const ToolRun wrong = DbInit("frobnicate", true);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.output, "");
}

TEST(DbInitTest, InstallsTheCatalogLayerOverTcpAndLeavesTheServerRunning) {
    TempFolder tmp{"/tmp/dorvane-dbinit-"};
    const std::string password = RandomPassword();
    std::unique_ptr<TcpServer> server;
    try {
        server = std::make_unique<TcpServer>(tmp.Path(), password);
    } catch (const DbError& e) {
        GTEST_SKIP() << "no server programs: " << e.Message();
    }
    ASSERT_TRUE(Answers("127.0.0.1", server->Port())) << "the test's server did not start";
    const std::string pwFile = tmp.Path() + "/pw";
    WritePrivateFile(pwFile, password);
    EXPECT_FALSE(CatalogLayerAnswers("127.0.0.1", server->Port(), password));

    const ToolRun run = DbInit("install-catalog --host 127.0.0.1 --port " + server->Port() +
                               " --dbn postgres --uid tester --password-file " + pwFile);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(CatalogLayerAnswers("127.0.0.1", server->Port(), password));
    EXPECT_TRUE(server->Running());
    EXPECT_TRUE(Answers("127.0.0.1", server->Port()));
    EXPECT_EQ(run.output.find(password), std::string::npos);

    // A host and a directory at once, or a port without a host, are mistakes.
    for (const std::string& args : {"install-catalog --host 127.0.0.1 --dir " + tmp.Path() +
                                        " --dbn postgres --uid tester --password-file " + pwFile,
                                    "install-catalog --port 1 --dir " + tmp.Path() +
                                        " --dbn postgres --uid tester --password-file " + pwFile})
        EXPECT_EQ(DbInit(args).status, 2) << args;
}

TEST(DbInitTest, InstallingIntoARunningLocalDatabaseLeavesItsServerRunning) {
    TempFolder tmp{"/tmp/dorvane-dbinit-"};
    const std::string dir = tmp.Path() + "/db";
    const std::string password = RandomPassword();
    try {
        LocalServer::InitCluster(dir, "tester", password);
    } catch (const DbError& e) {
        GTEST_SKIP() << "no server programs: " << e.Message();
    }
    const std::string pwFile = tmp.Path() + "/pw";
    WritePrivateFile(pwFile, password);
    {
        std::shared_ptr<ClientSlot> slot;
        const ServerAddress running = LocalServer::Attach(dir, {}, &slot);
        const ToolRun run =
            DbInit("install-catalog --dir " + dir + " --dbn postgres --uid tester --password-file " + pwFile);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(LocalServer::Running(dir).socketDir, running.socketDir)
            << "the tool stopped a server it did not start";
    }
    LocalServer::Stop(dir);
    // One that the tool starts itself it stops again.
    const ToolRun run =
        DbInit("install-catalog --dir " + dir + " --dbn postgres --uid tester --password-file " + pwFile);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(LocalServer::Running(dir).socketDir.empty());
}

TEST(DbInitTest, AFailedCreationLeavesNothingBehindAndALaterOneSucceeds) {
    TempFolder tmp{"/tmp/dorvane-dbinit-"};
    const bool asRoot = ::geteuid() == 0;
    const std::string closed = tmp.Path() + "/closed";
    fs::create_directory(closed);
    ::chmod(closed.c_str(), 0700);
    struct Case {
        const char* what;
        std::string dir;
        std::string dbn;
        bool applies;
    };
    const Case cases[] = {
        // The server refuses the database after the cluster was made.
        {"a database name the server refuses", tmp.Path() + "/db", "template1", true},
        // As root the server account cannot pass through a folder closed to others.
        {"a folder the server account cannot reach", closed + "/db", "demo", asRoot},
    };
    for (const Case& c : cases) {
        if (!c.applies)
            continue;
        SCOPED_TRACE(c.what);
        const std::string pwFile = tmp.Path() + "/new.pw";
        const ToolRun failed = DbInit("create --dir " + c.dir + " --dbn " + c.dbn +
                                      " --uid tester --new-password-file " + pwFile);
        EXPECT_NE(failed.status, 0) << failed.output;
        EXPECT_NE(failed.output.find("dorvane-dbinit: "), std::string::npos) << failed.output;
        EXPECT_FALSE(fs::exists(c.dir));
        EXPECT_FALSE(fs::exists(pwFile));
    }
    // The same directory made again, this time with a name the server takes.
    const std::string dir = tmp.Path() + "/db";
    const std::string pwFile = tmp.Path() + "/new.pw";
    const ToolRun made =
        DbInit("create --dir " + dir + " --dbn demo --uid tester --new-password-file " + pwFile);
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(LocalServer::IsDatabaseDir(dir));
    EXPECT_EQ(LocalServer::DefaultDatabase(dir), "demo");
    LocalServer::Stop(dir);
}

TEST(DbInitTest, APasswordFileThatCannotBeWrittenSaysWhy) {
    TempFolder tmp{"/tmp/dorvane-dbinit-"};
    const std::string dir = tmp.Path() + "/db";
    const ToolRun run = DbInit("create --dir " + dir + " --dbn demo --uid tester --new-password-file " +
                               tmp.Path() + "/missing/pw");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(tmp.Path() + "/missing/pw: No such file or directory"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
}  // namespace dorvane::dblib::test
