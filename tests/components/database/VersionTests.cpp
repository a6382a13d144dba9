// Choosing the client library generation through ASAVersion: every
// generation's library connects, the start command follows the choice, and
// the process's one binding is never pulled away from live connections.
#include "ClientLibrary.h"
#include "DatabaseTestSupport.h"
#include "vcl/Forms.h"

namespace dorvane::test {
namespace {

// Switches components between client library generations and checks the version, the start command
// and that queries still run. The bound library is shared by the process: isASA70 and
// SQLLibraryHandle change with a component's choice, and a connection held by one component blocks
// a change asked for by another. The tests therefore close connections before moving to a
// different generation.
class Versions : public ComponentTest {};

TEST_F(Versions, ANewComponentTakesTheOldestInstalledLibrary) {
    TASADatabase db(nullptr);
    // Nothing is connected here, so the new component starts at vASA50. One created under a live
    // connection takes the bound generation instead, as a later test shows.
    EXPECT_EQ(db.ASAVersion(), vASA50);
    EXPECT_FALSE(isASA70);
    EXPECT_TRUE(SQLLibraryBound());
    EXPECT_EQ(db.StartCommand(), "dbeng50.exe");
}

TEST_F(Versions, EveryGenerationsLibraryConnects) {
    struct Case {
        TASAVersion version;
        bool asa70;
        const char* startCommand;
    };
    // vASA70 stands at both ends so that the switch is tried out of it and back into it.
    const Case cases[] = {{vASA70, true, "dbeng7.exe"},
                          {vASA50, false, "dbeng50.exe"},
                          {vASA60, false, "dbeng6.exe"},
                          {vASA70, true, "dbeng7.exe"}};
    auto db = NewTestDatabase("generations");
    for (const Case& c : cases) {
        SCOPED_TRACE(LibraryFileName(c.version));
        db->SetASAVersion(c.version);
        EXPECT_EQ(db->ASAVersion(), c.version);
        EXPECT_EQ(isASA70, c.asa70);
        EXPECT_EQ(db->StartCommand(), c.startCommand);
        db->Open();
        EXPECT_EQ(QueryInt(*db, "select 7"), 7);
        // The next round's change of generation would be refused while this connection is open.
        db->Close();
    }
}

TEST_F(Versions, ChoosingTheBoundGenerationAgainLeavesTheLibraryInPlace) {
    auto a = NewTestDatabase("bound_a");
    a->SetASAVersion(vASA70);
    a->Open();
    // An unchanged handle afterwards shows that the library was not replaced under the open
    // connection.
    const uintptr_t library = SQLLibraryHandle;
    auto b = NewTestDatabase("bound_b");
    EXPECT_EQ(b->ASAVersion(), vASA70);  // created under a live connection
    b->SetASAVersion(vASA70);
    EXPECT_EQ(SQLLibraryHandle, library);
    EXPECT_EQ(QueryInt(*a, "select 1"), 1);
    b->Open();
    EXPECT_EQ(QueryInt(*b, "select 2"), 2);
}

TEST_F(Versions, AnotherGenerationIsRefusedWhileAnyDatabaseIsConnected) {
    auto a = NewTestDatabase("live_a");
    a->SetASAVersion(vASA70);
    a->Open();
    auto b = NewTestDatabase("live_b");
    const uintptr_t library = SQLLibraryHandle;
    // b is not connected itself; the connection held by a is enough to refuse the change.
    EXPECT_THROW(b->SetASAVersion(vASA50), vcl::EDatabaseError);
    EXPECT_EQ(b->ASAVersion(), vASA70);
    EXPECT_TRUE(isASA70);
    EXPECT_EQ(SQLLibraryHandle, library);
    EXPECT_EQ(QueryInt(*a, "select 3"), 3);
    // Its own connection is refused the same way at run time.
    EXPECT_THROW(a->SetASAVersion(vASA60), vcl::EDatabaseError);
    // With the last connection gone, the change refused above goes through.
    a->Close();
    b->SetASAVersion(vASA50);
    EXPECT_FALSE(isASA70);
    b->Open();
    EXPECT_EQ(QueryInt(*b, "select 4"), 4);
}

TEST_F(Versions, AMissingLibraryIsReportedAndChangesNothing) {
    // The failure arrives as a message, not an exception, so the capture must be in place before
    // the library is looked for.
    vcl::TScopedCapture capture;
    auto db = NewTestDatabase("missing_library");
    db->SetASAVersion(vASA70);
    SetClientLibraryFolder("/nonexistent/dorvane/libraries");
    db->SetASAVersion(vASA60);
    // Restored before the assertions, because a failing ASSERT returns at once and would leave
    // later tests with the missing folder.
    UseBuildLibraries();
    ASSERT_EQ(capture->Messages().size(), 1u);
    EXPECT_EQ(capture->Messages()[0].text, "Library DBLIB6.DLL not found.");
    EXPECT_EQ(db->ASAVersion(), vASA70);
    EXPECT_TRUE(isASA70);
    db->Open();
    EXPECT_EQ(QueryInt(*db, "select 5"), 5);
}

TEST_F(Versions, StartCommandFollowsTheGeneration) {
    struct Case {
        const char* before;
        TASAVersion version;
        const char* after;
    };
    // A client command is kept for vASA50 and replaced by the engine's for the other two; an
    // engine command is replaced; a CommLinks text is kept, in either case of its letters.
    const Case cases[] = {
        {"dbclient.exe -x tcpip", vASA50, "dbclient.exe -x tcpip"},
        {"DBCLIENT.EXE -x tcpip", vASA60, "dbeng6.exe"},
        {"dbeng7.exe", vASA50, "dbeng50.exe"},
        {"CommLinks=tcpip{host=h}", vASA60, "CommLinks=tcpip{host=h}"},
        {"commlinks=tcpip{host=h}", vASA70, "commlinks=tcpip{host=h}"},
        {"dbclient.exe -x tcpip", vASA70, "dbeng7.exe"},
    };
    TASADatabase db(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Set before the version, because SetASAVersion is what rewrites it. The last two cases
        // both choose vASA70, so the command is rewritten even when the generation stays the same.
        db.SetStartCommand(c.before);
        db.SetASAVersion(c.version);
        EXPECT_EQ(db.StartCommand(), c.after);
    }
}

}  // namespace
}  // namespace dorvane::test
