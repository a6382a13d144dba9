// TASADataSet: the dataset core that the table, query and stored procedure
// components share. It fills TDataSet's record-buffer contract through the
// engine facade: it opens and closes an engine cursor (the descendant makes
// it, CreateHandle), builds the field definitions from the engine's field
// descriptors, lays out and fills the record buffers, moves through the
// records, reads and writes field values, keeps bookmarks, reads in blocks,
// translates texts between the application's and the server's character
// set, and binds itself to a TASADatabase by name.
//
// A record buffer, laid out once per open (InitBufferPointers):
//   0                    engine work record (CURProps.iRecBufSize bytes)
//   recordSize           calculated fields (TDataSet's CalcFieldsSize)
//   blobCacheOffset      one pointer-sized slot per blob field (cached blob
//                        values, while CacheBlobs is set)
//   recordInfoOffset     record number (int32), update status, bookmark flag
//   bookmarkOffset       the engine bookmark (CURProps.iBookMarkSize bytes)
//
// The dataset keeps its database open while any of its connection flags
// (dbfOpened .. dbfProvider) is set; clearing the last one unregisters it and
// releases the database's handle reference.
//
// Published properties (stored with a form): Active, AutoCalcFields,
// AutoRefresh (default False), DatabaseName, Filter, Filtered,
// FilterOptions, ObjectView, and the dataset events (Before/After Open,
// Close, Insert, Edit, Post, Cancel, Delete, Scroll; OnCalcFields,
// OnDeleteError, OnEditError, OnFilterRecord, OnNewRecord, OnPostError,
// OnUpdateError, OnUpdateRecord). Descendants add UpdateMode and
// UpdateObject. Public, not published: Handle, DBHandle, Database.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ASAAccess.h"
#include "ASACachedUpdates.h"
#include "ASADatabase.h"
#include "vcl/DB.h"

namespace dorvane {

// Reasons for which a dataset holds its database open.
enum TDBFlag : uint8_t {
    dbfOpened = 0,
    dbfPrepared = 1,
    dbfExecSQL = 2,
    dbfTable = 3,
    dbfFieldList = 4,
    dbfIndexList = 5,
    dbfStoredProc = 6,
    dbfExecProc = 7,
    dbfProcDesc = 8,
    dbfProvider = 10,
};

// Engine properties that the dataset core sends.
namespace dsprop {
inline constexpr int32_t kShowHiddenColumns = 0x04050004;
inline constexpr int32_t kMaxFieldId = 0x0005000F;
inline constexpr int32_t kOldRecord = 0x05050004;
inline constexpr int32_t kFieldFullName = 0x00050010;
inline constexpr int32_t kFieldTypeName = 0x00050011;
inline constexpr int32_t kMakeCrack = 0x00050014;
inline constexpr int32_t kAutoRefresh = 0x00050017;
inline constexpr int32_t kFieldAutoInc = 0x00050015;
inline constexpr int32_t kFieldDefault = 0x00050016;
inline constexpr int32_t kUpdateMode = 0x04050000;
}  // namespace dsprop

class TASADataSet : public vcl::TDataSet, public TASADatabaseClient {
  public:
    explicit TASADataSet(vcl::TComponent* owner);
    ~TASADataSet() override;

    // ---- handles and database ----
    hDBICur Handle() const { return handle_; }
    // Closes, takes the handle and opens on it; a failed open clears it again.
    void SetHandle(hDBICur value);
    // The bound database's handle, connecting it first; null without one.
    hDBIDb DBHandle();
    TASADatabase* Database() const override { return database_; }
    // Closes the dataset (a query also unprepares).
    void Disconnect() override { Close(); }
    void DatabaseRemoved(TASADatabase* database) override;
    // The design-time About pseudo-property: a plain field nothing assigns.
    TDorvaneAbout* About() const { return about_; }
    void SetAbout(TDorvaneAbout* value) { about_ = value; }
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& value);
    // The names of every database component, sorted.
    void GetDatabaseNames(vcl::TStrings* list);

    bool AutoRefresh() const { return autoRefresh_; }
    void SetAutoRefresh(bool value);
    vcl::TUpdateMode UpdateMode() const { return updateMode_; }
    void SetUpdateMode(vcl::TUpdateMode value);
    bool CacheBlobs() const { return cacheBlobs_; }
    bool CachedUpdates() const { return cachedUpdates_; }

    // True for 0, false for DBIERR_NOTSUFFFIELDRIGHTS, raises for any other.
    bool CheckOpen(DBIResult status);
    void FetchAll();
    void FlushBuffers();

    // ---- the record-buffer contract (public as in the class library) ----
    using vcl::TDataSet::GetFieldData;
    bool GetFieldData(int fieldNo, void* buffer) override;
    bool GetFieldData(vcl::TField* field, void* buffer) override;
    void SetFieldData(vcl::TField* field, void* buffer) override;
    int GetBlobFieldData(int fieldNo, vcl::TBlobByteData& buffer) override;
    bool GetCurrentRecord(char* buffer) override;
    bool BookmarkValid(vcl::TBookmark bookmark) override;
    int CompareBookmarks(vcl::TBookmark bookmark1, vcl::TBookmark bookmark2) override;
    int Translate(const char* src, char* dest, bool toOem) override;
    bool IsSequenced() override;
    void SetRecNo(int value) override;
    void SetBlockReadSize(int value) override;
    void DataEvent(vcl::TDataEvent event, intptr_t info) override;
    void Notification(vcl::TComponent* component, vcl::TOperation operation) override;
    // Connection flags: returns whether flag was set before.
    virtual bool SetDBFlag(int flag, bool value);
    bool DBFlag(int flag) const { return (dbFlags_ & (1u << flag)) != 0; }

    // Blob values read whole into a memory stream (reading only).
    std::unique_ptr<vcl::TStream> CreateBlobStream(vcl::TField* field, vcl::TBlobStreamMode mode) override;

#ifdef DORVANE_VCL4
    // The version-4 class library converts BCD values through the dataset:
    // decimals travel as 32-digit BCD records.
    bool BCDToCurr(const void* bcd, vcl::Currency& value) override;
    bool CurrToBCD(const vcl::Currency& value, void* bcd, int precision, int decimals) override;
#endif

    // Cached blob values of a record buffer (while CacheBlobs is set).
    std::string GetBlobData(vcl::TField* field, char* buffer);
    void SetBlobData(vcl::TField* field, char* buffer, const std::string& value);

    // Offsets of the record buffer's areas.
    int EngineRecordSize() const {
        return recordSize_;
    }
    int RecordBufferSize() const {
        return recBufSize_;
    }

    // ==== editing, cached updates, constraints and the provider interface
    // (ASADataSetEditing.cpp, ASACachedUpdates.cpp, ASABlobStream.cpp) ====
    // Published with them: OnUpdateError, OnUpdateRecord (events), and in
    // the descendants UpdateObject (TASASQLUpdateObject, none) and
    // UpdateMode. Public, not published: CachedUpdates (SetCachedUpdates,
    // default false), UpdatesPending, UpdateRecordTypes (default modified,
    // inserted and unmodified records).
    vcl::TUpdateStatus UpdateStatus() override;
    void SetCachedUpdates(bool value);
    // Writes the logged changes inside a transaction (the database's, or one
    // of its own when the database is not in one); a failure rolls back and
    // keeps the log.
    void ApplyUpdates() override;
    // Forgets the logged changes once they are written.
    void CommitUpdates() override;
    // Discards every logged change, or those of the current record.
    void CancelUpdates();
    void RevertRecord();
    bool UpdatesPending() const;
    vcl::TUpdateRecordTypes UpdateRecordTypes() const;
    void SetUpdateRecordTypes(vcl::TUpdateRecordTypes value);
    const TUpdateRecordEvent& OnUpdateRecord() const { return onUpdateRecord_; }
    void SetOnUpdateRecord(TUpdateRecordEvent value) { onUpdateRecord_ = std::move(value); }
    const TUpdateErrorEvent& OnUpdateError() const { return onUpdateError_; }
    void SetOnUpdateError(TUpdateErrorEvent value);
    TASASQLUpdateObject* UpdateObject() const { return updateObject_; }
    void SetUpdateObject(TASASQLUpdateObject* value);
    bool ConstraintsDisabled() const { return constraintDisableCount_ > 0; }
    void DisableConstraints();
    void EnableConstraints();
    bool ConstraintsStored() const;
    // The callback object while one is registered (cached updates with a
    // handler or an update object).
    TASABDECallBack* UpdateCallback() const { return updateCallback_.get(); }
#ifndef DORVANE_VCL4
    std::unique_ptr<vcl::EUpdateError> PSGetUpdateException(const std::exception& e,
                                                            vcl::EUpdateError* prev) override;
    bool PSIsSQLSupported() override { return true; }
    void PSReset() override;
    bool PSIsSQLBased() override;
    std::string PSGetQuoteChar() override { return "\""; }
    bool PSInTransaction() override;
    void PSStartTransaction() override;
    void PSEndTransaction(bool commit) override;
    int PSExecuteStatement(const std::string& sql, vcl::TParams* params,
                           vcl::TDataSet** resultSet = nullptr) override;
    bool PSUpdateRecord(vcl::TUpdateKind updateKind, vcl::TDataSet* delta) override;
#endif
    // ==== end of editing declarations ====

  protected:
    // ---- what a descendant supplies ----
    virtual TSQLAnywhere* Engine() = 0;
    virtual hDBICur CreateHandle() {
        return nullptr;
    }
    virtual void DestroyHandle();
    virtual void DestroyLookupCursor() {}
    virtual hDBICur GetLookupCursor(const std::string& /*keyFields*/, bool /*caseInsensitive*/) {
        return nullptr;
    }
    virtual void PrepareCursor() {}

    // Raises EASADatabaseError for a non-zero result of the dataset's engine.
    void Check(DBIResult result);
    // The engine used while the cursor is open (kept at open: Engine() may
    // look the database up by name).
    TSQLAnywhere* OpenEngine() {
        return openEngine_ != nullptr ? openEngine_ : Engine();
    }

    // ---- opening and closing ----
    void OpenCursor(bool infoQuery) override;
    void CloseCursor() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override {
        return handle_ != nullptr;
    }
    void InternalHandleException() override;
    void InternalInitFieldDefs() override;
    void AddFieldDesc(const std::vector<FLDDesc>& descs, int& descNo, int& fieldId,
                      const std::vector<bool>& required, vcl::TFieldDefs* defs);
    void GetObjectTypeNames(vcl::TFields* fields);
    virtual void InitBufferPointers(bool getProps);
    void Loaded() override;

    // ---- buffers ----
    char* AllocRecordBuffer() override;
    void FreeRecordBuffer(char*& buffer) override;
    void InternalInitRecord(char* buffer) override;
    void InitRecord(char* buffer) override;
    void ClearCalcFields(char* buffer) override;
    void ClearBlobCache(char* buffer);
    int GetRecordSize() override {
        return recordSize_;
    }

    // ---- records and navigation ----
    vcl::TGetResult GetRecord(char* buffer, vcl::TGetMode getMode, bool doCheck) override;
    // The buffer that field values are read from and written to in the
    // current state; null when there is none.
    char* GetActiveRecBuf();
    // The record as it was before the current edit (see InternalEdit).
    char* GetOldRecord();
    int GetRecordCount() override;
    int GetRecNo() override;
    bool GetCanModify() override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalRefresh() override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalInsert() override;
    void InternalPost() override;
    void InternalAddRecord(void* buffer, bool append) override;
    void InternalDelete() override;
    void CloseBlob(vcl::TField* field) override;
    std::string GetFieldFullName(vcl::TField* field) override;

    // ---- bookmarks ----
    void InternalGotoBookmark(void* bookmark) override;
    void InternalSetToRecord(char* buffer) override;
    vcl::TBookmarkFlag GetBookmarkFlag(char* buffer) override;
    void SetBookmarkFlag(char* buffer, vcl::TBookmarkFlag value) override;
    void GetBookmarkData(char* buffer, void* data) override;
    void SetBookmarkData(char* buffer, void* data) override;

    // ---- block reading ----
    void BlockReadNext() override;

    // ---- database binding ----
    TASADatabase* OpenDatabase();
    void CloseDatabase(TASADatabase* database);
    void SetupAutoRefresh();

    // ---- cached updates and constraints (their whole behaviour comes with editing) ----
    bool HasConstraints();

    // ==== keys, ranges, indexes, filters and locate (ASADataSetKeys.cpp,
    // ASADataSetFilters.cpp, ASALocate.cpp) ====
  public:
    bool Locate(const std::string& keyFields, const vcl::Variant& keyValues,
                vcl::TLocateOptions options) override;
    vcl::Variant Lookup(const std::string& keyFields, const vcl::Variant& keyValues,
                        const std::string& resultFields) override;
    bool FindRecord(bool restart, bool goForward) override;
    void SetFilterText(const std::string& value) override;
    void SetFilterOptions(vcl::TFilterOptions value) override;
    void SetFiltered(bool value) override;
    void SetOnFilterRecord(const vcl::TFilterRecordEvent& value) override;
    bool KeyExclusive();
    void SetKeyExclusive(bool value);
    int KeyFieldCount();
    void SetKeyFieldCount(int value);
    vcl::TField* GetIndexField(int index);
    void SetIndexField(int index, vcl::TField* value);
    int GetIndexFieldCount() const {
        return indexFieldCount_;
    }
    bool MapsToIndex(const std::vector<vcl::TField*>& fields, bool caseInsensitive) const;

  protected:
    // A key buffer: its flags, then a record image holding the key values.
    struct TKeyBuffer {
        bool Modified;
        bool Exclusive;
        int32_t FieldCount;
    };
    static constexpr size_t kKeyHeaderSize = 6;
    bool GetIsIndexField(vcl::TField* field) override;
    void GetIndexInfo();
    void SwitchToIndex(const std::string& indexName, const std::string& tagName);
    void AllocKeyBuffers();
    void FreeKeyBuffers();
    char* InitKeyBuffer(char* buffer);
    void CheckSetKeyMode();
    char* GetKeyBuffer(vcl::TKeyIndex keyIndex);
    TKeyBuffer KeyHeader(const char* buffer) const;
    void SetKeyHeader(char* buffer, const TKeyBuffer& header);
    static char* KeyData(char* buffer) {
        return buffer + kKeyHeaderSize;
    }
    char* CurrentKeyBuffer() const {
        return keyBuffer_;
    }
    void SetKeyBuffer(vcl::TKeyIndex keyIndex, bool clear);
    void PostKeyBuffer(bool commit);
    void SetKeyFields(vcl::TKeyIndex keyIndex, const std::vector<vcl::Variant>& values);
    bool SetCursorRange();
    bool ResetCursorRange();
    // A blank master field leaves the range empty (no detail rows).
    void SetLinkRanges(vcl::TList* masterFields);
    bool KeyBuffersEqual(vcl::TKeyIndex a, vcl::TKeyIndex b);
    // The key fields a buffer uses: its field count, or without one the
    // leading index fields that hold a value.
    int EnteredKeyFields(char* buffer);
    int KeySize() const {
        return keySize_;
    }
    bool ExpressionIndex() const {
        return expIndex_;
    }

    void ActivateFilters();
    void DeactivateFilters();
    hDBIFilter CreateExprFilter(const std::string& text, vcl::TFilterOptions options, uint16_t priority);
    hDBIFilter CreateFuncFilter(uint16_t priority);
    hDBIFilter CreateLookupFilter(const std::vector<vcl::TField*>& fields, const vcl::Variant& values,
                                  vcl::TLocateOptions options, uint16_t priority);
    void SetFilterHandle(hDBIFilter& filter, hDBIFilter value);
    void SetFilterData(const std::string& text, vcl::TFilterOptions options);
    // Called by the engine for each candidate row while OnFilterRecord is set.
    static int16_t RecordFilter(uintptr_t clientData, void* recBuf, int32_t recNo);
    // The filters that live with the cursor: made at open, gone at close.
    void OpenFilters();
    void CloseFilters();
    bool LocateRecord(const std::string& keyFields, const vcl::Variant& keyValues,
                      vcl::TLocateOptions options, bool syncCursor);
    char* FilterBuffer() const {
        return filterBuffer_;
    }
    void SetFilterBuffer(char* value) {
        filterBuffer_ = value;
    }

  private:
    std::vector<std::unique_ptr<char[]>> keyBuffers_;
    char* keyBuffer_ = nullptr;
    char* filterBuffer_ = nullptr;
    hDBIFilter exprFilter_ = nullptr;
    hDBIFilter funcFilter_ = nullptr;
    uint16_t indexFieldMap_[16] = {};
    int indexFieldCount_ = 0;
    int keySize_ = 0;
    bool expIndex_ = false;
    bool caseInsIndex_ = false;

  protected:
    // ==== end of keys, ranges, indexes, filters and locate ====

    bool CanModifyCursor() const {
        return canModify_;
    }
    void SetCacheBlobs(bool value) {
        cacheBlobs_ = value;
    }
    RECProps& RecordProps() {
        return recProps_;
    }
    hDBIStmt& StatementHandle() {
        return stmtHandle_;
    }
    // Binds the database; the dataset hears when that component goes away.
    void SetDatabase(TASADatabase* value);

    // ==== editing, cached updates and blobs (ASADataSetEditing.cpp,
    // ASACachedUpdates.cpp, ASABlobStream.cpp) ====
    friend class TASABlobStream;
    friend class TASABDECallBack;
    bool ForceUpdateCallback() const;
    bool UpdateCallbackRequired() const;
    void SetupCallBack(bool value);
    vcl::CBRType CachedUpdateCallBack(void* cbInfo);
    void AllocCachedUpdateBuffers(bool allocate);
    void CheckCachedUpdateMode() {}
    vcl::Variant GetStateFieldValue(vcl::TDataSetState state, vcl::TField* field) override;
    void SetStateFieldValue(vcl::TDataSetState state, vcl::TField* field, const vcl::Variant& value) override;
    // Navigation over the log while it holds changes (the cursor's rows with
    // the logged images, then the inserted records).
    bool CachedNavigation() const { return cachedUpdates_ && !inCachedFetch_ && !updateLog_.Empty(); }
    vcl::TGetResult CachedGetRecord(char* buffer, vcl::TGetMode getMode, bool doCheck);
    bool CachedGotoBookmark(void* bookmark);
    int CachedRecordCount(int engineCount);
    bool ApplyLogged(TCachedUpdate& entry, std::vector<int32_t>& deletedKeys);
    void EngineApply(TCachedUpdate& entry, std::vector<int32_t>& deletedKeys);
    void RefreshAfterLogChange();
    int32_t BufferKey(char* buffer) const;
    // The update status byte of a record buffer's record info.
    void SetBufferStatus(char* buffer, vcl::TUpdateStatus value) const {
        buffer[recInfoOffset_ + 4] = static_cast<char>(value);
    }
    // ==== end of editing declarations ====

  private:
    struct RecInfo {
        int32_t RecordNumber;
        vcl::TUpdateStatus UpdateStatus;
        vcl::TBookmarkFlag BookmarkFlag;
    };
    RecInfo* Info(char* buffer) const {
        return reinterpret_cast<RecInfo*>(buffer + recInfoOffset_);
    }
    char* BlockRecord() const {
        return blockBuffer_.get() + static_cast<size_t>(blockBufferPos_) * static_cast<size_t>(recordSize_);
    }
    bool CanBlockRead();
    void FillFirstBlock();
    void FreeBlockBuffer();

    hDBICur handle_ = nullptr;
    RECProps recProps_{};
    hDBIStmt stmtHandle_ = nullptr;
    bool canModify_ = false;
    bool cacheBlobs_ = true;
    bool cachedUpdates_ = false;
    bool constraintsActive_ = false;
    uint8_t recNoMode_ = 0;
    bool codePagesDiffer_ = false;
    bool serverCharSetUnknown_ = false;
    int recordSize_ = 0;
    int blobCacheOffset_ = 0;
    int recInfoOffset_ = 0;
    int bookmarkOffset_ = 0;
    int recBufSize_ = 0;
    int blockBufferSize_ = 0;
    int blockBufferPos_ = 0;
    int blockBufferCount_ = 0;
    int blockReadCount_ = 0;
    std::unique_ptr<char[]> blockBuffer_;
    bool autoRefresh_ = false;
    uint32_t dbFlags_ = 0;
    vcl::TUpdateMode updateMode_ = vcl::upWhereAll;
    TASADatabase* database_ = nullptr;
    // The database last bound: its removal closes the dataset and empties
    // DatabaseName even after the dataset let it go.
    TASADatabase* watched_ = nullptr;
    std::string databaseName_;
    TDorvaneAbout* about_ = nullptr;
    TSQLAnywhere* openEngine_ = nullptr;
    // The record as it was when the current edit began: the engine record
    // only (see InternalEdit).
    std::vector<char> oldRecord_;
    bool oldRecordValid_ = false;
    // ==== editing state (ASADataSetEditing.cpp, ASACachedUpdates.cpp) ====
    TCachedUpdateLog updateLog_;
    vcl::TUpdateRecordTypes updateRecordTypes_{vcl::rtModified, vcl::rtInserted, vcl::rtUnmodified};
    // Where the log's navigation stands: -1 on the cursor's rows, k on the
    // k-th inserted record, the number of inserted records past the end.
    int insertedPos_ = -1;
    bool inCachedFetch_ = false;
    bool inUpdateCallback_ = false;
    std::unique_ptr<vcl::DELAYUPDCbDesc> updateCallbackBuffer_;
    std::unique_ptr<TASABDECallBack> updateCallback_;
    std::exception_ptr updateFailure_;
    TCachedUpdate* applyingEntry_ = nullptr;
    std::vector<int32_t>* applyingDeleted_ = nullptr;
    TASASQLUpdateObject* updateObject_ = nullptr;
    TUpdateRecordEvent onUpdateRecord_;
    TUpdateErrorEvent onUpdateError_;
    int constraintDisableCount_ = 0;
    // ==== end of editing state ====
};

}  // namespace dorvane
