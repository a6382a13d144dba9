// The fixture of the tests that set the two packages side by side: a
// database component on the test database and the table these tests write.
// Each program (version 5 and version 4) checks the behaviour of its own
// package; where the packages differ, a test states both answers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ASADbTables.h"
#include "ComponentTestSupport.h"

namespace dorvane::test {

#ifdef DORVANE_VCL4
inline constexpr bool kVersion4 = true;
#else
inline constexpr bool kVersion4 = false;
#endif

// The alias the fixture's database component goes by.
inline constexpr const char* kVersionAlias = "vertest";

class VersionTest : public ComponentTest {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A database component with the test database's parameters, not connected.
    static std::unique_ptr<TASADatabase> NewDatabase(const std::string& alias);
    // Runs a statement that returns no rows.
    void Exec(const std::string& sql);

    std::unique_ptr<TASADatabase> db_;
};

}  // namespace dorvane::test
