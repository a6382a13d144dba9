// Field objects: the typed view of one column of a dataset's current record.
//
// A TField never holds a value itself. It reads and writes its value through its
// dataset (GetFieldData/SetFieldData) in the framework's logical form, the form the
// engine exchanges field values in:
//   string        Size + 1 bytes, zero-terminated (translated through the dataset's
//                 Translate when Transliterate is set)
//   smallint/word 2 bytes; integer/autoinc 4 bytes; largeint 8 bytes
//   boolean       2 bytes (non-zero is true)
//   float/currency 8-byte double; BCD the 18-byte BCD record (vcl/FMTBcd.h)
//   date          4-byte day number (1 January 0001 is day 1, TTimeStamp.Date)
//   time          4-byte milliseconds since midnight
//   date-time     8-byte double of milliseconds (TimeStampToMSecs)
//   bytes         Size bytes; var-bytes a 2-byte length and Size bytes
//   blobs         no bytes in the record: read and written through CreateBlobStream
// Calculated and lookup fields live in the dataset's calculated-fields area (one
// has-a-value byte, then DataSize bytes at Offset); a blob field's Offset is its blob
// index. Fields belong to one TFields list of one dataset; the dataset binds them to
// its field definitions (FieldNo) when it opens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBTypes.h"
#include "vcl/FMTBcd.h"
#include "vcl/SysUtils.h"
#include "vcl/Variants.h"

namespace vcl {

class TDataSet;
class TField;
class TFields;
class TObjectField;

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const std::string& text)>;

// The class of a field, as a factory that creates one with the given owner.
using TFieldClass = TField* (*)(TComponent* owner);
template <class T>
TField* CreateFieldOf(TComponent* owner) {
    return new T(owner);
}
// The field class the framework uses for a field type (null for types without one).
TFieldClass DefaultFieldClass(TFieldType type);

// The base of every field class.
class TField : public TComponent {
  public:
    explicit TField(TComponent* owner);
    ~TField() override;

    // --- identity and layout
    TDataSet* DataSet() const { return dataSet_; }
    // Moves the field to another dataset's Fields (both must be closed).
    virtual void SetDataSet(TDataSet* dataSet);
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(const std::string& value);
    // The name qualified by the parent object fields ("ADDR.CITY").
    std::string FullName() const;
    TFieldType DataType() const { return dataType_; }
    // Chooses the type among the variants a class supports (ftFixedChar for a string
    // field, ftFmtMemo for a blob field); other types are ignored.
    virtual void SetFieldType(TFieldType value);
    int Size() const { return size_; }
    void SetSize(int value);
    // Bytes of the field's logical form in a record buffer.
    int DataSize() const { return GetDataSize(); }
    int FieldNo() const { return fieldNo_; }
    int Offset() const { return offset_; }
    int Index() const;
    void SetIndex(int value);
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind value);
    bool Calculated() const { return fieldKind_ == fkCalculated; }
    void SetCalculated(bool value);
    bool Lookup() const { return fieldKind_ == fkLookup; }
    void SetLookup(bool value);
    virtual bool IsBlob() const { return false; }
    TObjectField* ParentField() const { return parentField_; }
    void SetParentField(TObjectField* value);

    // --- presentation
    // DisplayLabel when set, else FieldName.
    std::string DisplayName() const;
    std::string DisplayLabel() const { return displayLabel_.empty() ? DisplayName() : displayLabel_; }
    void SetDisplayLabel(const std::string& value);
    int DisplayWidth() const;
    void SetDisplayWidth(int value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    const std::string& EditMask() const { return editMask_; }
    void SetEditMask(const std::string& value) { editMask_ = value; }

    // --- rules
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool Required() const { return required_; }
    void SetRequired(bool value) { required_ = value; }
    // Not read-only, of kind data or internal-calc, and the dataset can modify.
    bool CanModify() const { return GetCanModify(); }
    bool IsIndexField() const;
    const std::string& Origin() const { return origin_; }
    void SetOrigin(const std::string& value) { origin_ = value; }
    const std::string& CustomConstraint() const { return customConstraint_; }
    void SetCustomConstraint(const std::string& value) { customConstraint_ = value; }
    const std::string& ImportedConstraint() const { return importedConstraint_; }
    void SetImportedConstraint(const std::string& value) { importedConstraint_ = value; }
    const std::string& ConstraintErrorMessage() const { return constraintErrorMessage_; }
    void SetConstraintErrorMessage(const std::string& value) { constraintErrorMessage_ = value; }
    const std::string& DefaultExpression() const { return defaultExpression_; }
    void SetDefaultExpression(const std::string& value) { defaultExpression_ = value; }
    // A custom or imported constraint is set.
    bool HasConstraints() const { return !customConstraint_.empty() || !importedConstraint_.empty(); }
#ifndef DORVANE_VCL4
    TAutoRefreshFlag AutoGenerateValue() const {
        return autoGenerateValue_;
    }
    void SetAutoGenerateValue(TAutoRefreshFlag value);
    TProviderFlags ProviderFlags() const {
        return providerFlags_;
    }
    void SetProviderFlags(TProviderFlags value) {
        providerFlags_ = value;
    }
#endif

    // --- lookup fields
    TDataSet* LookupDataSet() const {
        return lookupDataSet_;
    }
    void SetLookupDataSet(TDataSet* value);
    const std::string& KeyFields() const {
        return keyFields_;
    }
    void SetKeyFields(const std::string& value);
    const std::string& LookupKeyFields() const {
        return lookupKeyFields_;
    }
    void SetLookupKeyFields(const std::string& value);
    const std::string& LookupResultField() const {
        return lookupResultField_;
    }
    void SetLookupResultField(const std::string& value);

    // --- values
    // Copies the logical form into buffer (null: only asks); false when the field is
    // null. Inside OnValidate it reads the value being validated.
    bool GetData(void* buffer) const;
    // Writes the logical form (null buffer: the field becomes null).
    void SetData(void* buffer);
    bool IsNull() const {
        return GetIsNull();
    }
    virtual void Clear();
    std::string AsString() const {
        return GetAsString();
    }
    void SetAsString(const std::string& value) {
        SetAsStringImpl(value);
    }
    int32_t AsInteger() const {
        return GetAsInteger();
    }
    void SetAsInteger(int32_t value) {
        SetAsIntegerImpl(value);
    }
    double AsFloat() const {
        return GetAsFloat();
    }
    void SetAsFloat(double value) {
        SetAsFloatImpl(value);
    }
    bool AsBoolean() const {
        return GetAsBoolean();
    }
    void SetAsBoolean(bool value) {
        SetAsBooleanImpl(value);
    }
    TDateTime AsDateTime() const {
        return GetAsDateTime();
    }
    void SetAsDateTime(TDateTime value) {
        SetAsDateTimeImpl(value);
    }
    Currency AsCurrency() const {
        return GetAsCurrency();
    }
    void SetAsCurrency(Currency value) {
        SetAsCurrencyImpl(value);
    }
    Variant AsVariant() const {
        return GetAsVariant();
    }
    void SetAsVariant(const Variant& value);
    Variant Value() const {
        return GetAsVariant();
    }
    void SetValue(const Variant& value) {
        SetAsVariant(value);
    }
    // The value in the dataset's old, current (server) and new record.
    Variant OldValue() const;
    Variant CurValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& value);
    // The text shown and the text edited (OnGetText decides when assigned).
    std::string DisplayText() const;
    std::string Text() const;
    void SetEditText(const std::string& value);
    // An element of an argument list (InsertRecord, key values): Unassigned leaves the
    // field alone, Null clears it, every other value is assigned by its type.
    void AssignValue(const Variant& value);
    // From another field (its value) or null (Clear).
    void Assign(TPersistent* source) override;
    // Runs OnValidate for the value in buffer before it is written.
    virtual void Validate(void* buffer);
    void FocusControl();

    // --- events
    const TFieldNotifyEvent& OnChange() const {
        return onChange_;
    }
    void SetOnChange(TFieldNotifyEvent value) {
        onChange_ = std::move(value);
    }
    const TFieldNotifyEvent& OnValidate() const {
        return onValidate_;
    }
    void SetOnValidate(TFieldNotifyEvent value) {
        onValidate_ = std::move(value);
    }
    const TFieldGetTextEvent& OnGetText() const {
        return onGetText_;
    }
    void SetOnGetText(TFieldGetTextEvent value) {
        onGetText_ = std::move(value);
    }
    const TFieldSetTextEvent& OnSetText() const {
        return onSetText_;
    }
    void SetOnSetText(TFieldSetTextEvent value) {
        onSetText_ = std::move(value);
    }

    void Notification(TComponent* component, TOperation operation) override;

    // --- streaming: a persistent field is written inside its dataset, and a field read
    // there joins it (DBStreaming.cpp).
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    void ReadState(TReader* reader) override;
    // DisplayLabel and DisplayWidth are stored only when set apart from their defaults.
    bool IsDisplayLabelStored() const { return !displayLabel_.empty(); }
    bool IsDisplayWidthStored() const { return displayWidth_ > 0; }

  protected:
    friend class TDataSet;
    friend class TFields;
    friend class TFieldDef;
    friend class TObjectField;

    virtual int GetDataSize() const {
        return 0;
    }
    virtual void CheckTypeSize(int value) const;
    virtual bool GetCanModify() const;
    virtual bool GetIsNull() const {
        return !GetData(nullptr);
    }
    virtual std::string GetAsString() const {
        return GetClassDesc();
    }
    virtual void SetAsStringImpl(const std::string&) {
        AccessError("String");
    }
    virtual int32_t GetAsInteger() const {
        AccessError("Integer");
    }
    virtual void SetAsIntegerImpl(int32_t) {
        AccessError("Integer");
    }
    virtual double GetAsFloat() const {
        AccessError("Float");
    }
    virtual void SetAsFloatImpl(double) {
        AccessError("Float");
    }
    virtual bool GetAsBoolean() const {
        AccessError("Boolean");
    }
    virtual void SetAsBooleanImpl(bool) {
        AccessError("Boolean");
    }
    virtual TDateTime GetAsDateTime() const {
        AccessError("DateTime");
    }
    virtual void SetAsDateTimeImpl(TDateTime) {
        AccessError("DateTime");
    }
    virtual Currency GetAsCurrency() const {
        return GetAsFloat();
    }
    virtual void SetAsCurrencyImpl(Currency value) {
        SetAsFloatImpl(value.ToDouble());
    }
    virtual Variant GetAsVariant() const {
        AccessError("Variant");
    }
    virtual void SetVarValue(const Variant&) {
        AccessError("Variant");
    }
    // "(Name)" from the class name; upper case when the field has a value.
    virtual std::string GetClassDesc() const;
    virtual void GetText(std::string& text, bool displayText) const;
    virtual void SetText(const std::string& value);
    virtual int GetDefaultWidth() const {
        return 10;
    }
    // Binding to the open dataset; lookup fields check their lookup definition here.
    virtual void Bind(bool binding);
    // Fires OnChange; the dataset calls it after a field change.
    virtual void Change();
    virtual void DataChanged();
    // Releases what the field holds for the current edit (the blob field's write).
    virtual void FreeBuffers() {}
    void PropertyChanged(bool layoutAffected);
    void SetDataType(TFieldType value) {
        dataType_ = value;
    }
    void CheckInactive() const;
    [[noreturn]] void AccessError(const char* typeName) const;
    // Computes a lookup field's value from its lookup dataset.
    void CalcLookupValue();
    TFields* OwnerFields() const {
        return fields_;
    }

  private:
    TDataSet* dataSet_ = nullptr;
    TFields* fields_ = nullptr;
    TObjectField* parentField_ = nullptr;
    std::string fieldName_;
    std::string displayLabel_;
    std::string editMask_;
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    int offset_ = 0;
    int fieldNo_ = 0;
    int displayWidth_ = 0;
    TFieldKind fieldKind_ = fkData;
    bool readOnly_ = false;
    bool required_ = false;
    bool visible_ = true;
    mutable bool validating_ = false;
    mutable void* valueBuffer_ = nullptr;
    TDataSet* lookupDataSet_ = nullptr;
    std::string keyFields_;
    std::string lookupKeyFields_;
    std::string lookupResultField_;
    std::string origin_;
    std::string customConstraint_;
    std::string importedConstraint_;
    std::string constraintErrorMessage_;
    std::string defaultExpression_;
#ifndef DORVANE_VCL4
    TAutoRefreshFlag autoGenerateValue_ = arNone;
    TProviderFlags providerFlags_{pfInWhere, pfInUpdate};
#endif
    TFieldNotifyEvent onChange_;
    TFieldNotifyEvent onValidate_;
    TFieldGetTextEvent onGetText_;
    TFieldSetTextEvent onSetText_;
};

// ---------------------------------------------------------------------------------------
// Text fields

class TStringField : public TField {
  public:
    explicit TStringField(TComponent* owner);
    bool FixedChar() const { return fixedChar_; }
    void SetFixedChar(bool value);
    bool Transliterate() const { return transliterate_; }
    void SetTransliterate(bool value) { transliterate_ = value; }
    void SetFieldType(TFieldType value) override;
    // The value, false when null.
    bool GetValue(std::string& value) const;

  protected:
    int GetDataSize() const override { return Size() + 1; }
    void CheckTypeSize(int value) const override;
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanImpl(bool value) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeImpl(TDateTime value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int GetDefaultWidth() const override { return Size(); }

  private:
    bool fixedChar_ = false;
    bool transliterate_ = true;
};

// Wide text, held as UTF-8 text of at most Size characters in (Size + 1) * 2 bytes.
class TWideStringField : public TStringField {
  public:
    explicit TWideStringField(TComponent* owner);
    void SetFieldType(TFieldType) override {}

  protected:
    int GetDataSize() const override { return (Size() + 1) * 2; }
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
};

// ---------------------------------------------------------------------------------------
// Numbers

class TNumericField : public TField {
  public:
    explicit TNumericField(TComponent* owner);
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& value);
    const std::string& EditFormat() const { return editFormat_; }
    void SetEditFormat(const std::string& value);

  protected:
    // DisplayFormat for display text (and for editing when EditFormat is empty).
    const std::string& FormatFor(bool displayText) const;

  private:
    std::string displayFormat_;
    std::string editFormat_;
};

class TIntegerField : public TNumericField {
  public:
    explicit TIntegerField(TComponent* owner);
    int32_t MinValue() const { return minValue_; }
    void SetMinValue(int32_t value) { minValue_ = value; }
    int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(int32_t value) { maxValue_ = value; }
    bool GetValue(int32_t& value) const;

  protected:
    int GetDataSize() const override { return 4; }
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    void GetText(std::string& text, bool displayText) const override;
    // Range check against MinValue/MaxValue (both 0: the type's own range).
    void CheckRange(int64_t value) const;
    // Writes the value in the field's width (4 bytes here).
    virtual void PutValue(int32_t value);
    virtual bool ReadValue(int32_t& value) const;
    int64_t lowLimit_ = INT32_MIN;
    int64_t highLimit_ = INT32_MAX;

  private:
    int32_t minValue_ = 0;
    int32_t maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
  public:
    explicit TSmallintField(TComponent* owner);

  protected:
    int GetDataSize() const override { return 2; }
    void PutValue(int32_t value) override;
    bool ReadValue(int32_t& value) const override;
};

class TWordField : public TIntegerField {
  public:
    explicit TWordField(TComponent* owner);

  protected:
    int GetDataSize() const override { return 2; }
    void PutValue(int32_t value) override;
    bool ReadValue(int32_t& value) const override;
};

class TAutoIncField : public TIntegerField {
  public:
    explicit TAutoIncField(TComponent* owner);
};

class TLargeintField : public TNumericField {
  public:
    explicit TLargeintField(TComponent* owner);
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t value);
    int64_t MinValue() const { return minValue_; }
    void SetMinValue(int64_t value) { minValue_ = value; }
    int64_t MaxValue() const { return maxValue_; }
    void SetMaxValue(int64_t value) { maxValue_ = value; }
    bool GetValue(int64_t& value) const;

  protected:
    int GetDataSize() const override { return 8; }
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    void GetText(std::string& text, bool displayText) const override;

  private:
    void CheckRange(int64_t value) const;
    int64_t minValue_ = 0;
    int64_t maxValue_ = 0;
};

class TFloatField : public TNumericField {
  public:
    explicit TFloatField(TComponent* owner);
    // Shown as money (CurrencyString, CurrencyDecimals) when set.
    bool IsCurrency() const { return currency_; }
    void SetCurrency(bool value);
    int Precision() const { return precision_; }
    void SetPrecision(int value);
    double MinValue() const { return minValue_; }
    void SetMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value) { maxValue_ = value; }

  protected:
    int GetDataSize() const override { return 8; }
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    void GetText(std::string& text, bool displayText) const override;

  private:
    bool currency_ = false;
    int precision_ = 15;
    double minValue_ = 0;
    double maxValue_ = 0;
};

class TCurrencyField : public TFloatField {
  public:
    explicit TCurrencyField(TComponent* owner);
};

// A fixed-point number in the 18-byte BCD record, read and written as Currency.
// Size is the number of decimal places, Precision the number of digits (at most 32).
class TBCDField : public TNumericField {
  public:
    explicit TBCDField(TComponent* owner);
    bool IsCurrency() const { return currency_; }
    void SetCurrency(bool value);
    int Precision() const { return precision_; }
    void SetPrecision(int value);
    Currency MinValue() const { return minValue_; }
    void SetMinValue(Currency value) { minValue_ = value; }
    Currency MaxValue() const { return maxValue_; }
    void SetMaxValue(Currency value) { maxValue_ = value; }
    bool GetValue(Currency& value) const;

  protected:
    int GetDataSize() const override { return static_cast<int>(sizeof(TBcd)); }
    void CheckTypeSize(int value) const override;
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    Currency GetAsCurrency() const override;
    void SetAsCurrencyImpl(Currency value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    void GetText(std::string& text, bool displayText) const override;

  private:
    bool currency_ = false;
    int precision_ = 0;
    Currency minValue_;
    Currency maxValue_;
};

// ---------------------------------------------------------------------------------------
// Boolean, dates and times

class TBooleanField : public TField {
  public:
    explicit TBooleanField(TComponent* owner);
    // "TrueText;FalseText" (default "True;False").
    const std::string& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const std::string& value);

  protected:
    int GetDataSize() const override { return 2; }
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanImpl(bool value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    int GetDefaultWidth() const override;

  private:
    std::string displayValues_;
    std::string textValues_[2];  // [false, true]
};

class TDateTimeField : public TField {
  public:
    explicit TDateTimeField(TComponent* owner);
    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& value);
    bool GetValue(TDateTime& value) const;

  protected:
    int GetDataSize() const override { return 8; }
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double value) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeImpl(TDateTime value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    void GetText(std::string& text, bool displayText) const override;
    int GetDefaultWidth() const override { return 18; }
    // The picture used when DisplayFormat is empty.
    virtual std::string DefaultFormat() const;
    virtual TDateTime ParseText(const std::string& text) const;

  private:
    std::string displayFormat_;
};

class TDateField : public TDateTimeField {
  public:
    explicit TDateField(TComponent* owner);

  protected:
    int GetDataSize() const override { return 4; }
    int GetDefaultWidth() const override { return 10; }
    std::string DefaultFormat() const override;
    TDateTime ParseText(const std::string& text) const override;
};

class TTimeField : public TDateTimeField {
  public:
    explicit TTimeField(TComponent* owner);

  protected:
    int GetDataSize() const override { return 4; }
    int GetDefaultWidth() const override { return 10; }
    std::string DefaultFormat() const override;
    TDateTime ParseText(const std::string& text) const override;
};

// Conversions between TDateTime and the logical forms of date, time and date-time
// fields. NativeToDateTime raises EConvertError for a day number below 1.
void DateTimeToNative(TFieldType dataType, TDateTime value, void* buffer);
TDateTime NativeToDateTime(TFieldType dataType, const void* buffer);

// ---------------------------------------------------------------------------------------
// Binary fields

class TBinaryField : public TField {
  public:
    explicit TBinaryField(TComponent* owner);

  protected:
    void CheckTypeSize(int value) const override;
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    // A one-dimensional byte array, Null when the field is null.
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    void GetText(std::string& text, bool displayText) const override;
    // The bytes of the value (false when null) and the writer of bytes.
    virtual bool ReadBytes(std::string& bytes) const = 0;
    virtual void WriteBytes(const std::string& bytes) = 0;
};

class TBytesField : public TBinaryField {
  public:
    explicit TBytesField(TComponent* owner);

  protected:
    int GetDataSize() const override { return Size(); }
    bool ReadBytes(std::string& bytes) const override;
    void WriteBytes(const std::string& bytes) override;
};

class TVarBytesField : public TBinaryField {
  public:
    explicit TVarBytesField(TComponent* owner);

  protected:
    int GetDataSize() const override { return Size() + 2; }
    bool ReadBytes(std::string& bytes) const override;
    void WriteBytes(const std::string& bytes) override;
};

// ---------------------------------------------------------------------------------------
// Blobs

class TBlobField : public TField {
  public:
    explicit TBlobField(TComponent* owner);
    bool IsBlob() const override { return true; }
    void SetFieldType(TFieldType value) override;
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType value) { SetFieldType(value); }
    // Bytes of the current value (through a read stream).
    int BlobSize() const;
    // Written since the record was read; the stream that wrote it sets this.
    bool Modified() const { return modified_; }
    void SetModified(bool value);
    bool Transliterate() const { return transliterate_; }
    void SetTransliterate(bool value) { transliterate_ = value; }
    void Clear() override;
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream) const;
    void Assign(TPersistent* source) override;

  protected:
    void CheckTypeSize(int value) const override;
    bool GetIsNull() const override;
    std::string GetAsString() const override;
    void SetAsStringImpl(const std::string& value) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& value) override;
    void GetText(std::string& text, bool displayText) const override;
    void FreeBuffers() override;

  private:
    bool modified_ = false;
    bool transliterate_ = false;
};

class TMemoField : public TBlobField {
  public:
    explicit TMemoField(TComponent* owner);
};

class TGraphicField : public TBlobField {
  public:
    explicit TGraphicField(TComponent* owner);
};

// ---------------------------------------------------------------------------------------
// Object fields (kept minimal: child fields and an object type name)

class TObjectField : public TField {
  public:
    explicit TObjectField(TComponent* owner);
    ~TObjectField() override;
    TFields* Fields() const { return fields_.get(); }
    int FieldCount() const;
    const std::string& ObjectType() const { return objectType_; }
    void SetObjectType(const std::string& value) { objectType_ = value; }

  protected:
    std::string GetAsString() const override;
    Variant GetAsVariant() const override;

  private:
    std::unique_ptr<TFields> fields_;
    std::string objectType_;
};

class TADTField : public TObjectField {
  public:
    explicit TADTField(TComponent* owner);
};

class TArrayField : public TObjectField {
  public:
    explicit TArrayField(TComponent* owner);
};

// A nested dataset column; this framework opens no nested datasets.
class TDataSetField : public TObjectField {
  public:
    explicit TDataSetField(TComponent* owner);
    TDataSet* NestedDataSet() const { return nullptr; }
};

class TReferenceField : public TDataSetField {
  public:
    explicit TReferenceField(TComponent* owner);
    const std::string& ReferenceTableName() const { return referenceTableName_; }
    void SetReferenceTableName(const std::string& value) { referenceTableName_ = value; }

  protected:
    int GetDataSize() const override { return 8; }

  private:
    std::string referenceTableName_;
};

// ---------------------------------------------------------------------------------------
// TFields

// The ordered fields of a dataset (or the children of an object field). Deleting the
// list or clearing it deletes the fields in it; a field deleted on its own leaves the
// list first.
class TFields : public TObject {
  public:
    explicit TFields(TDataSet* dataSet);
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;
    ~TFields() override;

    void Add(TField* field);
    void Remove(TField* field);
    void Clear();
    int Count() const { return static_cast<int>(list_.size()); }
    TField* Fields(int index) const;
    TField* operator[](int index) const { return Fields(index); }
    int IndexOf(const TField* field) const;
    // The field of that name (case ignored; full names for child fields), null when none.
    TField* FindField(const std::string& fieldName) const;
    // Raises SFieldNotFound when there is none.
    TField* FieldByName(const std::string& fieldName) const;
    // The field bound to that field number, null when none.
    TField* FieldByNumber(int fieldNo) const;
    void GetFieldNames(TStrings* list) const;
    // Raises SFieldNameMissing for an empty name, SDuplicateFieldName for a taken one.
    void CheckFieldName(const std::string& fieldName) const;
    // Raises SFieldNotFound unless every field of the semicolon-separated list exists.
    void CheckFieldNames(const std::string& fieldNames) const;
    TDataSet* DataSet() const { return dataSet_; }
    void SetFieldIndex(TField* field, int value);

    std::vector<TField*>::const_iterator begin() const { return list_.begin(); }
    std::vector<TField*>::const_iterator end() const { return list_.end(); }

  private:
    void Changed();
    TDataSet* dataSet_;
    std::vector<TField*> list_;
};

// The next name of a semicolon-separated list, from pos (0-based) on; pos moves
// past the separator. Blanks around a name are dropped.
std::string ExtractFieldName(const std::string& fields, size_t& pos);

}  // namespace vcl
