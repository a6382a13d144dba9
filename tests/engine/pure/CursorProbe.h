// The tests' view of a cursor's own state: what the facade does not report
// (a range's conditions, the descriptor's buffers, the lock flags), and the
// state a test without a server sets by hand (a described result, a row
// count, a position).
#pragma once

#include "NativeCursor.h"

namespace dorvane {

class TNativeDataSetProbe {
  public:
    explicit TNativeDataSetProbe(void* cursor) : ds_(*static_cast<TNativeDataSet*>(cursor)) {}

    SQLDA* ResultSqlda() const { return ds_.ResultSqlda.get(); }
    // A hand-made descriptor lent to the cursor, which the test owns: it is
    // taken back before the cursor goes, so the library never frees it.
    void LendResultSqlda(SQLDA* da) {
        TakeBackResultSqlda();
        ds_.ResultSqlda.reset(da);
    }
    void TakeBackResultSqlda() { static_cast<void>(ds_.ResultSqlda.release()); }
    int32_t& RowCount() { return ds_.RowCount; }
    TRecordNumber& RecordNumber() { return ds_.RecordNumber; }
    TRecordState RecordState() const { return ds_.RecordState; }
    int32_t BookmarkOffset() const { return ds_.BookmarkOffset; }
    bool RangeActive() const { return ds_.RangeActive; }
    int RangeConditionCount() const { return ds_.RangeList->Count(); }
    bool RecordLocked() const { return ds_.RecordLocked; }
    bool FetchForUpdate() const { return ds_.FetchForUpdate; }
    bool StatementPrepared() const { return ds_.StatementPrepared; }
    bool CursorOpen() const { return ds_.CursorOpen; }
    bool HasLongColumns() const { return ds_.HasLongColumns; }
    const std::string& SQLText() const { return ds_.SQLText; }
    size_t BlobStreamCount() const { return ds_.BlobStreams.Count(); }
    int SavedDataPointerCount() const { return ds_.SavedDataPointers->GetCount(); }

  private:
    TNativeDataSet& ds_;
};

}  // namespace dorvane
