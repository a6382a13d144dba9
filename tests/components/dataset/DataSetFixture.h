// The dataset tests' fixture: a database component connected to the test
// run's private database, the tables these tests read (made once per
// program), and small helpers to run statements and open queries through
// the query component itself.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"

namespace dorvane::test {

// The name the tests' database component goes by.
inline constexpr const char* kAlias = "dstest";

class DataSetTest : public ComponentTest {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs a statement that returns no rows; returns RowsAffected.
    int Exec(const std::string& sql);
    // A new closed query on the tests' database with this text.
    std::unique_ptr<TASAQuery> NewQuery(const std::string& sql);
    // The same, opened.
    std::unique_ptr<TASAQuery> OpenQuery(const std::string& sql);

    std::unique_ptr<TASADatabase> db_;
};

// Rows of the table "rows" (id 1 .. kRows).
inline constexpr int kRows = 40;

}  // namespace dorvane::test
