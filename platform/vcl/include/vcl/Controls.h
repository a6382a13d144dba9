// Controls as models: the state of a control (parent, position, visibility, enabled
// state, tab order, focus) and the class library's events, with no window and no
// drawing. What a test drives through these objects is what a terminal front end draws.
//
// Parents and owners are separate, as in the class library: the owner (a form, usually)
// deletes its components; the parent (a form, a tab sheet, a panel) shows the controls
// placed on it, keeps their tab order and writes them inside itself in a form file. A
// control that goes away leaves its parent first; a parent that goes away lets go of its
// controls (their owner still deletes them).
//
// Focus lives in the form (TCustomForm, vcl/Form.h): SetFocus on a control asks its
// form to move the focus there, which fires OnExit of the control left and then OnEnter
// of the one entered; the form's ActiveControl already names the new control while
// OnExit runs, as the class library has it. Only a control that is showing (it and
// every parent visible, all enabled) can take the focus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"
#include "vcl/System.h"
#include "vcl/TypInfo.h"

namespace vcl {

class TWinControl;
class TCustomForm;

// A control asked for what it cannot do now (focus while hidden or disabled, a modal
// form that already shows) raises EInvalidOperation (vcl/SysUtils.h).

// Colours: RGB values, or system colours (0x80000000 | the platform's colour index).
using TColor = int32_t;
enum : TColor {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clNavy = 0x800000,
    clGray = 0x808080,
    clRed = 0x0000FF,
    clBlue = 0xFF0000,
    clWhite = 0xFFFFFF,
    clScrollBar = static_cast<TColor>(0x80000000),
    clWindow = static_cast<TColor>(0x80000005),
    clWindowText = static_cast<TColor>(0x80000008),
    clBtnFace = static_cast<TColor>(0x8000000F),
    clBtnText = static_cast<TColor>(0x80000012),
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;
DORVANE_ENUM_INFO(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut);

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
DORVANE_ENUM_INFO(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient);

// A control's font: a persistent sub-object, copied by Assign. Height is the class
// library's: negative for the character height in pixels.
class TFont : public TPersistent {
  public:
    TFont() = default;
    ~TFont() override;
    void Assign(TPersistent* source) override;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value);
    int Height() const { return height_; }
    void SetHeight(int value);
    // Points at 96 pixels per inch: Size = -Height * 72 / 96.
    int Size() const;
    void SetSize(int value);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    int Charset() const { return charset_; }
    void SetCharset(int value);

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

  private:
    void Changed();
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TFontStyles style_;
    TColor color_ = clWindowText;
    int charset_ = 1;  // DEFAULT_CHARSET
    TNotifyEvent onChange_;
};

// The base of everything placed on a form. Caption and Text are the same window text
// (descendants publish whichever the class library calls it).
class TControl : public TComponent {
  public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // Moves the control to another parent (null: none). A control cannot be its own
    // parent or that of one of its parents (EInvalidOperation).
    virtual void SetParent(TWinControl* parent);

    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool value);
    // Visible, and every parent visible (a form only while it shows).
    bool Showing() const;
    int Left() const { return left_; }
    void SetLeft(int value) { left_ = value; }
    int Top() const { return top_; }
    void SetTop(int value) { top_ = value; }
    int Width() const { return width_; }
    void SetWidth(int value) { width_ = value; }
    int Height() const { return height_; }
    void SetHeight(int value) { height_ = value; }
    void SetBounds(int left, int top, int width, int height);
    TAlign Align() const { return align_; }
    void SetAlign(TAlign value) { align_ = value; }
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* value) { font_->Assign(value); }
    // A control shows its parent's font until its own font is changed.
    bool ParentFont() const { return parentFont_; }
    bool IsFontStored() const { return !parentFont_; }
    void SetParentFont(bool value) { parentFont_ = value; }
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool value) { parentColor_ = value; }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int value) { helpContext_ = value; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value) { hint_ = value; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }

    const std::string& Caption() const { return text_; }
    void SetCaption(const std::string& value) { SetTextValue(value); }
    const std::string& Text() const { return text_; }
    void SetText(const std::string& value) { SetTextValue(value); }

    // A control whose caption is its name (or, new, has neither) follows a rename, so a
    // control dropped on a form shows its name; never while a form is read.
    void SetName(const std::string& name) override;

    // Fires OnClick. Descendants that a click changes (a check box, a button) override
    // it; the scripted user of TFormDriver (vcl/Form.h) calls it only on enabled,
    // showing controls.
    virtual void Click();
    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

    // --- streaming: controls are written inside their parent.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    void ReadState(TReader* reader) override;

    // Whether events fire: not while the control is being read from a form.
    bool Reading() const { return ComponentState().Contains(csReading); }

  protected:
    virtual void SetTextValue(const std::string& value);
    // The window text changed (after the change).
    virtual void TextChanged() {}
    // Visible changed (after the change).
    virtual void VisibleChanged() {}

  private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    bool visible_ = true;
    bool enabled_ = true;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    TAlign align_ = alNone;
    TColor color_ = clBtnFace;
    std::unique_ptr<TFont> font_;
    bool parentFont_ = true;
    bool parentColor_ = false;
    int helpContext_ = 0;
    std::string hint_;
    bool showHint_ = false;
    std::string text_;
    TNotifyEvent onClick_;
};

// A control without a window of its own: it never takes the focus (TLabel).
class TGraphicControl : public TControl {
  public:
    using TControl::TControl;
    ~TGraphicControl() override;
};

// A control that holds other controls and can take the focus.
class TWinControl : public TControl {
  public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    // EListError "List index out of bounds (i)".
    TControl* Controls(int index) const;
    // The windowed children in tab order.
    const std::vector<TWinControl*>& TabList() const { return tabList_; }

    // Position among the parent's windowed controls, -1 without a parent. Setting it
    // moves the control there (clamped), the others following; while the form is read,
    // the values are kept and applied once the parent's children are all read.
    int TabOrder() const;
    void SetTabOrder(int value);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool value) { tabStop_ = value; }

    // Showing and enabled, every parent enabled, on a form.
    virtual bool CanFocus() const;
    // The form's focus moves here (EInvalidOperation "Cannot focus a disabled or
    // invisible window" when it cannot).
    void SetFocus();
    bool Focused() const;
    // The next (or previous) control of the form's tab order that can take the focus,
    // among this control's descendants, after current (null: from the start).
    TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop) const;
    // Every windowed descendant in tab order (parents before their children).
    std::vector<TWinControl*> TabOrderedDescendants() const;

    void SetEnabled(bool value) override;

    const TNotifyEvent& OnEnter() const { return onEnter_; }
    void SetOnEnter(TNotifyEvent handler) { onEnter_ = std::move(handler); }
    const TNotifyEvent& OnExit() const { return onExit_; }
    void SetOnExit(TNotifyEvent handler) { onExit_ = std::move(handler); }

    // The form calls these as the focus moves.
    virtual void DoEnter();
    virtual void DoExit();

    // --- streaming: the children owned by the root are written inside.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void ReadState(TReader* reader) override;

  protected:
    // A child joined (true) or left (false).
    virtual void ControlListChanged(TControl* /*control*/, bool /*inserted*/) {}

  private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void FixupTabList();

    std::vector<TControl*> controls_;    // not owned
    std::vector<TWinControl*> tabList_;  // not owned, the windowed subset in tab order
    int tabOrder_ = -1;                  // the value read from a form, until fixed up
    bool tabStop_ = false;
    TNotifyEvent onEnter_;
    TNotifyEvent onExit_;
};

// The form a control sits on (following parents), null when none.
TCustomForm* GetParentForm(const TControl* control);

}  // namespace vcl
