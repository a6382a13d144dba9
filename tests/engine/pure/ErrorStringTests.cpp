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
        {vcl::DBIERR_EOF, "At end of table."},
        {vcl::DBIERR_ACTIVETRAN, "A user transaction is already in progress."},
        {vcl::DBIERR_TABLEREADONLY, "Table is read only."},
        {vcl::DBIERR_UPDATEABORT, "Update aborted."},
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
    EXPECT_EQ(engine.GetErrorString(vcl::DBIERR_EOF, nullptr), vcl::DBIERR_EOF);
}

}  // namespace
}  // namespace dorvane
