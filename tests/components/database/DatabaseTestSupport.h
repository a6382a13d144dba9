// Helpers of the database component tests: a database component connected to
// the test database, and single values read through its facade.
#pragma once

#include <memory>
#include <string>

#include "ComponentTestSupport.h"

namespace dorvane::test {

// A database component named dbAlias with the test database's parameters.
std::unique_ptr<TASADatabase> NewTestDatabase(const std::string& dbAlias);

// The first column of the first row of sql, read as a 32-bit integer (cast it
// in the SQL) or as text.
int32_t QueryInt(TASADatabase& db, const std::string& sql);
std::string QueryText(TASADatabase& db, const std::string& sql);

// The server process of the component's connection.
int32_t BackendPid(TASADatabase& db);
// Whether the server still has that process, asked through another connection.
bool BackendAlive(int32_t pid);

}  // namespace dorvane::test
