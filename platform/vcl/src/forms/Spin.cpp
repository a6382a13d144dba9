// The spin edit and its description.
#include "vcl/Spin.h"

#include "ControlDescriptions.h"
#include "vcl/SysUtils.h"

namespace vcl {

// Keeps an integer in the text of an edit: a value set is first brought within the limits and then
// written as text, and a value read is parsed from the text as it stands, so a typed number
// outside the limits is returned unchanged.
TSpinEdit::TSpinEdit(TComponent* owner) : TCustomEdit(owner) {
    SetText("0");
}

TSpinEdit::~TSpinEdit() = default;

int TSpinEdit::Value() const {
    int value = 0;
    if (!TryStrToInt(Text(), value)) {
        return minValue_;
    }
    return value;
}

void TSpinEdit::SetValue(int value) {
    SetText(IntToStr(CheckValue(value)));
}

int TSpinEdit::CheckValue(int value) const {
    // Equal limits mean no limit, so 0 and 0 let 500 through. With 1 and 10, 0 becomes 1 and 12
    // becomes 10.
    if (maxValue_ != minValue_) {
        if (value < minValue_) {
            return minValue_;
        }
        if (value > maxValue_) {
            return maxValue_;
        }
    }
    return value;
}

const Published<TSpinEdit, TCustomEdit> kSpinEditProps{
    WinControlPublished(clWindow, true),
    {
        Prop("Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement).Default(1),
        Prop("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0),
        Prop("MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue).Default(0),
        Prop("MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue).Default(0),
        Prop("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false),
        Prop("Value", &TSpinEdit::Value, &TSpinEdit::SetValue).Default(0),
        Prop("OnChange", &TCustomEdit::OnChange, &TCustomEdit::SetOnChange),
    }};

}  // namespace vcl
