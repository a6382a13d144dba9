// What the component tests share: the client libraries of the build, the test
// database's parameters for a database component, and table names of their
// own per program, so the version-5 and version-4 programs can run at the
// same time against the one database.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ASADbTables.h"
#include "TestDatabase.h"

namespace dorvane::test {

// Binds libraries from the build's library folder (call before creating a
// database component, so the version choice finds them).
void UseBuildLibraries();

// "cmp5_<name>" or "cmp4_<name>".
std::string TableName(const std::string& name);

// Sets DatabaseName (the component's own name for the database, dbAlias),
// UserName, UserPassword and DataBaseFile, then the parameter DatabaseName to
// the server's database.
void SetTestDatabaseParams(TASADatabase& database, const std::string& dbAlias);

// A fixture that skips when the test database is not there and binds the
// build's libraries.
class ComponentTest : public ::testing::Test {
  protected:
    void SetUp() override;
};

}  // namespace dorvane::test
