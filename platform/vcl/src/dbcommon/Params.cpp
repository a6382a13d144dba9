// TParam and TParams (see vcl/DBParams.h): names, types, values, the typed
// accessors, the collection's look-ups and ParseSQL. The logical record forms
// (GetDataSize, GetData, SetData) are in ParamData.cpp, the field assignments in
// ParamFields.cpp.
#include <string>
#include <vector>

#include "SqlMarkers.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBParams.h"
#include "vcl/DBTypeInfo.h"
#include "vcl/TypInfo.h"

namespace vcl {
namespace {

// Keeps a parameter's field type, variant value and bound flag in step, and lets a collection
// find, compare and fill parameters by name. The typed setters fix the field type and then pass
// through SetValue, the point where the bound flag is worked out; the typed getters turn null into
// a zero, false or empty result. Look-ups by name rest on FindParam, and ParamByName turns a miss
// into a database error. ParseSQL rebuilds the collection from the markers in a statement, so
// values have to be set after it.
constexpr const char* SParameterNotFound = "Parameter '%s' not found";

// The variant type a value of a field type is held in, for design-time type changes.
uint16_t VarTypeOfField(TFieldType type) {
    switch (type) {
        case ftSmallint:
            return varSmallint;
        case ftWord:
            return varWord;
        case ftInteger:
        case ftAutoInc:
            return varInteger;
        case ftLargeint:
            return varInt64;
        case ftBoolean:
            return varBoolean;
        case ftFloat:
            return varDouble;
        case ftCurrency:
        case ftBCD:
            return varCurrency;
        case ftDate:
        case ftTime:
        case ftDateTime:
            return varDate;
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
        case ftGuid:
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
            return varString;
        default:
            // Marks a type with no variant form; SetDataType clears the value when it gets this.
            return varError;
    }
}

// The field type a value assigned to an untyped parameter gives it.
TFieldType FieldTypeOfVariant(const Variant& value) {
    if (VarIsArray(value)) {
        return ftUnknown;  // a byte array can be bytes, var-bytes or a blob: the caller says which
    }
    // The mask drops the flag bits, leaving the plain element type to switch on.
    switch (VarType(value) & varTypeMask) {
        case varSmallint:
        case varShortInt:
        case varByte:
            // A byte reaches 255 and a short integer goes down to -128, so both fit a signed
            // 16-bit field.
            return ftSmallint;
        case varWord:
            return ftWord;
        case varInteger:
            return ftInteger;
        case varLongWord:
        case varInt64:
            // An unsigned 32-bit value can exceed the signed 32-bit range, so it needs the 64-bit
            // type.
            return ftLargeint;
        case varSingle:
        case varDouble:
            return ftFloat;
        case varCurrency:
            return ftCurrency;
        case varDate:
            return ftDateTime;
        case varBoolean:
            return ftBoolean;
        case varString:
        case varOleStr:
            return ftString;
        default:
            // Empty and Null land here, so an untyped parameter given Null stays untyped and a
            // later value can still decide its type.
            return ftUnknown;
    }
}

// Splits "A;B;C" into its names, as Delphi's ExtractFieldName does (blanks around a
// name are not part of it).
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t end = names.find(';', start);
        if (end == std::string::npos) {
            end = names.size();
        }
        std::string name = Trim(names.substr(start, end - start));
        // An empty name is kept between separators but dropped at the end: "A;;B" gives "A", ""
        // and "B", while "A;" gives just "A". Keeping the inner one holds later names at their
        // positions in a value array.
        if (!name.empty() || end < names.size()) {
            result.push_back(std::move(name));
        }
        start = end + 1;
    }
    return result;
}

// Compares without converting: the variant types have to match first, so an integer 1 and a double
// 1.0 are different. Arrays are compared element by element through recursion.
bool VariantsEqual(const Variant& a, const Variant& b) {
    if (VarType(a) != VarType(b)) {
        return false;
    }
    // The types are known to match here, so testing one side is enough for two Empty or two Null
    // values.
    if (VarIsEmpty(a) || VarIsNull(a)) {
        return true;
    }
    if (VarIsArray(a)) {
        // Arrays match only when both have one dimension and identical bounds; the same elements
        // stored from 0 and from 1 count as different.
        if (VarArrayDimCount(a) != 1 || VarArrayDimCount(b) != 1 || a.LowBound(1) != b.LowBound(1) ||
            a.HighBound(1) != b.HighBound(1)) {
            return false;
        }
        for (int i = a.LowBound(1); i <= a.HighBound(1); ++i) {
            if (!VariantsEqual(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TParam

TParam::TParam(TCollection* collection) : TCollectionItem(collection) {}

TParam::TParam(TParams* params, TParamType paramType) : TCollectionItem(params), paramType_(paramType) {}

TParam::~TParam() = default;

// Goes from the item to its collection and on to that collection's owner. The result is null for a
// parameter outside a TParams, so callers have to test it.
TComponent* TParam::OwnerComponent() const {
    const auto* params = dynamic_cast<const TParams*>(Collection());
    return params != nullptr ? params->OwnerComponent() : nullptr;
}

std::string TParam::DisplayName() const {
    return name_.empty() ? TCollectionItem::DisplayName() : name_;
}

// Copies the fields directly instead of calling SetValue, so the bound flag comes from the source
// and is not worked out again from the value.
void TParam::AssignParam(const TParam* param) {
    if (param == nullptr) {
        return;
    }
    dataType_ = param->dataType_;
    if (param->IsNull()) {
        Clear();
    } else {
        data_ = param->data_;
    }
    bound_ = param->bound_;
    name_ = param->name_;
    // A direction already set here wins: an ptInput parameter assigned from an ptOutput one stays
    // ptInput.
    if (paramType_ == ptUnknown) {
        paramType_ = param->paramType_;
    }
    size_ = param->size_;
}

// Drops the value alone; the data type and the bound flag stay as they were.
void TParam::Clear() {
    data_ = Variant();
}

// Outside a designer a type change discards the value, so set the type first and the value second.
// The bound flag is not touched on either path.
void TParam::SetDataType(TFieldType value) {
    dataType_ = value;
    const TComponent* owner = OwnerComponent();
    if (owner != nullptr && owner->ComponentState().Contains(csDesigning) && !VarIsEmpty(data_)) {
        // A designer keeps what was typed in when the type changes, as far as it converts.
        const uint16_t target = VarTypeOfField(value);
        if (target == varError) {
            Clear();
            return;
        }
        try {
            data_ = VarAsType(data_, target);
        } catch (const EVariantError&) {
            // Text such as "abc" cannot become an integer; the value is dropped and the new type
            // stands.
            Clear();
        }
        return;
    }
    Clear();
}

// Empty unbinds the parameter, but Null counts as a real value and binds it. The type is inferred
// only while it is ftUnknown; otherwise the value is stored unconverted, so an ftInteger parameter
// given the text "5" holds text.
void TParam::SetValue(const Variant& value) {
    bound_ = !VarIsEmpty(value);
    if (dataType_ == ftUnknown) {
        dataType_ = FieldTypeOfVariant(value);
    }
    data_ = value;
}

// Names are compared exactly here, whereas FindParam ignores case: "id" and "ID" find the same
// parameter but make two parameters unequal.
bool TParam::IsEqual(const TParam* value) const {
    return value != nullptr && VariantsEqual(data_, value->data_) && name_ == value->name_ &&
           dataType_ == value->dataType_ && IsNull() == value->IsNull() && bound_ == value->bound_ &&
           paramType_ == value->paramType_;
}

std::string TParam::AsString() const {
    if (IsNull()) {
        return "";
    }
    // The declared type decides this, not the variant's own type, so a value held as a number also
    // reads as a true or false text when the parameter is ftBoolean.
    if (dataType_ == ftBoolean) {
        return data_.AsBoolean() ? STextTrue : STextFalse;
    }
    return VarToStr(data_);
}

void TParam::SetAsString(const std::string& value) {
    // A fixed-length parameter keeps its type when given text; any other type becomes ftString.
    if (dataType_ != ftFixedChar) {
        dataType_ = ftString;
    }
    SetValue(Variant(value));
}

int32_t TParam::AsInteger() const {
    return IsNull() ? 0 : data_.AsInteger();
}

void TParam::SetAsInteger(int32_t value) {
    // The type is set before SetValue because SetValue leaves a known type alone; a parameter that
    // was ftString would otherwise stay ftString. The other typed setters follow the same order.
    dataType_ = ftInteger;
    SetValue(Variant(value));
}

int16_t TParam::AsSmallInt() const {
    return IsNull() ? int16_t{0} : data_.AsSmallInt();
}

void TParam::SetAsSmallInt(int16_t value) {
    dataType_ = ftSmallint;
    SetValue(Variant(value));
}

uint16_t TParam::AsWord() const {
    if (IsNull()) {
        return 0;
    }
    const int32_t v = data_.AsInteger();
    // Reading through a 32-bit integer makes the range check possible: 65536 and -1 raise an error
    // instead of wrapping to 0 and 65535.
    if (v < 0 || v > 0xFFFF) {
        throw EVariantTypeCastError(
            Format("Could not convert variant of type (%s) into type (Word)", VarTypeAsText(VarType(data_))));
    }
    return static_cast<uint16_t>(v);
}

void TParam::SetAsWord(uint16_t value) {
    dataType_ = ftWord;
    SetValue(Variant(value));
}

double TParam::AsFloat() const {
    return IsNull() ? 0.0 : data_.AsDouble();
}

void TParam::SetAsFloat(double value) {
    dataType_ = ftFloat;
    SetValue(Variant(value));
}

Currency TParam::AsCurrency() const {
    return IsNull() ? Currency() : data_.AsCurrency();
}

void TParam::SetAsCurrency(Currency value) {
    dataType_ = ftCurrency;
    SetValue(Variant(value));
}

// BCD values travel as Currency, so they carry its four decimal places.
Currency TParam::AsBCD() const {
    return AsCurrency();
}

void TParam::SetAsBCD(Currency value) {
    dataType_ = ftBCD;
    SetValue(Variant(value));
}

TDateTime TParam::AsDateTime() const {
    // Null reads as 0.0, which as a TDateTime is midnight on 30 December 1899; test IsNull to tell
    // the two apart.
    return IsNull() ? 0.0 : VarToDateTime(data_);
}

void TParam::SetAsDateTime(TDateTime value) {
    dataType_ = ftDateTime;
    SetValue(VarFromDateTime(value));
}

// The time of day is not cut off; a value of 2.75 comes back as 2.75.
TDateTime TParam::AsDate() const {
    return AsDateTime();
}

// Stores the full date and time it is given. SetAsDate, SetAsTime and SetAsDateTime differ only in
// the data type they record.
void TParam::SetAsDate(TDateTime value) {
    dataType_ = ftDate;
    SetValue(VarFromDateTime(value));
}

TDateTime TParam::AsTime() const {
    return AsDateTime();
}

void TParam::SetAsTime(TDateTime value) {
    dataType_ = ftTime;
    SetValue(VarFromDateTime(value));
}

bool TParam::AsBoolean() const {
    return IsNull() ? false : data_.AsBoolean();
}

void TParam::SetAsBoolean(bool value) {
    dataType_ = ftBoolean;
    SetValue(Variant(value));
}

std::string TParam::AsBlob() const {
    return BytesOfValue();
}

void TParam::SetAsBlob(const std::string& value) {
    dataType_ = ftBlob;
    SetValue(Variant(value));
}

std::string TParam::AsMemo() const {
    return AsString();
}

void TParam::SetAsMemo(const std::string& value) {
    dataType_ = ftMemo;
    SetValue(Variant(value));
}

// The bytes of a blob or bytes value: a text's bytes, or the elements of a byte array.
std::string TParam::BytesOfValue() const {
    if (IsNull()) {
        return "";
    }
    if (!VarIsArray(data_)) {
        return VarToStr(data_);
    }
    std::string bytes;
    const int low = data_.LowBound(1);
    const int high = data_.HighBound(1);
    // Bounds 0 to 3 reserve four bytes. With high below low nothing is reserved, the loop does not
    // run and the result is empty.
    if (high >= low) {
        bytes.reserve(static_cast<std::size_t>(high - low) + 1);
    }
    for (int i = low; i <= high; ++i) {
        // The cast through uint8_t keeps the low eight bits, so elements -1 and 255 give the same
        // byte.
        bytes += static_cast<char>(static_cast<uint8_t>(data_[i].AsInteger()));
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------
// TParams

TParams::TParams(TPersistent* owner) : TCollection(TCollection::ItemClass<TParam>(), owner) {}

TParams::~TParams() = default;

TComponent* TParams::OwnerComponent() const {
    return dynamic_cast<TComponent*>(GetOwner());
}

void TParams::AddParam(TParam* value) {
    if (value != nullptr) {
        value->SetCollection(this);
    }
}

void TParams::RemoveParam(TParam* value) {
    // A parameter that belongs to another collection is left where it is.
    if (value != nullptr && value->Collection() == this) {
        value->SetCollection(nullptr);
    }
}

TParam* TParams::CreateParam(TFieldType fldType, const std::string& paramName, TParamType paramType) {
    // The cast relies on the constructor, which registers TParam as the item class that Add
    // creates.
    auto* param = static_cast<TParam*>(Add());
    param->SetName(paramName);
    param->SetDataType(fldType);
    param->SetParamType(paramType);
    return param;
}

// Matches by name and ignores order. Source parameters without a counterpart are skipped, and none
// are added.
void TParams::AssignValues(TParams* value) {
    if (value == nullptr) {
        return;
    }
    for (int i = 0; i < value->Count(); ++i) {
        TParam* param = FindParam(value->Items(i)->Name());
        if (param != nullptr) {
            // Assign copies more than the value: the type, size, bound flag and the source's
            // spelling of the name come along.
            param->Assign(value->Items(i));
        }
    }
}

// Appends to the list without clearing it. An unknown name raises an error, with the parameters
// found before it already in the list.
void TParams::GetParamList(TList* list, const std::string& paramNames) const {
    for (const std::string& name : SplitNames(paramNames)) {
        list->Add(ParamByName(name));
    }
}

// Compares position by position, so the same parameters in another order are not equal.
bool TParams::IsEqual(const TParams* value) const {
    if (value == nullptr || value->Count() != Count()) {
        return false;
    }
    for (int i = 0; i < Count(); ++i) {
        if (!Items(i)->IsEqual(value->Items(i))) {
            return false;
        }
    }
    return true;
}

// The returned text has its markers replaced whether or not doCreate is set. Each occurrence
// yields its own parameter: "a = :x or b = :x" becomes "a = ? or b = ?" with two parameters named
// x, in the order of the question marks.
std::string TParams::ParseSQL(const std::string& sql, bool doCreate) {
    std::vector<std::string> names;
    std::string result = detail::ReplaceSQLMarkers(sql, names);
    if (doCreate) {
        BeginUpdate();
        try {
            // Existing parameters go, together with their values and types; nothing is carried
            // over by name.
            Clear();
            for (const std::string& name : names) {
                static_cast<TParam*>(Add())->SetName(name);
            }
        } catch (...) {
            // BeginUpdate needs its EndUpdate on the failing path too, or the collection would
            // remain in its updating state.
            EndUpdate();
            throw;
        }
        EndUpdate();
    }
    return result;
}

// Ignores case and returns the first match, so of several parameters with one name the later ones
// are reached by index.
TParam* TParams::FindParam(const std::string& value) const {
    for (int i = 0; i < Count(); ++i) {
        TParam* param = Items(i);
        if (AnsiSameText(param->Name(), value)) {
            return param;
        }
    }
    return nullptr;
}

TParam* TParams::ParamByName(const std::string& value) const {
    TParam* param = FindParam(value);
    if (param == nullptr) {
        DatabaseErrorFmt(SParameterNotFound, {value}, OwnerComponent());
    }
    return param;
}

// One name gives the bare value; a separator anywhere gives an array, so "A;" returns an array of
// one element.
Variant TParams::ParamValues(const std::string& paramName) const {
    if (paramName.find(';') == std::string::npos) {
        return ParamByName(paramName)->Value();
    }
    std::vector<Variant> values;
    for (const std::string& name : SplitNames(paramName)) {
        values.push_back(ParamByName(name)->Value());
    }
    return VarArrayOf(values);
}

void TParams::SetParamValues(const std::string& paramName, const Variant& value) {
    if (paramName.find(';') == std::string::npos) {
        ParamByName(paramName)->SetValue(value);
        return;
    }
    const std::vector<std::string> names = SplitNames(paramName);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names pair with elements from the array's own low bound: with bounds 1 to 2, the second
        // name takes element 2. Assignment runs name by name, so an unknown name raises an error
        // after the earlier ones have changed.
        ParamByName(names[i])->SetValue(value[VarArrayLowBound(value, 1) + static_cast<int>(i)]);
    }
}

// Parameters on forms: a component stores its TParams as a collection (its "ParamData"),
// each item with these properties.
DORVANE_ENUM_INFO(TParamType, ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult);

namespace {
// Value comes after DataType because setting the type outside a designer discards the value. It is
// stored only for a bound parameter, and reading it back through SetValue restores the bound flag.
const Published<TParam, TCollectionItem> kParamProps{
    Prop("DataType", &TParam::DataType, &TParam::SetDataType).NoDefault(),
    Prop("Name", &TParam::Name, &TParam::SetName),
    Prop("ParamType", &TParam::ParamType, &TParam::SetParamType).NoDefault(),
    Prop("Value", &TParam::Value, &TParam::SetValue).Stored(&TParam::Bound),
};
const Published<TParams, TCollection> kParamsProps{};
}  // namespace

}  // namespace vcl
