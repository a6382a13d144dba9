// Connections, statements and cursors of one SQLCA (see Session.h).
#include "Session.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "CaseFold.h"
#include "DbError.h"
#include "Descriptors.h"
#include "Dialect.h"
#include "ProcedureCall.h"
#include "TableNames.h"
#include "Values.h"

namespace dorvane::dblib {
namespace {

// The level that "BEGIN [TRANSACTION | WORK] ISOLATION LEVEL ..." asks for,
// as the open's isolation argument numbers them; none when not named.
std::optional<int> IsolationLevelNamed(const std::vector<std::string>& words) {
    // Only the two words after LEVEL decide. For BEGIN ISOLATION LEVEL READ COMMITTED, first is
    // READ and second is COMMITTED, which gives kReadCommitted; REPEATABLE and SERIALIZABLE are
    // settled by first alone.
    const auto at = std::find(words.begin(), words.end(), "LEVEL");
    if (at == words.end() || at + 1 == words.end())
        return std::nullopt;
    const std::string& first = *(at + 1);
    // Empty when the text ends after first, so a bare LEVEL READ counts as kReadCommitted.
    const std::string second = at + 2 != words.end() ? *(at + 2) : "";
    if (first == "READ")
        return second == "UNCOMMITTED" ? kReadUncommitted : kReadCommitted;
    if (first == "REPEATABLE")
        return kRepeatableRead;
    if (first == "SERIALIZABLE")
        return kSerializable;
    return std::nullopt;
}

// Longest plan text in bytes that RunPlan stores; Prepare describes the PLAN column one byte
// longer, as 4096.
constexpr size_t kPlanLimit = 4095;

// Runs send(text); when the server refuses a table or column name that
// stands for another (see TableNames.h), text takes the resolved name and it
// runs again.
template <typename Send>
auto WithResolvedNames(Connection& conn, std::string& text, Send&& send) {
    // send must read text by reference, because a retry differs from the run before only in what
    // text then holds. Attempts 0 to 3 may replace a name, so send runs at most five times and the
    // fifth refusal reaches the caller.
    for (int attempt = 0;; ++attempt) {
        try {
            return send();
        } catch (const DbError& e) {
            std::optional<std::string> fixed;
            if (attempt < 4 &&
                (e.SqlState() == sqlstate::kUndefinedTable || e.SqlState() == sqlstate::kUndefinedColumn))
                fixed = ResolveRefusedName(conn, text, e.SqlState(), e.Message());
            // Other errors, and names with no replacement, leave as the server's own DbError,
            // rethrown unchanged.
            if (!fixed)
                throw;
            text = std::move(*fixed);
        }
    }
}

// COPY from or to the client has no place in this interface.
void RefuseClientCopy(std::string_view sql) {
    // Only a statement whose first word is COPY is searched, so STDIN or STDOUT as a word in other
    // statements does no harm.
    const std::vector<std::string> words = LeadingKeywords(sql, 64);
    if (words.empty() || words[0] != "COPY")
        return;
    for (const std::string& w : words)
        if (w == "STDIN" || w == "STDOUT")
            throw DbError(kErrNotImplemented, "Feature not implemented: COPY with STDIN or STDOUT");
}

// Statements after which what the connection read of its tables may be
// out of date: they change a table's columns, keys or name, or undo that.
bool ChangesTables(const std::string& keyword) {
    // Both callers answer a plain ROLLBACK before they ask this. The ROLLBACK that gets here comes
    // from ExecuteImmediate, as ROLLBACK TO a savepoint or ROLLBACK PREPARED.
    return keyword == "ALTER" || keyword == "CREATE" || keyword == "DROP" || keyword == "ROLLBACK";
}

}  // namespace

Session::~Session() {
    // Teardown runs from the dependent to the owner: found_ points into cursors_, and cursors and
    // statements hold plain pointers to connections that connections_ owns. The connections
    // therefore go last.
    found_.cursor = nullptr;
    cursors_.clear();
    statements_.clear();
    current_ = nullptr;
    connections_.clear();
}

// Opens a connection and makes it current. The name comes from CON in the text, else from CON in
// the environment's defaults, else it is empty. The members change only after Connection::Open has
// returned, so a failed open leaves the former connection current.
void Session::Connect(const char* text) {
    const ConnectionString cs = ConnectionString::Parse(text != nullptr ? text : "");
    const Settings settings = Settings::FromEnvironment();
    std::string name = cs.Get("CON");
    if (name.empty()) {
        const std::string fromEnv = settings.defaults.Get("CON");
        name = fromEnv;
    }
    // Kept as spelled: lookups in any case find it (NameLess), and the usual
    // lookup in the same spelling compares bytes only.
    const std::string key = name;
    // The map compares through NameLess, so "Main" is refused while "MAIN" exists. The unnamed
    // connection is kept under the empty string, which allows one of them.
    if (connections_.count(key) != 0)
        throw DbError(kErrAlreadyExists, name.empty() ? "An unnamed connection already exists"
                                                      : "A connection named " + name + " already exists");
    std::unique_ptr<Connection> c = Connection::Open(cs, settings);
    current_ = c.get();
    currentName_ = key;
    connections_[key] = std::move(c);
}

Connection* Session::FindConnection(std::string_view name) {
    // NameLess is transparent, so the lookup takes the string_view as it is, without building a
    // std::string.
    auto it = connections_.find(name);
    return it == connections_.end() ? nullptr : it->second.get();
}

void Session::ForgetConnection(Connection* c) {
    // Everything that points to c must go before c itself is erased at the end. The cursors go
    // first, then the statements, then current_.
    found_.cursor = nullptr;
    // Only the open cursor is destroyed; the declaration stays in the map with its statement
    // number.
    for (auto& [name, d] : cursors_)
        if (d.cursor && d.cursor->Conn() == c)
            d.cursor.reset();
    // No DEALLOCATE is sent here, as Drop would do: PostgreSQL's prepared statements end with
    // their connection.
    for (auto it = statements_.begin(); it != statements_.end();) {
        if (it->second->conn == c)
            it = statements_.erase(it);
        else
            ++it;
    }
    if (current_ == c)
        current_ = nullptr;
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
        if (it->second.get() == c) {
            connections_.erase(it);
            break;
        }
}

void Session::Disconnect(const char* name) {
    // A null or empty name means the current connection, not the one stored under the empty name.
    // When the current one goes, no other takes its place: calls that need one fail until Connect
    // or SetConnect chooses it.
    Connection* c = (name == nullptr || *name == '\0') ? current_ : FindConnection(name);
    if (c == nullptr)
        throw DbError(kErrNotConnected, "Not connected to a database");
    ForgetConnection(c);
}

void Session::SetConnect(const char* name) {
    // The engine names its connection before every call: the name of the
    // current one, spelled as it was last set, needs no lookup.
    if (current_ != nullptr && name != nullptr && currentName_ == name)
        return;
    // A null name looks for the unnamed connection. An unknown name leaves no connection current,
    // rather than letting later statements run on the former one.
    current_ = FindConnection(name != nullptr ? name : "");
    if (current_ == nullptr) {
        currentName_.clear();
        throw DbError(kErrServerNotFound, "Connection not found");
    }
    currentName_ = name != nullptr ? name : "";
}

Connection* Session::Current() {
    // No connection and a lost connection share one code and differ only in the message. The
    // returned pointer stays owned by connections_.
    if (current_ == nullptr)
        throw DbError(kErrNotConnected, "Not connected to a database");
    if (!current_->Alive())
        throw DbError(kErrNotConnected, "Not connected to a database: the connection was lost");
    return current_;
}

Statement& Session::StatementFor(const int16_t* stmt) {
    if (stmt == nullptr)
        throw DbError(kErrInvalidStatement, "Invalid statement");
    auto it = statements_.find(*stmt);
    if (it == statements_.end())
        throw DbError(kErrInvalidStatement, "Invalid statement");
    // The statement's own connection is checked, not the current one, so a statement goes on
    // working after SetConnect has moved elsewhere. The reference returned lasts until the
    // statement is dropped or replaced.
    Connection* c = it->second->conn;
    if (!c->Alive())
        throw DbError(kErrNotConnected, "Not connected to a database: the connection was lost");
    return *it->second;
}

void Session::Prepare(int16_t* stmt, const char* sql, SQLDA* describe) {
    // Builds the whole Statement aside and enters it in statements_ only at the end. If anything
    // throws before that, *stmt and the statement it names are unchanged.
    if (stmt == nullptr)
        throw DbError(kErrInvalidStatement, "Invalid statement");
    if (sql == nullptr)
        throw DbError(kErrSyntax, "Syntax error: no statement text");
    Connection* conn = Current();
    auto s = std::make_unique<Statement>();
    s->conn = conn;
    s->sql = sql;
    s->keyword = FirstKeyword(sql);
    s->planText = PlanQueryText(sql);
    // A plan query is not sent to the server here. It is described as one text column, and RunPlan
    // does the work at execution.
    if (s->planText) {
        ColumnInfo plan;
        plan.name = "PLAN";
        plan.sqltype = DT_VARCHAR | DT_NULLS_ALLOWED;
        plan.sqllen = static_cast<int16_t>(kPlanLimit + 1);
        plan.kind = ValueKind::kText;
        s->columns.push_back(plan);
        s->readOnly = true;
    } else if (s->keyword == "COMMIT" || s->keyword == "ROLLBACK") {
        // answered by the library at execution
    } else if ((s->variable = ParseVariableStatement(sql)) && conn->Variables().Handles(*s->variable)) {
        // a connection variable: answered by the library, nothing on the server
        s->rewritten = RewriteMarkers(sql);
        s->readOnly = true;
    } else {
        // The text may have parsed as a variable statement that this connection does not handle.
        // Execute takes any set variable as one to answer itself, so it has to be cleared before
        // the statement goes to the server.
        s->variable.reset();
        RefuseClientCopy(sql);
        // The server gets the rewritten text, while the tests further down (read only,
        // transaction, single table) look at the caller's sql.
        const std::string text = DialectRewrite(*conn, sql, &s->catalogQuery);
        std::optional<CallText> call;
        if (s->keyword == "CALL")
            call = ParseCall(text);
        if (call) {
            // The server may see fewer parameters than the caller has markers. With three markers
            // whose inputs are the first and third, inputVars is {0, 2}, names gets two empty
            // entries and markers is 3; Parameters uses these to pick the values.
            const ResolvedCall rc = ResolveCall(*conn, *call);
            s->rewritten.text = rc.sql;
            s->rewritten.names.assign(rc.inputVars.size(), std::string());
            s->paramMap = rc.inputVars;
            s->callMarkers = rc.markers;
        } else {
            s->rewritten = RewriteMarkers(text);
        }
        s->readOnly = IsReadOnlyStatement(sql);
        s->noTx = NeedsNoTransaction(sql);
        // A name that is not empty also marks the statement as one the server knows: Open refuses
        // a cursor without it, and Drop sends DEALLOCATE only with it.
        s->serverName = conn->NextName("s");
        // The commands are built inside the lambda so that each attempt picks up the text
        // WithResolvedNames may have replaced.
        std::vector<PgResult> r = WithResolvedNames(*conn, s->rewritten.text, [&] {
            Command prep;
            prep.kind = Command::kPrepare;
            prep.text = s->serverName;
            prep.sql = s->rewritten.text;
            Command desc;
            desc.kind = Command::kDescribePrepared;
            desc.text = s->serverName;
            return conn->Run({prep, desc}, s->noTx ? RunMode::kCursor : RunMode::kRead);
        });
        // Results come in the order of the commands: r[0] belongs to the prepare, r[1] to the
        // describe, which carries parameter types and columns.
        const PGresult* d = r[1].get();
        for (int i = 0; i < PQnparams(d); ++i)
            s->paramTypes.push_back(PQparamtype(d, i));
        s->columns = conn->Columns(d);
        const bool writable = IsSingleTableSelect(sql);
        // Becomes the one table all columns come from, 0 when none names a table, or ~0u when they
        // differ. Columns from tables 16400, 0 and 16400 give 16400; 16400 and 16412 give ~0u,
        // which no later column changes back.
        unsigned table = 0;
        for (const ColumnInfo& c : s->columns)
            if (c.table != 0) {
                if (table != 0 && c.table != table)
                    table = ~0u;
                else if (table == 0)
                    table = c.table;
            }
        // A row can be written back only to a single table, so for any other query no column may
        // claim to be updatable.
        if (!writable || table == ~0u)
            for (ColumnInfo& c : s->columns)
                c.flags = static_cast<uint16_t>(c.flags & ~DT_FLAG_UPDATABLE);
        // attnums runs parallel to columns: entry i is the column's number within its table as
        // libpq reports it.
        bool anyWritable = false;
        for (int i = 0; i < PQnfields(d); ++i) {
            s->attnums.push_back(PQftablecol(d, i));
            anyWritable = anyWritable || (s->columns[static_cast<size_t>(i)].flags & DT_FLAG_UPDATABLE) != 0;
        }
        // s->table stays 0 unless every condition holds, and Open looks up a table to write to
        // only when it is not 0.
        if (writable && table != ~0u && anyWritable && s->keyword == "SELECT")
            s->table = table;
    }
    // Preparing into a live number replaces that statement; else the lowest free number.
    int16_t number = *stmt;
    // Zero, a negative number or one not in use gets a new number. With 1 and 3 live the search
    // from 1 gives 2.
    auto old = statements_.find(number);
    if (number > 0 && old != statements_.end()) {
        // Drop frees the old statement on the server and removes the closed cursors declared on
        // it. This has to happen before the new statement takes the number, or Drop would remove
        // the new one.
        Drop(stmt);
    } else {
        number = 1;
        while (statements_.count(number) != 0)
            ++number;
    }
    statements_[number] = std::move(s);
    *stmt = number;
    if (describe != nullptr)
        DescribeInto(describe, statements_[number]->columns);
}

void Session::Describe(int16_t* stmt, SQLDA* da) {
    Statement& s = StatementFor(stmt);
    if (da == nullptr)
        throw DbError(kErrInvalidSqlda, "No descriptor to describe into");
    DescribeInto(da, s.columns);
}

void Session::Drop(int16_t* stmt) {
    // A null pointer is ignored, but a number that is not in use is an error.
    if (stmt == nullptr)
        return;
    auto it = statements_.find(*stmt);
    if (it == statements_.end())
        throw DbError(kErrInvalidStatement, "Invalid statement");
    // Taken out of the map before the erase, since the server name and connection are still needed
    // for the DEALLOCATE below.
    std::unique_ptr<Statement> s = std::move(it->second);
    statements_.erase(it);
    for (auto d = cursors_.begin(); d != cursors_.end();) {
        // Declarations without an open cursor go with their statement; a cursor that is open stays
        // in the map and stays open.
        if (d->second.stmt == *stmt && !d->second.cursor)
            d = cursors_.erase(d);
        else
            ++d;
    }
    // Plans, COMMIT, ROLLBACK and variable statements have no server name, so there is nothing to
    // free for them.
    if (!s->serverName.empty() && s->conn->Alive()) {
        s->conn->Cleanup("DEALLOCATE " + s->serverName);
    }
}

std::vector<std::optional<std::string>> Session::Parameters(const Statement& s, const SQLDA* in) {
    std::vector<std::optional<std::string>> out;
    // Number of values the server expects, one for each entry in names; for a call these entries
    // are empty strings that serve only as a count.
    const size_t count = s.rewritten.names.size();
    // A call's caller gives one variable per marker, outputs included; only
    // the inputs go to the server.
    const size_t given = s.paramMap.empty() ? count : s.callMarkers;
    // Returning before the descriptor is looked at lets a statement without markers run with a
    // null one.
    if (given == 0)
        return out;
    // Both the used and the allocated count must cover the markers. Negative counts are raised to
    // 0 first, because the cast to size_t would turn -1 into a huge number that passes the test.
    if (in == nullptr || static_cast<size_t>(std::max<int16_t>(in->sqld, 0)) < given ||
        static_cast<size_t>(std::max<int16_t>(in->sqln, 0)) < given)
        throw DbError(kErrTooFewHostVars, "Not enough values for host variables");
    out.reserve(count);
    // For a call with paramMap {0, 2}, value 0 is read from sqlvar[0] and value 1 from sqlvar[2];
    // otherwise value i comes from sqlvar[i]. The type is 0 where the server described none.
    for (size_t i = 0; i < count; ++i)
        out.push_back(ParameterText(in->sqlvar[s.paramMap.empty() ? i : s.paramMap[i]],
                                    i < s.paramTypes.size() ? s.paramTypes[i] : 0));
    return out;
}

int Session::RunPlan(const Statement& s, SQLDA* out) {
    Connection* conn = s.conn;
    const RewrittenSql rw = RewriteMarkers(*s.planText);
    // The option list makes the rest an explainable statement only, so
    // nothing after EXPLAIN can turn it into EXPLAIN ANALYZE.
    std::vector<PgResult> r;
    // Position of the EXPLAIN among the results: 0 when it runs alone, 2 when it follows the
    // prepare and the SET.
    size_t index = 0;
    if (rw.names.empty()) {
        r = conn->Run({Command::Query("EXPLAIN (COSTS true) " + rw.text)}, RunMode::kRead);
    } else {
        // With markers: a generic plan of the statement prepared untyped.
        const std::string name = conn->NextName("p");
        Command prep;
        prep.kind = Command::kPrepare;
        prep.text = name;
        prep.sql = rw.text;
        // EXECUTE needs one argument per parameter, so two markers give "NULL,NULL". The values do
        // not shape the plan, since a generic plan is forced.
        std::string args;
        for (size_t i = 0; i < rw.names.size(); ++i)
            args += i == 0 ? "NULL" : ",NULL";
        try {
            r = conn->Run({prep, Command::Query("SET plan_cache_mode = force_generic_plan"),
                           Command::Query("EXPLAIN (COSTS true) EXECUTE " + name + "(" + args + ")"),
                           Command::Query("RESET plan_cache_mode"), Command::Query("DEALLOCATE " + name)},
                          RunMode::kRead);
        } catch (const DbError& e) {
            // The batch may have failed after the prepare, so the name is freed here, unless the
            // connection is gone. An error from this cleanup is swallowed, and the throw below
            // passes on the first one.
            if (e.Code() != kErrTerminated) {
                try {
                    conn->Run({Command::Query("DEALLOCATE " + name)}, RunMode::kRead);
                } catch (const DbError&) {
                    // it was never prepared
                }
            }
            throw;
        }
        index = 2;
    }
    const PGresult* res = r[index].get();
    // EXPLAIN returns one row per line of the plan; the lines are joined with newlines and none at
    // the end.
    std::string text;
    for (int i = 0; i < PQntuples(res); ++i) {
        if (i > 0)
            text += '\n';
        text += PQgetvalue(res, i, 0);
    }
    // The plan has already been computed by now, so errors in the statement are reported even when
    // the caller gave no room for the text.
    if (out == nullptr || out->sqld < 1 || out->sqln < 1)
        return 0;
    int code = 0;
    // Taken before the cut, because the indicator below reports the full length.
    const size_t full = text.size();
    if (full > kPlanLimit) {
        text.resize(CutUtf8(text, kPlanLimit));
        code = kTruncated;
    }
    // The larger code wins, so a plan cut above is reported as truncated even if the shortened
    // text fits the variable.
    code = std::max(code, StoreValue(text.data(), text.size(), false, ValueKind::kText, out->sqlvar[0]));
    // StoreValue saw only the shortened text, so the indicator is set again here. A plan of 5000
    // bytes gives 5000; one of 40000 gives 32767, the most an int16_t holds.
    if (full > kPlanLimit && out->sqlvar[0].sqlind != nullptr)
        *out->sqlvar[0].sqlind = static_cast<int16_t>(std::min<size_t>(full, 32767));
    return code;
}

int Session::Execute(int16_t* stmt, SQLDA* in, SQLDA* out, long* rows) {
    // What the library answers itself is sorted out first: COMMIT, ROLLBACK, plans and variables
    // return before anything is sent as a prepared statement. *rows is written only on the last
    // path, so the caller must set it beforehand.
    Statement& s = StatementFor(stmt);
    if (s.keyword == "COMMIT" && !s.planText) {
        s.conn->Commit();
        return 0;
    }
    if (s.keyword == "ROLLBACK" && !s.planText) {
        s.conn->Rollback();
        return 0;
    }
    if (s.planText)
        return RunPlan(s, out);
    // Done before the statement runs, so what was read of the tables is dropped whether or not it
    // succeeds.
    if (ChangesTables(s.keyword))
        s.conn->ForgetTables();
    if (s.variable) {
        // Only an append with a marker takes a value from the caller, and it is the first variable
        // of in.
        const bool needsPiece = s.variable->kind == VariableStatement::kAppend && s.variable->hasMarker;
        if (needsPiece && (in == nullptr || in->sqld < 1 || in->sqln < 1))
            throw DbError(kErrTooFewHostVars, "Not enough values for host variables");
        s.conn->Variables().Run(*s.variable, needsPiece ? &in->sqlvar[0] : nullptr);
        return 0;
    }
    // exec holds only a pointer to this vector, so it must live until Run returns.
    const std::vector<std::optional<std::string>> params = Parameters(s, in);
    Command exec;
    exec.kind = Command::kExecPrepared;
    exec.text = s.serverName;
    exec.params = &params;
    // noTx is tested first and therefore wins over readOnly.
    const RunMode mode = s.noTx ? RunMode::kNoTx : s.readOnly ? RunMode::kRead : RunMode::kWrite;
    std::vector<PgResult> r = s.conn->Run({exec}, mode);
    const PGresult* res = r[0].get();
    *rows = AffectedRows(res);
    // At most the first row is stored, and further rows are not handed out. Without out, an empty
    // result is no kNotFound.
    if (out != nullptr && PQresultStatus(res) == PGRES_TUPLES_OK) {
        if (PQntuples(res) == 0)
            return kNotFound;
        return StoreRow(res, 0, s.columns, out);
    }
    return 0;
}

int Session::ExecuteImmediate(const char* sql, long* rows) {
    if (sql == nullptr)
        throw DbError(kErrSyntax, "Syntax error: no statement text");
    Connection* conn = Current();
    const std::vector<std::string> words = LeadingKeywords(sql, 2);
    const std::string kw = words.empty() ? "" : words[0];
    const std::string second = words.size() > 1 ? words[1] : "";
    // COMMIT PREPARED and ROLLBACK PREPARED finish a two-phase transaction by name, not the one in
    // progress, so they go on to the server, as does ROLLBACK TO, which undoes only part of a
    // transaction.
    if ((kw == "COMMIT" || kw == "END") && second != "PREPARED") {
        conn->Commit();
        return 0;
    }
    if ((kw == "ROLLBACK" || kw == "ABORT") && second != "TO" && second != "PREPARED") {
        conn->Rollback();
        return 0;
    }
    if (kw == "BEGIN" || kw == "START") {
        // The application begins its own transaction: at once on the server.
        conn->Begin(IsolationLevelNamed(LeadingKeywords(sql, 8)));
        return 0;
    }
    if (ChangesTables(kw))
        conn->ForgetTables();
    if (const std::optional<VariableStatement> v = ParseVariableStatement(sql);
        v && conn->Variables().Handles(*v)) {
        // There is no descriptor in this call, so a marker could never get its value; the same
        // holds for ordinary statements below.
        if (v->kind == VariableStatement::kAppend && v->hasMarker)
            throw DbError(kErrTooFewHostVars, "Not enough values for host variables");
        conn->Variables().Run(*v, nullptr);
        return 0;
    }
    if (kw == "TRUNCATE") {
        // A form that ParseTruncate does not take falls through and is sent like any other
        // statement.
        if (const std::optional<std::string> table = ParseTruncate(sql)) {
            Truncate(conn, *table);
            return 0;
        }
    }
    RefuseClientCopy(sql);
    // Used only to find markers; the text that is sent comes from DialectRewrite.
    const RewrittenSql rw = RewriteMarkers(sql);
    if (!rw.names.empty())
        throw DbError(kErrTooFewHostVars, "Not enough values for host variables");
    const RunMode mode = NeedsNoTransaction(sql)    ? RunMode::kNoTx
                         : IsReadOnlyStatement(sql) ? RunMode::kRead
                                                    : RunMode::kWrite;
    std::string text = DialectRewrite(*conn, sql);
    std::vector<PgResult> r =
        WithResolvedNames(*conn, text, [&] { return conn->Run({Command::Query(text)}, mode); });
    *rows = AffectedRows(r[0].get());
    return 0;
}

// TRUNCATE TABLE as SQL Anywhere runs it: a commit before and after; this
// connection's cursors on the table let it go first and stay open, empty.
void Session::Truncate(Connection* conn, const std::string& table) {
    // This commit stands even if the table cannot be resolved afterwards.
    conn->Commit();
    const TruncateTarget target = ResolveTruncateTarget(*conn, table);
    // Cursors are matched by the table's oid, not its name, and those of other connections are
    // left alone.
    for (auto& [name, d] : cursors_)
        if (d.cursor && d.cursor->Conn() == conn && d.cursor->ReadsTable(target.oid))
            d.cursor->Empty();
    EmptyTableRows(*conn, target);
    conn->Commit();
}

void Session::Commit() {
    // Acts on the current connection alone; work on the session's other connections stays pending.
    Current()->Commit();
}
void Session::Rollback() {
    Current()->Rollback();
}

void Session::Declare(const char* cursor, int16_t* stmt) {
    if (cursor == nullptr || *cursor == '\0')
        throw DbError(kErrCursorNotOpen, "No cursor name");
    // Checked before the map is touched, so a bad statement number leaves no cursor entry behind.
    StatementFor(stmt);
    // Finds or creates the entry. Declaring a closed cursor again just gives it another statement;
    // an open one is refused.
    Declared& d = cursors_[cursor];  // as spelled (see Connect)
    if (d.cursor)
        throw DbError(kErrCursorAlreadyOpen, std::string("Cursor already open: ") + cursor);
    // The number is kept, not a pointer, so the statement is looked up afresh at each open.
    d.stmt = *stmt;
}

long Session::Open(const char* cursor, SQLDA* params, int isolation) {
    auto it = cursors_.find(Upper(cursor != nullptr ? cursor : ""));
    if (it == cursors_.end())
        throw DbError(kErrCursorNotDeclared,
                      std::string("Cursor has not been declared: ") + (cursor ? cursor : ""));
    Declared& d = it->second;
    if (d.cursor)
        throw DbError(kErrCursorAlreadyOpen, std::string("Cursor already open: ") + cursor);
    const Statement& s = StatementFor(&d.stmt);
    // Only statements prepared on the server can feed a cursor; plans, COMMIT, ROLLBACK and
    // variable statements stop here.
    if (s.planText || s.serverName.empty())
        throw DbError(kErrSyntax, "The statement of a cursor must return rows");
    const std::vector<std::optional<std::string>> p = Parameters(s, params);
    auto c = std::make_unique<Cursor>(s.conn, s);
    if (s.table != 0) {
        // Stays null when the lookup fails, and the open goes on without a table to write to.
        const WriteTable* table = nullptr;
        try {
            table = &s.conn->WriteTableOf(s.table);
        } catch (const DbError&) {
            // not a table that rows can be written to: the cursor only reads
        }
        c->SetWriteTable(table);
    }
    // The cursor is stored only after its open has succeeded. If it throws, the declaration is
    // still closed and can be opened again.
    const long count = c->Open(p, isolation);
    d.cursor = std::move(c);
    return count;
}

void Session::DescribeCursor(const char* cursor, SQLDA* da) {
    auto it = cursors_.find(Upper(cursor != nullptr ? cursor : ""));
    if (it == cursors_.end())
        throw DbError(kErrCursorNotOpen, "Cursor not open");
    if (da == nullptr)
        throw DbError(kErrInvalidSqlda, "No descriptor to describe into");
    // A cursor need not be open: a declared one is described from its prepared statement.
    if (it->second.cursor)
        DescribeInto(da, it->second.cursor->Columns());
    else
        DescribeInto(da, StatementFor(&it->second.stmt).columns);
}

Cursor* Session::FindCursor(const char* cursor) {
    // A scan names the same cursor in every fetch, spelled the same way.
    if (found_.cursor != nullptr && cursor != nullptr && found_.name == cursor)
        return found_.cursor;
    auto it = cursors_.find(std::string_view(cursor != nullptr ? cursor : ""));
    // Declare refuses empty names, so a null cursor, looked up as the empty name, ends here and
    // never reaches the line that copies it into found_.
    if (it == cursors_.end() || !it->second.cursor)
        return nullptr;
    found_ = FoundCursor{cursor, it->second.cursor.get()};
    return found_.cursor;
}

Cursor& Session::OpenCursor(const char* cursor) {
    Cursor* c = FindCursor(cursor);
    if (c == nullptr)
        throw DbError(kErrCursorNotOpen, "Cursor not open");
    // The cursor's own connection counts here, which need not be the current one.
    if (!c->Conn()->Alive())
        throw DbError(kErrNotConnected, "Not connected to a database: the connection was lost");
    return *c;
}

int Session::Fetch(const char* cursor, unsigned type, int32_t offset, SQLDA* da, unsigned flags) {
    return OpenCursor(cursor).Fetch(type, offset, da, (flags & CUR_FORUPDATE) != 0);
}

void Session::Update(const char* cursor, const SQLDA* da) {
    // Tested before the cursor is looked up, so a null descriptor is the error reported even when
    // the cursor is not open either.
    if (da == nullptr)
        throw DbError(kErrInvalidSqlda, "No descriptor for the written row");
    OpenCursor(cursor).Update(*da);
}

int Session::Delete(const char* cursor) {
    return OpenCursor(cursor).Delete();
}

void Session::Put(const char* cursor, const SQLDA* da) {
    if (da == nullptr)
        throw DbError(kErrInvalidSqlda, "No descriptor for the written row");
    OpenCursor(cursor).Put(*da);
}

long Session::GetData(const char* cursor, unsigned column, uint32_t offset, SQLDA* da) {
    // Goes through FindCursor rather than OpenCursor, so this call itself does not test whether
    // the connection is alive.
    Cursor* c = FindCursor(cursor);
    if (c == nullptr)
        throw DbError(kErrCursorNotOpen, "Cursor not open");
    // One variable must be allocated because the piece goes into sqlvar[0].
    if (da == nullptr || da->sqln < 1)
        throw DbError(kErrInvalidSqlda, "No descriptor for the piece");
    return c->GetData(column, offset, da->sqlvar[0]);
}

void Session::Close(const char* cursor) {
    auto it = cursors_.find(Upper(cursor != nullptr ? cursor : ""));
    if (it == cursors_.end() || !it->second.cursor)
        throw DbError(kErrCursorNotOpen, "Cursor not open");
    // Cleared before the cursor goes, or the next FindCursor in the same spelling would return a
    // dangling pointer.
    found_.cursor = nullptr;
    // Moved out first, so the entry counts as closed even if Close throws. The declaration remains
    // and can be opened again.
    std::unique_ptr<Cursor> c = std::move(it->second.cursor);
    c->Close();
}

}  // namespace dorvane::dblib
