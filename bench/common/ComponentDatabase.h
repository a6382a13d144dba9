// The database component of the component benchmarks, opened on the test database
// that the tests made under an alias of the benchmark's choosing.
#pragma once

#include <string>

#include "ASADatabase.h"
#include "TestDatabase.h"

namespace dorvane::bench {

// Names db `alias`, gives it the test database's user, password, folder and name, and
// opens it.
inline void OpenTestDatabase(TASADatabase& db, const std::string& alias) {
    const test::TestDatabaseParams& p = test::TestDatabase();
    db.SetDatabaseName(alias);
    db.SetUserName(p.uid);
    db.SetUserPassword(p.pwd);
    db.SetDataBaseFile(p.dbf);
    db.Params()->SetValues("DatabaseName", p.dbn);
    db.Open();
}

}  // namespace dorvane::bench
