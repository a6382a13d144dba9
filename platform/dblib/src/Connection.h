// One server connection of an SQLCA: libpq underneath, SQL Anywhere's chained
// transactions on top. The server transaction is begun by the library before
// the first statement that needs one (a write, or any statement at isolation
// level 2 and above) and after every commit or rollback; a connection that
// only reads at levels 0 and 1 never sits idle in a transaction; one that the
// application begins itself (BEGIN, see Begin) starts at once. Every
// statement inside a transaction runs under a savepoint, sent in one pipeline
// with the statement, so that a failing statement undoes only itself.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ConnectionString.h"
#include "DbError.h"
#include "Types.h"

namespace dorvane::dblib {

class ClientSlot;
class ConnectionVariables;
class Trace;
struct WriteTable;

struct PgResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// Library settings: SQLCONNECT holds defaults for connection keys and the
// settings that a connection string cannot carry.
struct Settings {
    ConnectionString defaults;
    int textCapacity = 4095;
    int numericScale = 6;
    int blockRows = 1000;
    static Settings FromEnvironment();  // throws DbError on a malformed SQLCONNECT
};

// One command sent in a pipeline.
struct Command {
    enum Kind { kQuery, kPrepare, kDescribePrepared, kExecPrepared, kSync } kind = kQuery;
    std::string text;  // SQL text, or the prepared statement's name
    std::string sql;   // for kPrepare: the SQL text
    const std::vector<std::optional<std::string>>* params = nullptr;
    // Per parameter 0 (text) or 1 (binary); null: all text.
    const std::vector<int>* formats = nullptr;

    static Command Query(std::string text, const std::vector<std::optional<std::string>>* params = nullptr) {
        Command c;
        c.text = std::move(text);
        c.params = params;
        return c;
    }
    static Command Sync() {
        Command c;
        c.kind = kSync;
        return c;
    }
};

// Isolation levels as an open's isolation argument numbers them.
enum IsolationLevel : int {
    kReadUncommitted = 0,
    kReadCommitted = 1,
    kRepeatableRead = 2,
    kSerializable = 3,
};

enum class RunMode {
    kRead,    // needs a transaction only at isolation level 2 and above
    kWrite,   // begins the transaction when none is open
    kCursor,  // a cursor operation: no transaction, no savepoint
    kNoTx,    // a statement the server refuses inside a transaction
};

// True when this process reaches a local server under that engine name.
bool KnownEngine(const std::string& name);
// The local database directory of that engine name, or "".
std::string EngineDirectory(const std::string& name);

class Connection {
  public:
    // Connects as the connection string says (see Connection.cpp). Throws DbError.
    static std::unique_ptr<Connection> Open(const ConnectionString& cs, const Settings& settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    PGconn* Pg() const { return pg_; }
    // The server's cancel key, made once at connect, so that db_cancel_request
    // can send it from another thread or a signal handler (PQcancel).
    PGcancel* CancelKey() const { return cancel_; }
    // False once the server went away or stopped answering.
    bool Alive() const { return !lost_ && PQstatus(pg_) == CONNECTION_OK; }
    const TypeSettings& Types() const { return types_; }
    int BlockRows() const { return blockRows_; }
    bool InTransaction() const { return inTx_; }
    // True when a read now runs inside a transaction (an open one, or level 2 and above).
    bool ReadNeedsTransaction() const { return inTx_ || isolation_ >= kRepeatableRead; }
    uint64_t TransactionId() const { return txId_; }
    // True when the transaction numbered id ended in a rollback.
    bool RolledBack(uint64_t id) const { return rolledBack_.count(id) != 0; }
    // The level for the next transaction start (0 to 3).
    void SetIsolation(int level);

    // Frees a server cursor or prepared statement (CLOSE, DEALLOCATE).
    // Outside a transaction it goes with the next pipeline, which saves a
    // round trip; its failure is of no interest, since what it frees is gone
    // either way. Inside one it runs at once, so that it ends with it.
    void Cleanup(std::string sql);

    // Sends the commands in one pipeline under the transaction rules of mode
    // and returns one result per command (kSync gives none). Throws DbError for
    // the first failing command, after undoing only that statement.
    std::vector<PgResult> Run(const std::vector<Command>& commands, RunMode mode);

    // Sends the commands as a write (RunMode::kWrite) that waits at most a
    // few seconds for a row that another connection holds (kErrLocked then). The
    // wait is set once per transaction and stays until the next statement
    // that is no such write, which gets the server's default again.
    std::vector<PgResult> RunWithLockWait(const std::vector<Command>& commands);

    // A write statement that the library prepares once per connection and
    // text (positioned updates, deletes, puts, the re-read with a lock): its
    // server name and whether the server may already hold it. Null when the
    // connection holds as many as it keeps: the statement then runs unprepared.
    struct WriteStatement {
        std::string name;
        bool prepared = false;
    };
    WriteStatement* WriteStatementFor(const std::string& sql);

    // Begins the server transaction now, at level (0 to 3) when given: the
    // application's own transaction, in which cursors stream from the
    // executor until the end keeps them (see Cursor). Nothing happens when
    // one is open already.
    void Begin(std::optional<int> level);
    void Commit();
    void Rollback();

    // Blocks of a forward scan fetched ahead: the FETCHes of the next blocks
    // are sent in a pipeline while the client converts the rows it has, so
    // the server formats them meanwhile. Every other use of the connection
    // collects them first and keeps them for their cursor. Inside a
    // transaction each block has a savepoint of its own, so a failing fetch
    // leaves the transaction as it was. SendAhead gives up quietly when the
    // send fails; the cursor's own fetch then reports the fault (inside a
    // transaction TakeAhead throws the failed block's error, since the
    // cursor cannot run again).
    void SendAhead(const std::string& cursor, long start, long rows);
    // The block of that server cursor from row start when one was fetched
    // ahead and arrived whole, else null; blocks before it are dropped.
    PgResult TakeAhead(const std::string& cursor, long start);
    // The row after the last block fetched ahead for that cursor (0 when
    // none), and how many such blocks there are.
    long AheadEnd(const std::string& cursor) const;
    int AheadBlocks(const std::string& cursor) const;
    // Drops what was fetched ahead for that cursor (it closes).
    void ForgetAhead(const std::string& cursor);

    // A name for a server object of this connection ("dorvane_s12").
    std::string NextName(const char* prefix) {
        return std::string("dorvane_") + prefix + std::to_string(++names_);
    }

    // Describes the columns of a described statement or result.
    std::vector<ColumnInfo> Columns(const PGresult* res);

    void TraceLine(const std::string& text);

    // The connection variables (CREATE VARIABLE ...) that the library keeps
    // for this connection.
    ConnectionVariables& Variables();
    // What positioned writes need to know of a table, read once per
    // connection (throws DbError when it is no table that can be written).
    const WriteTable& WriteTableOf(unsigned tableOid);
    // Forgets what was read of every table (a statement may have changed
    // one, or a rollback undone a change), or of one; cursors opened before
    // keep theirs.
    void ForgetTables();
    void ForgetTable(unsigned tableOid);

  private:
    Connection() = default;
    void CheckAlive();
    PGresult* NextResult();
    // The next result in pipeline mode, past the null that ends each
    // statement's results; throws when the connection broke.
    PGresult* NextPipelineResult();
    PgResult Exec(const char* sql);
    // The steps of Run. A pipeline: what the library sends around the
    // caller's commands, and what was sent, in order.
    struct Pipeline {
        bool begin = false;        // begins the transaction
        bool savepoint = false;    // the caller's commands run under a savepoint
        bool endLockWait = false;  // ends the lock wait of the writes before
        bool cleanups = false;     // sends the cleanups put off first
        std::vector<int> order;
    };
    struct Collected {
        std::vector<PgResult> results;   // one per caller's command
        std::optional<DbError> failure;  // the first
        bool began = false;              // the transaction began
    };
    Pipeline PlanPipeline(RunMode mode) const;
    void Send(const Command& cmd);
    void SendPipeline(Pipeline& p, const std::vector<Command>& commands);
    // The result of one statement in pipeline mode, its end marker consumed.
    PgResult CollectStatement();
    Collected CollectPipeline(const Pipeline& p);
    // Undoes the failed statement only: to its savepoint, or the whole
    // transaction when this pipeline began it.
    void UndoFailedStatement(const Pipeline& p, bool began);
    // Rolls back a transaction that cannot go on.
    void AbandonTransaction();
    // Collects the results up to the next sync; returns the error that
    // came with it (the commit of an implicit transaction failed), if any.
    PgResult WaitForSync();
    // Collects every block fetched ahead that is still on the wire.
    void DrainAhead();
    // Collects the oldest one; false when the connection broke.
    bool ReceiveAhead();
    // Rolls back to the savepoint of a block fetched ahead that failed
    // inside a transaction, once no more are on the wire.
    void UndoFailedAhead();
    struct TypeRow {
        unsigned base;
        int typmod;
        char category;
    };
    const TypeRow& TypeOf(unsigned oid);
    struct TableInfo {
        char relkind = 0;
        std::map<int, uint16_t> flags;  // attnum -> flags
        std::set<int> notNull;
    };
    const TableInfo& TableOf(unsigned tableOid);

    PGconn* pg_ = nullptr;
    PGcancel* cancel_ = nullptr;
    TypeSettings types_;
    int blockRows_ = 1000;
    bool inTx_ = false;
    bool lost_ = false;
    int livenessMs_ = 120000;
    uint64_t txId_ = 0;
    std::set<uint64_t> rolledBack_;
    int isolation_ = kReadCommitted;
    uint64_t names_ = 0;
    std::shared_ptr<ClientSlot> slot_;
    std::unique_ptr<Trace> trace_;
    std::map<unsigned, TypeRow> typeCache_;
    std::map<unsigned, TableInfo> tableCache_;
    std::unique_ptr<ConnectionVariables> variables_;
    std::map<unsigned, std::unique_ptr<WriteTable>> writeTables_;
    // Descriptions forgotten while a cursor may still write through them.
    std::vector<std::unique_ptr<WriteTable>> retiredWriteTables_;
    std::unordered_map<std::string, WriteStatement> writeStatements_;  // by SQL text
    uint64_t lockWaitTx_ = 0;    // the transaction whose writes' lock wait is set
    bool keepLockWait_ = false;  // set while RunWithLockWait runs its pipeline
    std::string serverKey_;
    std::string dbn_;
    struct Ahead {
        long start = 0;
        long end = 0;  // the row after the block asked for
        PgResult rows;
    };
    struct OnWire {
        std::string cursor;
        long start = 0;
        long end = 0;
        bool guarded = false;  // under a savepoint of its own (inside a transaction)
    };
    struct AheadFailure {
        long start = 0;
        DbError error;
    };
    std::map<std::string, AheadFailure> aheadFailures_;  // by server cursor name
    bool aheadUndo_ = false;  // a guarded block failed: its savepoint is still to undo
    std::map<std::string, std::deque<Ahead>> aheadBlocks_;  // arrived, by server cursor name
    std::deque<OnWire> aheadOnWire_;                        // sent, in order
    std::vector<std::string> pendingCleanup_;               // see Cleanup
};

}  // namespace dorvane::dblib
