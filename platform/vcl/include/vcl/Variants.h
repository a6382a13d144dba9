// The variant type of the library stand-in: a value of one of the class library's simple
// types (or Null, Unassigned, or an array of variants) with Delphi's conversion and
// comparison rules. Variants have value semantics: copying one copies its array too.
//
// Conversions: Unassigned reads as 0, "" or false; Null raises EVariantTypeCastError
// "Could not convert variant of type (Null) into type (Integer)" for anything but
// VarToStr (which gives ""); texts convert to numbers when they read as one (else the
// same error); Booleans are -1 and 0 as numbers and "True"/"False" as text; floating
// values become integers by rounding half to even.
//
// Comparisons: Null equals only Null and orders before every other value; Unassigned
// equals Unassigned and otherwise reads as 0 or ""; a text against a number compares
// numerically (a text that is no number raises EVariantTypeCastError); texts compare
// case-sensitively in code point order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "vcl/SysUtils.h"
#include "vcl/System.h"

namespace vcl {

// Delphi's variant type codes.
enum : uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varStrArg = 0x0048,
    varString = 0x0100,
    varAny = 0x0101,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
    varByRef = 0x4000,
};

class Variant;

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant {
  public:
    Variant() = default;  // Unassigned
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    Variant(bool value) : type_(varBoolean), i_(value ? 1 : 0) {}       // NOLINT
    Variant(signed char value) : type_(varShortInt), i_(value) {}       // NOLINT
    Variant(unsigned char value) : type_(varByte), i_(value) {}         // NOLINT
    Variant(short value) : type_(varSmallint), i_(value) {}             // NOLINT
    Variant(unsigned short value) : type_(varWord), i_(value) {}        // NOLINT
    Variant(int value) : type_(varInteger), i_(value) {}                // NOLINT
    Variant(unsigned int value) : type_(varLongWord), i_(value) {}      // NOLINT
    Variant(long value) : type_(varInt64), i_(value) {}                 // NOLINT
    Variant(long long value) : type_(varInt64), i_(value) {}            // NOLINT
    Variant(unsigned long value);                                       // NOLINT: EVariantError above int64
    Variant(unsigned long long value);                                  // NOLINT
    Variant(float value) : type_(varSingle), d_(value) {}               // NOLINT
    Variant(double value) : type_(varDouble), d_(value) {}              // NOLINT
    Variant(Currency value) : type_(varCurrency), i_(value.Raw()) {}    // NOLINT
    Variant(const std::string& value) : type_(varString), s_(value) {}  // NOLINT
    Variant(std::string&& value) : type_(varString), s_(std::move(value)) {}  // NOLINT
    Variant(const char* value) : type_(varString), s_(value ? value : "") {}  // NOLINT
    Variant(char value) : type_(varString), s_(1, value) {}                   // NOLINT

    static Variant Null();
    static Variant Unassigned() { return Variant(); }
    static Variant FromDateTime(TDateTime value);

    uint16_t VType() const { return type_; }
    bool IsNull() const { return type_ == varNull; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsArray() const { return (type_ & varArray) != 0; }
    void Clear();  // back to Unassigned

    // Conversions by Delphi's rules (see the head of this file).
    int16_t AsSmallInt() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    uint32_t AsLongWord() const;
    double AsDouble() const;
    float AsSingle() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    std::string AsString() const;
    // The same value converted to another simple type code (varNull and varEmpty too).
    Variant AsType(uint16_t varType) const;

    // Arrays. Indices are checked against the bounds of each dimension (EVariantError
    // "Variant or safe array index out of bounds"); a non-array raises EVariantError
    // "Variant is not an array".
    int DimCount() const;
    int LowBound(int dim) const;  // dim counts from 1
    int HighBound(int dim) const;
    const Variant& GetElement(int index) const;
    const Variant& GetElement(std::initializer_list<int> indices) const;
    // Stores the value converted to the array's element type.
    void PutElement(int index, const Variant& value);
    void PutElement(std::initializer_list<int> indices, const Variant& value);
    const Variant& operator[](int index) const { return GetElement(index); }
    // New high bound of the last dimension; new elements are the element type's zero.
    void Redim(int highBound);

    operator TVarRec() const;  // NOLINT: lets a variant be a Format argument

    Variant& operator+=(const Variant& other);
    Variant& operator-=(const Variant& other);
    Variant& operator*=(const Variant& other);
    Variant& operator/=(const Variant& other);

  private:
    struct ArrayData;
    // Out of line, so the inline constructors need not see ArrayData.
    struct ArrayDeleter {
        void operator()(ArrayData* data) const;
    };
    friend Variant VarArrayCreate(std::initializer_list<int> bounds, uint16_t varType);
    friend Variant VarArrayCreate(const std::vector<int>& bounds, uint16_t varType);
    const Variant& ElementAt(const int* indices, size_t count) const;
    Variant& ElementAt(const int* indices, size_t count);
    [[noreturn]] void CastError(uint16_t target) const;
    int64_t IntegerValue(uint16_t target, int64_t low, int64_t high) const;

    uint16_t type_ = varEmpty;
    int64_t i_ = 0;  // integers, Booleans, Currency raw
    double d_ = 0;   // Single, Double, Date
    std::string s_;
    std::unique_ptr<ArrayData, ArrayDeleter> array_;
};

// The Null and Unassigned values.
inline Variant Null() {
    return Variant::Null();
}
inline Variant Unassigned() {
    return Variant();
}

bool operator==(const Variant& a, const Variant& b);
bool operator<(const Variant& a, const Variant& b);
inline bool operator!=(const Variant& a, const Variant& b) {
    return !(a == b);
}
inline bool operator>(const Variant& a, const Variant& b) {
    return b < a;
}
bool operator<=(const Variant& a, const Variant& b);
bool operator>=(const Variant& a, const Variant& b);
// Null with anything gives Null; texts concatenate under +; integers stay integers
// (Int64 past the 32-bit range), Currency stays Currency, other numbers are Double;
// / always gives Double.
Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b);
Variant operator-(const Variant& a);

// Free-function forms of the above, with Delphi's names.
inline uint16_t VarType(const Variant& v) {
    return v.VType();
}
inline bool VarIsNull(const Variant& v) {
    return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v) {
    return v.IsEmpty();
}
inline bool VarIsArray(const Variant& v) {
    return v.IsArray();
}
bool VarIsClear(const Variant& v);
// Ordinal types (integers and Boolean), Single, Double and Currency, as Delphi counts them.
bool VarIsNumeric(const Variant& v);
bool VarIsStr(const Variant& v);
bool VarIsType(const Variant& v, uint16_t varType);
// Null and Unassigned give "".
std::string VarToStr(const Variant& v);
std::string VarToStrDef(const Variant& v, const std::string& defaultValue);
TDateTime VarToDateTime(const Variant& v);
Variant VarFromDateTime(TDateTime value);
Variant VarAsType(const Variant& v, uint16_t varType);
// Delphi's names for the element types ("Integer", "String", "Null", "Array Variant").
std::string VarTypeAsText(uint16_t varType);
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);

// bounds = {low1, high1, low2, high2, ...}; elements start as the element type's zero
// (Unassigned for varVariant).
Variant VarArrayCreate(std::initializer_list<int> bounds, uint16_t varType);
Variant VarArrayCreate(const std::vector<int>& bounds, uint16_t varType);
// A one-dimensional varVariant array 0 .. n-1 of the values.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(const std::vector<Variant>& values);
int VarArrayDimCount(const Variant& v);
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);
void VarArrayRedim(Variant& v, int highBound);

}  // namespace vcl
