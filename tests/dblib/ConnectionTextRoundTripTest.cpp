// The client library's connection string written back as text: whatever a
// value holds, CommLinks included, the text reads back as the same
// parameters and no value adds one of its own.
#include <gtest/gtest.h>

#include <string>

#include "ConnectionString.h"

namespace dorvane::dblib {
namespace {

TEST(ConnectionTextRoundTripTest, NoValueAddsAParameterWhenWrittenBack) {
    const std::string values[] = {
        "tcpip{host=h;port=5432}",  // a group keeps its plain form
        "tcpip;PWD=stolen",         // read from a quoted value: ';' outside a group
        "tcpip{host=h};DBN=other", "tcpip{host=h", "shmem,tcpip(host=h)'x", " tcpip",
    };
    for (const std::string& links : values) {
        for (const char* key : {"CommLinks", "PWD", "DBF"}) {
            ConnectionString cs;
            cs.Set("UID", "dba");
            cs.Set(key, links);
            const std::string text = cs.ToString();
            const ConnectionString back = ConnectionString::Parse(text);
            EXPECT_EQ(back.Params().size(), 2u) << text;
            EXPECT_EQ(back.Get(key), links) << text;
            EXPECT_FALSE(back.Has("DBN")) << text;
        }
    }
    ConnectionString plain;
    plain.Set("CommLinks", "tcpip{host=h;port=5432}");
    EXPECT_EQ(plain.ToString(), "LINKS=tcpip{host=h;port=5432};");
}

}  // namespace
}  // namespace dorvane::dblib
