// The stored procedure tests' fixture: a database component connected to the
// test run's private database, the functions and procedures these tests call
// (made once per program, named after the program's version), and helpers
// that make a stored procedure component for one of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"

namespace dorvane::test {

// The name the tests' database component goes by.
inline constexpr const char* kProcAlias = "sptest";

class StoredProcTest : public ComponentTest {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // "public.cmp5_<name>" (or cmp4_): the qualified name the catalog lists.
    static std::string ProcName(const std::string& name);
    // A closed stored procedure component on the tests' database.
    std::unique_ptr<TASAStoredProc> NewProc(const std::string& name);
    // Runs a statement through a query component.
    void Exec(const std::string& sql);

    std::unique_ptr<TASADatabase> db_;
};

}  // namespace dorvane::test
