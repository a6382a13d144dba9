// Binding the client library at run time against stand-in libraries built from its
// public header: which generation is chosen, what a binding looks up and reports, the
// calling form each call arrives in, and the error of a call that cannot be made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ASATYPES.h"
#include "vcl/Forms.h"
#include "vcl/PlatformServices.h"

namespace dorvane {
namespace {

// What the stand-in library records about its last call.
struct FakeCall {
    // The test reads this record through a pointer into the loaded library, so the members, their
    // order and their sizes must match the library's own.
    char name[32];
    // Tells the two calling forms apart: 1 when the call came with the extra null argument, 0 when
    // it came without.
    int null_arg_present;
    void* null_arg;
    char text[64];
    // What they hold depends on the call: for dbpp_fetch the offset and then the last argument,
    // for dbpp_put_array and dbpp_execute_imm the last argument in the first place.
    long numbers[2];
    int calls;
};

template <class Fn>
Fn Symbol(const char* name) {
    // Searches the library bound at this moment, so a pointer obtained earlier must not be used
    // after a rebinding.
    void* address = vcl::GetModuleSymbol(reinterpret_cast<vcl::ModuleHandle>(SQLLibraryHandle), name);
    if (address == nullptr) {
        return nullptr;
    }
    Fn fn;
    // Copies the bytes because C++ does not guarantee a cast from an object pointer to a function
    // pointer. Both have the same size on the platforms that offer dynamic symbols.
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

std::string Folder(const char* name) {
    return std::string(DORVANE_FAKE_CLIENT_ROOT) + "/" + name;
}

// The library handle, isASA70, the slots and the chosen folder are globals that outlive a test.
// The fixture therefore unbinds and resets them on both sides of each test and catches message
// boxes in between.
class ClientLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        UnloadSQLLibrary();
        isASA70 = false;
        SetClientLibraryFolder(Folder("full"));
        capture_ = std::make_unique<vcl::TScopedCapture>();
    }
    void TearDown() override {
        UnloadSQLLibrary();
        isASA70 = false;
        SetClientLibraryFolder("");
        // Released last, so that whatever is reported while unloading still goes to the capture.
        capture_.reset();
    }

    const std::vector<vcl::TCapturingHooks::TMessage>& Messages() { return capture_->Hooks().Messages(); }

    // The generation of the bound stand-in, 0 when none is bound.
    int BoundGeneration() {
        // Asked first, because without a bound library there is no handle to search for the
        // symbol.
        if (!SQLLibraryBound()) {
            return 0;
        }
        auto generation = Symbol<int (*)()>("fake_generation");
        return generation ? generation() : 0;
    }

    // Needs a bound library, since the symbol is called without a null check. The record belongs
    // to that library, so after a rebinding this reads the new library's record.
    const FakeCall& LastCall() { return *Symbol<const FakeCall* (*)()>("fake_last_call")(); }

    std::unique_ptr<vcl::TScopedCapture> capture_;
    SQLCA ca_{};
};

// A DLL name becomes lower case with "lib" in front and ".so" in place of the ending. A name
// without the DLL ending is left as it is.
TEST_F(ClientLibrary, PlatformFileNames) {
    EXPECT_EQ(PlatformLibraryFileName("DBL50T.DLL"), "libdbl50t.so");
    EXPECT_EQ(PlatformLibraryFileName("DBLIB6.DLL"), "libdblib6.so");
    EXPECT_EQ(PlatformLibraryFileName("DBLIB7.dll"), "libdblib7.so");
    EXPECT_EQ(PlatformLibraryFileName("libother.so"), "libother.so");
}

TEST_F(ClientLibrary, BindingOrdersFollowTheCallingForm) {
    const auto plain = BindingOrder(false);
    const auto v7 = BindingOrder(true);
    // The seven form has one entry more, dbpp_put_array. The sizes are asserted first because the
    // lines below index up to the last element.
    ASSERT_EQ(plain.size(), 36u);
    ASSERT_EQ(v7.size(), 37u);
    EXPECT_STREQ(plain[0], "sqlerror_message");
    EXPECT_STREQ(plain[16], "dbpp_setconnect");
    EXPECT_STREQ(plain[19], "dbpp_describe_cursor");
    EXPECT_STREQ(plain[35], "dbpp_get_data");
    EXPECT_STREQ(v7[16], "dbpp_setconnect");
    EXPECT_STREQ(v7[26], "dbpp_describe_cursor");
    EXPECT_STREQ(v7[31], "dbpp_put_array");
    // The first sixteen entries, 0 to 15, are the same in both forms.
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_STREQ(plain[i], v7[i]);
    }
    for (const char* name : plain) {
        EXPECT_STRNE(name, "dbpp_put_array");
    }
}

TEST_F(ClientLibrary, OldestInstalledLibraryIsChosen) {
    // The result is the position in TASAVersion, oldest first: 0 for the 5.x library, 1 for 6.x,
    // and -1 when the folder holds none of them.
    EXPECT_EQ(GetLibrary(), 0);
    SetClientLibraryFolder(Folder("newer"));
    EXPECT_EQ(GetLibrary(), 1);
    SetClientLibraryFolder(Folder("empty"));
    EXPECT_EQ(GetLibrary(), -1);
    // Looking changes nothing.
    EXPECT_EQ(SQLLibraryHandle, kUnboundLibraryHandle);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ClientLibrary, NewComponentBindsTheOldestLibrary) {
    TASAVersion version = vASA50;
    const int found = GetLibrary();
    ASSERT_NE(found, -1);
    // The position found converts directly to the version: 0 is vASA50.
    ASSERT_TRUE(ChangeASAVersion(static_cast<TASAVersion>(found), version));
    EXPECT_EQ(version, vASA50);
    EXPECT_EQ(BoundGeneration(), 5);
    EXPECT_FALSE(isASA70);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ClientLibrary, VersionChangeSetsAndClearsTheSevenForm) {
    // ChangeASAVersion updates this variable, so after each step it tells which version is in
    // force.
    TASAVersion version = vASA50;
    ASSERT_TRUE(ChangeASAVersion(vASA70, version));
    EXPECT_TRUE(isASA70);
    EXPECT_EQ(version, vASA70);
    EXPECT_EQ(BoundGeneration(), 7);
    EXPECT_NE(slots::dbpp_put_array7, nullptr);

    ASSERT_TRUE(ChangeASAVersion(vASA60, version));
    // Leaving 7 has to clear the flag, or later calls would still go out in the seven form.
    EXPECT_FALSE(isASA70);
    EXPECT_EQ(BoundGeneration(), 6);

    // Goes back to 7 so that the direct step from 7 to 5 is covered as well.
    ASSERT_TRUE(ChangeASAVersion(vASA70, version));
    ASSERT_TRUE(ChangeASAVersion(vASA50, version));
    EXPECT_FALSE(isASA70);
    EXPECT_EQ(version, vASA50);
    EXPECT_EQ(BoundGeneration(), 5);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ClientLibrary, MissingLibraryChangesNothing) {
    TASAVersion version = vASA50;
    ASSERT_TRUE(ChangeASAVersion(vASA70, version));
    const uintptr_t handle = SQLLibraryHandle;

    // This folder has no 5.x library, which makes the change below fail while 7 is still bound.
    SetClientLibraryFolder(Folder("newer"));
    EXPECT_FALSE(ChangeASAVersion(vASA50, version));
    ASSERT_EQ(Messages().size(), 1u);
    // The message uses the DLL name and not the platform's file name.
    EXPECT_EQ(Messages()[0].text, "Library DBL50T.DLL not found.");
    EXPECT_EQ(version, vASA70);
    EXPECT_TRUE(isASA70);
    // The same handle shows that the old library was not unloaded and loaded again.
    EXPECT_EQ(SQLLibraryHandle, handle);
}

TEST_F(ClientLibrary, ClientStateIsShutDownBeforeAndRestartedAfterTheRebinding) {
    TASAVersion version = vASA50;
    // Binds 5.x first, so that there is an old library for the shutdown to run in.
    ASSERT_TRUE(ChangeASAVersion(vASA50, version));
    std::vector<std::string> steps;
    TClientStateHooks clientState;
    // Each hook notes the generation bound when it runs, which proves the order: db_fini must
    // reach the old library and db_init the new one.
    clientState.shutdown = [&] {
        steps.push_back("shutdown in " + std::to_string(BoundGeneration()));
        db_fini(&ca_);
    };
    clientState.restart = [&] {
        // Reads the caller's version variable, which must already hold the new value: "as 1" is
        // vASA60.
        steps.push_back("restart in " + std::to_string(BoundGeneration()) + " as " + std::to_string(version));
        db_init(&ca_);
    };
    ASSERT_TRUE(ChangeASAVersion(vASA60, version, clientState));
    EXPECT_EQ(steps, (std::vector<std::string>{"shutdown in 5", "restart in 6 as 1"}));
    // db_init came last and was recorded by the newly bound library.
    EXPECT_STREQ(LastCall().name, "db_init");
}

TEST_F(ClientLibrary, StartCommandFollowsTheGeneration) {
    struct Case {
        TASAVersion version;
        const char* current;
        const char* expected;
    };
    // For 5.x a command naming DbClient is kept; for 6.x and 7.x one with CommLinks is kept, in
    // any case. The other cases, an empty command or one that suits another generation, give the
    // default engine: "dbeng50.exe" becomes "dbeng7.exe" under 7.x.
    const Case cases[] = {
        {vASA50, "DbClient.exe -x", "DbClient.exe -x"},
        {vASA60, "DbClient.exe -x", "dbeng6.exe"},
        {vASA70, "dbclient.EXE", "dbeng7.exe"},
        {vASA60, "dbeng6.exe -c 8M;commLinks=tcpip", "dbeng6.exe -c 8M;commLinks=tcpip"},
        {vASA70, "COMMLINKS=shmem", "COMMLINKS=shmem"},
        {vASA50, "CommLinks=tcpip", "dbeng50.exe"},
        {vASA50, "", "dbeng50.exe"},
        {vASA70, "dbeng50.exe", "dbeng7.exe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdjustStartCommand(c.version, c.current), c.expected) << c.version << " " << c.current;
    }
    EXPECT_STREQ(DefaultStartCommand(vASA50), "dbeng50.exe");
    EXPECT_STREQ(LibraryFileName(vASA60), "DBLIB6.DLL");
}

TEST_F(ClientLibrary, LoadingTwiceBindsOnce) {
    LoadSQLLibrary("DBL50T.DLL");
    const uintptr_t handle = SQLLibraryHandle;
    ASSERT_TRUE(SQLLibraryBound());
    LoadSQLLibrary("DBL50T.DLL");
    LoadSQLLibrary("DBLIB6.DLL");  // a bound library is never replaced here
    // Neither the repeated load nor the one for another library has touched the binding.
    EXPECT_EQ(SQLLibraryHandle, handle);
    EXPECT_EQ(BoundGeneration(), 5);
    EXPECT_TRUE(Messages().empty());

    UnloadSQLLibrary();
    EXPECT_EQ(SQLLibraryHandle, kUnboundLibraryHandle);
    // Unloading with nothing bound must leave the handle at its unbound value.
    UnloadSQLLibrary();
    EXPECT_EQ(SQLLibraryHandle, kUnboundLibraryHandle);
}

TEST_F(ClientLibrary, MissingEntryPointIsReportedOnceAndLeavesLaterSlotsNull) {
    // A complete binding first, so the slots that must become null are not null.
    LoadSQLLibrary("DBL50T.DLL");
    // Makes sure the null checks below mean something: the slot had an address before.
    ASSERT_NE(slots::dbpp_get_data, nullptr);
    UnloadSQLLibrary();

    SetClientLibraryFolder(Folder("nosetconnect"));
    LoadSQLLibrary("DBL50T.DLL");
    // Many entries come after the missing one, but the lookup stops at the first failure, so there
    // is a single message.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Error Loading Dynamic Function dbpp_setconnect from DBL50T.DLL");
    EXPECT_EQ(Messages()[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
    // The library stays loaded and counts as bound in spite of the missing entry.
    EXPECT_TRUE(SQLLibraryBound());

    // Entries that come before dbpp_setconnect in the binding order keep their addresses.
    EXPECT_NE(slots::sqlerror_message, nullptr);
    EXPECT_NE(slots::free_sqlda_noind, nullptr);
    // From the missing entry on, the slots are set to null and do not keep the addresses of the
    // earlier complete binding.
    EXPECT_EQ(slots::dbpp_setConnect, nullptr);
    EXPECT_EQ(slots::dbpp_disconnect, nullptr);
    EXPECT_EQ(slots::dbpp_prepare_into, nullptr);
    EXPECT_EQ(slots::dbpp_fetch, nullptr);
    EXPECT_EQ(slots::dbpp_get_data, nullptr);

    // What was bound works; what was not raises an error naming it.
    EXPECT_EQ(db_init(&ca_), 1);
    try {
        dbpp_fetch(&ca_, "C1", CUR_RELATIVE, 1, nullptr, 0, 0);
        // Reached only if the call returned instead of throwing.
        FAIL() << "no error";
    } catch (const EClientLibraryError& e) {
        EXPECT_EQ(e.EntryPoint(), "dbpp_fetch");
        EXPECT_NE(e.Message().find("dbpp_fetch"), std::string::npos);
    }
}

TEST_F(ClientLibrary, MissingEntryPointOfTheSevenForm) {
    // Set before loading, because the flag decides which binding order and which slots are used.
    isASA70 = true;
    SetClientLibraryFolder(Folder("nosetconnect"));
    LoadSQLLibrary("DBLIB7.DLL");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Error Loading Dynamic Function dbpp_setconnect from DBLIB7.DLL");
    EXPECT_EQ(slots::dbpp_put_array7, nullptr);
    EXPECT_EQ(slots::dbpp_get_data7, nullptr);
    EXPECT_THROW(dbpp_setconnect(&ca_, "CON1"), EClientLibraryError);
}

TEST_F(ClientLibrary, UnloadableLibraryIsReportedAndBindsNothing) {
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("dorvane-badlib-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is written and closed before the library is looked
    // for.
    std::ofstream(folder / "libdblib6.so") << "not a shared library";
    SetClientLibraryFolder(folder.string());

    // False although the file exists: being there is not enough, it must also load.
    EXPECT_FALSE(FindLibrary("DBLIB6.DLL"));
    LoadSQLLibrary("DBLIB6.DLL");
    ASSERT_EQ(Messages().size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the text contains the system's own
    // words and is not compared.
    EXPECT_EQ(Messages()[0].text.rfind("Error Loading DLL DBLIB6.DLL", 0), 0u) << Messages()[0].text;
    EXPECT_EQ(Messages()[0].flags, vcl::MB_OK | vcl::MB_ICONERROR);
    EXPECT_FALSE(SQLLibraryBound());
    EXPECT_THROW(db_init(&ca_), EClientLibraryError);
    std::filesystem::remove_all(folder);
}

TEST_F(ClientLibrary, AFailedLoadNamesTheFileItLookedForAndWhere) {
    const auto bad =
        std::filesystem::temp_directory_path() / ("dorvane-badlib2-" + std::to_string(::getpid()));
    std::filesystem::create_directories(bad);
    std::ofstream(bad / "libdblib6.so") << "not a shared library";
    struct Case {
        std::string folder;  // the chosen library folder, "" for none
        const char* library;
        std::vector<std::string> named;  // what the message names, besides the system's own words
    };
    // Three ways to fail: a file that is there but cannot be loaded, a folder without the file,
    // and no chosen folder at all, where the message has to mention the search path.
    const Case cases[] = {
        {bad.string(), "DBLIB6.DLL", {"libdblib6.so", "in " + bad.string(), "libdblib6.so:"}},
        {Folder("empty"), "DBLIB7.DLL", {"libdblib7.so", "in " + Folder("empty")}},
        // Without a chosen folder: beside the module, then the loader's search path.
        {"", "DBLNONE.DLL", {"libdblnone.so", "search path", "No such file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        UnloadSQLLibrary();
        // Released before the new one is made. A plain assignment would build the new capture
        // first and only then destroy the old one, so the two would overlap.
        capture_.reset();  // one message per case
        capture_ = std::make_unique<vcl::TScopedCapture>();
        SetClientLibraryFolder(c.folder);
        LoadSQLLibrary(c.library);
        ASSERT_EQ(Messages().size(), 1u);
        const std::string& text = Messages()[0].text;
        EXPECT_EQ(text.rfind(std::string("Error Loading DLL ") + c.library + ": looked for ", 0), 0u) << text;
        // The parts may stand anywhere after the checked beginning, so the test does not depend on
        // the exact wording.
        for (const std::string& part : c.named) {
            EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        }
        EXPECT_FALSE(SQLLibraryBound());
    }
    std::filesystem::remove_all(bad);
}

TEST_F(ClientLibrary, FiveAndSixFormReceiveTheNullArgument) {
    LoadSQLLibrary("DBL50T.DLL");
    ASSERT_EQ(BoundGeneration(), 5);

    // The negative offset and the flag come back as numbers[0] and numbers[1], so both the sign
    // and the order of the arguments are checked.
    dbpp_fetch(&ca_, "C1", CUR_ABSOLUTE, -3, nullptr, 0, CUR_FORUPDATE);
    EXPECT_STREQ(LastCall().name, "dbpp_fetch");
    // The caller passes no such argument; the wrapper adds it for this form.
    EXPECT_EQ(LastCall().null_arg_present, 1);
    EXPECT_EQ(LastCall().null_arg, nullptr);
    EXPECT_STREQ(LastCall().text, "C1");
    EXPECT_EQ(LastCall().numbers[0], -3);
    EXPECT_EQ(LastCall().numbers[1], CUR_FORUPDATE);

    dbpp_setconnect(&ca_, "CON42");
    EXPECT_STREQ(LastCall().name, "dbpp_setconnect");
    EXPECT_EQ(LastCall().null_arg, nullptr);
    EXPECT_STREQ(LastCall().text, "CON42");

    int16_t stmt = 0;
    dbpp_prepare_into(&ca_, nullptr, ProgramName, &stmt, "select 1", nullptr, nullptr, 3);
    EXPECT_STREQ(LastCall().text, "select 1");
    EXPECT_EQ(LastCall().numbers[0], 3);
    EXPECT_EQ(stmt, 7);

    // The 5.x/6.x form has no dbpp_put_array.
    EXPECT_THROW(dbpp_put_array(&ca_, "C1", nullptr, nullptr, 1), EClientLibraryError);
}

TEST_F(ClientLibrary, SevenFormGetsTheArgumentsAsGiven) {
    isASA70 = true;
    LoadSQLLibrary("DBLIB7.DLL");
    ASSERT_EQ(BoundGeneration(), 7);

    dbpp_fetch(&ca_, "C2", CUR_RELATIVE, 5, nullptr, 0, 0);
    EXPECT_STREQ(LastCall().name, "dbpp_fetch");
    // The same wrapper call as in the older form, but here no argument is added.
    EXPECT_EQ(LastCall().null_arg_present, 0);
    EXPECT_STREQ(LastCall().text, "C2");
    EXPECT_EQ(LastCall().numbers[0], 5);

    dbpp_put_array(&ca_, "C2", nullptr, nullptr, 9);
    EXPECT_STREQ(LastCall().name, "dbpp_put_array");
    EXPECT_EQ(LastCall().numbers[0], 9);

    dbpp_execute_imm(&ca_, "commit", 2);
    EXPECT_STREQ(LastCall().text, "commit");
    EXPECT_EQ(LastCall().numbers[0], 2);
}

TEST_F(ClientLibrary, CallsInTheFormThatWasNotBoundAreRefused) {
    // The seven-form slots of an earlier binding must not be used once another
    // library is bound in the other form.
    isASA70 = true;
    LoadSQLLibrary("DBLIB7.DLL");
    UnloadSQLLibrary();
    isASA70 = false;
    LoadSQLLibrary("DBL50T.DLL");
    isASA70 = true;
    // The slots of the seven form were filled by the first binding, so a null check alone would
    // let this call through into a library that is gone. The form has to be compared with the one
    // that was bound.
    EXPECT_THROW(dbpp_fetch(&ca_, "C1", CUR_RELATIVE, 1, nullptr, 0, 0), EClientLibraryError);
    isASA70 = false;
    // With the flag back in line with the binding, the same call works, so the refusal has damaged
    // nothing.
    dbpp_fetch(&ca_, "C1", CUR_RELATIVE, 1, nullptr, 0, 0);
    EXPECT_EQ(LastCall().null_arg_present, 1);
}

TEST_F(ClientLibrary, UnboundCallsRaiseAnErrorNamingTheEntryPoint) {
    const char* expectedNames[] = {"db_init", "db_string_connect", "alloc_sqlda", "dbpp_fetch",
                                   "dbpp_commit"};
    std::vector<std::string> named;
    // Collects the entry point of each refused call. A call that does not throw adds no name, so
    // the list compared below comes out too short.
    auto attempt = [&](auto call) {
        try {
            call();
        } catch (const EClientLibraryError& e) {
            named.push_back(e.EntryPoint());
            EXPECT_NE(e.Message().find(e.EntryPoint()), std::string::npos);
        }
    };
    attempt([&] { db_init(&ca_); });
    attempt([&] { db_string_connect(&ca_, "UID=x"); });
    attempt([&] { alloc_sqlda(3); });
    attempt([&] { dbpp_fetch(&ca_, "C1", CUR_RELATIVE, 1, nullptr, 0, 0); });
    attempt([&] { dbpp_commit(&ca_, 0); });
    EXPECT_EQ(named, std::vector<std::string>(std::begin(expectedNames), std::end(expectedNames)));

    // After unbinding, the slots still hold the old addresses; calls are refused anyway.
    LoadSQLLibrary("DBL50T.DLL");
    UnloadSQLLibrary();
    EXPECT_NE(slots::db_init, nullptr);
    EXPECT_THROW(db_init(&ca_), EClientLibraryError);
}

TEST(ProgramName, IsTheDecimalIdOfTheMainThread) {
    const std::string name = ProgramName;
    ASSERT_FALSE(name.empty());
    // Ten digits hold the largest 32-bit number, 4294967295; a longer id is cut to its first ten,
    // as the last check expects.
    EXPECT_LE(name.size(), 10u);
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(name, vcl::MainThreadIdText().substr(0, 10));
}

TEST(ClientLibraryGlobals, StartUnbound) {
    // No test of this program binds a library outside its fixture.
    EXPECT_EQ(SQLLibraryHandle, kUnboundLibraryHandle);
    EXPECT_TRUE(CharSet.empty());
}

}  // namespace
}  // namespace dorvane
