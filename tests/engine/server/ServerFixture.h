// A facade connected to the test run's private database through the real
// client library, and helpers to read records through it. Each test program
// (one per class-library version) works on tables of its own, so both may run
// at the same time against the one database.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../pure/CursorProbe.h"
#include "ASAAccess.h"
#include "vcl/Classes.h"

namespace dorvane::test {

// A table name of this program: "eng5_<name>" or "eng4_<name>".
std::string T(const std::string& name);

// Adds the test database's connection parameters to params.
void AddTestDatabaseParams(vcl::TStringList& params);

class ServerTest : public ::testing::Test {
  protected:
    // Binds the 7.x client library and creates the tables once per program.
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens a database through the facade with the test database's parameters.
    hDBIDb OpenDatabase();
    // Runs a statement without a result; fails the test on an error.
    void Exec(const std::string& sql);
    // Allocates, prepares and opens a query; the statement comes back too.
    hDBICur OpenQuery(const std::string& sql, hDBIStmt& stmt);
    hDBICur OpenQuery(const std::string& sql);
    // Frees the query made by OpenQuery (cursor and statement).
    void CloseQuery(hDBICur cursor, hDBIStmt stmt);
    // A blank work record of the cursor's size.
    std::vector<uint8_t> NewRecord(hDBICur cursor);
    int32_t Int(hDBICur cursor, std::vector<uint8_t>& record, uint16_t field);
    std::string Text(hDBICur cursor, std::vector<uint8_t>& record, uint16_t field);
    bool Blank(hDBICur cursor, std::vector<uint8_t>& record, uint16_t field);
    // The bookmark of the cursor's position: its record number.
    int32_t BookmarkOf(hDBICur cursor);
    // The number of rows in the table, read through a query.
    int32_t RowCount(const std::string& table);
    static TNativeDataSet* Engine(hDBICur cursor) { return static_cast<TNativeDataSet*>(cursor); }

    TSQLAnywhere engine_;
    hDBIDb db_ = nullptr;
    std::vector<hDBIStmt> statements_;
};

}  // namespace dorvane::test
