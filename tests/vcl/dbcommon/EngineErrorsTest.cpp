// EDBEngineError and DbiError: entries, categories, installed texts.
#include <gtest/gtest.h>

#include "vcl/DBEngine.h"

namespace {

using namespace vcl;

// Checks how an engine error code becomes an exception with a list of entries, and how a
// replaceable text function feeds its message. A code splits into two bytes: $2742 has category
// $27 and subcode $42. The text function is shared state, so the second test has to put it back.
TEST(EngineErrors, DbiErrorRaisesWithTheCodeItsGroupAndNumber) {
    try {
        DbiError(DBIERR_NOSUCHFILTER);
        ADD_FAILURE() << "no error";
    } catch (const EDBEngineError& e) {
        ASSERT_EQ(e.ErrorCount(), 1);
        EXPECT_EQ(e.Errors(0).ErrorCode(), 0x2742);
        EXPECT_EQ(e.Errors(0).Category(), 0x27);
        EXPECT_EQ(e.Errors(0).SubCode(), 0x42);
        EXPECT_EQ(e.Errors(0).NativeError(), 0);
        EXPECT_EQ(e.Message(), "BDE error $2742");
        EXPECT_THROW(e.Errors(1), EListError);
    }
}

TEST(EngineErrors, InstalledTextsAndFurtherEntries) {
    SetDbiErrorTextFunc(
        [](DBIResult code) { return code == DBIERR_EOF ? std::string("At end of table.") : ""; });
    EDBEngineError error(DBIERR_EOF);
    EXPECT_EQ(error.Message(), "At end of table.");
    // A further entry keeps its own native number and adds its text to the message on a new line.
    error.AddError(TDBError(DBIERR_UNKNOWNSQL, -131, "Syntax error near 'x'"));
    EXPECT_EQ(error.ErrorCount(), 2);
    EXPECT_EQ(error.Errors(1).NativeError(), -131);
    EXPECT_EQ(error.Message(), "At end of table.\r\nSyntax error near 'x'");
    EXPECT_EQ(DbiErrorText(DBIERR_KEYVIOL), "BDE error $2601");  // no installed text for it
    // Removes the function so that later errors get the default text again; the next check proves
    // it with a newly built error.
    SetDbiErrorTextFunc(nullptr);
    EXPECT_EQ(EDBEngineError(DBIERR_EOF).Message(), "BDE error $2202");
    // An EDBEngineError is a database error to every catcher.
    EXPECT_THROW(DbiError(DBIERR_EOF), EDatabaseError);
}

}  // namespace
