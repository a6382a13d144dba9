// TASADatabase, the connection component, and the component layer's shared
// pieces: the result check and EASADatabaseError, the process-wide list of
// database components through which datasets find their database by name,
// the property and character-conversion helpers, GetFieldSource, IsDirectory
// and RegisterBDEInitProc.
//
// A database component owns one engine facade (TSQLAnywhere), created on
// demand, and through it the engine connection (Handle) while connected. It
// chooses the client library generation (ASAVersion), logs in, connects,
// controls transactions, runs ad-hoc statements (Execute), applies cached
// updates of several datasets in one transaction and lists tables and
// procedures. Every engine result other than 0 that it or a dataset gets goes
// through Check, which raises EASADatabaseError with the server's code and
// text.
//
// Connections and their users. A connection is held by the component that
// opened it and by every component that borrows it (HandleShared); it is
// closed when its last user lets it go, whoever that is, and never while
// another still uses it. Disconnecting a component always lets its use go,
// so no server connection outlives the components that use it.
//
// Published properties (stored in forms; read P(), written by SetP):
//   About             (design-time About box; no state)
//   Connected         bool, default false
//   DatabaseName      text, default ""
//   UserName          text, default ""           (parameter UID)
//   UserPassword      text, default ""           (parameter PWD; read from a
//                                                  form, never written to one)
//   DataBaseFile      text, default ""           (parameter DatabaseFile)
//   EngineName        text, default ""           (parameter EngineName)
//   StartCommand      text, set by the version choice
//   DataBaseSwitches  text, default ""           (parameter DatabaseSwitches)
//   KeepConnection    bool, default true         (parameter AutoStop)
//   ASAVersion        TASAVersion, chosen at creation
//   Exclusive         bool, default false
//   HandleShared      bool, default false
//   LoginPrompt       bool, default false
//   ReadOnly          bool, default false
//   TransIsolation    TTransIsolation, default tiReadCommitted
//   AfterConnect, AfterDisconnect, BeforeConnect, BeforeDisconnect, OnLogin
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ASAAbout.h"
#include "ASAAccess.h"
#include "ClientLibrary.h"
#include "vcl/DB.h"
#include "vcl/DBParams.h"

#ifdef DORVANE_VCL4
#include "ASACustomConnection.h"
#endif

namespace dorvane {

class TASADatabase;

// ---------------------------------------------------------------------------
// Errors

// An engine result other than 0, as the application sees it. The message is
// built from the facade's record of the failure: a server error reads
// "SQL Anywhere Error Code: (<sqlcode>)\r\n<server text>", an engine error
// "DBI Error Code: (<code>)\r\n<text of the code>", an engine text
// "Dorvane Error\r\n\r\n<text>". A code for which the facade recorded nothing
// (it did not come from the facade, or its record was reported already) is
// described by its own text, never by an older failure.
class EASADatabaseError : public vcl::EDatabaseError {
  public:
    EASADatabaseError(TSQLAnywhere* engine, DBIResult errorCode);
    DBIResult ErrorCode() const { return errorCode_; }
    // The native error the message describes: the server's sqlcode, or the
    // engine's result code.
    int32_t NativeError() const { return nativeError_; }

  private:
    DBIResult errorCode_;
    int32_t nativeError_ = 0;
};

// The message EASADatabaseError(engine, errorCode) carries; it takes the
// facade's record as reported, so a second call describes the code alone.
std::string DatabaseErrorMessage(TSQLAnywhere* engine, DBIResult errorCode);

// Does nothing for 0; otherwise raises EASADatabaseError(engine, result).
void Check(TSQLAnywhere* engine, DBIResult result);
// Raises EASADatabaseError(engine, result).
[[noreturn]] void DbiError(TSQLAnywhere* engine, DBIResult result);

// ---------------------------------------------------------------------------
// Property and character-conversion helpers

// The 32-bit property of an engine object; 0 when the engine refuses.
int32_t GetIntProp(TSQLAnywhere* engine, hDBIObj handle, uint32_t property);
// Sets a Boolean property (as 0 or 1); true when the engine accepted it.
bool SetBoolProp(TSQLAnywhere* engine, hDBIObj handle, uint32_t property, bool value);

// The facade's AnsiToNative / NativeToAnsi of length bytes, when length > 0.
void AnsiToNativeChars(TSQLAnywhere* engine, void* locale, const char* source, size_t length, char* dest);
void NativeToAnsiChars(TSQLAnywhere* engine, void* locale, const char* source, size_t length, char* dest);
// Converts at most maxLength bytes of text into buffer (which holds
// maxLength + 1), terminates it and drops a trailing part of a multi-byte
// character; returns buffer.
char* AnsiToNativeBuf(TSQLAnywhere* engine, void* locale, const std::string& text, size_t maxLength,
                      char* buffer);
// Sets text to the converted zero-terminated buffer.
void NativeToAnsiStr(TSQLAnywhere* engine, void* locale, const char* buffer, std::string& text);

// ---------------------------------------------------------------------------
// Field origins, directories, initialisation procedures

#pragma pack(push, 1)
// Where a field of a dataset comes from (the BDE data-source record).
struct DataSources {
    uint16_t iNumElem;
    vcl::DBINAME szDbName;
    vcl::DBITBLNAME szTblName;
    vcl::DBINAME szSourceFldName;  // in: the dataset's field name
    vcl::DBINAME szOrigFldName;
    vcl::DBIMSG szSQLExprImg;
    uint16_t iFldNum;
    BOOL16 bCalculated;
};
#pragma pack(pop)

// Fills the database, table and origin field names of origin from the Origin
// text ("db.table.field", items may be double-quoted, '\' takes the next
// character literally) of the field named origin.szSourceFldName; true when
// a table and an origin field name were found. Names are cut to their fields.
bool GetFieldSource(vcl::TDataSet* dataSet, DataSources& origin);

// True when name is empty or holds ':' or '\'.
bool IsDirectory(const std::string& name);

// Keeps procedures that want to run when the engine starts; the engine here
// needs none, so they are kept and never called.
using TBDEInitProc = std::function<void()>;
void RegisterBDEInitProc(TBDEInitProc proc);
// How many procedures RegisterBDEInitProc keeps.
int RegisteredBDEInitProcCount();

// ---------------------------------------------------------------------------
// What a database needs of the datasets registered with it. TASADataSet
// derives from this beside vcl::TDataSet; a registered dataset that does not
// is closed (Close) where Disconnect is asked for and takes no part in
// ApplyUpdates.
class TASADatabaseClient {
  public:
    virtual ~TASADatabaseClient();
    // The database the dataset is bound to (null when none).
    virtual TASADatabase* Database() const = 0;
    // Ends the dataset's use of its database (closes it, and unprepares a
    // prepared statement); a dataset that held the database open unregisters
    // from it on the way.
    virtual void Disconnect() = 0;
    // The bound database component is going away: forget it and the
    // DatabaseName (the dataset is already closed).
    virtual void DatabaseRemoved(TASADatabase* database) = 0;
    // ApplyUpdates of the database: write the dataset's cached changes inside
    // the database's transaction, and after the commit forget them. The
    // defaults raise an EDatabaseError: without cached updates there is
    // nothing a dataset could apply.
    virtual void ApplyUpdates();
    virtual void CommitUpdates();
};

// ---------------------------------------------------------------------------
// The database component

// Isolation level of StartTransaction; the ordinals are the engine's eXILType.
enum TTransIsolation : uint8_t { tiDirtyRead = 0, tiReadCommitted = 1, tiRepeatableRead = 2 };

// OnLogin: fills loginParams' "UID" and "PWD" (it arrives holding "UID").
using TDatabaseLoginEvent = std::function<void(TASADatabase* database, vcl::TStrings* loginParams)>;

#ifdef DORVANE_VCL4
using TASAConnectionBase = TASACustomConnection;
#else
using TASAConnectionBase = vcl::TCustomConnection;
#endif

class TASADatabase : public TASAConnectionBase {
  public:
    // Chooses the oldest installed client library generation, KeepConnection
    // true, TransIsolation tiReadCommitted, and joins the database list.
    explicit TASADatabase(vcl::TComponent* owner);
    // Disconnects, leaves the database list and frees the engine.
    ~TASADatabase() override;
    void BeforeDestruction() override;
    // Connects when Connected was stored true, else creates the engine.
    void Loaded() override;

    // ---- published properties ----
    // The design-time About pseudo-property: a plain field nothing assigns.
    TDorvaneAbout* About() const { return about_; }
    void SetAbout(TDorvaneAbout* value) { about_ = value; }
    const std::string& DatabaseName() const { return databaseName_; }
    // Changing it checks inactive and refuses a name another component has
    // (a temporary one without users gives way). Writes "DatabaseName".
    void SetDatabaseName(const std::string& value);
    std::string UserName() const;
    void SetUserName(const std::string& value);
    std::string UserPassword() const;
    void SetUserPassword(const std::string& value);
    std::string DataBaseFile() const;
    void SetDataBaseFile(const std::string& value);
    std::string EngineName() const;
    void SetEngineName(const std::string& value);
    const std::string& StartCommand() const { return startCommand_; }
    // A command holding "CommLinks" (any case) sets parameter CommLinks to the
    // part after the first '=' and clears StartCommand; any other sets
    // StartCommand and clears CommLinks.
    void SetStartCommand(const std::string& value);
    std::string DataBaseSwitches() const;
    void SetDataBaseSwitches(const std::string& value);
    bool KeepConnection() const { return keepConnection_; }
    // Writes AutoStop "0" (true) or "1" (false); becoming false with no user
    // left closes the connection.
    void SetKeepConnection(bool value);
    TASAVersion ASAVersion() const { return asaVersion_; }
    // Chooses and binds the generation's client library for the process.
    // Refused while this or any other database component of the process holds
    // a connection (other connections run on the bound library); a generation
    // that is bound already is not bound again. A generation whose library is
    // not installed shows "Library <file> not found." and changes nothing.
    void SetASAVersion(TASAVersion value);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    bool HandleShared() const { return handleShared_; }
    void SetHandleShared(bool value) { handleShared_ = value; }
    // Read-only sessions: the server refuses every write on the connection.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    TTransIsolation TransIsolation() const { return transIsolation_; }
    void SetTransIsolation(TTransIsolation value) { transIsolation_ = value; }
    const TDatabaseLoginEvent& OnLogin() const { return onLogin_; }
    void SetOnLogin(TDatabaseLoginEvent value) { onLogin_ = std::move(value); }

    // ---- public state ----
    // The name=value connection parameters (UID, PWD, DatabaseName,
    // EngineName, DatabaseFile, StartCommand, CommLinks, DatabaseSwitches,
    // AutoStop, ENC, LTO, CBSIZE, CBSPACE, DBG, LOG). Changing them while
    // connected is refused.
    vcl::TStrings* Params() const { return params_.get(); }
    void SetParams(vcl::TStrings* value);
    hDBIDb Handle() const { return handle_; }
    // Asks the server to stop the statement this database's connection runs now:
    // meant for another thread (or a signal-driven watcher) while the
    // application's thread waits in a dataset or Execute call, which then raises
    // EASADatabaseError "statement interrupted" (native error -299); the
    // connection stays usable. False when not connected or nothing was sent.
    bool Cancel();
    // Closes; then, for a handle, uses it (a handle this component did not
    // open and does not close: it stays with whoever opened it).
    void SetHandle(hDBIDb value);
    // The facade, created on first use.
    TSQLAnywhere* Engine();
    bool InTransaction();
    int32_t TraceFlags();
    void SetTraceFlags(int32_t value);
    // Made for a dataset that named a database no component had.
    bool Temporary() const { return temporary_; }
    void SetTemporary(bool value) { temporary_ = value; }
    // Connect and every dataset that opens the database add one;
    // CloseDatabaseHandle takes one away.
    int RefCount() const { return refCount_; }
    void AddReference() { ++refCount_; }

    // ---- checks ----
    void CheckActive();       // SDatabaseClosed when not connected
    void CheckInactive();     // when connected: closes at design time, else SDatabaseOpen
    void CheckDatabaseName(); // SDatabaseNameMissing for an empty name

    // ---- datasets and statements ----
    // Disconnects the registered datasets, last first.
    void CloseDataSets();
    // Frees every statement of the Execute cache.
    void ClearStatements();
    // A dataset lets its use go: one reference less; with none left and
    // KeepConnection false the component disconnects.
    void CloseDatabaseHandle();

    // ---- transactions ----
    void StartTransaction();  // at TransIsolation
    void Commit();
    void Rollback();

    // ---- statements and catalog ----
    // Runs sql (connecting first). With parameters it is prepared and bound;
    // with cache the prepared statement is kept for the same text (compared
    // exactly) until disconnect. With cursor the statement opens as a cursor
    // that the caller closes (CloseCursor; an uncached statement is released
    // with it) and the result is 0; without one the result is the number of
    // rows the statement changed.
    int Execute(const std::string& sql, vcl::TParams* params = nullptr, bool cache = false,
                hDBICur* cursor = nullptr);
    // In one transaction: each dataset's cached updates (each must be bound to
    // this database), then the commit, then each dataset forgets them; any
    // failure rolls the transaction back and passes on.
    void ApplyUpdates(std::span<vcl::TDataSet* const> dataSets);
    void ApplyUpdates(std::initializer_list<vcl::TDataSet*> dataSets);
    // The names of the tables matching pattern (a wildcard, empty for all),
    // with "." and the extension when extensions and there is one; system
    // tables too when systemTables.
    void GetTableNames(const std::string& pattern, bool extensions, bool systemTables, vcl::TStrings* list);
    void GetStoredProcNames(vcl::TStrings* list);
    // The server's plan for sql; empty when not connected.
    std::string ShowQueryPlan(const std::string& sql);

    // Raises SDuplicateDatabaseName when another component has name, unless
    // both share handles; a temporary one without users is freed instead.
    void ValidateName(const std::string& name);

  protected:
    void DoConnect() override;
    void DoDisconnect() override;
    bool GetConnected() override { return handle_ != nullptr; }

  private:
    struct TStatementCacheEntry {
        uint32_t hash = 0;
        hDBIStmt statement = nullptr;
        std::string sql;
    };

    void InitEngine();
    void ParamsChanging();
    // Sets a parameter after the inactive check; unchanged values change nothing.
    void SetParamValue(const std::string& name, const std::string& value);
    std::string ParamValue(const std::string& name) const;
    bool OpenFromExistingDB();
    std::string CheckDatabase(bool& loggedIn);
    void Login(vcl::TStrings* loginParams);
    void ReadCharSet();
    void MakeSessionReadOnly();
    void SetDatabaseFlags();
    // Lets this component's use of the connection go; the last user closes it.
    void ReleaseConnection();
    void EndTransaction(eXEnd kind);
    TStatementCacheEntry& CachedStatement(const std::string& sql);

    std::unique_ptr<TSQLAnywhere> engine_;
    std::unique_ptr<vcl::TStringList> params_;
    hDBIDb handle_ = nullptr;
    std::string databaseName_;
    std::string startCommand_;
    TASAVersion asaVersion_ = vASA50;
    TDorvaneAbout* about_ = nullptr;
    TTransIsolation transIsolation_ = tiReadCommitted;
    TDatabaseLoginEvent onLogin_;
    bool keepConnection_ = true;
    bool exclusive_ = false;
    bool handleShared_ = false;
    bool readOnly_ = false;
    bool temporary_ = false;
    bool acquiredHandle_ = false;
    bool pseudoIndexes_ = false;
    bool destroying_ = false;
    int refCount_ = 0;
    std::vector<TStatementCacheEntry> statementCache_;
};

// ---------------------------------------------------------------------------
// The process-wide list of database components, in creation order

const std::vector<TASADatabase*>& DatabaseList();
// The first component whose DatabaseName equals name ignoring case; one with
// an empty name takes part only when Temporary. Null when none.
TASADatabase* FindDatabase(const std::string& name);
// First a component owned by owner with HandleShared and that name, then
// FindDatabase(name).
TASADatabase* FindDatabase(const std::string& name, vcl::TComponent* owner);
// The Handle of the first connected component with that name and HandleShared.
hDBIDb FindDatabaseHandle(const std::string& name);
// The database a dataset (owner) opens by name: the one found, else a new
// temporary one owned by owner (KeepConnection true). It is opened and its
// reference count goes up by one; a temporary one that fails to open is freed
// and the error passes on.
TASADatabase* OpenDatabase(const std::string& name, vcl::TComponent* owner);
// The names of every component of the list, sorted.
void GetDatabaseNames(vcl::TStrings* list);

// The hash of the Execute cache: for texts under 16 characters every
// character (h * 37 + c), for longer ones every (length / 8)-th (h * 39 + c).
uint32_t StatementHash(const std::string& sql);

}  // namespace dorvane
