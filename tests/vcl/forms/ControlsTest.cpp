// The control models: parents and tab order, focus and its events, and the state and
// events of each standard control, the common dialog and the form's buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/FormDriver.h"
#include "vcl/Spin.h"
#include "vcl/StdCtrls.h"

using namespace vcl;

namespace {

// Builds a control owned by the form but placed under any parent, so owner and parent can differ.
// It returns a plain pointer: a test may delete the control itself, otherwise it is left to the
// form.
template <class T>
T* Place(TForm& form, TWinControl* parent, const std::string& name) {
    auto* control = new T(&form);
    control->SetName(name);
    control->SetParent(parent);
    return control;
}

// A shown form with three edits and a button; every focus event goes to the log with
// the form's ActiveControl at that moment.
struct FocusForm {
    // The form is declared before the controls because their initialisers hand it to Place. The
    // order of those initialisers is also the tab order the tests count on: A 0, B 1, C 2, Ok 3.
    TForm form{nullptr};
    std::vector<std::string> log;
    TEdit* a = Place<TEdit>(form, &form, "A");
    TEdit* b = Place<TEdit>(form, &form, "B");
    TEdit* c = Place<TEdit>(form, &form, "C");
    TButton* ok = Place<TButton>(form, &form, "Ok");

    FocusForm() {
        for (TWinControl* w : std::vector<TWinControl*>{a, b, c, ok}) {
            w->SetOnEnter([this, w](TObject*) { log.push_back(w->Name() + ".Enter"); });
            // Recording ActiveControl inside OnExit shows where focus is going, since the form has
            // switched by then. The handlers capture this, so a FocusForm has to stay where it was
            // built.
            w->SetOnExit([this, w](TObject*) {
                log.push_back(w->Name() + ".Exit->" +
                              (form.ActiveControl() ? form.ActiveControl()->Name() : ""));
            });
        }
        // Showing the form focuses the first control, so the log is cleared afterwards to let each
        // test start with just its own events.
        form.Show();
        log.clear();
    }
};

TEST(Focus, MovingFiresExitOfTheOldThenEnterOfTheNewWithActiveControlAlreadyNew) {
    FocusForm f;
    EXPECT_EQ(f.form.ActiveControl(), f.a);  // the first in tab order when shown
    f.c->SetFocus();
    f.c->SetFocus();  // already there: nothing
    // Ok follows C in tab order, so this one step yields both C.Exit->Ok and Ok.Enter.
    f.form.SelectNext();
    EXPECT_EQ(f.log, (std::vector<std::string>{"A.Exit->C", "C.Enter", "C.Exit->Ok", "Ok.Enter"}));
    EXPECT_TRUE(f.ok->Focused());
}

TEST(Focus, OnlyShowingEnabledControlsTakeItAndTabSkipsTheOthers) {
    FocusForm f;
    f.b->SetEnabled(false);
    EXPECT_FALSE(f.b->CanFocus());
    // A direct request for focus on a disabled control throws, whereas tabbing below passes over
    // it silently: from A the next stop is C, not B.
    EXPECT_THROW(f.b->SetFocus(), EInvalidOperation);
    f.form.SelectNext();
    EXPECT_EQ(f.form.ActiveControl(), f.c);
    f.ok->SetVisible(false);
    f.form.SelectNext();  // wraps round past the hidden button and the disabled edit
    EXPECT_EQ(f.form.ActiveControl(), f.a);
    // The argument false walks backwards. From A the walk wraps to the end, passes the hidden Ok
    // and stops at C.
    f.form.SelectNext(false);
    EXPECT_EQ(f.form.ActiveControl(), f.c);
    // With C no longer a tab stop, B disabled and Ok hidden, A is the one stop left, and the walk
    // forward from C wraps to it.
    f.c->SetTabStop(false);
    f.form.SelectNext();
    EXPECT_EQ(f.form.ActiveControl(), f.a);
    // A hidden form moves no focus and fires nothing.
    f.form.Hide();
    f.log.clear();
    f.form.SetActiveControl(f.b);
    EXPECT_TRUE(f.log.empty());
}

TEST(Focus, TabOrderMovesTheOthersAndADeletedControlLeavesFocusAndParent) {
    FocusForm f;
    // Moving C to the front shifts the others up by one: C 0, A 1, B 2, Ok 3.
    f.c->SetTabOrder(0);
    EXPECT_EQ(f.c->TabOrder(), 0);
    EXPECT_EQ(f.a->TabOrder(), 1);
    EXPECT_EQ(f.ok->TabOrder(), 3);
    // A position past the end is cut back to the last one, here 3 with four controls.
    f.ok->SetTabOrder(99);
    EXPECT_EQ(f.ok->TabOrder(), 3);
    f.a->SetFocus();
    f.log.clear();
    // A has the focus when it is deleted, yet no exit event is logged. The tab order closes up to
    // C 0, B 1, Ok 2, which is why B is expected at 1.
    delete f.a;
    EXPECT_EQ(f.form.ActiveControl(), nullptr);
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.form.ControlCount(), 3);
    EXPECT_EQ(f.b->TabOrder(), 1);
    // B already sits on the form, so making it the form's parent would close a loop.
    EXPECT_THROW(f.form.SetParent(static_cast<TWinControl*>(f.b)), EInvalidOperation);
}

TEST(Focus, AControlOfADeletedParentIsNoLongerShowing) {
    TForm form(nullptr);
    auto* sheet = Place<TPageControl>(form, &form, "Pages");
    auto* edit = Place<TEdit>(form, sheet, "Edit");
    form.Show();
    EXPECT_TRUE(edit->CanFocus());
    // The edit is owned by the form and merely parented by the page control, so it outlives this
    // delete and may still be read below. It loses its parent, and with that the ability to take
    // focus.
    delete sheet;
    EXPECT_EQ(edit->Parent(), nullptr);
    EXPECT_FALSE(edit->CanFocus());
}

TEST(Button, ClickGivesTheFormItsResultBeforeOnClickWhichMayChangeIt) {
    TForm form(nullptr);
    auto* button = Place<TButton>(form, &form, "Button");
    // Starting from mrOk makes the effect of a button without a result visible: its mrNone
    // overwrites what was there.
    form.SetModalResult(mrOk);
    button->Click();  // mrNone: the form is no longer closing
    EXPECT_EQ(form.ModalResult(), mrNone);
    button->SetModalResult(mrYes);
    // The handler stores what the form holds on entry. The start value differs from mrYes, so the
    // check fails if the handler does not run or runs before the result is set.
    TModalResult seen = -1;
    button->SetOnClick([&](TObject*) {
        seen = form.ModalResult();
        form.SetModalResult(mrNo);
    });
    button->Click();
    EXPECT_EQ(seen, mrYes);
    EXPECT_EQ(form.ModalResult(), mrNo);
}

TEST(Button, EnterPressesTheFocusedButtonElseTheDefaultAndDisabledButtonsAreNotPressed) {
    TForm form(nullptr);
    auto* edit = Place<TEdit>(form, &form, "Edit");
    auto* okButton = Place<TButton>(form, &form, "Ok");
    auto* other = Place<TButton>(form, &form, "Other");
    okButton->SetDefault(true);
    okButton->SetModalResult(mrOk);
    other->SetModalResult(mrAbort);
    form.Show();
    TFormDriver user(form);
    EXPECT_EQ(form.ActiveControl(), edit);
    user.Enter();
    EXPECT_EQ(form.ModalResult(), mrOk);
    user.Focus("Other");
    // Other is not the default button, but it has the focus, so Enter goes to it and gives mrAbort
    // rather than mrOk.
    user.Enter();
    EXPECT_EQ(form.ModalResult(), mrAbort);
    // The result is cleared so that mrNone below proves that Enter pressed nothing while the
    // default button is disabled.
    form.SetModalResult(mrNone);
    okButton->SetEnabled(false);
    user.Focus("Edit");
    user.Enter();
    EXPECT_EQ(form.ModalResult(), mrNone);
    // Enter passes a disabled button by quietly, but a scripted click that names it raises an
    // error.
    EXPECT_THROW(user.Click("Ok"), EInvalidOperation);
    user.Escape();  // no Cancel button
    EXPECT_EQ(form.ModalResult(), mrNone);
}

TEST(CheckBox, ChangesFireOnClickAndTheUsersClickCyclesItsStates) {
    TForm form(nullptr);
    auto* box = Place<TCheckBox>(form, &form, "Box");
    int clicks = 0;
    box->SetOnClick([&](TObject*) { ++clicks; });
    // The box starts unchecked, so this changes nothing and fires no click.
    box->SetChecked(false);
    EXPECT_EQ(clicks, 0);
    box->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    box->SetAllowGrayed(true);
    // The box is checked when the cycle starts, so the first toggle gives grayed. Three toggles
    // plus the earlier SetChecked(true) make the four clicks expected below.
    const TCheckBoxState cycle[] = {cbGrayed, cbUnchecked, cbChecked};
    for (TCheckBoxState expected : cycle) {
        box->Toggle();
        EXPECT_EQ(box->State(), expected);
    }
    EXPECT_EQ(clicks, 4);
}

TEST(RadioGroup, AChangedItemIndexFiresOnClickAndAnIndexOutOfRangeIsRefused) {
    TForm form(nullptr);
    auto* group = Place<TRadioGroup>(form, &form, "Group");
    group->Items()->SetCommaText("a,b,c");
    std::vector<int> clicks;
    group->SetOnClick([&](TObject*) { clicks.push_back(group->ItemIndex()); });
    group->SetItemIndex(2);
    group->SetItemIndex(2);
    group->SetItemIndex(-1);
    // The refused index leaves no click behind: the log holds 2 and -1, and the repeated 2 added
    // nothing either.
    EXPECT_THROW(group->SetItemIndex(3), EListError);
    EXPECT_EQ(clicks, (std::vector<int>{2, -1}));
    group->SetItemIndex(2);
    group->Items()->Delete(2);  // the index follows the shrinking list
    EXPECT_EQ(group->ItemIndex(), 1);
}

TEST(ListBox, TheSelectionStaysOnItsItemsAsItemsComeAndGo) {
    TForm form(nullptr);
    auto* list = Place<TListBox>(form, &form, "List");
    list->Items()->SetCommaText("a,b,c,d");
    list->SetItemIndex(2);
    // The selected item c moves from index 2 to 3 when a line goes in above it, and back to 2 when
    // a is deleted. Deleting c itself then leaves no selection.
    list->Items()->Insert(0, "first");
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_TRUE(list->Selected(3));
    list->Items()->Delete(1);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->Items()->Strings(list->ItemIndex()), "c");
    list->Items()->Delete(2);
    EXPECT_EQ(list->ItemIndex(), -1);
    list->Items()->SetCommaText("a,b,c");
    list->SetItemIndex(0);
    list->Items()->Move(0, 2);  // a moved item is deleted and inserted: it loses the selection
    EXPECT_EQ(list->ItemIndex(), -1);
    list->SetItemIndex(1);
    // After the move the list reads b,c,a with c selected at 1. The exchange makes it b,a,c, and
    // index 1 stays selected although it now holds a.
    list->Items()->Exchange(1, 2);  // the selection stays where it was
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_TRUE(list->Selected(1));
    EXPECT_FALSE(list->Selected(2));
    list->SetItemIndex(9);  // an index the list does not have selects nothing
    EXPECT_EQ(list->ItemIndex(), -1);
    // Setting an index out of range is tolerated and clears the selection, but asking about one
    // throws.
    EXPECT_THROW(list->Selected(9), EStringListError);
}

TEST(ListBox, MultipleSelectionByClicksAndCtrlClicks) {
    TForm form(nullptr);
    auto* list = Place<TListBox>(form, &form, "List");
    list->SetMultiSelect(true);
    list->Items()->SetCommaText("a,b,c,d");
    int clicks = 0;
    list->SetOnClick([&](TObject*) { ++clicks; });
    struct Step {
        int index;
        bool extend;
        std::vector<bool> selected;
    };
    // Each step builds on the one before: a plain click selects 1, a Ctrl click adds 3, another on
    // 1 takes it out again, and a plain click on 0 drops the rest. ItemIndex follows the clicked
    // item even when that click deselects it.
    const Step steps[] = {{1, false, {false, true, false, false}},
                          {3, true, {false, true, false, true}},
                          {1, true, {false, false, false, true}},
                          {0, false, {true, false, false, false}}};
    for (const Step& s : steps) {
        list->ClickItem(s.index, s.extend);
        EXPECT_EQ(list->ItemIndex(), s.index);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(list->Selected(i), s.selected[static_cast<size_t>(i)]) << s.index << " item " << i;
        }
    }
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(list->SelCount(), 1);
    list->SetItemIndex(2);  // only the focus rectangle moves
    EXPECT_TRUE(list->Selected(0));
    EXPECT_FALSE(list->Selected(2));
}

TEST(ComboBox, ChoosingAnItemSetsTheTextAndFiresClickThenChange) {
    TForm form(nullptr);
    auto* combo = Place<TComboBox>(form, &form, "Combo");
    combo->Items()->SetCommaText("red,green,blue");
    std::vector<std::string> events;
    combo->SetOnClick([&](TObject*) { events.push_back("click " + combo->Text()); });
    combo->SetOnChange([&](TObject*) { events.push_back("change " + combo->Text()); });
    // SelectItem stands for the user's choice. Both events already see the new text, so the log
    // reads "click green" and then "change green".
    combo->SelectItem(1);
    combo->SetItemIndex(2);  // the program's choice fires nothing
    combo->SetText("pink");  // typed
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(events, (std::vector<std::string>{"click green", "change green", "change pink"}));
    combo->SetStyle(csDropDownList);
    // In this style the text has to match an item. The match ignores case and the item's own
    // spelling is shown, so BLUE gives index 2 and the text "blue".
    combo->SetText("BLUE");
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "blue");
    combo->SetText("pink");  // no such item: none chosen
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
}

TEST(SpinEdit, ValueIsKeptWithinItsBoundsUnlessBothAreEqual) {
    TForm form(nullptr);
    auto* spin = Place<TSpinEdit>(form, &form, "Spin");
    struct Case {
        int min, max, set, expected;
    };
    // Between differing bounds a value is pulled to the nearer one: 100 becomes 280 and 20000
    // becomes 16000. Equal bounds switch the limits off, whether they are 0 or 7, so -5 and 100000
    // stay.
    const Case cases[] = {{280, 16000, 100, 280},
                          {280, 16000, 20000, 16000},
                          {280, 16000, 1024, 1024},
                          {0, 0, -5, -5},
                          {7, 7, 100000, 100000}};
    for (const Case& c : cases) {
        spin->SetMinValue(c.min);
        spin->SetMaxValue(c.max);
        spin->SetValue(c.set);
        EXPECT_EQ(spin->Value(), c.expected) << c.min << ".." << c.max << " " << c.set;
        EXPECT_EQ(spin->Text(), std::to_string(c.expected));
    }
    spin->SetMinValue(3);
    spin->SetMaxValue(9);
    // Text that is not a number reads as the minimum, here 3.
    spin->SetText("many");
    EXPECT_EQ(spin->Value(), 3);
    spin->SetValue(9);
    spin->StepUp();
    EXPECT_EQ(spin->Value(), 9);
}

TEST(PageControl, TheUsersTabChoiceCanBeRefusedAndOnlyTheActiveSheetShows) {
    TForm form(nullptr);
    auto* pages = Place<TPageControl>(form, &form, "Pages");
    auto* one = Place<TTabSheet>(form, pages, "One");
    auto* two = Place<TTabSheet>(form, pages, "Two");
    EXPECT_EQ(pages->ActivePage(), one);
    EXPECT_EQ(two->PageIndex(), 1);
    bool allow = false;
    int changes = 0;
    // The handler copies allow at the time of the call, so one handler refuses the first choice
    // and accepts the second. The refused one fires no OnChange, hence a single change.
    pages->SetOnChanging([&](TObject*, bool& a) { a = allow; });
    pages->SetOnChange([&](TObject*) { ++changes; });
    EXPECT_FALSE(pages->SelectPage(two));
    EXPECT_EQ(pages->ActivePage(), one);
    allow = true;
    EXPECT_TRUE(pages->SelectPage(two));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(two->Visible());
    EXPECT_FALSE(one->Visible());
    // Deleting the active sheet does not activate the one that remains, so ActivePage becomes
    // null.
    delete two;
    EXPECT_EQ(pages->PageCount(), 1);
    EXPECT_EQ(pages->ActivePage(), nullptr);
    TPageControl other(nullptr);
    EXPECT_THROW(other.SetActivePage(one), EInvalidOperation);
}

TEST(OpenDialog, ExecuteGoesThroughTheHooks) {
    TScopedCapture capture;
    TOpenDialog dialog(nullptr);
    EXPECT_TRUE(dialog.Options() == TOpenOptions{ofHideReadOnly});
    EXPECT_EQ(dialog.FilterIndex(), 1);
    std::vector<std::string> events;
    dialog.SetOnShow([&](TObject*) { events.push_back("show"); });
    dialog.SetOnClose([&](TObject*) { events.push_back("close"); });
    dialog.SetFileName("*.db");
    EXPECT_FALSE(dialog.Execute());  // nothing queued: cancelled
    // Each queued script answers one Execute. It runs between OnShow and OnClose, can edit the
    // dialog as a user would, and its return value becomes that of Execute. The unanswered first
    // call still counts as a dialog.
    capture->QueueDialog([&](TCommonDialog& d) {
        auto& open = dynamic_cast<TOpenDialog&>(d);
        events.push_back("asked for " + open.FileName());
        open.SetFileName("/data/demo.db");
        return true;
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), "/data/demo.db");
    EXPECT_EQ(capture->DialogCount(), 2);
    EXPECT_EQ(events, (std::vector<std::string>{"show", "close", "show", "asked for *.db", "close"}));
}

TEST(Control, ACaptionThatIsTheNameFollowsARename) {
    TForm form(nullptr);
    auto* label = Place<TLabel>(form, &form, "Label1");
    EXPECT_EQ(label->Caption(), "Label1");
    label->SetName("Title");
    EXPECT_EQ(label->Caption(), "Title");
    // Once the caption differs from the name the link is broken, and the next rename leaves it
    // alone.
    label->SetCaption("User ID:");
    label->SetName("UIDLabel");
    EXPECT_EQ(label->Caption(), "User ID:");
}

}  // namespace
