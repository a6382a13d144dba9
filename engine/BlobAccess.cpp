// Long values of the cursor (long text, binary, long binary): read in pieces
// from the server cursor's current row, or collected for a write in a
// memory stream that the record's blob slot names by its number in the
// cursor's stream table (BlobStreams.h). The record write hands the stream
// to the server (RecordModification.cpp).
#include <algorithm>
#include <cstring>
#include <vector>

#include "EngineErrors.h"
#include "NativeCursor.h"
#include "RecordModification.h"
#include "SingleVariableDescriptor.h"

namespace dorvane {

namespace {

// A piece is read into a 452 variable, so the bytes arrive as they are,
// binary included, without a terminator.
struct TPieceDescriptor {
    int16_t indicator = 0;
    TSingleVariableDescriptor descriptor;

    TPieceDescriptor(void* dest, int16_t length) : descriptor(DT_FIXCHAR, dest, length, &indicator) {}
    SQLDA* Get() { return descriptor.Get(); }
};

}  // namespace

// Takes field FieldNo pointed at Record, refusing a field that is not a blob.
static TASAField* BlobField(TASAFields& fields, void* record, uint16_t fieldNo) {
    TASAField* field = fields.GetField(fieldNo);
    if (field->FieldType() != vcl::fldBLOB) {
        throw EASAException(vcl::DBIERR_NOTABLOB);
    }
    if (record != nullptr) {
        field->SetBuffer(record);
    }
    return field;
}

void TNativeDataSet::OpenBlob(void* record, uint16_t fieldNo, DBIOpenMode /*openMode*/) {
    BlobField(Fields, record, fieldNo);
}

void TNativeDataSet::GetBlobSize(void* record, uint16_t fieldNo, int32_t& size) {
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    TASAField* field = BlobField(Fields, record, fieldNo);
    size = 0;
    if (field->FieldNull()) {
        return;
    }
    uint8_t* slot = field->FieldValue();
    if (slot[0] == 1) {
        if (vcl::TMemoryStream* stream = BlobStreams.Find(TBlobStreamTable::SlotNumber(slot + 1))) {
            size = static_cast<int32_t>(std::min<int64_t>(stream->Size(), INT32_MAX));
        }
        return;
    }
    char probe[6] = {};
    TPieceDescriptor piece(probe, 3);
    InternalGetData(CursorName(), fieldNo, 1, piece.Get());
    CheckResult();
    if (piece.indicator < 0) {
        return;
    }
    const int32_t full = GetSqlca()->sqlerrd[2];
    size = full < 0 ? -full : full;
}

void TNativeDataSet::GetBlob(void* record, uint16_t fieldNo, int32_t offset, int32_t len, void* dest,
                             int32_t& read) {
    read = 0;
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    TASAField* field = BlobField(Fields, record, fieldNo);
    if (dest == nullptr || len <= 0 || offset < 0 || field->FieldNull()) {
        return;
    }
    uint8_t* slot = field->FieldValue();
    if (slot[0] == 1) {
        if (vcl::TMemoryStream* stream = BlobStreams.Find(TBlobStreamTable::SlotNumber(slot + 1))) {
            stream->SetPosition(offset);
            read = static_cast<int32_t>(stream->Read(dest, len));
        }
        return;
    }
    auto* out = static_cast<char*>(dest);
    int32_t done = 0;
    int32_t full = 0;
    while (done < len) {
        const int32_t n = std::min<int32_t>(len - done, static_cast<int32_t>(kLongPieceSize));
        TPieceDescriptor piece(out + done, static_cast<int16_t>(n));
        InternalGetData(CursorName(), fieldNo, offset + done, piece.Get());
        CheckResult();
        const int32_t f = GetSqlca()->sqlerrd[2];
        full = f < 0 ? -f : f;
        done += n;
        // Past the end of the value nothing more arrives.
        if (offset + done >= full) {
            break;
        }
    }
    if (offset >= full) {
        read = 0;
    } else {
        read = offset + len > full ? full - offset : len;
    }
}

void TNativeDataSet::PutBlob(void* record, uint16_t fieldNo, int32_t offset, int32_t len, const void* src) {
    CheckParam(record == nullptr || offset < 0 || len < 0, DBIERR_INVALIDPARAM);
    TASAField* field = BlobField(Fields, record, fieldNo);
    uint8_t* slot = field->FieldValue();
    vcl::TMemoryStream* stream =
        slot[0] == 1 ? BlobStreams.Find(TBlobStreamTable::SlotNumber(slot + 1)) : nullptr;
    std::vector<char> kept;
    if (stream == nullptr && src == nullptr && len > 0 && !field->FieldNull()) {
        // Truncating the server's value keeps its first Len bytes.
        kept.resize(static_cast<size_t>(len));
        int32_t read = 0;
        GetBlob(record, fieldNo, 0, len, kept.data(), read);
        kept.resize(static_cast<size_t>(read));
        field->SetBuffer(record);
    }
    if (stream == nullptr) {
        // Otherwise the old server value is not loaded: a write replaces it.
        const uint32_t number = BlobStreams.Create();
        TBlobStreamTable::SetSlotNumber(slot + 1, number);
        slot[0] = 1;
        stream = BlobStreams.Find(number);
        if (!kept.empty()) {
            stream->WriteBuffer(kept.data(), static_cast<int64_t>(kept.size()));
        }
    }
    if (src == nullptr) {
        // Truncating: the first Offset + Len bytes stay.
        stream->SetSize(std::min<int64_t>(stream->Size(), static_cast<int64_t>(offset) + len));
    } else if (len > 0) {
        stream->SetPosition(offset);
        stream->WriteBuffer(src, len);
    } else if (offset == 0) {
        stream->SetSize(0);
    }
    field->SetFieldChanged(true);
    field->SetFieldNull(offset + len == 0);
}

void TNativeDataSet::TruncateBlob(void* record, uint16_t fieldNo, int32_t len) {
    PutBlob(record, fieldNo, 0, len, nullptr);
}

void TNativeDataSet::FreeBlob(void* record, uint16_t fieldNo) {
    CheckParam(record == nullptr, DBIERR_INVALIDPARAM);
    TASAField* field = BlobField(Fields, record, fieldNo);
    uint8_t* slot = field->FieldValue();
    if (slot[0] == 1) {
        BlobStreams.Release(TBlobStreamTable::SlotNumber(slot + 1));
        TBlobStreamTable::SetSlotNumber(slot + 1, TBlobStreamTable::kNoStream);
    }
}

}  // namespace dorvane
