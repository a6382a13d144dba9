// The engine's connection object (see NativeConnect.h).
#include "NativeConnect.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "CatalogCursors.h"
#include "ClientCalls.h"
#include "EngineErrors.h"
#include "NativeCursor.h"
#include "ProtocolNumbers.h"
#include "SqlNames.h"
#include "vcl/Forms.h"
#include "vcl/PlatformServices.h"
#include "vcl/SysUtils.h"

namespace dorvane {

namespace {

// Every connection object alive, so that a handle can be told to be one.
std::mutex liveConnectionsLock;
std::unordered_set<const void*>& LiveConnections() {
    static std::unordered_set<const void*> connections;
    return connections;
}

// The next number of a name made from the tick count: the tick count itself
// unless it does not pass the last number handed out (two names within one
// millisecond, or a clock that went back), then one more than that. Threads
// with connections of their own take numbers at the same time, so the last
// number and whether there was one live in one atomic word, and no two callers
// ever get the same number.
class TStampSequence {
  public:
    uint32_t Next() {
        const uint32_t tick = vcl::GetTickCount();
        uint64_t seen = state_.load(std::memory_order_relaxed);
        for (;;) {
            uint32_t stamp = tick;
            if (seen != 0) {
                const auto last = static_cast<uint32_t>(seen);
                if (static_cast<int32_t>(stamp - last) <= 0) {
                    stamp = last + 1;
                }
            }
            if (state_.compare_exchange_weak(seen, kUsed | stamp, std::memory_order_relaxed)) {
                return stamp;
            }
        }
    }

  private:
    static constexpr uint64_t kUsed = uint64_t{1} << 32;
    std::atomic<uint64_t> state_{0};
};

TStampSequence connectionStamps;
TStampSequence cursorStamps;

// Longest plan query text the single input variable can carry.
constexpr size_t kPlanQueryCapacity = 32'000;
constexpr size_t kPlanCapacity = 4096;

TNativeDataSet* AsDataSet(vcl::TObject* object) {
    return dynamic_cast<TNativeDataSet*>(object);
}

}  // namespace

std::string MakeConnectionName() {
    return "__dorvane" + std::to_string(connectionStamps.Next());
}

uint32_t NextCursorStamp() {
    return cursorStamps.Next();
}

// ---- construction ---------------------------------------------------------

TNativeConnect::TNativeConnect(DBIOpenMode /*openMode*/, DBIShareMode /*shareMode*/)
    : cursors_(std::make_unique<TContainer>()), statements_(std::make_unique<TContainer>()) {
    {
        const std::lock_guard<std::mutex> guard(liveConnectionsLock);
        LiveConnections().insert(static_cast<const void*>(this));
    }
    InitIntrf();
}

TNativeConnect::~TNativeConnect() {
    {
        const std::lock_guard<std::mutex> guard(liveConnectionsLock);
        LiveConnections().erase(static_cast<const void*>(this));
    }
    // Cursors close their server cursors while the connection still stands.
    cursors_.reset();
    statements_.reset();
    // A destructor cannot report; a library that went away takes the
    // connection with it.
    try {
        InternalDisconnect();
        FInitIntrf();
    } catch (const EASAException&) {
    }
}

namespace {

// Runs the library's start or end of an SQLCA; a failure, also that of a
// library without the entry point, is shown with the message, never raised.
template <class F>
void RunShowingFailure(F&& call, const char* message) {
    unsigned short ok = 0;
    try {
        ok = call();
    } catch (const EASAException&) {
    }
    if (ok == 0) {
        vcl::Application().MessageBox(message, "", vcl::MB_OK);
    }
}

}  // namespace

// Neither raises: without a bound library the object still exists, and the
// first statement call reports the missing entry point.
void TNativeConnect::InitIntrf() {
    RunShowingFailure([this] { return client::db_init(&sqlca_); }, "Error Initializing Engine");
}

void TNativeConnect::FInitIntrf() {
    RunShowingFailure([this] { return client::db_fini(&sqlca_); }, "Error shutting down");
}

// ---- connection -----------------------------------------------------------

void TNativeConnect::ProcessDBParams(const vcl::TStrings* params) {
    params_ = ReadConnectionParams(params);
}

void TNativeConnect::InternalConnect() {
    if (connected_) {
        return;
    }
    const std::string name = MakeConnectionName();
    TConnectTextError error = TConnectTextError::None;
    const std::string text = BuildConnectionText(params_, name, error);
    switch (error) {
        case TConnectTextError::None:
            break;
        case TConnectTextError::QuotedValueTooLong:
            throw EASAException(kEngineTextError,
                                "The connection parameters are too long to be passed whole.");
    }
    string_connect(text);
    CheckResult();
    connected_ = true;
    SetConnName(name);
    // A new server connection may reach another database.
    knownTables_.Clear();
}

void TNativeConnect::InternalDisconnect() {
    if (connected_) {
        string_disconnect(connName_);
        connected_ = false;
    }
    knownTables_.Clear();
}

void TNativeConnect::string_connect(const std::string& text) {
    client::db_string_connect(&sqlca_, text.c_str());
}

void TNativeConnect::string_disconnect(const std::string& name) {
    client::db_string_disconnect(&sqlca_, name.c_str());
}

void TNativeConnect::SetConnect() {
    client::setconnect(&sqlca_, connName_.c_str());
}

// ---- outcome --------------------------------------------------------------

void TNativeConnect::SetErrorText(char* buffer, int maxLen) {
    client::sqlerror_message(&sqlca_, buffer, maxLen);
}

std::string TNativeConnect::GetErrorText() {
    char buffer[256] = {};
    SetErrorText(buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

void TNativeConnect::CheckResult() {
    switch (sqlca_.sqlcode) {
        case SQLE_NOERROR:
        case SQLE_TRUNCATED:
        case SQLE_WARNING:
            return;
        case SQLE_NOTFOUND:
            throw EASAException(DBIERR_EOF);
        default:
            throw EASAException(this);
    }
}

// ---- transactions ---------------------------------------------------------

void TNativeConnect::BeginTran(eXILType isolationLevel, hDBIXact& hXact) {
    if (tranState_ == xsACTIVE) {
        throw EASAException(DBIERR_ACTIVETRAN);
    }
    // The transaction begins on the server at once, so that what the
    // application reads in it is of the transaction and its cursors stream.
    static const char* const kBegin[] = {"BEGIN TRANSACTION ISOLATION LEVEL READ UNCOMMITTED",
                                         "BEGIN TRANSACTION ISOLATION LEVEL READ COMMITTED",
                                         "BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ"};
    InternalConnect();
    SetConnect();
    client::execute_imm(&sqlca_,
                        kBegin[std::clamp<int>(isolationLevel, vcl::xilDIRTYREAD, vcl::xilREPEATABLEREAD)],
                        kExecuteImmediateOption);
    CheckResult();
    hXact = this;
    tranState_ = xsACTIVE;
    tranIsolation_ = isolationLevel;
}

void TNativeConnect::EndTran(hDBIXact /*hXact*/, eXEnd endKind) {
    if (endKind == xendABORT) {
        Rollback();
    } else {
        Commit();
    }
    CheckResult();
    tranState_ = xsINACTIVE;
}

void TNativeConnect::Commit() {
    SetConnect();
    client::commit(&sqlca_);
}

void TNativeConnect::Rollback() {
    // The server undoes DDL with the transaction: what was learnt of the
    // tables since may be gone with it.
    knownTables_.Clear();
    SetConnect();
    client::rollback(&sqlca_);
}

void TNativeConnect::GetTranInfo(hDBIXact /*hXact*/, XInfo* info) {
    if (info == nullptr) {
        throw EASAException(DBIERR_INVALIDPARAM);
    }
    std::memset(info, 0, sizeof *info);
    info->exState = tranState_;
    info->eXIL = tranIsolation_;
}

// ---- cursors --------------------------------------------------------------

void TNativeConnect::OpenTable(const char* tableName, const char* indexName, uint16_t indexId,
                               DBIOpenMode openMode, DBIShareMode shareMode, hDBICur& hCursor) {
    InternalConnect();
    const std::string table = tableName == nullptr ? std::string() : CutText(tableName, kTableNameCapacity);
    const TKnownTable* known = knownTables_.Find(table);
    std::optional<uint16_t> knownIndex;
    if (known != nullptr) {
        knownIndex = ChooseKnownIndex(*known, indexName == nullptr ? "" : indexName);
        // An index that is not remembered may be new: the catalog is asked.
        if (!knownIndex && !known->Indexes.empty()) {
            knownTables_.Forget(table);
            known = nullptr;
        }
    }
    // The container owns the cursor; one whose open fails is freed again at
    // once, so that no half-open cursor stays registered for the table.
    const auto open = [&](bool ordered) {
        auto* cursor =
            new TNativeDataSet(this, cursors_.get(), tableName, indexName, indexId, openMode, shareMode);
        try {
            // The order of a table whose indexes are known goes into the first
            // prepare, so the unordered statement is never prepared; the
            // describe of this one still checks the remembered columns.
            if (ordered) {
                for (const std::string& line : known->OrderLines[*knownIndex]) {
                    cursor->AddOrderLine(line);
                }
            }
            cursor->OpenTable();
        } catch (...) {
            delete cursor;
            throw;
        }
        return cursor;
    };
    if (known == nullptr) {
        hCursor = open(false);
        return;
    }
    try {
        hCursor = open(knownIndex.has_value());
    } catch (const EASAException& e) {
        // The table may have changed under what was remembered (a key column
        // dropped by another connection): open it as if it were new, which
        // reports the server's own error when the table itself is at fault.
        // A connection that is gone is not asked twice.
        knownTables_.Forget(table);
        switch (e.NativeError()) {
            case SQLE_CONNECTION_NOT_FOUND:
            case SQLE_NOT_CONNECTED:
            case SQLE_INTERRUPTED:
            case SQLE_CONNECTION_TERMINATED:
                throw;
            default:
                break;
        }
        hCursor = open(false);
    }
}

void TNativeConnect::OpenTableList(int32_t extended, int32_t system, const char* wild, hDBICur& hCursor) {
    InternalConnect();
    OpenList(std::make_unique<TTableList>(this, cursors_.get(), extended, system, wild), hCursor);
}

void TNativeConnect::OpenSPList(int32_t extended, int32_t system, const char* wild, hDBICur& hCursor) {
    InternalConnect();
    OpenList(std::make_unique<TProcList>(this, cursors_.get(), extended, system, wild), hCursor);
}

void TNativeConnect::OpenSPParamList(const char* procName, int32_t /*physicalTypes*/, uint16_t /*overload*/,
                                     hDBICur& hCursor) {
    InternalConnect();
    OpenList(std::make_unique<TProcParamList>(this, cursors_.get(), procName == nullptr ? "" : procName),
             hCursor);
}

void TNativeConnect::OpenList(std::unique_ptr<TNativeDataSet> list, hDBICur& hCursor) {
    // A list whose query fails is freed at once (its destructor leaves the
    // container), so no half-open list stays registered.
    hCursor = nullptr;
    list->OpenTable();
    hCursor = list.release();
}

namespace {

// The open table cursor for TableName, or null: catalog lists are never
// taken for a table.
TNativeDataSet* FindTableCursor(TNativeConnect& connect, const char* tableName) {
    TNativeDataSet* found = nullptr;
    try {
        connect.GetCursorForTable(tableName, found);
    } catch (const EASAException& e) {
        if (e.ErrorCode() != DBIERR_NOSUCHTABLE) {
            throw;
        }
        return nullptr;
    }
    return found != nullptr && !IsCatalogCursor(found) ? found : nullptr;
}

// A cursor opened only to read the table's descriptors; freed with the scope.
std::unique_ptr<TNativeDataSet> OpenTemporary(TNativeConnect& connect, const char* tableName,
                                              const char* indexName, uint16_t indexId, DBIOpenMode openMode,
                                              DBIShareMode shareMode) {
    hDBICur handle = nullptr;
    connect.OpenTable(tableName, indexName, indexId, openMode, shareMode, handle);
    return std::unique_ptr<TNativeDataSet>(static_cast<TNativeDataSet*>(handle));
}

}  // namespace

void TNativeConnect::OpenFieldList(const char* tableName, const char* /*driverType*/,
                                   int32_t /*physicalTypes*/, hDBICur& hCursor) {
    hCursor = nullptr;
    if (tableName == nullptr) {
        throw EASAException(DBIERR_INVALIDPARAM);
    }
    const auto build = [&](TNativeDataSet& source) {
        CURProps props{};
        source.GetCursorProps(props);
        if (props.iFields > 0) {
            std::vector<FLDDesc> descs(props.iFields);
            source.GetFieldDescs(descs.data());
            hCursor = new TFieldList(this, cursors_.get(), descs.data(), props.iFields);
        }
    };
    if (TNativeDataSet* open = FindTableCursor(*this, tableName)) {
        build(*open);
    } else {
        const std::unique_ptr<TNativeDataSet> temporary =
            OpenTemporary(*this, tableName, "", 0, dbiREADONLY, dbiOPENSHARED);
        build(*temporary);
    }
    if (hCursor == nullptr) {
        hCursor = new TFieldList(this, cursors_.get(), nullptr, 0);
    }
}

void TNativeConnect::OpenIndexList(const char* tableName, const char* /*driverType*/, hDBICur& hCursor) {
    hCursor = nullptr;
    if (tableName == nullptr) {
        throw EASAException(DBIERR_INVALIDPARAM);
    }
    // The list is registered like every other cursor, so that one the
    // caller never closes still dies with its connection.
    const auto build = [&](TNativeDataSet& source) {
        CURProps props{};
        source.GetCursorProps(props);
        std::vector<IDXDesc> descs(props.iIndexes);
        if (props.iIndexes > 0) {
            source.GetIndexDescs(descs.data());
        }
        hCursor = new TIndexList(this, cursors_.get(), descs.data(), props.iIndexes);
    };
    TNativeDataSet* open = FindTableCursor(*this, tableName);
    if (open != nullptr && open->GetRecordState() != tsClosed) {
        build(*open);
    } else {
        // A list of the table's indexes is read from the catalog, never from
        // what an earlier open remembered (another connection may have
        // changed them since).
        knownTables_.Forget(CutText(tableName, kTableNameCapacity));
        const std::unique_ptr<TNativeDataSet> temporary =
            OpenTemporary(*this, tableName, "", 0, dbiREADONLY, dbiOPENSHARED);
        build(*temporary);
    }
}

void TNativeConnect::AddIndex(hDBICur hCursor, const char* tableName, const char* /*driverType*/,
                              IDXDesc& idxDesc, const char* keyViolName) {
    if (hCursor != nullptr) {
        static_cast<TNativeDataSet*>(hCursor)->AddIndex(idxDesc, keyViolName);
        return;
    }
    const std::unique_ptr<TNativeDataSet> temporary =
        OpenTemporary(*this, tableName, "", idxDesc.iIndexId, dbiREADWRITE, dbiOPENEXCL);
    temporary->AddIndex(idxDesc, keyViolName);
}

void TNativeConnect::DeleteIndex(hDBICur hCursor, const char* tableName, const char* /*driverType*/,
                                 const char* indexName, const char* indexTagName, uint16_t indexId) {
    if (hCursor != nullptr) {
        static_cast<TNativeDataSet*>(hCursor)->DeleteIndex(indexName, indexTagName, indexId);
        return;
    }
    const std::unique_ptr<TNativeDataSet> temporary =
        OpenTemporary(*this, tableName, indexName, indexId, dbiREADWRITE, dbiOPENEXCL);
    temporary->DeleteIndex(indexName, indexTagName, indexId);
}

void TNativeConnect::TableLoaded(const char* tableName, TNativeDataSet*& obj) {
    if (tableName == nullptr) {
        throw EASAException(DBIERR_INVALIDPARAM);
    }
    for (int i = 0; i < cursors_->GetCount(); ++i) {
        TNativeDataSet* cursor = AsDataSet(cursors_->iGet(i));
        if (cursor != nullptr && vcl::SameText(cursor->GetTableName(), tableName)) {
            obj = cursor;
            return;
        }
    }
    throw EASAException(DBIERR_NOSUCHTABLE, tableName);
}

void TNativeConnect::GetCursorForTable(const char* tableName, TNativeDataSet*& hCursor) {
    if (tableName == nullptr) {
        throw EASAException(DBIERR_INVALIDPARAM);
    }
    std::string name = CutText(tableName, kTableNameCapacity);
    const size_t semicolon = name.find(';');
    if (semicolon != std::string::npos) {
        name.resize(semicolon);
    }
    TableLoaded(name.c_str(), hCursor);
}

// ---- statements -----------------------------------------------------------

void TNativeConnect::QueryAlloc(hDBIStmt& hStmt) {
    auto* stmt = new TNativeDataSet(this, statements_.get(), "", "", 0, dbiREADWRITE, dbiOPENSHARED);
    stmt->SetIsStatement(true);
    hStmt = stmt;
}

void TNativeConnect::QueryPrepare(hDBIStmt hStmt, const char* sqlText) {
    auto* stmt = static_cast<TNativeDataSet*>(hStmt);
    if (stmt == nullptr) {
        throw EASAException(DBIERR_INVALIDHNDL);
    }
    // Anything but a query may change a table (DDL runs through here).
    if (sqlText == nullptr || !IsPlainQuery(sqlText)) {
        knownTables_.Clear();
    }
    stmt->SetSQLText(sqlText == nullptr ? "" : sqlText);
    stmt->PrepareStatement();
}

void TNativeConnect::QExecDirect(DBIQryLang /*language*/, const char* sqlText, hDBICur* /*hCursor*/) {
    hDBIStmt handle = nullptr;
    QueryAlloc(handle);
    std::unique_ptr<TNativeDataSet> stmt(static_cast<TNativeDataSet*>(handle));
    QueryPrepare(handle, sqlText);
    stmt->Execute();
}

void TNativeConnect::QPrepareProc(const char* procName, uint16_t paramCount,
                                  const SPParamDesc* /*paramDescs*/, void* /*recordBuffer*/,
                                  hDBIStmt& hStmt) {
    InternalConnect();
    // A procedure may change any table.
    knownTables_.Clear();
    const std::string name = procName == nullptr ? std::string() : procName;
    if (!IsSafeObjectName(name)) {
        throw EASAException(kEngineTextError, "Invalid procedure name: " + name);
    }
    std::string text = "Call " + name + "(";
    for (uint16_t i = 0; i < paramCount; ++i) {
        text += i == 0 ? "?" : ",?";
    }
    text += ")";
    auto stmt =
        std::make_unique<TNativeDataSet>(this, statements_.get(), "", "", 0, dbiREADWRITE, dbiOPENSHARED);
    stmt->SetIsStatement(true);
    stmt->SetSQLText(text);
    stmt->PrepareStatement();
    hStmt = stmt.release();
}

std::string TNativeConnect::ShowPlan(const std::string& sqlText) {
    const std::string query = "select \"PLAN\"('" + DoubleSingleQuotes(sqlText) + "')";
    if (query.size() > kPlanQueryCapacity) {
        throw EASAException(kEngineTextError, "The statement is too long to be explained.");
    }
    // The input variable carries the query text (the library ignores it);
    // the output starts empty, so a refused plan query gives an empty plan.
    std::vector<char> text(std::max<size_t>(query.size() + 1, 10000), '\0');
    std::memcpy(text.data(), query.data(), query.size());
    std::vector<char> plan(kPlanCapacity + 1, '\0');
    auto in = std::make_unique<SQLDA>();
    auto out = std::make_unique<SQLDA>();
    int16_t inIndicator = 0;
    int16_t outIndicator = 0;
    for (SQLDA* da : {in.get(), out.get()}) {
        std::memset(da, 0, sizeof *da);
        std::memcpy(da->sqldaid, "SQLDA   ", 8);
        da->sqldabc = static_cast<int32_t>(sizeof *da);
        da->sqln = 1;
        da->sqld = 1;
        da->sqlvar[0].sqltype = DT_STRING;
    }
    in->sqlvar[0].sqllen = static_cast<int16_t>(std::min<size_t>(text.size(), 0x7FFF));
    in->sqlvar[0].sqldata = text.data();
    in->sqlvar[0].sqlind = &inIndicator;
    out->sqlvar[0].sqllen = static_cast<int16_t>(kPlanCapacity);
    out->sqlvar[0].sqldata = plan.data();
    out->sqlvar[0].sqlind = &outIndicator;

    int16_t stmt = 0;
    SetConnect();
    client::prepare_describe(&sqlca_, &stmt, text.data(), kPrepareOwnStatement);
    if (sqlca_.sqlcode < 0) {
        return {};
    }
    client::select(&sqlca_, &stmt, in.get(), out.get());
    const bool ok = sqlca_.sqlcode >= 0;
    // The plan statement is the connection's own: it is dropped at once.
    client::dropstmt(&sqlca_, &stmt);
    if (!ok || outIndicator < 0) {
        return {};
    }
    plan[kPlanCapacity] = '\0';
    return plan.data();
}

bool TNativeConnect::OwnsStatement(const TNativeDataSet* stmt) const {
    return stmt != nullptr &&
           statements_->IndexOf(const_cast<vcl::TObject*>(static_cast<const vcl::TObject*>(stmt))) >= 0;
}

// ---- properties of the database handle ----------------------------------------

bool TNativeConnect::IsLiveConnection(const void* handle) {
    const std::lock_guard<std::mutex> guard(liveConnectionsLock);
    return LiveConnections().count(handle) != 0;
}

void TNativeConnect::GetProp(int32_t prop, void* value, uint16_t maxLen, uint16_t& len) {
    len = 0;
    switch (static_cast<uint32_t>(prop)) {
        case vcl::dbDATABASETYPE: {
            static constexpr char kDriverName[] = "SQLANYWHERE";
            if (value == nullptr || maxLen < sizeof kDriverName) {
                throw EASAException(DBIERR_INVALIDPARAM);
            }
            std::memcpy(value, kDriverName, sizeof kDriverName);
            len = sizeof kDriverName;
            break;
        }
        case vcl::dbTRACEMODE: {
            const int32_t none = 0;
            if (value == nullptr || maxLen < sizeof none) {
                throw EASAException(DBIERR_INVALIDPARAM);
            }
            std::memcpy(value, &none, sizeof none);
            len = sizeof none;
            break;
        }
        default:
            break;
    }
}

void TNativeConnect::SetProp(int32_t /*prop*/, int32_t /*value*/) {}

}  // namespace dorvane
