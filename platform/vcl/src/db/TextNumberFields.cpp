// The text and number field classes: string and wide string fields, the integer
// family, floats and currency, and the BCD field. Each converts between its logical
// form in the record and the As* accessors, checks its range, and formats its
// display and edit texts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "vcl/DataSet.h"
#include "vcl/Fields.h"

namespace vcl {

namespace {

// Round half to even to an integer, as the class library rounds.
int64_t RoundToInt64(double value) {
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The value must fit in 64 bits,
    // since the cast is undefined otherwise; callers check that first.
    return static_cast<int64_t>(std::nearbyint(value));
}

// Callers go straight on to store the value after their range test, so this function must not
// return.
[[noreturn]] void RangeError(const TField* field, double value, double low, double high) {
    DatabaseErrorFmt(SFieldRangeError,
                     {FloatToStr(value), field->DisplayName(), FloatToStr(low), FloatToStr(high)});
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TStringField

TStringField::TStringField(TComponent* owner) : TField(owner) {
    SetDataType(ftString);
    TField::SetSize(20);
}

void TStringField::CheckTypeSize(int value) const {
    // A size of 0 is accepted here, unlike in TBinaryField.
    if (value < 0)
        DatabaseError(SInvalidFieldSize);
}

void TStringField::SetFixedChar(bool value) {
    fixedChar_ = value;
    // The flag and the data type change together. SetFieldType goes through this method for the
    // same reason and ignores types other than these two.
    SetDataType(value ? ftFixedChar : ftString);
}

void TStringField::SetFieldType(TFieldType value) {
    if (value == ftString || value == ftFixedChar)
        SetFixedChar(value == ftFixedChar);
}

bool TStringField::GetValue(std::string& value) const {
    // Fields are read for every row of a scan: ordinary widths use buffers
    // on the stack, zero-filled like the heap ones of the longest fields.
    char localBuffer[1024];
    std::vector<char> heapBuffer;
    // The extra byte leaves room for a closing zero after a value that fills the whole field. A
    // DataSize of 1023 still fits the stack buffer; 1024 goes to the heap.
    const size_t size = static_cast<size_t>(DataSize()) + 1;
    char* buffer = localBuffer;
    if (size > sizeof localBuffer) {
        heapBuffer.assign(size, '\0');
        buffer = heapBuffer.data();
    } else {
        std::memset(buffer, 0, size);
    }
    if (!GetData(buffer))
        return false;
    // Ends the text even if the record data has no zero of its own; the assign below reads up to
    // the first zero.
    buffer[size - 1] = '\0';
    value.assign(buffer);
    if (transliterate_ && !value.empty()) {
        // Room for a conversion that lengthens the text.
        char localDest[4096];
        std::vector<char> heapDest;
        // Allows four bytes for each source byte and one for the closing zero. A value of 1023
        // bytes needs 4093 and stays on the stack; one of 1024 needs 4097 and goes to the heap.
        const size_t destSize = value.size() * 4 + 1;
        char* dest = localDest;
        if (destSize > sizeof localDest) {
            heapDest.assign(destSize, '\0');
            dest = heapDest.data();
        } else {
            std::memset(dest, 0, destSize);
        }
        // The last argument gives the direction: false when reading from the record, true when
        // writing in SetAsStringImpl. The two must stay opposite, or text does not survive a round
        // trip.
        DataSet()->Translate(value.c_str(), dest, false);
        dest[destSize - 1] = '\0';
        value.assign(dest);
    }
    return true;
}

std::string TStringField::GetAsString() const {
    std::string value;
    return GetValue(value) ? value : std::string();
}

void TStringField::SetAsStringImpl(const std::string& value) {
    const size_t size = static_cast<size_t>(Size());
    // Text ends at its first zero byte, as it does when read back, so anything behind an embedded
    // zero is dropped.
    std::string text = value.substr(0, std::min(value.size(), std::strlen(value.c_str())));
    if (transliterate_ && !text.empty()) {
        std::vector<char> dest(text.size() * 4 + 1, '\0');
        DataSet()->Translate(text.c_str(), dest.data(), true);
        dest.back() = '\0';
        text.assign(dest.data());
    }
    std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
    // The cut to Size comes after the translation, because the translation can change the length.
    // The rest of the buffer stays zero. An empty string is stored as an empty text, not as null
    // as in the number fields.
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), size));
    SetData(buffer.data());
}

int32_t TStringField::GetAsInteger() const {
    // A null field hands StrToInt an empty string, whereas the number fields read null as 0.
    // GetAsFloat and GetAsDateTime convert in the same way.
    return StrToInt(GetAsString());
}
void TStringField::SetAsIntegerImpl(int32_t value) {
    SetAsStringImpl(IntToStr(value));
}
double TStringField::GetAsFloat() const {
    return StrToFloat(GetAsString());
}
void TStringField::SetAsFloatImpl(double value) {
    SetAsStringImpl(FloatToStr(value));
}

bool TStringField::GetAsBoolean() const {
    std::string s = GetAsString();
    // Only the first letter counts: "Yes" and "true" read as true, while "1", an empty text and
    // null read as false.
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

void TStringField::SetAsBooleanImpl(bool value) {
    // A single letter fits even a field of size 1 and is what GetAsBoolean looks for.
    SetAsStringImpl(value ? "T" : "F");
}
TDateTime TStringField::GetAsDateTime() const {
    return StrToDateTime(GetAsString());
}
void TStringField::SetAsDateTimeImpl(TDateTime value) {
    SetAsStringImpl(DateTimeToStr(value));
}

Variant TStringField::GetAsVariant() const {
    std::string value;
    return GetValue(value) ? Variant(value) : Null();
}

void TStringField::SetVarValue(const Variant& value) {
    SetAsStringImpl(VarToStr(value));
}

// ---------------------------------------------------------------------------------------
// TWideStringField

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) {
    SetDataType(ftWideString);
    // Keeps the inherited GetValue from passing this text through Translate. The default size of
    // 20 set by TStringField stays in force.
    SetTransliterate(false);
}

std::string TWideStringField::GetAsString() const {
    // One byte more than the data size, so that the text is always closed by a zero.
    std::vector<char> buffer(static_cast<size_t>(std::max(DataSize(), 0)) + 1, '\0');
    if (!GetData(buffer.data()))
        return {};
    buffer.back() = '\0';
    return std::string(buffer.data());
}

void TWideStringField::SetAsStringImpl(const std::string& value) {
    // At most Size characters and what fits the buffer, cut at a character boundary.
    const size_t capacity = static_cast<size_t>(DataSize()) - 1;
    size_t bytes = 0;
    int characters = 0;
    // Size limits characters while capacity limits bytes, and whichever is reached first ends the
    // text. With a size of 2, the text "aéb" keeps "aé": 2 characters in 3 bytes of UTF-8.
    while (bytes < value.size() && value[bytes] != '\0' && characters < Size()) {
        size_t length = 1;
        const auto lead = static_cast<unsigned char>(value[bytes]);
        // The first byte of a UTF-8 character tells its length. The tests run from the highest
        // range down, since each one would also match the leads of the longer forms.
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        // A character that does not fit whole, or that the input breaks off, is left out entirely,
        // so no partial sequence reaches the record.
        if (bytes + length > capacity || bytes + length > value.size())
            break;
        bytes += length;
        ++characters;
    }
    std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
    std::memcpy(buffer.data(), value.data(), bytes);
    SetData(buffer.data());
}

// ---------------------------------------------------------------------------------------
// TNumericField

TNumericField::TNumericField(TComponent* owner) : TField(owner) {}

void TNumericField::SetDisplayFormat(const std::string& value) {
    // Setting the same format again does not raise a change notice; the other property setters
    // here work the same way.
    if (displayFormat_ != value) {
        displayFormat_ = value;
        PropertyChanged(false);
    }
}

void TNumericField::SetEditFormat(const std::string& value) {
    if (editFormat_ != value) {
        editFormat_ = value;
        PropertyChanged(false);
    }
}

const std::string& TNumericField::FormatFor(bool displayText) const {
    // Display text uses the display format even if that is empty. Edit text prefers the edit
    // format and falls back to the display format, so a field with only "0.00" as its display
    // format is edited in that form too.
    return displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
}

// ---------------------------------------------------------------------------------------
// The integer family

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftInteger);
}

// Reads the record form and leaves value untouched on null. TSmallintField and TWordField have
// their own ReadValue and PutValue for 2-byte data.
bool TIntegerField::ReadValue(int32_t& value) const {
    int32_t data = 0;
    if (!GetData(&data))
        return false;
    value = data;
    return true;
}

void TIntegerField::PutValue(int32_t value) {
    SetData(&value);
}

bool TIntegerField::GetValue(int32_t& value) const {
    return ReadValue(value);
}

void TIntegerField::CheckRange(int64_t value) const {
    // Both bounds at 0 mean that no range is set, and the limits of the type apply. One bound
    // other than 0 puts both into force: a minimum of -10 with the maximum left at 0 refuses 1.
    if (minValue_ != 0 || maxValue_ != 0) {
        if (value < minValue_ || value > maxValue_) {
            RangeError(this, static_cast<double>(value), minValue_, maxValue_);
        }
    } else if (value < lowLimit_ || value > highLimit_) {
        RangeError(this, static_cast<double>(value), static_cast<double>(lowLimit_),
                   static_cast<double>(highLimit_));
    }
}

int32_t TIntegerField::GetAsInteger() const {
    int32_t value = 0;
    // Null reads as 0; GetAsVariant and GetAsString keep it apart from a stored 0.
    return ReadValue(value) ? value : 0;
}

void TIntegerField::SetAsIntegerImpl(int32_t value) {
    CheckRange(value);
    PutValue(value);
}

std::string TIntegerField::GetAsString() const {
    int32_t value = 0;
    return ReadValue(value) ? IntToStr(value) : std::string();
}

void TIntegerField::SetAsStringImpl(const std::string& value) {
    // An empty text makes the field null and skips the range check.
    if (value.empty()) {
        Clear();
        return;
    }
    int64_t number = 0;
    // Parses into 64 bits, so a number too large for the field still reaches CheckRange and gets a
    // message with the permitted limits, not one about bad syntax.
    if (!TryStrToInt64(value, number))
        DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
    CheckRange(number);
    PutValue(static_cast<int32_t>(number));
}

double TIntegerField::GetAsFloat() const {
    return GetAsInteger();
}

void TIntegerField::SetAsFloatImpl(double value) {
    // Must come before the rounding, as a double beyond the 64-bit range cannot be cast. The
    // negated test also catches NaN, for which every comparison is false.
    if (!(std::fabs(value) < 9.2e18))
        RangeError(this, value, static_cast<double>(lowLimit_), static_cast<double>(highLimit_));
    int64_t number = RoundToInt64(value);
    // The range is checked after rounding: with a maximum of 10, the value 10.4 becomes 10 and
    // passes.
    CheckRange(number);
    PutValue(static_cast<int32_t>(number));
}

Variant TIntegerField::GetAsVariant() const {
    int32_t value = 0;
    return ReadValue(value) ? Variant(value) : Null();
}

void TIntegerField::SetVarValue(const Variant& value) {
    // Taken as 64 bits so that a large value is refused by CheckRange before the cast to 32 bits
    // can cut it.
    int64_t number = value.AsInt64();
    CheckRange(number);
    PutValue(static_cast<int32_t>(number));
}

void TIntegerField::GetText(std::string& text, bool displayText) const {
    int32_t value = 0;
    if (!ReadValue(value)) {
        text.clear();
        return;
    }
    const std::string& format = FormatFor(displayText);
    // Without a format the plain digits are used; null gives an empty text whatever the format.
    text = format.empty() ? IntToStr(value) : FormatFloat(format, value);
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftSmallint);
    // CheckRange uses these limits when no range is set on the field, so 40000 is refused before
    // PutValue narrows it to 16 bits.
    lowLimit_ = INT16_MIN;
    highLimit_ = INT16_MAX;
}

bool TSmallintField::ReadValue(int32_t& value) const {
    int16_t data = 0;
    if (!GetData(&data))
        return false;
    // The 16-bit value is widened with its sign, so -1 stays -1. TWordField reads unsigned data,
    // where the same bits give 65535.
    value = data;
    return true;
}

void TSmallintField::PutValue(int32_t value) {
    auto data = static_cast<int16_t>(value);
    SetData(&data);
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
    SetDataType(ftWord);
    lowLimit_ = 0;
    highLimit_ = UINT16_MAX;
}

bool TWordField::ReadValue(int32_t& value) const {
    uint16_t data = 0;
    if (!GetData(&data))
        return false;
    value = data;
    return true;
}

void TWordField::PutValue(int32_t value) {
    // The narrowing relies on the caller having run CheckRange first.
    auto data = static_cast<uint16_t>(value);
    SetData(&data);
}

TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) {
    // Reading, writing and range checks are those of TIntegerField; only the data type differs.
    SetDataType(ftAutoInc);
}

// ---------------------------------------------------------------------------------------
// TLargeintField

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftLargeint);
}

bool TLargeintField::GetValue(int64_t& value) const {
    int64_t data = 0;
    if (!GetData(&data))
        return false;
    value = data;
    return true;
}

void TLargeintField::CheckRange(int64_t value) const {
    // With both bounds at 0 any 64-bit value passes, since the type needs no narrower limit of its
    // own.
    if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_)) {
        RangeError(this, static_cast<double>(value), static_cast<double>(minValue_),
                   static_cast<double>(maxValue_));
    }
}

int64_t TLargeintField::AsLargeInt() const {
    int64_t value = 0;
    return GetValue(value) ? value : 0;
}

void TLargeintField::SetAsLargeInt(int64_t value) {
    // The text, integer, float and Variant setters all end up here, so this one check covers them.
    CheckRange(value);
    SetData(&value);
}

std::string TLargeintField::GetAsString() const {
    int64_t value = 0;
    return GetValue(value) ? IntToStr(value) : std::string();
}

void TLargeintField::SetAsStringImpl(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    int64_t number = 0;
    if (!TryStrToInt64(value, number))
        DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
    SetAsLargeInt(number);
}

int32_t TLargeintField::GetAsInteger() const {
    int64_t value = AsLargeInt();
    // Raises an error instead of cutting the value: 3000000000 does not fit in 32 bits. A null
    // field gives 0.
    if (value < INT32_MIN || value > INT32_MAX)
        DatabaseErrorFmt(SFieldOutOfRange, {DisplayName()});
    return static_cast<int32_t>(value);
}

void TLargeintField::SetAsIntegerImpl(int32_t value) {
    SetAsLargeInt(value);
}
double TLargeintField::GetAsFloat() const {
    return static_cast<double>(AsLargeInt());
}

void TLargeintField::SetAsFloatImpl(double value) {
    // Refuses NaN and values that the cast in RoundToInt64 could not hold.
    if (!(std::fabs(value) < 9.2e18))
        DatabaseErrorFmt(SFieldOutOfRange, {DisplayName()});
    SetAsLargeInt(RoundToInt64(value));
}

Variant TLargeintField::GetAsVariant() const {
    int64_t value = 0;
    return GetValue(value) ? Variant(static_cast<long long>(value)) : Null();
}

void TLargeintField::SetVarValue(const Variant& value) {
    SetAsLargeInt(value.AsInt64());
}

void TLargeintField::GetText(std::string& text, bool displayText) const {
    int64_t value = 0;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    const std::string& format = FormatFor(displayText);
    text = format.empty() ? IntToStr(value) : FormatFloat(format, static_cast<double>(value));
}

// ---------------------------------------------------------------------------------------
// TFloatField / TCurrencyField

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftFloat);
}

void TFloatField::SetCurrency(bool value) {
    if (currency_ != value) {
        currency_ = value;
        PropertyChanged(false);
    }
}

void TFloatField::SetPrecision(int value) {
    // Values out of range are moved to the nearest limit, so 20 becomes 15 and 0 becomes 2. The
    // comparison below uses the adjusted value.
    value = std::clamp(value, 2, 15);
    if (precision_ != value) {
        precision_ = value;
        PropertyChanged(false);
    }
}

double TFloatField::GetAsFloat() const {
    double value = 0;
    return GetData(&value) ? value : 0;
}

void TFloatField::SetAsFloatImpl(double value) {
    // The range applies only if one of the bounds is not 0. Integer, text and Variant input come
    // through here too.
    if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_)) {
        RangeError(this, value, minValue_, maxValue_);
    }
    SetData(&value);
}

int32_t TFloatField::GetAsInteger() const {
    double value = GetAsFloat();
    // The limits follow the rounding: 2147483647.4 rounds down and passes, while 2147483647.5
    // would round up to 2147483648 and is refused. NaN fails the test as well.
    if (!(value >= INT32_MIN - 0.5 && value < INT32_MAX + 0.5))
        DatabaseErrorFmt(SFieldOutOfRange, {DisplayName()});
    return static_cast<int32_t>(RoundToInt64(value));
}

void TFloatField::SetAsIntegerImpl(int32_t value) {
    SetAsFloatImpl(value);
}

std::string TFloatField::GetAsString() const {
    double value = 0;
    return GetData(&value) ? FloatToStr(value) : std::string();
}

void TFloatField::SetAsStringImpl(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    double number = 0;
    if (!TryStrToFloat(value, number))
        DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
    SetAsFloatImpl(number);
}

Variant TFloatField::GetAsVariant() const {
    double value = 0;
    return GetData(&value) ? Variant(value) : Null();
}

void TFloatField::SetVarValue(const Variant& value) {
    SetAsFloatImpl(value.AsDouble());
}

void TFloatField::GetText(std::string& text, bool displayText) const {
    double value = 0;
    if (!GetData(&value)) {
        text.clear();
        return;
    }
    const std::string& format = FormatFor(displayText);
    // An explicit format wins over the currency setting, and the general form with precision_
    // digits is the last choice.
    if (!format.empty()) {
        text = FormatFloat(format, value);
    } else if (currency_) {
        // Edit text uses the fixed form, which leaves out the currency symbol and thousands
        // separators that would hinder typing.
        text = FloatToStrF(value, displayText ? ffCurrency : ffFixed, precision_,
                           FormatSettings.CurrencyDecimals);
    } else {
        text = FloatToStrF(value, ffGeneral, precision_, 0);
    }
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
    SetDataType(ftCurrency);
    // Changes only how the text is formed; the value is still stored as a double by TFloatField.
    SetCurrency(true);
}

// ---------------------------------------------------------------------------------------
// TBCDField

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftBCD);
    // For this field Size is the number of decimals: SetAsCurrencyImpl passes it to the conversion
    // as the scale.
    TField::SetSize(4);
}

void TBCDField::CheckTypeSize(int value) const {
    if (value < 0 || value > MaxFMTBcdDigits)
        DatabaseError(SInvalidFieldSize);
}

void TBCDField::SetCurrency(bool value) {
    if (currency_ != value) {
        currency_ = value;
        PropertyChanged(false);
    }
}

void TBCDField::SetPrecision(int value) {
    // A precision out of range is ignored, and the old one stays; TFloatField moves it to the
    // nearest limit instead.
    if (value >= 0 && value <= MaxFMTBcdDigits && precision_ != value) {
        precision_ = value;
        PropertyChanged(false);
    }
}

bool TBCDField::GetValue(Currency& value) const {
    TBcd bcd;
    // False means null only. A stored number that Currency cannot hold raises an error below, so
    // callers cannot mistake it for an empty field.
    if (!GetData(&bcd))
        return false;
#ifdef DORVANE_VCL4
    // In this build the conversion is a method of the dataset, so the field must be attached to
    // one. The other branch uses a free function.
    const bool converted = DataSet()->BCDToCurr(&bcd, value);
#else
    const bool converted = BCDToCurr(bcd, value);
#endif
    if (!converted)
        DatabaseErrorFmt(SFieldOutOfRange, {DisplayName()});
    return true;
}

Currency TBCDField::GetAsCurrency() const {
    Currency value;
    return GetValue(value) ? value : Currency();
}

void TBCDField::SetAsCurrencyImpl(Currency value) {
    // The range is checked on the Currency value, before the conversion brings it to the field's
    // decimals.
    if ((minValue_ != Currency() || maxValue_ != Currency()) && (value < minValue_ || value > maxValue_)) {
        RangeError(this, value.ToDouble(), minValue_.ToDouble(), maxValue_.ToDouble());
    }
    TBcd bcd;
#ifdef DORVANE_VCL4
    const bool converted = DataSet()->CurrToBCD(value, &bcd, MaxFMTBcdDigits, Size());
#else
    const bool converted = CurrToBCD(value, bcd, MaxFMTBcdDigits, Size());
#endif
    // The error comes before SetData, so a failed conversion leaves the record as it was.
    if (!converted)
        DatabaseErrorFmt(SFieldOutOfRange, {DisplayName()});
    SetData(&bcd);
}

std::string TBCDField::GetAsString() const {
    Currency value;
    return GetValue(value) ? CurrToStr(value) : std::string();
}

void TBCDField::SetAsStringImpl(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    Currency number;
    if (!TryStrToCurr(value, number))
        DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
    SetAsCurrencyImpl(number);
}

int32_t TBCDField::GetAsInteger() const {
    double value = GetAsCurrency().ToDouble();
    // Uses the same limits as TFloatField::GetAsInteger, so a value that would round beyond 32
    // bits is refused.
    if (!(value >= INT32_MIN - 0.5 && value < INT32_MAX + 0.5))
        DatabaseErrorFmt(SFieldOutOfRange, {DisplayName()});
    return static_cast<int32_t>(RoundToInt64(value));
}

void TBCDField::SetAsIntegerImpl(int32_t value) {
    SetAsCurrencyImpl(Currency(value));
}
double TBCDField::GetAsFloat() const {
    // Goes through Currency, so the result carries no more than four decimals.
    return GetAsCurrency().ToDouble();
}

void TBCDField::SetAsFloatImpl(double value) {
    // Stops NaN and very large values before a Currency is made from them.
    if (!(std::fabs(value) < 9.2e14))
        DatabaseErrorFmt(SFieldOutOfRange, {DisplayName()});
    SetAsCurrencyImpl(Currency(value));
}

Variant TBCDField::GetAsVariant() const {
    Currency value;
    return GetValue(value) ? Variant(value) : Null();
}

void TBCDField::SetVarValue(const Variant& value) {
    SetAsCurrencyImpl(value.AsCurrency());
}

void TBCDField::GetText(std::string& text, bool displayText) const {
    Currency value;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    const std::string& format = FormatFor(displayText);
    // The order of choice is the same as in TFloatField::GetText, but FormatCurr and CurrToStr
    // work on the Currency itself, without a detour through double.
    if (!format.empty()) {
        text = FormatCurr(format, value);
    } else if (currency_) {
        text = CurrToStrF(value, displayText ? ffCurrency : ffFixed, FormatSettings.CurrencyDecimals);
    } else {
        text = CurrToStr(value);
    }
}

}  // namespace vcl
