// Connections against the test database and against private local databases
// made for a test: the connection rules of one SQLCA, the missing-DBN rule,
// bad input, the local server's reuse and its AutoStop (also when the client
// process ends without disconnecting), and a server that goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "DbTestSupport.h"
#include "SqlCodes.h"

namespace dorvane::dblib::test {
namespace {

namespace fs = std::filesystem;
using dorvane::test::TestConnectionString;
using dorvane::test::TestDatabase;

bool ServerRuns(const std::string& dir) {
    std::ifstream in(dir + "/postmaster.pid");
    pid_t pid = 0;
    if (!(in >> pid))
        return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool WaitFor(const std::function<bool()>& cond, int ms) {
    for (int i = 0; i < ms / 50; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

TEST(ConnectTest, ConnectionsBelongToTheirSqlca) {
    REQUIRE_TEST_DATABASE();
    SQLCA ca{};
    ASSERT_EQ(db_init(&ca), 1);
    ASSERT_EQ(db_string_connect(&ca, TestConnectionString("first").c_str()), 1u) << Outcome(ca);
    ASSERT_EQ(db_string_connect(&ca, TestConnectionString("second").c_str()), 1u) << Outcome(ca);
    // A second connection under a name in use is refused.
    EXPECT_EQ(db_string_connect(&ca, TestConnectionString("FIRST").c_str()), 0u);
    EXPECT_LT(ca.sqlcode, 0);
    dbpp_setconnect(&ca, "first");
    EXPECT_EQ(ca.sqlcode, 0);
    dbpp_execute_imm(&ca, "SELECT 1", 2);
    EXPECT_EQ(ca.sqlcode, 0);
    // Names are found in any case.
    dbpp_setconnect(&ca, "SeCoNd");
    EXPECT_EQ(ca.sqlcode, 0) << Outcome(ca);
    dbpp_setconnect(&ca, "FIRST");
    EXPECT_EQ(ca.sqlcode, 0) << Outcome(ca);
    // An unknown name leaves none current: the next call fails with kErrNotConnected.
    dbpp_setconnect(&ca, "nobody");
    EXPECT_LT(ca.sqlcode, 0);
    dbpp_execute_imm(&ca, "SELECT 1", 2);
    EXPECT_EQ(ca.sqlcode, SQLE_NOT_CONNECTED);
    db_string_disconnect(&ca, "first");
    dbpp_setconnect(&ca, "first");
    EXPECT_LT(ca.sqlcode, 0);
    dbpp_setconnect(&ca, "second");
    dbpp_execute_imm(&ca, "SELECT 1", 2);
    EXPECT_EQ(ca.sqlcode, 0);
    // Without DBN: the database of the other connection to the same server.
    const auto& p = TestDatabase();
    const std::string noDbn = "UID=" + p.uid + ";PWD='" + p.pwd + "';DBF=" + p.dbf + ";CON=third";
    ASSERT_EQ(db_string_connect(&ca, noDbn.c_str()), 1u) << Outcome(ca);
    db_fini(&ca);  // closes what is still open
    SQLCA none{};
    dbpp_execute_imm(&none, "SELECT 1", 2);  // never initialised: an error, not a crash
    EXPECT_LT(none.sqlcode, 0);
}

TEST(ConnectTest, BadInputEndsInAClearErrorAndWritesNothing) {
    REQUIRE_TEST_DATABASE();
    const auto& p = TestDatabase();
    const std::string missing = (fs::temp_directory_path() / "dorvane-no-such-db").string();
    fs::remove_all(missing);
    struct Case {
        std::string text;
        int code;
    };
    const Case cases[] = {
        {"UID=dba;PWD=x;DBN=" + p.dbn + ";DBF=" + p.dbf + ";Colour=blue", kErrParse},
        {"UID=dba;PWD='x;DBF=" + p.dbf, kErrParse},
        {"UID=" + p.uid + ";PWD='wrong" + p.pwd + "';DBN=" + p.dbn + ";DBF=" + p.dbf, kErrInvalidLogon},
        {"UID=nobody;PWD=x;DBN=" + p.dbn + ";DBF=" + p.dbf, kErrInvalidLogon},
        {"UID=" + p.uid + ";PWD='" + p.pwd + "';DBN=nosuchdb;DBF=" + p.dbf, kErrDatabaseNotFound},
        {"UID=dba;PWD=x;DBN=x;DBF=" + missing, kErrDatabaseNotFound},
        {"UID=dba;PWD=x;DBN=x", kErrServerNotFound},
        {"UID=dba;PWD=x;DBN=x;CommLinks=tcpip{host=127.0.0.1;port=1}", kErrServerNotFound},
        {"UID=dba;PWD=x;DBN=x;CommLinks=tcpip{host=h;port=abc}", kErrParse},
    };
    for (const Case& c : cases) {
        SQLCA ca{};
        db_init(&ca);
        EXPECT_EQ(db_string_connect(&ca, c.text.c_str()), 0u) << c.text;
        EXPECT_EQ(ca.sqlcode, c.code) << c.text << ": " << Outcome(ca);
        char msg[256];
        sqlerror_message(&ca, msg, sizeof msg);
        EXPECT_NE(msg[0], '\0');
        EXPECT_EQ(std::string(msg).find(p.pwd), std::string::npos) << msg;  // no password in a message
        EXPECT_EQ(std::string(msg).find("wrong"), std::string::npos) << msg;
        db_fini(&ca);
    }
    EXPECT_FALSE(fs::exists(missing));
    // A password holding ';' and quotes cannot add a parameter.
    SQLCA ca{};
    db_init(&ca);
    const std::string sneaky = "UID=" + p.uid + ";PWD='x;DBN=postgres';DBN=" + p.dbn + ";DBF=" + p.dbf;
    EXPECT_EQ(db_string_connect(&ca, sneaky.c_str()), 0u);
    EXPECT_EQ(ca.sqlcode, kErrInvalidLogon);
    db_fini(&ca);
}

// A private local database for the tests that start and stop servers.
class LocalDatabase {
  public:
    LocalDatabase() {
        char tmpl[] = "/tmp/dorvane-test-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        ::chmod(root_.c_str(), 0755);  // the server account must reach it when running as root
        dir_ = root_ + "/db";
        const std::string cmd = std::string(DORVANE_DBINIT) + " create --dir " + dir_ +
                                " --dbn local --uid tester --new-password-file " + root_ + "/pw >/dev/null";
        ok_ = std::system(cmd.c_str()) == 0;
        std::ifstream in(root_ + "/pw");
        std::getline(in, pwd_);
    }
    ~LocalDatabase() {
        std::system((std::string(DORVANE_DBINIT) + " stop --dir " + dir_ + " >/dev/null").c_str());
        fs::remove_all(root_);
    }
    bool Ok() const { return ok_; }
    const std::string& Dir() const { return dir_; }
    std::string Connection(const std::string& extra) const {
        return "UID=tester;PWD='" + pwd_ + "';DBF=" + dir_ + ";" + extra;
    }

  private:
    std::string root_, dir_, pwd_;
    bool ok_ = false;
};

TEST(ConnectTest, LocalServerStartsOnDemandIsReusedAndStopsAfterTheLastClient) {
    LocalDatabase local;
    ASSERT_TRUE(local.Ok());
    EXPECT_FALSE(ServerRuns(local.Dir()));
    {
        SQLCA a{}, b{};
        db_init(&a);
        db_init(&b);
        // No DBN: the database the directory was made for.
        ASSERT_EQ(db_string_connect(&a, local.Connection("CON=a;AutoStop=YES").c_str()), 1u) << Outcome(a);
        EXPECT_TRUE(ServerRuns(local.Dir()));
        ASSERT_EQ(db_string_connect(&b, local.Connection("CON=b;DBN=local;AutoStop=YES").c_str()), 1u)
            << Outcome(b);
        db_string_disconnect(&a, "a");
        std::this_thread::sleep_for(std::chrono::milliseconds(4500));
        EXPECT_TRUE(ServerRuns(local.Dir()));  // b still holds it
        dbpp_execute_imm(&b, "SELECT 1", 2);
        EXPECT_EQ(b.sqlcode, 0);
        db_fini(&a);
        db_fini(&b);
    }
    EXPECT_TRUE(WaitFor([&] { return !ServerRuns(local.Dir()); }, 10000));

    // A client process that ends without disconnecting lets the server stop too.
    const pid_t child = ::fork();
    if (child == 0) {
        SQLCA c{};
        db_init(&c);
        const bool ok = db_string_connect(&c, local.Connection("AutoStop=YES;DBN=local").c_str()) != 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ServerRuns(local.Dir()));
    EXPECT_TRUE(WaitFor([&] { return !ServerRuns(local.Dir()); }, 10000));
}

TEST(ConnectTest, ServerThatGoesAwayGivesAConnectionError) {
    LocalDatabase local;
    ASSERT_TRUE(local.Ok());
    SQLCA ca{};
    db_init(&ca);
    ASSERT_EQ(db_string_connect(&ca, local.Connection("CON=x").c_str()), 1u) << Outcome(ca);
    std::system((std::string(DORVANE_DBINIT) + " stop --dir " + local.Dir() + " >/dev/null").c_str());
    dbpp_execute_imm(&ca, "SELECT 1", 2);
    EXPECT_TRUE(ca.sqlcode == SQLE_CONNECTION_TERMINATED || ca.sqlcode == SQLE_NOT_CONNECTED) << Outcome(ca);
    dbpp_execute_imm(&ca, "SELECT 1", 2);
    EXPECT_LT(ca.sqlcode, 0);
    db_string_disconnect(&ca, "x");
    db_fini(&ca);
}

}  // namespace
}  // namespace dorvane::dblib::test

namespace dorvane::dblib::test {
namespace {

TEST(ConnectTest, ClientsStartingTogetherShareOneServer) {
    LocalDatabase local;
    ASSERT_TRUE(local.Ok());
    constexpr int kClients = 4;
    SQLCA cas[kClients] = {};
    std::vector<std::thread> threads;
    int ok[kClients] = {};
    for (int i = 0; i < kClients; ++i) {
        db_init(&cas[i]);
        threads.emplace_back([&, i] {
            ok[i] = static_cast<int>(
                db_string_connect(&cas[i], local.Connection("CON=c" + std::to_string(i)).c_str()));
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(ok[i], 1) << Outcome(cas[i]);
        db_fini(&cas[i]);
    }
    // The engine calls the library keeps for starting and finding servers.
    SQLCA ca{};
    db_init(&ca);
    EXPECT_EQ(db_start_engine(&ca, ("ENG=bench;DBF=" + local.Dir()).c_str()), 1u) << Outcome(ca);
    EXPECT_TRUE(ServerRuns(local.Dir()));
    EXPECT_EQ(db_find_engine(&ca, "nosuchengine"), 0);
    EXPECT_EQ(db_stop_engine(&ca, ("DBF=" + local.Dir()).c_str()), 1u) << Outcome(ca);
    EXPECT_FALSE(ServerRuns(local.Dir()));
    EXPECT_EQ(db_start_database(&ca, "UID=x"), 0u);  // no database named
    EXPECT_EQ(ca.sqlcode, kErrDatabaseNotFound);
    db_fini(&ca);
}

}  // namespace
}  // namespace dorvane::dblib::test

namespace dorvane::dblib::test {
namespace {

TEST(ConnectTest, ServerThatStopsAnsweringEndsAtTheLivenessTimeout) {
    REQUIRE_TEST_DATABASE();
    Db db("hang", "LTO=2;");
    ASSERT_TRUE(db.Connected()) << Outcome(db.ca);
    const pid_t backend = db.BackendPid();
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(db.Exec("SELECT 1"), SQLE_CONNECTION_TERMINATED);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::kill(backend, SIGCONT);
    EXPECT_GE(waited, 1.5);
    EXPECT_LT(waited, 10.0);
    EXPECT_EQ(db.Exec("SELECT 1"), SQLE_NOT_CONNECTED);
}

}  // namespace
}  // namespace dorvane::dblib::test
