// The engine's cursor (see NativeCursor.h): statements, the result
// descriptor, the server cursor, moves and re-reads, properties.
#include "NativeCursor.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "ClientCalls.h"
#include "EngineErrors.h"
#include "NativeConnect.h"
#include "ProtocolNumbers.h"
#include "RecordLayout.h"
#include "SqlNames.h"
#include "StatementParams.h"

namespace dorvane {

namespace {

// Restores a flag when the scope ends, also when it ends by an exception.
class TFlagReset {
  public:
    // The constructor only remembers the value and does not set the flag; the value is written
    // when the scope ends. A caller that needs the flag raised in the meantime sets it itself
    // first, as ReOpenCursor and GetWorkRecord do.
    TFlagReset(bool& flag, bool value) : flag_(flag), value_(value) {}
    ~TFlagReset() { flag_ = value_; }
    TFlagReset(const TFlagReset&) = delete;
    TFlagReset& operator=(const TFlagReset&) = delete;

  private:
    bool& flag_;
    bool value_;
};

// A null name becomes an empty string, so the constructor can be given null for the table or the
// index. Longer names are cut to kTableNameCapacity.
std::string CutName(const char* name) {
    return name == nullptr ? std::string() : CutText(name, kTableNameCapacity);
}

// Guards the set below, which holds bare addresses that are compared and never followed. The set
// is a function-local static, so it exists by the time the first statement registers.
std::mutex liveStatementsLock;
std::unordered_set<const void*>& LiveStatements() {
    static std::unordered_set<const void*> statements;
    return statements;
}

}  // namespace

// ---- construction ---------------------------------------------------------

TNativeDataSet::TNativeDataSet(TNativeConnect* connection, TContainer* container, const char* tableName,
                               const char* indexName, uint16_t /*indexId*/, DBIOpenMode openMode,
                               DBIShareMode shareMode)
    : OwnerContainer(container),
      OpenMode(openMode),
      ShareMode(shareMode),
      Fields(this),
      IndexName(CutName(indexName)),
      FetchWord(connection->FetchWord()),
      OpenWord(connection->OpenWord()),
      CursorFlag(connection->CursorFlag()),
      SelectList(std::make_unique<vcl::TStringList>()),
      RangeList(std::make_unique<vcl::TStringList>()),
      OrderList(std::make_unique<vcl::TStringList>()),
      connection_(connection),
      connName_(connection->GetConnName()),
      sqlca_(connection->Sqlca()),
      tableName_(CutName(tableName)) {
    // The container lists the cursor but the entry has to go when the cursor does, so the
    // destructor takes it out again. A null container is allowed and means that no list knows this
    // cursor.
    if (OwnerContainer != nullptr) {
        OwnerContainer->AppendItem(this);
    }
}

TNativeDataSet::~TNativeDataSet() {
    // Leaving the set of live statements and the container comes first, so neither lists the
    // object any more while its parts are being taken down.
    SetIsStatement(false);
    if (OwnerContainer != nullptr) {
        OwnerContainer->DeleteItem(this);
    }
    CloseTable();
    Fields.Clear();
    // A destructor cannot report: a server cursor that will not close (the
    // connection is gone, for one) is given up with the cursor.
    try {
        InternalCloseCursor();
    } catch (const EASAException&) {
    }
    ClearIndexInfo();
    // A separate try block, so a server cursor that failed to close above does not keep the two
    // descriptors from being freed.
    try {
        FreeParamSQLDA();
        FreeSqlda();
    } catch (const EASAException&) {
    }
}

// The set changes only when the flag really flips, so setting the same value twice does nothing.
// The destructor relies on this and passes false for ordinary cursors too.
void TNativeDataSet::SetIsStatement(bool value) {
    if (value == isStatement_) {
        return;
    }
    isStatement_ = value;
    const std::lock_guard<std::mutex> guard(liveStatementsLock);
    if (value) {
        LiveStatements().insert(this);
    } else {
        LiveStatements().erase(this);
    }
}

// Only the address is looked up and the object is not touched, so the question may be asked about
// a handle whose object is already gone.
bool TNativeDataSet::IsLiveStatement(const void* handle) {
    const std::lock_guard<std::mutex> guard(liveStatementsLock);
    return LiveStatements().count(handle) != 0;
}

// ---- library calls --------------------------------------------------------

void TNativeDataSet::SetConnect() {
    client::setconnect(sqlca_, connName_.c_str());
}

// The outcome is read from the SQLCA that this cursor shares with its connection. The check
// therefore has to follow the library call directly, before another call writes its own outcome
// over it. Code 100, no row, raises DBIERR_EOF here.
void TNativeDataSet::CheckResult() {
    connection_->CheckResult();
}

void TNativeDataSet::RaiseParam(DBIResult code) {
    throw EASAException(code);
}

// ---- statement and descriptors --------------------------------------------

void TNativeDataSet::PrepareStatement() {
    // The old statement is dropped before the flag is cleared, so preparing
    // again never leaves a statement behind on the server.
    InternalCloseCursor();
    StatementPrepared = false;
    std::string text;
    // Ready SQL text wins over the lists. Otherwise the select, range and order pieces are joined
    // in that order with a space after each, so "Select * from T" and an order clause cannot run
    // together. With no text and no select piece there is nothing to prepare, and DBIERR_QRYEMPTY
    // is raised.
    if (!SQLText.empty()) {
        text = SQLText;
    } else {
        CheckParam(SelectList->Count() == 0, DBIERR_QRYEMPTY);
        for (const vcl::TStringList* list : {SelectList.get(), RangeList.get(), OrderList.get()}) {
            for (int i = 0; i < list->Count(); ++i) {
                text += list->Strings(i);
                text += ' ';
            }
        }
    }
    // The parameter descriptor belongs to the statement text: preparing the
    // same text again (a reopen) keeps the values set for the next open.
    const bool sameText = ParamState != nullptr && ParamState->PreparedText == text;
    if (!sameText) {
        FreeParamSQLDA();
    }
    if (ParamState == nullptr) {
        ParamState = std::make_unique<TParamState>();
    }
    // Emptied before the library call and set again only after success. If the prepare fails, the
    // remembered text is empty and cannot equal the next text, which holds at least one space or
    // the SQL itself, so the next attempt starts with a fresh parameter descriptor.
    ParamState->PreparedText.clear();
    InternalPrepare(StatementNumber, text, nullptr, nullptr, kPrepareCursorStatement);
    CheckResult();
    StatementPrepared = true;
    ParamState->PreparedText = text;
}

// Prepares the statement if need be, describes its columns, gives them buffers and retypes the
// date columns. If the descriptor has room for 10 columns and the statement has 14,
// ReAdjustSqldaSize makes a new one for 14. That one is empty, hence the second describe call.
void TNativeDataSet::Describe(int option) {
    AllocDefaultSqlda();
    if (!StatementPrepared) {
        PrepareStatement();
    }
    if (StatementPrepared) {
        InternalDescribe(StatementNumber, ResultSqlda.get(), option);
        CheckResult();
        if (ReAdjustSqldaSize()) {
            InternalDescribe(StatementNumber, ResultSqlda.get(), option);
            CheckResult();
        }
    }
    FillSQLDA();
    AdjustSQLDA();
}

// Runs a statement that delivers no cursor. An already prepared statement is used again as it is,
// so repeated calls with new parameter values cost no new prepare.
void TNativeDataSet::Execute() {
    if (CursorOpen) {
        ASAExceptionMsg(connection_, "Executed \"Execute\" with an open cursor");
    }
    if (!StatementPrepared) {
        PrepareStatement();
    }
    // A procedure call's output, input/output and result values come back
    // through the output descriptor and go into the caller's record.
    InternalExecuteinto(StatementNumber, ParamSqlda.get(), OutputSqlda());
    CheckResult();
    StoreOutputParams();
    // The library reports the rows a statement touched; the statement's row
    // count property gives them to the components.
    if (sqlca_->sqlerrd[2] >= 0) {
        RowCount = sqlca_->sqlerrd[2];
    }
    // The commit comes last because it goes through the same SQLCA and would overwrite the row
    // count read above. It happens only while the application has no transaction of its own open.
    if (GetAutoCommit()) {
        InternalCommit();
    }
}

// The wrappers for prepare, describe, execute_into and get_data select the connection, make one
// library call and leave the outcome in the SQLCA. The caller must call CheckResult before making
// another call.
void TNativeDataSet::InternalPrepare(int16_t& stmt, const std::string& sql, SQLDA* desc1, SQLDA* desc2,
                                     uint16_t option) {
    SetConnect();
    client::prepare_into(sqlca_, &stmt, sql.c_str(), desc1, desc2, option);
}

void TNativeDataSet::InternalDescribe(int16_t& stmt, SQLDA* sqlda, int option) {
    SetConnect();
    client::describe(sqlca_, &stmt, sqlda, static_cast<unsigned>(option));
}

void TNativeDataSet::InternalExecuteImmediate(const std::string& sql) {
    SetConnect();
    client::execute_imm(sqlca_, sql.c_str(), kExecuteImmediateOption);
    // Stricter than CheckResult: any code other than 0 raises, including 101 and 109, which
    // CheckResult lets pass. The exception also carries the SQL text.
    if (connection_->GetErrorCode() != 0) {
        throw EASAException(connection_, sql);
    }
}

void TNativeDataSet::InternalExecuteinto(int16_t& stmt, SQLDA* in, SQLDA* out) {
    SetConnect();
    client::execute_into(sqlca_, &stmt, in, out);
}

void TNativeDataSet::InternalGetData(const std::string& cursorName, uint16_t column, int32_t offset,
                                     SQLDA* sqlda) {
    SetConnect();
    client::get_data(sqlca_, cursorName.c_str(), column, static_cast<uint32_t>(offset), sqlda);
}

// The old descriptor is freed first, so every SQLVAR pointer taken from it is invalid afterwards.
// The count is passed by value, which lets callers hand in the sqld of the very descriptor being
// replaced.
void TNativeDataSet::AllocSqlda(uint16_t count) {
    FreeSqlda();
    ResultSqlda = AllocSqldaHandle(count, "result");
    SavedDataPointers = std::make_unique<TContainer>();
    SavedDataPointers->SetCapacity(count);
}

bool TNativeDataSet::ReAdjustSqldaSize() {
    // sqld is the number of columns the statement has and sqln the number the descriptor has room
    // for. A true result tells the caller that the new descriptor is still empty and has to be
    // described again.
    if (ResultSqlda != nullptr && ResultSqlda->sqld > ResultSqlda->sqln) {
        AllocSqlda(static_cast<uint16_t>(ResultSqlda->sqld));
        return true;
    }
    return false;
}

void TNativeDataSet::FillSQLDA() {
    // A descriptor that already has its buffers is left alone, so a second call neither allocates
    // again nor undoes the retyping done by AdjustSQLDA.
    if (IsFilled(ResultSqlda)) {
        return;
    }
    CheckParam(ResultSqlda == nullptr, DBIERR_INVALIDPARAM);
    // With string results the library turns the columns into strings of one width, so none of the
    // handling by type below applies and HasLongColumns is not touched.
    if (StringResults) {
        if (client::fill_s_sqlda(ResultSqlda.get(), kStringResultWidth) == nullptr) {
            throw EASAException(kEngineTextError, "The client library could not allocate result buffers.");
        }
        MarkFilled(ResultSqlda);
        return;
    }
    // Long and binary columns get no buffer (their values are read in
    // pieces) and varchar columns are read as strings; the described types
    // of the long columns are put back once the buffers exist.
    std::vector<TSQLFixer> fixers;
    const int count = ResultSqlda->sqld;
    for (int i = 0; i < count; ++i) {
        SQLVAR& var = ResultSqlda->sqlvar[i];
        const int16_t nullBit = static_cast<int16_t>(var.sqltype & DT_NULLS_ALLOWED);
        switch (var.sqltype & DT_TYPES) {
            case DT_LONGVARCHAR:
            case DT_LONGBINARY:
                fixers.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(var.sqltype)});
                var.sqllen = 4;
                var.sqldata = nullptr;
                HasLongColumns = true;
                break;
            // A plain binary column is handled like a long one. It is shown to fill_sqlda as
            // DT_LONGBINARY, and the loop after the call gives it back DT_BINARY. The fixer must
            // be stored before the type is changed, or the described type would be lost.
            case DT_BINARY:
                fixers.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(var.sqltype)});
                var.sqllen = 4;
                var.sqldata = nullptr;
                var.sqltype = static_cast<int16_t>(DT_LONGBINARY | nullBit);
                HasLongColumns = true;
                break;
            case DT_DATE:
            case DT_TIME:
                var.sqllen = 15;
                break;
            case DT_VARCHAR:
                // The nulls-allowed bit stays: a null text must still arrive
                // as a null indicator.
                var.sqltype = static_cast<int16_t>(DT_STRING | nullBit);
                break;
            default:
                break;
        }
    }
    SQLDA* filled = client::fill_sqlda(ResultSqlda.get());
    for (const TSQLFixer& fixer : fixers) {
        ResultSqlda->sqlvar[fixer.Index].sqltype = static_cast<int16_t>(fixer.NativeType);
    }
    // Tested only after the types are put back, so a failed allocation does not leave the
    // descriptor with the temporary types.
    if (filled == nullptr) {
        throw EASAException(kEngineTextError, "The client library could not allocate result buffers.");
    }
    MarkFilled(ResultSqlda);
}

void TNativeDataSet::AdjustSQLDA() {
    if (ResultSqlda == nullptr) {
        return;
    }
    // Timestamps are to arrive as an SQLDATETIME structure and not as text. The nulls-allowed bit
    // is carried over into the new type. A column already retyped no longer matches, so running
    // this twice changes nothing more.
    for (int i = 0; i < ResultSqlda->sqld; ++i) {
        SQLVAR& var = ResultSqlda->sqlvar[i];
        if ((var.sqltype & DT_TYPES) == DT_TIMESTAMP) {
            var.sqltype = static_cast<int16_t>(DT_TIMESTAMP_STRUCT | (var.sqltype & DT_NULLS_ALLOWED));
            var.sqllen = sizeof(SQLDATETIME);
        }
    }
    // A descriptor made again for a cursor whose fields exist (a reopen)
    // gets the date and time retyping that building the fields applied.
    for (int i = 0; i < Fields.Count() && i < ResultSqlda->sqld; ++i) {
        // Fields are numbered from 1 and descriptor columns from 0, so column 0 belongs to field
        // 1. The loop stops at the shorter of the two, and on a first open, before any field is
        // built, it does nothing.
        const FLDDesc& desc = Fields.GetField(i + 1)->Desc();
        if (desc.iFldType == fldDATE || desc.iFldType == fldTIME) {
            SQLVAR& var = ResultSqlda->sqlvar[i];
            var.sqltype = static_cast<int16_t>(DT_TIMESTAMP_STRUCT | (var.sqltype & DT_NULLS_ALLOWED));
            var.sqllen = sizeof(SQLDATETIME);
        }
    }
}

void TNativeDataSet::FreeSqlda() {
    FreeSqldaHandle(ResultSqlda);
    SavedDataPointers.reset();
}

void TNativeDataSet::FreeParamSQLDA() {
    FreeSqldaHandle(ParamSqlda);
}

uint16_t TNativeDataSet::GetNativeFieldCount() const {
    return ResultSqlda == nullptr ? 0 : static_cast<uint16_t>(ResultSqlda->sqld);
}

// The index counts from 0 and must be below GetNativeFieldCount, and the statement must have been
// described. The pointer is good only until AllocSqlda or FreeSqlda replaces the descriptor.
SQLVAR* TNativeDataSet::GetFieldInfo(int index) const {
    return &ResultSqlda->sqlvar[index];
}

SQLVAR* TNativeDataSet::GetParamInfo(int index) const {
    return &ParamSqlda->sqlvar[index];
}

void TNativeDataSet::SetTableName(const char* name) {
    // Null keeps the present name, while an empty string replaces it.
    if (name != nullptr) {
        tableName_ = CutName(name);
    }
}

bool TNativeDataSet::GetAutoCommit() const {
    return connection_ != nullptr && connection_->GetCommitOperation();
}

void TNativeDataSet::InternalCommit() {
    connection_->Commit();
    connection_->CheckResult();
}

// ---- opening and closing --------------------------------------------------

void TNativeDataSet::OpenTable() {
    {
        // Reopening falls back to false when this block ends, also by the early return or an
        // exception, so one reopen cannot make a later open skip its describe step.
        TFlagReset reopening(Reopening, false);
        if (SelectList->Count() == 0 && SQLText.empty()) {
            // The name goes into the statement text unquoted, so a name that IsSafeObjectName
            // refuses stops the open before any SQL is built.
            if (!IsSafeObjectName(tableName_)) {
                throw EASAException(kEngineTextError, "Invalid table name: " + tableName_);
            }
            SelectList->Add("Select * from " + tableName_);
            if (CursorOpen && !Reopening) {
                ClearIndexInfo();
            }
            if (!Reopening) {
                Describe(kDescribeTableSelect);
            }
            if (GetIndexCount() > 0) {
                // A table with indexes is always opened in the order of one of them. If none was
                // chosen, the first one, number 0, is taken.
                if (IndexNumber == kNoIndex) {
                    IndexNumber = 0;
                }
                SwitchToIndex(IndexName.c_str(), nullptr, 0, false);
                // Ordered and open: the first move goes to the first row.
                RecordState = tsNoPos;
                return;
            }
        }
        // Reached for SQL text, for a prepared select list and for a table without indexes. The
        // flag makes OpenServerCursor describe the columns once more from the opened cursor.
        DescribeOnOpen = true;
        if (CursorOpen && !Reopening) {
            ClearIndexInfo();
        }
        if (!Reopening) {
            Describe(kDescribeStatement);
        }
    }
    if (!CursorOpen) {
        InternalOpenCursor();
    }
    RecordState = tsNoPos;
    // With no key chosen, CurrentIndex is still filled from the chosen index or, failing that, the
    // first one. GetCursorProps takes the key length from it.
    if (KeyNumber == kNoIndex) {
        if (IndexNumber != kNoIndex) {
            GetIndexDesc(IndexNumber, CurrentIndex);
        } else if (GetIndexCount() > 0) {
            GetIndexDesc(0, CurrentIndex);
        }
    }
}

// Closing an open cursor also drops its statement, so a reopen prepares anew. A statement that is
// prepared but not yet opened is used as it stands.
void TNativeDataSet::InternalOpenCursor() {
    if (CursorOpen) {
        InternalCloseCursor();
    }
    if (!StatementPrepared) {
        PrepareStatement();
    }
    OpenServerCursor(DescribeOnOpen);
}

void TNativeDataSet::OpenServerCursor(bool describe) {
    // Each open gets a fresh name, "CURSOR" and at most 10 digits, so 16 characters at the
    // longest.
    CursorName_ = "CURSOR" + std::to_string(NextCursorStamp());
    const unsigned options = CursorOptions(CursorFlag, CatalogQuery);
    SetConnect();
    client::declare(sqlca_, CursorName_.c_str(), &StatementNumber, options);
    CheckResult();
    RecordNumber = TRecordNumber();
    CursorOpen = false;
    RecNoAdjusted = false;
    SetConnect();
    client::open(sqlca_, CursorName_.c_str(), ParamSqlda.get(), static_cast<int16_t>(OpenWord),
                 static_cast<int16_t>(connection_->IsolationLevel()), options);
    CheckResult();
    // Read before the describe calls below, which write to the same SQLCA. A negative count is an
    // estimate: -250 gives a RowCount of 250 with RowCountEstimated set.
    const int32_t count = sqlca_->sqlerrd[2];
    RowCountEstimated = count < 0;
    RowCount = count < 0 ? -count : count;
    // The first describe call serves to learn the column count. The descriptor is then made again
    // at that size, which empties it, so the columns are described a second time before buffers
    // are allocated.
    if (describe) {
        SetConnect();
        client::describe_cursor(sqlca_, CursorName_.c_str(), ResultSqlda.get(), kDescribeOpenCursor);
        CheckResult();
        // Renew the descriptor with exactly the described columns.
        AllocSqlda(static_cast<uint16_t>(ResultSqlda->sqld));
        SetConnect();
        client::describe_cursor(sqlca_, CursorName_.c_str(), ResultSqlda.get(), kDescribeOpenCursor);
        CheckResult();
        FillSQLDA();
        AdjustSQLDA();
    }
    // Set only after every step has passed its check, so an open that raises leaves CursorOpen
    // false.
    CursorOpen = true;
    RecordNumber = TRecordNumber::First();
}

void TNativeDataSet::InternalCloseCursor() {
    // Both flags fall even when the library refuses: a cursor that cannot be
    // closed cannot be used again either, and the next open starts over.
    if (CursorOpen) {
        TFlagReset open(CursorOpen, false);
        SetConnect();
        client::close(sqlca_, CursorName_.c_str());
        CheckResult();
    }
    // The cursor runs on this statement, so it is closed before the statement is dropped. A
    // statement that was prepared but never opened is dropped here as well.
    if (StatementPrepared) {
        TFlagReset prepared(StatementPrepared, false);
        SetConnect();
        client::dropstmt(sqlca_, &StatementNumber);
        CheckResult();
    }
}

void TNativeDataSet::ReOpenCursor() {
    Reopening = true;
    TFlagReset reopening(Reopening, false);
    // The text is unchanged on a plain reopen, so PrepareStatement keeps the parameter values. The
    // position is not restored: RecordNumber is back at the first row and RecordState keeps its
    // old value.
    InternalOpenCursor();
}

// ---- fetching and moving --------------------------------------------------

void TNativeDataSet::InternalFetchRecord(int fetchType, int32_t offset) {
    SetConnect();
    client::fetch(sqlca_, CursorName_.c_str(), static_cast<unsigned>(fetchType), offset, ResultSqlda.get(),
                  static_cast<int16_t>(FetchWord), FetchForUpdate ? CUR_FORUPDATE : 0);
    // A fetch that finds no row raises here, so the descriptor is unpacked only after a fetch that
    // succeeded.
    CheckResult();
    InternalReadBuffer();
}

void TNativeDataSet::InternalFirstRecord() {
    RecordLocked = false;
    // The number and the delete mark change only after the fetch succeeded. The lock flag falls
    // before it, because the move gives up the locked row in any case.
    InternalFetchRecord(FetchAbsolute, 1);
    RecordNumber = TRecordNumber::First();
    RecNoAdjusted = false;
}

void TNativeDataSet::InternalLastRecord() {
    RecordLocked = false;
    InternalFetchRecord(FetchAbsolute, -1);
    RecordNumber = TRecordNumber::Last();
    RecNoAdjusted = false;
}

void TNativeDataSet::InternalNextRecord() {
    RecordLocked = false;
    // The recovery below reads the last row and may leave CurrentBuffer changed, so the caller's
    // pointer is kept and put back before the second try.
    uint8_t* buffer = CurrentBuffer;
    try {
        InternalFetchRecord(FetchRelative, 1);
    } catch (const EASAException& e) {
        if (e.NativeError() != SQLE_NO_CURRENT_ROW) {
            throw;
        }
        // No current row (the row under the position is gone): go to the
        // last row and try the move again into the caller's record.
        InternalLastRecord();
        CurrentBuffer = buffer;
        InternalFetchRecord(FetchRelative, 1);
    }
    // After a delete the following row moves up into the freed number. If row 5 was deleted, the
    // former row 6 is now row 5, so a step forward must leave the number at 5. Without the mark
    // the number goes up by one.
    if (!(RecNoAdjusted && RecordNumber.NextTakesItAfterDelete())) {
        RecordNumber = RecordNumber.Next();
    }
    RecNoAdjusted = false;
}

void TNativeDataSet::InternalPrevRecord() {
    RecordLocked = false;
    // Worked out before the mark is cleared. For numbers counted from the end it is the preceding
    // row that takes over: with -3 deleted, the former -4 is now -3, and the number must stay.
    const bool adjusted = RecNoAdjusted && RecordNumber.PriorTakesItAfterDelete();
    RecNoAdjusted = false;
    uint8_t* buffer = CurrentBuffer;
    try {
        InternalFetchRecord(FetchRelative, -1);
    } catch (const EASAException& e) {
        if (e.NativeError() != SQLE_NO_CURRENT_ROW) {
            throw;
        }
        InternalFirstRecord();
        CurrentBuffer = buffer;
        InternalFetchRecord(FetchRelative, -1);
    }
    if (!adjusted) {
        RecordNumber = RecordNumber.Prior();
    }
}

void TNativeDataSet::SetRecordNumber(int32_t number) {
    const TRecordNumber target(number);
    if (target.IsFromEnd()) {
        if (RecordState != tsEmpty) {
            // The result may have changed length since; the position is
            // taken anyway.
            try {
                InternalFetchRecord(FetchAbsolute, target.FetchOffset());
            } catch (const EASAException&) {
            }
        }
    } else if (RecordState != tsEmpty) {
        InternalFetchRecord(FetchAbsolute, target.FetchOffset());
    }
    // In state tsEmpty nothing was fetched and only the number is recorded; the delete mark then
    // stays for the next move. A failed fetch counted from the start raises before this point and
    // leaves the old number.
    RecordNumber = target;
    // An absolute positioning names the row by its present number: a mark
    // left by a delete no longer applies.
    if (RecordState != tsEmpty) {
        RecNoAdjusted = false;
    }
}

void TNativeDataSet::SettoSeqNo(int32_t number) {
    RecordLocked = false;
    SetRecordNumber(number);
}

void TNativeDataSet::GetNextRecord(DBILockType lock, void* record, RECProps* props) {
    record = RecordForFilters(record);
    // CheckFilter reads this to know which way to go on when the fetched row does not pass the
    // filters.
    LastDirection = tdNext;
    SetInternalBuffer(record);
    // On a row, or on a gap (tsEmpty), the move is one step from the server's position; before any
    // row it fetches row 1. After the end it raises DBIERR_EOF without a library call. A fetch
    // that raises skips FinishMove, so RecordState stays as it was.
    switch (RecordState) {
        case tsPos:
        case tsEmpty:
            InternalNextRecord();
            break;
        case tsNoPos:
        case tsFirst:
            InternalFirstRecord();
            break;
        case tsLast:
        case tsClosed:
            throw EASAException(DBIERR_EOF);
    }
    FinishMove(lock, record, props);
}

void TNativeDataSet::GetPriorRecord(DBILockType lock, void* record, RECProps* props) {
    record = RecordForFilters(record);
    LastDirection = tdPrev;
    SetInternalBuffer(record);
    switch (RecordState) {
        case tsPos:
        case tsEmpty:
            InternalPrevRecord();
            break;
        case tsNoPos:
        case tsLast:
            InternalLastRecord();
            break;
        case tsFirst:
        case tsClosed:
            throw EASAException(DBIERR_BOF);
    }
    FinishMove(lock, record, props);
}

void* TNativeDataSet::RecordForFilters(void* record) {
    // A move without a record (a search) still has to see the filters.
    if (record == nullptr && Filters.FilterActive()) {
        return Filters.ScratchRecord(GetWorkBufferSize());
    }
    return record;
}

void TNativeDataSet::FinishMove(DBILockType lock, void* record, RECProps* props) {
    CheckFilter(record);
    // On the row now: a locking read of it must find a current record.
    RecordState = tsPos;
    if (lock != dbiNOLOCK) {
        GetRecord(lock, record, props);
    }
    // Filled in last, since skipping filtered rows changes the record number.
    if (props != nullptr) {
        props->iPhyRecNum = PhysicalRecordNumber();
    }
}

void TNativeDataSet::CheckFilter(void* record) {
    if (record == nullptr || !Filters.FilterActive()) {
        return;
    }
    // Leaving row 3 forward when only row 7 passes, the first move brings row 4 and this loop
    // fetches 5, 6 and 7. If no row passes, the fetch beyond the last one raises and ends the
    // loop. The buffer is set again each time so that every row lands in the caller's record.
    while (!Filters.FilteredRecord(record, PhysicalRecordNumber())) {
        SetCurrentBuffer(record);
        if (LastDirection == tdPrev) {
            InternalPrevRecord();
        } else {
            InternalNextRecord();
        }
    }
}

void TNativeDataSet::GetRecord(DBILockType lock, void* record, RECProps* props) {
    record = RecordForFilters(record);
    SetInternalBuffer(record);
    switch (RecordState) {
        case tsPos:
            GetWorkRecord(lock, record);
            try {
                CheckFilter(record);
            } catch (const EASAException&) {
                // The re-read row no longer passes the filters and no further one does in that
                // direction. A pending forced re-read then searches once more from row 1; the flag
                // is cleared first, so this happens only once.
                if (ForceRereadPending) {
                    ForceRereadPending = false;
                    RecordState = tsNoPos;
                    GetNextRecord(lock, record, props);
                    return;
                }
                if (lock == dbiWRITELOCK) {
                    RecordLocked = false;
                }
                throw;
            }
            return;
        case tsFirst:
            throw EASAException(DBIERR_EOF);
        case tsLast:
            throw EASAException(DBIERR_BOF);
        case tsEmpty:
            // The position is on a gap, so the following row is tried, then the preceding one, and
            // at last row 1 by way of tsNoPos. If that fails too, the exception reaches the
            // caller.
            try {
                GetNextRecord(lock, record, props);
            } catch (const EASAException&) {
                try {
                    GetPriorRecord(lock, record, props);
                } catch (const EASAException&) {
                    RecordState = tsNoPos;
                    GetNextRecord(lock, record, props);
                }
            }
            return;
        case tsNoPos:
        case tsClosed:
            throw EASAException(DBIERR_NOCURRREC);
    }
}

// Re-reads the current row by taking a bookmark and going back to it. FetchForUpdate is raised
// before that, so that fetches made on the way ask for CUR_FORUPDATE, and it falls again however
// the method ends. A row already locked is not read again.
void TNativeDataSet::GetWorkRecord(DBILockType lock, void* record) {
    int32_t bookmark = 0;
    GetBookMark(&bookmark);
    SetInternalBuffer(record);
    FetchForUpdate = lock == dbiWRITELOCK;
    TFlagReset fetchForUpdate(FetchForUpdate, false);
    if (!RecordLocked) {
        SetToBookmark(&bookmark);
        if (lock == dbiWRITELOCK) {
            LockRecord(lock);
        }
        RecordState = tsPos;
    }
}

void TNativeDataSet::ReadBlock(int32_t& count, void* buffer) {
    // On entry count is the number of records wanted, on return the number delivered. With 10
    // wanted and 4 left, count is 4 when DBIERR_EOF is raised. The buffer needs room for all
    // wanted records at GetWorkBufferSize bytes each.
    const int32_t wanted = count;
    count = 0;
    CheckParam(buffer == nullptr, DBIERR_INVALIDPARAM);
    // The offset is a full-width count: a block of more than 64 KB must not
    // wrap around onto its own first records.
    size_t offset = 0;
    while (count < wanted) {
        GetNextRecord(dbiNOLOCK, static_cast<uint8_t*>(buffer) + offset, nullptr);
        ++count;
        offset += GetWorkBufferSize();
    }
}

void TNativeDataSet::ForceRecordReread(void* record) {
    ForceReread();
    GetRecord(dbiNOLOCK, record, nullptr);
}

// ---- properties -----------------------------------------------------------

void TNativeDataSet::GetProp(int32_t prop, void* value, uint16_t maxLen, uint16_t& len) {
    len = 0;
    // The reported length is separate from the size written because kPropMaxFieldId writes four
    // bytes but answers with the caller's maxLen. An unknown property writes nothing and leaves
    // len at 0.
    const auto write = [&](const void* data, uint16_t size, uint16_t reported) {
        CheckParam(value == nullptr || maxLen < size, DBIERR_INVALIDPARAM);
        std::memcpy(value, data, size);
        len = reported;
    };
    switch (prop & 0xFFFF) {
        case kPropMaxProps: {
            const int16_t v = kPropertyCount;
            write(&v, sizeof v, sizeof v);
            break;
        }
        case kPropXltMode: {
            const int32_t v = 0;
            write(&v, sizeof v, sizeof v);
            break;
        }
        case kPropMaxFieldId: {
            const int32_t v = Fields.Count();
            write(&v, sizeof v, maxLen);
            break;
        }
        case kPropUniDirectional: {
            const int32_t v = UniDirectional ? -1 : 0;
            write(&v, sizeof v, sizeof v);
            break;
        }
        case kPropRowCount: {
            // May be an estimate from the open; the sign that told so was dropped in
            // OpenServerCursor. After Execute it is the number of rows the statement touched.
            const int32_t v = RowCount;
            write(&v, sizeof v, sizeof v);
            break;
        }
        default:
            break;
    }
}

void TNativeDataSet::SetProp(int32_t prop, int32_t value) {
    switch (prop & 0xFFFF) {
        case kPropUniDirectional:
            UniDirectional = value != 0;
            break;
        case kPropMakeCrack:
            // Puts the cursor on a gap: the next move steps from the server's position, and
            // GetRecord looks for a neighbouring row.
            RecordState = tsEmpty;
            break;
        case kPropLiveness:
            OpenMode = value == vcl::wantLIVE ? dbiREADWRITE : dbiREADONLY;
            break;
        default:
            break;
    }
}

void TNativeDataSet::GetCursorProps(CURProps& props) {
    // Cleared first, so members not set below read as 0. The field count is also 0 as long as
    // nothing has been described.
    std::memset(&props, 0, sizeof props);
    props.iFields = GetNativeFieldCount();
    props.iRecSize = GetRecordSize();
    props.iRecBufSize = GetWorkBufferSize();
    props.iKeySize = CurrentIndex.iKeyLen;
    props.iIndexes = GetIndexCount();
    props.iBookMarkSize = GetBookMarkSize();
    props.bBookMarkStable = ShareMode == dbiOPENEXCL ? BOOL16_TRUE : 0;
    props.eOpenMode = OpenMode;
    props.eShareMode = ShareMode;
    props.iSeqNums = 1;
    props.bSoftDeletes = 0;
    props.exltMode = vcl::xltNONE;
    props.bUniDirectional = UniDirectional ? BOOL16_TRUE : 0;
    props.eprvRights = 0xFF;
    props.iFilters = static_cast<uint16_t>(Filters.Count());
}

void TNativeDataSet::SetToBegin() {
    // No row is fetched here. The next GetNextRecord fetches row 1, and GetPriorRecord raises
    // DBIERR_BOF.
    RecordState = tsFirst;
}

}  // namespace dorvane
