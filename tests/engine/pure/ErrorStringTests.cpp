// The facade's GetErrorString: the buffer it is given receives the error
// message table's text of the code, whole and terminated, and the code comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SQLAnywhere.h"
#include "resources/ErrorMessages.h"
#include "vcl/BDE.h"

namespace dorvane {
namespace {

TEST(ErrorString, FillsTheBufferWithTheTextOfTheCode) {
    struct Case {
        DBIResult code;
        const char* text;
    };
    const Case cases[] = {
        {0x2202, "At end of table."},
        {0x2810, "A user transaction is already in progress."},
        {0x2A0B, "Table is read only."},
        {0x3306, "Update aborted."},
        {0x1234, ""},  // no row in the table
    };
    TSQLAnywhere engine;
    for (const Case& c : cases) {
        vcl::DBIMSG text;
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(engine.GetErrorString(c.code, text), c.code);
        EXPECT_STREQ(text, c.text) << std::hex << c.code;
    }
    // Every row fits the buffer whole.
    for (const ErrorMessageRow& row : ErrorMessageRows()) {
        vcl::DBIMSG text;
        std::memset(text, 'x', sizeof text);
        engine.GetErrorString(row.code, text);
        EXPECT_STREQ(text, row.text);
    }
    EXPECT_EQ(engine.GetErrorString(0x2202, nullptr), 0x2202);
}

}  // namespace
}  // namespace dorvane
