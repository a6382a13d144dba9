// The standard controls as models: label, edit, button, check box, list box and combo
// box. Each keeps the state the user sees and fires the class library's events:
// - TEdit: a change of Text fires OnChange.
// - TCheckBox: a change of Checked (or State) fires OnClick, also when the program sets
//   it; Toggle is the user's click.
// - TButton: Click sets the form's ModalResult to the button's (mrNone included), then
//   fires OnClick.
// - TListBox: setting ItemIndex fires nothing (as the platform's list box); ClickItem is
//   the user's click, which selects and fires OnClick.
// - TComboBox: SelectItem is the user's choice from the list: Text follows, then OnClick
//   and OnChange fire; typing (SetText) fires OnChange.
// No event fires while the control is read from a form.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vcl/Controls.h"

namespace vcl {

class TLabel : public TGraphicControl {
  public:
    explicit TLabel(TComponent* owner);
    ~TLabel() override;

    TWinControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value) { autoSize_ = value; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value) { wordWrap_ = value; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { transparent_ = value; }
    void Notification(TComponent* component, TOperation operation) override;

  private:
    TWinControl* focusControl_ = nullptr;
    TComponent* focusComponent_ = nullptr;  // the same, compared when it goes away
    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool transparent_ = false;
};

class TCustomEdit : public TWinControl {
  public:
    explicit TCustomEdit(TComponent* owner);
    ~TCustomEdit() override;

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value) { maxLength_ = value; }
    // The character shown for each typed one (0: the text shows).
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char value) { passwordChar_ = value; }
    // As a form stores it: a text of one character ('*'), empty for none.
    std::string PasswordCharText() const { return passwordChar_ != 0 ? std::string(1, passwordChar_) : ""; }
    void SetPasswordCharText(const std::string& value) { passwordChar_ = value.empty() ? 0 : value[0]; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

  protected:
    void TextChanged() override;
    virtual void Change();

  private:
    int maxLength_ = 0;
    char passwordChar_ = 0;
    bool readOnly_ = false;
    bool modified_ = false;
    TNotifyEvent onChange_;
};

class TEdit : public TCustomEdit {
  public:
    using TCustomEdit::TCustomEdit;
    ~TEdit() override;
};

class TButton : public TWinControl {
  public:
    explicit TButton(TComponent* owner);
    ~TButton() override;

    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }
    // Pressed by Enter / Escape anywhere on the form.
    bool Default() const { return default_; }
    void SetDefault(bool value) { default_ = value; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    void Click() override;

  private:
    TModalResult modalResult_ = mrNone;
    bool default_ = false;
    bool cancel_ = false;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
DORVANE_ENUM_INFO(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed);
enum TLeftRight { taLeftJustify, taRightJustify };
DORVANE_ENUM_INFO(TLeftRight, taLeftJustify, taRightJustify);

class TCheckBox : public TWinControl {
  public:
    explicit TCheckBox(TComponent* owner);
    ~TCheckBox() override;

    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return state_; }
    void SetState(TCheckBoxState value);
    // Forms keep Checked; State only when it is grayed.
    bool IsStateStored() const { return state_ == cbGrayed; }
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool value) { allowGrayed_ = value; }
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight value) { alignment_ = value; }
    // The user's click: unchecked, checked, grayed (when allowed), round again.
    void Toggle();

  private:
    TCheckBoxState state_ = cbUnchecked;
    bool allowGrayed_ = false;
    TLeftRight alignment_ = taRightJustify;
};

class TListBox;

// The items of a list box: texts with objects, and which of them are selected; a
// deleted or inserted item moves the selection with it, as the platform's list does.
class TListBoxStrings : public TStrings {
  public:
    explicit TListBoxStrings(TListBox* listBox) : listBox_(listBox) {}
    ~TListBoxStrings() override;

    int Add(const std::string& s) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;

    bool Selected(int index) const;
    void SetSelected(int index, bool value);
    void Sort();

  private:
    struct Item {
        std::string text;
        TObject* object = nullptr;
        bool selected = false;
    };
    void CheckIndex(int index) const;
    TListBox* listBox_;
    std::vector<Item> items_;
};

class TListBox : public TWinControl {
  public:
    explicit TListBox(TComponent* owner);
    ~TListBox() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* value) { items_->Assign(value); }
    // The current item: the selected one, or with MultiSelect the one with the focus
    // rectangle (selected or not); -1 when none. Setting it fires nothing.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value);
    bool ExtendedSelect() const { return extendedSelect_; }
    void SetExtendedSelect(bool value) { extendedSelect_ = value; }
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    // EListError for an index out of range.
    bool Selected(int index) const { return items_->Selected(index); }
    void SetSelected(int index, bool value);
    int SelCount() const;
    void ClearSelection();

    // The user's click on an item: selects it alone (extend: with MultiSelect, toggles
    // it and keeps the others, as a Ctrl click), makes it current, fires OnClick.
    void ClickItem(int index, bool extend = false);

  private:
    friend class TListBoxStrings;
    // Keeps ItemIndex on its item as items come and go.
    void ItemInserted(int index);
    void ItemDeleted(int index);
    void ItemsCleared() { itemIndex_ = -1; }

    std::unique_ptr<TListBoxStrings> items_;
    int itemIndex_ = -1;
    bool multiSelect_ = false;
    bool extendedSelect_ = true;
    bool sorted_ = false;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
DORVANE_ENUM_INFO(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed,
                  csOwnerDrawVariable);

class TComboBox : public TWinControl {
  public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;

    TStrings* Items() const { return items_.get(); }
    void SetItems(TStrings* value) { items_->Assign(value); }
    // Setting ItemIndex shows that item's text (-1: an empty text); nothing fires.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    // In a drop-down list the text is always an item's: setting it selects the item of
    // that text (without regard to case), or none.
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle value) { style_ = value; }
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int value) { dropDownCount_ = value; }
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value) { maxLength_ = value; }

    // The user picks an item of the list.
    void SelectItem(int index);

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

  protected:
    void SetTextValue(const std::string& value) override;
    void TextChanged() override;

  private:
    void ItemsChanged();
    std::unique_ptr<TStringList> items_;
    int itemIndex_ = -1;
    TComboBoxStyle style_ = csDropDown;
    int dropDownCount_ = 8;
    bool sorted_ = false;
    int maxLength_ = 0;
    bool settingIndex_ = false;
    TNotifyEvent onChange_;
};

}  // namespace vcl
