// Forced re-reads of a cursor (declared in NativeCursor.h). A cursor's rows
// are a snapshot fixed when it opens, so showing what is committed now means
// opening its statement's cursor again: after a write refused because
// another connection changed the row (-208), the refresh brings that row's
// new values and version, and the retried write goes through. The handle,
// the prepared statement with its order, range and parameters, the result
// descriptor and the filters all stay; the position comes back to the row
// the cursor was on, found by its key, and where that row is gone to the
// same record number: the row that took its place.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ClientCalls.h"
#include "EngineErrors.h"
#include "NativeCursor.h"

namespace dorvane {

namespace {

// Rows looked at on each side of the old position before the next ring
// further out: each ring reads one way through the library's window, so a
// row that moved a little is found in a round trip or two.
constexpr int32_t kSearchRing = 1000;

}  // namespace

void TNativeDataSet::ForceReread() {
    ForceRereadPending = true;
    // Only an open server cursor has a snapshot to renew; the descriptor
    // lists serve rows of their own.
    if (!CursorOpen || !StatementPrepared || RecordState == tsClosed) {
        return;
    }
    const bool onPosition = RecordState == tsPos || RecordState == tsEmpty;
    const int32_t position = onPosition ? PhysicalRecordNumber() : 0;
    std::vector<uint16_t> keyFields;
    std::vector<uint8_t> key;
    bool primaryKey = false;
    if (RecordState == tsPos && position > 0) {
        keyFields = RowKeyFields(primaryKey);
        std::vector<uint8_t> old(GetWorkBufferSize(), 0);
        try {
            SetCurrentBuffer(old.data());
            InternalFetchRecord(FetchAbsolute, position);
            key = RowKey(old.data(), keyFields);
        } catch (const EASAException&) {
            // The old row cannot be read: the position alone brings the cursor back.
            CurrentBuffer = nullptr;
        }
    }
    RecordLocked = false;
    RecNoAdjusted = false;
    // A cursor that cannot be closed cannot be used again either.
    CursorOpen = false;
    SetConnect();
    client::close(sqlca_, CursorName_.c_str());
    CheckResult();
    OpenServerCursor(false);
    if (!onPosition) {
        return;
    }
    // A row told apart only by its values is looked for nearby: far off,
    // an equal row is more likely another one.
    int32_t found =
        key.empty() ? 0 : FindRowByKey(key, keyFields, position, primaryKey ? RowCount : kSearchRing);
    if (found == 0) {
        found = std::min(position, RowCount);
    }
    if (found < 1) {
        RecordState = tsNoPos;
        RecordNumber = TRecordNumber();
        return;
    }
    RecordNumber = TRecordNumber(found);
}

std::vector<uint16_t> TNativeDataSet::RowKeyFields(bool& primaryKey) {
    std::vector<uint16_t> fields;
    primaryKey = true;
    for (int i = 0; i < GetIndexCount(); ++i) {
        const IDXDesc* index = GetIndexInfo(i);
        // The primary key is the one index without a name.
        if (index->szName[0] == '\0' && index->iFldsInKey > 0) {
            fields.assign(index->aiKeyFld, index->aiKeyFld + index->iFldsInKey);
            return fields;
        }
    }
    primaryKey = false;
    for (int i = 0; i < Fields.Count(); ++i) {
        TASAField* field = Fields.GetField(static_cast<uint16_t>(i + 1));
        if (field->FieldType() != vcl::fldBLOB) {
            fields.push_back(static_cast<uint16_t>(i + 1));
        }
    }
    return fields;
}

std::vector<uint8_t> TNativeDataSet::RowKey(void* record, const std::vector<uint16_t>& fields) {
    std::vector<uint8_t> key;
    for (const uint16_t number : fields) {
        TASAField* field = Fields.GetField(number);
        // Room for the longest logical value of the field, zeroed so that
        // equal values give equal bytes.
        std::vector<uint8_t> area(std::max<size_t>(256, 2u + field->DataSize() + field->NativeSize()), 0);
        int32_t blank = 0;
        NativeToLogical(field, record, area.data(), blank);
        key.push_back(blank != 0 ? 1 : 0);
        if (blank == 0) {
            key.insert(key.end(), area.begin(), area.end());
        }
    }
    return key;
}

int32_t TNativeDataSet::FindRowByKey(const std::vector<uint8_t>& key, const std::vector<uint16_t>& fields,
                                     int32_t near, int32_t reach) {
    if (RowCount < 1) {
        return 0;
    }
    std::vector<uint8_t> row(GetWorkBufferSize(), 0);
    const auto matches = [&](int32_t number) {
        SetCurrentBuffer(row.data());
        InternalFetchRecord(FetchAbsolute, number);
        return RowKey(row.data(), fields) == key;
    };
    near = std::clamp(near, 1, RowCount);
    if (matches(near)) {
        return near;
    }
    for (int32_t inner = 0; inner < reach && (near + inner < RowCount || near - inner > 1);
         inner += kSearchRing) {
        for (int32_t n = near + inner + 1; n <= std::min(RowCount, near + inner + kSearchRing); ++n) {
            if (matches(n)) {
                return n;
            }
        }
        for (int32_t n = near - inner - 1; n >= std::max(1, near - inner - kSearchRing); --n) {
            if (matches(n)) {
                return n;
            }
        }
    }
    return 0;
}

}  // namespace dorvane
