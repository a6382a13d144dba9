// The radio group and its description.
#include "vcl/ExtCtrls.h"

#include "ControlDescriptions.h"

namespace vcl {

TRadioGroup::TRadioGroup(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 185, 105);
    SetTabStop(true);
    items_->SetOnChange([this](TObject*) { ItemsChanged(); });
}

TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::SetItemIndex(int value) {
    if (Reading()) {
        // The items may come later in the form; Loaded checks the index.
        itemIndex_ = value;
        return;
    }
    if (value < -1 || value >= items_->Count()) {
        throw EListError("List index out of bounds (" + std::to_string(value) + ")");
    }
    if (value == itemIndex_) {
        return;
    }
    itemIndex_ = value;
    Click();
}

void TRadioGroup::ItemsChanged() {
    if (!Reading() && itemIndex_ >= items_->Count()) {
        itemIndex_ = items_->Count() - 1;
    }
}

void TRadioGroup::Loaded() {
    TWinControl::Loaded();
    if (itemIndex_ < -1 || itemIndex_ >= items_->Count()) {
        itemIndex_ = -1;
    }
}

const Published<TRadioGroup, TWinControl> kRadioGroupProps{
    WinControlPublished(clBtnFace, true),
    {
        Prop("Caption", &TControl::Caption, &TControl::SetCaption),
        Prop("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns).Default(1),
        Prop("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex).Default(-1),
        Prop("Items", &TRadioGroup::Items, &TRadioGroup::SetItems),
    }};

}  // namespace vcl
