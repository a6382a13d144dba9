// Connecting a database component: stored and prompted logins, the server's
// refusal, the character set, names that are no identifiers, read-only
// sessions and the parameters its properties write.
#include <string>
#include <vector>

#include "DatabaseTestSupport.h"
#include "vcl/Forms.h"

namespace dorvane::test {
namespace {

// Opens database components on the test server and checks what a connection sets, fires, refuses
// and leaves behind. Tests that prompt install a LoginDialogRecorder through ScopedHooks, so the
// dialog gives a prepared answer and what it was shown can be read afterwards. CharSet is a
// variable outside the components that Open fills, so its value outlives each of them. Refusals
// are told apart by exception type: EASADatabaseError is expected where the server refuses,
// vcl::EDatabaseError where the component itself does.
class Connecting : public ComponentTest {};

// Records the user name the login dialog is shown with.
class LoginDialogRecorder : public vcl::TCapturingHooks {
  public:
    // userName is a reference that the prepared answer may overwrite, so the offered name is
    // stored before the base class runs.
    bool LoginDialog(const std::string& databaseName, std::string& userName, std::string& password) override {
        shownUsers.push_back(userName);
        return vcl::TCapturingHooks::LoginDialog(databaseName, userName, password);
    }
    std::vector<std::string> shownUsers;
};

// Swaps the application's hooks for the length of a scope and puts the old ones back even when an
// assertion or exception leaves the test early. Tests declare it before the database, so the
// component is destroyed while the test's hooks are still installed.
class ScopedHooks {
  public:
    explicit ScopedHooks(std::unique_ptr<vcl::TApplicationHooks> hooks)
        : previous_(vcl::Application().SetHooks(std::move(hooks))) {}
    // The test's own hooks come back from SetHooks here and die as an unused result, so a raw
    // recorder pointer is valid only while this object lives.
    ~ScopedHooks() { vcl::Application().SetHooks(std::move(previous_)); }

  private:
    std::unique_ptr<vcl::TApplicationHooks> previous_;
};

// The handlers append to events, which is declared after db and therefore destroyed before it. The
// explicit Close has to come first, so that the disconnect handlers run while the vector still
// exists.
TEST_F(Connecting, StoredLoginConnectsRunsTheEventsAndReadsTheCharacterSet) {
    auto db = NewTestDatabase("stored_login");
    std::vector<std::string> events;
    db->SetBeforeConnect([&](vcl::TObject*) { events.push_back("BeforeConnect"); });
    db->SetAfterConnect([&](vcl::TObject*) { events.push_back("AfterConnect"); });
    db->SetBeforeDisconnect([&](vcl::TObject*) { events.push_back("BeforeDisconnect"); });
    db->SetAfterDisconnect([&](vcl::TObject*) { events.push_back("AfterDisconnect"); });
    // Emptied first, so that the value checked below can only have been read by this Open.
    CharSet.clear();
    db->Open();
    ASSERT_TRUE(db->Connected());
    EXPECT_NE(db->Handle(), nullptr);
    // Open itself takes one reference and Close gives it back, which is why the count is 0 again
    // further down.
    EXPECT_EQ(db->RefCount(), 1);
    // The client library names UTF-8 as cp65001; the "cp" goes.
    EXPECT_EQ(CharSet, "65001");
    EXPECT_EQ(QueryInt(*db, "select 42"), 42);
    db->Close();
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->Handle(), nullptr);
    EXPECT_EQ(db->RefCount(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"BeforeConnect", "AfterConnect", "BeforeDisconnect",
                                                "AfterDisconnect"}));
}

// The stored password is emptied, so the PWD entry written by the handler is the only password
// this login offers.
TEST_F(Connecting, PromptedLoginTakesThePasswordFromTheLoginHandler) {
    auto db = NewTestDatabase("prompted_login");
    db->SetUserPassword("");
    db->SetLoginPrompt(true);
    std::string offeredUser;
    // The handler works on a name=value list: it reads the offered UID, leaves it alone and fills
    // in PWD.
    db->SetOnLogin([&](TASADatabase* sender, vcl::TStrings* login) {
        EXPECT_EQ(sender, db.get());
        offeredUser = login->Values("UID");
        login->SetValues("PWD", TestDatabase().pwd);
    });
    db->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(offeredUser, TestDatabase().uid);
    // The password the login gave is used for the connection only.
    EXPECT_EQ(db->UserPassword(), "");
    db->Close();
}

TEST_F(Connecting, PromptedLoginGoesThroughTheApplicationsDialog) {
    auto hooks = std::make_unique<LoginDialogRecorder>();
    LoginDialogRecorder* recorder = hooks.get();
    const ScopedHooks scoped(std::move(hooks));
    // true stands for a confirmed dialog, with the user and password it hands back.
    recorder->SetLoginAnswer(true, TestDatabase().uid, TestDatabase().pwd);
    auto db = NewTestDatabase("dialog_login");
    db->SetUserPassword("");
    db->SetLoginPrompt(true);
    db->Open();
    EXPECT_TRUE(db->Connected());
    // Comparing the whole list also proves that the dialog came up just once.
    EXPECT_EQ(recorder->LoginRequests(), std::vector<std::string>{"dialog_login"});
    EXPECT_EQ(recorder->shownUsers, std::vector<std::string>{TestDatabase().uid});
    db->Close();
}

// An empty user name is shown as "dba", and a cancelled dialog ends in the component's own error
// before the server is asked.
TEST_F(Connecting, EmptyUserIsOfferedAsDbaAndACancelledDialogRefuses) {
    auto hooks = std::make_unique<LoginDialogRecorder>();
    LoginDialogRecorder* recorder = hooks.get();
    const ScopedHooks scoped(std::move(hooks));
    recorder->SetLoginAnswer(false);
    auto db = NewTestDatabase("cancelled_login");
    db->SetUserName("");
    // The empty entry has to be added by hand: clearing the user name leaves no UID entry, and
    // without one no dialog is shown.
    db->Params()->Add("UID=");
    db->SetLoginPrompt(true);
    try {
        db->Open();
        FAIL() << "a cancelled login connected";
    } catch (const EASADatabaseError&) {
        FAIL() << "a cancelled login reached the server";
    } catch (const vcl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot connect to database 'cancelled_login'"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(recorder->shownUsers, std::vector<std::string>{"dba"});
}

TEST_F(Connecting, WithoutAUserEntryNoDialogIsShown) {
    auto hooks = std::make_unique<LoginDialogRecorder>();
    LoginDialogRecorder* recorder = hooks.get();
    const ScopedHooks scoped(std::move(hooks));
    auto db = NewTestDatabase("no_user");
    db->SetUserName("");
    // The precondition of this test: a negative index means the list has no UID entry at all,
    // which is different from an entry with an empty value.
    ASSERT_LT(db->Params()->IndexOfName("UID"), 0);
    db->SetLoginPrompt(true);
    EXPECT_THROW(db->Open(), EASADatabaseError);  // the server wants a user
    EXPECT_TRUE(recorder->LoginRequests().empty());
    EXPECT_FALSE(db->Connected());
}

TEST_F(Connecting, WrongPasswordIsTheServersRefusalAndNeverShowsThePassword) {
    auto db = NewTestDatabase("wrong_password");
    // An unmistakable text, so that finding it in the message could not be a coincidence.
    const std::string secret = "not-the-password-4711";
    db->SetUserPassword(secret);
    try {
        db->Open();
        FAIL() << "connected with a wrong password";
    } catch (const EASADatabaseError& e) {
        const std::string message = e.what();
        // rfind with position 0 matches only at the start, so this is a "starts with" check. The
        // size check after it demands that some text follows the heading.
        EXPECT_EQ(message.rfind("SQL Anywhere Error Code: (-103)\r\n", 0), 0u) << message;
        EXPECT_GT(message.size(), std::string("SQL Anywhere Error Code: (-103)\r\n").size());
        EXPECT_EQ(message.find(secret), std::string::npos);
        EXPECT_EQ(e.NativeError(), -103);
    }
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->Handle(), nullptr);
}

// The character-set query runs unnamed: a database name that is no component
// name, or one another component of the owner has, is no obstacle.
TEST_F(Connecting, AnyDatabaseNameConnects) {
    vcl::TComponent owner(nullptr);
    vcl::TComponent sibling(&owner);
    // Takes the name "orders" within the owner, so that one alias below collides with an existing
    // component.
    sibling.SetName("orders");
    // Each alias breaks a naming rule in its own way: a space, a leading digit with a hyphen, an
    // SQL keyword, the sibling's name, and a dot with a semicolon.
    for (const std::string alias : {"my database", "2nd-db", "select", "orders", "a.b;c"}) {
        SCOPED_TRACE(alias);
        auto* db = new TASADatabase(&owner);
        SetTestDatabaseParams(*db, alias);
        db->Open();
        EXPECT_TRUE(db->Connected());
        EXPECT_EQ(CharSet, "65001");
        // Freed within its pass instead of being left to the owner, so that the connections do not
        // pile up over the loop.
        db->Free();
    }
}

TEST_F(Connecting, ReadOnlyDatabaseHasEveryWriteRefusedByTheServer) {
    auto writer = NewTestDatabase("ro_writer");
    writer->Open();
    const std::string table = TableName("readonly");
    writer->Execute("drop table if exists " + table);
    writer->Execute("create table " + table + " (id integer primary key)");
    writer->Execute("insert into " + table + " values (1)");

    auto reader = NewTestDatabase("ro_reader");
    // Must come before Open, because a connected component refuses the change.
    reader->SetReadOnly(true);
    reader->Open();
    EXPECT_EQ(QueryInt(*reader, "select cast(count(*) as integer) from " + table), 1);
    // Expects the statement to fail with a negative native code and a text that mentions
    // read-only. ADD_FAILURE does not end the test, so the remaining statements are still tried.
    const auto refused = [&](const std::string& sql) {
        try {
            reader->Execute(sql);
            ADD_FAILURE() << sql << " succeeded on a read-only database";
        } catch (const EASADatabaseError& e) {
            EXPECT_LT(e.NativeError(), 0) << e.what();
            EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
        }
    };
    refused("insert into " + table + " values (2)");
    refused("delete from " + table);
    // Repeats the attempt inside an explicit transaction, where the refusal must hold too. The
    // rollback then ends the transaction that the refused update leaves behind.
    reader->StartTransaction();
    refused("update " + table + " set id = 3");
    reader->Rollback();
    // Counted through the writer: a successful insert would give 2, a successful delete 0.
    EXPECT_EQ(QueryInt(*writer, "select cast(count(*) as integer) from " + table), 1);
    writer->Execute("drop table " + table);
}

// Works on a component that is never opened, since the setters write straight into the parameter
// list.
TEST_F(Connecting, PropertiesWriteTheirParameters) {
    TASADatabase db(nullptr);
    struct Case {
        void (TASADatabase::*setter)(const std::string&);
        const char* parameter;
    };
    const Case cases[] = {{&TASADatabase::SetUserName, "UID"},
                          {&TASADatabase::SetUserPassword, "PWD"},
                          {&TASADatabase::SetDataBaseFile, "DatabaseFile"},
                          {&TASADatabase::SetEngineName, "EngineName"},
                          {&TASADatabase::SetDataBaseSwitches, "DatabaseSwitches"},
                          {&TASADatabase::SetDatabaseName, "DatabaseName"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        (db.*c.setter)("value_of_" + std::string(c.parameter));
        EXPECT_EQ(db.Params()->Values(c.parameter), "value_of_" + std::string(c.parameter));
    }
    // A command that starts with "CommLinks=" is stored under that name without its prefix, and
    // StartCommand stays empty. An ordinary command goes to StartCommand and clears CommLinks, so
    // the two entries replace each other.
    db.SetStartCommand("CommLinks=tcpip{host=x}");
    EXPECT_EQ(db.Params()->Values("StartCommand"), "");
    EXPECT_EQ(db.Params()->Values("CommLinks"), "tcpip{host=x}");
    db.SetStartCommand("dbeng7.exe -n server1");
    EXPECT_EQ(db.Params()->Values("StartCommand"), "dbeng7.exe -n server1");
    EXPECT_EQ(db.Params()->Values("CommLinks"), "");
    // The parameter is the inverse of the property: keeping the connection writes AutoStop 0, not
    // keeping it writes 1.
    db.SetKeepConnection(false);
    EXPECT_EQ(db.Params()->Values("AutoStop"), "1");
    db.SetKeepConnection(true);
    EXPECT_EQ(db.Params()->Values("AutoStop"), "0");
}

TEST_F(Connecting, ConnectionSettingsCannotChangeWhileConnected) {
    auto db = NewTestDatabase("settings_locked");
    db->Open();
    EXPECT_THROW(db->SetUserName("someone"), vcl::EDatabaseError);
    // The list itself refuses changes too, so the lock cannot be bypassed by writing parameters
    // without a setter.
    EXPECT_THROW(db->Params()->Add("LTO=10"), vcl::EDatabaseError);
    EXPECT_THROW(db->SetReadOnly(true), vcl::EDatabaseError);
    EXPECT_THROW(db->SetDatabaseName("other_name"), vcl::EDatabaseError);
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->UserName(), TestDatabase().uid);
    // At design time the change closes the connection instead.
    db->SetDesigning(true);
    db->SetUserName("someone");
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->UserName(), "someone");
}

TEST_F(Connecting, NoDatabaseNameNoConnection) {
    TASADatabase db(nullptr);
    EXPECT_THROW(db.Open(), vcl::EDatabaseError);
    EXPECT_FALSE(db.Connected());
    // Starting a transaction does not get round the missing name either; it raises the same kind
    // of error.
    EXPECT_THROW(db.StartTransaction(), vcl::EDatabaseError);
}

}  // namespace
}  // namespace dorvane::test
