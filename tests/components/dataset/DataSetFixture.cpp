// The dataset tests' fixture (see DataSetFixture.h).
#include "DataSetFixture.h"

namespace dorvane::test {

namespace {
// Builds the shared tables once per program and gives each test its own connected database
// component. The flag turns true only after the last statement has run, so a setup that stopped
// halfway is caught by the assertion in SetUp. Queries find their database by its alias, which is
// why the component must be open under that name before a helper is used.
bool tablesReady = false;
}

void DataSetTest::SetUpTestSuite() {
    // GoogleTest calls this once for each suite built on the fixture; the flag keeps a later suite
    // from dropping and filling the tables again.
    if (!TestDatabaseAvailable() || tablesReady)
        return;
    UseBuildLibraries();
    TASADatabase db(nullptr);
    // Setup uses an alias of its own, and this component goes away when the function returns.
    SetTestDatabaseParams(db, "dssetup");
    db.Open();
    const std::string t = TableName("");
    // Order matters: each drop comes before its create, so tables left by an earlier run do no
    // harm. Row 4 of "rows" becomes 'row 4' with amount 6.00, row 2 of "types" is null except for
    // its id, and master 2 has no details on purpose.
    const std::vector<std::string> statements = {
        "drop table if exists " + t + "rows",
        "create table " + t + "rows (id integer primary key, label varchar(20), amount numeric(10,2))",
        "insert into " + t + "rows select g, 'row ' || g, g * 1.5 from generate_series(1, " +
            std::to_string(kRows) + ") g",
        "drop table if exists " + t + "types",
        "create table " + t +
            "types (id integer primary key, small smallint, big bigint, amount numeric(10,2),"
            " ratio real, dbl double precision, flag boolean, code char(5), name varchar(30), notes text,"
            " day date, at_time time, stamp timestamp, data bytea)",
        "insert into " + t +
            "types values (1, -32000, 9000000000, 12345678.91, 1.5, 0.125, true, 'ab',"
            " 'Zoë', 'long text', '1999-12-31', '13:45:30', '2026-12-18 08:09:10.250', '\\x0102')",
        "insert into " + t + "types (id) values (2)",
        "drop table if exists " + t + "detail",
        "drop table if exists " + t + "master",
        "create table " + t + "master (id integer primary key, name varchar(20))",
        "insert into " + t + "master values (1, 'one'), (2, 'two'), (3, 'three')",
        "create table " + t + "detail (id integer primary key, master_id integer, item varchar(20))",
        "insert into " + t +
            "detail values (10, 1, 'a'), (11, 1, 'b'), (12, 1, 'c'), (30, 3, 'x'), (31, 3, 'y')",
        "drop table if exists " + t + "written",
        "create table " + t +
            "written (id integer primary key, small smallint, word integer, flag boolean,"
            " ratio double precision, money numeric(12,2), amount numeric(10,2), day date, at_time time,"
            " stamp timestamp, name varchar(300), fixed char(4), memo text)",
    };
    for (const std::string& sql : statements) {
        TASAQuery q(nullptr);
        q.SetDatabaseName("dssetup");
        q.SQL()->SetText(sql);
        q.ExecSQL();
    }
    tablesReady = true;
}

void DataSetTest::SetUp() {
    ComponentTest::SetUp();
    // A skip in the base class does not end this method, so it has to return by itself before
    // touching the server.
    if (IsSkipped())
        return;
    ASSERT_TRUE(tablesReady);
    db_ = std::make_unique<TASADatabase>(nullptr);
    SetTestDatabaseParams(*db_, kAlias);
    db_->Open();
}

void DataSetTest::TearDown() {
    // A test's local queries are already gone here. A test that reset the pointer itself is fine,
    // as a second reset does nothing.
    db_.reset();
}

int DataSetTest::Exec(const std::string& sql) {
    auto q = NewQuery(sql);
    q->ExecSQL();
    // The count is read while the query still exists; it is kept even though the statement was
    // freed after the run.
    return q->RowsAffected();
}

std::unique_ptr<TASAQuery> DataSetTest::NewQuery(const std::string& sql) {
    // The query has no owner component, so the returned pointer is the only thing that frees it.
    auto q = std::make_unique<TASAQuery>(nullptr);
    q->SetDatabaseName(kAlias);
    q->SQL()->SetText(sql);
    return q;
}

std::unique_ptr<TASAQuery> DataSetTest::OpenQuery(const std::string& sql) {
    auto q = NewQuery(sql);
    // If Open raises, the pointer frees the query and the exception reaches the test.
    q->Open();
    return q;
}

}  // namespace dorvane::test
