// The process's database list, shared handles and the life of a server
// connection: found by name, refused twice, given way when temporary and
// unused, one connection for components that share handles, and no server
// connection outliving the components that use it.
#include "DatabaseTestSupport.h"

namespace dorvane::test {
namespace {

class DatabaseLists : public ComponentTest {};

TEST_F(DatabaseLists, FindsByNameIgnoringCaseAndTemporariesWithoutAName) {
    TASADatabase named(nullptr);
    named.SetDatabaseName("List_Named");
    TASADatabase unnamed(nullptr);
    EXPECT_EQ(FindDatabase("list_named"), &named);
    EXPECT_EQ(FindDatabase("LIST_NAMED"), &named);
    EXPECT_EQ(FindDatabase("list_missing"), nullptr);
    EXPECT_EQ(FindDatabase(""), nullptr);
    unnamed.SetTemporary(true);
    EXPECT_EQ(FindDatabase(""), &unnamed);
    vcl::TStringList names;
    GetDatabaseNames(&names);
    EXPECT_GE(names.IndexOf("List_Named"), 0);
}

TEST_F(DatabaseLists, FindsTheOwnersSharingDatabaseFirst) {
    vcl::TComponent owner(nullptr);
    TASADatabase elsewhere(nullptr);
    elsewhere.SetDatabaseName("list_owned");
    elsewhere.SetHandleShared(true);
    auto* owned = new TASADatabase(&owner);
    owned->SetHandleShared(true);
    owned->SetDatabaseName("list_owned");
    EXPECT_EQ(FindDatabase("list_owned", &owner), owned);
    EXPECT_EQ(FindDatabase("list_owned", nullptr), &elsewhere);
}

TEST_F(DatabaseLists, ANameIsTakenOnceUnlessBothShareHandles) {
    TASADatabase first(nullptr);
    first.SetDatabaseName("list_dup");
    TASADatabase second(nullptr);
    EXPECT_THROW(second.SetDatabaseName("LIST_DUP"), vcl::EDatabaseError);
    EXPECT_EQ(second.DatabaseName(), "");
    first.SetHandleShared(true);
    second.SetHandleShared(true);
    second.SetDatabaseName("list_dup");
    EXPECT_EQ(second.DatabaseName(), "list_dup");
}

TEST_F(DatabaseLists, AnUnusedTemporaryGivesWay) {
    vcl::TComponent dataSet(nullptr);
    auto* temporary = new TASADatabase(&dataSet);
    temporary->SetDatabaseName("list_temp");
    temporary->SetTemporary(true);
    const size_t count = dorvane::DatabaseList().size();
    TASADatabase real(nullptr);
    real.SetDatabaseName("list_temp");
    EXPECT_EQ(FindDatabase("list_temp"), &real);
    EXPECT_EQ(dorvane::DatabaseList().size(), count);  // the temporary one is gone
    EXPECT_EQ(dataSet.ComponentCount(), 0);
}

TEST_F(DatabaseLists, OpeningByNameUsesTheComponentOrMakesATemporaryOne) {
    auto db = NewTestDatabase("list_open");
    vcl::TComponent dataSet(nullptr);
    EXPECT_EQ(OpenDatabase("LIST_OPEN", &dataSet), db.get());
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->RefCount(), 2);  // the connect and the dataset
    db->CloseDatabaseHandle();
    EXPECT_EQ(db->RefCount(), 1);
    EXPECT_TRUE(db->Connected());  // KeepConnection

    // No component of that name: a temporary one, freed when it cannot connect.
    const size_t count = dorvane::DatabaseList().size();
    EXPECT_THROW(OpenDatabase("list_nobody_has_this", &dataSet), vcl::EDatabaseError);
    EXPECT_EQ(dorvane::DatabaseList().size(), count);
    EXPECT_EQ(dataSet.ComponentCount(), 0);
}

class SharedHandles : public ComponentTest {
  protected:
    // Sharing is set before the name, which another sharing component has.
    std::unique_ptr<TASADatabase> Sharing(const std::string& alias) {
        auto db = std::make_unique<TASADatabase>(nullptr);
        db->SetHandleShared(true);
        SetTestDatabaseParams(*db, alias);
        return db;
    }
};

TEST_F(SharedHandles, ComponentsOfOneNameShareOneConnection) {
    auto lender = Sharing("shared_one");
    lender->Open();
    auto borrower = Sharing("shared_one");
    borrower->Open();
    EXPECT_EQ(borrower->Handle(), lender->Handle());
    EXPECT_EQ(BackendPid(*borrower), BackendPid(*lender));
}

TEST_F(SharedHandles, ABorrowerLeavingKeepsTheLendersConnection) {
    auto lender = Sharing("shared_borrower_leaves");
    lender->Open();
    const int32_t pid = BackendPid(*lender);
    {
        auto borrower = Sharing("shared_borrower_leaves");
        borrower->Open();
        borrower->Close();
        EXPECT_EQ(QueryInt(*lender, "select 11"), 11);
        borrower->Open();
    }  // destroyed while connected
    EXPECT_EQ(QueryInt(*lender, "select 12"), 12);
    EXPECT_TRUE(BackendAlive(pid));
    lender->Close();
    EXPECT_FALSE(BackendAlive(pid));
}

TEST_F(SharedHandles, TheLenderLeavingKeepsTheBorrowersConnection) {
    auto lender = Sharing("shared_lender_leaves");
    lender->Open();
    auto borrower = Sharing("shared_lender_leaves");
    borrower->Open();
    const int32_t pid = BackendPid(*borrower);
    lender->Close();
    EXPECT_EQ(QueryInt(*borrower, "select 21"), 21);
    lender->Open();  // borrows back
    EXPECT_EQ(lender->Handle(), borrower->Handle());
    lender.reset();
    EXPECT_EQ(QueryInt(*borrower, "select 22"), 22);
    EXPECT_TRUE(BackendAlive(pid));
    borrower->Close();
    EXPECT_FALSE(BackendAlive(pid));
}

class ServerConnections : public ComponentTest {};

TEST_F(ServerConnections, DisconnectAndDestructionCloseTheServerConnection) {
    auto db = NewTestDatabase("lifetime");
    ASSERT_TRUE(db->KeepConnection());
    db->Open();
    int32_t pid = BackendPid(*db);
    db->Close();
    EXPECT_FALSE(BackendAlive(pid));
    db->Open();
    pid = BackendPid(*db);
    db.reset();
    EXPECT_FALSE(BackendAlive(pid));
}

TEST_F(ServerConnections, ATemporaryDatabaseLetsGoWithItsLastDataset) {
    vcl::TComponent dataSet(nullptr);
    auto* db = new TASADatabase(&dataSet);
    SetTestDatabaseParams(*db, "lifetime_temporary");
    db->SetTemporary(true);
    ASSERT_TRUE(db->KeepConnection());
    db->Open();
    db->AddReference();  // what a dataset opening it does
    const int32_t pid = BackendPid(*db);
    db->CloseDatabaseHandle();
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(BackendAlive(pid));
}

TEST_F(ServerConnections, KeepConnectionFalseLetsGoWithTheLastDataset) {
    auto db = NewTestDatabase("lifetime_nokeep");
    db->SetKeepConnection(false);
    db->Open();
    db->AddReference();
    db->AddReference();
    const int32_t pid = BackendPid(*db);
    db->CloseDatabaseHandle();
    EXPECT_TRUE(db->Connected());  // one dataset still on it
    db->CloseDatabaseHandle();
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(BackendAlive(pid));
}

// Components that name the same database file share it: the second joins the
// database the first has open, whatever database name it gives.
TEST_F(ServerConnections, TheSameDatabaseFileJoinsTheOpenDatabase) {
    auto first = NewTestDatabase("join_first");
    first->Open();
    auto second = NewTestDatabase("join_second");
    second->Params()->SetValues("DatabaseName", "no_such_database_here");
    second->Open();
    EXPECT_EQ(QueryText(*second, "select cast(current_database() as varchar(64))"), TestDatabase().dbn);
}

// Two components without a database file name say nothing about being on the
// same database: the second goes to the database it names, or fails.
TEST_F(ServerConnections, EmptyDatabaseFilesDoNotJoin) {
    const std::string engine = "cmp_join_engine";
    auto bootstrap = NewTestDatabase("join_bootstrap");
    bootstrap->SetEngineName(engine);  // makes the server known by that name
    bootstrap->Open();
    auto first = NewTestDatabase("join_empty_first");
    first->SetDataBaseFile("");
    first->SetEngineName(engine);
    first->Open();
    EXPECT_EQ(QueryText(*first, "select cast(current_database() as varchar(64))"), TestDatabase().dbn);
    auto second = NewTestDatabase("join_empty_second");
    second->SetDataBaseFile("");
    second->SetEngineName(engine);
    second->Params()->SetValues("DatabaseName", "no_such_database_here");
    EXPECT_THROW(second->Open(), EASADatabaseError);
    EXPECT_FALSE(second->Connected());
}

}  // namespace
}  // namespace dorvane::test

namespace dorvane::test {
namespace {

// A handle made elsewhere is used, never closed: it stays with its maker.
TEST_F(ServerConnections, AHandleFromElsewhereStaysWithItsMaker) {
    TSQLAnywhere maker;
    vcl::TStringList params;
    params.Add("UID=" + TestDatabase().uid);
    params.Add("PWD=" + TestDatabase().pwd);
    params.Add("DatabaseName=" + TestDatabase().dbn);
    params.Add("DatabaseFile=" + TestDatabase().dbf);
    hDBIDb handle = nullptr;
    ASSERT_EQ(maker.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, handle), 0) << maker.LastNativeMessage();
    {
        TASADatabase db(nullptr);
        db.SetDatabaseName("borrowed_handle");
        db.SetHandle(handle);
        EXPECT_TRUE(db.Connected());
        EXPECT_EQ(QueryInt(db, "select 31"), 31);
        db.Close();
        EXPECT_EQ(db.Handle(), nullptr);
        db.SetHandle(handle);
    }  // destroyed while using it
    EXPECT_EQ(maker.QExecDirect(handle, vcl::qrylangSQL, "select 1", nullptr), 0) << maker.LastNativeMessage();
    EXPECT_EQ(maker.CloseDatabase(handle), 0);
}

TEST_F(ServerConnections, AStoredConnectedStateConnectsWhenLoadingEnds) {
    auto db = std::make_unique<TASADatabase>(nullptr);
    db->BeginLoading();
    SetTestDatabaseParams(*db, "loaded_connected");
    db->SetConnected(true);
    EXPECT_FALSE(db->Connected());
    db->EndLoading();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(QueryInt(*db, "select 32"), 32);
}

}  // namespace
}  // namespace dorvane::test
