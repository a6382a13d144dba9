// TNativeConnect, the engine's connection object and the database handle
// (hDBIDb) that the facade gives the components. It owns the SQLCA through
// which every client-library call for its database goes, builds the
// connection text from the database's parameters, connects and disconnects,
// keeps the transaction state, turns the SQLCA's outcome into EASAException,
// and makes the engine's cursors and statements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ASATYPES.h"
#include "ClientLibrary.h"
#include "ConnectionText.h"
#include "Container.h"
#include "EngineBDE.h"
#include "KnownTables.h"
#include "NativeDescriptors.h"
#include "vcl/Classes.h"

namespace dorvane {

class TNativeDataSet;

class TNativeConnect : public vcl::TObject {
  public:
    // Sets the cursor flag and the open and fetch words, makes the cursor
    // container and initialises the SQLCA (db_init). The modes have no effect.
    TNativeConnect(DBIOpenMode openMode, DBIShareMode shareMode);
    // Frees every registered cursor and statement, disconnects, db_fini.
    ~TNativeConnect() override;
    TNativeConnect(const TNativeConnect&) = delete;
    TNativeConnect& operator=(const TNativeConnect&) = delete;

    // db_init / db_fini on the SQLCA; a failure shows a message, never raises.
    void InitIntrf();
    void FInitIntrf();

    // ---- connection ----
    void ProcessDBParams(const vcl::TStrings* params);
    const TConnectionParams& Params() const { return params_; }
    void InternalConnect();
    void InternalDisconnect();
    void string_connect(const std::string& text);
    void string_disconnect(const std::string& name);
    void SetConnName(const std::string& name) { connName_ = name.substr(0, 35); }
    const std::string& GetConnName() const { return connName_; }
    const std::string& GetConnectionName() const { return connName_; }
    bool Connected() const { return connected_; }

    // ---- outcome of the last call ----
    int32_t GetErrorCode() const { return sqlca_.sqlcode; }
    void SetErrorCode(int32_t code) { sqlca_.sqlcode = code; }
    bool Success() const { return sqlca_.sqlcode >= 0; }
    void SetErrorText(char* buffer, int maxLen);
    std::string GetErrorText();
    // 0, 101, 109 pass; 100 raises DBIERR_EOF; anything else raises from this
    // connection (native code and server text).
    void CheckResult();
    SQLCA* Sqlca() { return &sqlca_; }

    // ---- transactions ----
    void BeginTran(eXILType isolationLevel, hDBIXact& hXact);
    void EndTran(hDBIXact hXact, eXEnd endKind);
    void Commit();
    void Rollback();
    void GetTranInfo(hDBIXact hXact, XInfo* info);
    // True when no application transaction is open: cursors commit each change.
    bool GetCommitOperation() const { return tranState_ != xsACTIVE; }
    eXState TranState() const { return tranState_; }
    eXILType IsolationLevel() const { return tranIsolation_; }

    // ---- cursors and statements ----
    void OpenTable(const char* tableName, const char* indexName, uint16_t indexId, DBIOpenMode openMode,
                   DBIShareMode shareMode, hDBICur& hCursor);
    void OpenTableList(int32_t extended, int32_t system, const char* wild, hDBICur& hCursor);
    void OpenSPList(int32_t extended, int32_t system, const char* wild, hDBICur& hCursor);
    void OpenSPParamList(const char* procName, int32_t physicalTypes, uint16_t overload, hDBICur& hCursor);
    void OpenFieldList(const char* tableName, const char* driverType, int32_t physicalTypes,
                       hDBICur& hCursor);
    void OpenIndexList(const char* tableName, const char* driverType, hDBICur& hCursor);
    void AddIndex(hDBICur hCursor, const char* tableName, const char* driverType, IDXDesc& idxDesc,
                  const char* keyViolName);
    void DeleteIndex(hDBICur hCursor, const char* tableName, const char* driverType, const char* indexName,
                     const char* indexTagName, uint16_t indexId);
    void TableLoaded(const char* tableName, TNativeDataSet*& obj);
    // Opens a catalog list made for this connection and hands it out.
    void OpenList(std::unique_ptr<TNativeDataSet> list, hDBICur& hCursor);
    void GetCursorForTable(const char* tableName, TNativeDataSet*& hCursor);

    void QueryAlloc(hDBIStmt& hStmt);
    void QueryPrepare(hDBIStmt hStmt, const char* sqlText);
    void QExecDirect(DBIQryLang language, const char* sqlText, hDBICur* hCursor);
    void QPrepareProc(const char* procName, uint16_t paramCount, const SPParamDesc* paramDescs,
                      void* recordBuffer, hDBIStmt& hStmt);
    // The server's plan for one statement; empty when the plan query fails.
    std::string ShowPlan(const std::string& sqlText);

    // Whether Stmt is a statement made through this connection and still alive.
    bool OwnsStatement(const TNativeDataSet* stmt) const;

    // ---- properties of the database handle (GetEngProp / SetEngProp) ----
    // dbDATABASETYPE: the driver's name as text in value (at most maxLen bytes
    // with the terminator); dbTRACEMODE: a 32-bit 0 (no trace is kept). Others
    // answer nothing. A missing or too small buffer raises DBIERR_INVALIDPARAM.
    void GetProp(int32_t prop, void* value, uint16_t maxLen, uint16_t& len);
    // dbTRACEMODE is accepted and has no effect; others are ignored.
    void SetProp(int32_t prop, int32_t value);
    // Whether handle is a connection object that is alive: the facade tells
    // database handles from cursor and statement handles by it.
    static bool IsLiveConnection(const void* handle);

    TContainer* CursorContainer() { return cursors_.get(); }
    TContainer* StatementContainer() { return statements_.get(); }
    bool CursorFlag() const { return cursorFlag_; }
    uint16_t OpenWord() const { return openWord_; }
    uint16_t FetchWord() const { return fetchWord_; }

    // Selects this connection for the next statement call.
    void SetConnect();

    // The columns and indexes of the tables opened through this connection.
    TKnownTables& KnownTables() { return knownTables_; }

  private:
    eXState tranState_ = xsINACTIVE;
    eXILType tranIsolation_ = xilDIRTYREAD;
    SQLCA sqlca_{};
    std::string connName_;
    std::unique_ptr<TContainer> cursors_;
    // Statements made by QueryAlloc and QPrepareProc belong to their callers;
    // they are listed here so that none outlives its connection.
    std::unique_ptr<TContainer> statements_;
    bool connected_ = false;
    TConnectionParams params_;
    bool cursorFlag_ = true;
    uint16_t openWord_ = 10;
    uint16_t fetchWord_ = 10;
    TKnownTables knownTables_;
};

// Makes the next connection name: "__dorvane" and the millisecond tick
// count, bumped past the last name handed out so two connections made within
// one tick still differ.
std::string MakeConnectionName();

// The number that follows "CURSOR" in a cursor name: the tick count, bumped
// past the last one handed out (at most 10 digits).
uint32_t NextCursorStamp();

}  // namespace dorvane
