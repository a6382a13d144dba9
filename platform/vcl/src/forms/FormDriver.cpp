// The scripted user of a form.
#include "vcl/FormDriver.h"

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace vcl {

// Turns a missing name into an exception, so callers need no null check. The result may still be a
// component that is not a control.
TComponent* TFormDriver::FindControl(const std::string& name) const {
    TComponent* c = form_.FindComponent(name);
    if (c == nullptr) {
        throw EComponentError("The form " + form_.Name() + " has no component " + name);
    }
    return c;
}

// Allows only what a user could reach: the control and all its parents must be visible and
// enabled. It then moves the focus there, so OnExit and OnEnter run before the action itself. A
// control that cannot take the focus leaves it where it was.
TControl& TFormDriver::Reach(const std::string& name) {
    auto* control = dynamic_cast<TControl*>(FindControl(name));
    if (control == nullptr) {
        throw EComponentError("Component " + name + " is not a control");
    }
    bool enabled = true;
    for (const TControl* c = control; c != nullptr; c = c->Parent()) {
        enabled = enabled && c->Enabled();
    }
    if (!control->Showing() || !enabled) {
        throw EInvalidOperation("Control " + name + " is hidden or disabled");
    }
    if (auto* win = dynamic_cast<TWinControl*>(control); win != nullptr && win->CanFocus()) {
        form_.FocusControl(win);
    }
    return *control;
}

// Reach has already moved the focus; the test afterwards only rejects controls that are not
// windowed, such as a label.
void TFormDriver::Focus(const std::string& name) {
    auto* win = dynamic_cast<TWinControl*>(&Reach(name));
    if (win == nullptr) {
        throw EInvalidOperation("Control " + name + " cannot take the focus");
    }
}

void TFormDriver::Click(const std::string& name) {
    TControl& control = Reach(name);
    // A click on a check box has to change its state, so it goes through Toggle rather than Click.
    if (auto* box = dynamic_cast<TCheckBox*>(&control)) {
        box->Toggle();
    } else {
        control.Click();
    }
}

// Replaces the whole text rather than adding to it. Only edits that are not read-only and combo
// boxes accept it, and the focus has already moved when the others are refused.
void TFormDriver::Type(const std::string& name, const std::string& text) {
    TControl& control = Reach(name);
    auto* edit = dynamic_cast<TCustomEdit*>(&control);
    if (edit != nullptr && edit->ReadOnly()) {
        throw EInvalidOperation("Edit " + name + " is read-only");
    }
    if (edit == nullptr && dynamic_cast<TComboBox*>(&control) == nullptr) {
        throw EInvalidOperation("Control " + name + " takes no text");
    }
    control.SetText(text);
}

void TFormDriver::Check(const std::string& name, bool checked) {
    auto* box = dynamic_cast<TCheckBox*>(&Reach(name));
    if (box == nullptr) {
        throw EInvalidOperation("Control " + name + " is not a check box");
    }
    // A box already in the wanted state is not set again, though Reach has still given it the
    // focus.
    if (box->Checked() != checked) {
        box->SetChecked(checked);
    }
}

// Picks an item by index in whichever way the control's class offers. Only a list box uses extend;
// the others ignore it.
void TFormDriver::Select(const std::string& name, int index, bool extend) {
    TControl& control = Reach(name);
    if (auto* group = dynamic_cast<TRadioGroup*>(&control)) {
        group->SetItemIndex(index);
    } else if (auto* list = dynamic_cast<TListBox*>(&control)) {
        list->ClickItem(index, extend);
    } else if (auto* combo = dynamic_cast<TComboBox*>(&control)) {
        combo->SelectItem(index);
    } else if (auto* pages = dynamic_cast<TPageControl*>(&control)) {
        pages->SelectPage(pages->Pages(index));
    } else {
        throw EInvalidOperation("Control " + name + " has no items");
    }
}

void TFormDriver::Tab(bool forward) {
    form_.SelectNext(forward);
}

// A focused button takes the key ahead of the form's default button. With neither, nothing
// happens.
void TFormDriver::Enter() {
    TControl* button = dynamic_cast<TButton*>(form_.ActiveControl());
    if (button == nullptr) {
        button = form_.DefaultButton();
    }
    if (button != nullptr) {
        button->Click();
    }
}

void TFormDriver::Escape() {
    if (TControl* button = form_.CancelButton()) {
        button->Click();
    }
}

// Uses the nearest nonzero help context from the focused control upwards: an edit with 0 inside a
// group with 120 asks for 120. The form's own context serves when there is no active control.
void TFormDriver::F1() {
    int context = 0;
    for (const TControl* c = form_.ActiveControl(); c != nullptr && context == 0; c = c->Parent()) {
        context = c->HelpContext();
    }
    Application().HelpContext(context != 0 ? context : form_.HelpContext());
}

}  // namespace vcl
