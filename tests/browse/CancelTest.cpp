// The cancel call against the server: a statement that would sleep for half a
// minute, cancelled from another thread through TASADatabase::Cancel (the
// facade's CancelRequest and the client library's db_cancel_request beneath),
// ends with "statement interrupted", and the connection keeps working.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"

namespace dorvane::test {
namespace {

class CancelTest : public ComponentTest {};

TEST_F(CancelTest, ACancelFromAnotherThreadInterruptsTheStatementAndTheConnectionGoesOn) {
    TASADatabase db(nullptr);
    SetTestDatabaseParams(db, "canceltest");
    db.Open();
    EXPECT_FALSE(TASADatabase(nullptr).Cancel());  // not connected: nothing sent

    std::atomic<bool> done{false};
    // The request is sent until the statement has ended: the first one may
    // come before the server started it.
    std::thread canceller([&] {
        while (!done.load()) {
            db.Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    int nativeError = 0;
    std::string message;
    try {
        db.Execute("select pg_sleep(30)");
    } catch (const EASADatabaseError& e) {
        nativeError = e.NativeError();
        message = e.what();
    }
    done = true;
    canceller.join();
    EXPECT_EQ(nativeError, -299) << message;
    EXPECT_NE(message.find("interrupted"), std::string::npos) << message;

    // The same connection runs the next statement.
    TASAQuery q(nullptr);
    q.SetDatabaseName("canceltest");
    q.SQL()->SetText("select 41 + 1 as answer");
    q.Open();
    EXPECT_EQ(q.Fields()->Fields(0)->AsInteger(), 42);
    q.Close();
    db.Close();
}

}  // namespace
}  // namespace dorvane::test
