// Forms as models: a form is the top control of a window, with its caption, its modal
// result, the focus (ActiveControl) and the class library's form events.
//
// ShowModal goes through the application's hooks (vcl/Forms.h): the form shows, its
// first control takes the focus, and the hooks run the modal loop: the console default
// closes at once with mrCancel; the capturing hooks of tests run a queued script that
// drives the controls (see TFormDriver in vcl/FormDriver.h). Pressing a button whose
// ModalResult is not mrNone sets the form's ModalResult, which ends the loop with it.
#pragma once

#include <functional>
#include <string>

#include "vcl/Controls.h"

namespace vcl {

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
DORVANE_ENUM_INFO(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin);
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter
};
DORVANE_ENUM_INFO(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                  poDesktopCenter);
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
DORVANE_ENUM_INFO(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp);
using TBorderIcons = Set<TBorderIcon>;
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

class TCustomForm : public TWinControl {
  public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;
    void BeforeDestruction() override;

    // Reads the form's layout (a text or binary form file of this form's class) into
    // this form, then fires OnCreate. Handlers named in the layout must be registered
    // (RegisterMethod) before.
    void LoadLayout(TStream* stream);
    void LoadLayout(const std::string& formText);
    // Fires OnCreate (for forms built in code).
    void DoCreate();

    // Shows the form modally and returns the result it closed with (see the file
    // comment). EInvalidOperation "Cannot make a visible window modal" when it shows.
    TModalResult ShowModal();
    bool Modal() const { return modal_; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }
    // Shows / hides the form without a modal loop (OnShow / OnHide).
    void Show();
    void Hide();
    // A modal form closes with mrCancel; any other hides (OnCloseQuery may refuse, OnClose
    // may change the action).
    void Close();
    bool CloseQuery();

    // The control that has (or gets, when the form shows) the focus. Setting it moves
    // the focus when the form shows (EInvalidOperation when the control cannot take it).
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);
    // The active control leaves the form: no control has the focus, nothing fires.
    void ForgetActiveControl() { activeControl_ = nullptr; }
    // Moves the focus to the next control in tab order that can take it.
    void SelectNext(bool goForward = true);
    // The button that Enter / Escape press: an enabled, showing button marked Default /
    // Cancel (the first in tab order), null when none.
    TControl* DefaultButton() const;
    TControl* CancelButton() const;

    const std::string& HelpFile() const { return helpFile_; }
    void SetHelpFile(const std::string& value) { helpFile_ = value; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value) { borderStyle_ = value; }
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons value) { borderIcons_ = value; }
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }
    int ClientWidth() const { return clientWidth_; }
    void SetClientWidth(int value) { clientWidth_ = value; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientHeight(int value) { clientHeight_ = value; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { pixelsPerInch_ = value; }
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int value) { textHeight_ = value; }

    const TNotifyEvent& OnCreate() const { return onCreate_; }
    void SetOnCreate(TNotifyEvent handler) { onCreate_ = std::move(handler); }
    const TNotifyEvent& OnDestroy() const { return onDestroy_; }
    void SetOnDestroy(TNotifyEvent handler) { onDestroy_ = std::move(handler); }
    const TNotifyEvent& OnShow() const { return onShow_; }
    void SetOnShow(TNotifyEvent handler) { onShow_ = std::move(handler); }
    const TNotifyEvent& OnHide() const { return onHide_; }
    void SetOnHide(TNotifyEvent handler) { onHide_ = std::move(handler); }
    const TNotifyEvent& OnActivate() const { return onActivate_; }
    void SetOnActivate(TNotifyEvent handler) { onActivate_ = std::move(handler); }
    const TCloseEvent& OnClose() const { return onClose_; }
    void SetOnClose(TCloseEvent handler) { onClose_ = std::move(handler); }
    const TCloseQueryEvent& OnCloseQuery() const { return onCloseQuery_; }
    void SetOnCloseQuery(TCloseQueryEvent handler) { onCloseQuery_ = std::move(handler); }

    bool CanFocus() const override;
    // The focus moves from the active control to this one (see vcl/Controls.h).
    void FocusControl(TWinControl* control);

    // A form is a root: its children are the controls it parents (and, for the root
    // being written, its other components).
    bool HasParent() const override { return false; }
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void Notification(TComponent* component, TOperation operation) override;

  protected:
    void VisibleChanged() override;

  private:
    // The first control in tab order that can take the focus, null when none.
    TWinControl* FirstFocusable() const;

    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    TWinControl* activeControl_ = nullptr;
    std::string helpFile_;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    bool destroyFired_ = false;
    bool quiet_ = false;  // hiding after a failed modal loop fires nothing
    TNotifyEvent onCreate_;
    TNotifyEvent onDestroy_;
    TNotifyEvent onShow_;
    TNotifyEvent onHide_;
    TNotifyEvent onActivate_;
    TCloseEvent onClose_;
    TCloseQueryEvent onCloseQuery_;
};

class TForm : public TCustomForm {
  public:
    using TCustomForm::TCustomForm;
    ~TForm() override;
};

}  // namespace vcl
