// A dialog kept as a text form: it loads with its handlers bound, shows modally through
// the hooks, is driven by a scripted user and closes with the result of the button
// pressed; the console default closes a dialog at once; a layout survives being
// written and read again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/FormDriver.h"
#include "vcl/Spin.h"
#include "vcl/StdCtrls.h"
#include "vcl/Streaming.h"

using namespace vcl;

namespace {

// Several orderings here are deliberate and tested: ActiveControl and FocusControl name controls
// that come later, ItemIndex precedes its items, and UIDEdit comes before PWDEdit although its
// TabOrder is higher. Keep them when editing the layout.
const char kLayout[] = R"(object ConnDialog: TForm
  Left = 200
  Top = 100
  BorderStyle = bsDialog
  Caption = 'Connect'
  ClientHeight = 372
  ClientWidth = 335
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  HelpFile = 'conn.hlp'
  Position = poScreenCenter
  ActiveControl = UIDEdit
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Pages: TPageControl
    Left = 0
    Top = 0
    Width = 335
    Height = 330
    ActivePage = LoginSheet
    TabOrder = 0
    object LoginSheet: TTabSheet
      Caption = 'Login'
      object UIDLabel: TLabel
        Left = 8
        Top = 12
        Width = 40
        Height = 13
        Caption = 'User ID:'
        FocusControl = UIDEdit
      end
      object UIDEdit: TEdit
        Left = 80
        Top = 8
        Width = 121
        Height = 21
        HelpContext = 2
        TabOrder = 1
        OnExit = UIDEditExit
      end
      object PWDEdit: TEdit
        Left = 80
        Top = 36
        Width = 121
        Height = 21
        PasswordChar = '*'
        TabOrder = 0
      end
      object VerASA: TRadioGroup
        Left = 8
        Top = 64
        Width = 300
        Height = 80
        Caption = 'Version'
        ItemIndex = 0
        Items.Strings = (
          'Version 5'
          'Version 6'
          'Version 7')
        TabOrder = 2
        OnClick = VerASAClick
      end
      object LoginCB: TCheckBox
        Left = 8
        Top = 150
        Width = 97
        Height = 17
        Caption = 'Login prompt'
        TabOrder = 3
      end
    end
    object NetworkSheet: TTabSheet
      Caption = 'Network'
      object TCPCB: TCheckBox
        Left = 8
        Top = 8
        Width = 97
        Height = 17
        Caption = 'TCP/IP'
        TabOrder = 0
        OnClick = TCPCBClick
        OnExit = TCPCBExit
      end
      object TCPEdit: TEdit
        Left = 120
        Top = 8
        Width = 180
        Height = 21
        Color = -2147483633
        Enabled = False
        TabOrder = 1
      end
      object LTOEdit: TSpinEdit
        Left = 120
        Top = 40
        Width = 60
        Height = 22
        MaxValue = 0
        MinValue = 0
        TabOrder = 2
        Value = 120
      end
      object BuffSizeEdit: TSpinEdit
        Left = 120
        Top = 70
        Width = 60
        Height = 22
        MaxValue = 16000
        MinValue = 280
        TabOrder = 3
        Value = 1024
      end
      object Engines: TComboBox
        Left = 120
        Top = 100
        Width = 145
        Height = 21
        Style = csDropDownList
        Items.Strings = (
          'dbeng6.exe'
          'dbeng7.exe')
        Text = 'dbeng7.exe'
        TabOrder = 4
      end
      object Links: TListBox
        Left = 8
        Top = 130
        Width = 121
        Height = 97
        Items.Strings = (
          'TCPIP'
          'IPX'
          'NETBIOS')
        MultiSelect = True
        TabOrder = 5
      end
    end
  end
  object OkBtn: TButton
    Left = 170
    Top = 340
    Width = 75
    Height = 25
    Caption = 'OK'
    Default = True
    ModalResult = 1
    TabOrder = 1
    OnClick = OkBtnClick
  end
  object CancelBtn: TButton
    Left = 252
    Top = 340
    Width = 75
    Height = 25
    Cancel = True
    Caption = 'Cancel'
    ModalResult = 2
    TabOrder = 2
  end
end
)";

// The dialog with the handlers its layout names, each writing to a shared log.
struct Dialog {
    TForm form{nullptr};
    std::vector<std::string> log;

    // The handlers are registered before the layout is loaded because loading looks them up by the
    // names in the text and already runs FormCreate.
    Dialog() {
        form.RegisterMethod<TNotifyEvent>("FormCreate", [this](TObject*) { log.push_back("create"); });
        form.RegisterMethod<TNotifyEvent>("UIDEditExit", [this](TObject*) {
            // ActiveControl has already moved on when OnExit runs, so this logs the control that
            // receives the focus.
            log.push_back("UIDEdit exit, focus on " + form.ActiveControl()->Name());
        });
        form.RegisterMethod<TNotifyEvent>("VerASAClick", [this](TObject*) {
            log.push_back("version " + std::to_string(Find<TRadioGroup>("VerASA").ItemIndex()));
        });
        form.RegisterMethod<TNotifyEvent>("TCPCBClick", [this](TObject*) {
            // The handler opens TCPEdit along with the check box. The scripted user depends on it,
            // since the edit is disabled in the layout.
            bool on = Find<TCheckBox>("TCPCB").Checked();
            Find<TEdit>("TCPEdit").SetEnabled(on);
            Find<TEdit>("TCPEdit").SetColor(on ? clWindow : clBtnFace);
            log.push_back(on ? "tcp on" : "tcp off");
        });
        form.RegisterMethod<TNotifyEvent>("TCPCBExit", [this](TObject*) { log.push_back("TCPCB exit"); });
        form.RegisterMethod<TNotifyEvent>("OkBtnClick", [this](TObject*) {
            // The button's ModalResult reaches the form before OnClick runs, so the result logged
            // here is 1 and not 0.
            log.push_back("ok pressed, result " + std::to_string(form.ModalResult()));
        });
        form.LoadLayout(kLayout);
    }
    // The name must belong to an existing component of type T, as the result of the cast is
    // dereferenced directly.
    template <class T>
    T& Find(const std::string& name) {
        return *dynamic_cast<T*>(form.FindComponent(name));
    }
};

TEST(DialogLayout, LoadsWithItsControlsParentsAndHandlers) {
    Dialog d;
    // The log holds nothing but the create event, so setting the radio group's ItemIndex and the
    // other stored values ran no handler.
    EXPECT_EQ(d.log, (std::vector<std::string>{"create"}));
    EXPECT_EQ(d.form.Caption(), "Connect");
    EXPECT_EQ(d.form.BorderStyle(), bsDialog);
    EXPECT_EQ(d.form.ClientWidth(), 335);
    EXPECT_FALSE(d.form.Visible());

    auto& pages = d.Find<TPageControl>("Pages");
    // A fatal check, since the tests of the two sheets below make no sense with another page
    // count.
    ASSERT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(pages.ActivePage(), &d.Find<TTabSheet>("LoginSheet"));
    EXPECT_TRUE(d.Find<TTabSheet>("LoginSheet").Visible());
    EXPECT_FALSE(d.Find<TTabSheet>("NetworkSheet").Visible());
    EXPECT_EQ(d.Find<TEdit>("UIDEdit").Parent(), &d.Find<TTabSheet>("LoginSheet"));
    EXPECT_EQ(d.Find<TLabel>("UIDLabel").FocusControl(), &d.Find<TEdit>("UIDEdit"));
    // Tab order comes from the stored values, not from the order the controls were read.
    EXPECT_EQ(d.Find<TEdit>("PWDEdit").TabOrder(), 0);
    EXPECT_EQ(d.Find<TEdit>("UIDEdit").TabOrder(), 1);
    EXPECT_EQ(d.Find<TEdit>("PWDEdit").PasswordChar(), '*');

    // The radio group's ItemIndex came before its items and was kept; reading fired no click.
    EXPECT_EQ(d.Find<TRadioGroup>("VerASA").ItemIndex(), 0);
    EXPECT_EQ(d.Find<TRadioGroup>("VerASA").Items()->Count(), 3);
    EXPECT_FALSE(d.Find<TEdit>("TCPEdit").Enabled());
    EXPECT_EQ(d.Find<TEdit>("TCPEdit").Color(), clBtnFace);
    // Both bounds of LTOEdit are 0, which means no limits, so the stored 120 is kept.
    EXPECT_EQ(d.Find<TSpinEdit>("LTOEdit").Value(), 120);
    EXPECT_EQ(d.Find<TSpinEdit>("BuffSizeEdit").MinValue(), 280);
    // The layout stores no ItemIndex for this list. Its Text, dbeng7.exe, matches the second item
    // and so gives index 1.
    EXPECT_EQ(d.Find<TComboBox>("Engines").ItemIndex(), 1);
    EXPECT_TRUE(d.Find<TListBox>("Links").MultiSelect());
    EXPECT_EQ(d.Find<TButton>("OkBtn").ModalResult(), mrOk);
    EXPECT_TRUE(d.Find<TButton>("CancelBtn").Cancel());
}

TEST(DialogLayout, ScriptedUserDrivesTheDialogAndTheButtonClosesIt) {
    Dialog d;
    TScopedCapture capture;
    std::vector<std::string> seen;
    // The script is queued now but runs inside ShowModal below, so what it captures by reference
    // has to live until then.
    capture->QueueModal([&](TCustomForm& form) {
        TFormDriver user(form);
        // ActiveControl of the layout has the focus.
        seen.push_back(form.ActiveControl()->Name());
        user.Type("UIDEdit", "dba");
        // Typing into a control first moves the focus to it. That is what makes UIDEdit exit here
        // and log PWDEdit as the new focus.
        user.Type("PWDEdit", "sql");
        user.Select("VerASA", 2);
        // The network page is hidden: its controls cannot be reached until its tab is chosen.
        EXPECT_THROW(user.Check("TCPCB", true), EInvalidOperation);
        // The same Select call picks a radio item, a tab or a list item, depending on the control
        // named. On Pages, index 1 is the network sheet.
        user.Select("Pages", 1);
        user.Check("TCPCB", true);
        // The edit was enabled by the check box's handler.
        user.Type("TCPEdit", "host=srv");
        // This goes above the MaxValue of 16000, so the spin edit is expected to hold 16000 after
        // the dialog closes.
        user.Find<TSpinEdit>("BuffSizeEdit").SetValue(20000);
        user.Select("Links", 0);
        // The last argument extends the selection, as a Ctrl click does. Links 0 and 2 are then
        // both selected, giving the SelCount of 2.
        user.Select("Links", 2, true);
        user.Enter();  // presses the Default button
        seen.push_back("after enter " + std::to_string(form.ModalResult()));
        // The script offers no result of its own, so the mrOk from ShowModal can come from nothing
        // but the default button.
        return mrNone;
    });

    EXPECT_EQ(d.form.ShowModal(), mrOk);
    EXPECT_EQ(capture->ModalCount(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"UIDEdit", "after enter 1"}));
    // The order traces the focus and the clicks: leaving UIDEdit, choosing version 2, checking
    // TCPCB, leaving it for TCPEdit, then the OK handler. Enter pressed OK without focusing it.
    EXPECT_EQ(d.log, (std::vector<std::string>{"create", "UIDEdit exit, focus on PWDEdit", "version 2",
                                               "tcp on", "TCPCB exit", "ok pressed, result 1"}));
    EXPECT_FALSE(d.form.Visible());
    EXPECT_EQ(d.Find<TEdit>("UIDEdit").Text(), "dba");
    EXPECT_EQ(d.Find<TEdit>("TCPEdit").Text(), "host=srv");
    EXPECT_EQ(d.Find<TSpinEdit>("BuffSizeEdit").Value(), 16000);
    EXPECT_EQ(d.Find<TListBox>("Links").SelCount(), 2);
    EXPECT_TRUE(d.Find<TListBox>("Links").Selected(2));
}

TEST(DialogLayout, EscapePressesCancelAndAnUnscriptedDialogCancels) {
    Dialog d;
    TScopedCapture capture;
    // Escape presses CancelBtn, whose result is 2. The hook answers mrOk on purpose, so that the
    // two differ and the winner shows.
    capture->QueueModal([](TCustomForm& form) {
        TFormDriver(form).Escape();
        return mrOk;  // the button's result wins over the hook's answer
    });
    EXPECT_EQ(d.form.ShowModal(), mrCancel);
    // A dialog for which no script is queued is still counted, hence a ModalCount of 2.
    EXPECT_EQ(d.form.ShowModal(), mrCancel);  // nothing queued
    EXPECT_EQ(capture->ModalCount(), 2);
    // A script that sets no result closes with what it answers.
    capture->QueueModal([](TCustomForm&) { return mrRetry; });
    // The mrCancel of the earlier runs does not carry over; if it did, it would win over the
    // script's mrRetry.
    EXPECT_EQ(d.form.ShowModal(), mrRetry);
}

TEST(DialogLayout, ConsoleDefaultClosesAtOnceWithCancel) {
    Dialog d;
    std::vector<std::string> events;
    d.form.SetOnShow([&](TObject*) { events.push_back("show"); });
    d.form.SetOnHide([&](TObject*) { events.push_back("hide"); });
    // Passing null brings back the console default and returns the hooks that were set, which are
    // put back right after the call so that later tests find them.
    std::unique_ptr<TApplicationHooks> previous = Application().SetHooks(nullptr);
    TModalResult result = d.form.ShowModal();
    Application().SetHooks(std::move(previous));
    EXPECT_EQ(result, mrCancel);
    // Even a dialog that closes at once goes through both events, so handlers that pair work in
    // OnShow and OnHide stay balanced.
    EXPECT_EQ(events, (std::vector<std::string>{"show", "hide"}));
    EXPECT_FALSE(d.form.Modal());
}

TEST(DialogLayout, AFailingScriptLeavesTheFormClosedAndPassesTheError) {
    Dialog d;
    TScopedCapture capture;
    capture->QueueModal([](TCustomForm& form) -> TModalResult {
        // The driver throws for a name the form does not have. The error leaves through ShowModal,
        // which must first hide the form, end its modal state and give the help file back to the
        // application.
        TFormDriver(form).Click("NoSuchButton");
        return mrOk;
    });
    EXPECT_THROW(d.form.ShowModal(), EComponentError);
    EXPECT_FALSE(d.form.Visible());
    EXPECT_FALSE(d.form.Modal());
    EXPECT_EQ(Application().CurrentHelpFile(), Application().HelpFile());
    // A form that is already visible cannot be shown modally, so Show followed by ShowModal is
    // refused.
    EXPECT_THROW(([&] {
                     d.form.Show();
                     d.form.ShowModal();
                 }()),
                 EInvalidOperation);
}

TEST(DialogLayout, HelpGoesToTheModalFormsHelpFileAtTheFocusedControlsContext) {
    Dialog d;
    TScopedCapture capture;
    capture->QueueModal([](TCustomForm& form) {
        TFormDriver user(form);
        // The request starts at the focused control and takes the nearest context that is set.
        // UIDEdit has its own, while for PWDEdit the search goes through the sheet and the page
        // control up to the form.
        user.F1();  // UIDEdit has context 2
        user.Focus("PWDEdit");
        user.F1();  // PWDEdit has none, nor its parents: the form's (0)
        return mrCancel;
    });
    d.form.ShowModal();
    // A fatal check, because the lines below index both requests.
    ASSERT_EQ(capture->HelpRequests().size(), 2u);
    EXPECT_EQ(capture->HelpRequests()[0].helpFile, "conn.hlp");
    EXPECT_EQ(capture->HelpRequests()[0].command, HELP_CONTEXT);
    EXPECT_EQ(capture->HelpRequests()[0].data, 2);
    EXPECT_EQ(capture->HelpRequests()[1].data, 0);
    // Outside the dialog the application's own help file (none here) applies.
    EXPECT_FALSE(Application().HelpContext(5));
    EXPECT_EQ(capture->HelpRequests().size(), 2u);
}

TEST(DialogLayout, WrittenLayoutReadsBackToTheSameLayout) {
    Dialog d;
    TStringStream first;
    WriteForm(&first, &d.form, TFormFormat::Text);

    TForm copy(nullptr);
    // The written layout names its handlers, so the copy needs methods under the same names to
    // load. What they do is irrelevant here, so they are empty.
    for (const char* handler :
         {"FormCreate", "UIDEditExit", "VerASAClick", "TCPCBClick", "TCPCBExit", "OkBtnClick"}) {
        copy.RegisterMethod<TNotifyEvent>(handler, [](TObject*) {});
    }
    // Writing leaves the stream at its end, so it has to be rewound before it is read.
    first.SetPosition(0);
    copy.LoadLayout(&first);
    TStringStream second;
    WriteForm(&second, &copy, TFormFormat::Text);
    // The two written texts are compared with each other and not with kLayout, whose property
    // order and form are not necessarily the writer's.
    EXPECT_EQ(second.DataString(), first.DataString());
    // Equality alone would also hold if both texts had lost a property, so three that are easy to
    // drop are looked for by name.
    EXPECT_NE(first.DataString().find("ActivePage = LoginSheet"), std::string::npos);
    EXPECT_NE(first.DataString().find("PasswordChar = '*'"), std::string::npos);
    EXPECT_NE(first.DataString().find("Style = csDropDownList"), std::string::npos);
}

// This layout names no handlers, so it loads into a plain form with nothing registered.
const char kAboutLayout[] = R"(object AboutBox: TForm
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  Caption = 'About...'
  ClientHeight = 191
  ClientWidth = 334
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Bevel1: TBevel
    Left = 8
    Top = 8
    Width = 321
    Height = 145
    Shape = bsFrame
  end
  object Image1: TImage
    Left = 16
    Top = 16
    Width = 105
    Height = 33
    Center = True
    Picture.Data = {
      07544269746D61700102FF}
  end
  object Label5: TLabel
    Left = 121
    Top = 16
    Width = 200
    Height = 41
    AutoSize = False
    Caption = 'Dorvane'
    Font.Color = 8388608
    Font.Height = -16
    Font.Name = 'Arial'
    Font.Style = [fsBold]
    ParentFont = False
    WordWrap = True
  end
  object Button1: TButton
    Left = 256
    Top = 160
    Width = 75
    Height = 25
    Caption = 'OK'
    ModalResult = 1
    TabOrder = 0
  end
end
)";

TEST(DialogLayout, AnAboutBoxWithAFramePictureAndFontsLoadsAndWritesBack) {
    TForm about(nullptr);
    about.LoadLayout(kAboutLayout);
    auto* bevel = dynamic_cast<TBevel*>(about.FindComponent("Bevel1"));
    auto* image = dynamic_cast<TImage*>(about.FindComponent("Image1"));
    auto* title = dynamic_cast<TLabel*>(about.FindComponent("Label5"));
    // A missing name or a wrong type gives a null pointer, and the test has to stop before using
    // it.
    ASSERT_TRUE(bevel && image && title);
    EXPECT_EQ(bevel->Shape(), bsFrame);
    EXPECT_EQ(image->Picture()->GraphicClass(), "TBitmap");
    // Data holds just the closing three bytes of the stored block; the class name is reported
    // separately by GraphicClass.
    EXPECT_EQ(image->Picture()->Data(), (std::vector<uint8_t>{0x01, 0x02, 0xFF}));
    EXPECT_TRUE(image->Center());
    EXPECT_TRUE(title->Font()->Style() == TFontStyles{fsBold});
    EXPECT_EQ(title->Font()->Color(), clNavy);
    EXPECT_FALSE(title->ParentFont());
    EXPECT_TRUE(about.BorderIcons() == TBorderIcons{biSystemMenu});

    TStringStream written;
    WriteForm(&written, &about, TFormFormat::Text);
    TForm copy(nullptr);
    written.SetPosition(0);
    copy.LoadLayout(&written);
    TStringStream again;
    WriteForm(&again, &copy, TFormFormat::Text);
    EXPECT_EQ(again.DataString(), written.DataString());
    // The block has to come back whole, including the part that Data leaves out.
    EXPECT_NE(written.DataString().find("07544269746D61700102FF"), std::string::npos);

    TScopedCapture capture;
    capture->QueueModal([](TCustomForm& form) {
        // Button1 is not marked as default. Enter works because the button is the one control here
        // that can take the focus, and its result of 1 closes the form although the script answers
        // mrNone.
        TFormDriver(form).Enter();  // the OK button has the focus
        return mrNone;
    });
    EXPECT_EQ(about.ShowModal(), mrOk);
}

}  // namespace
