// A parameter's value in the engine's logical record forms (see vcl/DBParams.h):
// the sizes, the writer GetData and the reader SetData. The forms are those the
// engine reads from a parameter record: zero-terminated text, 16-bit Boolean and
// integers, 32-bit integers, 32-bit day numbers (1 January 0001 = day 1) for
// dates, 32-bit milliseconds since midnight for times, 64-bit floating-point
// milliseconds for timestamps, and 64-bit floats for float, currency and BCD
// values (the engine reads a BCD parameter as a float).
#include <cstring>
#include <string>

#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBParams.h"

namespace vcl {
namespace {

// Converts a parameter's value to and from raw record bytes, the form being chosen by dataType_ in
// three parallel switches. A caller sizes the buffer with GetDataSize and then lets GetData fill
// it; GetData is given no size, so both must agree for each type. SetData goes the other way and
// stores the value without changing the data type. A type added to one switch has to be considered
// in the other two, since unlisted types raise a database error.
constexpr const char* SBadParamFieldType = "Parameter '%s' is of an unsupported type";
constexpr const char* SVarBytesTooLong = "Value of parameter '%s' is too long for a var-bytes value";

// Copies bytes instead of assigning through a cast pointer, because a slot in a record need not be
// aligned for T. Callers name T explicitly, as it fixes how many bytes are written.
template <class T>
void Put(void* buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

// The counterpart of Put; T must be the type that was written, or the width differs.
template <class T>
T Get(const void* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

}  // namespace

int TParam::GetDataSize() const {
    switch (dataType_) {
        case ftUnknown:
            DatabaseErrorFmt(SUnknownFieldType, {name_}, OwnerComponent());
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
        case ftGuid:
        case ftADT:
            // Counts bytes plus the terminating zero: "abc" takes 4, an empty text 1.
            return static_cast<int>(AsString().size()) + 1;
        case ftBoolean:
        case ftSmallint:
        case ftWord:
            return 2;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime:
            return 4;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDateTime:
        case ftLargeint:
            return 8;
        case ftBytes:
            return static_cast<int>(BytesOfValue().size());
        case ftVarBytes:
            // The two extra bytes hold the length in front of the data, so 5 bytes of data take 7.
            return static_cast<int>(BytesOfValue().size()) + 2;
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
            return static_cast<int>(BytesOfValue().size());
        case ftCursor:
        case ftArray:
        case ftReference:
        case ftDataSet:
            // These types have no record form; GetData writes nothing for them.
            return 0;
        default:
            DatabaseErrorFmt(SBadParamFieldType, {name_}, OwnerComponent());
    }
}

void TParam::GetData(void* buffer) const {
    auto* out = static_cast<char*>(buffer);
    switch (dataType_) {
        case ftUnknown:
            DatabaseErrorFmt(SUnknownFieldType, {name_}, OwnerComponent());
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
        case ftGuid:
        case ftADT: {
            const std::string text = AsString();
            std::memcpy(out, text.data(), text.size());
            // This byte is the + 1 of GetDataSize. A zero inside the text is copied as well, but
            // SetData would end the value there.
            out[text.size()] = '\0';
            return;
        }
        // Delphi's WordBool: True is all bits set.
        case ftBoolean:
            Put<int16_t>(out, AsBoolean() ? int16_t{-1} : int16_t{0});
            return;
        case ftSmallint:
            Put<int16_t>(out, AsSmallInt());
            return;
        case ftWord:
            Put<uint16_t>(out, AsWord());
            return;
        case ftInteger:
        case ftAutoInc:
            Put<int32_t>(out, AsInteger());
            return;
        case ftLargeint:
            // The record has no mark for null, so a null is written as 0 and cannot be told from a
            // real 0 afterwards. Dates, times and timestamps do the same.
            Put<int64_t>(out, IsNull() ? 0 : data_.AsInt64());
            return;
        case ftFloat:
            Put<double>(out, AsFloat());
            return;
        case ftCurrency:
        case ftBCD:
            // Both types pass through Currency, so a BCD value keeps at most four decimals.
            Put<double>(out, AsCurrency().ToDouble());
            return;
        case ftDate:
            // Only the day number is written; a time of day in the value is dropped.
            Put<int32_t>(out, IsNull() ? 0 : DateTimeToTimeStamp(AsDateTime()).Date);
            return;
        case ftTime:
            // Only the time of day is written: 06:00 gives 21600000, whatever the date.
            Put<int32_t>(out, IsNull() ? 0 : DateTimeToTimeStamp(AsDateTime()).Time);
            return;
        case ftDateTime:
            // Day number and time are joined into one count of milliseconds: day 1 at 06:00 is
            // 86400000 + 21600000 = 108000000. Present-day dates go far beyond 32 bits.
            Put<double>(out, IsNull() ? 0.0 : TimeStampToMSecs(DateTimeToTimeStamp(AsDateTime())));
            return;
        case ftVarBytes: {
            const std::string bytes = BytesOfValue();
            // The length field has 16 bits, so 65535 bytes is the limit; a larger size would be
            // cut by the cast below. The test comes before the first write.
            if (bytes.size() > 0xFFFF) {
                DatabaseErrorFmt(SVarBytesTooLong, {name_}, OwnerComponent());
            }
            Put<uint16_t>(out, static_cast<uint16_t>(bytes.size()));
            std::memcpy(out + 2, bytes.data(), bytes.size());
            return;
        }
        case ftBytes:
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob: {
            const std::string bytes = BytesOfValue();
            // Neither a length nor a terminator is written, so whoever reads the bytes must know
            // the size from elsewhere.
            std::memcpy(out, bytes.data(), bytes.size());
            return;
        }
        case ftCursor:
        case ftArray:
        case ftReference:
        case ftDataSet:
            return;
        default:
            DatabaseErrorFmt(SBadParamFieldType, {name_}, OwnerComponent());
    }
}

// A negative size means that the caller does not know it. Only text, ftBytes and the blob types
// look at size; the others read the fixed width or the length field of their form.
void TParam::SetData(const void* buffer, int size) {
    const auto* in = static_cast<const char*>(buffer);
    // Each branch keeps the data type: the typed writers would turn ftFixedChar into
    // ftString or ftCurrency into something else.
    const TFieldType type = dataType_;
    const auto setKeepingType = [&](const Variant& value) {
        SetValue(value);
        dataType_ = type;
    };
    switch (type) {
        case ftUnknown:
            DatabaseErrorFmt(SUnknownFieldType, {name_}, OwnerComponent());
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
        case ftGuid: {
            // Within Size bytes when the caller knows the slot: a full slot has no zero.
            std::size_t length = 0;
            // A 10-byte slot holding "abc" and a zero gives length 3; with no zero in it all 10
            // bytes are the text.
            if (size >= 0) {
                const void* zero = std::memchr(in, 0, static_cast<std::size_t>(size));
                length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - in)
                                         : static_cast<std::size_t>(size);
            } else {
                // Without a size the terminating zero is the only end mark, so the buffer must
                // contain one.
                length = std::strlen(in);
            }
            setKeepingType(Variant(std::string(in, length)));
            return;
        }
        case ftBoolean:
            // Any non-zero value counts as True, not just the -1 that GetData writes.
            setKeepingType(Variant(Get<int16_t>(in) != 0));
            return;
        case ftSmallint:
            setKeepingType(Variant(Get<int16_t>(in)));
            return;
        case ftWord:
            setKeepingType(Variant(Get<uint16_t>(in)));
            return;
        case ftInteger:
        case ftAutoInc:
            setKeepingType(Variant(Get<int32_t>(in)));
            return;
        case ftLargeint:
            setKeepingType(Variant(static_cast<long long>(Get<int64_t>(in))));
            return;
        case ftFloat:
            setKeepingType(Variant(Get<double>(in)));
            return;
        case ftCurrency:
        case ftBCD:
            setKeepingType(Variant(Currency(Get<double>(in))));
            return;
        case ftDate: {
            TTimeStamp stamp;
            stamp.Date = Get<int32_t>(in);
            setKeepingType(VarFromDateTime(TimeStampToDateTime(stamp)));
            return;
        }
        case ftTime: {
            TTimeStamp stamp;
            // DateDelta is the day number of TDateTime's day zero, so the result has no date part:
            // 06:00 becomes 0.25.
            stamp.Date = DateDelta;
            stamp.Time = Get<int32_t>(in);
            setKeepingType(VarFromDateTime(TimeStampToDateTime(stamp)));
            return;
        }
        case ftDateTime:
            setKeepingType(VarFromDateTime(TimeStampToDateTime(MSecsToTimeStamp(Get<double>(in)))));
            return;
        case ftVarBytes: {
            const uint16_t length = Get<uint16_t>(in);
            // The bounds are inclusive: length 3 gives 0 to 2, and length 0 gives 0 to -1, an
            // array without elements.
            Variant bytes = VarArrayCreate({0, static_cast<int>(length) - 1}, varByte);
            for (int i = 0; i < length; ++i) {
                // The cast keeps bytes from 0x80 up in the range 128 to 255 where char is signed.
                bytes.PutElement(i, Variant(static_cast<unsigned char>(in[2 + i])));
            }
            setKeepingType(bytes);
            return;
        }
        case ftBytes: {
            // Without a size, the length of the value held now is used, so the buffer must have at
            // least that many bytes.
            const int length = size >= 0 ? size : GetDataSize();
            Variant bytes = VarArrayCreate({0, length - 1}, varByte);
            for (int i = 0; i < length; ++i) {
                bytes.PutElement(i, Variant(static_cast<unsigned char>(in[i])));
            }
            setKeepingType(bytes);
            return;
        }
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob: {
            const int length = size >= 0 ? size : GetDataSize();
            // Built with an explicit length, so zero bytes inside the data are kept. Unlike
            // ftBytes, the value is stored as a string, not as a byte array.
            setKeepingType(Variant(std::string(in, static_cast<std::size_t>(length))));
            return;
        }
        case ftCursor:
            // The buffer is not read; a cursor parameter just gets the value 0.
            setKeepingType(Variant(0));
            return;
        default:
            DatabaseErrorFmt(SBadParamFieldType, {name_}, OwnerComponent());
    }
}

}  // namespace vcl
