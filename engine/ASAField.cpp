// Field descriptor objects and the conversions of one value between its native
// form in the work record and the logical form of the components (see
// ASAField.h and RecordLayout.h for the record itself).
#include "ASAField.h"

#include <cstring>

#include "ASATYPES.h"
#include "EngineErrors.h"
#include "NativeCursor.h"
#include "RecordLayout.h"
#include "vcl/SysUtils.h"

namespace dorvane {

namespace {

// Copies at most Capacity - 1 characters of Src up to its terminator and
// terminates Dest.
void CopyText(char* dest, const char* src, size_t capacity) {
    // With capacity 0 there is no room even for the terminator, and capacity - 1 below would wrap
    // round to a huge length.
    if (capacity == 0) {
        return;
    }
    // The search stops at capacity - 1 bytes, so a source without a terminator is not read past
    // that. With capacity 5, "ABCDEFG" becomes "ABCD" and "AB" stays "AB".
    const void* end = std::memchr(src, 0, capacity - 1);
    const size_t length =
        end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - src) : capacity - 1;
    std::memcpy(dest, src, length);
    dest[length] = '\0';
}

}  // namespace

// ---- TASAField ------------------------------------------------------------

TASAField::TASAField(TASAFields* /*collection*/, const FLDDesc& desc, uint16_t fieldNumber,
                     uint16_t nativeType, uint16_t nativeSize)
    : desc_(desc) {
    // desc_ is the field's own copy, so renumbering it leaves the caller's descriptor as it was.
    desc_.iFldNum = fieldNumber;
    SetNativeType(nativeType);
    SetNativeSize(nativeSize);
    // Both sizes start equal. Where the native size is not a byte count, as for decimals,
    // SetDataSize has to part them before a slot is cleared or written.
    dataSize_ = nativeSize;
}

std::string TASAField::FieldName() const {
    // The length is bounded by the array, so a name that fills szName without a terminator is
    // still read correctly.
    return std::string(desc_.szName, strnlen(desc_.szName, sizeof desc_.szName));
}

void TASAField::SetFieldName(const std::string& value) {
    // Clearing the array first supplies the terminator, because the copy below never reaches the
    // last byte; it also removes the tail of a longer old name.
    std::memset(desc_.szName, 0, sizeof desc_.szName);
    std::memcpy(desc_.szName, value.data(), std::min(value.size(), sizeof desc_.szName - 1));
}

// ---- TASAFields -----------------------------------------------------------

TASAField* TASAFields::Add(const FLDDesc& desc, uint16_t fieldNumber, uint16_t nativeType,
                           uint16_t nativeSize) {
    // The vector holds pointers, so a TASAField keeps its address when the list grows; pointers
    // handed out earlier stay valid until Clear or destruction.
    items_.push_back(std::make_unique<TASAField>(this, desc, fieldNumber, nativeType, nativeSize));
    return items_.back().get();
}

TASAField* TASAFields::MakeField(int index) {
    if (index < 1 || owner_ == nullptr) {
        throw EASAException(DBIERR_INVALIDRECSTRUCT);
    }
    // Fields are made in order from the cursor's descriptor; a number past
    // the last column fails there with DBIERR_INVALIDRECSTRUCT.
    while (Count() < index) {
        // The loop relies on the cursor either appending one field to this collection or throwing;
        // a call that did neither would repeat forever. Asking for field 5 when 2 exist makes 3, 4
        // and 5.
        owner_->MakeField(Count() + 1);
    }
    return items_[static_cast<size_t>(index - 1)].get();
}

void TASAFields::SetFields(void* record) {
    for (auto& field : items_) {
        // SetBuffer must come first, since the two flag setters write through the null word that
        // it locates in this record.
        field->SetBuffer(record);
        field->SetFieldChanged(false);
        field->SetFieldNull(true);
    }
}

uint16_t TASAFields::GetFieldNumber(const std::string& name) const {
    for (const auto& field : items_) {
        // The first match wins when two columns share a name.
        if (vcl::SameText(field->FieldName(), name)) {
            return field->FieldNumber();
        }
    }
    return 0;
}

// ---- Conversions ----------------------------------------------------------

uint16_t AdjustNativeField(TASAField* field, const void* src, void* dest, int32_t& isBlank) {
    const auto* slot = static_cast<const uint8_t*>(src);
    // A null value leaves dest untouched, so the caller has to look at isBlank before reading it.
    if (slot[0] == 0) {
        isBlank = -1;
        return 0;
    }
    isBlank = 0;
    // The mask reduces the code to the bare type that the cases below compare with. It is stored
    // back in the field, and masking it again changes nothing.
    field->SetNativeType(field->NativeType() & DT_TYPES);
    const uint8_t* value = slot + 1;
    const uint16_t size = field->NativeSize();
    switch (field->NativeType()) {
        case DT_STRING:
            CopyText(static_cast<char*>(dest), reinterpret_cast<const char*>(value), size);
            return 0;
        case DT_FIXCHAR:
            // The result of FixToC is passed on as the return value while isBlank stays 0.
            return FixToC(reinterpret_cast<const char*>(value), static_cast<char*>(dest), size);
        case DT_TINYINT:
        case DT_BIT: {
            // The single stored byte is widened to the two bytes in which the logical side holds
            // booleans and small integers.
            const uint16_t v = value[0];
            std::memcpy(dest, &v, sizeof v);
            return 0;
        }
        case DT_SMALLINT:
            // memcpy is used here and below because the value starts one byte after the flag byte
            // and may be unaligned.
            std::memcpy(dest, value, 2);
            return 0;
        case DT_INT:
            std::memcpy(dest, value, 4);
            return 0;
        case DT_DATE: {
            SQLDATETIME ts;
            std::memcpy(&ts, value, sizeof ts);
            int32_t day = 0;
            // An impossible date raises here, while an impossible timestamp further down only
            // comes back as blank.
            if (!NativeToDayNumber(ts, day)) {
                throw vcl::EConvertError("Invalid date in field " + field->FieldName());
            }
            std::memcpy(dest, &day, sizeof day);
            return 0;
        }
        case DT_TIME: {
            SQLDATETIME ts;
            std::memcpy(&ts, value, sizeof ts);
            int32_t ms = 0;
            if (!NativeToTimeOfDay(ts, ms)) {
                throw vcl::EConvertError("Invalid time in field " + field->FieldName());
            }
            std::memcpy(dest, &ms, sizeof ms);
            return 0;
        }
        case DT_TIMESTAMP_STRUCT: {
            SQLDATETIME ts;
            std::memcpy(&ts, value, sizeof ts);
            double ms = 0;
            if (NativeToTimestamp(ts, ms)) {
                std::memcpy(dest, &ms, sizeof ms);
                return 0;
            }
            break;
        }
        case DT_DOUBLE:
        case DT_FLOAT:
            // A four-byte float is widened, so the caller reads an eight-byte double whichever
            // width the column has.
            if (size == 4) {
                float f;
                std::memcpy(&f, value, sizeof f);
                const double d = f;
                std::memcpy(dest, &d, sizeof d);
                return 0;
            }
            if (size == 8) {
                std::memcpy(dest, value, 8);
                return 0;
            }
            break;
        case DT_DECIMAL: {
            vcl::TBcd bcd{};
            // For a decimal, size carries the precision in digits, not the number of bytes to
            // read.
            if (NativeDecimalToBcd(bcd, value, size, field->FieldUnits2())) {
                std::memcpy(dest, &bcd, sizeof bcd);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    // Reached by types without a case, such as the long ones, by floats of another width, and by
    // timestamps or decimals that did not convert. Nothing has been written to dest.
    isBlank = -1;
    return 1;
}

uint16_t AdjustLogicalField(TASAField* field, const void* src, void* dest) {
    field->SetNativeType(field->NativeType() & DT_TYPES);
    auto* slot = static_cast<uint8_t*>(dest);
    // The whole slot is cleared: for decimals the native size is the
    // precision, not the packed byte count, so it must not bound the clear.
    std::memset(slot, 0, 1u + field->DataSize());
    // A nonzero flag byte marks the value as present, which is what AdjustNativeField tests. It
    // stays 1 even when the conversion below fails.
    slot[0] = 1;
    uint8_t* value = slot + 1;
    const uint16_t size = field->NativeSize();
    bool converted = false;
    switch (field->NativeType()) {
        case DT_STRING:
            // The smaller of the two sizes keeps the text and its terminator inside the slot that
            // was just cleared.
            CopyText(reinterpret_cast<char*>(value), static_cast<const char*>(src),
                     std::min<size_t>(size, field->DataSize()));
            converted = true;
            break;
        case DT_FIXCHAR:
            PadFixedChar(static_cast<const char*>(src), reinterpret_cast<char*>(value),
                         std::min<size_t>(size, field->DataSize()));
            converted = true;
            break;
        case DT_VARCHAR:
        case DT_LONGVARCHAR:
        case DT_BINARY:
        case DT_LONGBINARY:
            converted = true;  // long values are written through the blob calls
            break;
        case DT_TINYINT:
        case DT_BIT:
            // Only one byte is stored; on a little-endian machine it is the low byte of the
            // two-byte logical value.
            value[0] = *static_cast<const uint8_t*>(src);
            converted = true;
            break;
        case DT_SMALLINT:
            std::memcpy(value, src, 2);
            converted = true;
            break;
        case DT_INT:
            std::memcpy(value, src, 4);
            converted = true;
            break;
        case DT_DATE:
        case DT_TIME:
        case DT_TIMESTAMP_STRUCT: {
            // The conversion fills a local structure that is copied only on success, so a rejected
            // date or time never leaves a half-filled value in the record.
            SQLDATETIME ts{};
            if (field->NativeType() == DT_DATE) {
                int32_t day;
                std::memcpy(&day, src, sizeof day);
                converted = DayNumberToNative(day, ts);
            } else if (field->NativeType() == DT_TIME) {
                int32_t ms;
                std::memcpy(&ms, src, sizeof ms);
                converted = TimeOfDayToNative(ms, ts);
            } else {
                double ms;
                std::memcpy(&ms, src, sizeof ms);
                converted = TimestampToNative(ms, ts);
            }
            if (converted) {
                std::memcpy(value, &ts, sizeof ts);
            }
            break;
        }
        case DT_DOUBLE:
        case DT_FLOAT: {
            double d;
            std::memcpy(&d, src, sizeof d);
            if (size == 4) {
                // Narrowing loses digits: 0.1 written to a four-byte column reads back as about
                // 0.100000001.
                const auto f = static_cast<float>(d);
                std::memcpy(value, &f, sizeof f);
                converted = true;
            } else if (size == 8) {
                std::memcpy(value, &d, sizeof d);
                converted = true;
            }
            break;
        }
        case DT_DECIMAL: {
            vcl::TBcd bcd;
            std::memcpy(&bcd, src, sizeof bcd);
            converted = BcdToNativeDecimal(value, bcd, size, field->FieldUnits2());
            if (!converted) {
                // The value is zeroed before the throw, so the record keeps no partly converted
                // digits when the caller handles the error.
                std::memset(value, 0, field->DataSize());
                throw EASAException(kEngineTextError, "Value out of range for the precision of field " +
                                                          field->FieldName() + ".");
            }
            break;
        }
        default:
            break;
    }
    // Covers types without a case, floats of another width, and rejected dates, times and
    // timestamps; the caller gets no sign of it, as the result is the same as for success.
    if (!converted) {
        std::memset(value, 0, field->DataSize());
    }
    return 0;
}

}  // namespace dorvane
