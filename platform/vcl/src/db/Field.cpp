// TField: the field base class (identity, rules, presentation, value access through
// the dataset, lookup fields), the TFields list, and the map from field types to
// field classes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vcl/DataSet.h"
#include "vcl/Fields.h"

namespace vcl {

// ---------------------------------------------------------------------------------------
// TField

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
    // Fields freed by their TFields list arrive with both links already null, so neither the close
    // nor the Remove runs for them. A field deleted on its own closes its dataset first, and
    // errors from that close are swallowed because a destructor must not throw.
    if (dataSet_ != nullptr) {
        // A field cannot leave an open dataset: the record layout depends on it.
        try {
            dataSet_->Close();
        } catch (...) {
        }
    }
    if (fields_ != nullptr)
        fields_->Remove(this);
}

void TField::CheckInactive() const {
    if (dataSet_ != nullptr)
        dataSet_->CheckInactive();
}

// Every check runs before any link changes, so an active dataset or a rejected name raises with
// the field still in its old list.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_ != nullptr)
        dataSet_->CheckInactive();
    if (dataSet != nullptr) {
        dataSet->CheckInactive();
        dataSet->CheckFieldName(fieldName_);
    }
    if (fields_ != nullptr)
        fields_->Remove(this);
    if (dataSet != nullptr)
        dataSet->Fields()->Add(this);
    dataSet_ = dataSet;
}

void TField::SetFieldName(const std::string& value) {
    CheckInactive();
    // The comparison ignores case, so renaming Name to NAME skips the duplicate check, which would
    // otherwise find this very field. Changing a name to an empty one does reach CheckFieldName
    // and is refused there.
    if (fields_ != nullptr && AnsiCompareText(value, fieldName_) != 0)
        fields_->CheckFieldName(value);
    fieldName_ = value;
    // A label equal to the name is stored as empty, as in SetDisplayLabel, so DisplayName falls
    // back to the field name and follows later renames.
    if (displayLabel_ == value)
        displayLabel_.clear();
    if (dataSet_ != nullptr)
        dataSet_->DataEvent(deFieldListChange, 0);
}

std::string TField::FullName() const {
    if (dataSet_ != nullptr)
        return dataSet_->GetFieldFullName(const_cast<TField*>(this));
    return fieldName_;
}

void TField::SetFieldType(TFieldType /*value*/) {}

void TField::SetSize(int value) {
    CheckInactive();
    CheckTypeSize(value);
    size_ = value;
}

// Accepts only 0, except for blob fields, which take any value. SetSize calls this before storing,
// so a rejected size leaves the old one in place.
void TField::CheckTypeSize(int value) const {
    if (value != 0 && !IsBlob())
        DatabaseError(SInvalidFieldSize);
}

int TField::Index() const {
    return fields_ != nullptr ? fields_->IndexOf(this) : -1;
}

void TField::SetIndex(int value) {
    if (fields_ != nullptr)
        fields_->SetFieldIndex(this, value);
}

void TField::SetFieldKind(TFieldKind value) {
    if (fieldKind_ != value) {
        CheckInactive();
        fieldKind_ = value;
    }
}

void TField::SetCalculated(bool value) {
    // Turning the flag off affects only a field that is calculated now: SetCalculated(false) on a
    // lookup field leaves it fkLookup. SetLookup mirrors this.
    if (value) {
        SetFieldKind(fkCalculated);
    } else if (fieldKind_ == fkCalculated) {
        SetFieldKind(fkData);
    }
}

void TField::SetLookup(bool value) {
    if (value) {
        SetFieldKind(fkLookup);
    } else if (fieldKind_ == fkLookup) {
        SetFieldKind(fkData);
    }
}

void TField::SetParentField(TObjectField* value) {
    if (value == parentField_)
        return;
    CheckInactive();
    // Leaving the old list first keeps the field in one list at a time. The new parent then
    // supplies both the list and the dataset; a null parent leaves the field in no list.
    if (fields_ != nullptr)
        fields_->Remove(this);
    parentField_ = value;
    if (value != nullptr) {
        value->Fields()->Add(this);
        dataSet_ = value->DataSet();
    }
}

std::string TField::DisplayName() const {
    return displayLabel_.empty() ? fieldName_ : displayLabel_;
}

void TField::SetDisplayLabel(const std::string& value) {
    std::string label = value == fieldName_ ? std::string() : value;
    if (displayLabel_ != label) {
        displayLabel_ = label;
        PropertyChanged(true);
    }
}

int TField::DisplayWidth() const {
    return displayWidth_ > 0 ? displayWidth_ : GetDefaultWidth();
}

void TField::SetDisplayWidth(int value) {
    if (displayWidth_ != value) {
        displayWidth_ = value;
        PropertyChanged(true);
    }
}

void TField::SetVisible(bool value) {
    if (visible_ != value) {
        visible_ = value;
        PropertyChanged(true);
    }
}

void TField::SetReadOnly(bool value) {
    if (readOnly_ != value) {
        readOnly_ = value;
        PropertyChanged(true);
    }
}

void TField::PropertyChanged(bool layoutAffected) {
    if (dataSet_ != nullptr && dataSet_->Active()) {
        dataSet_->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
    }
}

bool TField::GetCanModify() const {
    if (fieldNo_ <= 0 || dataSet_ == nullptr)
        return false;
    // In dsSetKey the read-only flag and the dataset's CanModify are ignored; belonging to the
    // index is the only condition left besides a positive field number.
    if (dataSet_->State() != dsSetKey)
        return !readOnly_ && dataSet_->CanModify();
    return IsIndexField();
}

bool TField::IsIndexField() const {
    return dataSet_ != nullptr && dataSet_->GetIsIndexField(const_cast<TField*>(this));
}

#ifndef DORVANE_VCL4
void TField::SetAutoGenerateValue(TAutoRefreshFlag value) {
    CheckInactive();
    autoGenerateValue_ = value;
}
#endif

void TField::SetLookupDataSet(TDataSet* value) {
    CheckInactive();
    if (value == lookupDataSet_)
        return;
    // Catches the direct loop early. Bind tests it again, since the field may join a dataset after
    // this setter ran, and finds longer loops as well.
    if (value != nullptr && value == dataSet_)
        DatabaseError(SCircularDataLink, this);
    if (lookupDataSet_ != nullptr)
        lookupDataSet_->RemoveFreeNotification(this);
    lookupDataSet_ = value;
    // Asks the lookup dataset to announce its destruction to Notification, which then clears
    // lookupDataSet_ so that no dangling pointer remains.
    if (value != nullptr)
        value->FreeNotification(this);
}

void TField::SetKeyFields(const std::string& value) {
    CheckInactive();
    keyFields_ = value;
}

void TField::SetLookupKeyFields(const std::string& value) {
    CheckInactive();
    lookupKeyFields_ = value;
}

void TField::SetLookupResultField(const std::string& value) {
    CheckInactive();
    lookupResultField_ = value;
}

void TField::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == lookupDataSet_)
        lookupDataSet_ = nullptr;
}

// ----- values

bool TField::GetData(void* buffer) const {
    if (dataSet_ == nullptr)
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    if (validating_) {
        // OnValidate sees the value about to be written, not the record's.
        const bool result = valueBuffer_ != nullptr;
        // The result tells whether there is a value at all, so during validation a null buffer
        // asks only that question. Any other buffer must hold DataSize() bytes.
        if (result && buffer != nullptr)
            std::memcpy(buffer, valueBuffer_, static_cast<size_t>(DataSize()));
        return result;
    }
    return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(void* buffer) {
    if (dataSet_ == nullptr)
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    dataSet_->SetFieldData(this, buffer);
}

void TField::Validate(void* buffer) {
    if (!onValidate_)
        return;
    // These two members make GetData answer from the pending buffer while the handler runs. They
    // are reset on the exception path too, or later reads would keep using a buffer that belongs
    // to the caller. A handler rejects the value by throwing, and the exception passes on to
    // whoever called Validate.
    valueBuffer_ = buffer;
    validating_ = true;
    try {
        onValidate_(this);
    } catch (...) {
        validating_ = false;
        valueBuffer_ = nullptr;
        throw;
    }
    validating_ = false;
    valueBuffer_ = nullptr;
}

void TField::Clear() {
    SetData(nullptr);
}

void TField::SetAsVariant(const Variant& value) {
    // Null and Empty both clear the field here, whereas AssignValue leaves the field untouched for
    // Empty.
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
    } else {
        SetVarValue(value);
    }
}

Variant TField::OldValue() const {
    return dataSet_->GetStateFieldValue(dsOldValue, const_cast<TField*>(this));
}
Variant TField::CurValue() const {
    return dataSet_->GetStateFieldValue(dsCurValue, const_cast<TField*>(this));
}
Variant TField::NewValue() const {
    return dataSet_->GetStateFieldValue(dsNewValue, const_cast<TField*>(this));
}
void TField::SetNewValue(const Variant& value) {
    dataSet_->SetStateFieldValue(dsNewValue, this, value);
}

std::string TField::DisplayText() const {
    std::string text;
    // A handler replaces GetText entirely and starts from an empty string. The last argument
    // separates the two readings: true here for display, false in Text().
    if (onGetText_) {
        onGetText_(const_cast<TField*>(this), text, true);
    } else {
        GetText(text, true);
    }
    return text;
}

std::string TField::Text() const {
    std::string text;
    if (onGetText_) {
        onGetText_(const_cast<TField*>(this), text, false);
    } else {
        GetText(text, false);
    }
    return text;
}

void TField::SetEditText(const std::string& value) {
    if (onSetText_) {
        onSetText_(this, value);
    } else {
        SetText(value);
    }
}

void TField::GetText(std::string& text, bool /*displayText*/) const {
    text = GetAsString();
}

void TField::SetText(const std::string& value) {
    SetAsStringImpl(value);
}

std::string TField::GetClassDesc() const {
    std::string name = ClassName();
    // For the class name TStringField the T goes, then everything from the last Field on, leaving
    // String; the result is (String) for a null value and (STRING) otherwise. The pos > 0 test
    // keeps TField from shrinking to an empty name.
    if (!name.empty() && name[0] == 'T')
        name.erase(0, 1);
    if (size_t pos = name.rfind("Field"); pos != std::string::npos && pos > 0)
        name.erase(pos);
    if (!IsNull())
        name = AnsiUpperCase(name);
    return "(" + name + ")";
}

void TField::AccessError(const char* typeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

void TField::AssignValue(const Variant& value) {
    if (value.IsEmpty())
        return;
    if (value.IsNull()) {
        Clear();
        return;
    }
    if (value.IsArray()) {
        SetAsVariant(value);
        return;
    }
    switch (value.VType()) {
        case varBoolean:
            SetAsBoolean(value.AsBoolean());
            break;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
            SetAsInteger(value.AsInteger());
            break;
        // A longword can exceed the signed 32-bit range, for example 3000000000 against a maximum
        // of 2147483647, and so can an int64. Both travel as variants instead of through
        // SetAsInteger.
        case varLongWord:
        case varInt64:
            SetAsVariant(value);
            break;
        case varSingle:
        case varDouble:
            SetAsFloat(value.AsDouble());
            break;
        case varCurrency:
            SetAsCurrency(value.AsCurrency());
            break;
        case varDate:
            SetAsDateTime(value.AsDateTime());
            break;
        case varString:
        case varOleStr:
            SetAsString(value.AsString());
            break;
        default:
            DatabaseErrorFmt(SFieldValueError, {DisplayName()});
    }
}

void TField::Assign(TPersistent* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (auto* field = dynamic_cast<TField*>(source)) {
        SetValue(field->Value());
        return;
    }
    TComponent::Assign(source);
}

void TField::FocusControl() {
    if (dataSet_ == nullptr || !dataSet_->Active())
        return;
    TField* field = this;
    // Passes the address of the local pointer, whereas DataChanged passes the field itself. That
    // address is valid only until DataEvent returns, so a receiver must not keep it.
    dataSet_->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(&field));
}

void TField::Bind(bool binding) {
    // Only lookup fields are bound, and unbinding does nothing. All four lookup settings must be
    // present; the key fields must exist in this dataset, the lookup key and result fields in the
    // opened lookup dataset.
    if (!binding || fieldKind_ != fkLookup)
        return;
    if (lookupDataSet_ == nullptr || keyFields_.empty() || lookupKeyFields_.empty() ||
        lookupResultField_.empty()) {
        DatabaseErrorFmt(SLookupInfoError, {DisplayName()});
    }
    dataSet_->CheckFieldNames(keyFields_);
    // Opening the lookup dataset binds its own lookup fields in turn: one that leads
    // back to a dataset being opened further up would open forever.
    static std::vector<const TDataSet*> opening;
    // For example, Orders looks up in Customers and Customers in Orders: binding the Orders field
    // pushes Orders and opens Customers, whose own field then finds Orders in the list and raises.
    // The entry is popped on failure as well, or Orders would count as opening from then on.
    if (lookupDataSet_ == dataSet_ ||
        std::find(opening.begin(), opening.end(), lookupDataSet_) != opening.end())
        DatabaseError(SCircularDataLink, this);
    opening.push_back(dataSet_);
    try {
        lookupDataSet_->Open();
    } catch (...) {
        opening.pop_back();
        throw;
    }
    opening.pop_back();
    lookupDataSet_->CheckFieldNames(lookupKeyFields_);
    lookupDataSet_->FieldByName(lookupResultField_);
}

void TField::CalcLookupValue() {
    // With the lookup dataset missing or closed the field keeps its value. Otherwise this
    // dataset's key values select the row whose result field is stored.
    if (lookupDataSet_ != nullptr && lookupDataSet_->Active()) {
        SetValue(
            lookupDataSet_->Lookup(lookupKeyFields_, dataSet_->FieldValues(keyFields_), lookupResultField_));
    }
}

void TField::Change() {
    if (onChange_)
        onChange_(this);
}

void TField::DataChanged() {
    if (dataSet_ != nullptr)
        dataSet_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(this));
}

// ---------------------------------------------------------------------------------------
// TFields

TFields::TFields(TDataSet* dataSet) : dataSet_(dataSet) {}

TFields::~TFields() {
    // The list owns its fields. Each one is taken off and unlinked before Free, because its
    // destructor would otherwise close the dataset and call Remove on the list being emptied.
    while (!list_.empty()) {
        TField* field = list_.back();
        list_.pop_back();
        field->fields_ = nullptr;
        field->dataSet_ = nullptr;
        field->Free();
    }
}

void TFields::Add(TField* field) {
    list_.push_back(field);
    field->fields_ = this;
    if (dataSet_ != nullptr)
        field->dataSet_ = dataSet_;
    Changed();
}

void TFields::Remove(TField* field) {
    std::erase(list_, field);
    field->fields_ = nullptr;
    if (dataSet_ != nullptr && field->dataSet_ == dataSet_)
        field->dataSet_ = nullptr;
    Changed();
}

void TFields::Clear() {
    // Unlinking before Free also means one change event after the last field instead of one for
    // each Remove.
    while (!list_.empty()) {
        TField* field = list_.back();
        list_.pop_back();
        field->fields_ = nullptr;
        field->dataSet_ = nullptr;
        field->Free();
    }
    Changed();
}

void TFields::Changed() {
    // A dataset under destruction gets no event, since it could no longer react to a changed field
    // list in a meaningful state.
    if (dataSet_ != nullptr && !dataSet_->ComponentState().Contains(csDestroying)) {
        dataSet_->DataEvent(deFieldListChange, 0);
    }
}

TField* TFields::Fields(int index) const {
    if (index < 0 || index >= Count())
        DatabaseError(SFieldIndexError, dataSet_);
    return list_[static_cast<size_t>(index)];
}

int TFields::IndexOf(const TField* field) const {
    for (size_t i = 0; i < list_.size(); ++i) {
        if (list_[i] == field)
            return static_cast<int>(i);
    }
    return -1;
}

TField* TFields::FindField(const std::string& fieldName) const {
    // Plain names are tried across the whole list before full names, so a direct match wins even
    // if it stands later. The second pass looks only at fields with a parent. Both ignore case and
    // return the first match in list order.
    for (TField* field : list_) {
        if (AnsiCompareText(field->FieldName(), fieldName) == 0)
            return field;
    }
    for (TField* field : list_) {
        if (field->ParentField() != nullptr && AnsiCompareText(field->FullName(), fieldName) == 0)
            return field;
    }
    return nullptr;
}

TField* TFields::FieldByName(const std::string& fieldName) const {
    TField* field = FindField(fieldName);
    if (field == nullptr)
        DatabaseErrorFmt(SFieldNotFound, {fieldName}, dataSet_);
    return field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
    for (TField* field : list_) {
        if (field->FieldNo() == fieldNo)
            return field;
    }
    return nullptr;
}

void TFields::GetFieldNames(TStrings* list) const {
    list->BeginUpdate();
    try {
        list->Clear();
        for (TField* field : list_)
            list->Add(field->FieldName());
    } catch (...) {
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
}

void TFields::CheckFieldName(const std::string& fieldName) const {
    if (fieldName.empty())
        DatabaseError(SFieldNameMissing, dataSet_);
    if (FindField(fieldName) != nullptr)
        DatabaseErrorFmt(SDuplicateFieldName, {fieldName}, dataSet_);
}

void TFields::CheckFieldNames(const std::string& fieldNames) const {
    size_t pos = 0;
    // The first unknown name raises in FieldByName. An empty list checks nothing, and a trailing
    // semicolon adds no empty name because pos then already equals the size.
    while (pos < fieldNames.size())
        FieldByName(ExtractFieldName(fieldNames, pos));
}

void TFields::SetFieldIndex(TField* field, int value) {
    int current = IndexOf(field);
    if (current < 0)
        return;
    if (value < 0)
        value = 0;
    if (value >= Count())
        value = Count() - 1;
    if (value == current)
        return;
    // The field is erased first, so value is its final position: moving A to 2 in A, B, C, D gives
    // B, C, D after the erase and B, C, A, D after the insert.
    list_.erase(list_.begin() + current);
    list_.insert(list_.begin() + value, field);
    Changed();
}

std::string ExtractFieldName(const std::string& fields, size_t& pos) {
    // For "ID; Name" and pos 0 the semicolon is at 2, giving ID and pos 3. The next call finds no
    // separator, returns Name without its leading space and sets pos to the size, 8, which ends a
    // caller's loop.
    size_t end = fields.find(';', pos);
    if (end == std::string::npos)
        end = fields.size();
    std::string result = Trim(fields.substr(pos, end - pos));
    pos = end < fields.size() ? end + 1 : end;
    return result;
}

// ---------------------------------------------------------------------------------------
// Field classes by type

TFieldClass DefaultFieldClass(TFieldType type) {
    // The result is a factory function, not a field, so the caller supplies the owner when calling
    // it. TFieldDef::FieldClass uses this map when the definition has no dataset to ask.
    switch (type) {
        case ftString:
        case ftFixedChar:
            return CreateFieldOf<TStringField>;
        case ftSmallint:
            return CreateFieldOf<TSmallintField>;
        case ftInteger:
            return CreateFieldOf<TIntegerField>;
        case ftWord:
            return CreateFieldOf<TWordField>;
        case ftBoolean:
            return CreateFieldOf<TBooleanField>;
        case ftFloat:
            return CreateFieldOf<TFloatField>;
        case ftCurrency:
            return CreateFieldOf<TCurrencyField>;
        case ftBCD:
            return CreateFieldOf<TBCDField>;
        case ftDate:
            return CreateFieldOf<TDateField>;
        case ftTime:
            return CreateFieldOf<TTimeField>;
        case ftDateTime:
            return CreateFieldOf<TDateTimeField>;
        case ftBytes:
            return CreateFieldOf<TBytesField>;
        case ftVarBytes:
            return CreateFieldOf<TVarBytesField>;
        case ftAutoInc:
            return CreateFieldOf<TAutoIncField>;
        case ftBlob:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
            return CreateFieldOf<TBlobField>;
        case ftMemo:
        case ftOraClob:
            return CreateFieldOf<TMemoField>;
        case ftGraphic:
            return CreateFieldOf<TGraphicField>;
        case ftWideString:
            return CreateFieldOf<TWideStringField>;
        case ftLargeint:
            return CreateFieldOf<TLargeintField>;
        case ftADT:
            return CreateFieldOf<TADTField>;
        case ftArray:
            return CreateFieldOf<TArrayField>;
        case ftReference:
            return CreateFieldOf<TReferenceField>;
        case ftDataSet:
            return CreateFieldOf<TDataSetField>;
        // Types not listed have no field class; TFieldDef::CreateField turns this null into
        // SUnknownFieldType.
        default:
            return nullptr;
    }
}

}  // namespace vcl
