// The result check's messages, the component layer's helpers, ApplyUpdates
// over several datasets, the catalog lists and the connection base's events.
#include <cstring>

#include "DatabaseTestSupport.h"

namespace dorvane::test {
namespace {

// Checks how engine results become messages, then the component layer's helpers, updates over
// several datasets, the catalog lists and client notification. A failing engine call returns a
// code; Check turns it into an EASADatabaseError whose text comes from the engine's record of that
// failure or, without one, from the code alone. The update tests use UpdatingDataSet, which writes
// its callbacks into a log shared by the datasets of a test, so that their order can be compared
// as one list.
class Errors : public ComponentTest {};

TEST_F(Errors, AServerErrorGivesTheSqlcodeAndTheServersText) {
    auto db = NewTestDatabase("errors_server");
    db->Open();
    TSQLAnywhere* engine = db->Engine();
    const std::string sql = "select * from " + TableName("not_there");
    // Called on the engine directly, so that the raw result is at hand before Check turns it into
    // an exception.
    const DBIResult result = engine->QExecDirect(db->Handle(), vcl::qrylangSQL, sql.c_str(), nullptr);
    ASSERT_EQ(result, DBIERR_INVALIDPARAM);
    try {
        Check(engine, result);
        FAIL() << "Check passed a failure";
    } catch (const EASADatabaseError& e) {
        const std::string message = e.what();
        const std::string heading = "SQL Anywhere Error Code: (-141)\r\n";
        EXPECT_EQ(message.rfind(heading, 0), 0u) << message;
        // Whatever follows the heading must be the engine's native message, unchanged.
        EXPECT_EQ(message.substr(heading.size()), engine->LastNativeMessage());
        EXPECT_NE(message.find(TableName("not_there")), std::string::npos) << message;
        EXPECT_EQ(e.ErrorCode(), DBIERR_INVALIDPARAM);
    }
}

TEST_F(Errors, ACodeTheFacadeDidNotRecordSpeaksForItself) {
    // This engine has never been connected and has no failure on record, so each text must come
    // from the code alone. 1000 has no text of its own and falls through to the general interface
    // error.
    TSQLAnywhere engine;
    struct Case {
        DBIResult code;
        const char* message;
    };
    const Case cases[] = {
        {DBIERR_EOF, "DBI Error Code: (8706)\r\nAt end of table."},
        {DBIERR_NOTSUPPORTED, "DBI Error Code: (12289)\r\nCapability not supported."},
        {DBIERR_INVALIDHNDL, "DBI Error Code: (9990)\r\nInvalid handle to the function."},
        {1000, "Dorvane Interface Error: ( 1000 )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            DbiError(&engine, c.code);
        } catch (const EASADatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
    }
    EXPECT_NO_THROW(Check(&engine, DBIERR_NONE));
}

// A failure record describes its own result once; a later code the facade did
// not record is not described by it.
TEST_F(Errors, AnOlderFailureNeverDescribesANewCode) {
    auto db = NewTestDatabase("errors_stale");
    db->Open();
    TSQLAnywhere* engine = db->Engine();
    const std::string sql = "select * from " + TableName("not_there");
    const DBIResult result = engine->QExecDirect(db->Handle(), vcl::qrylangSQL, sql.c_str(), nullptr);
    // Check uses up the failure record here, which the expectations below depend on.
    EXPECT_THROW(Check(engine, result), EASADatabaseError);
    EXPECT_EQ(DatabaseErrorMessage(engine, DBIERR_NOTSUPPORTED),
              "DBI Error Code: (12289)\r\nCapability not supported.");
    // Even the code that was recorded, 9986, now gets its plain text, because its record has
    // already been used.
    EXPECT_EQ(DatabaseErrorMessage(engine, DBIERR_INVALIDPARAM), "DBI Error Code: (9986)\r\nInvalid parameter.");
    // The engine's own failures are recorded with their code.
    hDBICur none = nullptr;
    // A null cursor is refused with a result code, not an exception, and the text is the same as
    // for the bare code.
    EXPECT_EQ(engine->CloseCursor(none), DBIERR_INVALIDHNDL);
    EXPECT_EQ(DatabaseErrorMessage(engine, DBIERR_INVALIDHNDL),
              "DBI Error Code: (9990)\r\nInvalid handle to the function.");
}

TEST_F(Errors, AnEngineTextStandsUnderTheDorvaneHeading) {
    auto db = NewTestDatabase("errors_text");
    db->Open();
    TSQLAnywhere* engine = db->Engine();
    hDBIStmt stmt = nullptr;
    // The semicolon and spaces make this no procedure name, and the engine answers with a text of
    // its own. There is no SQLCODE to show, so the message has the general heading, a blank line
    // and that text.
    const DBIResult result = engine->QPrepareProc(db->Handle(), "p; drop table x", 0, nullptr, nullptr, stmt);
    ASSERT_EQ(result, kEngineTextError);
    EXPECT_EQ(DatabaseErrorMessage(engine, result), "Dorvane Error\r\n\r\n" + engine->LastNativeMessage());
}

class Helpers : public ComponentTest {};

TEST_F(Helpers, IsDirectory) {
    // A colon or a backslash marks a directory, and so does an empty name. A dot does not, since
    // it separates owner and table.
    const std::pair<const char*, bool> cases[] = {
        {"c:", true}, {"table", false}, {"", true}, {"dir\\table", true}, {"owner.table", false}};
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(IsDirectory(name), expected) << name;
    }
}

// The origin is split at its dots from the right: column, then table, then database. Quotes and a
// backslash protect a dot, so the literal "a\\.b.c" gives table a.b and column c. A lone column
// fills in its name but counts as not found, because no table is known.
TEST_F(Helpers, FieldSourceReadsDatabaseTableAndFieldFromTheOrigin) {
    vcl::TDataSet dataSet(nullptr);
    auto* field = new vcl::TIntegerField(&dataSet);
    field->SetFieldName("F");
    field->SetDataSet(&dataSet);
    struct Case {
        const char* origin;
        bool found;
        const char* db;
        const char* table;
        const char* column;
    };
    const Case cases[] = {
        {"ORDERS.ID", true, "", "ORDERS", "ID"},
        {"main.ORDERS.ID", true, "main", "ORDERS", "ID"},
        {"\"my table\".\"the.id\"", true, "", "my table", "the.id"},
        {"a\\.b.c", true, "", "a.b", "c"},
        {"ID", false, "", "", "ID"},
        {"", false, "", "", ""},
        {"a.b.c.d.e", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        field->SetOrigin(c.origin);
        // Zeroed for each case, so that a part the origin does not name reads as an empty string
        // and nothing remains from the case before.
        DataSources source{};
        std::strcpy(source.szSourceFldName, "F");
        EXPECT_EQ(GetFieldSource(&dataSet, source), c.found);
        // For an empty origin and one with too many parts only the return value is checked, not
        // the names.
        if (std::strlen(c.origin) > 0 && std::string(c.origin) != "a.b.c.d.e") {
            EXPECT_STREQ(source.szDbName, c.db);
            EXPECT_STREQ(source.szTblName, c.table);
            EXPECT_STREQ(source.szOrigFldName, c.column);
        }
    }
    // A field the dataset does not have gives false, not an exception.
    DataSources unknown{};
    std::strcpy(unknown.szSourceFldName, "NOPE");
    EXPECT_FALSE(GetFieldSource(&dataSet, unknown));
}

TEST_F(Helpers, TextsGoToTheEngineCutOnWholeCharacters) {
    TSQLAnywhere engine;
    char buffer[8];
    // The last letter takes two bytes, so the text is four bytes long. A limit of 3 would split
    // that letter and leaves "Zo"; a limit of 4 keeps it whole.
    EXPECT_STREQ(AnsiToNativeBuf(&engine, nullptr, "Zo\xC3\xAB", 3, buffer), "Zo");
    EXPECT_STREQ(AnsiToNativeBuf(&engine, nullptr, "Zo\xC3\xAB", 4, buffer), "Zo\xC3\xAB");
    std::string text;
    NativeToAnsiStr(&engine, nullptr, "abc", text);
    EXPECT_EQ(text, "abc");
}

TEST_F(Helpers, PropertiesOfADatabaseAndOfNothing) {
    auto db = NewTestDatabase("helpers_props");
    db->Open();
    EXPECT_EQ(db->TraceFlags(), 0);
    db->SetTraceFlags(5);
    EXPECT_EQ(db->TraceFlags(), 0);  // the engine keeps no trace
    // With a null handle the getter gives 0 and the setter false; neither throws.
    EXPECT_EQ(GetIntProp(db->Engine(), nullptr, vcl::stmtROWCOUNT), 0);
    EXPECT_FALSE(SetBoolProp(db->Engine(), nullptr, vcl::stmtUNIDIRECTIONAL, true));
    db->Close();
    EXPECT_EQ(db->TraceFlags(), 0);
}

TEST_F(Helpers, InitialisationProceduresAreKeptNotCalled) {
    // The count belongs to the whole process and other code may have registered procedures, so
    // only the difference is checked.
    const int before = RegisteredBDEInitProcCount();
    bool called = false;
    RegisterBDEInitProc([&] { called = true; });
    EXPECT_EQ(RegisteredBDEInitProcCount(), before + 1);
    EXPECT_FALSE(called);
}

// A dataset of this test that takes part in ApplyUpdates.
class UpdatingDataSet : public vcl::TDataSet, public TASADatabaseClient {
  public:
    // Keeps a plain pointer to the database and a reference to the log and owns neither, so the
    // log has to outlive the dataset.
    UpdatingDataSet(TASADatabase* db, std::vector<std::string>& log, const std::string& name)
        : vcl::TDataSet(nullptr), db_(db), log_(log) {
        SetName(name);
    }
    TASADatabase* Database() const override { return db_; }
    void Disconnect() override { Close(); }
    // Forgets the database, so that no pointer to a removed component is kept.
    void DatabaseRemoved(TASADatabase*) override { db_ = nullptr; }
    // Logs before it fails, so a refused apply still shows in the log. The transaction state is
    // read at the moment of the call.
    void ApplyUpdates() override {
        log_.push_back("apply " + Name() + (db_->InTransaction() ? " in transaction" : ""));
        if (fail) {
            vcl::DatabaseError("cannot apply", this);
        }
    }
    void CommitUpdates() override { log_.push_back("commit " + Name()); }
    bool fail = false;

  private:
    TASADatabase* db_;
    std::vector<std::string>& log_;
};

class ApplyingUpdates : public ComponentTest {};

TEST_F(ApplyingUpdates, AllDatasetsInOneTransactionThenEachForgetsItsUpdates) {
    auto db = NewTestDatabase("apply_main");
    db->Open();
    std::vector<std::string> log;
    UpdatingDataSet a(db.get(), log, "A");
    UpdatingDataSet b(db.get(), log, "B");
    // Works in two passes: each dataset applies within the transaction, and only then are they
    // told to forget their updates. Committing A straight after its own apply would lose its
    // updates if B failed.
    db->ApplyUpdates({&a, &b});
    EXPECT_EQ(log, (std::vector<std::string>{"apply A in transaction", "apply B in transaction", "commit A",
                                             "commit B"}));
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(ApplyingUpdates, AFailureRollsBackAndNobodyForgets) {
    auto db = NewTestDatabase("apply_fail");
    db->Open();
    std::vector<std::string> log;
    UpdatingDataSet a(db.get(), log, "A");
    UpdatingDataSet b(db.get(), log, "B");
    // The second dataset fails after the first has applied, so there is work to roll back. No
    // "commit A" may appear in the log, as A's updates are still pending.
    b.fail = true;
    EXPECT_THROW(db->ApplyUpdates({&a, &b}), vcl::EDatabaseError);
    EXPECT_EQ(log, (std::vector<std::string>{"apply A in transaction", "apply B in transaction"}));
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(ApplyingUpdates, ADatasetOfAnotherDatabaseIsRefused) {
    auto db = NewTestDatabase("apply_mine");
    auto other = NewTestDatabase("apply_other");
    db->Open();
    std::vector<std::string> log;
    UpdatingDataSet mine(db.get(), log, "Mine");
    UpdatingDataSet theirs(other.get(), log, "Theirs");
    try {
        // Ownership is checked as each dataset's turn comes, so Mine has already applied when
        // Theirs is refused. The transaction must therefore be ended on this path as well.
        db->ApplyUpdates({&mine, &theirs});
        FAIL() << "applied a dataset of another database";
    } catch (const vcl::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot update, Theirs is not owned by"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(log, std::vector<std::string>{"apply Mine in transaction"});
    EXPECT_FALSE(db->InTransaction());
}

class Catalog : public ComponentTest {};

TEST_F(Catalog, ListsTablesAndProcedures) {
    auto db = NewTestDatabase("catalog_lists");
    db->Open();
    const std::string table = TableName("listed_table");
    const std::string proc = TableName("listed_proc");
    // Clears away what an interrupted run may have left, as "create or replace" does for the
    // function.
    db->Execute("drop table if exists " + table);
    db->Execute("create table " + table + " (id integer)");
    db->Execute("create or replace function " + proc + "() returns integer language sql as 'select 1'");
    vcl::TStringList tables;
    db->GetTableNames("", false, false, &tables);
    // The engine names them with their owner.
    EXPECT_GE(tables.IndexOf("public." + table), 0) << tables.Text();
    // A pattern with % narrows the list, while the empty pattern above does not filter by name.
    db->GetTableNames(TableName("listed%"), true, false, &tables);
    EXPECT_GE(tables.IndexOf("public." + table), 0) << tables.Text();
    vcl::TStringList procs;
    db->GetStoredProcNames(&procs);
    EXPECT_GE(procs.IndexOf("public." + proc), 0) << procs.Text();
    db->Execute("drop table " + table);
    db->Execute("drop function " + proc + "()");
}

TEST_F(Catalog, TheQueryPlanNeedsAConnection) {
    auto db = NewTestDatabase("catalog_plan");
    // Without a connection the plan is an empty string, not an error, and asking for it does not
    // open one.
    EXPECT_EQ(db->ShowQueryPlan("select 1"), "");
    db->Open();
    EXPECT_FALSE(db->ShowQueryPlan("select 1").empty());
}

class ConnectionBase : public ComponentTest {};

TEST_F(ConnectionBase, ClientsHearOfConnectsAndDisconnects) {
    auto db = NewTestDatabase("base_events");
    vcl::TComponent client(nullptr);
    std::vector<std::string> heard;
    db->RegisterClient(&client, [&](vcl::TObject* sender, bool connecting) {
        EXPECT_EQ(sender, db.get());
        heard.push_back(connecting ? "connect" : "disconnect");
    });
    db->Open();
    db->Close();
    db->UnRegisterClient(&client);
    // This connect comes after the client was taken off, so the list must still hold just the
    // first two events.
    db->Open();
    EXPECT_EQ(heard, (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_EQ(db->ClientCount(), 0);
}

TEST_F(ConnectionBase, DisconnectClosesTheRegisteredDatasets) {
    auto db = NewTestDatabase("base_datasets");
    db->Open();
    std::vector<std::string> log;
    UpdatingDataSet a(db.get(), log, "A");
    // The dataset's constructor only stores the pointer, so it has to be registered here before
    // the database counts it.
    db->RegisterClient(&a);
    EXPECT_EQ(db->DataSetCount(), 1);
    // Closing also takes the dataset off the database's list, so the count goes from 1 to 0
    // without a separate call.
    db->Close();
    EXPECT_EQ(db->DataSetCount(), 0);
}

}  // namespace
}  // namespace dorvane::test
