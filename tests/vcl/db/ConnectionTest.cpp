// The connection base: connect and disconnect events around the descendant's work,
// clients, a stored connected state, and the login through the application hooks.
#ifndef DORVANE_VCL4

#include <gtest/gtest.h>

#include "TestDataSet.h"
#include "vcl/DB.h"
#include "vcl/Forms.h"

namespace dbtest {
namespace {

using namespace vcl;
using Calls = std::vector<std::string>;

// A connection whose work is to set a flag and write a log entry, so that a test sees when the
// base class calls its descendant. The log is borrowed and must outlive the connection, because
// closing in the destructor writes to it too; the tests therefore declare the log first.
class TTestConnection : public TCustomConnection {
  public:
    explicit TTestConnection(Calls* log) : TCustomConnection(nullptr), log_(log) {}
    ~TTestConnection() override {
        Destroying();
        // Closing has to happen here: once this destructor has ended, virtual calls no longer
        // reach DoDisconnect and GetConnected of this class.
        Close();
    }
    using TCustomConnection::Login;
    bool connected = false;

  protected:
    void DoConnect() override {
        log_->push_back("DoConnect");
        connected = true;
    }
    void DoDisconnect() override {
        log_->push_back("DoDisconnect");
        connected = false;
    }
    bool GetConnected() override { return connected; }

  private:
    Calls* log_;
};

TEST(Connection, ConnectAndDisconnectRunTheirEventsAroundTheWork) {
    Calls log;
    ComponentPtr<TTestConnection> c(new TTestConnection(&log));
    // The inner lambda copies name, since that parameter is gone when the outer lambda returns;
    // log lives as long as the test and is held by reference.
    auto named = [&](const char* name) { return [&log, name](TObject*) { log.push_back(name); }; };
    c->SetBeforeConnect(named("BeforeConnect"));
    c->SetAfterConnect(named("AfterConnect"));
    c->SetBeforeDisconnect(named("BeforeDisconnect"));
    c->SetAfterDisconnect(named("AfterDisconnect"));
    // A client can be any object. Its address identifies it and is used again to unregister it.
    TObject client;
    c->RegisterClient(&client, [&](TObject* sender, bool connecting) {
        EXPECT_EQ(sender, c.get());
        log.push_back(connecting ? "client on" : "client off");
    });
    c->Open();
    c->Open();  // no change, no events
    c->Close();
    // Clients are told after DoConnect but before DoDisconnect, so the connection is up at both
    // calls.
    EXPECT_EQ(log, (Calls{"BeforeConnect", "DoConnect", "client on", "AfterConnect", "BeforeDisconnect",
                          "client off", "DoDisconnect", "AfterDisconnect"}));
    c->UnRegisterClient(&client);
    EXPECT_EQ(c->ClientCount(), 0);
}

TEST(Connection, DatasetClientsAreListedAndHearConnectChanges) {
    Calls log;
    ComponentPtr<TTestConnection> c(new TTestConnection(&log));
    ComponentPtr<TTestDataSet> d(new TTestDataSet(nullptr));
    // Registered without a callback, the dataset still appears in the list of datasets.
    c->RegisterClient(d.get());
    EXPECT_EQ(c->DataSetCount(), 1);
    EXPECT_EQ(c->DataSets(0), d.get());
    EXPECT_THROW(c->DataSets(1), EDatabaseError);
    c->Open();
    c->UnRegisterClient(d.get());
    EXPECT_EQ(c->DataSetCount(), 0);
}

TEST(Connection, AStoredConnectedStateConnectsWhenLoadingEnds) {
    Calls log;
    ComponentPtr<TTestConnection> c(new TTestConnection(&log));
    c->BeginLoading();
    // While loading, the wish to connect is only remembered, because other properties may still
    // follow. EndLoading then connects.
    c->SetConnected(true);
    EXPECT_TRUE(log.empty());
    c->EndLoading();
    EXPECT_EQ(log, (Calls{"DoConnect"}));
}

TEST(Connection, LoginUsesTheEventOrTheApplicationsDialog) {
    Calls log;
    ComponentPtr<TTestConnection> c(new TTestConnection(&log));
    TScopedCapture capture;
    std::string user = "dba";
    std::string password;
    // The capture answers in place of a dialog and records the database name it was asked about.
    // The user name and password are passed by reference and overwritten by the answer.
    capture->SetLoginAnswer(true, "sam", "secret");
    EXPECT_TRUE(c->Login("db1", user, password));
    EXPECT_EQ(user, "sam");
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(capture->LoginRequests(), (std::vector<std::string>{"db1"}));
    capture->SetLoginAnswer(false);
    EXPECT_FALSE(c->Login("db1", user, password));
    // The capture is still set to refuse, so the successful login below can only come from the
    // event, which takes precedence over the dialog.
    c->SetOnLogin([](TObject*, std::string& u, std::string& p) {
        u = "event";
        p = "pw";
    });
    EXPECT_TRUE(c->Login("db1", user, password));
    EXPECT_EQ(user, "event");
}

}  // namespace
}  // namespace dbtest

#endif  // DORVANE_VCL4
