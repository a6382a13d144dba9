// Cached updates of a TASADataSet (see ASACachedUpdates.h): the log, the
// navigation that shows the logged state, and the apply that writes the log
// inside one transaction, each record through OnUpdateRecord, the update
// object or the engine, with OnUpdateError deciding what a failure means.
#include <algorithm>
#include <cstring>

#include "ASADataSet.h"
#include "ASADatabase.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/Forms.h"

namespace dorvane {

namespace {

constexpr const char* SUpdateNotApplied = "The record was not written by the update handler";

// Result codes of the handler for each update action.
vcl::CBRType ActionResult(vcl::TUpdateAction action) {
    switch (action) {
        case vcl::uaSkip:
            return vcl::cbrSKIP;
        case vcl::uaRetry:
            return vcl::cbrRETRY;
        case vcl::uaApplied:
            return vcl::cbrPARTIALASSIST;
        default:
            return vcl::cbrABORT;
    }
}

// Clears a flag when the scope ends, whatever way it ends.
struct TFlagReset {
    bool& flag;
    ~TFlagReset() { flag = false; }
};

}  // namespace

// ---------------------------------------------------------------------------
// The log

size_t TCachedUpdateLog::PendingCount() const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e.second.Applied; }));
}

TCachedUpdate* TCachedUpdateLog::Find(int32_t key) {
    auto it = entries_.find(key);
    return it != entries_.end() ? &it->second : nullptr;
}

TCachedUpdate& TCachedUpdateLog::Add(vcl::TUpdateKind kind, int32_t key) {
    TCachedUpdate& entry = entries_[key];
    entry.Kind = kind;
    entry.Key = key;
    entry.Sequence = ++sequence_;
    if (kind == vcl::ukInsert)
        inserted_.push_back(key);
    return entry;
}

void TCachedUpdateLog::Remove(int32_t key) {
    entries_.erase(key);
    std::erase(inserted_, key);
}

void TCachedUpdateLog::Clear() {
    entries_.clear();
    inserted_.clear();
}

std::vector<TCachedUpdate*> TCachedUpdateLog::InOrder() {
    std::vector<TCachedUpdate*> order;
    order.reserve(entries_.size());
    for (auto& [key, entry] : entries_) {
        if (!entry.Applied)
            order.push_back(&entry);
    }
    std::sort(order.begin(), order.end(),
              [](const TCachedUpdate* a, const TCachedUpdate* b) { return a->Sequence < b->Sequence; });
    return order;
}

void TCachedUpdateLog::MarkApplied(TCachedUpdate& entry) {
    entry.Applied = true;
    std::erase(inserted_, entry.Key);
}

// ---------------------------------------------------------------------------
// The callback object

TASABDECallBack::TASABDECallBack(TSQLAnywhere* engine, vcl::TObject* owner, hDBICur handle,
                                 vcl::CBType cbType, void* /*cbBuf*/, int /*cbBufSize*/,
                                 TASABDECallbackEvent handler, bool /*chain*/)
    : handle_(handle), owner_(owner), cbType_(cbType), handler_(std::move(handler)), engine_(engine) {}

vcl::CBRType TASABDECallBack::Invoke(vcl::CBType callType, void* cbInfo) {
    if (chainedHandler_)
        return chainedHandler_(callType, chainedData_, cbInfo);
    if (callType == cbType_ && handler_)
        return handler_(cbInfo);
    return vcl::cbrUSEDEF;
}

// ---------------------------------------------------------------------------
// Switching and state

bool TASADataSet::UpdateCallbackRequired() const {
    return cachedUpdates_ && (onUpdateError_ || onUpdateRecord_ || updateObject_ != nullptr);
}

bool TASADataSet::ForceUpdateCallback() const {
    return cachedUpdates_ && (onUpdateRecord_ || updateObject_ != nullptr);
}

void TASADataSet::SetCachedUpdates(bool value) {
    if (value == cachedUpdates_)
        return;
    if (!Active() || ComponentState().Contains(vcl::csDesigning)) {
        cachedUpdates_ = value;
        return;
    }
    CheckBrowseMode();
    UpdateCursorPos();
    // Leaving the mode forgets what was not applied, as CancelUpdates does.
    updateLog_.Clear();
    insertedPos_ = -1;
    cachedUpdates_ = value;
    AllocCachedUpdateBuffers(value);
    SetupCallBack(UpdateCallbackRequired());
    Resync({});
}

void TASADataSet::AllocCachedUpdateBuffers(bool allocate) {
    if (allocate) {
        updateCallbackBuffer_ = std::make_unique<vcl::DELAYUPDCbDesc>();
        updateCallbackBuffer_->iRecBufSize = static_cast<uint16_t>(recordSize_);
    } else {
        updateCallbackBuffer_.reset();
    }
}

void TASADataSet::SetupCallBack(bool value) {
    if (value) {
        if (updateCallback_ || ComponentState().Contains(vcl::csDesigning))
            return;
        updateCallback_ = std::make_unique<TASABDECallBack>(
            Active() ? OpenEngine() : nullptr, this, handle_, vcl::cbDELAYEDUPD, updateCallbackBuffer_.get(),
            static_cast<int>(sizeof(vcl::DELAYUPDCbDesc)),
            [this](void* info) { return CachedUpdateCallBack(info); }, true);
    } else {
        updateCallback_.reset();
    }
}

void TASADataSet::SetOnUpdateError(TUpdateErrorEvent value) {
    onUpdateError_ = std::move(value);
    if (Active())
        SetupCallBack(UpdateCallbackRequired());
}

void TASADataSet::SetUpdateObject(TASASQLUpdateObject* value) {
    if (value == updateObject_)
        return;
    if (updateObject_ != nullptr) {
        RemoveFreeNotification(updateObject_);
        if (updateObject_->GetDataSet() == this)
            updateObject_->SetDataSet(nullptr);
    }
    updateObject_ = value;
    if (value != nullptr) {
        FreeNotification(value);
        TASADataSet* other = value->GetDataSet();
        if (other != nullptr && other != this)
            other->SetUpdateObject(nullptr);
        value->SetDataSet(this);
    }
    if (Active())
        SetupCallBack(UpdateCallbackRequired());
}

vcl::TUpdateStatus TASADataSet::UpdateStatus() {
    if (!cachedUpdates_ || !Active())
        return vcl::usUnmodified;
    if (inUpdateCallback_ && updateCallbackBuffer_) {
        switch (updateCallbackBuffer_->eDelayUpdOpType) {
            case vcl::delayupdINSERT:
                return vcl::usInserted;
            case vcl::delayupdDELETE:
                return vcl::usDeleted;
            default:
                return vcl::usModified;
        }
    }
    char* buffer = State() == vcl::dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (buffer == nullptr || IsEmpty())
        return vcl::usUnmodified;
    return static_cast<vcl::TUpdateStatus>(buffer[recInfoOffset_ + 4]);
}

bool TASADataSet::UpdatesPending() const {
    return cachedUpdates_ && updateLog_.PendingCount() > 0;
}

vcl::TUpdateRecordTypes TASADataSet::UpdateRecordTypes() const {
    return Active() ? updateRecordTypes_ : vcl::TUpdateRecordTypes{};
}

void TASADataSet::SetUpdateRecordTypes(vcl::TUpdateRecordTypes value) {
    if (!Active()) {
        updateRecordTypes_ = value;
        return;
    }
    CheckBrowseMode();
    UpdateCursorPos();
    updateRecordTypes_ = value;
    RefreshAfterLogChange();
    Resync({});
}

vcl::Variant TASADataSet::GetStateFieldValue(vcl::TDataSetState state, vcl::TField* field) {
    CheckCachedUpdateMode();
    return vcl::TDataSet::GetStateFieldValue(state, field);
}

void TASADataSet::SetStateFieldValue(vcl::TDataSetState state, vcl::TField* field,
                                     const vcl::Variant& value) {
    CheckCachedUpdateMode();
    vcl::TDataSet::SetStateFieldValue(state, field, value);
}

// A row of the cursor is known by its record number, counted from the start
// whichever way it was reached (its bookmark may count from the end); a
// record inserted into the log by the log's own key in the bookmark.
int32_t TASADataSet::BufferKey(char* buffer) const {
    int32_t key = 0;
    std::memcpy(&key, buffer + bookmarkOffset_, sizeof key);
    if (key >= kInsertedKeyBase)
        return key;
    std::memcpy(&key, buffer + recInfoOffset_, sizeof key);
    return key;
}

// After the log changed under the window: the cursor is put on the active
// record again (or, for a record the log no longer has, behind the rows) and
// the window is read anew.
void TASADataSet::RefreshAfterLogChange() {
    CursorPosChanged();
    if (State() == vcl::dsBrowse || State() == vcl::dsEdit || State() == vcl::dsInsert) {
        char* buffer = IsEmpty() ? nullptr : ActiveBuffer();
        const int32_t key =
            buffer != nullptr && GetBookmarkFlag(buffer) == vcl::bfCurrent ? BufferKey(buffer) : 0;
        if (key != 0 && key < kInsertedKeyBase) {
            insertedPos_ = -1;
            OpenEngine()->SetToBookMark(handle_, buffer + bookmarkOffset_);
        } else if (key >= kInsertedKeyBase && updateLog_.Find(key) == nullptr && updateLog_.Empty()) {
            OpenEngine()->SetToEnd(handle_);
        }
    }
}

// ---------------------------------------------------------------------------
// Navigation over the log

bool TASADataSet::CachedGotoBookmark(void* bookmark) {
    int32_t key = 0;
    std::memcpy(&key, bookmark, sizeof key);
    if (key < kInsertedKeyBase) {
        insertedPos_ = -1;
        return false;
    }
    const auto& inserted = updateLog_.Inserted();
    const auto it = std::find(inserted.begin(), inserted.end(), key);
    if (it == inserted.end())
        vcl::DatabaseError(vcl::SRecordNotFound, this);
    insertedPos_ = static_cast<int>(it - inserted.begin());
    return true;
}

int TASADataSet::CachedRecordCount(int engineCount) {
    int count = engineCount;
    const bool unmodified = updateRecordTypes_.Contains(vcl::rtUnmodified);
    if (!unmodified)
        count = 0;
    for (TCachedUpdate* entry : updateLog_.InOrder()) {
        switch (entry->Kind) {
            case vcl::ukInsert:
                count += updateRecordTypes_.Contains(vcl::rtInserted) ? 1 : 0;
                break;
            case vcl::ukModify:
                count += (updateRecordTypes_.Contains(vcl::rtModified) ? 1 : 0) - (unmodified ? 1 : 0);
                break;
            case vcl::ukDelete:
                count += (updateRecordTypes_.Contains(vcl::rtDeleted) ? 1 : 0) - (unmodified ? 1 : 0);
                break;
        }
    }
    return std::max(count, 0);
}

// The cursor's rows as the log shows them (a logged image replaces the
// row's, a deleted row is passed over unless deleted records are shown),
// then the records inserted into the log, in the order they were posted.
vcl::TGetResult TASADataSet::CachedGetRecord(char* buffer, vcl::TGetMode getMode, bool doCheck) {
    const std::vector<int32_t>& inserted = updateLog_.Inserted();
    const int insertedCount = static_cast<int>(inserted.size());
    const bool showInserted = updateRecordTypes_.Contains(vcl::rtInserted);

    auto fillInserted = [&](int index) {
        TCachedUpdate* entry = updateLog_.Find(inserted[static_cast<size_t>(index)]);
        ClearBlobCache(buffer);
        std::memcpy(buffer, entry->NewRecord.data(), static_cast<size_t>(recordSize_));
        std::memcpy(buffer + bookmarkOffset_, &entry->Key, sizeof entry->Key);
        {
            const int32_t none = -1;
            std::memcpy(buffer + recInfoOffset_, &none, sizeof none);
        }
        SetBufferStatus(buffer, vcl::usInserted);
        SetBookmarkFlag(buffer, vcl::bfCurrent);
        GetCalcFields(buffer);
        return vcl::grOK;
    };
    // Shows the logged state of a row of the cursor; false for a row that
    // the record types hide.
    auto overlay = [&]() {
        TCachedUpdate* entry = updateLog_.Find(BufferKey(buffer));
        if (entry == nullptr || entry->Applied)
            return updateRecordTypes_.Contains(vcl::rtUnmodified);
        if (entry->Kind == vcl::ukDelete) {
            SetBufferStatus(buffer, vcl::usDeleted);
            return updateRecordTypes_.Contains(vcl::rtDeleted);
        }
        if (!updateRecordTypes_.Contains(vcl::rtModified))
            return false;
        std::memcpy(buffer, entry->NewRecord.data(), static_cast<size_t>(recordSize_));
        SetBufferStatus(buffer, vcl::usModified);
        GetCalcFields(buffer);
        return true;
    };
    auto fromCursor = [&](vcl::TGetMode mode) {
        for (;;) {
            inCachedFetch_ = true;
            vcl::TGetResult result;
            {
                TFlagReset reset{inCachedFetch_};
                result = GetRecord(buffer, mode, doCheck);
            }
            if (result != vcl::grOK)
                return result;
            if (overlay())
                return vcl::grOK;
            if (mode == vcl::gmCurrent)
                return vcl::grError;
        }
    };

    switch (getMode) {
        case vcl::gmCurrent:
            if (insertedPos_ >= 0)
                return showInserted && insertedPos_ < insertedCount ? fillInserted(insertedPos_)
                                                                    : vcl::grError;
            return fromCursor(vcl::gmCurrent);
        case vcl::gmNext:
            if (insertedPos_ < 0) {
                const vcl::TGetResult result = fromCursor(vcl::gmNext);
                if (result != vcl::grEOF)
                    return result;
                if (showInserted && insertedCount > 0) {
                    insertedPos_ = 0;
                    return fillInserted(0);
                }
                return vcl::grEOF;
            }
            if (showInserted && insertedPos_ + 1 < insertedCount) {
                ++insertedPos_;
                return fillInserted(insertedPos_);
            }
            insertedPos_ = insertedCount;
            return vcl::grEOF;
        default: {
            if (insertedPos_ >= 0) {
                const int index = std::min(insertedPos_, insertedCount) - 1;
                if (showInserted && index >= 0) {
                    insertedPos_ = index;
                    return fillInserted(index);
                }
                insertedPos_ = -1;
                Check(OpenEngine()->SetToEnd(handle_));
            }
            return fromCursor(vcl::gmPrior);
        }
    }
}

// ---------------------------------------------------------------------------
// Apply, commit, cancel, revert

void TASADataSet::ApplyUpdates() {
    CheckActive();
    if (State() != vcl::dsBrowse)
        Post();
    if (!cachedUpdates_ || updateLog_.PendingCount() == 0)
        return;
    TASADatabase* db = database_;
    // Inside the database's transaction (its ApplyUpdates, or one the
    // application started) the log is written there and kept until
    // CommitUpdates; otherwise the dataset's own transaction holds it.
    const bool own = !db->InTransaction();
    if (own)
        db->StartTransaction();
    std::vector<int32_t> deletedKeys;
    std::vector<TCachedUpdate*> applied;
    try {
        for (TCachedUpdate* entry : updateLog_.InOrder()) {
            if (ApplyLogged(*entry, deletedKeys))
                applied.push_back(entry);
        }
        if (own)
            db->Commit();
    } catch (...) {
        if (own) {
            try {
                db->Rollback();
            } catch (const std::exception&) {
                // The failure of the apply is the one to report.
            }
        }
        try {
            RefreshAfterLogChange();
            Resync({});
        } catch (const std::exception&) {
            // As above.
        }
        throw;
    }
    if (own) {
        // A skipped record stays in the log.
        for (TCachedUpdate* entry : applied)
            updateLog_.MarkApplied(*entry);
        OpenEngine()->ForceReread(handle_);
    }
    RefreshAfterLogChange();
    Resync({});
}

void TASADataSet::CommitUpdates() {
    CheckActive();
    // Records the dataset's own transaction wrote were read again then.
    const bool unread = updateLog_.PendingCount() > 0;
    updateLog_.Clear();
    insertedPos_ = -1;
    if (unread) {
        // The cursor shows the rows as written now.
        Check(OpenEngine()->ForceReread(handle_));
        if (State() == vcl::dsBrowse) {
            RefreshAfterLogChange();
            Resync({});
        }
    }
}

void TASADataSet::CancelUpdates() {
    Cancel();
    if (!cachedUpdates_ || !Active())
        return;
    updateLog_.Clear();
    insertedPos_ = -1;
    RefreshAfterLogChange();
    Resync({});
}

void TASADataSet::RevertRecord() {
    if (State() == vcl::dsEdit || State() == vcl::dsInsert || State() == vcl::dsSetKey)
        Cancel();
    if (!cachedUpdates_ || !Active() || IsEmpty())
        return;
    const int32_t key = BufferKey(ActiveBuffer());
    TCachedUpdate* entry = updateLog_.Find(key);
    if (entry == nullptr || entry->Applied)
        return;
    const auto& inserted = updateLog_.Inserted();
    const auto it = std::find(inserted.begin(), inserted.end(), key);
    const int index = it != inserted.end() ? static_cast<int>(it - inserted.begin()) : -1;
    updateLog_.Remove(key);
    RefreshAfterLogChange();
    if (index >= 0)
        insertedPos_ = index;
    Resync({});
}

// One logged record through the handler, as often as the handler retries.
bool TASADataSet::ApplyLogged(TCachedUpdate& entry, std::vector<int32_t>& deletedKeys) {
    if (!updateCallbackBuffer_)
        AllocCachedUpdateBuffers(true);
    vcl::DELAYUPDCbDesc& desc = *updateCallbackBuffer_;
    for (;;) {
        desc.iErrCode = 0;
        desc.eDelayUpdOpType = static_cast<vcl::DelayUpdType>(entry.Kind + 1);
        desc.iRecBufSize = static_cast<uint16_t>(recordSize_);
        desc.pNewRecBuf = entry.NewRecord.data();
        desc.pOldRecBuf = entry.OldRecord.data();
        applyingEntry_ = &entry;
        applyingDeleted_ = &deletedKeys;
        updateFailure_ = nullptr;
        const vcl::CBRType result =
            updateCallback_ ? updateCallback_->Invoke(vcl::cbDELAYEDUPD, &desc) : CachedUpdateCallBack(&desc);
        applyingEntry_ = nullptr;
        applyingDeleted_ = nullptr;
        switch (result) {
            case vcl::cbrRETRY:
                continue;
            case vcl::cbrPARTIALASSIST:
                return true;
            case vcl::cbrSKIP:
                return false;
            default:
                break;
        }
        if (desc.iErrCode == vcl::DBIERR_UPDATEABORT)
            vcl::Abort();
        if (updateFailure_) {
            std::exception_ptr failure = updateFailure_;
            updateFailure_ = nullptr;
            std::rethrow_exception(failure);
        }
        DbiError(OpenEngine(), desc.iErrCode);
    }
}

// The handler of one logged record: OnUpdateRecord when assigned, else the
// update object, else the engine's write by the record's identity. A
// failure goes to OnUpdateError, whose answer is the result; without it the
// failure is kept and raised by the apply (it rolls the transaction back).
vcl::CBRType TASADataSet::CachedUpdateCallBack(void* cbInfo) {
    auto* desc = static_cast<vcl::DELAYUPDCbDesc*>(cbInfo);
    inUpdateCallback_ = true;
    TFlagReset reset{inUpdateCallback_};
    vcl::TUpdateAction action = vcl::uaFail;
    const auto kind = static_cast<vcl::TUpdateKind>(desc->eDelayUpdOpType - 1);
    try {
        if (onUpdateRecord_) {
            onUpdateRecord_(this, kind, action);
            if (action == vcl::uaFail)
                vcl::DatabaseError(SUpdateNotApplied, this);
        } else if (updateObject_ != nullptr) {
            updateObject_->Apply(kind);
            action = vcl::uaApplied;
        } else {
            EngineApply(*applyingEntry_, *applyingDeleted_);
            action = vcl::uaApplied;
        }
    } catch (vcl::EDatabaseError& e) {
        if (auto* dbError = dynamic_cast<EASADatabaseError*>(&e))
            desc->iErrCode = dbError->ErrorCode();
        action = vcl::uaFail;
        if (onUpdateError_)
            onUpdateError_(this, e, kind, action);
        if (action == vcl::uaFail)
            updateFailure_ = std::current_exception();
    } catch (const vcl::EAbort&) {
        action = vcl::uaAbort;
    } catch (const std::exception&) {
        action = vcl::uaFail;
        updateFailure_ = std::current_exception();
    }
    if (action == vcl::uaAbort)
        desc->iErrCode = vcl::DBIERR_UPDATEABORT;
    return ActionResult(action);
}

// Writes a logged record through the dataset's own cursor. The row to change
// or delete is made the cursor's current row again; the engine's write names
// the row by its identity and the version the cursor read, so a row another
// user changed or deleted since is refused. When the cursor's copy no longer
// holds what the record held before it was changed (in the fields the update
// mode compares; the cursor may have read the row again), it is refused too.
// Nothing is written in either case.
void TASADataSet::EngineApply(TCachedUpdate& entry, std::vector<int32_t>& deletedKeys) {
    TSQLAnywhere* engine = OpenEngine();
    CursorPosChanged();
    std::vector<char> record(entry.NewRecord);
    if (entry.Kind == vcl::ukInsert) {
        Check(engine->InsertRecord(handle_, vcl::dbiNOLOCK, record.data()));
        return;
    }
    // Rows behind a deleted one moved up one number.
    int32_t key = entry.Key;
    if (key > 0) {
        key -= static_cast<int32_t>(std::count_if(deletedKeys.begin(), deletedKeys.end(),
                                                  [&](int32_t k) { return k > 0 && k < entry.Key; }));
    }
    std::vector<char> bookmark(static_cast<size_t>(std::max(BookmarkSize(), 4)), 0);
    std::memcpy(bookmark.data(), &key, sizeof key);
    Check(engine->SetToBookMark(handle_, bookmark.data()));
    std::vector<char> now(static_cast<size_t>(recBufSize_), 0);
    Check(engine->GetRecord(handle_, vcl::dbiNOLOCK, now.data(), nullptr));
    if (updateMode_ != vcl::upWhereKeyOnly) {
        std::vector<char> a, b, c;
        for (vcl::TField* field : *Fields()) {
            if (field->FieldNo() <= 0 || field->IsBlob() || field->FieldKind() != vcl::fkData)
                continue;
            const size_t size = static_cast<size_t>(std::max(field->DataSize(), 1));
            a.assign(size, 0);
            b.assign(size, 0);
            c.assign(size, 0);
            const auto number = static_cast<uint16_t>(field->FieldNo());
            int32_t blankOld = 0, blankNow = 0, blankNew = 0;
            engine->GetField(handle_, number, entry.OldRecord.data(), a.data(), blankOld);
            engine->GetField(handle_, number, now.data(), b.data(), blankNow);
            if (updateMode_ == vcl::upWhereChanged && entry.Kind == vcl::ukModify) {
                engine->GetField(handle_, number, entry.NewRecord.data(), c.data(), blankNew);
                if (blankNew == blankOld && (blankOld != 0 || a == c))
                    continue;
            }
            if (blankOld != blankNow || (blankOld == 0 && a != b))
                vcl::DatabaseError(vcl::SRecordChanged, this);
        }
    }
    if (entry.Kind == vcl::ukModify) {
        Check(engine->ModifyRecord(handle_, record.data(), true));
    } else {
        const DBIResult r = engine->DeleteRecord(handle_, nullptr);
        if (r != 0)
            Check(r);
        deletedKeys.push_back(entry.Key);
    }
}

}  // namespace dorvane
