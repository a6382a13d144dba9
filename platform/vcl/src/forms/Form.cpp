// TCustomForm: showing (modal or not) through the application's hooks, focus moves with
// their OnExit/OnEnter events, the Default and Cancel buttons, loading a layout. The
// form classes' descriptions and the registration of every control class for the form
// reader are here, so a program that has a form can read any layout.
#include "vcl/Form.h"

#include "vcl/ComCtrls.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormFormat.h"
#include "vcl/Spin.h"
#include "vcl/StdCtrls.h"
#include "vcl/Streaming.h"

namespace vcl {

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    // A form starts hidden, which matches the default of Visible in kFormProps. No handler is set
    // yet, so OnHide cannot run from here.
    SetVisible(false);
    SetParentFont(false);
}

TCustomForm::~TCustomForm() = default;

// Runs OnDestroy while the form is still whole. The flag is set before the handler is called, so a
// second call, even from inside the handler, does not run it again.
void TCustomForm::BeforeDestruction() {
    if (!destroyFired_ && !ComponentState().Contains(csDestroying)) {
        destroyFired_ = true;
        if (onDestroy_) {
            onDestroy_(this);
        }
    }
    TWinControl::BeforeDestruction();
}

// The text converters are installed on first need, so that layouts in text form can be read.
// OnCreate runs after ReadForm, when the properties and components are in place, and is not
// reached if reading throws.
void TCustomForm::LoadLayout(TStream* stream) {
    if (!FormTextConverters().toBinary) {
        InstallFormTextConverters();
    }
    ReadForm(stream, this);
    DoCreate();
}

void TCustomForm::LoadLayout(const std::string& formText) {
    TStringStream stream(formText);
    LoadLayout(&stream);
}

void TCustomForm::DoCreate() {
    if (onCreate_) {
        onCreate_(this);
    }
}

// Shows the form, lets the application's hook run it, then calls OnClose and hides it. The form
// must be hidden and not already modal. The help file pushed here is popped on both the normal and
// the error path.
TModalResult TCustomForm::ShowModal() {
    if (Visible() || modal_) {
        throw EInvalidOperation("Cannot make a visible window modal");
    }
    modalResult_ = mrNone;
    modal_ = true;
    Application().PushHelpFile(helpFile_);
    try {
        // The form must be visible before a control is chosen, since CanFocus fails for controls
        // on a hidden form.
        SetVisible(true);
        // The control named by ActiveControl takes the focus, else the first in tab order.
        TWinControl* first =
            activeControl_ != nullptr && activeControl_->CanFocus() ? activeControl_ : FirstFocusable();
        // Cleared so that FocusControl sees a change and runs OnEnter even when the chosen control
        // is the one already named.
        activeControl_ = nullptr;
        FocusControl(first);
        if (onActivate_) {
            onActivate_(this);
        }
        TModalResult answer = Application().Hooks().ShowModal(*this);
        // A result set on the form wins over the hook's answer, and an answer of mrNone counts as
        // mrCancel. If the form holds mrOk and the hook returns mrCancel, the result is mrOk.
        if (modalResult_ == mrNone) {
            modalResult_ = answer == mrNone ? mrCancel : answer;
        }
        TCloseAction action = caHide;
        if (onClose_) {
            onClose_(this, action);
        }
    } catch (...) {
        // The error passes on; the form is no longer modal nor shown.
        modal_ = false;
        Application().PopHelpFile();
        // Hides the form without running OnHide while the exception is on its way out.
        quiet_ = true;
        SetVisible(false);
        quiet_ = false;
        throw;
    }
    modal_ = false;
    Application().PopHelpFile();
    SetVisible(false);
    return modalResult_;
}

// An active control that can take the focus stays as it is, with no new OnEnter; otherwise the
// first tab stop gets the focus. The form is made visible first because CanFocus depends on it.
void TCustomForm::Show() {
    SetVisible(true);
    if (activeControl_ == nullptr || !activeControl_->CanFocus()) {
        activeControl_ = nullptr;
        FocusControl(FirstFocusable());
    }
}

void TCustomForm::Hide() {
    SetVisible(false);
}

// For a modal form this only records mrCancel; OnClose and the hiding are left to ShowModal.
// Otherwise OnCloseQuery may refuse, and then OnClose may set caNone to keep the form open. Every
// other action hides it.
void TCustomForm::Close() {
    if (modal_) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) {
        return;
    }
    TCloseAction action = caHide;
    if (onClose_) {
        onClose_(this, action);
    }
    if (action != caNone) {
        Hide();
    }
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (onCloseQuery_) {
        onCloseQuery_(this, canClose);
    }
    return canClose;
}

// Reading a layout and the error path of ShowModal change the visibility without events.
void TCustomForm::VisibleChanged() {
    if (Reading() || quiet_) {
        return;
    }
    const TNotifyEvent& event = Visible() ? onShow_ : onHide_;
    if (event) {
        event(this);
    }
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control == activeControl_) {
        return;
    }
    // While the form is loading or hidden, CanFocus cannot give a useful answer, so the control is
    // stored unchecked. Show and ShowModal test it later and fall back to the first tab stop.
    if (ComponentState().Contains(csLoading) || !Showing()) {
        activeControl_ = control;
        return;
    }
    if (control != nullptr && !control->CanFocus()) {
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    }
    FocusControl(control);
}

// Does not test CanFocus; callers do that beforehand. On a hidden form it only records the control
// and runs no events.
void TCustomForm::FocusControl(TWinControl* control) {
    if (control == activeControl_) {
        return;
    }
    TWinControl* old = activeControl_;
    // ActiveControl names the new control while OnExit of the old one runs.
    activeControl_ = control;
    if (!Showing()) {
        return;
    }
    if (old != nullptr) {
        old->DoExit();
    }
    // The OnExit handler may have moved the focus elsewhere. That nested call has then already
    // entered its own target, so this control must not be entered as well.
    if (control != nullptr && activeControl_ == control) {
        control->DoEnter();
    }
}

void TCustomForm::SelectNext(bool goForward) {
    TWinControl* next = FindNextControl(activeControl_, goForward, true);
    if (next != nullptr) {
        FocusControl(next);
    }
}

TWinControl* TCustomForm::FirstFocusable() const {
    return FindNextControl(nullptr, true, true);
}

namespace {

// The flag is a pointer to the getter to test, so one search serves both Default and Cancel. The
// first match in tab order wins, and hidden or disabled buttons are passed over.
TControl* FindButton(const TCustomForm& form, bool (TButton::*flag)() const) {
    for (TWinControl* c : form.TabOrderedDescendants()) {
        auto* button = dynamic_cast<TButton*>(c);
        if (button != nullptr && (button->*flag)() && button->CanFocus()) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace

TControl* TCustomForm::DefaultButton() const {
    return FindButton(*this, &TButton::Default);
}

TControl* TCustomForm::CancelButton() const {
    return FindButton(*this, &TButton::Cancel);
}

bool TCustomForm::CanFocus() const {
    return Visible() && Enabled();
}

// Components without a parent, such as dialogs, are in no control's child list, so the form adds
// them after its controls. It does so only when it is itself the root.
void TCustomForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    TWinControl::GetChildren(proc, root);
    if (root == this) {
        for (int i = 0; i < ComponentCount(); ++i) {
            TComponent* c = Components(i);
            if (!c->HasParent()) {
                proc(c);
            }
        }
    }
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // Drops the pointer to a component that is going away, so activeControl_ does not outlive its
    // target.
    if (operation == opRemove && component == activeControl_) {
        activeControl_ = nullptr;
    }
}

TForm::~TForm() = default;

// ---------------------------------------------------------------------------------------
// Descriptions and registration

const Published<TCustomForm, TWinControl> kCustomFormProps{};

const Published<TForm, TCustomForm> kFormProps{
    Prop("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl),
    Prop("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
        .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize}),
    Prop("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable),
    Prop("Caption", &TControl::Caption, &TControl::SetCaption),
    Prop("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight).NoDefault(),
    Prop("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth).NoDefault(),
    Prop("Color", &TControl::Color, &TControl::SetColor).Default(clBtnFace),
    Prop("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true),
    Prop("Font", &TControl::Font, &TControl::SetFont),
    Prop("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext).Default(0),
    Prop("HelpFile", &TCustomForm::HelpFile, &TCustomForm::SetHelpFile),
    Prop("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned),
    Prop("Visible", &TControl::Visible, &TControl::SetVisible).Default(false),
    Prop("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch).NoDefault(),
    Prop("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight).NoDefault(),
    Prop("OnActivate", &TCustomForm::OnActivate, &TCustomForm::SetOnActivate),
    Prop("OnClose", &TCustomForm::OnClose, &TCustomForm::SetOnClose),
    Prop("OnCloseQuery", &TCustomForm::OnCloseQuery, &TCustomForm::SetOnCloseQuery),
    Prop("OnCreate", &TCustomForm::OnCreate, &TCustomForm::SetOnCreate),
    Prop("OnDestroy", &TCustomForm::OnDestroy, &TCustomForm::SetOnDestroy),
    Prop("OnHide", &TCustomForm::OnHide, &TCustomForm::SetOnHide),
    Prop("OnShow", &TCustomForm::OnShow, &TCustomForm::SetOnShow),
};

namespace {

// The form reader creates every control class by name.
const bool kControlClassesRegistered = [] {
    // Runs during static initialization, as the initializer of the constant. A new control class
    // must join this list to be created by name from a layout.
    RegisterClasses<TForm, TLabel, TEdit, TButton, TCheckBox, TListBox, TComboBox, TRadioGroup, TSpinEdit,
                    TPageControl, TTabSheet, TOpenDialog, TBevel, TImage>();
    return true;
}();

}  // namespace

}  // namespace vcl
