// Copying between parameters, fields and string lists (see vcl/DBParams.h):
// TParam::Assign and AssignTo, AssignField and AssignFieldValue.
#include "vcl/Classes.h"
#include "vcl/DB.h"
#include "vcl/DBParams.h"

namespace vcl {

// Chooses the copy by the run-time type of the source: a parameter, a field, or a string list
// taken whole as memo text. Field copies end in AssignFieldValue, which settles type, value and
// bound flag together; AssignField then adds the field's name.
void TParam::Assign(TPersistent* source) {
    if (auto* param = dynamic_cast<TParam*>(source)) {
        AssignParam(param);
    } else if (auto* field = dynamic_cast<TField*>(source)) {
        AssignField(field);
    } else if (auto* strings = dynamic_cast<TStrings*>(source)) {
        SetAsMemo(strings->Text());
    } else {
        TCollectionItem::Assign(source);
    }
}

void TParam::AssignTo(TPersistent* dest) {
    if (auto* field = dynamic_cast<TField*>(dest)) {
        field->SetValue(data_);
        return;
    }
    TCollectionItem::AssignTo(dest);
}

void TParam::AssignField(TField* field) {
    if (field == nullptr) {
        return;
    }
    AssignFieldValue(field, field->Value());
    name_ = field->FieldName();
}

void TParam::AssignFieldValue(TField* field, const Variant& value) {
    if (field == nullptr) {
        return;
    }
    const auto* stringField = dynamic_cast<const TStringField*>(field);
    if (field->DataType() == ftString && stringField != nullptr && stringField->FixedChar()) {
        dataType_ = ftFixedChar;
    } else if (field->DataType() == ftMemo && field->Size() > 255) {
        // A memo field of Size 256 becomes ftString, while one of 255 stays ftMemo.
        dataType_ = ftString;
    } else {
        dataType_ = field->DataType();
    }
    if (VarIsNull(value)) {
        Clear();
    } else {
        data_ = value;
    }
    // Set after Clear as well, so a null field still leaves the parameter bound.
    bound_ = true;
}

}  // namespace vcl
