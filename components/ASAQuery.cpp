// The query component (see ASAQuery.h).
#include "ASAQuery.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "ASAParams.h"
#include "ASAStatementFlags.h"
#include "vcl/DBConsts.h"
#include "vcl/DBErrors.h"
#include "vcl/Forms.h"

namespace dorvane {

namespace {

// Runs an SQL text with parameters on the engine and opens its result as a dataset. An edit of
// sql_ reaches QueryChanged, which drops the old statement and rebuilds text_ and, when parameters
// are checked, params_. To open or execute, CreateCursor prepares text_ through SetPrepared, takes
// unbound parameters from the master, and GetQueryCursor then sends the values and executes.
// SetPrepared refuses to run while a cursor is open, so Close has to come before UnPrepare. The
// data link reopens an active query when its master moves, and the PS methods serve a provider.
constexpr const char* SQueryNoDatabase = "DatabaseName property is not set";
constexpr const char* SQueryDatabaseNotFound = "No database component is named '%s'";

// Returns the first position of word at or after from, or npos. Only text is lowered, so word must
// be passed in lowercase; an empty word never matches.
size_t FindNoCase(const std::string& text, const std::string& word, size_t from = 0) {
    if (word.empty() || text.size() < word.size())
        return std::string::npos;
    for (size_t i = from; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() &&
               std::tolower(static_cast<unsigned char>(text[i + k])) == static_cast<unsigned char>(word[k]))
            ++k;
        if (k == word.size())
            return i;
    }
    return std::string::npos;
}

#ifndef DORVANE_VCL4
// The first table named after "from": an identifier, quoted or not, with
// its owner; empty when the statement joins several tables.
std::string TableNameFromSQL(const std::string& sql) {
    size_t from = FindNoCase(sql, "from");
    while (from != std::string::npos) {
        // Rejects a hit inside a longer word: in "select fromage from t" the first "from" is
        // followed by 'a', so the scan goes on to the second.
        const bool startOk = from == 0 || !std::isalnum(static_cast<unsigned char>(sql[from - 1]));
        const bool endOk = from + 4 >= sql.size() || !std::isalnum(static_cast<unsigned char>(sql[from + 4]));
        if (startOk && endOk)
            break;
        from = FindNoCase(sql, "from", from + 1);
    }
    if (from == std::string::npos)
        return {};
    size_t i = from + 4;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
        ++i;
    std::string name;
    while (i < sql.size()) {
        const char c = sql[i];
        // A quoted part is copied whole with its quotes, so "dba"."my table" comes back unchanged;
        // a quote that never closes gives an empty name.
        if (c == '"') {
            const size_t close = sql.find('"', i + 1);
            if (close == std::string::npos)
                return {};
            name += sql.substr(i, close - i + 1);
            i = close + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$') {
            name += c;
            ++i;
        } else {
            break;
        }
    }
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
        ++i;
    if (i < sql.size() && sql[i] == ',')
        return {};
    return name;
}
#endif

}  // namespace

// Picks the engine's liveness setting: 1 if a live result is requested and no comma is left after
// the cuts, else 2. For "select a, b from t where x = 1" the cuts leave " t", so requestLive
// decides; "select a from t, u" gives 2 either way. The column list is cut away first because its
// commas say nothing about the number of tables.
int QueryLiveness(const std::string& sql, bool requestLive) {
    std::string s = sql;
    const size_t from = FindNoCase(s, "from");
    if (from != std::string::npos) {
        s.erase(0, from + 4);
    } else {
        s.erase(0, std::min<size_t>(3, s.size()));
    }
    const size_t where = FindNoCase(s, "where");
    // Counted from 1, "where" at p >= 2 takes the character before it too.
    if (where != std::string::npos && where >= 1)
        s.erase(where - 1);
    if (s.find(',') != std::string::npos)
        return 2;
    return requestLive ? 1 : 2;
}

// ---------------------------------------------------------------------------
// The master link

vcl::TDataSet* TASAQueryDataLink::GetDetailDataSet() {
    return query_;
}

void TASAQueryDataLink::ActiveChanged() {
    if (query_->Active())
        query_->RefreshParams();
}

void TASAQueryDataLink::CheckBrowseMode() {
    if (query_->Active())
        query_->CheckBrowseMode();
}

void TASAQueryDataLink::RecordChanged(vcl::TField* field) {
    // A null field means the whole record changed, as when the master scrolls; a change to one
    // field doesn't reopen the detail.
    if (field == nullptr && query_->Active())
        query_->RefreshParams();
}

// ---------------------------------------------------------------------------
// Life

TASAQuery::TASAQuery(vcl::TComponent* owner)
    : TASADataSet(owner),
      sql_(std::make_unique<vcl::TStringList>()),
      params_(std::make_unique<vcl::TParams>(this)),
      dataLink_(std::make_unique<TASAQueryDataLink>(this)) {
    sql_->SetOnChange([this](vcl::TObject* sender) { QueryChanged(sender); });
    SetCacheBlobs(false);
}

TASAQuery::~TASAQuery() {
    Destroying();
    // Closing can raise, and an exception must not leave a destructor, so it goes to the
    // application's handler.
    try {
        Disconnect();
    } catch (const std::exception& e) {
        vcl::Application().HandleException(this, e);
    }
    dataLink_->SetDataSource(nullptr);
    // The callback captures this, so it is removed before the members are torn down.
    sql_->SetOnChange(nullptr);
}

void TASAQuery::Disconnect() {
    Close();
    UnPrepare();
}

TSQLAnywhere* TASAQuery::Engine() {
    if (Database() == nullptr) {
        // A query without a database of its own would have no engine to
        // talk to: say which name found none.
        if (DatabaseName().empty())
            vcl::DatabaseError(SQueryNoDatabase, this);
        TASADatabase* db = dorvane::FindDatabase(DatabaseName());
        if (db == nullptr)
            vcl::DatabaseErrorFmt(SQueryDatabaseNotFound, {DatabaseName()}, this);
        SetDatabase(db);
    }
    return Database()->Engine();
}

// ---------------------------------------------------------------------------
// SQL and parameters

void TASAQuery::SetQuery(vcl::TStrings* value) {
    vcl::TStringList empty;
    if (value == nullptr)
        value = &empty;
    // An equal text is left alone, which keeps the prepared statement and the parameter values.
    if (sql_->Text() == value->Text())
        return;
    Disconnect();
    // The update bracket turns clearing and refilling into one change event, so QueryChanged
    // parses the finished text once.
    sql_->BeginUpdate();
    try {
        sql_->Assign(value);
    } catch (...) {
        sql_->EndUpdate();
        throw;
    }
    sql_->EndUpdate();
}

void TASAQuery::QueryChanged(vcl::TObject* /*sender*/) {
    text_ = sql_->Text();
    // While the form is loading, the text is only translated: params_ is not rebuilt and nothing
    // is disconnected.
    if (ComponentState().Contains(vcl::csReading)) {
        text_ = params_->ParseSQL(text_, false);
        return;
    }
    Disconnect();
    savedData_.clear();
    if (paramCheck_ || ComponentState().Contains(vcl::csDesigning)) {
        // Parses into a fresh list and carries the old values over by name before params_ is
        // replaced, so a parameter whose name survives the edit keeps its value.
        vcl::TParams fresh(this);
        text_ = fresh.ParseSQL(sql_->Text(), true);
        fresh.AssignValues(params_.get());
        params_->Clear();
        params_->Assign(&fresh);
    }
    DataEvent(vcl::dePropertyChange, 0);
}

void TASAQuery::SetParamsList(vcl::TParams* value) {
    if (value != nullptr)
        params_->AssignValues(value);
}

// ---------------------------------------------------------------------------
// Master and detail

void TASAQuery::SetDataSource(vcl::TDataSource* value) {
    if (value != nullptr && IsLinkedTo(value))
        vcl::DatabaseError(vcl::SCircularDataLink, this);
    dataLink_->SetDataSource(value);
}

vcl::TDataSource* TASAQuery::GetDataSource() {
    return dataLink_->DataSource();
}

void TASAQuery::SetParamsFromCursor() {
    vcl::TDataSource* source = dataLink_->DataSource();
    vcl::TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
    if (master == nullptr)
        return;
    master->FieldDefs()->Update();
    for (int i = 0; i < params_->Count(); ++i) {
        vcl::TParam* param = params_->Items(i);
        // A bound parameter already has a value of its own, which the master must not overwrite.
        if (param->Bound())
            continue;
        param->AssignField(master->FieldByName(param->Name()));
        // AssignField marks the parameter as bound; clearing that lets the next master record
        // supply the value again.
        param->SetBound(false);
    }
}

// Reopens the query so that CreateCursor picks up the master's new values. A master that is
// closed, or in dsSetKey where its fields hold search keys, leaves the query as it is.
void TASAQuery::RefreshParams() {
    DisableControls();
    try {
        vcl::TDataSource* source = dataLink_->DataSource();
        vcl::TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
        if (master != nullptr && master->Active() && master->State() != vcl::dsSetKey) {
            Close();
            Open();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TASAQuery::GetDetailLinkFields(vcl::TList* masterFields, vcl::TList* detailFields) {
    masterFields->Clear();
    detailFields->Clear();
    vcl::TDataSource* source = dataLink_->DataSource();
    if (source == nullptr || source->DataSet() == nullptr)
        return;
    for (int i = 0; i < params_->Count(); ++i) {
        const std::string& name = params_->Items(i)->Name();
        if (vcl::TField* masterField = source->DataSet()->FindField(name)) {
            masterFields->Add(masterField);
            if (vcl::TField* own = FindField(name))
                detailFields->Add(own);
        }
    }
}

// ---------------------------------------------------------------------------
// Preparing and running

void TASAQuery::Prepare() {
    PrepareUnderDBFlag(*this, dbfPrepared, [this] { SetPrepared(true); });
}

void TASAQuery::UnPrepare() {
    SetPrepared(false);
    SetDBFlag(dbfPrepared, false);
}

void TASAQuery::SetPrepare(bool value) {
    if (value) {
        Prepare();
    } else {
        UnPrepare();
    }
}

// Asking for the current state does nothing, except that an open cursor raises even then.
// prepared_ is set last, so a failed PrepareSQL leaves it false.
void TASAQuery::SetPrepared(bool value) {
    if (Handle() != nullptr)
        vcl::DatabaseError(vcl::SDataSetOpen, this);
    if (value == prepared_)
        return;
    if (value) {
        rowsAffected_ = -1;
        checkRowsAffected_ = true;
        if (text_.size() < 2)
            vcl::DatabaseError(vcl::SEmptySQLStatement, this);
        PrepareSQL(text_.c_str());
    } else {
        // The count belongs to the statement, so it must be read before FreeStatement. prepared_
        // is still true here, which makes RowsAffected ask the engine instead of returning the
        // stored number.
        if (checkRowsAffected_)
            rowsAffected_ = RowsAffected();
        FreeStatement();
    }
    prepared_ = value;
}

void TASAQuery::PrepareSQL(const char* text) {
    GetStatementHandle(text);
    Engine()->SetEngProp(StatementHandle(), stmtprop::kUniDirectional, uniDirectional_ ? 1 : 0);
}

void TASAQuery::GetStatementHandle(const char* sqlText) {
    TSQLAnywhere* engine = Engine();
    dorvane::Check(engine, engine->QAlloc(DBHandle(), vcl::qrylangSQL, StatementHandle()));
    try {
        // Liveness describes a cursor, so a statement prepared for ExecSQL goes without it.
        if (!executing_) {
            const int liveness = QueryLiveness(sqlText, requestLive_ && !ForceUpdateCallback());
            dorvane::Check(engine, engine->SetEngProp(StatementHandle(), stmtprop::kLiveness, liveness));
        }
        // Lacking field rights, the engine is asked once more; a second
        // refusal is an error rather than a loop that never ends.
        if (!CheckOpen(engine->QPrepare(StatementHandle(), sqlText)))
            dorvane::Check(engine, engine->QPrepare(StatementHandle(), sqlText));
    } catch (...) {
        // prepared_ is still false at this point, so a later SetPrepared(false) would return early
        // and never free this handle.
        engine->QFree(StatementHandle());
        throw;
    }
}

void TASAQuery::FreeStatement() {
    if (StatementHandle() == nullptr)
        return;
    // Asks Database() directly, because this class's Engine() would search for a database by name
    // and raise if it found none.
    TSQLAnywhere* engine = Database() != nullptr ? Database()->Engine() : nullptr;
    if (engine == nullptr) {
        StatementHandle() = nullptr;
        return;
    }
    const DBIResult r = engine->QFree(StatementHandle());
    if (!ComponentState().Contains(vcl::csDestroying))
        dorvane::Check(engine, r);
}

// Prepares if needed, then binds, then executes. With genHandle false, as from ExecSQL, no cursor
// is requested and the result is null.
hDBICur TASAQuery::CreateCursor(bool genHandle) {
    hDBICur result = nullptr;
    if (sql_->Count() == 0) {
        checkRowsAffected_ = true;
        vcl::DatabaseError(vcl::SEmptySQLStatement, this);
    }
    // Read by GetStatementHandle during preparation only; it is reset on both paths so that a
    // later open still sets its liveness.
    executing_ = !genHandle;
    try {
        SetPrepared(true);
    } catch (...) {
        executing_ = false;
        throw;
    }
    executing_ = false;
    try {
        if (dataLink_->DataSource() != nullptr)
            SetParamsFromCursor();
        result = GetQueryCursor(genHandle);
    } catch (...) {
        checkRowsAffected_ = true;
        throw;
    }
    // A cursor means a result set, so no row count is fetched when the statement is freed. Without
    // a cursor, or after a failed execution, it is.
    checkRowsAffected_ = result == nullptr;
    return result;
}

hDBICur TASAQuery::GetQueryCursor(bool genHandle) {
    TSQLAnywhere* engine = Engine();
    if (params_->Count() > 0)
        SetQueryParams(engine, this, StatementHandle(), params_.get());
    hDBICur cursor = nullptr;
    dorvane::Check(engine, engine->QExec(StatementHandle(), genHandle ? &cursor : nullptr));
    return cursor;
}

void TASAQuery::ExecSQL() {
    CheckInactive();
    RunUnderDBFlag(*this, dbfExecSQL, [this] { CreateCursor(false); });
}

bool TASAQuery::SetDBFlag(int flag, bool value) {
    if (!value) {
        // Only the flag itself left: the statement goes with it.
        if (OnlyDBFlag(*this, flag))
            SetPrepared(false);
    }
    return TASADataSet::SetDBFlag(flag, value);
}

// While prepared, the engine is asked on each call; afterwards the number saved by
// SetPrepared(false) is returned. The result is -1 when the property call fails or delivers no
// bytes.
int32_t TASAQuery::RowsAffected() {
    if (!prepared_)
        return rowsAffected_;
    int32_t count = 0;
    uint16_t length = 0;
    if (Engine()->GetEngProp(StatementHandle(), stmtprop::kRowCount, &count, sizeof count, length) != 0 ||
        length == 0)
        return -1;
    return count;
}

// ---------------------------------------------------------------------------
// Stored data

void TASAQuery::ReadBinaryData(vcl::TStream& stream) {
    // Takes what is left from the current position to the end, so anything before that position is
    // not part of the data.
    const int64_t size = stream.Size() - stream.Position();
    savedData_.assign(static_cast<size_t>(size > 0 ? size : 0), 0);
    if (!savedData_.empty())
        stream.ReadBuffer(savedData_.data(), static_cast<int64_t>(savedData_.size()));
}

void TASAQuery::WriteBinaryData(vcl::TStream& stream) {
    if (!savedData_.empty())
        stream.WriteBuffer(savedData_.data(), static_cast<int64_t>(savedData_.size()));
}

bool TASAQuery::ParamDataStored(const TASAQuery* ancestor) const {
    return ParamListStored(params_.get(), ancestor != nullptr ? ancestor->params_.get() : nullptr);
}

void TASAQuery::WriteParamData(vcl::TStream& stream) {
    WriteParamList(stream, params_.get());
}

void TASAQuery::ReadParamData(vcl::TStream& stream) {
    ReadParamList(stream, params_.get(), this);
}

// ---------------------------------------------------------------------------
// The provider interface

#ifndef DORVANE_VCL4
std::unique_ptr<vcl::TIndexDef> TASAQuery::PSGetDefaultOrder() {
    // An order known to the base class wins; the SQL text is searched only without one.
    if (auto base = TASADataSet::PSGetDefaultOrder())
        return base;
    // The ORDER BY list of the text, as an index definition.
    const std::string text = sql_->Text();
    const size_t order = FindNoCase(text, "order by");
    if (order == std::string::npos)
        return nullptr;
    std::string fields;
    std::string item;
    // Runs one step past the end, where a made-up comma flushes the last item; a semicolon ends
    // the list early. "order by name desc, id" yields "name;id".
    for (size_t i = order + 8; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (c == ',' || c == ';') {
            // The first word of each item is the column; ASC/DESC follow it.
            size_t a = item.find_first_not_of(" \t\r\n");
            if (a != std::string::npos) {
                size_t b = item.find_first_of(" \t\r\n", a);
                if (!fields.empty())
                    fields += ';';
                fields += item.substr(a, b == std::string::npos ? std::string::npos : b - a);
            }
            item.clear();
            if (c == ';')
                break;
        } else {
            item += c;
        }
    }
    if (fields.empty())
        return nullptr;
    return std::make_unique<vcl::TIndexDef>(nullptr, "", fields, vcl::TIndexOptions{});
}

// A null or empty list keeps the present values but still closes the query, so the next open
// executes afresh.
void TASAQuery::PSSetParams(vcl::TParams* params) {
    if (params != nullptr && params->Count() > 0)
        params_->Assign(params);
    Close();
}

std::string TASAQuery::PSGetTableName() {
    return TableNameFromSQL(sql_->Text());
}

void TASAQuery::PSSetCommandText(const std::string& commandText) {
    // Setting the text fires the change event, so QueryChanged drops the old statement; an empty
    // command leaves the query untouched.
    if (!commandText.empty())
        sql_->SetText(commandText);
}

vcl::TPSCommandType TASAQuery::PSGetCommandType() {
    const std::string text = sql_->Text();
    // Opening parentheses are skipped too, so "(SELECT 1)" counts as a select. Another first word,
    // such as "with", gives ctQuery, and a blank text gives ctUnknown.
    const size_t a = text.find_first_not_of(" \t\r\n(");
    if (a == std::string::npos)
        return vcl::ctUnknown;
    const std::string word = text.substr(a, 6);
    if (FindNoCase(word, "select") == 0)
        return vcl::ctSelect;
    if (FindNoCase(word, "insert") == 0)
        return vcl::ctInsert;
    if (FindNoCase(word, "update") == 0)
        return vcl::ctUpdate;
    if (FindNoCase(word, "delete") == 0)
        return vcl::ctDelete;
    return vcl::ctQuery;
}

#endif

}  // namespace dorvane
