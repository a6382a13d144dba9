// The test run's private database, for every integration test: the CTest
// fixture "test_database" creates it before the tests (see CMakeLists.txt) and
// stops its server after them. Tests take its parameters from here; the
// password is read from the fixture's private password file, never written
// into a test.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::test {

struct TestDatabaseParams {
    std::string dbf;  // the local database directory (DBF)
    std::string dbn;  // the database name (DBN)
    std::string uid;  // the login (UID)
    std::string pwd;  // its password (PWD), from the fixture's password file
};

// The parameters; DORVANE_TEST_DBF and DORVANE_TEST_PWFILE override the build
// folder's defaults. Empty dbf when the database is not there.
const TestDatabaseParams& TestDatabase();

// True when the fixture's database exists (tests skip otherwise).
bool TestDatabaseAvailable();

// A client-library connection string for it ("UID=..;PWD=..;DBN=..;DBF=..;"),
// values quoted where they need it, plus CON=conName when given and any extra
// "KEY=value;" text.
std::string TestConnectionString(std::string_view conName = {}, std::string_view extra = {});

}  // namespace dorvane::test
