// The connection-string parser and builder: keys without regard to case,
// quoted values and groups, and refusal of anything malformed or unknown.
#include <gtest/gtest.h>

#include "ConnectionString.h"
#include "DbError.h"

namespace dorvane::dblib {
namespace {

TEST(ConnectionStringTest, ParsesKeysValuesQuotesAndGroups) {
    const ConnectionString cs = ConnectionString::Parse(
        "uid=dba;Password='a;b''c';DatabaseName=\"my db\";CommLinks=tcpip{host=h1;port=6000};"
        "AutoStop='Yes';  Start = dbeng7.exe -c 8m ;DBS=(x;y);");
    EXPECT_EQ(cs.Get("UID"), "dba");
    EXPECT_EQ(cs.Get("PWD"), "a;b'c");
    EXPECT_EQ(cs.Get("DBN"), "my db");
    EXPECT_EQ(cs.Get("LINKS"), "tcpip{host=h1;port=6000}");
    EXPECT_EQ(cs.Get("astop"), "Yes");
    EXPECT_EQ(cs.Get("START"), "dbeng7.exe -c 8m");
    EXPECT_EQ(cs.Get("DBS"), "(x;y)");
    const std::optional<CommLink> link = ParseCommLinks(cs.Get("LINKS"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->host, "h1");
    EXPECT_EQ(link->port, "6000");
    EXPECT_FALSE(ParseCommLinks("shmem"));
}

TEST(ConnectionStringTest, RefusesMalformedTextWithoutShowingValues) {
    const char* bad[] = {
        "UID=dba;PWD",                 // no '='
        "=x",                          // empty key
        "UID=dba;Colour=red",          // unknown key
        "UID=dba;uid=other",           // repeated key
        "PWD='unclosed",               // unclosed quote
        "PWD='a'b",                    // text after the quoted value
        "CommLinks=tcpip{host=h",      // unclosed group
        "CommLinks=tcpip}",            // unbalanced group
        "secret-password-typed-here",  // no key at all
    };
    for (const char* text : bad) {
        try {
            ConnectionString::Parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const DbError& e) {
            EXPECT_EQ(e.Code(), kErrParse) << text;
            EXPECT_EQ(e.Message().find("secret"), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("unclosed'"), std::string::npos);
        }
    }
}

TEST(ConnectionStringTest, QuotedValuesCannotAddParameters) {
    const std::string hostile[] = {"x;DBF=/etc", "it's", "a\"b;ENG=e", "{x;y}", "(p;q)", " lead"};
    for (const std::string& pwd : hostile) {
        ConnectionString cs;
        cs.Set("UID", "dba");
        cs.Set("PWD", pwd);
        const ConnectionString back = ConnectionString::Parse(cs.ToString());
        EXPECT_EQ(back.Get("PWD"), pwd);
        EXPECT_EQ(back.Params().size(), 2u) << cs.ToString();
    }
    EXPECT_EQ(QuoteConnectionValue("plain"), "plain");
}

}  // namespace
}  // namespace dorvane::dblib
