// Field descriptor objects of a cursor: one TASAField per result column, kept
// in the cursor's TASAFields. A field holds the column's FLDDesc and points
// into whichever work record was last given to SetBuffer, so every read or
// write of a field sets the buffer first. The free routines AdjustNativeField
// and AdjustLogicalField convert one value between the native form in the
// record and the logical form that the components exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineBDE.h"
#include "vcl/System.h"

namespace dorvane {

// Offsets inside the area behind the record that belongs to one field,
// counted from its null word (see RecordLayout.h).
constexpr size_t kCutMarkOffset = 2;
constexpr size_t kChangedFlagOffset = 4;
constexpr size_t kFieldAreaSize = 8;

}  // namespace dorvane

namespace dorvane {

class TNativeDataSet;
class TASAFields;

class TASAField : public vcl::TObject {
  public:
    // Copies Desc, then sets the field number and the native type and size
    // (kept in the descriptor's two unused words). DataSize is the number of
    // bytes the value takes in the record.
    TASAField(TASAFields* collection, const FLDDesc& desc, uint16_t fieldNumber, uint16_t nativeType,
              uint16_t nativeSize);

    const FLDDesc& Desc() const { return desc_; }
    FLDDesc& Desc() { return desc_; }

    uint16_t FieldNumber() const { return desc_.iFldNum; }
    void SetFieldNumber(uint16_t value) { desc_.iFldNum = value; }
    std::string FieldName() const;
    void SetFieldName(const std::string& value);  // keeps at most 31 characters
    uint16_t FieldType() const { return desc_.iFldType; }
    uint16_t FieldSubType() const { return desc_.iSubType; }
    int16_t FieldUnits1() const { return desc_.iUnits1; }
    int16_t FieldUnits2() const { return desc_.iUnits2; }
    uint16_t FieldLength() const { return desc_.iLen; }
    uint16_t NativeType() const { return desc_.iUnUsed[0]; }
    void SetNativeType(uint16_t value) { desc_.iUnUsed[0] = value; }
    uint16_t NativeSize() const { return desc_.iUnUsed[1]; }
    void SetNativeSize(uint16_t value) { desc_.iUnUsed[1] = value; }
    // Bytes of the value in the record (the slot without its flag byte).
    uint16_t DataSize() const { return dataSize_; }
    void SetDataSize(uint16_t value) { dataSize_ = value; }

    // Points the field at a work record. These small accessors run for every
    // field of every row read, so they stay inline.
    void SetBuffer(void* record) {
        buffer_ = static_cast<uint8_t*>(record);
        nullWord_ = buffer_ != nullptr && desc_.iNullOffset != 0 ? buffer_ + desc_.iNullOffset : nullptr;
    }
    uint8_t* Buffer() const { return buffer_; }

    // The null word: FFFFh null, 0 not null. Without a null word a field is
    // never null and writing does nothing.
    bool FieldNull() const { return nullWord_ != nullptr && LoadWord(0) == 0xFFFF; }
    void SetFieldNull(bool value) {
        if (nullWord_ != nullptr) {
            StoreWord(0, value ? 0xFFFF : 0);
        }
    }
    // The changed flag (-1 changed); a field without a null word counts as
    // changed.
    bool FieldChanged() const {
        if (nullWord_ == nullptr) {
            return true;
        }
        int32_t flag;
        std::memcpy(&flag, nullWord_ + kChangedFlagOffset, sizeof flag);
        return flag != 0;
    }
    void SetFieldChanged(bool value) {
        if (nullWord_ != nullptr) {
            const int32_t flag = value ? -1 : 0;
            std::memcpy(nullWord_ + kChangedFlagOffset, &flag, sizeof flag);
        }
    }
    // The value in this record was fetched cut (it was longer than the
    // column's capacity); such a value is never written back.
    bool FieldCut() const { return nullWord_ != nullptr && LoadWord(kCutMarkOffset) != 0; }
    void SetFieldCut(bool value) {
        if (nullWord_ != nullptr) {
            StoreWord(kCutMarkOffset, value ? 1 : 0);
        }
    }
    // Points the field at a record just read into: its null word, cut mark
    // and changed flag (unchanged) written at once.
    void SetRead(void* record, bool null, bool cut) {
        SetBuffer(record);
        if (nullWord_ != nullptr) {
            uint8_t area[kChangedFlagOffset + 4] = {};
            const uint16_t nullWord = null ? 0xFFFF : 0;
            const uint16_t cutMark = cut ? 1 : 0;
            std::memcpy(area, &nullWord, sizeof nullWord);
            std::memcpy(area + kCutMarkOffset, &cutMark, sizeof cutMark);
            std::memcpy(nullWord_, area, sizeof area);
        }
    }
    // The field's slot: its flag byte, followed by the value.
    uint8_t* FieldValue() const { return buffer_ + desc_.iOffset + desc_.iFldNum - 1; }

  private:
    uint16_t LoadWord(size_t offset) const {
        uint16_t v;
        std::memcpy(&v, nullWord_ + offset, sizeof v);
        return v;
    }
    void StoreWord(size_t offset, uint16_t v) { std::memcpy(nullWord_ + offset, &v, sizeof v); }

    FLDDesc desc_{};
    uint16_t dataSize_ = 0;
    uint8_t* buffer_ = nullptr;
    uint8_t* nullWord_ = nullptr;
};

class TASAFields : public vcl::TObject {
  public:
    explicit TASAFields(TNativeDataSet* owner) : owner_(owner) {}

    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }
    // Appends a field made from a descriptor; the collection owns it.
    TASAField* Add(const FLDDesc& desc, uint16_t fieldNumber, uint16_t nativeType, uint16_t nativeSize);
    // The field of number Index (from 1). Index < 1, or a collection without
    // its cursor, raises DBIERR_INVALIDRECSTRUCT; a number past the end makes
    // the next field from the cursor's descriptor.
    TASAField* GetField(int index) {
        if (index >= 1 && index <= Count()) {
            return items_[static_cast<size_t>(index - 1)].get();
        }
        return MakeField(index);
    }
    // Every field points at Record, unchanged and null (a blank record).
    void SetFields(void* record);
    // Number of the field named Name (without regard to case), 0 when none.
    uint16_t GetFieldNumber(const std::string& name) const;
    TNativeDataSet* Owner() const { return owner_; }

  private:
    TASAField* MakeField(int index);

    TNativeDataSet* owner_;
    std::vector<std::unique_ptr<TASAField>> items_;
};

// Native value in Field's slot (Src points at the flag byte) into the logical
// value at Dest. 0 converted; 1 not converted, IsBlank -1. A null value
// (flag byte 0) sets IsBlank -1 and gives 0. An impossible date or time in a
// date or time column raises vcl::EConvertError.
uint16_t AdjustNativeField(TASAField* field, const void* src, void* dest, int32_t& isBlank);

// Logical value at Src into the slot at Dest (its flag byte): the slot is
// cleared, the flag byte set, the value converted. A value that cannot be
// converted leaves a zero value; a decimal too large for its column raises,
// since writing it would change the number. Always 0.
uint16_t AdjustLogicalField(TASAField* field, const void* src, void* dest);

}  // namespace dorvane
