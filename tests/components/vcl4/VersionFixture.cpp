// The fixture of the version tests (see VersionFixture.h).
#include "VersionFixture.h"

#include <vector>

namespace dorvane::test {

namespace {
// Shared by every suite in the program, since SetUpTestSuite runs once for each class derived from
// the fixture.
bool tablesReady = false;
}

void VersionTest::SetUpTestSuite() {
    if (!TestDatabaseAvailable() || tablesReady)
        return;
    UseBuildLibraries();
    auto db = NewDatabase("versetup");
    db->Open();
    // The empty name yields just the prefix, to which each statement adds its table's name.
    const std::string t = TableName("");
    const std::vector<std::string> statements = {
        "drop table if exists " + t + "amounts",
        "create table " + t + "amounts (id integer primary key, amount numeric(12,2), big numeric(24,2))",
        "drop table if exists " + t + "generated",
        "create table " + t + "generated (id serial primary key, name varchar(20), state integer default 7)",
    };
    for (const std::string& sql : statements)
        db->Execute(sql);
    // Set last, so that an exception above leaves it false and SetUp stops the tests.
    tablesReady = true;
}

void VersionTest::SetUp() {
    ComponentTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before connecting.
    if (IsSkipped())
        return;
    ASSERT_TRUE(tablesReady);
    db_ = NewDatabase(kVersionAlias);
    db_->Open();
}

void VersionTest::TearDown() {
    db_.reset();
}

std::unique_ptr<TASADatabase> VersionTest::NewDatabase(const std::string& alias) {
    auto db = std::make_unique<TASADatabase>(nullptr);
    SetTestDatabaseParams(*db, alias);
    return db;
}

void VersionTest::Exec(const std::string& sql) {
    db_->Execute(sql);
}

}  // namespace dorvane::test
