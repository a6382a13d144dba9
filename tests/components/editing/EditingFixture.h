// The editing tests' fixture: a database component on the test run's private
// database, a second one that stands for another user (its own connection),
// and a fresh table of rows for every test, with a trigger-maintained column.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"

namespace dorvane::test {

inline constexpr const char* kEditAlias = "edtest";
inline constexpr const char* kOtherAlias = "edother";

class EditingTest : public ComponentTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement on this database (other: the other user's); returns
    // the rows it changed.
    int Exec(const std::string& sql, bool other = false);
    // The first column of the first row of a query, as text ("<null>").
    std::string Scalar(const std::string& sql);
    std::unique_ptr<TASAQuery> NewQuery(const std::string& sql, const char* alias = kEditAlias);
    std::unique_ptr<TASAQuery> OpenQuery(const std::string& sql, const char* alias = kEditAlias);
    // "id:label;..." of the table in key order.
    std::string Rows();

    // The table of the test: id (key), label, amount, shout (the trigger's
    // upper-case label), notes (text), data (bytea); rows 1..5.
    std::string table_;
    std::string other_;
    std::unique_ptr<TASADatabase> db_;
    std::unique_ptr<TASADatabase> otherDb_;
};

}  // namespace dorvane::test
