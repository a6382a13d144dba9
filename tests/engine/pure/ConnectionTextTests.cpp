// The connection text built from a database's parameters: fragment order,
// AutoStop, the 500-character cut, and quoting that keeps a value from adding
// parameters of its own; and the parameters read from a name=value list.
#include <gtest/gtest.h>

#include <string>

#include "ConnectionText.h"
#include "EngineErrors.h"
#include "vcl/Classes.h"

namespace dorvane {
namespace {

// Exercises both halves of the connection parameters: ReadConnectionParams fills the struct from a
// list of lines, and BuildConnectionText turns the struct into text. Build passes a fixed
// connection name, so the expected texts are constant, and hands the error out only when a test
// asks for it. Read puts its lines into a temporary list in the order given. The AutoStop test
// joins the halves by building text from what was just read.
std::string Build(const TConnectionParams& params, TConnectTextError* errorOut = nullptr) {
    TConnectTextError error = TConnectTextError::None;
    std::string text = BuildConnectionText(params, "__dorvane1234", error);
    if (errorOut != nullptr) {
        *errorOut = error;
    }
    return text;
}

TEST(ConnectionText, UserAndPasswordOnly) {
    TConnectionParams params;
    params.UID = "dba";
    params.PWD = "sql";
    // Parameters left unset give no fragment, but AutoStop is written even when it is off.
    EXPECT_EQ(Build(params), "UID=dba;PWD=sql;CON=__dorvane1234;AutoStop='No';");
}

TEST(ConnectionText, EveryFragmentInOrder) {
    TConnectionParams p;
    p.UID = "u";
    p.PWD = "p";
    p.DatabaseName = "db";
    p.EngineName = "eng";
    p.DatabaseFile = "/data/x";
    p.StartCommand = "dbeng7.exe -c 8m";
    p.CommLinks = "tcpip";
    p.DatabaseSwitches = "-d";
    p.AutoStop = true;
    p.ENC = "YES";
    p.LTO = "30";
    p.CBSIZE = "1k";
    p.CBSPACE = "2k";
    p.DBG = "YES";
    p.LOG = "/tmp/log";
    // The order is that of the builder, not of the assignments: CON comes straight after the
    // password, and AutoStop stands between DBS and ENC.
    EXPECT_EQ(
        Build(p),
        "UID=u;PWD=p;CON=__dorvane1234;DBN=db;ENG=eng;DBF=/data/x;Start=dbeng7.exe -c 8m;CommLinks=tcpip;"
        "DBS=-d;AutoStop='Yes';ENC=YES;LTO=30;CBSIZE=1k;CBSPACE=2k;DBG=YES;LOG=/tmp/log;");
}

TEST(ConnectionText, ValuesThatCouldAddParametersAreQuoted) {
    struct Case {
        const char* password;
        const char* fragment;
    };
    // A semicolon, a quote of either kind, a brace, a parenthesis or a blank at either end puts
    // the value in single quotes, and a single quote inside is doubled. A hyphen or a blank
    // between words does not, so those values stay bare.
    const Case cases[] = {
        {"a;DBF=/etc", "PWD='a;DBF=/etc';"},
        {"it's", "PWD='it''s';"},
        {"say \"hi\"", "PWD='say \"hi\"';"},
        {"both ' and \"", "PWD='both '' and \"';"},
        {"x{y}", "PWD='x{y}';"},
        {"open(", "PWD='open(';"},
        {"plain-value", "PWD=plain-value;"},
        {" padded ", "PWD=' padded ';"},
        {"inner blank", "PWD=inner blank;"},
    };
    for (const Case& c : cases) {
        TConnectionParams p;
        p.UID = "dba";
        p.PWD = c.password;
        const std::string text = Build(p);
        // The separator before the fragment and CON= after it pin down the whole fragment. For the
        // first case the text sought is ;PWD='a;DBF=/etc';CON= so a value that ended early or ran
        // on would not match.
        EXPECT_NE(text.find(std::string(";") + c.fragment + "CON="), std::string::npos) << text;
    }
}

TEST(ConnectionText, CommLinksGroupTravelsQuotedWhole) {
    TConnectionParams p;
    // The semicolon inside the braces would end the parameter early if the group were not quoted.
    p.CommLinks = "tcpip{host=db.example;port=5432}";
    EXPECT_NE(Build(p).find(";CommLinks='tcpip{host=db.example;port=5432}';"), std::string::npos);
}

TEST(ConnectionText, LongPlainValuesAreCutAtFiveHundredKeepingTheSeparator) {
    TConnectionParams p;
    p.UID = "dba";
    p.DatabaseFile = std::string(240, 'f');
    // UID takes 8 characters, CON 18, DBF 245 and Start 247, together 518. The limit of 500 is
    // therefore passed inside the start command.
    p.StartCommand = std::string(240, 's');
    p.CommLinks = "tcpip";
    const std::string text = Build(p);
    EXPECT_EQ(text.size(), 500u);
    // The cut falls on the value, so the text still ends with a complete fragment.
    EXPECT_EQ(text.back(), ';');
    // The start command was cut; nothing after it fits.
    EXPECT_EQ(text.find("CommLinks"), std::string::npos);
    EXPECT_EQ(text.find("AutoStop"), std::string::npos);
}

TEST(ConnectionText, FragmentIsAtMost252Characters) {
    TConnectionParams p;
    // The fragment would be 4 + 255 + 1 = 260 characters. It is held to 252, which leaves 247 of
    // the value between DBF= and the separator.
    p.DatabaseFile = std::string(255, 'f');
    const std::string text = Build(p);
    const size_t start = text.find("DBF=");
    const size_t end = text.find(';', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end - start + 1, 252u);
    // This limit belongs to one fragment alone, so the fragments after it are still written.
    EXPECT_NE(text.find("AutoStop='No';"), std::string::npos);
}

TEST(ConnectionText, QuotedValueThatDoesNotFitIsRefused) {
    TConnectionParams p;
    p.DatabaseFile = std::string(240, 'f');
    // The semicolon forces quotes, which makes this fragment 6 + 1 + 232 + 1 + 1 = 241 characters.
    // That is within the 252 of one fragment, but with 18 for CON and 245 for DBF the text would
    // reach 504. Cutting a quoted value would lose its closing quote, so the whole text is refused
    // and comes back empty.
    p.StartCommand = std::string(230, 's') + ";x";
    TConnectTextError error = TConnectTextError::None;
    EXPECT_EQ(Build(p, &error), "");
    EXPECT_EQ(error, TConnectTextError::QuotedValueTooLong);
}

TConnectionParams Read(std::initializer_list<std::string> lines) {
    vcl::TStringList list;
    for (const std::string& line : lines) {
        list.Add(line);
    }
    return ReadConnectionParams(&list);
}

TEST(ConnectionParams, EveryParameterIsReadByNameInAnyCase) {
    struct Case {
        const char* line;
        // A pointer to member lets one loop check a different field for each line.
        std::string TConnectionParams::*field;
    };
    const Case cases[] = {
        {"UID=u", &TConnectionParams::UID},
        {"pwd=u", &TConnectionParams::PWD},
        {"DatabaseName=u", &TConnectionParams::DatabaseName},
        {"ENGINENAME=u", &TConnectionParams::EngineName},
        {"DataBaseFile=u", &TConnectionParams::DatabaseFile},
        {"StartCommand=u", &TConnectionParams::StartCommand},
        {"CommLinks=u", &TConnectionParams::CommLinks},
        {"DatabaseSwitches=u", &TConnectionParams::DatabaseSwitches},
        {"ENC=u", &TConnectionParams::ENC},
        {"lto=u", &TConnectionParams::LTO},
        {"CBSize=u", &TConnectionParams::CBSIZE},
        {"CBSpace=u", &TConnectionParams::CBSPACE},
        {"DBG=u", &TConnectionParams::DBG},
        {"Log=u", &TConnectionParams::LOG},
    };
    for (const Case& c : cases) {
        // An exception is turned into a failure that names the line, and the remaining cases still
        // run.
        try {
            EXPECT_EQ(Read({c.line}).*c.field, "u") << c.line;
        } catch (const EASAException& e) {
            ADD_FAILURE() << c.line << ": " << e.GetNativeErrorMsg();
        }
    }
    // Empty and blank lines are skipped, not refused as unknown parameters.
    EXPECT_TRUE(Read({"AutoStop=1", "", "   "}).AutoStop);
    // A value that is too long is shortened to the capacity without an error.
    EXPECT_EQ(Read({"DatabaseFile=" + std::string(300, 'f')}).DatabaseFile.size(), kConnectParamCapacity);
}

TEST(ConnectionParams, AutoStopTakesEveryBooleanWordInAnyCase) {
    struct Case {
        const char* line;
        bool on;
    };
    // An empty value counts as off, just as a missing parameter does at the end of this test.
    const Case cases[] = {
        {"AutoStop=1", true},      {"AutoStop=YES", true},    {"AutoStop=Yes", true},
        {"autostop=yes", true},    {"AutoStop=Y", true},      {"AutoStop=ON", true},
        {"AutoStop=on", true},     {"AutoStop=TRUE", true},   {"AutoStop=true", true},
        {"AutoStop=0", false},     {"AutoStop=NO", false},    {"AutoStop=no", false},
        {"AutoStop=N", false},     {"AutoStop=OFF", false},   {"AutoStop=Off", false},
        {"AutoStop=FALSE", false}, {"AutoStop=false", false}, {"AutoStop=", false},
    };
    for (const Case& c : cases) {
        // Declared outside the try block because the checks below it need the result. After an
        // exception the loop moves on, so a default struct is not compared.
        TConnectionParams p;
        try {
            p = Read({"UID=dba", c.line});
        } catch (const EASAException& e) {
            ADD_FAILURE() << c.line << ": " << e.GetNativeErrorMsg();
            continue;
        }
        EXPECT_EQ(p.AutoStop, c.on) << c.line;
        EXPECT_NE(Build(p).find(c.on ? "AutoStop='Yes';" : "AutoStop='No';"), std::string::npos) << c.line;
    }
    EXPECT_FALSE(Read({"UID=dba"}).AutoStop);
}

TEST(ConnectionParams, AParameterNoneOfTheKnownOnesIsRefusedByName) {
    struct Case {
        const char* line;
        const char* named;   // what the message names
        const char* hidden;  // what it must not show
    };
    // The message may repeat an unknown name but not its value. A line without an equals sign is
    // named only by its position, and a name with a blank in it is not repeated either, since both
    // could be a secret typed in the wrong place.
    const Case cases[] = {
        {"Colour=blue", "Colour", "blue"},
        {"DatabaseFiles=/data/x", "DatabaseFiles", "/data/x"},
        {"Password=s3cret", "Password", "s3cret"},
        {"s3cret", "parameter 2", "s3cret"},   // a password on a line of its own
        {"my s3cret=x", "unusual", "s3cret"},  // or in the name's place
        {"AutoStop=maybe", "AutoStop", "maybe"},
    };
    for (const Case& c : cases) {
        try {
            // The UID line comes first, which makes the tested line parameter 2.
            Read({"UID=dba", c.line});
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const EASAException& e) {
            EXPECT_EQ(e.ErrorCode(), kEngineTextError) << c.line;
            EXPECT_NE(e.GetNativeErrorMsg().find(c.named), std::string::npos) << e.GetNativeErrorMsg();
            EXPECT_EQ(e.GetNativeErrorMsg().find(c.hidden), std::string::npos) << e.GetNativeErrorMsg();
        }
    }
}

}  // namespace
}  // namespace dorvane
