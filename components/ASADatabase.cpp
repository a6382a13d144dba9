// The database component and the process-wide list of database components
// (see ASADatabase.h).
#include "ASADatabase.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "ASAParams.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

namespace dorvane {

namespace {

// Every database component, in creation order.
std::vector<TASADatabase*>& List() {
    // Created on first use, so components constructed during static initialisation find it ready.
    static std::vector<TASADatabase*> list;
    return list;
}

// The users of each connection a component opened: the component that opened
// it and every component that borrowed it. The last user closes it.
std::unordered_map<hDBIDb, int>& ConnectionUsers() {
    // A handle missing from this map was not opened by a component. SetHandle and
    // ReleaseConnection both use that to leave such a connection alone.
    static std::unordered_map<hDBIDb, int> users;
    return users;
}

// The generation the components bound last; the binding is the process's.
std::optional<TASAVersion> boundGeneration;

constexpr const char* kCharSetQuery = "SELECT DB_PROPERTY('CharSet') as CS";
constexpr const char* kReadOnlySession = "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
// Texts shorter than this are hashed whole.
constexpr size_t kShortStatement = 16;

std::string Upper(const std::string& text) {
    std::string upper = text;
    // The parameter is unsigned because toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// Runs body; whatever it raises, cleanup runs after it.
template <class Body, class Cleanup>
void WithCleanup(Body&& body, Cleanup&& cleanup) {
    try {
        body();
    } catch (...) {
        cleanup();
        throw;
    }
    // Outside the try block, so a cleanup that throws is not run a second time.
    cleanup();
}

}  // namespace

// ---- the list ----------------------------------------------------------------------------

const std::vector<TASADatabase*>& DatabaseList() {
    return List();
}

// Names compare without regard to case and the earliest created match wins. A component without a
// name is skipped unless it is temporary.
TASADatabase* FindDatabase(const std::string& name) {
    for (TASADatabase* db : List()) {
        if ((!db->DatabaseName().empty() || db->Temporary()) && vcl::AnsiSameText(db->DatabaseName(), name)) {
            return db;
        }
    }
    return nullptr;
}

// A shared component of the same owner is preferred; if there is none, or owner is null, the
// process-wide search decides.
TASADatabase* FindDatabase(const std::string& name, vcl::TComponent* owner) {
    if (owner != nullptr) {
        for (TASADatabase* db : List()) {
            if (db->Owner() == owner && db->HandleShared() && vcl::AnsiSameText(db->DatabaseName(), name)) {
                return db;
            }
        }
    }
    return FindDatabase(name);
}

// Finds a connection to borrow: the component has to be connected and willing to share its handle.
hDBIDb FindDatabaseHandle(const std::string& name) {
    for (TASADatabase* db : List()) {
        if (db->Handle() != nullptr && db->HandleShared() && vcl::AnsiSameText(db->DatabaseName(), name)) {
            return db->Handle();
        }
    }
    return nullptr;
}

// Returns an open component with one more reference on it, which CloseDatabaseHandle gives back.
// When no component has the name, a temporary one is created; it lets its connection go with the
// last dataset despite keeping connections, because CloseDatabaseHandle tests temporary_ as well.
TASADatabase* OpenDatabase(const std::string& name, vcl::TComponent* owner) {
    TASADatabase* db = FindDatabase(name, owner);
    if (db != nullptr) {
        db->Open();
        db->AddReference();
        return db;
    }
    db = new TASADatabase(owner);
    try {
        db->SetDatabaseName(name);
        db->SetKeepConnection(true);
        db->SetTemporary(true);
        db->Open();
    } catch (...) {
        // Nobody else holds the new component yet, so it is freed here when naming or opening
        // fails.
        db->Free();
        throw;
    }
    db->AddReference();
    return db;
}

void GetDatabaseNames(vcl::TStrings* list) {
    vcl::TStringList names;
    names.SetSorted(true);
    for (TASADatabase* db : List()) {
        names.Add(db->DatabaseName());
    }
    list->Assign(&names);
}

// A quick first test for the statement cache. Short texts use each character: "ab" gives 97 * 37 +
// 98 = 3687. Longer ones are sampled, so different texts can share a hash and CachedStatement has
// to compare the text too. Overflow wraps, as the type is unsigned.
uint32_t StatementHash(const std::string& sql) {
    uint32_t hash = 0;
    const size_t length = sql.size();
    if (length < kShortStatement) {
        for (const char c : sql) {
            hash = hash * 37 + static_cast<unsigned char>(c);
        }
        return hash;
    }
    // The length is at least 16 here, so the step is at least 2 and the loop advances. 16
    // characters are sampled at 0, 2, up to 14, which is 8 samples; 23 characters give 12.
    const size_t step = length / 8;
    for (size_t i = 0; i < length; i += step) {
        hash = hash * 39 + static_cast<unsigned char>(sql[i]);
    }
    return hash;
}

// ---- life cycle ------------------------------------------------------------------------

TASADatabase::TASADatabase(vcl::TComponent* owner)
    : TASAConnectionBase(owner), params_(std::make_unique<vcl::TStringList>()) {
    // Changes made directly to the parameter list go through CheckInactive as well, not just those
    // made through the property setters.
    params_->SetOnChanging([this](vcl::TObject*) { ParamsChanging(); });
    // The oldest installed generation, unless connections run on a bound
    // library already: those stay on it, and so does the new component.
    bool connections = false;
    for (TASADatabase* db : List()) {
        connections = connections || db->Handle() != nullptr;
    }
    if (connections && boundGeneration && SQLLibraryBound()) {
        // The generation is taken over directly; SetASAVersion is for choosing or changing the
        // binding.
        asaVersion_ = *boundGeneration;
        SetStartCommand(AdjustStartCommand(asaVersion_, startCommand_));
    } else {
        const int found = GetLibrary();
        // -1 means that no library was found, and the component then keeps its initial generation.
        if (found != -1) {
            SetASAVersion(static_cast<TASAVersion>(found));
        }
    }
    // Added last, so the loop above does not meet the new component and a constructor that throws
    // leaves no dangling pointer in the list.
    List().push_back(this);
}

void TASADatabase::BeforeDestruction() {
    // Set before teardown begins, so that datasets giving back their references do not make
    // CloseDatabaseHandle call Close.
    destroying_ = true;
    TASAConnectionBase::BeforeDestruction();
}

TASADatabase::~TASADatabase() {
    // A plain delete skips BeforeDestruction: disconnect here while the
    // object is still a database component.
    destroying_ = true;
    Destroying();
    try {
        SetConnected(false);
    } catch (const std::exception& e) {
        // An exception must not leave a destructor, so a failed disconnect is reported and
        // destruction goes on.
        vcl::Application().HandleException(this, e);
    }
    // The datasets that are still registered forget this database.
    while (DataSetCount() > 0) {
        vcl::TDataSet* dataSet = DataSets(DataSetCount() - 1);
        // Unregistered before it is notified; the loop ends because the count drops with each
        // pass.
        UnRegisterClient(dataSet);
        if (auto* client = dynamic_cast<TASADatabaseClient*>(dataSet)) {
            client->DatabaseRemoved(this);
        }
    }
    std::erase(List(), this);
    // The statements are freed through engine_, so this has to come before the reset.
    ClearStatements();
    engine_.reset();
}

void TASADatabase::Loaded() {
    TASAConnectionBase::Loaded();
    if (!Connected()) {
        InitEngine();
    }
}

void TASADatabase::InitEngine() {
    const vcl::TWaitCursor wait;
    if (!engine_) {
        engine_ = std::make_unique<TSQLAnywhere>();
    }
}

// Creates the engine on first use. The component owns it, and the pointer is good until the
// component is destroyed.
TSQLAnywhere* TASADatabase::Engine() {
    if (!engine_) {
        engine_ = std::make_unique<TSQLAnywhere>();
    }
    return engine_.get();
}

// ---- checks ------------------------------------------------------------------------------

void TASADatabase::CheckActive() {
    if (handle_ == nullptr) {
        vcl::DatabaseError(vcl::SDatabaseClosed, this);
    }
}

// Guards settings that can't change under a live connection. In the designer the connection is
// closed for the change; at run time the attempt raises.
void TASADatabase::CheckInactive() {
    if (handle_ == nullptr) {
        return;
    }
    if (ComponentState().Contains(vcl::csDesigning)) {
        Close();
    } else {
        vcl::DatabaseError(vcl::SDatabaseOpen, this);
    }
}

void TASADatabase::CheckDatabaseName() {
    if (databaseName_.empty()) {
        vcl::DatabaseError(vcl::SDatabaseNameMissing, this);
    }
}

void TASADatabase::ParamsChanging() {
    CheckInactive();
}

// ---- properties ----------------------------------------------------------------------------

std::string TASADatabase::ParamValue(const std::string& name) const {
    return params_->Values(name);
}

void TASADatabase::SetParamValue(const std::string& name, const std::string& value) {
    // Setting the value it already has is allowed while connected; it returns before
    // CheckInactive.
    if (ParamValue(name) == value) {
        return;
    }
    CheckInactive();
    params_->SetValues(name, value);
}

void TASADatabase::SetDatabaseName(const std::string& value) {
    // While the component is being read from its stream the name is stored without the checks for
    // an open connection or a duplicate name.
    if (ComponentState().Contains(vcl::csReading)) {
        databaseName_ = value;
        params_->SetValues("DatabaseName", value);
        return;
    }
    if (value == databaseName_) {
        return;
    }
    CheckInactive();
    // Can raise on a duplicate, and can also free a temporary component that holds the name, so it
    // runs before the name is stored.
    ValidateName(value);
    databaseName_ = value;
    params_->SetValues("DatabaseName", value);
}

std::string TASADatabase::UserName() const {
    return ParamValue("UID");
}
void TASADatabase::SetUserName(const std::string& value) {
    SetParamValue("UID", value);
}
std::string TASADatabase::UserPassword() const {
    return ParamValue("PWD");
}
void TASADatabase::SetUserPassword(const std::string& value) {
    SetParamValue("PWD", value);
}
std::string TASADatabase::DataBaseFile() const {
    return ParamValue("DatabaseFile");
}
void TASADatabase::SetDataBaseFile(const std::string& value) {
    SetParamValue("DatabaseFile", value);
}
std::string TASADatabase::EngineName() const {
    return ParamValue("EngineName");
}
void TASADatabase::SetEngineName(const std::string& value) {
    SetParamValue("EngineName", value);
}
std::string TASADatabase::DataBaseSwitches() const {
    return ParamValue("DatabaseSwitches");
}
void TASADatabase::SetDataBaseSwitches(const std::string& value) {
    SetParamValue("DatabaseSwitches", value);
}

// The command fills one of two parameters and blanks the other. A text that mentions COMMLINKS in
// any case goes to CommLinks from after its first '=': "CommLinks=tcpip" stores "tcpip", and a
// text without '=' stores an empty value. Other texts go to StartCommand whole.
void TASADatabase::SetStartCommand(const std::string& value) {
    if (value == startCommand_) {
        return;
    }
    CheckInactive();
    startCommand_ = value;
    if (Upper(value).find("COMMLINKS") != std::string::npos) {
        const size_t eq = value.find('=');
        params_->SetValues("StartCommand", "");
        params_->SetValues("CommLinks", eq == std::string::npos ? std::string() : value.substr(eq + 1));
    } else {
        params_->SetValues("StartCommand", value);
        params_->SetValues("CommLinks", "");
    }
}

void TASADatabase::SetKeepConnection(bool value) {
    if (value == keepConnection_) {
        return;
    }
    keepConnection_ = value;
    params_->SetValues("AutoStop", value ? "0" : "1");
    if (!value && refCount_ == 0 && handle_ != nullptr) {
        Close();
    }
}

void TASADatabase::SetExclusive(bool value) {
    if (value == exclusive_) {
        return;
    }
    CheckInactive();
    exclusive_ = value;
}

void TASADatabase::SetReadOnly(bool value) {
    if (value == readOnly_) {
        return;
    }
    CheckInactive();
    readOnly_ = value;
}

void TASADatabase::SetParams(vcl::TStrings* value) {
    params_->Assign(value);
}

void TASADatabase::SetASAVersion(TASAVersion value) {
    CheckInactive();
    // The library is rebound unless this generation is bound already. An empty boundGeneration
    // equals no value, so the first call goes through the rebinding.
    if (!(SQLLibraryBound() && boundGeneration == value)) {
        // Every connection of the process runs on the bound library:
        // unbinding it under them would pull it away.
        for (TASADatabase* db : List()) {
            if (db != this && db->Handle() != nullptr) {
                vcl::DatabaseErrorFmt("Cannot change the client library while database %s is connected",
                                      {db->DatabaseName()}, this);
            }
        }
        // When the change is refused, the version, the recorded generation and the start command
        // all stay as they were.
        if (!ChangeASAVersion(value, asaVersion_)) {
            return;
        }
        boundGeneration = SQLLibraryBound() ? std::optional<TASAVersion>(value) : std::nullopt;
    }
    asaVersion_ = value;
    // The start command depends on the generation, so it is adjusted along with it.
    SetStartCommand(AdjustStartCommand(value, startCommand_));
}

// ---- connecting ----------------------------------------------------------------------------

void TASADatabase::DoConnect() {
    // Opens the connection or borrows one. A shared component first looks for a connected
    // component of the same name, and when that succeeds there is no login and no new connection.
    if (handle_ != nullptr) {
        return;
    }
    CheckDatabaseName();
    InitEngine();
    if (handleShared_ && OpenFromExistingDB()) {
        return;
    }
    bool loggedIn = false;
    const std::string password = CheckDatabase(loggedIn);
    // A copy, so that a password typed at the login and the blanked database name below reach the
    // client library without being stored in the component.
    vcl::TStringList params;
    params.Assign(params_.get());
    if (loggedIn) {
        params.SetValues("PWD", password);
    }
    // Joining the database file another component has open: without a
    // database name the client library puts the connection on the database
    // already open on that file's server. Only the same, named file is the
    // same database (two empty names say nothing), and the file stays in the
    // parameters: it is what finds the server.
    const std::string file = params.Values("DatabaseFile");
    if (!file.empty()) {
        for (TASADatabase* db : List()) {
            if (db != this && db->Handle() != nullptr && db->DataBaseFile() == file) {
                params.SetValues("DatabaseName", "");
                break;
            }
        }
    }
    TSQLAnywhere* engine = Engine();
    hDBIDb handle = nullptr;
    // A local handle receives the result, so handle_ stays null if the open fails.
    Check(engine, engine->OpenDatabase(readOnly_ ? dbiREADONLY : dbiREADWRITE,
                                       exclusive_ ? dbiOPENEXCL : dbiOPENSHARED, &params, handle));
    handle_ = handle;
    // This component is the first user; borrowers add themselves in SetHandle.
    ConnectionUsers()[handle_] = 1;
    try {
        SetDatabaseFlags();
        if (readOnly_) {
            MakeSessionReadOnly();
        }
        // The connect's own reference, the one that CloseDatabaseHandle expects to be left at the
        // end.
        ++refCount_;
        ReadCharSet();
    } catch (...) {
        // Needs handle_ to find the connection, so it runs before the handle is cleared. The user
        // count falls from 1 to 0 and the new connection is closed.
        ReleaseConnection();
        handle_ = nullptr;
        refCount_ = 0;
        throw;
    }
}

// Returns the password and tells through loggedIn whether it came from a login. DoConnect uses the
// returned value just in that case; otherwise its copied parameters already hold whatever PWD
// there was.
std::string TASADatabase::CheckDatabase(bool& loggedIn) {
    loggedIn = false;
    // With no UID entry at all there is no login, even when LoginPrompt is set.
    if (params_->IndexOfName("UID") < 0) {
        return {};
    }
    if (!LoginPrompt()) {
        return params_->Values("PWD");
    }
    std::string user = params_->Values("UID");
    if (user.empty()) {
        user = "dba";
    }
    vcl::TStringList login;
    login.Add("UID=" + user);
    Login(&login);
    loggedIn = true;
    // The user name is remembered for the next login, the password is not. Writing to params_ is
    // still allowed here because handle_ is null.
    params_->SetValues("UID", login.Values("UID"));
    return login.Values("PWD");
}

// Lets the user name and password be filled into loginParams. An assigned login handler replaces
// the dialog completely; a dialog that is not confirmed raises, which stops the connect.
void TASADatabase::Login(vcl::TStrings* loginParams) {
    if (onLogin_) {
        onLogin_(this, loginParams);
        return;
    }
    std::string user = loginParams->Values("UID");
    std::string password;
    if (!vcl::LoginDialogEx(databaseName_, user, password, false)) {
        vcl::DatabaseErrorFmt(vcl::SLoginError, {databaseName_}, this);
    }
    loginParams->SetValues("UID", user);
    loginParams->SetValues("PWD", password);
}

bool TASADatabase::OpenFromExistingDB() {
    // A null result of the search is fine: SetHandle returns without storing anything, and the
    // test of handle_ below reports that nothing was borrowed.
    SetHandle(FindDatabaseHandle(databaseName_));
    acquiredHandle_ = false;
    return handle_ != nullptr;
}

void TASADatabase::SetDatabaseFlags() {
    char type[32] = {};
    uint16_t length = 0;
    Check(Engine(), Engine()->GetEngProp(handle_, vcl::dbDATABASETYPE, type, sizeof type, length));
    pseudoIndexes_ = false;
}

void TASADatabase::MakeSessionReadOnly() {
    // The session's transactions are read-only from the next one on; the
    // statement's own commit starts that one.
    Check(Engine(), Engine()->QExecDirect(handle_, vcl::qrylangSQL, kReadOnlySession, nullptr));
}

void TASADatabase::ReadCharSet() {
    // An unnamed statement of the facade: nothing about the database's name
    // can get in its way.
    TSQLAnywhere* engine = Engine();
    // The two cleanups are nested so that the cursor is closed before the statement it came from
    // is freed, whichever step fails.
    hDBIStmt stmt = nullptr;
    Check(engine, engine->QAlloc(handle_, vcl::qrylangSQL, stmt));
    std::string charSet;
    WithCleanup(
        [&] {
            Check(engine, engine->QPrepare(stmt, kCharSetQuery));
            hDBICur cursor = nullptr;
            Check(engine, engine->QExec(stmt, &cursor));
            WithCleanup(
                [&] {
                    CURProps props{};
                    Check(engine, engine->GetCursorProps(cursor, props));
                    std::vector<FLDDesc> fields(props.iFields);
                    Check(engine, engine->GetFieldDescs(cursor, fields.data()));
                    std::vector<uint8_t> record(props.iRecBufSize);
                    Check(engine, engine->GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr));
                    // One byte longer than the field, so that a value filling its whole length can
                    // still be terminated below. Without any field the buffer is a single zero
                    // byte.
                    std::vector<char> value(fields.empty() ? 1 : static_cast<size_t>(fields[0].iLen) + 1, '\0');
                    int32_t blank = 0;
                    Check(engine, engine->GetField(cursor, 1, record.data(), value.data(), blank));
                    value.back() = '\0';
                    // A blank value becomes an empty character set instead of whatever the buffer
                    // holds.
                    charSet = blank != 0 ? std::string() : std::string(value.data());
                },
                [&] { engine->CloseCursor(cursor); });
        },
        [&] { engine->QFree(stmt); });
    if (charSet.find("cp") != std::string::npos) {
        charSet.erase(0, 2);
    }
    CharSet = charSet;
}

// Puts the component on a connection that exists already. The present connection is closed first,
// so passing null is simply a disconnect.
void TASADatabase::SetHandle(hDBIDb value) {
    if (Connected()) {
        Close();
    }
    if (value == nullptr) {
        return;
    }
    CheckDatabaseName();
    handle_ = value;
    // A connection of another component is shared: count this component as
    // one of its users. A handle from elsewhere stays with whoever made it.
    auto& users = ConnectionUsers();
    const auto it = users.find(value);
    // Not in the map means that the handle came from outside the components; DoDisconnect then
    // forgets it without closing it.
    acquiredHandle_ = it == users.end();
    if (it != users.end()) {
        ++it->second;
    }
    try {
        SetDatabaseFlags();
    } catch (...) {
        if (!acquiredHandle_) {
            // Takes back the user added above, or the connection would never reach zero users and
            // stay open.
            --users[value];
        }
        handle_ = nullptr;
        throw;
    }
}

// ---- disconnecting --------------------------------------------------------------------------

void TASADatabase::DoDisconnect() {
    if (handle_ == nullptr) {
        return;
    }
    // Statements and datasets still need the live connection, so both are dealt with before it is
    // released or handle_ is cleared.
    ClearStatements();
    CloseDataSets();
    if (acquiredHandle_) {
        acquiredHandle_ = false;
    } else {
        ReleaseConnection();
    }
    handle_ = nullptr;
    refCount_ = 0;
}

// Gives up this component's share of the connection. With two users the first call lowers the
// count to 1 and returns; the second reaches 0 and closes it.
void TASADatabase::ReleaseConnection() {
    auto& users = ConnectionUsers();
    const auto it = users.find(handle_);
    if (it == users.end()) {
        return;
    }
    if (--it->second > 0) {
        return;  // another component still works on it
    }
    // Removed before the close, so the map no longer lists the handle once the engine has let it
    // go.
    users.erase(it);
    hDBIDb handle = handle_;
    // The connection object goes whatever the library says about it.
    Engine()->CloseDatabase(handle);
}

void TASADatabase::CloseDataSets() {
    // The count is read afresh in each pass, since closing a dataset may unregister it and others.
    while (DataSetCount() > 0) {
        const int before = DataSetCount();
        vcl::TDataSet* dataSet = DataSets(before - 1);
        if (auto* client = dynamic_cast<TASADatabaseClient*>(dataSet)) {
            client->Disconnect();
        } else {
            dataSet->Close();
        }
        // One that stays registered is let go, so the walk ends.
        if (DataSetCount() >= before) {
            UnRegisterClient(dataSet);
        }
    }
}

void TASADatabase::ClearStatements() {
    for (TStatementCacheEntry& entry : statementCache_) {
        // An entry has no statement until Execute has prepared it.
        if (entry.statement != nullptr && engine_) {
            engine_->QFree(entry.statement);
        }
    }
    statementCache_.clear();
}

// Called when a dataset gives back its reference. For a temporary database with one dataset the
// count goes from 2 to 1, which leaves the connect's own reference, and the connection is closed.
// While the component is being destroyed the destructor does the disconnecting.
void TASADatabase::CloseDatabaseHandle() {
    if (refCount_ > 0) {
        --refCount_;
    }
    // With no dataset left on it (the connect's own reference is the last),
    // a database that does not keep its connection, and a temporary one,
    // lets the connection go.
    if (refCount_ <= 1 && (!keepConnection_ || temporary_) && handle_ != nullptr && !destroying_) {
        Close();
    }
}

// ---- transactions --------------------------------------------------------------------------

void TASADatabase::StartTransaction() {
    CheckActive();
    hDBIXact transaction = nullptr;
    Check(Engine(), Engine()->BeginTran(handle_, static_cast<eXILType>(transIsolation_), transaction));
}

void TASADatabase::Commit() {
    CheckActive();
    EndTransaction(xendCOMMIT);
}

void TASADatabase::Rollback() {
    CheckActive();
    EndTransaction(xendABORT);
}

void TASADatabase::EndTransaction(eXEnd kind) {
    // No transaction handle is passed; StartTransaction doesn't keep the one it receives, so the
    // connection alone identifies the transaction.
    Check(Engine(), Engine()->EndTran(handle_, nullptr, kind));
}

bool TASADatabase::InTransaction() {
    if (handle_ == nullptr) {
        return false;
    }
    XInfo info{};
    // A failing query counts as no active transaction instead of raising.
    return Engine()->GetTranInfo(handle_, nullptr, &info) == DBIERR_NONE && info.exState == xsACTIVE;
}

int32_t TASADatabase::TraceFlags() {
    return handle_ != nullptr ? GetIntProp(Engine(), handle_, vcl::dbTRACEMODE) : 0;
}

void TASADatabase::SetTraceFlags(int32_t value) {
    // Without a connection the value is dropped, not kept for the next connect.
    if (handle_ != nullptr) {
        Check(Engine(), Engine()->SetEngProp(handle_, static_cast<int32_t>(vcl::dbTRACEMODE), value));
    }
}

// ---- statements ----------------------------------------------------------------------------

TASADatabase::TStatementCacheEntry& TASADatabase::CachedStatement(const std::string& sql) {
    const uint32_t hash = StatementHash(sql);
    // The text is compared exactly: names may differ in case alone.
    for (TStatementCacheEntry& entry : statementCache_) {
        if (entry.hash == hash && entry.sql == sql) {
            return entry;
        }
    }
    // The new entry has no text yet. Execute fills in statement and text together after a
    // successful prepare, so a half-made entry is not found by its text. Adding it can move the
    // vector's storage, which makes references from earlier calls invalid.
    statementCache_.push_back({hash, nullptr, {}});
    return statementCache_.back();
}

// Runs one statement, opening the database if need be. Returns the number of rows changed, or 0
// when a cursor is asked for. Cached statements stay prepared for the next call with the same
// text; the others are freed before returning.
int TASADatabase::Execute(const std::string& sql, vcl::TParams* params, bool cache, hDBICur* cursor) {
    Open();
    TSQLAnywhere* engine = Engine();
    // Every statement is prepared on its own, so that the rows it changed can
    // be read from it, with or without parameters and cache.
    std::optional<size_t> entry;
    if (cache) {
        TStatementCacheEntry& cached = CachedStatement(sql);
        // The entry is remembered by position, because a reference would not survive a change to
        // the vector.
        entry = static_cast<size_t>(&cached - statementCache_.data());
    }
    hDBIStmt stmt = entry ? statementCache_[*entry].statement : nullptr;
    if (stmt == nullptr) {
        Check(engine, engine->QAlloc(handle_, vcl::qrylangSQL, stmt));
        try {
            if (cursor != nullptr) {
                Check(engine, engine->SetEngProp(stmt, static_cast<int32_t>(vcl::stmtLIVENESS), 2));
            }
            // The statement properties are set before QPrepare, so they are in place when the text
            // is prepared. A statement found in the cache keeps those of its first use.
            Check(engine, engine->SetEngProp(stmt, static_cast<int32_t>(vcl::stmtUNIDIRECTIONAL), 1));
            Check(engine, engine->QPrepare(stmt, sql.c_str()));
        } catch (...) {
            engine->QFree(stmt);
            if (entry) {
                // Without this, the cache would keep an entry for a text that could not be
                // prepared.
                statementCache_.erase(statementCache_.begin() + static_cast<std::ptrdiff_t>(*entry));
            }
            throw;
        }
        if (entry) {
            statementCache_[*entry].statement = stmt;
            statementCache_[*entry].sql = sql;
        }
    }
    try {
        if (params != nullptr && params->Count() > 0) {
            SetQueryParams(engine, this, stmt, params);
        }
        Check(engine, engine->QExec(stmt, cursor));
    } catch (...) {
        // A cached statement stays prepared when a run fails, for example on a bad parameter
        // value, and can be run again.
        if (!entry) {
            engine->QFree(stmt);
        }
        throw;
    }
    int rows = 0;
    if (cursor == nullptr) {
        // Read here because the count belongs to the statement, which may be freed just below.
        rows = GetIntProp(engine, stmt, vcl::stmtROWCOUNT);
    }
    if (!entry) {
        // Opened as a cursor, the statement goes when the cursor is closed.
        engine->QFree(stmt);
    }
    return rows;
}

void TASADatabase::ApplyUpdates(std::initializer_list<vcl::TDataSet*> dataSets) {
    ApplyUpdates(std::span<vcl::TDataSet* const>(dataSets.begin(), dataSets.size()));
}

// Applies the cached updates of several datasets in one transaction, in the order given: either
// all reach the database or none do.
void TASADatabase::ApplyUpdates(std::span<vcl::TDataSet* const> dataSets) {
    StartTransaction();
    try {
        for (vcl::TDataSet* dataSet : dataSets) {
            auto* client = dynamic_cast<TASADatabaseClient*>(dataSet);
            // Checked as the loop reaches each dataset, so a wrong one late in the list also rolls
            // back those applied before it.
            if (client == nullptr || client->Database() != this) {
                vcl::DatabaseErrorFmt(vcl::SUpdateWrongDB, {dataSet->Name(), Name()}, this);
            }
            client->ApplyUpdates();
        }
        Commit();
    } catch (...) {
        try {
            Rollback();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
    // Done after the commit and in a loop of its own, so that a failure above leaves the datasets'
    // pending updates in place for another try. The cast can't give null here, as the first loop
    // has checked each dataset.
    for (vcl::TDataSet* dataSet : dataSets) {
        dynamic_cast<TASADatabaseClient*>(dataSet)->CommitUpdates();
    }
}

// ---- catalog -------------------------------------------------------------------------------

void TASADatabase::GetTableNames(const std::string& pattern, bool extensions, bool systemTables,
                                 vcl::TStrings* list) {
    list->BeginUpdate();
    WithCleanup(
        [&] {
            Open();
            list->Clear();
            TSQLAnywhere* engine = Engine();
            char wild[vcl::DBIMAXTBLNAMELEN + 1] = {};
            const char* wildcard = nullptr;
            // An empty pattern leaves the wildcard null, so the list is not narrowed by name.
            if (!pattern.empty()) {
                wildcard = AnsiToNativeBuf(engine, nullptr, pattern, vcl::DBIMAXTBLNAMELEN, wild);
            }
            hDBICur cursor = nullptr;
            Check(engine, engine->OpenTableList(handle_, false, systemTables, wildcard, cursor));
            WithCleanup(
                [&] {
                    TBLBaseDesc desc{};
                    // Any result other than DBIERR_NONE ends the list, the end of the rows and an
                    // error alike.
                    while (engine->GetNextRecord(cursor, dbiNOLOCK, &desc, nullptr) == DBIERR_NONE) {
                        // strnlen bounds the read, as a name that fills its array may have no
                        // terminator.
                        std::string name(desc.szName, strnlen(desc.szName, sizeof desc.szName));
                        const std::string ext(desc.szExt, strnlen(desc.szExt, sizeof desc.szExt));
                        if (extensions && !ext.empty()) {
                            name += "." + ext;
                        }
                        std::string converted;
                        // Converted after the extension is joined on, so name and extension go
                        // through the conversion as one text.
                        NativeToAnsiStr(engine, nullptr, name.c_str(), converted);
                        list->Add(converted);
                    }
                },
                [&] { engine->CloseCursor(cursor); });
        },
        [&] { list->EndUpdate(); });
}

void TASADatabase::GetStoredProcNames(vcl::TStrings* list) {
    // The outer cleanup pairs this with EndUpdate even when Open raises, so the list does not stay
    // locked against updates.
    list->BeginUpdate();
    WithCleanup(
        [&] {
            Open();
            list->Clear();
            TSQLAnywhere* engine = Engine();
            hDBICur cursor = nullptr;
            Check(engine, engine->OpenSPList(handle_, false, true, nullptr, cursor));
            WithCleanup(
                [&] {
                    SPDesc desc{};
                    while (engine->GetNextRecord(cursor, dbiNOLOCK, &desc, nullptr) == DBIERR_NONE) {
                        const std::string name(desc.szName, strnlen(desc.szName, sizeof desc.szName));
                        std::string converted;
                        NativeToAnsiStr(engine, nullptr, name.c_str(), converted);
                        list->Add(converted);
                    }
                },
                [&] { engine->CloseCursor(cursor); });
        },
        [&] { list->EndUpdate(); });
}

std::string TASADatabase::ShowQueryPlan(const std::string& sql) {
    // Unlike Execute, this does not open the database; without a connection the plan is simply
    // empty.
    if (handle_ == nullptr) {
        return {};
    }
    // The facade plans on the database it saw last; make that this one.
    Engine()->SetDatabase(handle_);
    return Engine()->ShowPlan(sql);
}

// Decides whether this component may take a name. Two components that both share their handles may
// have the same one, since the second then borrows the first's connection. Otherwise the name has
// to be free, or held by a temporary component with no references.
void TASADatabase::ValidateName(const std::string& name) {
    if (name.empty()) {
        return;
    }
    TASADatabase* other = FindDatabase(name);
    if (other == nullptr || other == this) {
        return;
    }
    if (other->HandleShared() && handleShared_) {
        return;
    }
    if (!other->Temporary() || other->RefCount() != 0) {
        vcl::DatabaseErrorFmt(vcl::SDuplicateDatabaseName, {name}, this);
    }
    other->Free();  // a temporary database nobody uses gives way
}

}  // namespace dorvane
