// A database's connection parameters through the facade and the real client
// library: every parameter the database component writes reaches the library
// as a key it takes, and a parameter that is none of them is refused by name
// before anything is sent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ServerFixture.h"
#include "TestDatabase.h"
#include "vcl/Classes.h"

namespace dorvane::test {
namespace {

// These tests fill a string list with name=value lines and pass it to OpenDatabase. One supplies a
// full set of accepted names and then proves the connection works; the other adds a single bad
// line to a good set and expects a refusal that leaves the handle null.
class ConnectionParams : public ServerTest {};

TEST_F(ConnectionParams, EveryParameterReachesTheLibraryAsAKeyItTakes) {
    // The process id keeps test processes running at the same time from sharing a trace file.
    const std::string log = (std::filesystem::temp_directory_path() /
                             ("dorvane-params-" + std::to_string(::getpid()) + T("trace.log")))
                                .string();
    const TestDatabaseParams& p = TestDatabase();
    vcl::TStringList params;
    // The names are written in mixed case and in both short and long forms, as in uid, Pwd and
    // DATABASENAME.
    params.Add("uid=" + p.uid);
    params.Add("Pwd=" + p.pwd);
    params.Add("DATABASENAME=" + p.dbn);
    params.Add("EngineName=" + T("engine"));
    params.Add("DatabaseFile=" + p.dbf);
    params.Add("StartCommand=dbeng7.exe");
    params.Add("CommLinks=shmem");
    params.Add("DatabaseSwitches=-c work_mem=8MB");
    params.Add("AutoStop=no");
    params.Add("ENC=off");
    params.Add("LTO=120");
    params.Add("CBSize=1024");
    params.Add("CBSpace=10");
    params.Add("DBG=yes");
    params.Add("LOG=" + log);
    hDBIDb db = nullptr;
    ASSERT_EQ(engine_.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db), 0)
        << engine_.LastNativeMessage();
    // A trivial query shows that the session is usable, beyond the open merely returning 0.
    EXPECT_EQ(engine_.QExecDirect(db, vcl::qrylangSQL, "select 1", nullptr), 0)
        << engine_.LastNativeMessage();
    EXPECT_EQ(engine_.CloseDatabase(db), 0);
    // The file's presence is the visible sign that the LOG value took effect.
    EXPECT_TRUE(std::filesystem::exists(log));
    std::remove(log.c_str());
}

TEST_F(ConnectionParams, AnUnknownParameterIsRefusedByName) {
    struct Case {
        const char* line;
        const char* named;
    };
    // DatabaseFiles is one letter longer than the accepted DatabaseFile, so a prefix match is not
    // enough. AutoStop is a known name, accepted with "no" in the test above, but "maybe" is
    // refused as its value.
    const Case cases[] = {
        {"Colour=blue", "Colour"},
        {"DatabaseFiles=/elsewhere", "DatabaseFiles"},
        {"AutoStop=maybe", "AutoStop"},
    };
    for (const Case& c : cases) {
        vcl::TStringList params;
        // The valid parameters go in first, so the added line is the one thing that can cause the
        // refusal.
        AddTestDatabaseParams(params);
        params.Add(c.line);
        hDBIDb db = nullptr;
        EXPECT_EQ(engine_.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db), kEngineTextError) << c.line;
        EXPECT_EQ(db, nullptr);
        EXPECT_EQ(engine_.LastNativeError(), kEngineTextError);
        EXPECT_NE(engine_.LastNativeMessage().find(c.named), std::string::npos)
            << engine_.LastNativeMessage();
        // The checks above do not stop the test, so a database that opened unexpectedly is closed
        // before the next case.
        if (db != nullptr) {
            engine_.CloseDatabase(db);
        }
    }
}

}  // namespace
}  // namespace dorvane::test
