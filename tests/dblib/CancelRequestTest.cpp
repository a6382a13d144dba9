// db_cancel_request against the server: a statement that would sleep for half
// a minute, cancelled from another thread and from a signal handler, ends with
// SQLE_INTERRUPTED and "Statement interrupted", and the connection goes on. A
// request for an SQLCA with nothing to cancel sends nothing.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "DbTestSupport.h"
#include "TestDatabase.h"
#include "dblib.h"

namespace dorvane::dblib::test {
namespace {

SQLCA* g_signalled = nullptr;

extern "C" void CancelOnSignal(int /*sig*/) {
    db_cancel_request(g_signalled);
}

// Runs the sleeping statement while `interrupt` is called every 50 ms until it ends.
template <typename Interrupt>
int SleepInterrupted(Db& db, Interrupt interrupt) {
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done.load()) {
            interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const int code = db.Exec("SELECT pg_sleep(30)");
    done = true;
    other.join();
    return code;
}

class CancelRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!dorvane::test::TestDatabaseAvailable())
            GTEST_SKIP() << "test database not available";
    }
};

TEST_F(CancelRequestTest, AnotherThreadInterruptsTheRunningStatement) {
    Db db("cancel_thread");
    ASSERT_TRUE(db.Connected()) << Outcome(db.ca);
    EXPECT_EQ(SleepInterrupted(db, [&] { db_cancel_request(&db.ca); }), SQLE_INTERRUPTED) << Outcome(db.ca);
    EXPECT_NE(Outcome(db.ca).find("Statement interrupted"), std::string::npos) << Outcome(db.ca);
    EXPECT_EQ(db.Exec("SELECT 1"), 0) << Outcome(db.ca);
}

TEST_F(CancelRequestTest, ASignalHandlerInterruptsTheRunningStatement) {
    Db db("cancel_signal");
    ASSERT_TRUE(db.Connected()) << Outcome(db.ca);
    g_signalled = &db.ca;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = CancelOnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    const pthread_t waiting = pthread_self();
    const int code = SleepInterrupted(db, [&] { pthread_kill(waiting, SIGUSR1); });
    sigaction(SIGUSR1, &previous, nullptr);
    g_signalled = nullptr;
    EXPECT_EQ(code, SQLE_INTERRUPTED) << Outcome(db.ca);
    EXPECT_EQ(db.Exec("SELECT 1"), 0) << Outcome(db.ca);
}

TEST_F(CancelRequestTest, NothingIsSentWithoutAConnection) {
    EXPECT_EQ(db_cancel_request(nullptr), 0u);
    SQLCA ca{};
    EXPECT_EQ(db_cancel_request(&ca), 0u);  // never initialised
    db_init(&ca);
    EXPECT_EQ(db_cancel_request(&ca), 0u);  // no connection yet
    db_fini(&ca);
}

}  // namespace
}  // namespace dorvane::dblib::test
