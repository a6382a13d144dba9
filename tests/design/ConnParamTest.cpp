// The connection parameters dialog as a user drives it: what it shows of a database
// component, how a start line is read into the protocol boxes and rebuilt from them,
// the version's local engine, the Params keys written only when they differ from the
// form's defaults, that OK writes only what the user changed and puts the component
// back when a write fails, that another client library is refused under live
// connections, and that Cancel leaves the component as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ConnFrm.h"
#include "DesignSupport.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormDriver.h"
#include "vcl/Spin.h"

namespace dorvane::test {
namespace {

using namespace vcl;

// Scripts the connection dialog and compares its controls, and the component behind it, with what
// each step should leave. Run queues a script, then EditDatabase opens the form and the script
// plays the user; it has to finish with OK, Cancel or Escape, which decides the answer. Controls
// are read inside the script, while the component is checked after Run returns. The database is
// fresh for each test but shared by the cases of a loop, so those cases set up again what they
// depend on. A second fixture repeats the exchange with databases that are really connected.
class ConnParamTest : public ::testing::Test {
  protected:
    void SetUp() override { UseBuildLibraries(); }

    // Opens the dialog on the database with a script; returns EditDatabase's answer.
    bool Run(const std::function<void(TFormDriver&)>& script) {
        // The script has to be queued before EditDatabase is called, because that call runs the
        // form modally and returns only when it has closed. The lambda holds its own copy of the
        // script. It answers mrNone, leaving the result to the button or key the script used.
        capture->QueueModal([script](TCustomForm& form) {
            TFormDriver user(form);
            script(user);
            return mrNone;
        });
        return EditDatabase(&database);
    }

    TScopedCapture capture;
    TASADatabase database{nullptr};
};

// Reads the edit box and not the component, so a test can follow the line as it is rebuilt, before
// OK writes anything.
std::string StartLine(TFormDriver& user) {
    return user.Find<TEdit>("StartEdit").Text();
}

bool Ticked(TFormDriver& user, const char* box) {
    return user.Find<TCheckBox>(box).Checked();
}

TEST_F(ConnParamTest, TheDialogShowsTheComponentsProperties) {
    database.SetUserName("dba");
    database.SetUserPassword("secret");
    database.SetASAVersion(vASA60);
    database.SetLoginPrompt(true);
    database.SetEngineName("eng1");
    database.SetDatabaseName("sales");
    database.SetDataBaseFile("/data/sales.db");
    // The box and the property are opposites: KeepConnection false shows as StopCB ticked.
    database.SetKeepConnection(false);
    database.Params()->SetValues("LTO", "300");
    database.Params()->SetValues("LOG", "/tmp/client.log");
    database.Params()->SetValues("DBG", "YES");
    Run([](TFormDriver& user) {
        EXPECT_EQ(user.Form().Caption(), "Connect to Adaptive Server Anywhere");
        EXPECT_EQ(user.Form().ActiveControl()->Name(), "UIDEdit");
        EXPECT_EQ(user.Find<TEdit>("UIDEdit").Text(), "dba");
        EXPECT_EQ(user.Find<TEdit>("PWDEdit").Text(), "secret");
        EXPECT_EQ(user.Find<TEdit>("PWDEdit").PasswordChar(), '*');
        // The radio index follows the version: 1 is vASA60 here, and later tests choose vASA70
        // with 2.
        EXPECT_EQ(user.Find<TRadioGroup>("VerASA").ItemIndex(), 1);
        EXPECT_TRUE(Ticked(user, "LoginCB"));
        EXPECT_EQ(user.Find<TEdit>("ENGEdit").Text(), "eng1");
        EXPECT_EQ(user.Find<TEdit>("DBNEdit").Text(), "sales");
        EXPECT_EQ(user.Find<TEdit>("DBFEdit").Text(), "/data/sales.db");
        EXPECT_TRUE(Ticked(user, "StopCB"));
        EXPECT_EQ(user.Find<TSpinEdit>("LTOEdit").Value(), 300);
        // No CBSize key was set, so the edit shows the default of 1024, while LTO above shows its
        // stored 300 instead of the default 120.
        EXPECT_EQ(user.Find<TSpinEdit>("BuffSizeEdit").Value(), 1024);
        EXPECT_TRUE(Ticked(user, "DBGCB"));
        EXPECT_TRUE(user.Find<TEdit>("DBGFEdit").Enabled());
        EXPECT_EQ(user.Find<TEdit>("DBGFEdit").Text(), "/tmp/client.log");
        EXPECT_FALSE(Ticked(user, "ENCCB"));
        user.Click("CancelBtn");
    });
}

TEST_F(ConnParamTest, AStartLineTicksTheProtocolsItNames) {
    // One start line and the state it should give the dialog. tcp, spx and bios are the expected
    // ticks; the two option strings are the text found between the braces after the link name,
    // empty when there is none.
    struct Case {
        TASAVersion version;
        std::string start;
        bool tcp, spx, bios;
        std::string tcpOptions, biosOptions;
    };
    // Links come in two forms, a list after -x and a list after CommLinks=, and names count in any
    // case. In the third line IPX ticks SPXCB, while NetBIOS{name=x} ticks BIOSCB and puts name=x
    // in BIOSEdit; TCPEdit stays empty and disabled.
    const Case cases[] = {
        {vASA50, "dbclient.exe -x tcpip{host=srv},netbios", true, false, true, "host=srv", ""},
        {vASA70, "CommLinks=tcpip{host=srv}", true, false, false, "host=srv", ""},
        {vASA60, "CommLinks=IPX,NetBIOS{name=x}", false, true, true, "", "name=x"},
        // A local engine ticks nothing, even when protocol names follow it.
        {vASA70, "dbeng7.exe -x tcpip", false, false, false, "", ""},
        {vASA50, "DBENG50.EXE", false, false, false, "", ""},
        // Unknown link names tick nothing.
        {vASA70, "CommLinks=shmem", false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // The version goes in before the start line, so the line under test is the last value
        // written and nothing set afterwards can alter it.
        database.SetASAVersion(c.version);
        database.SetStartCommand(c.start);
        Run([&](TFormDriver& user) {
            EXPECT_EQ(Ticked(user, "TCPCB"), c.tcp);
            EXPECT_EQ(Ticked(user, "SPXCB"), c.spx);
            EXPECT_EQ(Ticked(user, "BIOSCB"), c.bios);
            EXPECT_EQ(user.Find<TEdit>("TCPEdit").Text(), c.tcpOptions);
            EXPECT_EQ(user.Find<TEdit>("BIOSEdit").Text(), c.biosOptions);
            EXPECT_EQ(user.Find<TEdit>("TCPEdit").Enabled(), c.tcp);
            // The liveness timeout is open as soon as one protocol is ticked, whichever it is.
            EXPECT_EQ(user.Find<TSpinEdit>("LTOEdit").Enabled(), c.tcp || c.spx || c.bios);
            // Reading a line must not rebuild it: tcpip keeps its lower case here, though a
            // rebuilt line would say TCPIP.
            EXPECT_EQ(StartLine(user), c.start);
            user.Click("CancelBtn");
        });
    }
}

// The line is rebuilt when a protocol control loses the focus, not while it is edited. The script
// therefore moves the focus after each change and takes a snapshot; the seven snapshots are
// compared in order at the end.
TEST_F(ConnParamTest, TickingAndLeavingAProtocolBuildsTheStartLine) {
    database.SetASAVersion(vASA70);
    database.SetStartCommand("dbeng7.exe");
    std::vector<std::string> lines;
    const bool ok = Run([&](TFormDriver& user) {
        // The protocol controls are on page 2, which is brought to the front before they are
        // ticked or focused.
        user.Select("PageControl1", 2);
        user.Check("TCPCB", true);
        user.Focus("SPXCB");  // leaves the TCP/IP box
        lines.push_back(StartLine(user));
        user.Type("TCPEdit", "host=srv");
        user.Focus("SPXCB");
        lines.push_back(StartLine(user));
        user.Type("TCPEdit", "host=other;port=2639");
        user.Check("BIOSCB", true);  // leaves the TCP/IP edit on the way
        // BIOSCB is ticked but still has the focus. This snapshot has the new TCP/IP options and
        // no NETBIOS yet; the next one, taken after the box is left, has both.
        lines.push_back(StartLine(user));
        user.Focus("ENCCB");
        lines.push_back(StartLine(user));
        // Emptying the options drops the braces as well, so the link becomes plain TCPIP and not
        // TCPIP{}.
        user.Type("TCPEdit", "");
        user.Focus("ENCCB");
        lines.push_back(StartLine(user));
        // Unticking leaves the others; the last one goes back to the local engine.
        user.Check("TCPCB", false);
        user.Focus("ENCCB");
        lines.push_back(StartLine(user));
        user.Check("BIOSCB", false);
        // The timeout closes as soon as the last protocol is unticked, before the box is left and
        // the start line goes back to dbeng7.exe.
        EXPECT_TRUE(user.Find<TSpinEdit>("LTOEdit").Enabled() == false);
        user.Focus("ENCCB");
        lines.push_back(StartLine(user));
        user.Check("BIOSCB", true);
        user.Focus("ENCCB");
        user.Click("OkBtn");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"CommLinks=TCPIP", "CommLinks=TCPIP{host=srv}",
                                        "CommLinks=TCPIP{host=other;port=2639}",
                                        "CommLinks=TCPIP{host=other;port=2639},NETBIOS",
                                        "CommLinks=TCPIP,NETBIOS", "CommLinks=NETBIOS", "dbeng7.exe"}));
    // OK stores the last line built. Its list also appears in Params under the key CommLinks,
    // there without the prefix.
    EXPECT_EQ(database.StartCommand(), "CommLinks=NETBIOS");
    EXPECT_EQ(database.Params()->Values("CommLinks"), "NETBIOS");
}

// With vASA50 the links are an argument after -x. The comma in host=a,port=2 puts the whole list
// in double quotes, whereas a lone TCPIP{host=srv} stays unquoted in the next test. Ticking the
// box also turns the local dbeng50.exe into dbclient.exe.
TEST_F(ConnParamTest, OptionsWithBlanksOrCommasAreQuotedInTheLinkList) {
    database.SetASAVersion(vASA50);
    database.SetStartCommand("dbeng50.exe");
    Run([&](TFormDriver& user) {
        user.Select("PageControl1", 2);
        user.Check("TCPCB", true);
        user.Type("TCPEdit", "host=a,port=2");
        user.Focus("ENCCB");
        EXPECT_EQ(StartLine(user), "dbclient.exe -x \"TCPIP{host=a,port=2}\"");
        user.Click("CancelBtn");
    });
}

// Read options stay with their protocol when another protocol's box is left, so a
// start line rebuilt then still holds them.
TEST_F(ConnParamTest, OptionsReadFromTheStartLineSurviveLeavingAnotherProtocol) {
    database.SetASAVersion(vASA50);
    database.SetStartCommand("dbclient.exe -x tcpip{host=srv},netbios");
    Run([&](TFormDriver& user) {
        user.Select("PageControl1", 2);
        // Only the BIOS box is visited. Leaving it rebuilds the whole line from the controls,
        // hence TCPIP in capitals, and host=srv must still be there although nobody touched
        // TCPEdit.
        user.Check("BIOSCB", false);
        user.Focus("ENCCB");
        EXPECT_EQ(StartLine(user), "dbclient.exe -x TCPIP{host=srv}");
        user.Click("CancelBtn");
    });
}

// A local engine is replaced by the one of the chosen version, and its own options go with it:
// dbeng50.exe -c 8m becomes plain dbeng6.exe. A line that names a client and its links stays
// exactly as written.
TEST_F(ConnParamTest, ChoosingAnotherVersionReplacesALocalEngineOnly) {
    struct Case {
        std::string start;
        int chosen;
        std::string after;
    };
    const Case cases[] = {
        {"dbeng50.exe", 2, "dbeng7.exe"},
        {"dbeng50.exe -c 8m", 1, "dbeng6.exe"},
        {"dbclient.exe -x tcpip", 2, "dbclient.exe -x tcpip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        database.SetASAVersion(vASA50);
        database.SetStartCommand(c.start);
        Run([&](TFormDriver& user) {
            user.Select("VerASA", c.chosen);
            // The new engine shows at once; unlike the protocol boxes, the version needs no change
            // of focus.
            EXPECT_EQ(StartLine(user), c.after);
            user.Click("CancelBtn");
        });
    }
}

// The defaults are 120 for LTO, 1024 for CBSize and 10 for CBSpace. Typing the default removes the
// key; another number is written as text, after being held to the edit's range, so 99999 is stored
// as 16000.
TEST_F(ConnParamTest, ParamsKeysAreWrittenOnlyWhenTheyDifferFromTheDefaults) {
    struct Case {
        const char* what;
        std::function<void(TFormDriver&)> change;
        const char* key;
        std::string value;  // "" : the key is absent
    };
    const Case cases[] = {
        {"liveness 120", [](TFormDriver& u) { u.Type("LTOEdit", "120"); }, "LTO", ""},
        {"liveness 60", [](TFormDriver& u) { u.Type("LTOEdit", "60"); }, "LTO", "60"},
        {"buffer size 1024", [](TFormDriver& u) { u.Type("BuffSizeEdit", "1024"); }, "CBSize", ""},
        {"buffer size 4096", [](TFormDriver& u) { u.Type("BuffSizeEdit", "4096"); }, "CBSize", "4096"},
        // Kept within the spin edit's bounds.
        {"buffer size 99999", [](TFormDriver& u) { u.Type("BuffSizeEdit", "99999"); }, "CBSize", "16000"},
        {"buffer space 10", [](TFormDriver& u) { u.Type("BuffSpaceEdit", "10"); }, "CBSpace", ""},
        {"buffer space 20", [](TFormDriver& u) { u.Type("BuffSpaceEdit", "20"); }, "CBSpace", "20"},
        {"encryption", [](TFormDriver& u) { u.Check("ENCCB", true); }, "ENC", "YES"},
        {"no encryption", [](TFormDriver& u) { u.Check("ENCCB", false); }, "ENC", ""},
        {"debugging",
         [](TFormDriver& u) {
             u.Select("PageControl1", 3);
             u.Check("DBGCB", true);
             u.Type("DBGFEdit", "/tmp/dbg.log");
         },
         "LOG", "/tmp/dbg.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each key starts away from its default, so a key missing afterwards was removed by OK and
        // not merely absent all along. Typing 120 over 45 erases LTO, typing 60 stores 60. Setting
        // them again also undoes what the previous case wrote.
        database.Params()->SetValues("LTO", "45");
        database.Params()->SetValues("CBSize", "2048");
        database.Params()->SetValues("CBSpace", "12");
        database.Params()->SetValues("ENC", "YES");
        EXPECT_TRUE(Run([&](TFormDriver& user) {
            user.Select("PageControl1", 2);
            if (std::string(c.key) == "LTO") {
                user.Check("TCPCB", true);  // the liveness timeout is open only with a protocol
            }
            c.change(user);
            user.Click("OkBtn");
        }));
        // Values gives an empty string both for a missing key and for an empty value, so presence
        // is checked by IndexOfName as well.
        EXPECT_EQ(database.Params()->IndexOfName(c.key) >= 0, !c.value.empty());
        EXPECT_EQ(database.Params()->Values(c.key), c.value);
    }
}

// Letter case and surrounding blanks do not count, so " no " shows unticked. OK on an untouched
// box must leave the stored spelling alone: "on" is not turned into YES, nor is "0" removed.
TEST_F(ConnParamTest, AFlagShowsUntickedForTheWordsForFalseInAnyCase) {
    struct Case {
        const char* stored;
        bool ticked;
    };
    const Case cases[] = {
        {"no", false},    {"NO", false},    {"No", false}, {"off", false},  {"OFF", false},
        {"false", false}, {"False", false}, {"0", false},  {" no ", false}, {"yes", true},
        {"YES", true},    {"on", true},     {"1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        for (const char* key : {"ENC", "DBG"}) {
            SCOPED_TRACE(key);
            database.Params()->SetValues(key, c.stored);
            // Starts as the opposite of what is expected, so the check below fails if the script
            // never runs.
            bool shown = !c.ticked;
            EXPECT_TRUE(Run([&](TFormDriver& user) {
                shown = Ticked(user, std::string(key) == "ENC" ? "ENCCB" : "DBGCB");
                user.Click("OkBtn");
            }));
            EXPECT_EQ(shown, c.ticked);
            // Untouched, the value stays as it was written.
            EXPECT_EQ(database.Params()->Values(key), c.stored);
            // An empty value removes the key, so ENC is gone before DBG is tried, and both before
            // the next spelling.
            database.Params()->SetValues(key, "");
        }
    }
}

// Each case moves the box away from what the stored word shows. "off" shows unticked, so ticking
// it is a change and YES replaces the word; "1" shows ticked, so unticking removes the key.
TEST_F(ConnParamTest, TickingOrUntickingAFlagWritesYESOrRemovesIt) {
    struct Case {
        const char* stored;  // nullptr: absent
        bool tick;
        std::string written;
    };
    const Case cases[] = {
        {nullptr, true, "YES"}, {"no", true, "YES"}, {"off", true, "YES"},
        {"yes", false, ""},     {"1", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored == nullptr ? "absent" : c.stored);
        // Setting an empty value removes the key, which is how the absent case is made after
        // earlier cases have stored something.
        database.Params()->SetValues("ENC", c.stored == nullptr ? "" : c.stored);
        EXPECT_TRUE(Run([&](TFormDriver& user) {
            user.Select("PageControl1", 2);
            user.Check("ENCCB", c.tick);
            user.Click("OkBtn");
        }));
        EXPECT_EQ(database.Params()->Values("ENC"), c.written);
    }
}

// The component as a user left it: values the dialog would write otherwise (a
// default written out, a flag in lower case, a start line the version's setter
// would rewrite).
void HoldValuesTheDialogWouldRewrite(TASADatabase& database) {
    database.SetASAVersion(vASA60);
    database.SetUserName("dba");
    database.SetEngineName("eng1");
    database.SetDatabaseName("sales");
    database.SetStartCommand("CommLinks=tcpip{host=srv}");
    database.Params()->SetValues("LTO", "120");
    database.Params()->SetValues("CBSize", "1024");
    database.Params()->SetValues("ENC", "on");
    // LOG is held without DBG, so the dialog has a log file to show while the debugging box is
    // unticked. OK must not drop the file for that reason.
    database.Params()->SetValues("LOG", "/tmp/client.log");
}

// A change is judged by comparing values, not by whether a control was touched: typing x and then
// dba again leaves the user unwritten. Values that OK would store differently, such as LTO=120 or
// ENC=on, must survive a change made elsewhere.
TEST_F(ConnParamTest, OKWritesOnlyTheValuesTheUserChanged) {
    struct Case {
        const char* what;
        std::function<void(TFormDriver&)> change;
        std::vector<std::string> changedKeys;  // the Params keys that differ afterwards
    };
    const Case cases[] = {
        {"nothing", [](TFormDriver&) {}, {}},
        {"the user", [](TFormDriver& u) { u.Type("UIDEdit", "other"); }, {"UID"}},
        {"a value typed back as it was",
         [](TFormDriver& u) {
             u.Type("UIDEdit", "x");
             u.Type("UIDEdit", "dba");
         },
         {}},
        {"the liveness timeout",
         [](TFormDriver& u) {
             u.Select("PageControl1", 2);
             u.Type("LTOEdit", "60");
         },
         {"LTO"}},
        {"the engine",
         [](TFormDriver& u) {
             u.Select("PageControl1", 1);
             u.Type("ENGEdit", "eng2");
         },
         {"EngineName"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The user, the engine and other properties are kept in Params, so clearing it removes
        // what the previous case wrote before the starting values go in again.
        database.Params()->Clear();
        HoldValuesTheDialogWouldRewrite(database);
        vcl::TStringList before;
        before.Assign(database.Params());
        int changes = 0;
        // Counts notifications because comparing texts cannot reveal a key rewritten with the
        // value it already had. One changed key must give exactly one notification, and an OK
        // without changes none.
        dynamic_cast<TStringList*>(database.Params())->SetOnChange([&](TObject*) { ++changes; });
        EXPECT_TRUE(Run([&](TFormDriver& user) {
            c.change(user);
            user.Click("OkBtn");
        }));
        // The handler refers to the local counter, so it is taken off before that counter goes out
        // of scope.
        dynamic_cast<TStringList*>(database.Params())->SetOnChange(nullptr);
        EXPECT_EQ(changes, static_cast<int>(c.changedKeys.size()));
        std::vector<std::string> changed;
        // Walks the keys that existed before, so it finds changed and removed ones in their stored
        // order. A key that was added shows only in the notification count above.
        for (int i = 0; i < before.Count(); ++i) {
            const std::string key = before.Names(i);
            if (database.Params()->Values(key) != before.Values(key)) {
                changed.push_back(key);
            }
        }
        EXPECT_EQ(changed, c.changedKeys);
        EXPECT_EQ(database.ASAVersion(), vASA60);
        EXPECT_EQ(database.StartCommand(), "CommLinks=tcpip{host=srv}");
    }
}

// The values come from several pages, and all must return together. The error leaves through Run
// to the test, so the user of EditDatabase sees it and the component is not left half written.
TEST_F(ConnParamTest, AWriteThatFailsPutsTheComponentBackAsItWas) {
    // A second database holds the name the user types: that write raises, after
    // the user, the version, the engine and the start line were written.
    TASADatabase other(nullptr);
    other.SetDatabaseName("taken");
    database.SetDatabaseName("sales");
    database.SetUserName("dba");
    database.SetASAVersion(vASA50);
    database.SetStartCommand("dbeng50.exe");
    database.Params()->SetValues("LTO", "45");
    // The text of the whole list also covers keys the test does not name, so a stray key left by
    // the undo would show.
    const std::string params = database.Params()->Text();
    try {
        Run([](TFormDriver& user) {
            user.Type("UIDEdit", "other");
            user.Check("LoginCB", true);
            user.Select("VerASA", 2);
            user.Select("PageControl1", 1);
            user.Type("ENGEdit", "eng2");
            user.Type("DBNEdit", "taken");
            user.Check("StopCB", true);
            user.Click("OkBtn");
        });
        // Reached only when OK raised nothing; without it the test could pass with no write having
        // failed.
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("taken"), std::string::npos) << e.what();
    }
    EXPECT_EQ(database.DatabaseName(), "sales");
    EXPECT_EQ(database.UserName(), "dba");
    EXPECT_FALSE(database.LoginPrompt());
    EXPECT_EQ(database.ASAVersion(), vASA50);
    EXPECT_EQ(database.StartCommand(), "dbeng50.exe");
    // Ticking StopCB asked for KeepConnection false, so true here means the old value is in place.
    EXPECT_TRUE(database.KeepConnection());
    EXPECT_EQ(database.Params()->Text(), params);
}

// The values hold blanks and a semicolon on purpose, as these could split a text built from them.
// Each must come back whole from its own property.
TEST_F(ConnParamTest, OKWritesEveryPropertyAndTheStartLineNeverHoldsThePassword) {
    database.SetASAVersion(vASA50);
    EXPECT_TRUE(Run([](TFormDriver& user) {
        user.Type("UIDEdit", "dba");
        user.Type("PWDEdit", "pa ss;word");
        user.Select("VerASA", 2);
        user.Check("LoginCB", true);
        user.Select("PageControl1", 1);
        user.Type("ENGEdit", "server one");
        user.Type("DBNEdit", "sales");
        user.Type("DBFEdit", "/data/my sales.db");
        user.Check("StopCB", false);
        user.Select("PageControl1", 2);
        user.Check("TCPCB", true);
        // Leaving TCPCB builds the start line before OK is clicked. The component began as vASA50,
        // but vASA70 was chosen above, so the line takes the CommLinks= form and not the
        // dbclient.exe one.
        user.Focus("ENCCB");
        user.Click("OkBtn");
    }));
    EXPECT_EQ(database.UserName(), "dba");
    EXPECT_EQ(database.UserPassword(), "pa ss;word");
    EXPECT_EQ(database.ASAVersion(), vASA70);
    EXPECT_TRUE(database.LoginPrompt());
    EXPECT_EQ(database.EngineName(), "server one");
    EXPECT_EQ(database.DatabaseName(), "sales");
    EXPECT_EQ(database.DataBaseFile(), "/data/my sales.db");
    EXPECT_TRUE(database.KeepConnection());
    EXPECT_EQ(database.StartCommand(), "CommLinks=TCPIP");
    // The first part of the password is enough to search for, since it would be found even if the
    // rest had been quoted or cut.
    EXPECT_EQ(database.StartCommand().find("pa ss"), std::string::npos);
}

// The script changes the version and ticks a protocol, both of which rewrite the start line in the
// dialog. The component must see none of it until OK, and Escape has to count as Cancel.
TEST_F(ConnParamTest, CancelLeavesTheComponentAsItWas) {
    database.SetUserName("dba");
    database.SetStartCommand("dbeng50.exe");
    database.Params()->SetValues("LTO", "45");
    const std::string params = database.Params()->Text();
    EXPECT_FALSE(Run([](TFormDriver& user) {
        user.Type("UIDEdit", "other");
        user.Select("VerASA", 2);
        user.Select("PageControl1", 2);
        user.Check("TCPCB", true);
        user.Focus("ENCCB");
        user.Type("LTOEdit", "120");
        user.Escape();
    }));
    EXPECT_EQ(database.UserName(), "dba");
    EXPECT_EQ(database.ASAVersion(), vASA50);
    EXPECT_EQ(database.StartCommand(), "dbeng50.exe");
    EXPECT_EQ(database.Params()->Text(), params);
}

// Two file dialogs are queued and answered in order, one for each click on Button1. The first
// accepts /data/new.db. The second also sets a file name but answers false, so the edit has to
// keep the earlier choice.
TEST_F(ConnParamTest, BrowseFillsTheDatabaseFileOnlyWhenAFileIsChosen) {
    database.SetDataBaseFile("/data/old.db");
    std::string title;
    capture->QueueDialog([&](TCommonDialog& dialog) {
        auto& open = dynamic_cast<TOpenDialog&>(dialog);
        title = open.Title();
        EXPECT_EQ(open.Filter(), "ASA Database|*.db");
        EXPECT_EQ(open.DefaultExt(), ".db");
        open.SetFileName("/data/new.db");
        return true;
    });
    capture->QueueDialog([](TCommonDialog& dialog) {
        dynamic_cast<TOpenDialog&>(dialog).SetFileName("/data/ignored.db");
        return false;
    });
    EXPECT_TRUE(Run([](TFormDriver& user) {
        user.Select("PageControl1", 1);
        user.Click("Button1");
        EXPECT_EQ(user.Find<TEdit>("DBFEdit").Text(), "/data/new.db");
        user.Click("Button1");
        EXPECT_EQ(user.Find<TEdit>("DBFEdit").Text(), "/data/new.db");
        user.Click("OkBtn");
    }));
    EXPECT_EQ(title, "Select database file");
    EXPECT_EQ(database.DataBaseFile(), "/data/new.db");
}

// The first F1 is pressed with no focus change, so it concerns UIDEdit, where the dialog starts,
// and asks for topic 2. PWDEdit asks for topic 3.
TEST_F(ConnParamTest, TheHelpOfTheLoginFieldsIsTheServersHelpFile) {
    Run([](TFormDriver& user) {
        user.F1();
        user.Focus("PWDEdit");
        user.F1();
        user.Click("CancelBtn");
    });
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(capture->HelpRequests().size(), 2u);
    EXPECT_EQ(capture->HelpRequests()[0].helpFile, "dbcoen7.hlp");
    EXPECT_EQ(capture->HelpRequests()[0].data, 2);
    EXPECT_EQ(capture->HelpRequests()[1].data, 3);
}

// The client library under live connections: the version is written only when the
// user chose another, and another is refused while a database is connected, with
// the component left as it was.
class ConnParamConnectedTest : public ComponentTest {
  protected:
    // Takes the database as an argument, since these tests create theirs under a root component
    // and one of them chooses between two.
    bool Run(TASADatabase& edited, const std::function<void(TFormDriver&)>& script) {
        capture->QueueModal([script](TCustomForm& form) {
            TFormDriver user(form);
            script(user);
            return mrNone;
        });
        return EditDatabase(&edited);
    }

    TScopedCapture capture;
};

TEST_F(ConnParamConnectedTest, OKWithTheSameVersionKeepsTheConnectionsOpen) {
    // Declared before the database it owns, so the database is destroyed first.
    TComponent root(nullptr);
    TASADatabase database(&root);
    SetTestDatabaseParams(database, "dtconn1");
    root.SetDesigning(true);
    database.Open();
    // Read from the component rather than fixed here, so the test works with whichever version the
    // test parameters give.
    const TASAVersion version = database.ASAVersion();
    EXPECT_TRUE(Run(database, [](TFormDriver& user) {
        user.Select("PageControl1", 3);
        user.Check("DBGCB", false);
        user.Click("OkBtn");
    }));
    EXPECT_TRUE(database.Connected());
    EXPECT_EQ(database.ASAVersion(), version);
}

// Choosing a version changes the client library for all databases, so a connection on one blocks
// the change on another. The second case edits an idle database while the first one stays open.
TEST_F(ConnParamConnectedTest, AnotherVersionIsRefusedWhileADatabaseIsConnected) {
    struct Case {
        const char* what;
        bool editTheConnectedOne;
    };
    const Case cases[] = {
        {"the edited database is connected", true},
        {"another database is connected", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TComponent root(nullptr);
        TASADatabase connected(&root);
        SetTestDatabaseParams(connected, "dtconn2");
        TASADatabase idle(&root);
        idle.SetDatabaseName("dtidle");
        root.SetDesigning(true);
        connected.Open();
        TASADatabase& edited = c.editTheConnectedOne ? connected : idle;
        // Taken after Open, so the comparison below is with the component as it stood when the
        // dialog appeared.
        const TASAVersion version = edited.ASAVersion();
        const std::string user = edited.UserName();
        const std::string params = edited.Params()->Text();
        const std::string start = edited.StartCommand();
        try {
            Run(edited, [version](TFormDriver& driver) {
                driver.Type("UIDEdit", "someone");
                // Picks a version that differs from the current one: vASA70 moves to index 1,
                // which is vASA60, and the others move to index 2, which is vASA70. The user name
                // typed before it must not remain either.
                driver.Select("VerASA", version == vASA70 ? 1 : 2);
                driver.Click("OkBtn");
            });
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot change the client library"), std::string::npos)
                << e.what();
        }
        // The refusal must not close the connection it protects, whichever database was being
        // edited.
        EXPECT_TRUE(connected.Connected());
        EXPECT_EQ(edited.ASAVersion(), version);
        EXPECT_EQ(edited.UserName(), user);
        EXPECT_EQ(edited.StartCommand(), start);
        EXPECT_EQ(edited.Params()->Text(), params);
    }
}

}  // namespace
}  // namespace dorvane::test
