// Names that the engine writes into SQL of its own: which are taken, and how
// texts and identifiers are quoted.
#include <gtest/gtest.h>

#include "SqlNames.h"

namespace dorvane {
namespace {

TEST(SqlNames, ObjectNamesTakenAndRefused) {
    struct Case {
        const char* name;
        bool safe;
    };
    // A name has at most two parts, and neither may be empty, not even as a pair of quotes. Inside
    // quotes, blanks and doubled quotes are accepted; outside them, a blank, a semicolon or a
    // leading digit refuses the name. Bytes beyond ASCII, as in kunde_ä, are accepted.
    const Case cases[] = {
        {"customer", true},
        {"dba.customer", true},
        {"\"Order Lines\"", true},
        {"\"Sales\".\"Order \"\"Q\"\"\"", true},
        {"owner.\"Name\"", true},
        {"_t1$#@", true},
        {"kunde_ä", true},
        {"", false},
        {"a.b.c", false},
        {"t; drop table x", false},
        {"t where 1=1", false},
        {"\"unterminated", false},
        {"\"\"", false},
        {"1table", false},
        {"t--", false},
        {"a.", false},
        {".a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeObjectName(c.name), c.safe) << c.name;
    }
}

TEST(SqlNames, QuotingDoublesInnerQuotes) {
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    // Here only the inner quotes are doubled; the surrounding pair is left to the caller, unlike
    // QuoteIdentifier.
    EXPECT_EQ(DoubleSingleQuotes("select * from t where a = 'x'"), "select * from t where a = ''x''");
}

TEST(SqlNames, FoldingLowersAsciiLettersOnly) {
    // The last two bytes are one UTF-8 letter and must come through unchanged.
    EXPECT_EQ(AsciiLower("SeLeCt INTO_1 \xC3\x84"), "select into_1 \xC3\x84");
    EXPECT_TRUE(IsWordByte('a'));
    EXPECT_TRUE(IsWordByte('Z'));
    EXPECT_TRUE(IsWordByte('7'));
    EXPECT_TRUE(IsWordByte('_'));
    EXPECT_FALSE(IsWordByte(' '));
    EXPECT_FALSE(IsWordByte('('));
}

}  // namespace
}  // namespace dorvane
