// The library's state for one SQLCA: its connections (one current), its
// prepared statements by number and its cursors by name. Every entry point
// finds its Session through SQLCA.sqlprivate and calls one method here; the
// methods throw DbError and the entry point turns that into sqlcode.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Connection.h"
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
    bool readOnly = false;
    bool noTx = false;
    std::string keyword;
};

// A cursor over a snapshot of its result: a scrollable held server cursor
// fixed when it opens, its exact row count, and a client window of row bodies
// fetched in blocks. Positions run from 1 to count; 0 is before the first row.
class Cursor {
  public:
    Cursor(Connection* conn, const Statement& stmt) : conn_(conn), stmt_(stmt) {}
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Declares and opens the server cursor; returns the row count.
    long Open(const std::vector<std::optional<std::string>>& params, int isolation);
    // Fetches into da; returns 0, 101 or 100 (no row: position unchanged).
    int Fetch(unsigned type, int32_t offset, SQLDA* da);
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
    void RestoreIfLost();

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
    // One decoded copy of the long value last read in pieces.
    long pieceRow_ = 0;
    unsigned pieceColumn_ = 0;
    std::string pieceValue_;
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
    Connection* FindConnection(const std::string& name);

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
    int Fetch(const char* cursor, unsigned type, int32_t offset, SQLDA* da);
    void Close(const char* cursor);
    long GetData(const char* cursor, unsigned column, uint32_t offset, SQLDA* da);
    Cursor* FindCursor(const char* cursor);

    std::string& LastError() { return lastError_; }

  private:
    Statement& StatementFor(const int16_t* stmt);
    std::vector<std::optional<std::string>> Parameters(const Statement& s, const SQLDA* in);
    int RunPlan(const Statement& s, SQLDA* out);
    void ForgetConnection(Connection* c);

    struct Declared {
        int16_t stmt = 0;
        std::unique_ptr<Cursor> cursor;  // when open
    };
    std::map<std::string, std::unique_ptr<Connection>> connections_;  // by upper-case name
    Connection* current_ = nullptr;
    std::map<int16_t, std::unique_ptr<Statement>> statements_;
    std::map<std::string, Declared> cursors_;  // by upper-case name
    std::string lastError_;
};

}  // namespace dorvane::dblib
