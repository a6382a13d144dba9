// The cursor's side of the work record (layout in RecordLayout.h): field
// descriptors built from the result descriptor, the copy of each fetched row
// into the caller's record, field reads and writes, blank records and
// bookmarks.
#include <cstring>

#include "EngineErrors.h"
#include "NativeCursor.h"
#include "RecordLayout.h"

namespace dorvane {

namespace {

constexpr uint32_t kMaxRecordBytes = 0xFFFF;

// Callers add up sizes in 32 bits and narrow them only here. A plain cast would turn 65536 into 0
// and lead to a far too small buffer.
uint16_t CheckedRecordBytes(uint32_t bytes) {
    if (bytes > kMaxRecordBytes) {
        throw EASAException(kEngineTextError, "The result's record is larger than 65535 bytes.");
    }
    return static_cast<uint16_t>(bytes);
}

}  // namespace

// The sizes are a snapshot of the result descriptor. They must be built again after GetNativeDesc
// has retyped a date or time column, or the row copy would use the old widths.
void TNativeDataSet::BuildColumnSizes() {
    const int count = GetNativeFieldCount();
    columnSizes_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const SQLVAR& var = ResultSqlda->sqlvar[i];
        columnSizes_[static_cast<size_t>(i)] = ColumnDataSize(var.sqltype, var.sqllen);
    }
}

// A negative RecordSizeCache means the size is not known. InitFieldDescs sets it as well, which is
// why it is tested a second time after that call.
uint16_t TNativeDataSet::GetRecordSize() {
    if (RecordSizeCache < 0) {
        // The descriptors come first: building them retypes date and time
        // columns, and the size must count them as the fetch will write them.
        if (Fields.Count() == 0 && GetNativeFieldCount() > 0) {
            InitFieldDescs();
        }
        if (RecordSizeCache < 0) {
            BuildColumnSizes();
            uint32_t size = 0;
            for (uint16_t s : columnSizes_) {
                // Each column takes a presence byte and its data: columns of 4 and 16 bytes make a
                // record of 5 + 17 = 22 bytes.
                size += 1u + s;
            }
            RecordSizeCache = CheckedRecordBytes(size);
        }
    }
    return static_cast<uint16_t>(RecordSizeCache);
}

uint16_t TNativeDataSet::GetBufferSize() {
    if (Fields.Count() == 0) {
        InitFieldDescs();
    }
    return GetRecordSize();
}

// Behind the record come one byte, 8 bytes per field and the 4-byte bookmark. A 22-byte record
// with 2 fields puts the bookmark at 22 + 16 + 1 = 39 and needs 43 bytes. BookmarkOffset is set
// only as a side effect here.
uint16_t TNativeDataSet::GetWorkBufferSize() {
    uint32_t size = GetBufferSize() + 8u * static_cast<uint32_t>(Fields.Count()) + 1u;
    BookmarkOffset = static_cast<int32_t>(size);
    size += 4;
    return CheckedRecordBytes(size);
}

// Adds the data sizes of the columns before fieldNo, without their presence bytes. The result
// depends on whether those columns are already retyped, so descriptors are built in ascending
// order.
uint16_t TNativeDataSet::FieldOffset(int fieldNo) const {
    CheckParam(fieldNo < 1 || fieldNo > GetNativeFieldCount(), DBIERR_INVALIDPARAM);
    uint32_t offset = 0;
    for (int k = 0; k < fieldNo - 1; ++k) {
        const SQLVAR& var = ResultSqlda->sqlvar[k];
        offset += ColumnDataSize(var.sqltype, var.sqllen);
    }
    return static_cast<uint16_t>(offset);
}

void TNativeDataSet::GetNativeDesc(int fieldNo, FLDDesc* desc, uint16_t& nativeType, uint16_t& nativeSize) {
    if (desc == nullptr) {
        return;
    }
    CheckParam(fieldNo < 1 || fieldNo > GetNativeFieldCount(), DBIERR_INVALIDRECSTRUCT);
    SQLVAR& var = ResultSqlda->sqlvar[fieldNo - 1];
    TranslateField(&var, static_cast<uint16_t>(fieldNo), FieldOffset(fieldNo), desc);
    // The type is noted before the retyping below, so the caller learns what the column was
    // described as, while the size it gets is the final one.
    nativeType = static_cast<uint16_t>(var.sqltype);
    if (desc->iFldType == fldDATE || desc->iFldType == fldTIME) {
        // The column is changed in the result descriptor itself, so later size calculations and
        // the row copy see the timestamp structure. The nulls-allowed bit is carried over.
        var.sqltype = static_cast<int16_t>(DT_TIMESTAMP_STRUCT | (var.sqltype & DT_NULLS_ALLOWED));
        var.sqllen = sizeof(SQLDATETIME);
        desc->iLen = sizeof(SQLDATETIME);
    }
    nativeSize = desc->iLen;
}

TASAField* TNativeDataSet::MakeField(int index) {
    FLDDesc desc{};
    uint16_t nativeType = 0;
    uint16_t nativeSize = 0;
    GetNativeDesc(index, &desc, nativeType, nativeSize);
    // The null words lie behind the record: its size counts date and time
    // columns at their final 16 bytes whatever their retyping state.
    uint32_t recordSize = 0;
    for (int k = 0; k < GetNativeFieldCount(); ++k) {
        const SQLVAR& var = ResultSqlda->sqlvar[k];
        recordSize += 1u + ColumnDataSize(var.sqltype, var.sqllen);
    }
    // With a 22-byte record the first field's null word lies at 23 and the second's at 31. That
    // block ends at 39, where GetWorkBufferSize puts the bookmark, so both formulas must change
    // together.
    desc.iNullOffset = CheckedRecordBytes(recordSize + 1u + 8u * static_cast<uint32_t>(index - 1));
    TASAField* field = Fields.Add(desc, static_cast<uint16_t>(index), nativeType, nativeSize);
    // The variable is read after GetNativeDesc, which may have retyped it, so the field gets the
    // width the row copy will use.
    const SQLVAR& var = ResultSqlda->sqlvar[index - 1];
    field->SetDataSize(ColumnDataSize(var.sqltype, var.sqllen));
    return field;
}

void TNativeDataSet::InitFieldDescs() {
    Fields.Clear();
    const int count = GetNativeFieldCount();
    for (int i = 1; i <= count; ++i) {
        MakeField(i);
    }
    // MakeField may have retyped columns, so sizes computed earlier no longer count. If the new
    // total is too large and throws, the cache stays marked as unknown.
    RecordSizeCache = -1;
    BuildColumnSizes();
    uint32_t size = 0;
    for (uint16_t s : columnSizes_) {
        size += 1u + s;
    }
    RecordSizeCache = CheckedRecordBytes(size);
    // Filters are told last, when descriptors and sizes are final.
    Filters.FieldsChanged();
}

void TNativeDataSet::GetFieldDescs(FLDDesc* descs) {
    CheckParam(descs == nullptr, DBIERR_INVALIDPARAM);
    // Called for its side effect of building the descriptors when there are none. The caller's
    // array needs room for Fields.Count() entries.
    GetBufferSize();
    for (int i = 1; i <= Fields.Count(); ++i) {
        std::memcpy(&descs[i - 1], &Fields.GetField(i)->Desc(), sizeof(FLDDesc));
    }
}

// Copies the current row once into the record that InitRecord registered. CurrentBuffer is cleared
// at the end, so another call does nothing until a record is set again.
void TNativeDataSet::InternalReadBuffer() {
    uint8_t* const record = CurrentBuffer;
    if (record == nullptr) {
        return;
    }
    const int count = GetNativeFieldCount();
    // Descriptors or sizes that do not match the column count are rebuilt first, since both are
    // indexed by column below.
    if (Fields.Count() < count || static_cast<int>(columnSizes_.size()) != count) {
        GetRecordSize();
        if (Fields.Count() < count) {
            InitFieldDescs();
        }
        BuildColumnSizes();
    }
    uint8_t* w = record;
    for (int i = 0; i < count; ++i) {
        const SQLVAR& var = ResultSqlda->sqlvar[i];
        TASAField* field = Fields.GetField(i + 1);
        // A column without an indicator counts as present and uncut.
        const int16_t indicator = var.sqlind != nullptr ? *var.sqlind : 0;
        const uint16_t size = columnSizes_[static_cast<size_t>(i)];
        const int type = var.sqltype & DT_TYPES;
        if (type == DT_LONGVARCHAR || type == DT_BINARY || type == DT_LONGBINARY) {
            // For long and binary columns only the null state is taken over; no data is copied.
            // The step of 5 bytes must agree with the size counted for them in the record, or the
            // columns behind them shift.
            field->SetRead(record, indicator < 0, false);
            w[0] = 0;
            w += 5;
            continue;
        }
        // The library gives a value longer than its capacity cut, with its
        // full length in the indicator.
        const bool present = indicator >= 0 && var.sqldata != nullptr;
        field->SetRead(record, indicator < 0, present && indicator > 0);
        if (!present) {
            // Only the presence byte is cleared; the data bytes keep what the record held before.
            w[0] = 0;
        } else {
            const auto* data = static_cast<const uint8_t*>(var.sqldata);
            if (type == DT_STRING) {
                // A string ends at its terminator; the bytes behind it are
                // never read, so they are not copied.
                const void* end = std::memchr(data, 0, size);
                const size_t used =
                    end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1 : size;
                std::memcpy(w + 1, data, used);
            } else {
                std::memcpy(w + 1, data, size);
            }
            w[0] = 1;
        }
        // The step is the full column width even when a short string was copied, so each column
        // keeps its fixed place in the record.
        w += 1 + size;
    }
    CurrentBuffer = nullptr;
}

void TNativeDataSet::InitRecord(void* record) {
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    // The record must have room for GetWorkBufferSize() bytes. That call also builds missing
    // descriptors, so it has to come before SetFields.
    std::memset(record, 0, GetWorkBufferSize());
    Fields.SetFields(record);
    CurrentBuffer = static_cast<uint8_t*>(record);
}

void TNativeDataSet::GetField(uint16_t fieldNo, void* record, void* dest, int32_t& isBlank) {
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    TASAField* field = Fields.GetField(fieldNo);
    field->SetBuffer(record);
    // Without a destination the call only asks whether the field is null: isBlank becomes -1 for
    // null and 0 otherwise.
    if (dest != nullptr) {
        NativeToLogical(field, record, dest, isBlank);
    } else {
        isBlank = field->FieldNull() ? -1 : 0;
    }
}

void TNativeDataSet::PutField(uint16_t fieldNo, void* record, const void* src) {
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    TASAField* field = Fields.GetField(fieldNo);
    field->SetBuffer(record);
    if (field->FieldCut()) {
        // The record holds only the part of the value that fitted; changing
        // it here would write that part back in place of the whole.
        throw EASAException(kEngineTextError, "Field " + field->FieldName() +
                                                  " was read cut to its capacity and cannot be changed.");
    }
    // A null src marks the field null and leaves its old bytes in place. The flags are set after
    // the conversion, so one that throws does not mark the field as changed.
    if (src != nullptr) {
        LogicalToNative(field, record, src);
    }
    field->SetFieldChanged(true);
    field->SetFieldNull(src == nullptr);
}

void TNativeDataSet::NativeToLogical(TASAField* field, void* record, void* dest, int32_t& isBlank) {
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    field->SetBuffer(record);
    isBlank = field->FieldNull() ? -1 : 0;
    // For a null field dest is left untouched, so callers must look at isBlank before they use it.
    if (isBlank == 0 && dest != nullptr) {
        AdjustNativeField(field, field->FieldValue(), dest, isBlank);
    }
}

// Converts the value only; marking the field as changed or null is left to PutField.
void TNativeDataSet::LogicalToNative(TASAField* field, void* record, const void* src) {
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    field->SetBuffer(record);
    AdjustLogicalField(field, src, field->FieldValue());
}

// A bookmark is the 4-byte record number, copied bytewise because the caller's buffer may not be
// aligned.
void TNativeDataSet::GetBookMark(void* bookmark) {
    CheckParam(bookmark == nullptr, DBIERR_INVALIDPARAM);
    const int32_t number = RecordNumber.Raw();
    std::memcpy(bookmark, &number, sizeof number);
}

void TNativeDataSet::SetToBookmark(const void* bookmark) {
    CheckParam(bookmark == nullptr, DBIERR_INVALIDPARAM);
    int32_t number = 0;
    std::memcpy(&number, bookmark, sizeof number);
    // Record number 0 names no row, so it leads to the start of the result instead of a numbered
    // record.
    if (number != 0) {
        SetRecordNumber(number);
    } else {
        InternalFirstRecord();
    }
    RecordState = tsPos;
}

void TNativeDataSet::CompareBookMarks(const void* bookmark1, const void* bookmark2, int32_t& result) {
    CheckParam(bookmark1 == nullptr || bookmark2 == nullptr, DBIERR_INVALIDPARAM);
    int32_t b1 = 0;
    int32_t b2 = 0;
    std::memcpy(&b1, bookmark1, sizeof b1);
    std::memcpy(&b2, bookmark2, sizeof b2);
    if (b1 == 0) {
        result = 1;
    } else if (b1 == b2) {
        result = 0;
    } else {
        result = b1 > b2 ? -1 : 1;
    }
}

}  // namespace dorvane
