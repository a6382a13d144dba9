// Shared pieces of the component tests (see ComponentTestSupport.h).
#include "ComponentTestSupport.h"

#include "ClientLibrary.h"

namespace dorvane::test {

void UseBuildLibraries() {
    SetClientLibraryFolder(DORVANE_TEST_LIBDIR);
}

std::string TableName(const std::string& name) {
#ifdef DORVANE_VCL4
    return "cmp4_" + name;
#else
    return "cmp5_" + name;
#endif
}

void SetTestDatabaseParams(TASADatabase& database, const std::string& dbAlias) {
    const TestDatabaseParams& p = TestDatabase();
    database.SetDatabaseName(dbAlias);
    database.SetUserName(p.uid);
    database.SetUserPassword(p.pwd);
    database.SetDataBaseFile(p.dbf);
    // The component's name for the database is its own; the parameter that
    // names the server's database is set after it.
    database.Params()->SetValues("DatabaseName", p.dbn);
}

void ComponentTest::SetUp() {
    if (!TestDatabaseAvailable()) {
        GTEST_SKIP() << "test database not available";
    }
    UseBuildLibraries();
}

}  // namespace dorvane::test
