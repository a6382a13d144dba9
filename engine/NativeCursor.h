// TNativeDataSet, the engine's cursor: the object behind every cursor and
// statement handle. It prepares a statement, describes its result into the
// result descriptor, declares and opens a named server cursor, and moves by
// absolute or relative fetches, copying each row into the caller's work
// record (layout in RecordLayout.h). Its position is a record number counted
// from the start or from the end of the result, never a server bookmark; a
// re-read of the current row is one absolute fetch of that number.
//
// Catalog cursors derive from it and take over the virtual operations, which
// are declared in this order: GetBufferSize, GetWorkBufferSize,
// InternalFirstRecord, GetNextRecord, SetToBegin, AddIndex, DeleteIndex,
// OpenTable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ASAField.h"
#include "ASAFilter.h"
#include "ASATYPES.h"
#include "BlobStreams.h"
#include "ClientLibrary.h"
#include "Container.h"
#include "EngineBDE.h"
#include "NativeDescriptors.h"
#include "RecordNumber.h"
#include "SqldaHandle.h"
#include "vcl/Classes.h"

namespace dorvane {

class TNativeConnect;
struct TParamState;

enum TRecordState { tsNoPos, tsPos, tsFirst, tsLast, tsEmpty, tsClosed };
enum TDir { tdUndefined, tdNext, tdPrev };

// Fetch types of InternalFetchRecord.
constexpr int FetchAbsolute = 1;
constexpr int FetchRelative = 2;

// Longest table or index name a cursor keeps, and the longest cursor name.
constexpr size_t kTableNameCapacity = 260;
constexpr size_t kCursorNameCapacity = 29;

// One result variable retyped while the descriptor is filled.
struct TSQLFixer {
    uint16_t Index;
    uint16_t NativeType;
};

class TNativeDataSet : public vcl::TObject {
  public:
    TNativeDataSet(TNativeConnect* connection, TContainer* container, const char* tableName,
                   const char* indexName, uint16_t indexId, DBIOpenMode openMode, DBIShareMode shareMode);
    ~TNativeDataSet() override;
    TNativeDataSet(const TNativeDataSet&) = delete;
    TNativeDataSet& operator=(const TNativeDataSet&) = delete;

    // ---- virtual operations, in slot order ----
    virtual uint16_t GetBufferSize();
    virtual uint16_t GetWorkBufferSize();
    virtual void InternalFirstRecord();
    virtual void GetNextRecord(DBILockType lock, void* record, RECProps* props);
    virtual void SetToBegin();
    virtual void AddIndex(IDXDesc& idxDesc, const char* keyViolName);
    virtual void DeleteIndex(const char* indexName, const char* indexTagName, uint16_t indexId);
    virtual void OpenTable();

    // ---- statement and descriptors ----
    void PrepareStatement();
    void Describe(int option);
    void Execute();
    void InternalPrepare(int16_t& stmt, const std::string& sql, SQLDA* desc1, SQLDA* desc2, uint16_t option);
    void InternalDescribe(int16_t& stmt, SQLDA* sqlda, int option);
    void InternalExecuteImmediate(const std::string& sql);
    void InternalExecuteinto(int16_t& stmt, SQLDA* in, SQLDA* out);
    void InternalGetData(const std::string& cursorName, uint16_t column, int32_t offset, SQLDA* sqlda);
    void AllocSqlda(uint16_t count);
    void AllocDefaultSqlda() { AllocSqlda(20); }
    bool ReAdjustSqldaSize();
    void FillSQLDA();
    void AdjustSQLDA();
    void FreeSqlda();
    void FreeParamSQLDA();
    uint16_t GetNativeFieldCount() const;
    SQLVAR* GetFieldInfo(int index) const;
    SQLVAR* GetParamInfo(int index) const;
    std::string GetTableName() const { return tableName_; }
    void SetTableName(const char* name);
    bool GetAutoCommit() const;
    void InternalCommit();

    // ---- cursor ----
    void CloseTable() { RecordState = tsClosed; }
    void InternalOpenCursor();
    void InternalCloseCursor();
    void ReOpenCursor();

    // ---- fetch and position ----
    void InternalFetchRecord(int fetchType, int32_t offset);
    void InternalLastRecord();
    void InternalNextRecord();
    void InternalPrevRecord();
    void GetPriorRecord(DBILockType lock, void* record, RECProps* props);
    void GetRecord(DBILockType lock, void* record, RECProps* props);
    void GetWorkRecord(DBILockType lock, void* record);
    void SetToEnd() { RecordState = tsLast; }
    int32_t GetRecordNumber() const { return RecordNumber.Raw(); }
    void SetRecordNumber(int32_t number);
    void SettoSeqNo(int32_t number);
    void ReadBlock(int32_t& count, void* buffer);
    // Shows the committed rows of now (CursorReread.cpp): the statement's
    // cursor opens afresh and comes back to the row it was on.
    void ForceReread();
    void ForceRecordReread(void* record);
    void LockRecord(DBILockType lock) { RecordLocked = lock != dbiNOLOCK; }
    void RelRecordLock(bool /*all*/) { RecordLocked = false; }
    void SetBufferPtr(void* p) { CurrentBuffer = static_cast<uint8_t*>(p); }
    void SetInternalBuffer(void* p) { CurrentBuffer = static_cast<uint8_t*>(p); }
    void SetCurrentBuffer(void* p) { CurrentBuffer = static_cast<uint8_t*>(p); }
    uint8_t* GetCurrentBuffer() const { return CurrentBuffer; }
    static void CheckParam(bool condition, DBIResult code) {
        if (condition) {
            RaiseParam(code);
        }
    }
    [[noreturn]] static void RaiseParam(DBIResult code);

    // ---- properties ----
    void GetProp(int32_t prop, void* value, uint16_t maxLen, uint16_t& len);
    void SetProp(int32_t prop, int32_t value);
    void GetCursorProps(CURProps& props);

    // ---- record layout and fields ----
    uint16_t GetRecordSize();
    uint16_t GetBookMarkSize() const { return 4; }
    uint16_t FieldOffset(int fieldNo) const;
    void InitFieldDescs();
    void GetNativeDesc(int fieldNo, FLDDesc* desc, uint16_t& nativeType, uint16_t& nativeSize);
    void GetFieldDescs(FLDDesc* descs);
    void InternalReadBuffer();
    void InitRecord(void* record);
    void GetField(uint16_t fieldNo, void* record, void* dest, int32_t& isBlank);
    void VerifyField(uint16_t fieldNo, void* record, int32_t& isBlank) {
        GetField(fieldNo, record, nullptr, isBlank);
    }
    void PutField(uint16_t fieldNo, void* record, const void* src);
    void NativeToLogical(TASAField* field, void* record, void* dest, int32_t& isBlank);
    void LogicalToNative(TASAField* field, void* record, const void* src);
    void GetBookMark(void* bookmark);
    void SetToBookmark(const void* bookmark);
    void CompareBookMarks(const void* bookmark1, const void* bookmark2, int32_t& result);
    // Makes field Index (the next one) from the result descriptor; used by
    // TASAFields::GetField.
    TASAField* MakeField(int index);

    // ---- indexes, keys, ranges and record count (CursorIndexes.cpp) ----
    // Number of the table's indexes, asked of the catalog on first use.
    uint16_t GetIndexCount();
    const IDXDesc* GetIndexInfo(int index);
    void GetIndexDesc(uint16_t indexSeqNo, IDXDesc& desc);
    void GetIndexDescs(IDXDesc* descs);
    void ClearIndexInfo();
    void SwitchToIndex(const char* indexName, const char* tagName, uint16_t indexId, bool currentRecord);
    void SetKeyNumber(uint16_t keyNo);
    // Bytes that one key field takes in a key buffer: its flag byte and its
    // value as the record holds it.
    static uint16_t KeySlotSize(const TASAField* field) {
        return static_cast<uint16_t>(1u + field->DataSize());
    }
    void ExtractKey(void* record, void* keyBuf);
    void SetRange(bool keyItself, uint16_t fields1, uint16_t len1, const void* key1, bool incl1,
                  uint16_t fields2, uint16_t len2, const void* key2, bool incl2);
    void ResetRange();
    void GetRecordCount(int32_t& count);
    // Puts the cursor on the crack before the first row at or after the key
    // (after it for keySEARCHGT) in the current index's order, within the
    // range; past the last row raises the end of table (CursorKeySearch.cpp).
    void SetToKey(vcl::DBISearchCond searchCond, bool directly, uint16_t fieldCount, const void* keyBuffer);
    // The first column of the first row of a query of the engine's own.
    std::string ScalarText(const std::string& query);
    // Whether the snapshot row at Position comes before the key (its first
    // KeyFields key fields compared by the server with Op).
    bool RowBeforeKey(int32_t position, size_t keyFields, const std::string& op, const std::string& keyRow);
    // The first snapshot position (1 .. RowCount + 1) not before the key,
    // found from the guess outwards.
    int32_t FirstPositionNotBefore(int32_t guess, size_t keyFields, const std::string& op,
                                   const std::string& keyRow);
    // Reads the table's indexes again (after one was added or dropped),
    // keeping the current order.
    void RefreshIndexes();
    // Takes the server's lock on the table for the application's
    // transaction (share: others cannot write; exclusive: nor read).
    void LockTable(bool exclusive);

    // ---- filters ----
    void AddFilter(uintptr_t clientData, uint16_t priority, bool canAbort, const vcl::CANExpr* expr,
                   vcl::pfGENFilter function, hDBIFilter& filter) {
        filter = Filters.AddFilter(clientData, priority, canAbort, expr, function);
    }
    void DropFilter(hDBIFilter filter) { Filters.DropFilter(filter); }
    void ActivateFilter(hDBIFilter filter) { Filters.ActivateFilter(filter); }
    void DeactivateFilter(hDBIFilter filter) { Filters.DeactivateFilter(filter); }
    // Moves on in LastDirection until the record in Record passes the active
    // filters; running out of rows raises the end (or beginning) of table.
    void CheckFilter(void* record);
    // Record, or the filters' scratch record when a move without one must
    // still be filtered.
    void* RecordForFilters(void* record);
    // The end of every move: skip to a row that passes the filters, then the
    // locking re-read and the record properties.
    void FinishMove(DBILockType lock, void* record, RECProps* props);
    // The absolute row number of the position, also for positions counted
    // from the end.
    int32_t PhysicalRecordNumber() const { return RecordNumber.Physical(RowCount); }

    // ---- record modification (RecordModification.cpp) ----
    void InsertRecord(DBILockType lock, void* record);
    void AppendRecord(void* record) { InsertRecord(dbiNOLOCK, record); }
    void ModifyRecord(void* record, bool freeLock);
    void UpdateRecord();
    void DeleteRecord(void* record);
    void InternalWriteBuffer();
    void SaveDatas();
    void RestoreDatas();
    void EmptyTable();
    // Puts the value held by a blob slot's stream into the connection
    // variable "Huge_Data" + Letter; false when the slot holds no stream.
    bool WriteHugeData(char letter, const uint8_t* slotData, uint16_t nativeType);

    // ---- statement parameters (StatementParams.cpp) ----
    void QSetParams(uint16_t count, const FLDDesc* descs, const void* record);
    void QSetProcParams(uint16_t count, const SPParamDesc* descs, void* record);
    void PrepareParameters(uint16_t count, const FLDDesc* descs);
    void PrepareSPParameters(uint16_t count, const SPParamDesc* descs);
    void AllocParamSqlda(uint16_t count);
    void FillParamSQLDA();
    // The descriptor that receives output, input/output and result values
    // of a procedure call; null when the call has none.
    SQLDA* OutputSqlda() const;
    // Writes the values the last execution returned into the caller's
    // parameter record.
    void StoreOutputParams();

    // ---- blob access (BlobAccess.cpp) ----
    void OpenBlob(void* record, uint16_t fieldNo, DBIOpenMode openMode);
    void GetBlobSize(void* record, uint16_t fieldNo, int32_t& size);
    void GetBlob(void* record, uint16_t fieldNo, int32_t offset, int32_t len, void* dest, int32_t& read);
    void PutBlob(void* record, uint16_t fieldNo, int32_t offset, int32_t len, const void* src);
    void TruncateBlob(void* record, uint16_t fieldNo, int32_t len);
    void FreeBlob(void* record, uint16_t fieldNo);

    // ---- statements handed out as cursors ----
    bool IsStatement() const { return isStatement_; }
    // Marks the cursor as a statement made for a component (QueryAlloc,
    // QPrepareProc); such statements are listed process-wide while they live.
    void SetIsStatement(bool value);
    // Whether Handle is a statement that still lives. Looks the handle up,
    // never follows it, so a handle whose statement died with its
    // connection is answered safely.
    static bool IsLiveStatement(const void* handle);
    bool OpenAsCursor() const { return openAsCursor_; }
    void SetOpenAsCursor(bool value) { openAsCursor_ = value; }
    bool Released() const { return released_; }
    void SetReleased(bool value) { released_ = value; }

    TNativeConnect* Connection() const { return connection_; }
    const std::string& CursorName() const { return CursorName_; }
    SQLCA* GetSqlca() const { return sqlca_; }
    void SetSQLText(const std::string& text) { SQLText = text; }

    // ---- state that the connection and the statement helpers read ----
    TRecordState GetRecordState() const { return RecordState; }
    TASAFields& GetFields() { return Fields; }
    const TASAFields& GetFields() const { return Fields; }
    // The three parts of the statement text PrepareStatement builds: the
    // select, the range conditions and the order.
    const vcl::TStringList& SelectLines() const { return *SelectList; }
    const vcl::TStringList& RangeLines() const { return *RangeList; }
    const vcl::TStringList& OrderLines() const { return *OrderList; }
    void AddOrderLine(const std::string& line) { OrderList->Add(line); }

  protected:
    // Selects the cursor's connection, then runs the library call.
    void SetConnect();
    // The connection's result check.
    void CheckResult();

    // ---- what the catalog cursors set up before they open ----
    // A read-only list whose columns all arrive as text.
    void SetReadOnlyTextResults() {
        CursorFlag = true;
        OpenMode = dbiREADONLY;
        StringResults = true;
    }
    void SetStringResults(bool value) { StringResults = value; }
    // The cursor has no indexes to ask the catalog for.
    void SetNoIndexes() { IndexCountCache = 0; }
    void SetRecordState(TRecordState state) { RecordState = state; }

  private:
    // Tests read and set the state through it (tests/engine).
    friend class TNativeDataSetProbe;

    // Drops the parameter descriptor of a setting that failed part way: no
    // value of an earlier execution is left behind, so an open or execution
    // that follows anyway fails for want of values.
    void DropParamSetting() noexcept;
    void BuildColumnSizes();
    // Declares and opens the server cursor of the prepared statement and
    // takes its row count; with describe, the result is described again.
    void OpenServerCursor(bool describe);
    // The fields that tell one row from another: the table's primary key
    // when known (primaryKey set), else every field but the long ones.
    std::vector<uint16_t> RowKeyFields(bool& primaryKey);
    // The key of the row in record: per field a null mark and the logical
    // value.
    std::vector<uint8_t> RowKey(void* record, const std::vector<uint16_t>& fields);
    // The absolute number of a row with that key in the cursor's result,
    // searched outward from near at most reach rows (in rings of a block),
    // or 0 when none has it.
    int32_t FindRowByKey(const std::vector<uint8_t>& key, const std::vector<uint16_t>& fields, int32_t near,
                         int32_t reach);

    // ---- state ----
    TContainer* OwnerContainer;
    bool UniDirectional = true;
    int32_t RecordSizeCache = -1;
    uint8_t* CurrentBuffer = nullptr;
    TRecordState RecordState = tsClosed;
    TDir LastDirection = tdUndefined;
    DBIOpenMode OpenMode;
    DBIShareMode ShareMode;
    IDXDesc CurrentIndex{};
    TASAFields Fields;
    TASAFilterList Filters{&Fields};  // after Fields, which it reads
    bool ForceRereadPending = false;
    std::string IndexName;
    int32_t BookmarkOffset = 0;
    bool RecordLocked = false;
    bool DescribeOnOpen = false;
    bool RangeActive = false;
    bool RecNoAdjusted = false;
    std::unique_ptr<TContainer> SavedDataPointers;
    bool HasLongColumns = false;
    bool CursorOpen = false;
    bool StatementPrepared = false;
    bool CatalogQuery = false;
    int16_t StatementNumber = 0;
    int32_t RowCount = 0;
    bool RowCountEstimated = false;
    TRecordNumber RecordNumber;
    uint16_t FetchWord;
    uint16_t OpenWord;
    uint16_t KeyNumber = kNoIndex;
    uint16_t IndexNumber = kNoIndex;
    bool Reopening = false;
    TSqldaHandle ParamSqlda;
    TSqldaHandle ResultSqlda;
    uint16_t IndexCountCache = kIndexCountUnknown;
    std::vector<IDXDesc> IndexDescs;
    // Set while descriptors are listed or searched: index 0 is then the
    // first descriptor, not the current index.
    bool ListingIndexes = false;
    bool FetchForUpdate = false;
    bool CursorFlag;
    bool StringResults = false;
    std::unique_ptr<vcl::TStringList> SelectList;
    std::unique_ptr<vcl::TStringList> RangeList;
    std::unique_ptr<vcl::TStringList> OrderList;
    std::string SQLText;
    // Streams of long values written into this cursor's records; a blob
    // slot holds the number of its stream here.
    TBlobStreamTable BlobStreams;
    // Parameter values that live outside the descriptor's own buffers and
    // the output side of procedure calls (StatementParams.h).
    std::unique_ptr<TParamState> ParamState;

    TNativeConnect* connection_;
    std::string connName_;
    SQLCA* sqlca_;
    std::string tableName_;
    std::string CursorName_;
    // Data size of each column in the record, from the retyped descriptor.
    std::vector<uint16_t> columnSizes_;
    bool isStatement_ = false;
    bool openAsCursor_ = false;
    bool released_ = false;
};

}  // namespace dorvane
