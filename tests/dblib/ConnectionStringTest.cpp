// The connection-string parser and builder: keys without regard to case,
// quoted values and groups, and refusal of anything malformed or unknown.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "ConnectionString.h"
#include "DbError.h"

namespace dorvane::dblib {
namespace {

// Each value is read back by a short key name whatever name the text used, and Get takes its own
// key in any case too: astop finds what AutoStop set.
TEST(ConnectionStringTest, ParsesKeysValuesQuotesAndGroups) {
    // A doubled quote inside single quotes stands for one, so 'a;b''c' gives a;b'c and its ';'
    // separates nothing. An unquoted value loses its outer spaces but keeps the inner ones, as
    // Start shows.
    const ConnectionString cs = ConnectionString::Parse(
        "uid=dba;Password='a;b''c';DatabaseName=\"my db\";CommLinks=tcpip{host=h1;port=6000};"
        "AutoStop='Yes';  Start = dbeng7.exe -c 8m ;DBS=(x;y);");
    EXPECT_EQ(cs.Get("UID"), "dba");
    EXPECT_EQ(cs.Get("PWD"), "a;b'c");
    EXPECT_EQ(cs.Get("DBN"), "my db");
    // The group comes back whole, braces included; ParseCommLinks is what takes it apart below.
    EXPECT_EQ(cs.Get("LINKS"), "tcpip{host=h1;port=6000}");
    EXPECT_EQ(cs.Get("astop"), "Yes");
    EXPECT_EQ(cs.Get("START"), "dbeng7.exe -c 8m");
    EXPECT_EQ(cs.Get("DBS"), "(x;y)");
    const std::optional<CommLink> link = ParseCommLinks(cs.Get("LINKS"));
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(link);
    EXPECT_EQ(link->host, "h1");
    EXPECT_EQ(link->port, "6000");
    EXPECT_FALSE(ParseCommLinks("shmem"));
}

// A text that parses reaches ADD_FAILURE, which records the failure and lets the loop try the
// remaining texts.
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
            // Guards the last text above: with no '=' it may be a password typed in the wrong
            // place, so the message must not echo it as if it were a key.
            EXPECT_EQ(e.Message().find("secret"), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("unclosed'"), std::string::npos);
        }
    }
}

// Parse decides whether a word is allowed and IsYes what it means, so both are run for each
// pairing of key name and word.
TEST(ConnectionStringTest, BooleanKeysTakeEveryBooleanWordAndNothingElse) {
    struct Word {
        const char* text;
        bool yes;
    };
    // The last two words carry quotes: the check has to look at the value after unquoting.
    const Word words[] = {{"YES", true},    {"yes", true},  {"Yes", true},   {"y", true},    {"ON", true},
                          {"on", true},     {"TRUE", true}, {"True", true},  {"1", true},    {"NO", false},
                          {"no", false},    {"N", false},   {"OFF", false},  {"Off", false}, {"FALSE", false},
                          {"false", false}, {"0", false},   {"'Yes'", true}, {"'No'", false}};
    for (const char* key : {"AutoStop", "ASTOP", "AutoStart", "astart", "Debug", "DBG"}) {
        for (const Word& w : words) {
            const std::string text = std::string(key) + "=" + w.text;
            try {
                const ConnectionString cs = ConnectionString::Parse(text);
                EXPECT_EQ(IsYes(cs.Get(key)), w.yes) << text;
            } catch (const DbError& e) {
                ADD_FAILURE() << text << ": " << e.Message();
            }
        }
        // The whole value must be a boolean word: "yes please" begins with one and is still
        // refused.
        for (const char* bad : {"maybe", "2", "", "yes please"}) {
            const std::string text = std::string(key) + "=" + bad;
            try {
                ConnectionString::Parse(text);
                ADD_FAILURE() << "accepted: " << text;
            } catch (const DbError& e) {
                EXPECT_EQ(e.Code(), kErrParse) << text;
                // The search minds case, so the message must spell the key as the text did:
                // astart, not ASTART.
                EXPECT_NE(e.Message().find(key), std::string::npos) << e.Message();
            }
        }
    }
    // Encryption reads the same words; OFF, FALSE and 0 ask for none, like NO.
    for (const Word& w : words)
        EXPECT_EQ(ConnectionString::Parse(std::string("ENC=") + w.text).Get("ENC"), w.yes ? "YES" : "NO")
            << w.text;
    // NONE is no boolean word, yet Encryption takes it and keeps it as written, while NO, OFF and
    // 0 all read back as NO.
    EXPECT_EQ(ConnectionString::Parse("Encryption=NONE").Get("ENC"), "NONE");
}

// Each row is tried four ways, short and long name, each as listed and in lower case, and is read
// back by the short name.
TEST(ConnectionStringTest, EveryKeyIsKnownByItsShortAndLongName) {
    struct Key {
        const char* shortName;
        const char* longName;
        const char* value;
    };
    // ENG has two rows because two long names lead to it. A boolean key needs a boolean word as
    // its value here, or Parse would refuse the text for the value and not the name.
    const Key keys[] = {
        {"UID", "Userid", "dba"},
        {"PWD", "Password", "x"},
        {"DBN", "DatabaseName", "d"},
        {"ENG", "EngineName", "e"},
        {"ENG", "ServerName", "e"},
        {"CON", "ConnectionName", "c"},
        {"DBF", "DatabaseFile", "/d"},
        {"START", "StartLine", "dbeng7.exe"},
        {"ASTOP", "AutoStop", "YES"},
        {"ASTART", "AutoStart", "NO"},
        {"LINKS", "CommLinks", "tcpip"},
        {"ENC", "Encryption", "YES"},
        {"LTO", "LivenessTimeout", "120"},
        {"CBSIZE", "CommBufferSize", "1024"},
        {"CBSPACE", "CommBufferSpace", "10"},
        {"DBG", "Debug", "YES"},
        {"LOG", "LogFile", "/tmp/t.log"},
        {"DBS", "DatabaseSwitches", "-c work_mem=8MB"},
    };
    for (const Key& k : keys) {
        for (const std::string& name : {std::string(k.shortName), std::string(k.longName)}) {
            std::string lower = name;
            // tolower is undefined for a negative char, hence the step through unsigned char.
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (const std::string& spelled : {name, lower}) {
                const std::string text = spelled + "=" + k.value;
                try {
                    EXPECT_EQ(ConnectionString::Parse(text).Get(k.shortName), k.value) << text;
                } catch (const DbError& e) {
                    ADD_FAILURE() << text << ": " << e.Message();
                }
            }
        }
    }
    // An unknown key is named in the message.
    try {
        ConnectionString::Parse("UID=dba;Colour=blue");
        ADD_FAILURE() << "accepted an unknown key";
    } catch (const DbError& e) {
        EXPECT_NE(e.Message().find("unknown key Colour"), std::string::npos) << e.Message();
        EXPECT_EQ(e.Message().find("blue"), std::string::npos) << e.Message();
    }
}

// Each password goes through Set, ToString and Parse. Written bare, "x;DBF=/etc" would come back
// as PWD=x and a third parameter DBF.
TEST(ConnectionStringTest, QuotedValuesCannotAddParameters) {
    // The last value tests the spaces: unquoted, its leading one would be trimmed on the way back.
    const std::string hostile[] = {"x;DBF=/etc", "it's", "a\"b;ENG=e", "{x;y}", "(p;q)", " lead"};
    for (const std::string& pwd : hostile) {
        ConnectionString cs;
        cs.Set("UID", "dba");
        cs.Set("PWD", pwd);
        const ConnectionString back = ConnectionString::Parse(cs.ToString());
        EXPECT_EQ(back.Get("PWD"), pwd);
        // UID and PWD, and nothing that the password's text brought in.
        EXPECT_EQ(back.Params().size(), 2u) << cs.ToString();
    }
    EXPECT_EQ(QuoteConnectionValue("plain"), "plain");
}

}  // namespace
}  // namespace dorvane::dblib
