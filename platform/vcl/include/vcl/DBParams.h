// Parameters of SQL statements and stored procedure calls: TParam (one named,
// typed value with its direction) and TParams, the collection that a query or a
// stored procedure owns. TParams::ParseSQL turns the named markers of an SQL text
// into the positional markers that the engine binds, one parameter per marker;
// GetDataSize, GetData and SetData move a parameter's value to and from the
// engine's logical record forms (zero-terminated text, 16- and 32-bit integers,
// day numbers, milliseconds, 64-bit floats), which the component layer packs into
// one parameter record.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/Classes.h"
#include "vcl/DBTypes.h"
#include "vcl/FMTBcd.h"
#include "vcl/SysUtils.h"
#include "vcl/System.h"
#include "vcl/Variants.h"

namespace vcl {

class TField;
class TDataSet;
class TParams;

// Direction of a parameter; the ordinals are the engine's (SPParamDesc.eParamType).
enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
using TParamTypes = Set<TParamType>;

class TParam : public TCollectionItem {
  public:
    explicit TParam(TCollection* collection);
    // Delphi's Create(AParams, AParamType): a new parameter of that direction in Params.
    TParam(TParams* params, TParamType paramType);
    ~TParam() override;

    // From another TParam (type, value, name, Bound, and the direction when this one
    // has none), a TField (AssignField) or a TStrings (its text as a memo).
    void Assign(TPersistent* source) override;
    // Takes the field's type and value (Bound becomes True) and its name.
    void AssignField(TField* field);
    // Takes the field's type (a fixed-width string field gives ftFixedChar, a memo of
    // more than 255 characters ftString) and the given value; Bound becomes True.
    void AssignFieldValue(TField* field, const Variant& value);
    // The value becomes Unassigned (IsNull); type, direction and Bound stay.
    void Clear();
    bool IsEqual(const TParam* value) const;

    // Bytes of the value's logical form: text length + 1 for texts and memos, the
    // width of the number or date form, the byte count of bytes and blobs, 2 + count
    // for var-bytes (the 2-byte length leads). ftUnknown raises EDatabaseError.
    int GetDataSize() const;
    // Writes the value's logical form into Buffer (GetDataSize() bytes); a null value
    // writes zeros or an empty text.
    void GetData(void* buffer) const;
    // Loads the value from its logical form. Texts are read up to their zero byte,
    // within Size bytes when Size is given; bytes and blobs need Size (-1: the current
    // value's size); var-bytes read their 2-byte length.
    void SetData(const void* buffer, int size = -1);

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }
    TFieldType DataType() const { return dataType_; }
    // Changes the type and clears the value, except at design time, where the value is
    // converted to the new type when it can be.
    void SetDataType(TFieldType value);
    TParamType ParamType() const { return paramType_; }
    void SetParamType(TParamType value) { paramType_ = value; }
    // Bound: the value was given by the application (not taken from a master).
    bool Bound() const { return bound_; }
    void SetBound(bool value) { bound_ = value; }
    bool IsNull() const { return VarIsNull(data_) || VarIsEmpty(data_); }
    // Size and precision that a designer or the catalog gave; informational.
    int Size() const { return size_; }
    void SetSize(int value) { size_ = value; }

    // The value. Setting it makes Bound true unless it is Unassigned; when the data
    // type is still ftUnknown it is taken from the variant's type.
    const Variant& Value() const { return data_; }
    void SetValue(const Variant& value);

    // Typed access. Readers of a null value give 0, "" or False; writers also set
    // the data type (AsString keeps ftFixedChar).
    std::string AsString() const;
    void SetAsString(const std::string& value);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value);
    int16_t AsSmallInt() const;
    void SetAsSmallInt(int16_t value);
    uint16_t AsWord() const;
    void SetAsWord(uint16_t value);
    double AsFloat() const;
    void SetAsFloat(double value);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value);
    Currency AsBCD() const;
    void SetAsBCD(Currency value);
    TDateTime AsDate() const;
    void SetAsDate(TDateTime value);
    TDateTime AsTime() const;
    void SetAsTime(TDateTime value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    // Blob and memo data travel as the bytes of a string.
    std::string AsBlob() const;
    void SetAsBlob(const std::string& value);
    std::string AsMemo() const;
    void SetAsMemo(const std::string& value);
    // The value as text; writing keeps the data type.
    std::string Text() const { return AsString(); }
    void SetText(const std::string& value) { SetValue(Variant(value)); }

    // A text the parameter keeps for whoever packs it into a record by reference
    // (long texts and blobs travel as an address and a length): its bytes stay put
    // until the next SetNativeStr or the parameter's end.
    const std::string& NativeStr() const { return nativeStr_; }
    void SetNativeStr(const std::string& value) { nativeStr_ = value; }

    std::string DisplayName() const override;
    // The collection's owner when it is a component (for the name in messages).
    TComponent* OwnerComponent() const;

  protected:
    void AssignTo(TPersistent* dest) override;

  private:
    void AssignParam(const TParam* param);
    std::string BytesOfValue() const;

    std::string name_;
    TFieldType dataType_ = ftUnknown;
    TParamType paramType_ = ptUnknown;
    bool bound_ = false;
    int size_ = 0;
    Variant data_;
    std::string nativeStr_;
};

class TParams : public TCollection {
  public:
    explicit TParams(TPersistent* owner = nullptr);
    ~TParams() override;

    TParam* Items(int index) const { return static_cast<TParam*>(TCollection::Items(index)); }
    TParam* operator[](int index) const { return Items(index); }

    // Moves an existing parameter into this collection (or out of it).
    void AddParam(TParam* value);
    void RemoveParam(TParam* value);
    TParam* CreateParam(TFieldType fldType, const std::string& paramName, TParamType paramType);
    // For every parameter of Value, the like-named parameter here (names compared
    // without regard to case) takes its type and value.
    void AssignValues(TParams* value);
    // Appends the parameters named in ParamNames ("A;B;C") to List; a missing name
    // raises EDatabaseError.
    void GetParamList(TList* list, const std::string& paramNames) const;
    bool IsEqual(const TParams* value) const;

    // Returns SQL with each marker (":name" or ':"quoted name"') replaced by "?".
    // With DoCreate the collection is cleared first and one parameter is added per
    // marker, in text order (a name used twice gives two parameters). Markers inside
    // quoted texts and identifiers, dollar-quoted bodies and comments are left alone;
    // "::" (PostgreSQL's cast) stays as it is.
    std::string ParseSQL(const std::string& sql, bool doCreate);

    // Names compared without regard to case. ParamByName raises EDatabaseError
    // "Parameter 'X' not found".
    TParam* FindParam(const std::string& value) const;
    TParam* ParamByName(const std::string& value) const;
    // One name gives that parameter's value; several ("A;B") a variant array of theirs.
    Variant ParamValues(const std::string& paramName) const;
    void SetParamValues(const std::string& paramName, const Variant& value);

    // The owner when it is a component (for the name in messages).
    TComponent* OwnerComponent() const;
};

}  // namespace vcl
