// The standard controls: label, edit, button, check box, list box (with its selection
// kept on the items) and combo box, and their descriptions.
#include "vcl/StdCtrls.h"

#include <algorithm>

#include "ControlDescriptions.h"
#include "vcl/Form.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 17);
}

TLabel::~TLabel() = default;

void TLabel::SetFocusControl(TWinControl* value) {
    focusControl_ = value;
    // Notification compares this second pointer with the component being removed and then clears
    // both, so the two must be set together.
    focusComponent_ = value;
    if (value != nullptr) {
        // The control may be freed before the label. This asks it to tell the label, so that
        // Notification can drop the pointers before they dangle.
        value->FreeNotification(this);
    }
}

void TLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == focusComponent_) {
        focusControl_ = nullptr;
        focusComponent_ = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomEdit::~TCustomEdit() = default;

void TCustomEdit::TextChanged() {
    // Set even while the form is being read; Change holds back just the event.
    modified_ = true;
    Change();
}

void TCustomEdit::Change() {
    if (!Reading() && onChange_) {
        onChange_(this);
    }
}

TEdit::~TEdit() = default;

// ---------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

TButton::~TButton() = default;

void TButton::Click() {
    // The form closes with the button's result; a handler may still change it.
    if (TCustomForm* form = GetParentForm(this)) {
        // Passed on even when it is 0. A button that is on no form skips this and goes straight to
        // the click.
        form->SetModalResult(modalResult_);
    }
    TWinControl::Click();
}

// ---------------------------------------------------------------------------------------
// TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

TCheckBox::~TCheckBox() = default;

// A change of state counts as a click, whether it comes from Toggle or from an assignment in code.
// Setting the state it already has does nothing, and while the form is being read the value is
// stored without a click.
void TCheckBox::SetState(TCheckBoxState value) {
    if (value == state_) {
        return;
    }
    // Stored before Click, so that a handler reads the new state.
    state_ = value;
    if (!Reading()) {
        Click();
    }
}

// Steps from unchecked to checked, then to grayed if allowed, then back: three steps with
// allowGrayed_, two without. A box that is grayed while graying is not allowed still gets back to
// unchecked.
void TCheckBox::Toggle() {
    switch (state_) {
        case cbUnchecked:
            SetState(cbChecked);
            break;
        case cbChecked:
            SetState(allowGrayed_ ? cbGrayed : cbUnchecked);
            break;
        case cbGrayed:
            SetState(cbUnchecked);
            break;
    }
}

// ---------------------------------------------------------------------------------------
// TListBoxStrings

TListBoxStrings::~TListBoxStrings() = default;

// Callers index items_ right after this call, so they depend on Error raising and not returning.
// An empty list refuses every index.
void TListBoxStrings::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        Error("List index out of bounds (%d)", index);
    }
}

int TListBoxStrings::Add(const std::string& s) {
    int index = Count();
    if (listBox_->Sorted()) {
        index = 0;
        // Passing over equal texts puts a new one after those already there: adding "b" to a, b, c
        // gives index 2. The search counts on the items being in order already.
        while (index < Count() && CompareStrings(items_[static_cast<size_t>(index)].text, s) <= 0) {
            ++index;
        }
    }
    Insert(index, s);
    return index;
}

void TListBoxStrings::Insert(int index, const std::string& s) {
    // An index equal to Count() is allowed and appends. The position is taken as given, also in a
    // sorted list; finding the sorted place is left to Add.
    if (index < 0 || index > Count()) {
        Error("List index out of bounds (%d)", index);
    }
    items_.insert(items_.begin() + index, Item{s, nullptr, false});
    listBox_->ItemInserted(index);
}

void TListBoxStrings::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
    // Told after the erase, because ItemDeleted compares the index with the new count.
    listBox_->ItemDeleted(index);
}

void TListBoxStrings::Clear() {
    items_.clear();
    listBox_->ItemsCleared();
}

void TListBoxStrings::Exchange(int index1, int index2) {
    // Both indexes are checked before anything moves, so a bad one leaves the list as it was.
    CheckIndex(index1);
    CheckIndex(index2);
    // The selection stays at its positions, as with the platform's list.
    Item& a = items_[static_cast<size_t>(index1)];
    Item& b = items_[static_cast<size_t>(index2)];
    std::swap(a.text, b.text);
    std::swap(a.object, b.object);
}

std::string TListBoxStrings::Get(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].text;
}

void TListBoxStrings::Put(int index, const std::string& s) {
    CheckIndex(index);
    // The item keeps its object, its selection and its place.
    items_[static_cast<size_t>(index)].text = s;
}

TObject* TListBoxStrings::GetObject(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].object;
}

void TListBoxStrings::PutObject(int index, TObject* object) {
    CheckIndex(index);
    items_[static_cast<size_t>(index)].object = object;
}

bool TListBoxStrings::Selected(int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].selected;
}

// Sets the bare flag and leaves the list box's itemIndex_ alone. Keeping a single selection in
// step with the index is up to the TListBox methods that call this.
void TListBoxStrings::SetSelected(int index, bool value) {
    CheckIndex(index);
    items_[static_cast<size_t>(index)].selected = value;
}

void TListBoxStrings::Sort() {
    // Whole items move, so object and selection travel with their text, and equal texts keep their
    // order. The list box's itemIndex_ is not adjusted here; TListBox::SetSorted looks it up
    // again.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

// ---------------------------------------------------------------------------------------
// TListBox

TListBox::TListBox(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TListBoxStrings>(this)) {
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetColor(clWindow);
}

TListBox::~TListBox() = default;

void TListBox::SetItemIndex(int value) {
    if (value < -1 || value >= items_->Count()) {
        // The platform's list box ignores an index it does not have.
        value = -1;
    }
    // In a single-selection list the flags follow the index, and -1 clears them all. With multiple
    // selection the index is just the current item and the flags stay.
    if (!multiSelect_) {
        for (int i = 0; i < items_->Count(); ++i) {
            items_->SetSelected(i, i == value);
        }
    }
    itemIndex_ = value;
}

void TListBox::SetMultiSelect(bool value) {
    if (value == multiSelect_) {
        return;
    }
    multiSelect_ = value;
    if (!multiSelect_) {
        // One selected item at most may remain. With items 1 and 3 selected, a current item 3
        // stays and 1 is cleared; a current item 2 gives -1 and clears both. multiSelect_ must
        // already be off, or SetItemIndex would leave the flags alone.
        SetItemIndex(itemIndex_ >= 0 && items_->Selected(itemIndex_) ? itemIndex_ : -1);
    }
}

void TListBox::SetSorted(bool value) {
    sorted_ = value;
    if (sorted_) {
        int current = itemIndex_;
        // The current item is remembered by its text, since sorting changes its position: in c, a,
        // b with index 0, the index becomes 2. Turning sorting off leaves the order as it is.
        std::string text = current >= 0 ? items_->Strings(current) : std::string();
        items_->Sort();
        if (current >= 0) {
            itemIndex_ = items_->IndexOf(text);
        }
    }
}

void TListBox::SetSelected(int index, bool value) {
    if (!multiSelect_) {
        // Without this check SetItemIndex would quietly turn a bad index into -1 and clear the
        // selection.
        items_->Selected(index);  // checks the index
        if (value) {
            SetItemIndex(index);
        } else if (itemIndex_ == index) {
            SetItemIndex(-1);
        }
        return;
    }
    items_->SetSelected(index, value);
}

int TListBox::SelCount() const {
    if (!multiSelect_) {
        return -1;  // as the platform answers for a single-selection list
    }
    int count = 0;
    for (int i = 0; i < items_->Count(); ++i) {
        count += items_->Selected(i) ? 1 : 0;
    }
    return count;
}

void TListBox::ClearSelection() {
    for (int i = 0; i < items_->Count(); ++i) {
        items_->SetSelected(i, false);
    }
    // With multiple selection the current item stays although nothing is selected any more.
    if (!multiSelect_) {
        itemIndex_ = -1;
    }
}

// Does what a user's click does. With 1 and 3 selected, an extending click on 3 leaves 1, and a
// plain click on 3 leaves 3 alone. Click comes last, so a handler sees the new selection, and it
// is raised even if nothing changed.
void TListBox::ClickItem(int index, bool extend) {
    items_->Selected(index);  // checks the index
    if (multiSelect_) {
        if (extend) {
            items_->SetSelected(index, !items_->Selected(index));
        } else {
            ClearSelection();
            items_->SetSelected(index, true);
        }
        itemIndex_ = index;
    } else {
        SetItemIndex(index);
    }
    Click();
}

void TListBox::ItemInserted(int index) {
    // Keeps the index on the same item: with 2 current, inserting at 2 moves it to 3, and
    // inserting at 3 leaves it. An index of -1 stays, as positions start at 0.
    if (itemIndex_ >= index) {
        ++itemIndex_;
    }
}

void TListBox::ItemDeleted(int index) {
    if (itemIndex_ == index) {
        // With multiple selection the item that moves into the gap becomes current, unless the
        // last one was deleted. Of five items, deleting a current 2 keeps 2, while deleting a
        // current 4 gives -1, as four are left.
        itemIndex_ = multiSelect_ && index < items_->Count() ? index : -1;
    } else if (itemIndex_ > index) {
        --itemIndex_;
    }
}

// ---------------------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
    // A plain TStringList does not know the box, unlike TListBoxStrings, so the box learns of
    // changes through this event.
    items_->SetOnChange([this](TObject*) { ItemsChanged(); });
}

TComboBox::~TComboBox() = default;

void TComboBox::ItemsChanged() {
    // The event does not say what changed, so the index is dropped just when it lies past the end:
    // index 2 becomes -1 once two items are left.
    if (itemIndex_ >= items_->Count()) {
        itemIndex_ = -1;
    }
}

void TComboBox::SetItemIndex(int value) {
    if (value < -1 || value >= items_->Count()) {
        value = -1;
    }
    itemIndex_ = value;
    // Keeps TextChanged from raising OnChange while the text follows the index.
    settingIndex_ = true;
    // The inherited method is called by name because this class's own SetTextValue calls
    // SetItemIndex for a drop-down list, and the two would call each other without end.
    TWinControl::SetTextValue(value >= 0 ? items_->Strings(value) : std::string());
    settingIndex_ = false;
}

void TComboBox::SetSorted(bool value) {
    sorted_ = value;
    // Read before sorting, as the old index may then point at another item.
    std::string text = Text();
    items_->SetSorted(value);
    if (itemIndex_ >= 0) {
        itemIndex_ = items_->IndexOf(text);
    }
}

// The path of a user's choice: unlike SetItemIndex it raises an error for a bad index, and it
// reports the choice even when the same item is picked again.
void TComboBox::SelectItem(int index) {
    if (index < 0 || index >= items_->Count()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    SetItemIndex(index);
    Click();
    // SetItemIndex has kept OnChange silent, so it is raised here, once and after Click.
    if (onChange_) {
        onChange_(this);
    }
}

void TComboBox::SetTextValue(const std::string& value) {
    if (style_ == csDropDownList) {
        // The text of a drop-down list is always one of its items.
        int index = items_->IndexOf(value);
        // A text that matches no item gives -1, which also empties the text.
        SetItemIndex(index);
        return;
    }
    int index = items_->IndexOf(value);
    // IndexOf may match in another case, so the text is compared again: typing "red" beside an
    // item "Red" keeps "red" and leaves no item current.
    itemIndex_ = index >= 0 && items_->Strings(index) == value ? index : -1;
    TWinControl::SetTextValue(value);
}

void TComboBox::TextChanged() {
    if (!settingIndex_ && !Reading() && onChange_) {
        onChange_(this);
    }
}

// ---------------------------------------------------------------------------------------
// Descriptions

const Published<TLabel, TGraphicControl> kLabelProps{
    ControlPublished(clBtnFace),
    {
        Prop("Align", &TControl::Align, &TControl::SetAlign).Default(alNone),
        Prop("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true),
        Prop("Caption", &TControl::Caption, &TControl::SetCaption),
        Prop("FocusControl", &TLabel::FocusControl, &TLabel::SetFocusControl),
        Prop("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(false),
        Prop("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false),
    }};

// Adds no properties of its own; TEdit and TSpinEdit each list the edit properties they publish.
const Published<TCustomEdit, TWinControl> kCustomEditProps{};

const Published<TEdit, TCustomEdit> kEditProps{
    WinControlPublished(clWindow, true),
    {
        Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0),
        Prop("PasswordChar", &TCustomEdit::PasswordCharText, &TCustomEdit::SetPasswordCharText),
        Prop("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false),
        Prop("Text", &TControl::Text, &TControl::SetText),
        Prop("OnChange", &TCustomEdit::OnChange, &TCustomEdit::SetOnChange),
    }};

const Published<TButton, TWinControl> kButtonProps{
    WinControlPublished(clBtnFace, true),
    {
        Prop("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false),
        Prop("Caption", &TControl::Caption, &TControl::SetCaption),
        Prop("Default", &TButton::Default, &TButton::SetDefault).Default(false),
        Prop("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(0),
    }};

// State has no fixed default; IsStateStored decides whether it is stored.
const Published<TCheckBox, TWinControl> kCheckBoxProps{
    WinControlPublished(clBtnFace, true),
    {
        Prop("Alignment", &TCheckBox::Alignment, &TCheckBox::SetAlignment).Default(taRightJustify),
        Prop("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false),
        Prop("Caption", &TControl::Caption, &TControl::SetCaption),
        Prop("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false),
        Prop("State", &TCheckBox::State, &TCheckBox::SetState).Stored(&TCheckBox::IsStateStored),
    }};

const Published<TListBox, TWinControl> kListBoxProps{
    WinControlPublished(clWindow, true),
    {
        Prop("ExtendedSelect", &TListBox::ExtendedSelect, &TListBox::SetExtendedSelect).Default(true),
        Prop("Items", &TListBox::Items, &TListBox::SetItems),
        Prop("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect).Default(false),
        Prop("Sorted", &TListBox::Sorted, &TListBox::SetSorted).Default(false),
    }};

// Text belongs after Style and Items when properties are set in this order: a drop-down list looks
// its text up among the items and would lose it if they were not there yet.
const Published<TComboBox, TWinControl> kComboBoxProps{
    WinControlPublished(clWindow, true),
    {
        Prop("Style", &TComboBox::Style, &TComboBox::SetStyle).Default(csDropDown),
        Prop("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount).Default(8),
        Prop("MaxLength", &TComboBox::MaxLength, &TComboBox::SetMaxLength).Default(0),
        Prop("Sorted", &TComboBox::Sorted, &TComboBox::SetSorted).Default(false),
        Prop("Items", &TComboBox::Items, &TComboBox::SetItems),
        Prop("Text", &TControl::Text, &TControl::SetText),
        Prop("OnChange", &TComboBox::OnChange, &TComboBox::SetOnChange),
    }};

}  // namespace vcl
