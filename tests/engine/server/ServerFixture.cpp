// The server test fixture (see ServerFixture.h).
#include "ServerFixture.h"

#include "ClientLibrary.h"
#include "TestDatabase.h"
#include "vcl/Classes.h"

namespace dorvane::test {

namespace {

#ifdef DORVANE_VCL4
// The prefix depends on the build, so builds with and without DORVANE_VCL4 can use the same
// database without dropping each other's tables.
constexpr const char* kPrefix = "eng4_";
#else
constexpr const char* kPrefix = "eng5_";
#endif

// One flag for the whole process, shared by all suites that derive from ServerTest, so the tables
// are built once and not once per suite.
bool tablesReady = false;

}  // namespace

// Gives the name under which a shared table or a test's own object exists on the server: "seq"
// becomes eng4_seq or eng5_seq. SQL that names an object without it would miss the build's own
// copy.
std::string T(const std::string& name) {
    return kPrefix + name;
}

// Both the table setup and OpenDatabase take their parameters from here, so the tables are created
// in the same database that the tests connect to.
void AddTestDatabaseParams(vcl::TStringList& params) {
    const TestDatabaseParams& p = TestDatabase();
    params.Add("UID=" + p.uid);
    params.Add("PWD=" + p.pwd);
    params.Add("DatabaseName=" + p.dbn);
    params.Add("DatabaseFile=" + p.dbf);
}

// GoogleTest calls this once for each suite. Without a database it returns quietly and leaves the
// skipping to SetUp, which runs for every test.
void ServerTest::SetUpTestSuite() {
    if (!TestDatabaseAvailable()) {
        return;
    }
    SetClientLibraryFolder(DORVANE_TEST_LIBDIR);
    // The library is bound once per process; later suites find it bound and skip the load. The
    // folder is set before the load.
    if (!SQLLibraryBound()) {
        isASA70 = true;
        LoadSQLLibrary("DBLIB7.DLL");
    }
    if (tablesReady) {
        return;
    }
    TSQLAnywhere engine;
    vcl::TStringList params;
    AddTestDatabaseParams(params);
    hDBIDb db = nullptr;
    ASSERT_EQ(engine.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db), 0) << engine.LastNativeMessage();
    // Each create follows a drop, so the list can run again after a failed attempt or an earlier
    // run. Row 2 of types sets only the id and leaves the other columns null. The doubled
    // backslash reaches the server as \x0102, a bytea of two bytes.
    const std::string statements[] = {
        "drop table if exists " + T("seq"),
        "create table " + T("seq") + " (id integer primary key, label varchar(20))",
        "insert into " + T("seq") + " select g, 'row ' || g from generate_series(1, 100) g",
        "drop table if exists " + T("types"),
        "create table " + T("types") +
            " (id integer primary key, small smallint, big bigint, amount numeric(10,2), neg numeric(5,2),"
            " ratio real, dbl double precision, flag boolean, code char(5), name varchar(30), notes text,"
            " day date, at_time time, stamp timestamp, data bytea)",
        "insert into " + T("types") +
            " values (1, -32000, 9000000000, 12345678.91, -123.45, 1.5, 0.125, true, 'ab', 'Zoë', 'long "
            "text',"
            " '1999-12-31', '13:45:30', '2026-12-18 08:09:10.250', '\\x0102')",
        "insert into " + T("types") + " (id) values (2)",
        "drop table if exists " + T("tx"),
        "create table " + T("tx") + " (id integer primary key)",
        "drop table if exists " + T("long"),
        "create table " + T("long") + " (id integer primary key, body text)",
        "insert into " + T("long") + " values (1, repeat('x', 5000)), (2, 'short')",
    };
    for (const std::string& sql : statements) {
        ASSERT_EQ(engine.QExecDirect(db, vcl::qrylangSQL, sql.c_str(), nullptr), 0)
            << sql << ": " << engine.LastNativeMessage();
    }
    ASSERT_EQ(engine.CloseDatabase(db), 0);
    // Set only after every statement and the close have succeeded. A failed ASSERT above returns
    // with the flag still false, so SetUp fails and the next suite tries again.
    tablesReady = true;
}

// The skip and the ASSERTs return from this function only, so a derived SetUp has to check
// IsSkipped and HasFatalFailure before it uses db_.
void ServerTest::SetUp() {
    if (!TestDatabaseAvailable()) {
        GTEST_SKIP() << "the test database is not there";
    }
    ASSERT_TRUE(tablesReady);
    db_ = OpenDatabase();
    ASSERT_NE(db_, nullptr);
}

// GoogleTest runs this even after SetUp was skipped or failed, so db_ may be null. The statements
// are freed before the connection they belong to is closed.
void ServerTest::TearDown() {
    for (hDBIStmt& stmt : statements_) {
        if (stmt != nullptr) {
            engine_.QFree(stmt);
        }
    }
    if (db_ != nullptr) {
        EXPECT_EQ(engine_.CloseDatabase(db_), 0);
    }
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failure is
// recorded and the caller still gets the handle to check; closing it is the caller's task.
hDBIDb ServerTest::OpenDatabase() {
    vcl::TStringList params;
    AddTestDatabaseParams(params);
    hDBIDb db = nullptr;
    const DBIResult result = engine_.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db);
    EXPECT_EQ(result, 0) << engine_.LastNativeMessage();
    return db;
}

// A failed ASSERT ends only this helper; the calling test is marked as failed but carries on.
void ServerTest::Exec(const std::string& sql) {
    ASSERT_EQ(engine_.QExecDirect(db_, vcl::qrylangSQL, sql.c_str(), nullptr), 0)
        << sql << ": " << engine_.LastNativeMessage();
}

// The failures are only recorded, so the function reaches its end and registers the statement in
// any case. TearDown frees the statement, but the cursor is left to the caller to close.
hDBICur ServerTest::OpenQuery(const std::string& sql, hDBIStmt& stmt) {
    stmt = nullptr;
    hDBICur cursor = nullptr;
    EXPECT_EQ(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), 0);
    EXPECT_EQ(engine_.QPrepare(stmt, sql.c_str()), 0) << sql << ": " << engine_.LastNativeMessage();
    EXPECT_EQ(engine_.QExec(stmt, &cursor), 0) << sql << ": " << engine_.LastNativeMessage();
    statements_.push_back(stmt);
    return cursor;
}

hDBICur ServerTest::OpenQuery(const std::string& sql) {
    hDBIStmt stmt = nullptr;
    return OpenQuery(sql, stmt);
}

// Closes the cursor before its statement. The handle is freed through its entry in statements_,
// not through the parameter, as TearDown goes over that same list and skips entries that are null.
void ServerTest::CloseQuery(hDBICur cursor, hDBIStmt stmt) {
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
    for (hDBIStmt& held : statements_) {
        if (held == stmt) {
            EXPECT_EQ(engine_.QFree(held), 0);
        }
    }
}

// The size comes from the cursor's own properties, so the buffer fits only cursors with the same
// record layout.
std::vector<uint8_t> ServerTest::NewRecord(hDBICur cursor) {
    CURProps props{};
    EXPECT_EQ(engine_.GetCursorProps(cursor, props), 0);
    std::vector<uint8_t> record(props.iRecBufSize, 0);
    engine_.InitRecord(cursor, record.data());
    return record;
}

// Fields count from 1. The value is received in four bytes, so the column must be a 32-bit
// integer, and the blank flag is not passed on: use Blank to tell a null from a number.
int32_t ServerTest::Int(hDBICur cursor, std::vector<uint8_t>& record, uint16_t field) {
    int32_t value = 0;
    int32_t blank = 0;
    EXPECT_EQ(engine_.GetField(cursor, field, record.data(), &value, blank), 0);
    return value;
}

// The 9000 bytes leave room for the 5000 characters of the long table's body. The result ends at
// the first zero byte.
std::string ServerTest::Text(hDBICur cursor, std::vector<uint8_t>& record, uint16_t field) {
    std::vector<char> text(9000, '\0');
    int32_t blank = 0;
    EXPECT_EQ(engine_.GetField(cursor, field, record.data(), text.data(), blank), 0);
    return text.data();
}

bool ServerTest::Blank(hDBICur cursor, std::vector<uint8_t>& record, uint16_t field) {
    int32_t blank = 0;
    EXPECT_EQ(engine_.VerifyField(cursor, field, record.data(), blank), 0);
    return blank != 0;
}

// Receives the bookmark in a single int32_t, so it suits only cursors whose bookmarks fit in four
// bytes.
int32_t ServerTest::BookmarkOf(hDBICur cursor) {
    int32_t bookmark = 0;
    EXPECT_EQ(engine_.GetBookMark(cursor, &bookmark), 0);
    return bookmark;
}

int32_t ServerTest::RowCount(const std::string& table) {
    hDBIStmt stmt = nullptr;
    // count(*) is a bigint in PostgreSQL; the cast makes it the 32-bit value that Int reads. The
    // table name goes in as it stands, so callers pass it with its prefix.
    hDBICur c = OpenQuery("select count(*)::integer from " + table, stmt);
    std::vector<uint8_t> r = NewRecord(c);
    EXPECT_EQ(engine_.GetNextRecord(c, dbiNOLOCK, r.data(), nullptr), 0);
    const int32_t n = Int(c, r, 1);
    CloseQuery(c, stmt);
    return n;
}

}  // namespace dorvane::test
