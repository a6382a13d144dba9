// Variant: storage, conversions, comparisons, arithmetic and arrays by Delphi's rules
// (see vcl/Variants.h for the rules themselves).
#include "vcl/Variants.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vcl {

// Storage of an array variant. The number of elements is the product of the sizes high - low + 1
// of all dimensions, and a dimension with high = low - 1 is empty. ElementAt and Redim both depend
// on the element order given below.
struct Variant::ArrayData {
    uint16_t elementType = varVariant;
    std::vector<std::pair<int, int>> bounds;  // low, high per dimension
    std::vector<Variant> elements;            // first dimension varies fastest
};

// Defined here because deleting needs the complete ArrayData, which is declared in full only in
// this file.
void Variant::ArrayDeleter::operator()(ArrayData* data) const {
    delete data;
}

namespace {

// The types whose plain value is held in i_. Currency uses i_ as well but is not listed, because
// its value there is multiplied by Currency::Scale and needs its own conversions.
bool IsOrdinal(uint16_t t) {
    switch (t) {
        case varSmallint:
        case varInteger:
        case varBoolean:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return true;
        default:
            return false;
    }
}

// The types whose value is held in d_. A date is one of them, so code that must tell dates from
// numbers has to test varDate separately.
bool IsFloat(uint16_t t) {
    return t == varSingle || t == varDouble || t == varDate;
}

bool IsString(uint16_t t) {
    return t == varString || t == varOleStr;
}

// The types allowed as array elements. Empty and Null are no element types, though elements of a
// varVariant array can hold either.
bool IsSimple(uint16_t t) {
    return IsOrdinal(t) || IsFloat(t) || t == varCurrency || IsString(t) || t == varVariant;
}

// Integer width of an ordinal type, for the result type of integer arithmetic.
bool IsWide(uint16_t t) {
    // LongWord counts as wide because its upper half does not fit a signed 32-bit result.
    return t == varInt64 || t == varLongWord;
}

[[noreturn]] void InvalidOperation() {
    throw EVariantError("Invalid variant operation");
}

[[noreturn]] void BoundsError() {
    throw EVariantError("Variant or safe array index out of bounds");
}

[[noreturn]] void NotArray() {
    throw EVariantError("Variant is not an array");
}

Variant ZeroOf(uint16_t type) {
    // Elements of type varVariant start out unassigned. AsType would not give that, as it returns
    // the 0 unchanged for varVariant.
    if (type == varVariant) {
        return Variant();
    }
    return Variant(0).AsType(type);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and copying

Variant::Variant(const Variant& other) : type_(other.type_), i_(other.i_), d_(other.d_), s_(other.s_) {
    if (other.array_) {
        // Arrays are copied in full, so two variants do not share elements and a change to one is
        // not seen in the other. Nested arrays are copied the same way through their elements.
        array_.reset(new ArrayData(*other.array_));
    }
}

Variant::Variant(Variant&& other) noexcept
    : type_(other.type_),
      i_(other.i_),
      d_(other.d_),
      s_(std::move(other.s_)),
      array_(std::move(other.array_)) {
    // The array has moved away, so the source must stop claiming its old type; otherwise it would
    // be tagged as an array without having one.
    other.type_ = varEmpty;
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The copy is complete before anything in this object changes. A failed allocation leaves
        // the old value, and assigning an element of this variant's own array works although that
        // array is released on the way.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        type_ = other.type_;
        i_ = other.i_;
        d_ = other.d_;
        s_ = std::move(other.s_);
        array_ = std::move(other.array_);
        other.type_ = varEmpty;
    }
    return *this;
}

Variant::~Variant() = default;

Variant::Variant(unsigned long value) : type_(varInt64) {
    // A signed 64-bit integer is the widest ordinal stored, so larger values are refused instead
    // of turning negative.
    if (value > static_cast<unsigned long>(std::numeric_limits<int64_t>::max())) {
        throw EVariantError("Arithmetic overflow");
    }
    i_ = static_cast<int64_t>(value);
}

// unsigned long and unsigned long long are distinct types in C++ even at equal width, so each has
// its own constructor with the same limit.
Variant::Variant(unsigned long long value) : type_(varInt64) {
    if (value > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
        throw EVariantError("Arithmetic overflow");
    }
    i_ = static_cast<int64_t>(value);
}

// Null is different from the Empty of a default variant: it passes through arithmetic and most
// conversions refuse it, whereas Empty reads as 0 or as an empty string.
Variant Variant::Null() {
    Variant v;
    v.type_ = varNull;
    return v;
}

Variant Variant::FromDateTime(TDateTime value) {
    Variant v(value);
    // Dates are stored like doubles; only the type tag, set afterwards, makes this one a date.
    v.type_ = varDate;
    return v;
}

void Variant::Clear() {
    *this = Variant();
}

// ---------------------------------------------------------------------------------------
// Conversions

void Variant::CastError(uint16_t target) const {
    // Callers depend on this throwing: several of them end with the call and have no value to
    // return after it.
    throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeAsText(type_) +
                                ") into type (" + VarTypeAsText(target) + ")");
}

// The common path of the integer conversions. It brings the value to 64 bits according to the
// stored type and then checks it against the limits of the target, so the narrowing casts in the
// callers lose nothing. The target type serves only the error message. Null and arrays end in
// CastError.
int64_t Variant::IntegerValue(uint16_t target, int64_t low, int64_t high) const {
    int64_t v = 0;
    if (type_ == varEmpty) {
        return 0;
    } else if (type_ == varBoolean) {
        // True is -1 as a number, with all bits set, and not 1.
        v = i_ ? -1 : 0;
    } else if (IsOrdinal(type_)) {
        v = i_;
    } else if (IsFloat(type_)) {
        double r = std::nearbyint(d_);
        // Written as a negated condition so that NaN, for which both comparisons are false, is
        // refused too. The upper limit is 2^63, which no longer fits, hence the strict comparison.
        if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) {
            CastError(target);
        }
        v = static_cast<int64_t>(r);
    } else if (type_ == varCurrency) {
        // Ties to even, as the FPU rounds.
        int64_t q = i_ / Currency::Scale;
        int64_t r = i_ % Currency::Scale;
        int64_t twice = (r < 0 ? -r : r) * 2;
        if (twice > Currency::Scale || (twice == Currency::Scale && q % 2 != 0)) {
            // The sign is read from i_, since q is 0 for amounts between -1 and 1. An amount of
            // -0.75 has q = 0 and becomes -1, while 2.5 is a tie on an even q and stays 2.
            q += i_ < 0 ? -1 : 1;
        }
        v = q;
    } else if (IsString(type_)) {
        double d = 0;
        bool b = false;
        // Integer text is tried first because a double would lose digits above 2^53. Next comes
        // text with a fraction, rounded to the nearest integer, and last the Boolean words.
        if (TryStrToInt64(s_, v)) {
        } else if (TryStrToFloat(s_, d) && std::fabs(d) < 9.2e18) {
            v = static_cast<int64_t>(std::nearbyint(d));
        } else if (TryStrToBool(s_, b)) {
            v = b ? -1 : 0;
        } else {
            CastError(target);
        }
    } else {
        CastError(target);
    }
    if (v < low || v > high) {
        CastError(target);
    }
    return v;
}

int16_t Variant::AsSmallInt() const {
    return static_cast<int16_t>(IntegerValue(varSmallint, INT16_MIN, INT16_MAX));
}

int32_t Variant::AsInteger() const {
    return static_cast<int32_t>(IntegerValue(varInteger, INT32_MIN, INT32_MAX));
}

int64_t Variant::AsInt64() const {
    return IntegerValue(varInt64, INT64_MIN, INT64_MAX);
}

uint32_t Variant::AsLongWord() const {
    return static_cast<uint32_t>(IntegerValue(varLongWord, 0, UINT32_MAX));
}

// Empty reads as 0 and True as -1, in agreement with IntegerValue. Text is tried as a number and
// then as a Boolean word. Null, arrays and other text reach the CastError at the end.
double Variant::AsDouble() const {
    if (type_ == varEmpty) {
        return 0;
    }
    if (type_ == varBoolean) {
        return i_ ? -1 : 0;
    }
    if (IsOrdinal(type_)) {
        return static_cast<double>(i_);
    }
    if (IsFloat(type_)) {
        return d_;
    }
    if (type_ == varCurrency) {
        return Currency::FromRaw(i_).ToDouble();
    }
    if (IsString(type_)) {
        double d = 0;
        bool b = false;
        if (TryStrToFloat(s_, d)) {
            return d;
        }
        if (TryStrToBool(s_, b)) {
            return b ? -1 : 0;
        }
    }
    CastError(varDouble);
}

float Variant::AsSingle() const {
    double d = 0;
    try {
        d = AsDouble();
    } catch (const EVariantTypeCastError&) {
        // AsDouble has named Double as the target; the error is raised again so that the message
        // names the type that was asked for.
        CastError(varSingle);
    }
    return static_cast<float>(d);
}

// Takes the most exact way the stored type allows: the raw amount, then integer arithmetic, then
// the Currency parser, and a double only for what is left.
Currency Variant::AsCurrency() const {
    if (type_ == varCurrency) {
        return Currency::FromRaw(i_);
    }
    if (IsOrdinal(type_) || type_ == varEmpty) {
        int64_t v = IntegerValue(varCurrency, INT64_MIN, INT64_MAX);
        // Checked before multiplying, as the product with Scale could overflow int64_t, which is
        // undefined for signed integers.
        if (v > INT64_MAX / Currency::Scale || v < INT64_MIN / Currency::Scale) {
            CastError(varCurrency);
        }
        return Currency::FromRaw(v * Currency::Scale);
    }
    if (IsString(type_)) {
        Currency c;
        if (TryStrToCurr(s_, c)) {
            return c;
        }
    }
    // Text that the Currency parser does not take arrives here too and gets a second chance as a
    // number or Boolean word. An amount out of range is reported as a failed conversion and not as
    // EOverflow.
    try {
        return Currency(AsDouble());
    } catch (const EOverflow&) {
        CastError(varCurrency);
    } catch (const EVariantTypeCastError&) {
        CastError(varCurrency);
    }
}

TDateTime Variant::AsDateTime() const {
    // Text must parse as a date and time; it is not read as a plain number of days. Numeric
    // variants do convert, with their value taken as the TDateTime.
    if (IsString(type_)) {
        TDateTime d = 0;
        if (TryStrToDateTime(s_, d)) {
            return d;
        }
        CastError(varDate);
    }
    try {
        return AsDouble();
    } catch (const EVariantTypeCastError&) {
        CastError(varDate);
    }
}

bool Variant::AsBoolean() const {
    if (type_ == varEmpty) {
        return false;
    }
    if (IsOrdinal(type_) || type_ == varCurrency) {
        // For Currency the raw value is enough, because it is zero exactly when the amount is
        // zero.
        return i_ != 0;
    }
    if (IsFloat(type_)) {
        return d_ != 0;
    }
    if (IsString(type_)) {
        bool b = false;
        if (TryStrToBool(s_, b)) {
            return b;
        }
    }
    CastError(varBoolean);
}

// Empty gives an empty string, but Null raises a cast error. VarToStr is the variant of this
// conversion that accepts Null.
std::string Variant::AsString() const {
    switch (type_) {
        case varEmpty:
            return {};
        case varBoolean:
            return i_ ? "True" : "False";
        case varSingle:
            // Seven significant digits suit a Single. With more, the widening to double would
            // show: 0.1 would print with stray digits at the end.
            return FloatToStrF(d_, ffGeneral, 7, 0);
        case varDouble:
            return FloatToStr(d_);
        case varDate:
            return DateTimeToStr(d_);
        case varCurrency:
            return CurrToStr(Currency::FromRaw(i_));
        case varString:
        case varOleStr:
            return s_;
        default:
            // Boolean is an ordinal too, but its own case above has already returned True or
            // False, so only numbers get here.
            if (IsOrdinal(type_)) {
                return IntToStr(i_);
            }
            CastError(varString);
    }
}

// Converts by way of the As... methods and wraps the result in the new type. A value that does not
// fit raises the cast error of the method used. An array converts only to its own type, to
// varVariant, or to Empty or Null, which drop the value.
Variant Variant::AsType(uint16_t varType) const {
    if (varType == type_) {
        return *this;
    }
    switch (varType) {
        case varEmpty:
            return Variant();
        case varNull:
            return Null();
        case varSmallint:
            return Variant(static_cast<short>(AsSmallInt()));
        case varInteger:
            return Variant(AsInteger());
        case varShortInt:
            return Variant(static_cast<signed char>(IntegerValue(varShortInt, INT8_MIN, INT8_MAX)));
        case varByte:
            return Variant(static_cast<unsigned char>(IntegerValue(varByte, 0, UINT8_MAX)));
        case varWord:
            return Variant(static_cast<unsigned short>(IntegerValue(varWord, 0, UINT16_MAX)));
        case varLongWord:
            return Variant(static_cast<unsigned int>(AsLongWord()));
        case varInt64:
            return Variant(static_cast<long long>(AsInt64()));
        case varSingle:
            return Variant(AsSingle());
        case varDouble:
            return Variant(AsDouble());
        case varCurrency:
            return Variant(AsCurrency());
        case varDate:
            return FromDateTime(AsDateTime());
        case varBoolean:
            return Variant(AsBoolean());
        case varString:
        case varOleStr: {
            Variant v(AsString());
            // Both string types keep their text in s_, so changing the tag is the whole difference
            // between them.
            v.type_ = varType;
            return v;
        }
        case varVariant:
            return *this;
        default:
            CastError(varType);
    }
}

// Makes a variant usable as a format argument. Empty and Null become an empty string instead of
// raising. Numbers carry their value together with the text from AsString, so a date brings its
// date text along with its number. Arrays raise a cast error.
Variant::operator TVarRec() const {
    if (type_ == varEmpty || type_ == varNull) {
        return TVarRec(std::string());
    }
    if (type_ == varBoolean) {
        return TVarRec(i_ != 0);
    }
    if (IsOrdinal(type_)) {
        return TVarRec(i_).WithText(AsString());
    }
    if (IsFloat(type_)) {
        return TVarRec(d_).WithText(AsString());
    }
    if (type_ == varCurrency) {
        return TVarRec(Currency::FromRaw(i_)).WithText(AsString());
    }
    if (IsString(type_)) {
        return TVarRec(s_);
    }
    CastError(varString);
}

// ---------------------------------------------------------------------------------------
// Arrays

int Variant::DimCount() const {
    if (!array_) {
        NotArray();
    }
    return static_cast<int>(array_->bounds.size());
}

// Dimensions are counted from 1, hence the dim - 1 in the access. The call to DimCount also
// guarantees that array_ is set before it is used.
int Variant::LowBound(int dim) const {
    if (dim < 1 || dim > DimCount()) {
        throw EVariantError("Variant array dimension out of range");
    }
    return array_->bounds[static_cast<size_t>(dim - 1)].first;
}

int Variant::HighBound(int dim) const {
    if (dim < 1 || dim > DimCount()) {
        throw EVariantError("Variant array dimension out of range");
    }
    return array_->bounds[static_cast<size_t>(dim - 1)].second;
}

const Variant& Variant::ElementAt(const int* indices, size_t count) const {
    // The cast only serves to share one implementation: the other overload locates the element and
    // changes nothing itself.
    return const_cast<Variant*>(this)->ElementAt(indices, count);
}

// Turns one index per dimension into a position in the flat element list. With bounds 0..2 and
// 1..2 the indices (2, 2) give 2 * 1 + (2 - 1) * 3 = 5, the last of the 6 elements.
Variant& Variant::ElementAt(const int* indices, size_t count) {
    if (!array_) {
        NotArray();
    }
    const auto& bounds = array_->bounds;
    if (count != bounds.size()) {
        BoundsError();
    }
    size_t offset = 0;
    size_t stride = 1;
    for (size_t k = 0; k < count; ++k) {
        int low = bounds[k].first;
        int high = bounds[k].second;
        // The check also covers empty dimensions: with high = low - 1 no index can pass, so the
        // access below stays inside the list.
        if (indices[k] < low || indices[k] > high) {
            BoundsError();
        }
        offset += static_cast<size_t>(indices[k] - low) * stride;
        // The stride for the next dimension is the number of elements that the dimensions so far
        // span.
        stride *= static_cast<size_t>(high - low + 1);
    }
    return array_->elements[offset];
}

const Variant& Variant::GetElement(int index) const {
    return ElementAt(&index, 1);
}

const Variant& Variant::GetElement(std::initializer_list<int> indices) const {
    return ElementAt(indices.begin(), indices.size());
}

void Variant::PutElement(int index, const Variant& value) {
    Variant& slot = ElementAt(&index, 1);
    // An array with a fixed element type converts each value on the way in. If the conversion
    // raises, the element keeps its old value.
    slot = array_->elementType == varVariant ? value : value.AsType(array_->elementType);
}

void Variant::PutElement(std::initializer_list<int> indices, const Variant& value) {
    Variant& slot = ElementAt(indices.begin(), indices.size());
    slot = array_->elementType == varVariant ? value : value.AsType(array_->elementType);
}

// Changes the upper bound of the last dimension only. That dimension varies slowest, so existing
// elements keep their positions: going from 2 x 3 to 2 x 4 adds two elements after the first six.
// References obtained from GetElement may become invalid.
void Variant::Redim(int highBound) {
    if (!array_) {
        NotArray();
    }
    auto& last = array_->bounds.back();
    // An upper bound one below the lower bound is allowed and empties the array.
    if (highBound < last.first - 1) {
        BoundsError();
    }
    // inner is the number of elements for one index of the last dimension. It stays 1 for an array
    // with one dimension.
    size_t inner = 1;
    for (size_t k = 0; k + 1 < array_->bounds.size(); ++k) {
        inner *= static_cast<size_t>(array_->bounds[k].second - array_->bounds[k].first + 1);
    }
    last.second = highBound;
    array_->elements.resize(inner * static_cast<size_t>(highBound - last.first + 1),
                            ZeroOf(array_->elementType));
}

// The bounds come as pairs of low and high, one pair per dimension: {0, 2, 1, 2} makes 3 * 2 = 6
// elements. An empty list, an odd number of bounds or an unsuitable element type is refused.
Variant VarArrayCreate(const std::vector<int>& bounds, uint16_t varType) {
    if (bounds.empty() || bounds.size() % 2 != 0 || !IsSimple(varType)) {
        throw EVariantError("Error creating variant or safe array");
    }
    Variant v;
    v.array_.reset(new Variant::ArrayData);
    v.array_->elementType = varType;
    size_t count = 1;
    for (size_t k = 0; k < bounds.size(); k += 2) {
        // high = low - 1 is accepted as an empty dimension; VarArrayOf needs this for an empty
        // list.
        if (bounds[k + 1] < bounds[k] - 1) {
            throw EVariantError("Error creating variant or safe array");
        }
        v.array_->bounds.emplace_back(bounds[k], bounds[k + 1]);
        count *= static_cast<size_t>(bounds[k + 1] - bounds[k] + 1);
    }
    v.array_->elements.assign(count, ZeroOf(varType));
    // The type tag combines the array flag with the element type, so VType() of an array never
    // equals that of a single value.
    v.type_ = static_cast<uint16_t>(varArray | varType);
    return v;
}

Variant VarArrayCreate(std::initializer_list<int> bounds, uint16_t varType) {
    return VarArrayCreate(std::vector<int>(bounds), varType);
}

Variant VarArrayOf(const std::vector<Variant>& values) {
    // The elements are numbered from 0. Without values the bounds become 0 and -1, which is an
    // empty array and not an error.
    Variant v = VarArrayCreate({0, static_cast<int>(values.size()) - 1}, varVariant);
    for (size_t i = 0; i < values.size(); ++i) {
        v.PutElement(static_cast<int>(i), values[i]);
    }
    return v;
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
    return VarArrayOf(std::vector<Variant>(values));
}

int VarArrayDimCount(const Variant& v) {
    return v.IsArray() ? v.DimCount() : 0;
}

int VarArrayLowBound(const Variant& v, int dim) {
    return v.LowBound(dim);
}

int VarArrayHighBound(const Variant& v, int dim) {
    return v.HighBound(dim);
}

void VarArrayRedim(Variant& v, int highBound) {
    v.Redim(highBound);
}

// ---------------------------------------------------------------------------------------
// Comparison

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    const uint16_t ta = a.VType();
    const uint16_t tb = b.VType();
    if (a.IsArray() || b.IsArray()) {
        InvalidOperation();
    }
    if (ta == varNull || tb == varNull) {
        if (ta == tb) {
            return vrEqual;
        }
        return ta == varNull ? vrLessThan : vrGreaterThan;
    }
    if (ta == varEmpty && tb == varEmpty) {
        return vrEqual;
    }
    auto relation = [](auto x, auto y) { return x < y ? vrLessThan : (y < x ? vrGreaterThan : vrEqual); };
    // Empty counts as text beside a string, where it reads as "", and as 0 beside a number.
    const bool sa = IsString(ta) || ta == varEmpty;
    const bool sb = IsString(tb) || tb == varEmpty;
    if (sa && sb) {
        int c = AnsiCompareStr(a.AsString(), b.AsString());
        return c < 0 ? vrLessThan : (c > 0 ? vrGreaterThan : vrEqual);
    }
    // Numbers (a text or Unassigned meets a number: read as that kind of number).
    if (IsOrdinal(ta) && IsOrdinal(tb)) {
        // Integers are compared as integers, because as doubles 2^53 and 2^53 + 1 would be equal.
        // A True takes part as -1.
        return relation(a.AsInt64(), b.AsInt64());
    }
    if ((ta == varCurrency || tb == varCurrency) && !IsFloat(ta) && !IsFloat(tb)) {
        // Comparing raw amounts avoids the rounding of a double. It is done only if neither side
        // is a floating-point value or a date.
        return relation(a.AsCurrency().Raw(), b.AsCurrency().Raw());
    }
    if (ta == varDate || tb == varDate) {
        return relation(a.AsDateTime(), b.AsDateTime());
    }
    return relation(a.AsDouble(), b.AsDouble());
}

// Follows VarCompareValue in full: Null equals Null here, and comparing arrays raises instead of
// giving false.
bool operator==(const Variant& a, const Variant& b) {
    return VarCompareValue(a, b) == vrEqual;
}
bool operator<(const Variant& a, const Variant& b) {
    return VarCompareValue(a, b) == vrLessThan;
}
bool operator<=(const Variant& a, const Variant& b) {
    TVariantRelationship r = VarCompareValue(a, b);
    return r == vrLessThan || r == vrEqual;
}
bool operator>=(const Variant& a, const Variant& b) {
    TVariantRelationship r = VarCompareValue(a, b);
    return r == vrGreaterThan || r == vrEqual;
}

// ---------------------------------------------------------------------------------------
// Arithmetic

namespace {

enum class Op { Add, Sub, Mul, Div };

// Common core of the four operators. The order of the tests sets the result type: Null wins over
// everything but arrays, then come joined text, division, integers, Currency, and finally double
// or date.
Variant Arithmetic(const Variant& a, const Variant& b, Op op) {
    const uint16_t ta = a.VType();
    const uint16_t tb = b.VType();
    if (a.IsArray() || b.IsArray()) {
        InvalidOperation();
    }
    if (ta == varNull || tb == varNull) {
        return Null();
    }
    const bool sa = IsString(ta) || ta == varEmpty;
    const bool sb = IsString(tb) || tb == varEmpty;
    // Adding joins only if both sides are text or Empty and at least one is text, so "1" + "2"
    // gives "12". "1" + 2 is added as numbers and gives 3, and two Empty values give the integer
    // 0.
    if (op == Op::Add && sa && sb && (IsString(ta) || IsString(tb))) {
        return Variant(a.AsString() + b.AsString());
    }
    if (op == Op::Div) {
        // Division is always done in double, for integers as well: 7 / 2 gives 3.5.
        double divisor = b.AsDouble();
        if (divisor == 0) {
            throw EZeroDivide("Floating point division by zero");
        }
        return Variant(a.AsDouble() / divisor);
    }
    const bool ordA = IsOrdinal(ta) || ta == varEmpty;
    const bool ordB = IsOrdinal(tb) || tb == varEmpty;
    if (ordA && ordB) {
        int64_t x = a.AsInt64();
        int64_t y = b.AsInt64();
        int64_t r = 0;
        bool overflow = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                        : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                        : __builtin_mul_overflow(x, y, &r);
        // A result beyond 64 bits is computed again as a double, giving an approximate value
        // instead of an error.
        if (overflow) {
            double dx = static_cast<double>(x), dy = static_cast<double>(y);
            return Variant(op == Op::Add ? dx + dy : op == Op::Sub ? dx - dy : dx * dy);
        }
        // The narrow result type is used only when both operands are narrow and the value fits.
        // 2147483647 + 1 therefore becomes an Int64, and an Int64 operand keeps the result an
        // Int64 even when it is small.
        if (!IsWide(ta) && !IsWide(tb) && r >= INT32_MIN && r <= INT32_MAX) {
            return Variant(static_cast<int>(r));
        }
        return Variant(static_cast<long long>(r));
    }
    // Currency stays exact beside integers and Empty. With a floating-point value, a date or text
    // on the other side, the calculation continues in double.
    if ((ta == varCurrency || tb == varCurrency) && !IsFloat(ta) && !IsFloat(tb) && !IsString(ta) &&
        !IsString(tb)) {
        Currency x = a.AsCurrency();
        Currency y = b.AsCurrency();
        return Variant(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
    }
    double x = a.AsDouble();
    double y = b.AsDouble();
    double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    // Adding to or subtracting from a date gives a date again, while a product is a plain number.
    if ((ta == varDate || tb == varDate) && op != Op::Mul) {
        return Variant::FromDateTime(r);
    }
    return Variant(r);
}

}  // namespace

Variant operator+(const Variant& a, const Variant& b) {
    return Arithmetic(a, b, Op::Add);
}
Variant operator-(const Variant& a, const Variant& b) {
    return Arithmetic(a, b, Op::Sub);
}
Variant operator*(const Variant& a, const Variant& b) {
    return Arithmetic(a, b, Op::Mul);
}
Variant operator/(const Variant& a, const Variant& b) {
    return Arithmetic(a, b, Op::Div);
}

// Negation is a subtraction from zero, with Null passed through. For an ordinal the zero has the
// same type, so the usual rules for the result width apply; a date stays a date and numeric text
// becomes a double.
Variant operator-(const Variant& a) {
    if (a.IsNull()) {
        return a;
    }
    return Arithmetic(Variant(0).AsType(IsOrdinal(a.VType()) ? a.VType() : static_cast<uint16_t>(varInteger)),
                      a, Op::Sub);
}

Variant& Variant::operator+=(const Variant& other) {
    // The operator on the right produces a separate result before the assignment, so v += v works
    // and an exception leaves the old value in place. The three operators below follow the same
    // pattern.
    return *this = *this + other;
}
Variant& Variant::operator-=(const Variant& other) {
    return *this = *this - other;
}
Variant& Variant::operator*=(const Variant& other) {
    return *this = *this * other;
}
Variant& Variant::operator/=(const Variant& other) {
    return *this = *this / other;
}

// ---------------------------------------------------------------------------------------
// Free functions

bool VarIsClear(const Variant& v) {
    return v.IsEmpty();
}

// Dates are left out although they are stored as doubles. Boolean counts as numeric because it is
// one of the ordinals.
bool VarIsNumeric(const Variant& v) {
    uint16_t t = v.VType();
    return IsOrdinal(t) || t == varSingle || t == varDouble || t == varCurrency;
}

bool VarIsStr(const Variant& v) {
    return IsString(v.VType());
}

// Compares the complete tag including the array flag, so an array of Integer is not of type
// varInteger.
bool VarIsType(const Variant& v, uint16_t varType) {
    return v.VType() == varType;
}

std::string VarToStr(const Variant& v) {
    return VarToStrDef(v, std::string());
}

// The default replaces Null only. An unassigned variant gives an empty string through AsString,
// whatever the default is.
std::string VarToStrDef(const Variant& v, const std::string& defaultValue) {
    return v.IsNull() ? defaultValue : v.AsString();
}

TDateTime VarToDateTime(const Variant& v) {
    return v.AsDateTime();
}

Variant VarFromDateTime(TDateTime value) {
    return Variant::FromDateTime(value);
}

Variant VarAsType(const Variant& v, uint16_t varType) {
    return v.AsType(varType);
}

// Builds the type name for messages from two parts: the flags become prefixes and the masked rest
// selects the name. An array of Integer gives "Array Integer".
std::string VarTypeAsText(uint16_t varType) {
    std::string prefix;
    if (varType & varArray) {
        prefix = "Array ";
    }
    if (varType & varByRef) {
        prefix += "ByRef ";
    }
    switch (varType & varTypeMask) {
        case varEmpty:
            return prefix + "Empty";
        case varNull:
            return prefix + "Null";
        case varSmallint:
            return prefix + "Smallint";
        case varInteger:
            return prefix + "Integer";
        case varSingle:
            return prefix + "Single";
        case varDouble:
            return prefix + "Double";
        case varCurrency:
            return prefix + "Currency";
        case varDate:
            return prefix + "Date";
        case varOleStr:
            return prefix + "OleStr";
        case varDispatch:
            return prefix + "Dispatch";
        case varError:
            return prefix + "Error";
        case varBoolean:
            return prefix + "Boolean";
        case varVariant:
            return prefix + "Variant";
        case varUnknown:
            return prefix + "Unknown";
        case varShortInt:
            return prefix + "ShortInt";
        case varByte:
            return prefix + "Byte";
        case varWord:
            return prefix + "Word";
        case varLongWord:
            return prefix + "LongWord";
        case varInt64:
            return prefix + "Int64";
        case varString:
            return prefix + "String";
        case varAny:
            return prefix + "Any";
        default:
            // A type without a name is shown as a hexadecimal number, padded to four digits, so
            // the message still identifies it.
            return prefix + "$" + IntToHex(varType & varTypeMask, 4);
    }
}

}  // namespace vcl
