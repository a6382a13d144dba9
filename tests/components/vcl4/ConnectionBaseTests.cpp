// The database component's connection base: the class library's
// TCustomConnection in the version-5 package, the component set's own
// TASACustomConnection in the version-4 package. Both keep one contract:
// the events around connecting and disconnecting, the clients with their
// connect events and the datasets among them, and a Connected value stored
// in a form that connects once loading ends.
#include <type_traits>
#include <vector>

#include "VersionFixture.h"
#include "vcl/Forms.h"

namespace dorvane::test {
namespace {

using Log = std::vector<std::string>;

#ifdef DORVANE_VCL4
static_assert(std::is_base_of_v<TASACustomConnection, TASADatabase>);
using ConnectEvent = TConnectChangeEvent;
#else
static_assert(std::is_base_of_v<vcl::TCustomConnection, TASADatabase>);
using ConnectEvent = vcl::TConnectChangeEvent;
#endif

class ConnectionBaseTest : public VersionTest {
  protected:
    // Logs the four events with the connected state each one sees.
    static void LogEvents(TASADatabase& db, Log& log) {
        auto logged = [&db, &log](const char* name) {
            return [&db, &log, name](vcl::TObject*) {
                log.push_back(std::string(name) + (db.Connected() ? " on" : " off"));
            };
        };
        db.SetBeforeConnect(logged("BeforeConnect"));
        db.SetAfterConnect(logged("AfterConnect"));
        db.SetBeforeDisconnect(logged("BeforeDisconnect"));
        db.SetAfterDisconnect(logged("AfterDisconnect"));
    }
    // A connect event that logs the client's name, what it hears and the
    // connected state at that moment.
    static ConnectEvent ClientEvent(TASADatabase& db, Log& log, const std::string& name) {
        return [&db, &log, name](vcl::TObject* sender, bool connecting) {
            EXPECT_EQ(sender, &db);
            log.push_back(name + (connecting ? " connecting" : " disconnecting") +
                          (db.Connected() ? " on" : " off"));
        };
    }
};

TEST_F(ConnectionBaseTest, EventsAndClientsRunInTheirOrderOnlyOnAChange) {
    Log log;
    auto db = NewDatabase("cb_order");
    LogEvents(*db, log);
    vcl::TComponent client(nullptr);
    vcl::TComponent silent(nullptr);
    db->RegisterClient(&client, ClientEvent(*db, log, "client"));
    db->RegisterClient(&silent);  // no event: only listed
    db->Open();
    db->SetConnected(true);
    db->Close();
    db->SetConnected(false);
    // Clients hear a connect after the work is done and a disconnect before
    // it is undone.
    EXPECT_EQ(log, (Log{"BeforeConnect off", "client connecting on", "AfterConnect on", "BeforeDisconnect on",
                        "client disconnecting on", "AfterDisconnect off"}));
    db->UnRegisterClient(&client);
    db->UnRegisterClient(&silent);
    EXPECT_EQ(db->ClientCount(), 0);
}

TEST_F(ConnectionBaseTest, ClientsAndTheirEventsStayPairedAsTheListChanges) {
    Log log;
    auto db = NewDatabase("cb_lists");
    vcl::TComponent a(nullptr);
    vcl::TComponent b(nullptr);
    vcl::TComponent c(nullptr);
    vcl::TComponent leaver(nullptr);
    TASAQuery query(nullptr);
    db->RegisterClient(&a, ClientEvent(*db, log, "a"));
    db->RegisterClient(&b);
    db->RegisterClient(&query);
    // A client may leave while it hears the event; the others still hear it.
    db->RegisterClient(&leaver, [&](vcl::TObject*, bool) {
        log.push_back("leaver");
        db->UnRegisterClient(&leaver);
    });
    db->RegisterClient(&c, ClientEvent(*db, log, "c"));
    EXPECT_EQ(db->ClientCount(), 5);
    EXPECT_EQ(db->DataSetCount(), 1);
    EXPECT_EQ(db->DataSets(0), &query);
    EXPECT_THROW(db->DataSets(1), vcl::EDatabaseError);

    db->UnRegisterClient(&a);
    vcl::TComponent stranger(nullptr);
    db->UnRegisterClient(&stranger);  // not a client: nothing changes
    EXPECT_EQ(db->ClientCount(), 4);
    db->Open();
    EXPECT_EQ(log, (Log{"leaver", "c connecting on"}));
    EXPECT_EQ(db->ClientCount(), 3);

    log.clear();
    db->UnRegisterClient(&query);
    EXPECT_EQ(db->DataSetCount(), 0);
    db->Close();
    EXPECT_EQ(log, (Log{"c disconnecting on"}));
    db->UnRegisterClient(&b);
    db->UnRegisterClient(&c);
    EXPECT_EQ(db->ClientCount(), 0);
}

TEST_F(ConnectionBaseTest, AStoredConnectedValueTakesEffectWhenLoadingEnds) {
    struct Case {
        const char* name;
        int stored;  // -1: not stored
        bool connected;
    };
    const Case cases[] = {
        {"not stored", -1, false},
        {"stored true", 1, true},
        {"stored false", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log log;  // outlives the database, which logs as it goes
        auto db = NewDatabase("cb_loaded");
        LogEvents(*db, log);
        db->BeginLoading();
        if (c.stored >= 0)
            db->SetConnected(c.stored == 1);
        EXPECT_FALSE(db->Connected());
        EXPECT_TRUE(log.empty());
        db->EndLoading();
        EXPECT_EQ(db->Connected(), c.connected);
        EXPECT_EQ(log, c.connected ? (Log{"BeforeConnect off", "AfterConnect on"}) : Log{});
    }
}

TEST_F(ConnectionBaseTest, AStoredConnectThatFailsRaisesAtRunTimeAndIsReportedAtDesignTime) {
    for (bool designing : {false, true}) {
        SCOPED_TRACE(designing ? "design time" : "run time");
        auto db = NewDatabase("cb_failing");
        db->SetUserPassword("not the password");
        db->SetDesigning(designing);
        vcl::TScopedCapture capture;
        db->BeginLoading();
        db->SetConnected(true);
        if (designing) {
            db->EndLoading();
            ASSERT_EQ(capture->Exceptions().size(), 1u);
            EXPECT_NE(capture->Exceptions()[0].message.find("SQL Anywhere Error Code"), std::string::npos)
                << capture->Exceptions()[0].message;
        } else {
            EXPECT_THROW(db->EndLoading(), EASADatabaseError);
            EXPECT_TRUE(capture->Exceptions().empty());
        }
        EXPECT_FALSE(db->Connected());
    }
}

TEST_F(ConnectionBaseTest, DestroyingAConnectedDatabaseDisconnectsItsClientsFirst) {
    auto db = NewDatabase("cb_destroy");
    TASADatabase* database = db.get();
    Log log;
    vcl::TComponent client(nullptr);
    database->RegisterClient(&client, [&](vcl::TObject*, bool connecting) {
        log.push_back(connecting ? "connecting" : "disconnecting");
        if (!connecting)
            database->UnRegisterClient(&client);
    });
    db->SetAfterDisconnect([&](vcl::TObject*) { log.push_back("AfterDisconnect"); });
    TASAQuery query(nullptr);
    query.SetDatabaseName("cb_destroy");
    query.SQL()->SetText("select 1 as one");
    query.Open();
    db.reset();
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(log, (Log{"connecting", "disconnecting", "AfterDisconnect"}));
}

}  // namespace
}  // namespace dorvane::test
