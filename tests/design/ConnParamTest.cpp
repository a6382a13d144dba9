// The connection parameters dialog as a user drives it: what it shows of a database
// component, how a start line is read into the protocol boxes and rebuilt from them,
// the version's local engine, the Params keys written only when they differ from the
// form's defaults, and that Cancel leaves the component as it was.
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

class ConnParamTest : public ::testing::Test {
  protected:
    void SetUp() override { UseBuildLibraries(); }

    // Opens the dialog on the database with a script; returns EditDatabase's answer.
    bool Run(const std::function<void(TFormDriver&)>& script) {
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
        EXPECT_EQ(user.Find<TRadioGroup>("VerASA").ItemIndex(), 1);
        EXPECT_TRUE(Ticked(user, "LoginCB"));
        EXPECT_EQ(user.Find<TEdit>("ENGEdit").Text(), "eng1");
        EXPECT_EQ(user.Find<TEdit>("DBNEdit").Text(), "sales");
        EXPECT_EQ(user.Find<TEdit>("DBFEdit").Text(), "/data/sales.db");
        EXPECT_TRUE(Ticked(user, "StopCB"));
        EXPECT_EQ(user.Find<TSpinEdit>("LTOEdit").Value(), 300);
        EXPECT_EQ(user.Find<TSpinEdit>("BuffSizeEdit").Value(), 1024);
        EXPECT_TRUE(Ticked(user, "DBGCB"));
        EXPECT_TRUE(user.Find<TEdit>("DBGFEdit").Enabled());
        EXPECT_EQ(user.Find<TEdit>("DBGFEdit").Text(), "/tmp/client.log");
        EXPECT_FALSE(Ticked(user, "ENCCB"));
        user.Click("CancelBtn");
    });
}

TEST_F(ConnParamTest, AStartLineTicksTheProtocolsItNames) {
    struct Case {
        TASAVersion version;
        std::string start;
        bool tcp, spx, bios;
        std::string tcpOptions, biosOptions;
    };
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
        database.SetASAVersion(c.version);
        database.SetStartCommand(c.start);
        Run([&](TFormDriver& user) {
            EXPECT_EQ(Ticked(user, "TCPCB"), c.tcp);
            EXPECT_EQ(Ticked(user, "SPXCB"), c.spx);
            EXPECT_EQ(Ticked(user, "BIOSCB"), c.bios);
            EXPECT_EQ(user.Find<TEdit>("TCPEdit").Text(), c.tcpOptions);
            EXPECT_EQ(user.Find<TEdit>("BIOSEdit").Text(), c.biosOptions);
            EXPECT_EQ(user.Find<TEdit>("TCPEdit").Enabled(), c.tcp);
            EXPECT_EQ(user.Find<TSpinEdit>("LTOEdit").Enabled(), c.tcp || c.spx || c.bios);
            EXPECT_EQ(StartLine(user), c.start);
            user.Click("CancelBtn");
        });
    }
}

TEST_F(ConnParamTest, TickingAndLeavingAProtocolBuildsTheStartLine) {
    database.SetASAVersion(vASA70);
    database.SetStartCommand("dbeng7.exe");
    std::vector<std::string> lines;
    const bool ok = Run([&](TFormDriver& user) {
        user.Select("PageControl1", 2);
        user.Check("TCPCB", true);
        user.Focus("SPXCB");  // leaves the TCP/IP box
        lines.push_back(StartLine(user));
        user.Type("TCPEdit", "host=srv");
        user.Focus("SPXCB");
        lines.push_back(StartLine(user));
        user.Type("TCPEdit", "host=other;port=2639");
        user.Check("BIOSCB", true);  // leaves the TCP/IP edit on the way
        lines.push_back(StartLine(user));
        user.Focus("ENCCB");
        lines.push_back(StartLine(user));
        user.Type("TCPEdit", "");
        user.Focus("ENCCB");
        lines.push_back(StartLine(user));
        // Unticking leaves the others; the last one goes back to the local engine.
        user.Check("TCPCB", false);
        user.Focus("ENCCB");
        lines.push_back(StartLine(user));
        user.Check("BIOSCB", false);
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
    EXPECT_EQ(database.StartCommand(), "CommLinks=NETBIOS");
    EXPECT_EQ(database.Params()->Values("CommLinks"), "NETBIOS");
}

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
        user.Check("BIOSCB", false);
        user.Focus("ENCCB");
        EXPECT_EQ(StartLine(user), "dbclient.exe -x TCPIP{host=srv}");
        user.Click("CancelBtn");
    });
}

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
            EXPECT_EQ(StartLine(user), c.after);
            user.Click("CancelBtn");
        });
    }
}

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
        EXPECT_EQ(database.Params()->IndexOfName(c.key) >= 0, !c.value.empty());
        EXPECT_EQ(database.Params()->Values(c.key), c.value);
    }
}

TEST_F(ConnParamTest, AnEncryptionValueOtherThanNOShowsTickedAndIsWrittenAsYES) {
    for (const char* stored : {"no", "yes", "NO"}) {
        SCOPED_TRACE(stored);
        database.Params()->SetValues("ENC", stored);
        bool shown = false;
        Run([&](TFormDriver& user) {
            shown = Ticked(user, "ENCCB");
            user.Click("OkBtn");
        });
        EXPECT_EQ(shown, std::string(stored) != "NO");
        EXPECT_EQ(database.Params()->Values("ENC"), shown ? "YES" : "");
    }
}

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
    EXPECT_EQ(database.StartCommand().find("pa ss"), std::string::npos);
}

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

TEST_F(ConnParamTest, TheHelpOfTheLoginFieldsIsTheServersHelpFile) {
    Run([](TFormDriver& user) {
        user.F1();
        user.Focus("PWDEdit");
        user.F1();
        user.Click("CancelBtn");
    });
    ASSERT_EQ(capture->HelpRequests().size(), 2u);
    EXPECT_EQ(capture->HelpRequests()[0].helpFile, "dbcoen7.hlp");
    EXPECT_EQ(capture->HelpRequests()[0].data, 2);
    EXPECT_EQ(capture->HelpRequests()[1].data, 3);
}

}  // namespace
}  // namespace dorvane::test
