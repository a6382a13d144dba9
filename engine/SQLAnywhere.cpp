// The engine facade (see SQLAnywhere.h).
#include "SQLAnywhere.h"

#include <cstring>
#include <memory>

#include "NativeConnect.h"
#include "NativeCursor.h"
#include "resources/ErrorMessages.h"
#include "vcl/SysUtils.h"

namespace dorvane {

// Turns calls on opaque handles into calls on connection and cursor objects, and the engine's
// exceptions into result codes. A database handle is cast to TNativeConnect, a cursor or statement
// handle to TNativeDataSet, and most operations run inside Guard, which passes an EASAException to
// CheckError to be recorded and returned as a code. The object also remembers a database, a cursor
// and a statement; ShowPlan depends on the remembered database, so the order of earlier calls
// matters there. A statement opened as a cursor is one object behind two handles, and QFree and
// CloseCursor settle between them which one deletes it.
TSQLAnywhere::TSQLAnywhere() : TBaseObject(nullptr, nullptr) {}

// Runs the body at once and returns DBIERR_NONE when it ends normally. Just EASAException becomes
// a code; an exception of another class, such as the EInvalidPointer that Cursor throws, passes
// through to the caller. Output parameters the body has set before it throws keep their new
// values.
template <class F>
DBIResult TSQLAnywhere::Guard(F&& body) {
    try {
        body();
        return DBIERR_NONE;
    } catch (const EASAException& e) {
        return CheckError(e);
    }
}

// Rethrows the exception being handled to learn its class, so it may be called only from within a
// catch handler; with no exception active, the bare throw ends the program. An exception that is
// not an EASAException goes on to the caller.
DBIResult TSQLAnywhere::CheckError() {
    try {
        throw;
    } catch (const EASAException& e) {
        return CheckError(e);
    }
}

// Records the error for later queries and returns its code. An exception that carries DBIERR_NONE
// counts as success and leaves the error recorded earlier as it was.
DBIResult TSQLAnywhere::CheckError(const EASAException& e) {
    if (e.ErrorCode() == DBIERR_NONE) {
        return DBIERR_NONE;
    }
    // The client library's code is preferred. When it is 0 the engine's own code takes its place:
    // native -100 is stored as -100, while native 0 with engine code E is stored as E.
    lastNativeError_ = e.NativeError() != 0 ? e.NativeError() : e.ErrorCode();
    lastNativeMessage_ = e.GetNativeErrorMsg();
    lastErrorResult_ = e.ErrorCode();
    // Each newly recorded error starts out unreported, even if the one it replaces had been
    // reported.
    lastErrorReported_ = false;
    return e.ErrorCode();
}

// A null handle where the operation has no check reaches no engine object:
// it fails as an invalid pointer would, with an exception of another class.
TNativeDataSet* TSQLAnywhere::Cursor(hDBIObj handle) {
    if (handle == nullptr) {
        throw vcl::EInvalidPointer("Invalid pointer operation: null engine handle");
    }
    // The cast checks nothing at run time, so the handle must have been made from a
    // TNativeDataSet. Statements and cursors share that class, which is why both kinds of handle
    // come through here.
    return static_cast<TNativeDataSet*>(handle);
}

// Remembers the database as a side effect, so an operation that names a database through here also
// decides which one ShowPlan uses next. A null handle throws DBIERR_INVALIDHNDL in SetDatabase,
// before the cast.
TNativeConnect* TSQLAnywhere::Connect(hDBIDb hDb) {
    SetDatabase(hDb);
    return static_cast<TNativeConnect*>(hDb);
}

// Throws on null before assigning, so a rejected handle leaves the cursor remembered earlier in
// place. SetDatabase and SetStatement keep the same rule.
void TSQLAnywhere::SetCursor(hDBICur value) {
    if (value == nullptr) {
        throw EASAException(DBIERR_INVALIDHNDL);
    }
    cursor_ = value;
}

void TSQLAnywhere::SetDatabase(hDBIDb value) {
    if (value == nullptr) {
        throw EASAException(DBIERR_INVALIDHNDL);
    }
    database_ = value;
}

void TSQLAnywhere::SetStatement(hDBIStmt value) {
    if (value == nullptr) {
        throw EASAException(DBIERR_INVALIDHNDL);
    }
    statement_ = value;
}

// ---- databases ----------------------------------------------------------------

DBIResult TSQLAnywhere::OpenDatabase(DBIOpenMode openMode, DBIShareMode shareMode,
                                     const vcl::TStrings* params, hDBIDb& hDb) {
    return Guard([&] {
        // A connection that fails to connect is freed before the error leaves.
        auto connection = std::make_unique<TNativeConnect>(openMode, shareMode);
        connection->ProcessDBParams(params);
        connection->InternalConnect();
        // Ownership passes to the caller's handle only once the connection stands; after a failure
        // hDb and the remembered database still hold their former values.
        hDb = connection.release();
        database_ = hDb;
    });
}

DBIResult TSQLAnywhere::CloseDatabase(hDBIDb& hDb) {
    return Guard([&] {
        // Connect rejects a null handle and makes this database the remembered one, so clearing
        // database_ below applies to the connection being closed. With A and B open and B used
        // last, closing A still leaves no remembered database, and ShowPlan fails until another
        // call names B.
        TNativeConnect* connection = Connect(hDb);
        // Both copies of the pointer are cleared before the delete, so neither refers to the
        // object while its destructor runs or afterwards.
        hDb = nullptr;
        database_ = nullptr;
        delete connection;
    });
}

// ---- tables and catalog lists -------------------------------------------------

DBIResult TSQLAnywhere::OpenTable(hDBIDb hDb, const char* tableName, const char* /*driverType*/,
                                  const char* indexName, const char* /*indexTagName*/, uint16_t indexId,
                                  DBIOpenMode openMode, DBIShareMode shareMode,
                                  vcl::XLTMode /*translateMode*/, bool /*uniDirectional*/,
                                  void* /*optParams*/, hDBICur& hCursor) {
    return Guard(
        [&] { Connect(hDb)->OpenTable(tableName, indexName, indexId, openMode, shareMode, hCursor); });
}

DBIResult TSQLAnywhere::OpenTableList(hDBIDb hDb, bool extended, bool system, const char* wild,
                                      hDBICur& hCursor) {
    return Guard([&] { Connect(hDb)->OpenTableList(extended, system, wild, hCursor); });
}

DBIResult TSQLAnywhere::OpenSPList(hDBIDb hDb, bool extended, bool system, const char* wild,
                                   hDBICur& hCursor) {
    return Guard([&] { Connect(hDb)->OpenSPList(extended, system, wild, hCursor); });
}

DBIResult TSQLAnywhere::OpenSPParamList(hDBIDb hDb, const char* procName, bool physicalTypes,
                                        uint16_t overload, hDBICur& hCursor) {
    // Unlike its neighbours: any engine failure is an invalid handle, and no
    // native error is recorded.
    try {
        // A null database handle ends in the same code, because Connect throws inside this try.
        // Exceptions of other classes still leave the method.
        Connect(hDb)->OpenSPParamList(procName, physicalTypes, overload, hCursor);
        return DBIERR_NONE;
    } catch (const EASAException&) {
        return DBIERR_INVALIDHNDL;
    }
}

DBIResult TSQLAnywhere::OpenFieldList(hDBIDb hDb, const char* tableName, const char* driverType,
                                      bool physicalTypes, hDBICur& hCursor) {
    return Guard([&] { Connect(hDb)->OpenFieldList(tableName, driverType, physicalTypes, hCursor); });
}

DBIResult TSQLAnywhere::OpenIndexList(hDBIDb hDb, const char* tableName, const char* driverType,
                                      hDBICur& hCursor) {
    return Guard([&] { Connect(hDb)->OpenIndexList(tableName, driverType, hCursor); });
}

// Only the database handle is checked here. The cursor handle goes on to the connection as it
// came, without the null check in Cursor; DeleteIndex does the same.
DBIResult TSQLAnywhere::AddIndex(hDBIDb hDb, hDBICur hCursor, const char* tableName, const char* driverType,
                                 IDXDesc& idxDesc, const char* keyViolName) {
    return Guard([&] { Connect(hDb)->AddIndex(hCursor, tableName, driverType, idxDesc, keyViolName); });
}

DBIResult TSQLAnywhere::DeleteIndex(hDBIDb hDb, hDBICur hCursor, const char* tableName,
                                    const char* driverType, const char* indexName, const char* indexTagName,
                                    uint16_t indexId) {
    return Guard(
        [&] { Connect(hDb)->DeleteIndex(hCursor, tableName, driverType, indexName, indexTagName, indexId); });
}

// ---- transactions ---------------------------------------------------------------

DBIResult TSQLAnywhere::BeginTran(hDBIDb hDb, eXILType isolationLevel, hDBIXact& hXact) {
    return Guard([&] { Connect(hDb)->BeginTran(isolationLevel, hXact); });
}

DBIResult TSQLAnywhere::EndTran(hDBIDb hDb, hDBIXact hXact, eXEnd endKind) {
    return Guard([&] { Connect(hDb)->EndTran(hXact, endKind); });
}

DBIResult TSQLAnywhere::GetTranInfo(hDBIDb hDb, hDBIXact hXact, XInfo* info) {
    return Guard([&] { Connect(hDb)->GetTranInfo(hXact, info); });
}

// ---- statements -----------------------------------------------------------------

DBIResult TSQLAnywhere::QExecDirect(hDBIDb hDb, DBIQryLang language, const char* query, hDBICur* hCursor) {
    return Guard([&] { Connect(hDb)->QExecDirect(language, query, hCursor); });
}

DBIResult TSQLAnywhere::QAlloc(hDBIDb hDb, DBIQryLang /*language*/, hDBIStmt& hStmt) {
    return Guard([&] { Connect(hDb)->QueryAlloc(hStmt); });
}

DBIResult TSQLAnywhere::QPrepare(hDBIStmt hStmt, const char* query) {
    return Guard([&] {
        // The statement's own connection prepares it: it is the database the
        // statement was made for, whatever database this facade saw last.
        TNativeDataSet* stmt = Cursor(hStmt);
        // A null statement handle leaves as EInvalidPointer, since Cursor rejects it, whereas
        // QExec and QFree answer it with DBIERR_INVALIDHNDL through SetStatement.
        stmt->Connection()->QueryPrepare(stmt, query);
    });
}

DBIResult TSQLAnywhere::QPrepareExt(hDBIDb hDb, DBIQryLang /*language*/, const char* /*query*/,
                                    uint16_t /*flags*/, hDBIStmt& hStmt) {
    return Guard([&] {
        Connect(hDb);
        hStmt = nullptr;
    });
}

DBIResult TSQLAnywhere::QPrepareProc(hDBIDb hDb, const char* procName, uint16_t paramCount,
                                     const SPParamDesc* paramDescs, void* recordBuffer, hDBIStmt& hStmt) {
    return Guard([&] { Connect(hDb)->QPrepareProc(procName, paramCount, paramDescs, recordBuffer, hStmt); });
}

// Without a place for a cursor the statement is just executed. With one, its result is opened and
// the statement object itself is handed out as the cursor, so both handles then point to the same
// object.
DBIResult TSQLAnywhere::QExec(hDBIStmt hStmt, hDBICur* phCursor) {
    return Guard([&] {
        SetStatement(hStmt);
        TNativeDataSet* stmt = static_cast<TNativeDataSet*>(hStmt);
        if (phCursor == nullptr) {
            stmt->Execute();
            return;
        }
        stmt->OpenTable();
        // Set only after the open has succeeded, so a failed first open leaves the statement to be
        // deleted directly by QFree instead of waiting for a CloseCursor that would not come.
        stmt->SetOpenAsCursor(true);
        *phCursor = stmt;
    });
}

// Frees a statement, or leaves that to CloseCursor while the object still serves as a cursor.
// After QExec, CloseCursor, QFree the delete happens here; after QExec, QFree, CloseCursor it
// happens in CloseCursor.
DBIResult TSQLAnywhere::QFree(hDBIStmt& hStmt) {
    return Guard([&] {
        SetStatement(hStmt);
        auto* stmt = static_cast<TNativeDataSet*>(hStmt);
        // Cleared before the checks below, so the caller's handle and the remembered statement are
        // null whichever way the method ends from here on.
        hStmt = nullptr;
        statement_ = nullptr;
        // A statement whose connection is gone was freed with it; only a
        // live one is touched.
        if (!TNativeDataSet::IsLiveStatement(stmt)) {
            return;
        }
        // The cursor handle still points to this object, so deleting it now would leave that
        // handle dangling.
        if (stmt->OpenAsCursor()) {
            stmt->SetReleased(true);  // CloseCursor frees it
            return;
        }
        delete stmt;
    });
}

// ---- cursors ---------------------------------------------------------------------

DBIResult TSQLAnywhere::CloseCursor(hDBICur hCursor) {
    return Guard([&] {
        // Tested here because Cursor would throw EInvalidPointer, which Guard does not turn into a
        // result code.
        if (hCursor == nullptr) {
            throw EASAException(DBIERR_INVALIDHNDL);
        }
        auto* cursor = static_cast<TNativeDataSet*>(hCursor);
        // Comes before any release: if it throws, the object is neither deleted nor forgotten, and
        // the handle still refers to it.
        cursor->CloseTable();
        // Must precede the delete, so that the remembered cursor does not outlive its object.
        // Another cursor remembered meanwhile stays remembered.
        if (cursor == cursor_) {
            cursor_ = nullptr;
        }
        if (cursor->IsStatement() && !cursor->Released()) {
            // A statement opened as a cursor stays with its component, which
            // may run or open it again; only its server cursor closes here.
            cursor->SetOpenAsCursor(false);
            cursor->InternalCloseCursor();
            return;
        }
        // Reached by plain cursors and by statements that QFree has already marked as released.
        // The handle was passed by value, so the caller's copy keeps the old address and must not
        // be used again.
        delete cursor;
    });
}

// A null handle leaves as EInvalidPointer instead of a result code. The same holds for the other
// operations that hand their handle straight to Cursor.
DBIResult TSQLAnywhere::GetCursorProps(hDBICur hCursor, CURProps& props) {
    return Guard([&] { Cursor(hCursor)->GetCursorProps(props); });
}

DBIResult TSQLAnywhere::GetFieldDescs(hDBICur hCursor, FLDDesc* descs) {
    return Guard([&] { Cursor(hCursor)->GetFieldDescs(descs); });
}

DBIResult TSQLAnywhere::GetRecord(hDBICur hCursor, DBILockType lock, void* record, RECProps* props) {
    return Guard([&] { Cursor(hCursor)->GetRecord(lock, record, props); });
}

DBIResult TSQLAnywhere::GetNextRecord(hDBICur hCursor, DBILockType lock, void* record, RECProps* props) {
    return Guard([&] { Cursor(hCursor)->GetNextRecord(lock, record, props); });
}

DBIResult TSQLAnywhere::GetPriorRecord(hDBICur hCursor, DBILockType lock, void* record, RECProps* props) {
    const DBIResult result = Guard([&] { Cursor(hCursor)->GetPriorRecord(lock, record, props); });
    // On a backward move, running out of rows means the beginning was passed, so the end code is
    // exchanged for DBIERR_BOF. Guard has by then recorded the error, so lastErrorResult_ still
    // holds DBIERR_EOF.
    return result == DBIERR_EOF ? DBIERR_BOF : result;
}

DBIResult TSQLAnywhere::GetBookMark(hDBICur hCursor, void* bookmark) {
    return Guard([&] {
        // Remembers the cursor and, coming first, makes a null handle fail with DBIERR_INVALIDHNDL
        // instead of the exception Cursor would throw.
        SetCursor(hCursor);
        Cursor(hCursor)->GetBookMark(bookmark);
    });
}

DBIResult TSQLAnywhere::SetToBookMark(hDBICur hCursor, const void* bookmark) {
    return Guard([&] { Cursor(hCursor)->SetToBookmark(bookmark); });
}

// Bookmarks carry record numbers counted from either end, so raw values of the two kinds do not
// sort directly: in a result of 5 rows 80000002h is row 4, although it reads as a negative number.
DBIResult TSQLAnywhere::CompareBookMarks(hDBICur hCursor, const void* bookmark1, const void* bookmark2,
                                         int32_t& result) {
    return Guard([&] { Cursor(hCursor)->CompareBookMarks(bookmark1, bookmark2, result); });
}

DBIResult TSQLAnywhere::ForceReread(hDBICur hCursor) {
    return Guard([&] { Cursor(hCursor)->ForceReread(); });
}

DBIResult TSQLAnywhere::ForceRecordReread(hDBICur hCursor, void* record) {
    return Guard([&] { Cursor(hCursor)->ForceRecordReread(record); });
}

DBIResult TSQLAnywhere::RelRecordLock(hDBICur hCursor, bool all) {
    return Guard([&] { Cursor(hCursor)->RelRecordLock(all); });
}

DBIResult TSQLAnywhere::SettoSeqNo(hDBICur hCursor, int32_t seqNo) {
    return Guard([&] { Cursor(hCursor)->SettoSeqNo(seqNo); });
}

DBIResult TSQLAnywhere::ReadBlock(hDBICur hCursor, int32_t& count, void* buffer) {
    return Guard([&] { Cursor(hCursor)->ReadBlock(count, buffer); });
}

DBIResult TSQLAnywhere::GetField(hDBICur hCursor, uint16_t fieldNumber, void* record, void* dest,
                                 int32_t& isBlank) {
    return Guard([&] { Cursor(hCursor)->GetField(fieldNumber, record, dest, isBlank); });
}

DBIResult TSQLAnywhere::PutField(hDBICur hCursor, uint16_t fieldNumber, void* record, const void* source) {
    return Guard([&] { Cursor(hCursor)->PutField(fieldNumber, record, source); });
}

DBIResult TSQLAnywhere::VerifyField(hDBICur hCursor, uint16_t fieldNumber, const void* source,
                                    int32_t& isBlank) {
    // The cursor's parameter is not const, hence the cast. The caller's value is promised as
    // const, so nothing may be written through this pointer.
    return Guard([&] { Cursor(hCursor)->VerifyField(fieldNumber, const_cast<void*>(source), isBlank); });
}

DBIResult TSQLAnywhere::InitRecord(hDBICur hCursor, void* record) {
    return Guard([&] { Cursor(hCursor)->InitRecord(record); });
}

// The partial key length has no effect; the field count alone tells the cursor how much of the key
// to use.
DBIResult TSQLAnywhere::SetToKey(hDBICur hCursor, vcl::DBISearchCond searchCond, bool directly,
                                 uint16_t fieldCount, uint16_t /*partialLength*/, void* keyBuffer) {
    return Guard([&] {
        if (hCursor == nullptr) {
            throw EASAException(DBIERR_INVALIDHNDL);
        }
        Cursor(hCursor)->SetToKey(searchCond, directly, fieldCount, keyBuffer);
    });
}

DBIResult TSQLAnywhere::LockTable(hDBICur hCursor, bool exclusive) {
    return Guard([&] {
        if (hCursor == nullptr) {
            throw EASAException(DBIERR_INVALIDHNDL);
        }
        Cursor(hCursor)->LockTable(exclusive);
    });
}

DBIResult TSQLAnywhere::SetEngProp(hDBIObj hObject, int32_t property, int32_t value) {
    // Returned directly, so no error is recorded and the previous one stays. GetEngProp answers
    // null the same way.
    if (hObject == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    // A database handle is a connection object, not a cursor.
    if (TNativeConnect::IsLiveConnection(hObject)) {
        return Guard([&] { static_cast<TNativeConnect*>(hObject)->SetProp(property, value); });
    }
    // Whatever is not a live connection is taken for a cursor, so the handle of a closed database
    // must not be passed.
    return Guard([&] { Cursor(hObject)->SetProp(property, value); });
}

// ---- indexes, keys, ranges and record count ---------------------------------------

DBIResult TSQLAnywhere::GetRecordCount(hDBICur hCursor, int32_t& count) {
    return Guard([&] { Cursor(hCursor)->GetRecordCount(count); });
}

DBIResult TSQLAnywhere::SwitchToIndex(hDBICur hCursor, const char* indexName, const char* tagName,
                                      uint16_t indexId, bool currentRecord) {
    return Guard([&] { Cursor(hCursor)->SwitchToIndex(indexName, tagName, indexId, currentRecord); });
}

DBIResult TSQLAnywhere::GetIndexDesc(hDBICur hCursor, uint16_t indexSeqNo, IDXDesc& desc) {
    return Guard([&] { Cursor(hCursor)->GetIndexDesc(indexSeqNo, desc); });
}

DBIResult TSQLAnywhere::GetIndexDescs(hDBICur hCursor, IDXDesc* descs) {
    return Guard([&] { Cursor(hCursor)->GetIndexDescs(descs); });
}

DBIResult TSQLAnywhere::ExtractKey(hDBICur hCursor, void* record, void* keyBuf) {
    return Guard([&] { Cursor(hCursor)->ExtractKey(record, keyBuf); });
}

DBIResult TSQLAnywhere::SetRange(hDBICur hCursor, bool keyItself, uint16_t fields1, uint16_t len1,
                                 const void* key1, bool incl1, uint16_t fields2, uint16_t len2,
                                 const void* key2, bool incl2) {
    return Guard([&] {
        Cursor(hCursor)->SetRange(keyItself, fields1, len1, key1, incl1, fields2, len2, key2, incl2);
    });
}

DBIResult TSQLAnywhere::ResetRange(hDBICur hCursor) {
    return Guard([&] { Cursor(hCursor)->ResetRange(); });
}

// ---- unguarded ---------------------------------------------------------------------

DBIResult TSQLAnywhere::GetEngProp(hDBIObj hObject, int32_t property, void* value, uint16_t maxLength,
                                   uint16_t& length) {
    // Zeroed before any check, so the caller reads length 0 when the handle is null or the lookup
    // throws.
    length = 0;
    if (hObject == nullptr) {
        return DBIERR_INVALIDPARAM;
    }
    if (TNativeConnect::IsLiveConnection(hObject)) {
        static_cast<TNativeConnect*>(hObject)->GetProp(property, value, maxLength, length);
        return DBIERR_NONE;
    }
    Cursor(hObject)->GetProp(property, value, maxLength, length);
    return DBIERR_NONE;
}

// Runs outside Guard: an engine error reaches the caller as an exception and is not recorded here,
// and the returned code can only be DBIERR_NONE. SetToEnd behaves alike.
DBIResult TSQLAnywhere::SetToBegin(hDBICur hCursor) {
    Cursor(hCursor)->SetToBegin();
    return DBIERR_NONE;
}

DBIResult TSQLAnywhere::SetToEnd(hDBICur hCursor) {
    Cursor(hCursor)->SetToEnd();
    return DBIERR_NONE;
}

// Guarded like the cursor operations further up, despite its place in this section; so are
// DropFilter, ActivateFilter and DeactivateFilter.
DBIResult TSQLAnywhere::AddFilter(hDBICur hCursor, uintptr_t clientData, uint16_t priority, bool canAbort,
                                  const vcl::CANExpr* expr, vcl::pfGENFilter function, hDBIFilter& hFilter) {
    return Guard(
        [&] { Cursor(hCursor)->AddFilter(clientData, priority, canAbort, expr, function, hFilter); });
}

DBIResult TSQLAnywhere::DropFilter(hDBICur hCursor, hDBIFilter hFilter) {
    return Guard([&] { Cursor(hCursor)->DropFilter(hFilter); });
}

DBIResult TSQLAnywhere::ActivateFilter(hDBICur hCursor, hDBIFilter hFilter) {
    return Guard([&] { Cursor(hCursor)->ActivateFilter(hFilter); });
}

DBIResult TSQLAnywhere::DeactivateFilter(hDBICur hCursor, hDBIFilter hFilter) {
    return Guard([&] { Cursor(hCursor)->DeactivateFilter(hFilter); });
}

// Takes no handle, so it works on the remembered database: after opening A, then B, then listing
// the tables of A, the plan comes from A. With none remembered it throws instead of returning a
// code.
std::string TSQLAnywhere::ShowPlan(const std::string& sqlText) {
    if (database_ == nullptr) {
        throw EASAException(DBIERR_INVALIDHNDL);
    }
    return static_cast<TNativeConnect*>(database_)->ShowPlan(sqlText);
}

DBIResult TSQLAnywhere::GetErrorEntry(uint16_t /*entryNumber*/, int32_t& nativeError, char* message) {
    nativeError = -100;
    if (message != nullptr) {
        // Writes six bytes, the terminator included, so the caller's buffer must have room for
        // them.
        std::strcpy(message, "Error");
    }
    return DBIERR_NONE;
}

// Returns the code it was asked about, not the outcome of the lookup, so a result other than
// DBIERR_NONE does not mean that the text is absent.
DBIResult TSQLAnywhere::GetErrorString(DBIResult errorCode, char* text) {
    if (text != nullptr) {
        const std::string message = CutText(ErrorMessageText(errorCode), vcl::DBIMAXMSGLEN);
        // The added 1 copies the terminator, so a message of 10 characters writes 11 bytes; the
        // buffer needs room for the cut message and that byte.
        std::memcpy(text, message.c_str(), message.size() + 1);
    }
    return errorCode;
}

// Copies bytes without converting them, which is why no data loss is reported. Exactly length
// bytes are written and no terminator is added: "abc" with length 3 arrives without its zero byte,
// with length 4 it includes it.
DBIResult TSQLAnywhere::AnsiToNative(void* /*locale*/, char* nativeText, const char* ansiText,
                                     uint32_t length, bool& dataLoss) {
    dataLoss = false;
    if (nativeText != nullptr && ansiText != nullptr && length > 0) {
        // The two buffers may overlap or be the same one, which memmove allows and memcpy does
        // not.
        std::memmove(nativeText, ansiText, length);
    }
    return DBIERR_NONE;
}

DBIResult TSQLAnywhere::NativeToAnsi(void* /*locale*/, char* ansiText, const char* nativeText,
                                     uint32_t length, bool& dataLoss) {
    dataLoss = false;
    if (ansiText != nullptr && nativeText != nullptr && length > 0) {
        std::memmove(ansiText, nativeText, length);
    }
    return DBIERR_NONE;
}

// ---- record modification, parameters, long values ------------------------------

DBIResult TSQLAnywhere::InsertRecord(hDBICur hCursor, DBILockType lock, void* record) {
    // The cursor ignores the lock, puts the row, restores its descriptor and then commits if
    // auto-commit is on. An error while restoring is thrown even though the put succeeded, and the
    // commit is then skipped.
    return Guard([&] { Cursor(hCursor)->InsertRecord(lock, record); });
}

DBIResult TSQLAnywhere::AppendRecord(hDBICur hCursor, void* record) {
    return Guard([&] { Cursor(hCursor)->AppendRecord(record); });
}

DBIResult TSQLAnywhere::ModifyRecord(hDBICur hCursor, void* record, bool freeLock) {
    // Only fields flagged as changed are sent, and freeLock has no effect: the record counts as
    // unlocked afterwards, on failure too. Changed long values travel in pieces of at most 32700
    // bytes, so 70000 bytes take three: 32700, 32700 and 4600.
    return Guard([&] { Cursor(hCursor)->ModifyRecord(record, freeLock); });
}

// Deletes the row the server cursor stands on; the record's contents do not select it. Afterwards
// the cursor notes that numbers have shifted: with row 3 of 5 deleted, counting from the start,
// the old row 4 is now number 3 and a known row count drops to 4.
DBIResult TSQLAnywhere::DeleteRecord(hDBICur hCursor, void* record) {
    return Guard([&] { Cursor(hCursor)->DeleteRecord(record); });
}

DBIResult TSQLAnywhere::EmptyTable(hDBIDb hDb, hDBICur hCursor, const char* tableName,
                                   const char* /*driverType*/) {
    return Guard([&] {
        // With a cursor its own table is emptied, and the database handle and table name passed
        // here are not looked at.
        if (hCursor != nullptr) {
            Cursor(hCursor)->EmptyTable();
            return;
        }
        // No cursor: a cursor object that opens nothing runs the statement
        // for the table named.
        TNativeDataSet table(Connect(hDb), nullptr, tableName, "", 0, dbiREADWRITE, dbiOPENSHARED);
        // The local object is destroyed when the body ends, by an exception too. EmptyTable
        // refuses names that fail its check or make the statement longer than 250 characters;
        // "TRUNCATE TABLE " takes 15, which leaves 235 for the name.
        table.EmptyTable();
    });
}

DBIResult TSQLAnywhere::QSetParams(hDBIStmt hStmt, uint16_t fieldCount, const FLDDesc* fieldDescs,
                                   void* record) {
    // A statement handle is a TNativeDataSet too, so Cursor serves here. The remembered statement
    // is not changed.
    return Guard([&] { Cursor(hStmt)->QSetParams(fieldCount, fieldDescs, record); });
}

DBIResult TSQLAnywhere::QSetProcParams(hDBIStmt hStmt, uint16_t paramCount, const SPParamDesc* paramDescs,
                                       void* record) {
    return Guard([&] { Cursor(hStmt)->QSetProcParams(paramCount, paramDescs, record); });
}

// A long column's slot in the record holds only the number of a stream in a table the cursor owns.
// Record and cursor must therefore belong together in this and the following long-value calls;
// under another cursor the number would name a different stream or none.
DBIResult TSQLAnywhere::OpenBlob(hDBICur hCursor, void* record, uint16_t fieldNumber, DBIOpenMode openMode) {
    return Guard([&] { Cursor(hCursor)->OpenBlob(record, fieldNumber, openMode); });
}

DBIResult TSQLAnywhere::GetBlobSize(hDBICur hCursor, void* record, uint16_t fieldNumber, int32_t& size) {
    return Guard([&] { Cursor(hCursor)->GetBlobSize(record, fieldNumber, size); });
}

DBIResult TSQLAnywhere::GetBlob(hDBICur hCursor, void* record, uint16_t fieldNumber, int32_t offset,
                                int32_t length, void* dest, int32_t& read) {
    return Guard([&] { Cursor(hCursor)->GetBlob(record, fieldNumber, offset, length, dest, read); });
}

DBIResult TSQLAnywhere::PutBlob(hDBICur hCursor, void* record, uint16_t fieldNumber, int32_t offset,
                                int32_t length, const void* source) {
    return Guard([&] { Cursor(hCursor)->PutBlob(record, fieldNumber, offset, length, source); });
}

DBIResult TSQLAnywhere::TruncateBlob(hDBICur hCursor, void* record, uint16_t fieldNumber, int32_t length) {
    return Guard([&] { Cursor(hCursor)->TruncateBlob(record, fieldNumber, length); });
}

DBIResult TSQLAnywhere::FreeBlob(hDBICur hCursor, void* record, uint16_t fieldNumber) {
    return Guard([&] { Cursor(hCursor)->FreeBlob(record, fieldNumber); });
}

}  // namespace dorvane
