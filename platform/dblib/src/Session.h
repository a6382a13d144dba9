// The library's state for one SQLCA: its connections (one current), its
// prepared statements by number and its cursors by name. Every entry point
// finds its Session through SQLCA.sqlprivate and calls one method here; the
// methods throw DbError and the entry point turns that into sqlcode.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Connection.h"
#include "ConnectionVariables.h"
#include "OwnChanges.h"
#include "PositionedWrites.h"
#include "SqlText.h"
#include "Types.h"
#include "dblib.h"

namespace dorvane::dblib {

struct Statement {
    Connection* conn = nullptr;
    std::string sql;
    RewrittenSql rewritten;
    std::string serverName;  // "" for statements the library answers itself
    std::optional<std::string> planText;
    std::vector<unsigned> paramTypes;
    std::vector<ColumnInfo> columns;  // what describe shows
    // Columns the library appends to a cursor's select list for itself (the
    // row identity and version of positioned writes); they follow the shown
    // columns in every fetched row and are never described.
    int identityColumns = 0;
    // The one table a single-table select reads (0 for any other statement)
    // and, per described column, its attnum there (0 for an expression).
    unsigned table = 0;
    std::vector<int> attnums;
    // A statement of the connection-variable family, answered by the library.
    std::optional<VariableStatement> variable;
    // A resolved Call: for each server parameter the caller's variable, and
    // how many variables the caller's descriptor holds.
    std::vector<size_t> paramMap;
    size_t callMarkers = 0;
    bool readOnly = false;
    bool noTx = false;
    bool catalogQuery = false;  // one of the engine's catalog queries: a few rows
    std::string keyword;
};

// A cursor over a snapshot of its result: a scrollable held server cursor
// fixed when it opens, its exact row count, and a client window of row bodies
// fetched in blocks. Positions run from 1 to count; 0 is before the first row.
// Declared outside a transaction the server makes the snapshot at once;
// declared inside one it streams from the executor until the commit, where
// the server keeps its rows (a rollback drops it, and RestoreIfLost opens it
// again on what is committed).
class Cursor {
  public:
    Cursor(Connection* conn, const Statement& stmt) : conn_(conn), stmt_(stmt) {}
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Declares and opens the server cursor; returns the row count.
    long Open(const std::vector<std::optional<std::string>>& params, int isolation);
    // Makes the cursor writable through that table: the identity columns
    // join the select (call before Open).
    void SetWriteTable(const WriteTable* table);
    // Fetches into da; returns 0, 101 or 100 (no row: position unchanged).
    // With forUpdate the row is read again by identity and locked.
    int Fetch(unsigned type, int32_t offset, SQLDA* da, bool forUpdate = false);
    // Positioned update and delete of the current row, put of a new row
    // (see PositionedWrites.h); the cursor shows its own changes.
    void Update(const SQLDA& da);
    int Delete();
    void Put(const SQLDA& da);
    // The table's rows went (TRUNCATE): the cursor stays open and empty.
    void Empty();
    // True when the cursor reads rows of that table.
    bool ReadsTable(unsigned oid) const {
        if (stmt_.table == oid)
            return true;
        for (const ColumnInfo& c : stmt_.columns)
            if (c.table == oid)
                return true;
        return false;
    }
    void Close();
    // Copies a piece of column (from 1) of the current row, from byte offset,
    // into var as raw bytes; returns the value's full length (-1 for NULL).
    long GetData(unsigned column, uint32_t offset, SQLVAR& var);
    const std::vector<ColumnInfo>& Columns() const { return stmt_.columns; }
    Connection* Conn() const { return conn_; }
    long Count() const { return count_; }
    long Position() const { return pos_; }
    // Fetches of blocks so far (the re-read of a row in the window costs none).
    long BlockFetches() const { return blockFetches_; }

  private:
    void Declare();
    void LoadBlock(long target, bool forward);
    // Sends the fetch of the block after the window (see Connection::SendAhead).
    void FetchAhead();
    void RestoreIfLost();
    // The snapshot row at the current position, loaded into the window (or
    // known from an own change); 0 when there is no current row.
    long CurrentSnapshotRow();
    // The current row as the library keeps it: shown and identity texts.
    RowTexts CurrentRow();
    int StoreCurrent(SQLDA* da);
    WriteContext Writer() const;
    // Runs write(Writer()). A write that names a column the server no
    // longer knows by that name (another connection renamed it since the
    // table was described) reads the table's description again and runs once
    // more, when the row's identity stays where the cursor carries it.
    template <class Write>
    auto Writing(Write&& write);
    void CheckWritable() const;

    Connection* conn_;
    Statement stmt_;  // own copy: the statement may be dropped while the cursor is open
    std::vector<std::optional<std::string>> params_;
    std::string serverName_;
    bool open_ = false;
    uint64_t declaredInTx_ = 0;  // transaction that declared it, 0 when outside one
    long count_ = 0;
    long pos_ = 0;
    PgResult window_;
    long windowStart_ = 0;  // position of the window's first row
    long windowRows_ = 0;
    long blockFetches_ = 0;
    const WriteTable* writeTable_ = nullptr;  // owned by the connection's cache
    std::string declareText_;                 // the select with the identity columns
    OwnChanges changes_;
    bool hole_ = false;     // the current row was deleted: the position is between rows
    bool emptied_ = false;  // the table was truncated under the cursor
    // One decoded copy of the long value last read in pieces.
    long pieceRow_ = 0;
    unsigned pieceColumn_ = 0;
    std::string pieceValue_;
};

// Orders connection and cursor names as their upper-case forms (toupper
// byte by byte), so a name is found in any case, without making an
// upper-case copy: every fetch looks up two names. Equal bytes need no
// toupper, which makes the lookup in a name's own spelling cheap.
struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        const size_t n = std::min(a.size(), b.size());
        if (n == 0 || std::memcmp(a.data(), b.data(), n) == 0)
            return a.size() < b.size();
        for (size_t i = 0; i < n; ++i) {
            if (a[i] == b[i])
                continue;
            const int x = std::toupper(static_cast<unsigned char>(a[i]));
            const int y = std::toupper(static_cast<unsigned char>(b[i]));
            if (x != y)
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        return a.size() < b.size();
    }
};

class Session {
  public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Connect(const char* text);
    void Disconnect(const char* name);
    void SetConnect(const char* name);
    Connection* Current();
    // The current connection or null, without checks: for db_cancel_request.
    Connection* CurrentOrNull() const { return current_; }
    Connection* FindConnection(std::string_view name);

    void Prepare(int16_t* stmt, const char* sql, SQLDA* describe);
    void Describe(int16_t* stmt, SQLDA* da);
    void Drop(int16_t* stmt);
    // Runs a prepared statement; a row it returns goes into out. Returns the sqlcode.
    int Execute(int16_t* stmt, SQLDA* in, SQLDA* out, long* rows);
    int ExecuteImmediate(const char* sql, long* rows);
    void Commit();
    void Rollback();

    void Declare(const char* cursor, int16_t* stmt);
    long Open(const char* cursor, SQLDA* params, int isolation);
    void DescribeCursor(const char* cursor, SQLDA* da);
    int Fetch(const char* cursor, unsigned type, int32_t offset, SQLDA* da, unsigned flags = 0);
    void Update(const char* cursor, const SQLDA* da);
    int Delete(const char* cursor);
    void Put(const char* cursor, const SQLDA* da);
    void Close(const char* cursor);
    long GetData(const char* cursor, unsigned column, uint32_t offset, SQLDA* da);
    Cursor* FindCursor(const char* cursor);

    std::string& LastError() { return lastError_; }

  private:
    Cursor& OpenCursor(const char* cursor);
    Statement& StatementFor(const int16_t* stmt);
    std::vector<std::optional<std::string>> Parameters(const Statement& s, const SQLDA* in);
    int RunPlan(const Statement& s, SQLDA* out);
    void Truncate(Connection* conn, const std::string& table);
    void ForgetConnection(Connection* c);

    struct Declared {
        int16_t stmt = 0;
        std::unique_ptr<Cursor> cursor;  // when open
    };
    std::map<std::string, std::unique_ptr<Connection>, NameLess> connections_;  // by name, in any case
    Connection* current_ = nullptr;
    std::string currentName_;  // as the current connection was last named (valid with current_)
    std::map<int16_t, std::unique_ptr<Statement>> statements_;
    std::map<std::string, Declared, NameLess> cursors_;  // by name, in any case
    // The open cursor found last and its name as spelled then; cleared
    // whenever an open cursor closes or goes.
    struct FoundCursor {
        std::string name;
        Cursor* cursor = nullptr;
    };
    FoundCursor found_;
    std::string lastError_;
};

}  // namespace dorvane::dblib
