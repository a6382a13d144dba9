// Editing a TASADataSet: edit, insert, post, delete and cancel through the
// engine, the engine-side field checks (constraints), and the provider
// interface through which a provider resolves changes. In cached-updates
// mode a post or delete goes to the dataset's log instead of the engine
// (ASACachedUpdates.cpp writes the log later).
#include <cstring>

#include "ASADataSet.h"
#include "ASADatabase.h"
#include "ASAQuery.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/DBParams.h"

namespace dorvane {

namespace {

// The engine property that switches the engine's field checks.
constexpr int32_t kConstraintsProp = 0x0405009B;

// Sets a connection flag for the length of a call and puts it back after.
class TDBFlagScope {
  public:
    TDBFlagScope(TASADataSet& dataSet, int flag) : dataSet_(dataSet), flag_(flag) {
        was_ = dataSet.SetDBFlag(flag, true);
    }
    ~TDBFlagScope() {
        if (!was_)
            dataSet_.SetDBFlag(flag_, false);
    }
    TDBFlagScope(const TDBFlagScope&) = delete;
    TDBFlagScope& operator=(const TDBFlagScope&) = delete;

  private:
    TASADataSet& dataSet_;
    int flag_;
    bool was_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Editing

// Without cached updates the row is read again for update, so the edit
// starts from what the server holds now. With them the record shown (the
// logged image, if any) is the start: nothing is written before the apply,
// and a read-only result may be edited too.
void TASADataSet::InternalEdit() {
    if (!cachedUpdates_)
        Check(OpenEngine()->GetRecord(handle_, vcl::dbiWRITELOCK, ActiveBuffer(), nullptr));
    ClearBlobCache(ActiveBuffer());
    std::memcpy(oldRecord_.data(), ActiveBuffer(), oldRecord_.size());
    oldRecordValid_ = true;
}

void TASADataSet::InternalCancel() {
    if (State() == vcl::dsEdit && !cachedUpdates_)
        OpenEngine()->RelRecordLock(handle_, false);
    oldRecordValid_ = false;
}

void TASADataSet::InternalInsert() {
    OpenEngine()->SetEngProp(handle_, dsprop::kMakeCrack, 1);
    CursorPosChanged();
    oldRecordValid_ = false;
}

void TASADataSet::InternalPost() {
    vcl::TDataSet::InternalPost();
    char* buffer = ActiveBuffer();
    if (cachedUpdates_) {
        const size_t size = static_cast<size_t>(recBufSize_);
        const size_t engineSize = static_cast<size_t>(recordSize_);
        TCachedUpdate* entry = nullptr;
        if (State() == vcl::dsEdit) {
            const int32_t key = BufferKey(buffer);
            entry = updateLog_.Find(key);
            // A change written already and not yet committed stays as it
            // was: this one is a new change of the row as written.
            if (entry != nullptr && entry->Applied) {
                updateLog_.Remove(key);
                entry = nullptr;
            }
            if (entry == nullptr) {
                entry = &updateLog_.Add(vcl::ukModify, key);
                entry->OldRecord.assign(size, 0);
                std::memcpy(entry->OldRecord.data(), oldRecord_.data(), engineSize);
            }
        } else {
            const int32_t key = updateLog_.NextInsertedKey();
            entry = &updateLog_.Add(vcl::ukInsert, key);
            // An inserted record has no old values: a fresh record image.
            entry->OldRecord.assign(size, 0);
            OpenEngine()->InitRecord(handle_, entry->OldRecord.data());
            std::memcpy(buffer + bookmarkOffset_, &key, sizeof key);
            SetBookmarkFlag(buffer, vcl::bfCurrent);
        }
        entry->NewRecord.assign(buffer, buffer + size);
        // The copy must not own the buffer's cached blob texts.
        std::memset(entry->NewRecord.data() + blobCacheOffset_, 0,
                    static_cast<size_t>(recInfoOffset_ - blobCacheOffset_));
        SetBufferStatus(buffer, entry->Kind == vcl::ukInsert ? vcl::usInserted : vcl::usModified);
        RefreshAfterLogChange();
        const auto& inserted = updateLog_.Inserted();
        insertedPos_ = -1;
        for (size_t i = 0; i < inserted.size(); ++i) {
            if (inserted[i] == entry->Key)
                insertedPos_ = static_cast<int>(i);
        }
        oldRecordValid_ = false;
        return;
    }
    if (State() == vcl::dsEdit) {
        Check(OpenEngine()->ModifyRecord(handle_, buffer, true));
    } else {
        Check(OpenEngine()->InsertRecord(handle_, vcl::dbiNOLOCK, buffer));
    }
    oldRecordValid_ = false;
}

void TASADataSet::InternalAddRecord(void* buffer, bool append) {
    if (cachedUpdates_) {
        // Through the log like any insert: the record becomes the active
        // one and is posted from there.
        char* active = ActiveBuffer();
        if (active != buffer)
            std::memcpy(active, buffer, static_cast<size_t>(recordSize_));
        const vcl::TDataSetState saved = SetTempState(vcl::dsInsert);
        try {
            InternalPost();
        } catch (...) {
            RestoreState(saved);
            throw;
        }
        RestoreState(saved);
        return;
    }
    if (append) {
        Check(OpenEngine()->AppendRecord(handle_, buffer));
    } else {
        Check(OpenEngine()->InsertRecord(handle_, vcl::dbiNOLOCK, buffer));
    }
}

void TASADataSet::InternalDelete() {
    // The record shown is the one to delete, wherever the cursor went since.
    UpdateCursorPos();
    if (cachedUpdates_) {
        char* buffer = ActiveBuffer();
        const int32_t key = BufferKey(buffer);
        TCachedUpdate* entry = updateLog_.Find(key);
        if (entry != nullptr && entry->Applied) {
            updateLog_.Remove(key);
            entry = nullptr;
        }
        if (entry != nullptr && entry->Kind == vcl::ukInsert) {
            // Never written: deleting it only forgets it.
            const auto& inserted = updateLog_.Inserted();
            for (size_t i = 0; i < inserted.size(); ++i) {
                if (inserted[i] == key)
                    insertedPos_ = static_cast<int>(i);
            }
            updateLog_.Remove(key);
        } else {
            if (entry == nullptr) {
                entry = &updateLog_.Add(vcl::ukDelete, key);
                entry->OldRecord.assign(buffer, buffer + recBufSize_);
                std::memset(entry->OldRecord.data() + blobCacheOffset_, 0,
                            static_cast<size_t>(recInfoOffset_ - blobCacheOffset_));
                entry->NewRecord = entry->OldRecord;
            }
            entry->Kind = vcl::ukDelete;
            insertedPos_ = -1;
        }
        RefreshAfterLogChange();
        return;
    }
    const DBIResult r = OpenEngine()->DeleteRecord(handle_, nullptr);
    // A row that is gone already is what a delete wants.
    if (r != 0 && (r >> 8) != 0x22)
        Check(r);
    InternalRefresh();
}

// ---------------------------------------------------------------------------
// Constraints

bool TASADataSet::HasConstraints() {
    if (Constraints()->Count() > 0)
        return true;
    for (vcl::TField* field : *Fields()) {
        if (field->HasConstraints())
            return true;
    }
    return false;
}

void TASADataSet::DisableConstraints() {
    if (constraintDisableCount_ == 0 && handle_ != nullptr)
        OpenEngine()->SetEngProp(handle_, kConstraintsProp, 0);
    ++constraintDisableCount_;
}

void TASADataSet::EnableConstraints() {
    if (constraintDisableCount_ == 0)
        return;
    --constraintDisableCount_;
    if (constraintDisableCount_ == 0 && handle_ != nullptr)
        OpenEngine()->SetEngProp(handle_, kConstraintsProp, 1);
}

bool TASADataSet::ConstraintsStored() const {
    return Constraints()->Count() > 0;
}

// ---------------------------------------------------------------------------
// The provider interface

#ifndef DORVANE_VCL4
std::unique_ptr<vcl::EUpdateError> TASADataSet::PSGetUpdateException(const std::exception& e,
                                                                     vcl::EUpdateError* prev) {
    if (const auto* dbError = dynamic_cast<const EASADatabaseError*>(&e)) {
        return std::make_unique<vcl::EUpdateError>(dbError->what(), "", dbError->ErrorCode(),
                                                   prev != nullptr ? prev->ErrorCode() : 0,
                                                   std::make_exception_ptr(*dbError));
    }
    return vcl::TDataSet::PSGetUpdateException(e, prev);
}

void TASADataSet::PSReset() {
    vcl::TDataSet::PSReset();
    if (handle_ != nullptr)
        OpenEngine()->ForceReread(handle_);
}

bool TASADataSet::PSIsSQLBased() {
    TDBFlagScope scope(*this, dbfProvider);
    return true;
}

bool TASADataSet::PSInTransaction() {
    if (database_ == nullptr && dorvane::FindDatabase(databaseName_) == nullptr)
        return false;
    TASADatabase* db = database_ != nullptr ? database_ : dorvane::FindDatabase(databaseName_);
    if (!db->Connected())
        return false;
    TDBFlagScope scope(*this, dbfProvider);
    return database_->InTransaction();
}

void TASADataSet::PSStartTransaction() {
    SetDBFlag(dbfProvider, true);
    try {
        database_->StartTransaction();
    } catch (...) {
        SetDBFlag(dbfProvider, false);
        throw;
    }
}

void TASADataSet::PSEndTransaction(bool commit) {
    try {
        if (database_ != nullptr) {
            database_->ClearStatements();
            if (commit) {
                database_->Commit();
            } else {
                database_->Rollback();
            }
        }
    } catch (...) {
        SetDBFlag(dbfProvider, false);
        throw;
    }
    SetDBFlag(dbfProvider, false);
}

int TASADataSet::PSExecuteStatement(const std::string& sql, vcl::TParams* params, vcl::TDataSet** resultSet) {
    TDBFlagScope scope(*this, dbfProvider);
    if (resultSet != nullptr) {
        // A dataset of its own over the statement's result, on this
        // dataset's database; the caller owns it.
        auto* query = new TASAQuery(nullptr);
        try {
            query->SetDatabaseName(databaseName_);
            query->SQL()->SetText(sql);
            if (params != nullptr)
                query->Params()->AssignValues(params);
            query->Open();
        } catch (...) {
            delete query;
            throw;
        }
        *resultSet = query;
        return 0;
    }
    return database_->Execute(sql, params, true);
}

// An update statement that changes no row, or more than one, did not write
// the record it was meant for: another user changed or deleted it (or the
// statement names more than that row).
bool TASADataSet::PSUpdateRecord(vcl::TUpdateKind updateKind, vcl::TDataSet* delta) {
    bool handled = false;
    if (onUpdateRecord_) {
        vcl::TUpdateAction action = vcl::uaFail;
        onUpdateRecord_(delta, updateKind, action);
        handled = action == vcl::uaApplied;
    }
    if (!handled && updateObject_ != nullptr) {
        const std::string sql = updateObject_->GetSQL(updateKind)->Text();
        if (!sql.empty()) {
            vcl::TParams params(nullptr);
            params.ParseSQL(sql, true);
            for (int i = 0; i < params.Count(); ++i) {
                vcl::TParam* param = params.Items(i);
                std::string name = param->Name();
                const bool old = name.size() >= 4 && vcl::AnsiCompareText(name.substr(0, 4), "OLD_") == 0;
                if (old)
                    name = name.substr(4);
                vcl::TField* field = delta->FindField(name);
                if (field == nullptr)
                    continue;
                if (old) {
                    param->AssignFieldValue(field, field->OldValue());
                } else {
                    vcl::Variant value = field->NewValue();
                    if (value.IsEmpty())
                        value = field->OldValue();
                    param->AssignFieldValue(field, value);
                }
            }
            if (PSExecuteStatement(sql, &params, nullptr) != 1)
                vcl::DatabaseError(vcl::SRecordChanged, this);
            handled = true;
        }
    }
    return handled;
}
#endif

}  // namespace dorvane
