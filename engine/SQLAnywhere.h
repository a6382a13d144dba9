// TSQLAnywhere, the engine facade: the one entry point of the engine for the
// component layer. Every operation takes and returns handles (addresses of
// engine objects) and returns a 16-bit DBIResult. Guarded operations catch
// the engine's EASAException at this boundary, remember the native error and
// message of the last failure, and return its result code; any other
// exception passes through to the caller unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "Container.h"
#include "EngineBDE.h"
#include "EngineErrors.h"
#include "vcl/Classes.h"

namespace dorvane {

class TNativeConnect;
class TNativeDataSet;

class TSQLAnywhere : public TBaseObject {
  public:
    TSQLAnywhere();

    // ---- handles ----
    hDBICur GetCursor() const { return cursor_; }
    void SetCursor(hDBICur value);  // null raises DBIERR_INVALIDHNDL
    hDBIDb GetDatabase() const { return database_; }
    void SetDatabase(hDBIDb value);
    hDBIStmt GetStatement() const { return statement_; }
    void SetStatement(hDBIStmt value);

    // ---- last error ----
    int32_t LastNativeError() const { return lastNativeError_; }
    const std::string& LastNativeMessage() const { return lastNativeMessage_; }
    // The result code returned for the failure last recorded (0 before any),
    // and whether a caller has reported that failure already: a result the
    // record does not belong to is not described by it.
    DBIResult LastErrorResult() const { return lastErrorResult_; }
    bool LastErrorReported() const { return lastErrorReported_; }
    void SetLastErrorReported() { lastErrorReported_ = true; }
    // Turns the exception being handled into a result code (see the class
    // comment); call it from inside a catch block. Not an engine exception:
    // raised again.
    DBIResult CheckError();
    DBIResult CheckError(const EASAException& e);

    // ---- databases ----
    DBIResult OpenDatabase(DBIOpenMode openMode, DBIShareMode shareMode, const vcl::TStrings* params,
                           hDBIDb& hDb);
    DBIResult CloseDatabase(hDBIDb& hDb);
    // Asks the server to stop the statement running on the database's
    // connection; callable from another thread while this facade waits in that
    // statement, which then fails with "statement interrupted" (-299). Touches
    // none of the facade's error state. DBIERR_NONE when the request was sent,
    // DBIERR_INVALIDHNDL for no database, DBIERR_NOTSUPPORTED when it could not be.
    DBIResult CancelRequest(hDBIDb hDb);

    // ---- tables and catalog lists ----
    DBIResult OpenTable(hDBIDb hDb, const char* tableName, const char* driverType, const char* indexName,
                        const char* indexTagName, uint16_t indexId, DBIOpenMode openMode,
                        DBIShareMode shareMode, vcl::XLTMode translateMode, bool uniDirectional,
                        void* optParams, hDBICur& hCursor);
    DBIResult OpenTableList(hDBIDb hDb, bool extended, bool system, const char* wild, hDBICur& hCursor);
    DBIResult OpenSPList(hDBIDb hDb, bool extended, bool system, const char* wild, hDBICur& hCursor);
    DBIResult OpenSPParamList(hDBIDb hDb, const char* procName, bool physicalTypes, uint16_t overload,
                              hDBICur& hCursor);
    DBIResult OpenFieldList(hDBIDb hDb, const char* tableName, const char* driverType, bool physicalTypes,
                            hDBICur& hCursor);
    DBIResult OpenIndexList(hDBIDb hDb, const char* tableName, const char* driverType, hDBICur& hCursor);
    DBIResult AddIndex(hDBIDb hDb, hDBICur hCursor, const char* tableName, const char* driverType,
                       IDXDesc& idxDesc, const char* keyViolName);
    DBIResult DeleteIndex(hDBIDb hDb, hDBICur hCursor, const char* tableName, const char* driverType,
                          const char* indexName, const char* indexTagName, uint16_t indexId);

    // ---- transactions ----
    DBIResult BeginTran(hDBIDb hDb, eXILType isolationLevel, hDBIXact& hXact);
    DBIResult EndTran(hDBIDb hDb, hDBIXact hXact, eXEnd endKind);
    DBIResult GetTranInfo(hDBIDb hDb, hDBIXact hXact, XInfo* info);

    // ---- statements ----
    DBIResult QExecDirect(hDBIDb hDb, DBIQryLang language, const char* query, hDBICur* hCursor);
    DBIResult QAlloc(hDBIDb hDb, DBIQryLang language, hDBIStmt& hStmt);
    DBIResult QPrepare(hDBIStmt hStmt, const char* query);
    DBIResult QPrepareExt(hDBIDb hDb, DBIQryLang language, const char* query, uint16_t flags,
                          hDBIStmt& hStmt);
    DBIResult QPrepareProc(hDBIDb hDb, const char* procName, uint16_t paramCount,
                           const SPParamDesc* paramDescs, void* recordBuffer, hDBIStmt& hStmt);
    // Without phCursor the statement runs (no result); with it the statement
    // opens as a cursor and is itself the cursor handle.
    DBIResult QExec(hDBIStmt hStmt, hDBICur* phCursor);
    // Clears the handle and releases the statement, unless it is open as a
    // cursor: then CloseCursor releases it.
    DBIResult QFree(hDBIStmt& hStmt);

    // ---- cursors ----
    DBIResult CloseCursor(hDBICur hCursor);
    DBIResult GetCursorProps(hDBICur hCursor, CURProps& props);
    DBIResult GetFieldDescs(hDBICur hCursor, FLDDesc* descs);
    DBIResult GetRecord(hDBICur hCursor, DBILockType lock, void* record, RECProps* props);
    DBIResult GetNextRecord(hDBICur hCursor, DBILockType lock, void* record, RECProps* props);
    DBIResult GetPriorRecord(hDBICur hCursor, DBILockType lock, void* record, RECProps* props);
    DBIResult GetBookMark(hDBICur hCursor, void* bookmark);
    DBIResult SetToBookMark(hDBICur hCursor, const void* bookmark);
    DBIResult CompareBookMarks(hDBICur hCursor, const void* bookmark1, const void* bookmark2,
                               int32_t& result);
    DBIResult ForceReread(hDBICur hCursor);
    DBIResult ForceRecordReread(hDBICur hCursor, void* record);
    DBIResult RelRecordLock(hDBICur hCursor, bool all);
    DBIResult SettoSeqNo(hDBICur hCursor, int32_t seqNo);
    DBIResult ReadBlock(hDBICur hCursor, int32_t& count, void* buffer);
    DBIResult GetField(hDBICur hCursor, uint16_t fieldNumber, void* record, void* dest, int32_t& isBlank);
    DBIResult PutField(hDBICur hCursor, uint16_t fieldNumber, void* record, const void* source);
    DBIResult VerifyField(hDBICur hCursor, uint16_t fieldNumber, const void* source, int32_t& isBlank);
    DBIResult InitRecord(hDBICur hCursor, void* record);
    DBIResult SetToKey(hDBICur hCursor, vcl::DBISearchCond searchCond, bool directly, uint16_t fieldCount,
                       uint16_t partialLength, void* keyBuffer);
    DBIResult SetEngProp(hDBIObj hObject, int32_t property, int32_t value);

    // ---- record modification, parameters, long values ----
    DBIResult InsertRecord(hDBICur hCursor, DBILockType lock, void* record);
    DBIResult AppendRecord(hDBICur hCursor, void* record);
    DBIResult ModifyRecord(hDBICur hCursor, void* record, bool freeLock);
    DBIResult DeleteRecord(hDBICur hCursor, void* record);
    // Empties the cursor's table, or without a cursor the table named.
    DBIResult EmptyTable(hDBIDb hDb, hDBICur hCursor, const char* tableName, const char* driverType);
    DBIResult QSetParams(hDBIStmt hStmt, uint16_t fieldCount, const FLDDesc* fieldDescs, void* record);
    DBIResult QSetProcParams(hDBIStmt hStmt, uint16_t paramCount, const SPParamDesc* paramDescs,
                             void* record);
    DBIResult OpenBlob(hDBICur hCursor, void* record, uint16_t fieldNumber, DBIOpenMode openMode);
    DBIResult GetBlobSize(hDBICur hCursor, void* record, uint16_t fieldNumber, int32_t& size);
    DBIResult GetBlob(hDBICur hCursor, void* record, uint16_t fieldNumber, int32_t offset, int32_t length,
                      void* dest, int32_t& read);
    DBIResult PutBlob(hDBICur hCursor, void* record, uint16_t fieldNumber, int32_t offset, int32_t length,
                      const void* source);
    DBIResult TruncateBlob(hDBICur hCursor, void* record, uint16_t fieldNumber, int32_t length);
    DBIResult FreeBlob(hDBICur hCursor, void* record, uint16_t fieldNumber);

    // ---- indexes, keys, ranges and record count ----
    DBIResult GetRecordCount(hDBICur hCursor, int32_t& count);
    DBIResult SwitchToIndex(hDBICur hCursor, const char* indexName, const char* tagName, uint16_t indexId,
                            bool currentRecord);
    DBIResult GetIndexDesc(hDBICur hCursor, uint16_t indexSeqNo, IDXDesc& desc);
    DBIResult GetIndexDescs(hDBICur hCursor, IDXDesc* descs);
    DBIResult ExtractKey(hDBICur hCursor, void* record, void* keyBuf);
    // Bounds are key buffers when KeyItself, else record images.
    DBIResult SetRange(hDBICur hCursor, bool keyItself, uint16_t fields1, uint16_t len1, const void* key1,
                       bool incl1, uint16_t fields2, uint16_t len2, const void* key2, bool incl2);
    DBIResult ResetRange(hDBICur hCursor);
    // The table's lock for the transaction in progress (refused outside one).
    DBIResult LockTable(hDBICur hCursor, bool exclusive);

    // ---- unguarded: engine exceptions leave the facade ----
    // A database handle answers the connection's properties, any other the
    // cursor's or statement's (SetEngProp dispatches the same way).
    DBIResult GetEngProp(hDBIObj hObject, int32_t property, void* value, uint16_t maxLength,
                         uint16_t& length);
    DBIResult SetToBegin(hDBICur hCursor);
    DBIResult SetToEnd(hDBICur hCursor);

    // Filters of a cursor: a CANExpr tree or a row function (with its
    // pointer-sized client data), inactive until activated.
    DBIResult AddFilter(hDBICur hCursor, uintptr_t clientData, uint16_t priority, bool canAbort,
                        const vcl::CANExpr* expr, vcl::pfGENFilter function, hDBIFilter& hFilter);
    DBIResult DropFilter(hDBICur hCursor, hDBIFilter hFilter);
    DBIResult ActivateFilter(hDBICur hCursor, hDBIFilter hFilter);
    DBIResult DeactivateFilter(hDBICur hCursor, hDBIFilter hFilter);
    std::string ShowPlan(const std::string& sqlText);
    DBIResult GetErrorEntry(uint16_t entryNumber, int32_t& nativeError, char* message);
    // Fills text (a DBIMSG of DBIMAXMSGLEN + 1 bytes, or null) with the
    // error message table's text of errorCode, "" for a code it has no row
    // for, and returns errorCode.
    DBIResult GetErrorString(DBIResult errorCode, char* text);

    // ---- character conversion (the application's and the connection's
    // character sets are the same here) ----
    DBIResult AnsiToNative(void* locale, char* nativeText, const char* ansiText, uint32_t length,
                           bool& dataLoss);
    DBIResult NativeToAnsi(void* locale, char* ansiText, const char* nativeText, uint32_t length,
                           bool& dataLoss);

  private:
    template <class F>
    DBIResult Guard(F&& body);
    TNativeConnect* Connect(hDBIDb hDb);
    static TNativeDataSet* Cursor(hDBIObj handle);

    hDBICur cursor_ = nullptr;
    hDBIDb database_ = nullptr;
    int32_t lastNativeError_ = 0;
    std::string lastNativeMessage_;
    DBIResult lastErrorResult_ = 0;
    bool lastErrorReported_ = false;
    hDBIStmt statement_ = nullptr;
};

}  // namespace dorvane
