// Connecting, chained transactions and pipelined statements (see Connection.h).
//
// Where a connection goes: CommLinks=tcpip{host=..;port=..} (or a start line
// "dbclient -x tcpip{...}") reaches a server over TCP; DBF=dir a local
// database whose private server is started when none runs; ENG alone a local
// server that this process already reaches under that name. Connection-string
// values go to libpq as separate keyword/value pairs, never as a conninfo
// text, so no value can add a libpq parameter either.
#include "Connection.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "CatalogLayer.h"
#include "ConnectionVariables.h"
#include "DbError.h"
#include "Errors.h"
#include "LocalServer.h"
#include "PositionedWrites.h"
#include "SqlText.h"

namespace dorvane::dblib {

// The client trace of DBG/LOG: connects, statements and errors, never a password.
class Trace {
  public:
    explicit Trace(const std::string& path) : f_(Open(path)) {}
    ~Trace() {
        if (f_ != nullptr)
            std::fclose(f_);
    }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    bool Ok() const { return f_ != nullptr; }
    void Line(const std::string& text) {
        if (f_ == nullptr)
            return;
        const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        char stamp[32];
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
        std::fprintf(f_, "%s %s\n", stamp, text.c_str());
        std::fflush(f_);
    }

  private:
    // Never through a symbolic link: a trace asked for in a shared folder such
    // as /tmp must not let another user's link steer the writes elsewhere.
    static std::FILE* Open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
        std::FILE* f = ::fdopen(fd, "a");
        if (f == nullptr)
            ::close(fd);
        return f;
    }

    std::FILE* f_;
};

namespace {

// Databases of this process's connections, by server: a connection without
// DBN goes to the database of another connection to the same server.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::multimap<std::string, std::string>& ServerDatabases() {
    static std::multimap<std::string, std::string> m;
    return m;
}
// Local servers this process reaches, by engine name (ENG).
std::map<std::string, std::string>& EnginesByName() {
    static std::map<std::string, std::string> m;
    return m;
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int ParseInt(const std::string& v, const char* key, int lo, int hi) {
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // Sizes may carry a unit: 64k, 2m.
    long scale = 1;
    if (end != nullptr && (*end == 'k' || *end == 'K'))
        scale = 1024, ++end;
    else if (end != nullptr && (*end == 'm' || *end == 'M'))
        scale = 1024 * 1024, ++end;
    if (v.empty() || end == nullptr || *end != '\0' || n * scale < lo || n * scale > hi)
        throw DbError(kErrParse, std::string("Parse error: the value of ") + key + " is not a valid number");
    return static_cast<int>(n * scale);
}

// Splits a start line or switch text into words ("-c 8m -n name").
std::vector<std::string> SplitWords(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty())
                out.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::string ClientEncoding() {
    const char* cs = nl_langinfo(CODESET);
    std::string up = Upper(cs != nullptr ? cs : "");
    up.erase(std::remove(up.begin(), up.end(), '-'), up.end());
    if (up == "UTF8" || up.empty() || up == "ANSI_X3.41968")
        return "UTF8";
    if (up == "ISO88591")
        return "LATIN1";
    if (up == "ISO885915")
        return "LATIN9";
    return "UTF8";
}

int MaxCharBytes(PGconn* pg) {
    const std::string enc = pg_encoding_to_char(PQclientEncoding(pg));
    if (enc == "UTF8")
        return 4;
    if (enc == "SQL_ASCII" || enc.rfind("LATIN", 0) == 0 || enc.rfind("WIN", 0) == 0 ||
        enc.rfind("ISO_", 0) == 0 || enc.rfind("KOI8", 0) == 0)
        return 1;
    return 4;
}

// The savepoint of a block fetched ahead inside a transaction.
constexpr const char* kAheadSavepoint = "SAVEPOINT dorvane_ra";
constexpr const char* kAheadRelease = "RELEASE SAVEPOINT dorvane_ra";

// The BEGIN of a transaction at isolation level 0 to 3; PostgreSQL reads
// uncommitted rows nowhere, so level 0 is read committed too.
const char* BeginText(int level) {
    static const char* const kLevels[] = {
        "BEGIN ISOLATION LEVEL READ COMMITTED", "BEGIN ISOLATION LEVEL READ COMMITTED",
        "BEGIN ISOLATION LEVEL REPEATABLE READ", "BEGIN ISOLATION LEVEL SERIALIZABLE"};
    return kLevels[std::clamp(level, 0, 3)];
}

std::string FirstLine(const std::string& s) {
    std::string t = s.substr(0, s.find('\n'));
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r'))
        t.pop_back();
    return t;
}

}  // namespace

bool KnownEngine(const std::string& name) {
    return !EngineDirectory(name).empty();
}

std::string EngineDirectory(const std::string& name) {
    std::lock_guard<std::mutex> g(RegistryMutex());
    auto it = EnginesByName().find(Upper(name));
    return it == EnginesByName().end() ? std::string() : it->second;
}

Settings Settings::FromEnvironment() {
    Settings s;
    const char* env = std::getenv("SQLCONNECT");
    if (env == nullptr || *env == '\0')
        return s;
    ConnectionString all;
    try {
        all = ConnectionString::Parse(env, {"TextCapacity", "NumericScale", "BlockRows"});
    } catch (const DbError& e) {
        throw DbError(kErrParse, "SQLCONNECT: " + e.Message());
    }
    for (const ConnParam& p : all.Params()) {
        if (p.key == "TextCapacity")
            s.textCapacity = ParseInt(p.value, "TextCapacity", 0, 8191);
        else if (p.key == "NumericScale")
            s.numericScale = ParseInt(p.value, "NumericScale", 0, 31);
        else if (p.key == "BlockRows")
            s.blockRows = ParseInt(p.value, "BlockRows", 1, 100000);
        else
            s.defaults.Set(p.key, p.value);
    }
    return s;
}

std::unique_ptr<Connection> Connection::Open(const ConnectionString& given, const Settings& settings) {
    ConnectionString cs = given;
    // SQLCONNECT supplies what the string leaves out, except DBN, which first
    // comes from another connection to the same server.
    for (const ConnParam& p : settings.defaults.Params())
        if (!cs.Has(p.key) && p.key != "DBN")
            cs.Set(p.key, p.value);

    std::unique_ptr<Connection> c(new Connection());
    c->types_.textCapacity = settings.textCapacity;
    c->types_.numericScale = settings.numericScale;
    c->blockRows_ = settings.blockRows;

    const std::string log = cs.Get("LOG");
    if (!log.empty() || (cs.Has("DBG") && IsYes(cs.Get("DBG")) && !log.empty())) {
        c->trace_ = std::make_unique<Trace>(log);
        if (!c->trace_->Ok())
            throw DbError(kErrRuntime, "Cannot open the client trace file " + log);
    }

    // Where: TCP, a local database, or a local server known by name.
    std::optional<CommLink> link;
    if (cs.Has("LINKS"))
        link = ParseCommLinks(cs.Get("LINKS"));
    std::string engineName = cs.Get("ENG");
    bool autoStop = cs.Has("ASTOP") && IsYes(cs.Get("ASTOP"));
    StartOptions start;
    const std::vector<std::string> startWords = SplitWords(cs.Get("START"));
    if (!startWords.empty()) {
        std::string program = startWords[0];
        for (char& ch : program)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (size_t i = 1; i < startWords.size(); ++i) {
            const std::string& w = startWords[i];
            if (program.find("dbclient") != std::string::npos && w == "-x" && i + 1 < startWords.size() &&
                !link)
                link = ParseCommLinks(startWords[++i]);
            else if (w == "-n" && i + 1 < startWords.size() && engineName.empty())
                engineName = startWords[++i];
            else if (w == "-ga")
                autoStop = true;
        }
    }
    start.autoStop = autoStop;
    for (const std::string& w : SplitWords(cs.Get("DBS")))
        if (w != "-c")
            start.settings.push_back(w);
    if (cs.Has("LTO"))
        ParseInt(cs.Get("LTO"), "LTO", 0, 32767);
    if (cs.Has("CBSIZE"))
        ParseInt(cs.Get("CBSIZE"), "CBSIZE", 0, 1 << 30);
    if (cs.Has("CBSPACE")) {
        // The window of a cursor holds about CBSPACE kilobytes of rows.
        const int kb = ParseInt(cs.Get("CBSPACE"), "CBSPACE", 1, 1 << 20);
        c->blockRows_ = std::clamp(kb * 10, 16, c->blockRows_ * 10);
    }

    std::string host, port, localDir;
    const bool tls = cs.Has("ENC") && !Upper(cs.Get("ENC")).empty() && Upper(cs.Get("ENC")) != "NONE" &&
                     Upper(cs.Get("ENC")) != "NO";
    if (link) {
        host = link->host.empty() ? "localhost" : link->host;
        port = link->port.empty() ? "5432" : link->port;
    } else if (cs.Has("DBF")) {
        localDir = LocalServer::Canonical(cs.Get("DBF"));
        const ServerAddress a = LocalServer::Attach(localDir, start, &c->slot_);
        host = a.socketDir;
        port = a.port;
        if (!engineName.empty()) {
            std::lock_guard<std::mutex> g(RegistryMutex());
            EnginesByName()[Upper(engineName)] = localDir;
        }
    } else if (!engineName.empty()) {
        std::string dir;
        {
            std::lock_guard<std::mutex> g(RegistryMutex());
            auto it = EnginesByName().find(Upper(engineName));
            if (it != EnginesByName().end())
                dir = it->second;
        }
        if (dir.empty())
            throw DbError(kErrServerNotFound, "Database server not found: " + engineName);
        localDir = dir;
        const ServerAddress a = LocalServer::Attach(dir, start, &c->slot_);
        host = a.socketDir;
        port = a.port;
    } else {
        throw DbError(
            kErrServerNotFound,
            "Database server not found: the connection names no database file (DBF), server (ENG) or "
            "link (CommLinks)");
    }
    c->serverKey_ = localDir.empty() ? host + ":" + port : localDir;

    // Which database.
    std::string dbn = cs.Get("DBN");
    if (dbn.empty()) {
        std::lock_guard<std::mutex> g(RegistryMutex());
        auto it = ServerDatabases().find(c->serverKey_);
        if (it != ServerDatabases().end())
            dbn = it->second;
    }
    if (dbn.empty())
        dbn = settings.defaults.Get("DBN");
    if (dbn.empty() && !localDir.empty())
        dbn = LocalServer::DefaultDatabase(localDir);
    if (dbn.empty())
        throw DbError(
            kErrDatabaseNotFound,
            "No database name: give DBN, or connect to a database of this server first, or set DBN in "
            "SQLCONNECT");
    const std::string uid = cs.Get("UID");
    if (uid.empty())
        throw DbError(kErrInvalidLogon, "Invalid user ID or password: no user ID given");

    std::vector<std::pair<std::string, std::string>> kv = {
        {"host", host},
        {"port", port},
        {"dbname", dbn},
        {"user", uid},
        {"password", cs.Get("PWD")},
        {"client_encoding", ClientEncoding()},
        {"application_name", "dorvane"},
        {"connect_timeout", "10"},
        {"options", "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c standard_conforming_strings=on"},
        {"sslmode", localDir.empty() ? (tls ? "require" : "prefer") : "disable"},
    };
    if (cs.Has("LTO") && localDir.empty()) {
        const int lto = std::max(3, ParseInt(cs.Get("LTO"), "LTO", 0, 32767));
        kv.emplace_back("keepalives", "1");
        kv.emplace_back("keepalives_idle", std::to_string(std::max(1, lto / 3)));
        kv.emplace_back("keepalives_interval", std::to_string(std::max(1, lto / 6)));
        kv.emplace_back("keepalives_count", "3");
        kv.emplace_back("tcp_user_timeout", std::to_string(lto * 1000));
    }
    std::vector<const char*> keys, values;
    for (auto& [k, v] : kv) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    c->pg_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (c->pg_ == nullptr)
        throw DbError(kErrServerNotFound, "Out of memory connecting");
    if (PQstatus(c->pg_) != CONNECTION_OK) {
        const std::string msg = FirstLine(PQerrorMessage(c->pg_));
        c->TraceLine("connect failed: " + msg);
        if (msg.find("password authentication failed") != std::string::npos ||
            msg.find("no password supplied") != std::string::npos ||
            (msg.find("role") != std::string::npos && msg.find("does not exist") != std::string::npos))
            throw DbError(kErrInvalidLogon, "Invalid user ID or password", "28P01");
        if (msg.find("database") != std::string::npos && msg.find("does not exist") != std::string::npos)
            throw DbError(kErrDatabaseNotFound, "Specified database not found: " + dbn, "3D000");
        throw DbError(kErrServerNotFound, "Database server not found: " + msg, "08001");
    }
    c->cancel_ = PQgetCancel(c->pg_);
    // Server notices go to the client trace, never to the application's stderr.
    PQsetNoticeProcessor(
        c->pg_,
        [](void* arg, const char* message) { static_cast<Connection*>(arg)->TraceLine(FirstLine(message)); },
        c.get());
    // The catalog layer's schema joins the search path, after the user's own
    // schemas, before any transaction could undo it.
    {
        PgResult setup = c->Exec(std::string(SessionSetupSql()).c_str());
        if (PQresultStatus(setup.get()) != PGRES_TUPLES_OK && PQresultStatus(setup.get()) != PGRES_COMMAND_OK)
            throw ServerError(c->pg_, setup.get());
    }
    c->types_.maxCharBytes = MaxCharBytes(c->pg_);
    c->livenessMs_ = cs.Has("LTO") ? ParseInt(cs.Get("LTO"), "LTO", 0, 32767) * 1000 : 120000;
    c->dbn_ = dbn;
    {
        std::lock_guard<std::mutex> g(RegistryMutex());
        ServerDatabases().emplace(c->serverKey_, dbn);
    }
    c->TraceLine("connected to " + dbn + " as " + uid);
    return c;
}

Connection::~Connection() {
    if (pg_ != nullptr) {
        DrainAhead();
        if (inTx_ && Alive()) {
            try {
                Exec("ROLLBACK");
            } catch (const DbError&) {
                // going away anyway
            }
        }
        if (cancel_ != nullptr)
            PQfreeCancel(cancel_);
        PQfinish(pg_);
        TraceLine("disconnected");
        std::lock_guard<std::mutex> g(RegistryMutex());
        auto range = ServerDatabases().equal_range(serverKey_);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == dbn_) {
                ServerDatabases().erase(it);
                break;
            }
    }
}

ConnectionVariables& Connection::Variables() {
    if (!variables_)
        variables_ = std::make_unique<ConnectionVariables>();
    return *variables_;
}

void Connection::ForgetTable(unsigned tableOid) {
    tableCache_.erase(tableOid);
    if (auto it = writeTables_.find(tableOid); it != writeTables_.end()) {
        retiredWriteTables_.push_back(std::move(it->second));
        writeTables_.erase(it);
    }
}

void Connection::ForgetTables() {
    tableCache_.clear();
    for (auto& [oid, table] : writeTables_)
        retiredWriteTables_.push_back(std::move(table));
    writeTables_.clear();
}

const WriteTable& Connection::WriteTableOf(unsigned tableOid) {
    auto it = writeTables_.find(tableOid);
    if (it == writeTables_.end())
        it = writeTables_.emplace(tableOid, std::make_unique<WriteTable>(LoadWriteTable(*this, tableOid)))
                 .first;
    return *it->second;
}

void Connection::TraceLine(const std::string& text) {
    if (trace_)
        trace_->Line(text);
}

void Connection::SetIsolation(int level) {
    isolation_ = std::clamp(level, 0, 3);
}

// The next result, waiting at most the liveness timeout for the server: a
// server that stopped answering ends the connection instead of hanging the
// caller.
PGresult* Connection::NextResult() {
    while (PQisBusy(pg_) != 0) {
        pollfd p{PQsocket(pg_), POLLIN, 0};
        const int r = ::poll(&p, 1, livenessMs_ > 0 ? livenessMs_ : -1);
        if (r == 0) {
            lost_ = true;
            throw DbError(kErrTerminated,
                          "Connection was terminated: the server did not answer within the liveness timeout",
                          "08006");
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (PQconsumeInput(pg_) == 0)
            throw ServerError(pg_, nullptr);
    }
    return PQgetResult(pg_);
}

void Connection::SendAhead(const std::string& cursor, long start, long rows) {
    if (!Alive() || aheadUndo_)
        return;
    // The blocks go in one pipeline, each with its own sync, so that a block
    // that fails (the cursor went) fails alone; the server works through
    // them while the client converts what it has. Inside a transaction each
    // block runs under a savepoint of its own: a fetch that fails (a
    // streaming cursor runs its query as it goes) must not break the
    // transaction.
    if (PQpipelineStatus(pg_) == PQ_PIPELINE_OFF && PQenterPipelineMode(pg_) != 1)
        return;
    const bool guarded = inTx_;
    const auto sendText = [&](const std::string& sql) {
        return PQsendQueryParams(pg_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    const std::string move = "MOVE ABSOLUTE " + std::to_string(start - 1) + " IN " + cursor;
    const std::string fetch = "FETCH FORWARD " + std::to_string(rows) + " FROM " + cursor;
    const bool sent = (!guarded || sendText(kAheadSavepoint)) && sendText(move) && sendText(fetch) &&
                      (!guarded || sendText(kAheadRelease));
    if (PQpipelineSync(pg_) != 1) {
        // The connection broke: the next statement reports it.
        if (aheadOnWire_.empty())
            PQexitPipelineMode(pg_);
        return;
    }
    // A block that did not go whole still has its sync answered; it arrives
    // without rows and is dropped then.
    aheadOnWire_.push_back(OnWire{cursor, sent ? start : 0, start + rows, guarded});
}

bool Connection::ReceiveAhead() {
    const OnWire sent = aheadOnWire_.front();
    aheadOnWire_.pop_front();
    PgResult rows;
    bool ok = true;
    try {
        // The MOVE's result, the FETCH's (and the savepoint's), each ended
        // by a null, then the sync.
        for (;;) {
            PGresult* r = NextPipelineResult();
            PgResult res(r);
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_PIPELINE_SYNC)
                break;
            if (st == PGRES_TUPLES_OK) {
                rows = std::move(res);
            } else if (st != PGRES_COMMAND_OK) {
                // Inside a transaction the cursor cannot run again after its
                // fetch failed: the first error is kept as its fetch's.
                if (ok && sent.guarded && st == PGRES_FATAL_ERROR && !aheadUndo_ && sent.start != 0)
                    aheadFailures_.insert_or_assign(sent.cursor,
                                                    AheadFailure{sent.start, ServerError(pg_, r)});
                if (sent.guarded)
                    aheadUndo_ = true;
                ok = false;
            }
        }
    } catch (const DbError&) {
        // The connection is lost (marked so): the next statement reports it.
        aheadOnWire_.clear();
        aheadBlocks_.clear();
        aheadFailures_.clear();
        aheadUndo_ = false;
        return false;
    }
    if (ok && rows)
        aheadBlocks_[sent.cursor].push_back(Ahead{sent.start, sent.end, std::move(rows)});
    if (aheadUndo_ && aheadOnWire_.empty())
        UndoFailedAhead();
    return true;
}

void Connection::UndoFailedAhead() {
    // Back to before the failed block's savepoint; the blocks sent after it
    // failed unrun, so that savepoint is the only one left.
    aheadUndo_ = false;
    const bool sent = PQsendQueryParams(pg_, "ROLLBACK TO SAVEPOINT dorvane_ra", 0, nullptr, nullptr, nullptr,
                                        nullptr, 0) == 1 &&
                      PQsendQueryParams(pg_, kAheadRelease, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
                      PQpipelineSync(pg_) == 1;
    bool undone = sent;
    try {
        if (sent)
            for (;;) {
                PgResult r(NextPipelineResult());
                const ExecStatusType st = PQresultStatus(r.get());
                if (st == PGRES_PIPELINE_SYNC)
                    break;
                if (st != PGRES_COMMAND_OK)
                    undone = false;
            }
    } catch (const DbError&) {
        return;  // the connection is lost: the next statement reports it
    }
    if (!undone && PQstatus(pg_) == CONNECTION_OK) {
        // The transaction itself is broken: end it so the connection stays usable.
        PQexitPipelineMode(pg_);
        PQclear(PQexec(pg_, "ROLLBACK"));
        rolledBack_.insert(txId_);
        inTx_ = false;
    }
}

void Connection::DrainAhead() {
    while (!aheadOnWire_.empty() && ReceiveAhead()) {
    }
    // Every other use of the connection starts outside pipeline mode.
    if (PQpipelineStatus(pg_) != PQ_PIPELINE_OFF)
        PQexitPipelineMode(pg_);
}

PgResult Connection::TakeAhead(const std::string& cursor, long start) {
    // Blocks arrive in the order they were sent: collect until the wanted
    // one is in or no more of this cursor's are on the wire.
    for (;;) {
        auto it = aheadBlocks_.find(cursor);
        if (it != aheadBlocks_.end()) {
            std::deque<Ahead>& blocks = it->second;
            while (!blocks.empty() && blocks.front().start != start)
                blocks.pop_front();  // passed over: the scan moved on
            if (!blocks.empty()) {
                PgResult rows = std::move(blocks.front().rows);
                blocks.pop_front();
                return rows;
            }
        }
        const bool onWire = std::any_of(aheadOnWire_.begin(), aheadOnWire_.end(), [&](const OnWire& w) {
            return w.cursor == cursor && w.start == start;
        });
        if (!onWire) {
            aheadBlocks_.erase(cursor);
            if (auto failed = aheadFailures_.find(cursor); failed != aheadFailures_.end()) {
                const AheadFailure failure = failed->second;
                aheadFailures_.erase(failed);
                if (failure.start == start)
                    throw failure.error;
            }
            return nullptr;
        }
        if (!ReceiveAhead())
            return nullptr;
    }
}

long Connection::AheadEnd(const std::string& cursor) const {
    long end = 0;
    if (auto it = aheadBlocks_.find(cursor); it != aheadBlocks_.end() && !it->second.empty())
        end = it->second.back().end;
    for (const OnWire& w : aheadOnWire_)
        if (w.cursor == cursor)
            end = w.end;
    return end;
}

int Connection::AheadBlocks(const std::string& cursor) const {
    int n = 0;
    if (auto it = aheadBlocks_.find(cursor); it != aheadBlocks_.end())
        n += static_cast<int>(it->second.size());
    for (const OnWire& w : aheadOnWire_)
        n += w.cursor == cursor ? 1 : 0;
    return n;
}

void Connection::ForgetAhead(const std::string& cursor) {
    if (std::any_of(aheadOnWire_.begin(), aheadOnWire_.end(),
                    [&](const OnWire& w) { return w.cursor == cursor; }))
        DrainAhead();
    aheadBlocks_.erase(cursor);
    aheadFailures_.erase(cursor);
}

PgResult Connection::Exec(const char* sql) {
    DrainAhead();
    if (PQsendQuery(pg_, sql) != 1)
        throw ServerError(pg_, nullptr);
    PgResult last;
    while (PGresult* r = NextResult())
        last.reset(r);
    return last;
}

void Connection::Cleanup(std::string sql) {
    if (inTx_) {
        Command now;
        now.text = std::move(sql);
        Run({now}, RunMode::kRead);
        return;
    }
    pendingCleanup_.push_back(std::move(sql));
}

void Connection::CheckAlive() {
    if (!Alive())
        throw DbError(kErrTerminated, "Connection was terminated", "08006");
}

std::vector<PgResult> Connection::Run(const std::vector<Command>& commands, RunMode mode) {
    DrainAhead();
    CheckAlive();
    const bool needTx = mode == RunMode::kWrite || (mode == RunMode::kRead && (inTx_ || isolation_ >= 2));
    const bool begin = needTx && !inTx_;
    // A transaction that this pipeline begins holds nothing else yet: a failure
    // rolls it back whole, which undoes only the failed statement, and the
    // statement needs no savepoint (a write then costs no subtransaction).
    const bool savepoint = (needTx && !begin) || (inTx_ && mode == RunMode::kRead);
    // The lock wait of the writes before ends ahead of any other statement
    // (outside the savepoint, so that undoing the statement keeps it ended).
    const bool endLockWait = inTx_ && lockWaitTx_ == txId_ && !keepLockWait_;
    if (mode == RunMode::kNoTx && inTx_)
        throw DbError(-131, "This statement cannot run inside a transaction: commit or roll back first",
                      "25001");

    if (PQenterPipelineMode(pg_) != 1)
        throw ServerError(pg_, nullptr);
    struct Exit {
        PGconn* pg;
        ~Exit() { PQexitPipelineMode(pg); }
    } exitPipeline{pg_};

    auto send = [&](const Command& cmd) {
        std::vector<const char*> values;
        std::vector<int> lengths;
        if (cmd.params != nullptr)
            for (const auto& p : *cmd.params) {
                values.push_back(p ? p->c_str() : nullptr);
                lengths.push_back(p ? static_cast<int>(p->size()) : 0);
            }
        const int n = static_cast<int>(values.size());
        // Binary parameters (bytes as they are) carry their lengths.
        const int* formats =
            cmd.formats != nullptr && cmd.formats->size() == values.size() ? cmd.formats->data() : nullptr;
        int ok = 0;
        switch (cmd.kind) {
            case Command::kQuery:
                ok = PQsendQueryParams(pg_, cmd.text.c_str(), n, nullptr, values.data(),
                                       formats != nullptr ? lengths.data() : nullptr, formats, 0);
                break;
            case Command::kPrepare:
                ok = PQsendPrepare(pg_, cmd.text.c_str(), cmd.sql.c_str(), 0, nullptr);
                break;
            case Command::kDescribePrepared:
                ok = PQsendDescribePrepared(pg_, cmd.text.c_str());
                break;
            case Command::kExecPrepared:
                ok = PQsendQueryPrepared(pg_, cmd.text.c_str(), n, values.data(),
                                         formats != nullptr ? lengths.data() : nullptr, formats, 0);
                break;
            case Command::kSync:
                ok = PQpipelineSync(pg_);
                break;
        }
        if (ok != 1)
            throw ServerError(pg_, nullptr);
    };
    auto query = [](const char* sql) {
        Command c;
        c.text = sql;
        return c;
    };

    // What was sent, in order: kOwn for our BEGIN/SAVEPOINT/RELEASE, kSyncPoint
    // for a sync, else the index of the caller's command.
    constexpr int kOwn = -1, kSyncPoint = -2, kCleanup = -3, kCleanupSync = -4;
    std::vector<int> order;
    std::vector<Command> own;
    own.reserve(4 + pendingCleanup_.size());
    // Cleanups put off outside a transaction go first, behind a sync of
    // their own: one that fails touches nothing else.
    if (!pendingCleanup_.empty() && !inTx_) {
        for (const std::string& sql : pendingCleanup_) {
            own.push_back(query(sql.c_str()));
            send(own.back());
            order.push_back(kCleanup);
        }
        pendingCleanup_.clear();
        Command sync;
        sync.kind = Command::kSync;
        send(sync);
        order.push_back(kCleanupSync);
    }
    if (begin) {
        own.push_back(query(BeginText(isolation_)));
        send(own.back());
        order.push_back(kOwn);
    }
    if (endLockWait) {
        own.push_back(query("SET LOCAL lock_timeout TO DEFAULT"));
        send(own.back());
        order.push_back(kOwn);
        lockWaitTx_ = 0;
    }
    if (savepoint) {
        own.push_back(query("SAVEPOINT dorvane_sp"));
        send(own.back());
        order.push_back(kOwn);
    }
    for (size_t i = 0; i < commands.size(); ++i) {
        send(commands[i]);
        order.push_back(commands[i].kind == Command::kSync ? kSyncPoint : static_cast<int>(i));
    }
    if (savepoint) {
        own.push_back(query("RELEASE SAVEPOINT dorvane_sp"));
        send(own.back());
        order.push_back(kOwn);
    }
    if (commands.empty() || commands.back().kind != Command::kSync) {
        Command sync;
        sync.kind = Command::kSync;
        send(sync);
        order.push_back(kSyncPoint);
    }

    std::vector<PgResult> results;
    std::optional<DbError> failure;
    bool began = false;
    size_t ownIndex = 0;
    for (const int what : order) {
        if (what == kCleanupSync) {
            WaitForSync();
            continue;
        }
        if (what == kSyncPoint) {
            // Outside a transaction a sync commits what came before it, and
            // the commit can fail on its own: a held cursor is made there,
            // running its query to the end. That error is the statement's.
            PgResult error = WaitForSync();
            if (error && !failure)
                failure = ServerError(pg_, error.get());
            continue;
        }
        PGresult* r = NextResult();
        if (r == nullptr)
            throw ServerError(pg_, nullptr);
        PgResult res(r);
        // COPY through the client is not offered; end one that started so the
        // connection stays in step (its statement fails).
        if (PQresultStatus(res.get()) == PGRES_COPY_IN) {
            PQputCopyEnd(pg_, "COPY with STDIN is not supported");
            res.reset(NextResult());
            if (!res)
                throw ServerError(pg_, nullptr);
        } else if (PQresultStatus(res.get()) == PGRES_COPY_OUT) {
            char* buf = nullptr;
            while (PQgetCopyData(pg_, &buf, 0) > 0)
                PQfreemem(buf);
            res.reset(NextResult());
            if (!res)
                throw ServerError(pg_, nullptr);
        }
        // Consume the end-of-command marker.
        while (PGresult* extra = NextResult())
            PQclear(extra);
        const ExecStatusType st = PQresultStatus(res.get());
        const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
        if (what == kCleanup)
            continue;  // what it was to free is gone either way
        if (!ok && st != PGRES_PIPELINE_ABORTED && !failure)
            failure = ServerError(pg_, res.get());
        if (what == kOwn) {
            if (begin && ownIndex == 0 && ok)
                began = true;
            ++ownIndex;
            continue;
        }
        results.push_back(std::move(res));
    }
    if (began) {
        inTx_ = true;
        ++txId_;
    }
    if (failure) {
        if (failure->Code() == kErrTerminated || PQstatus(pg_) != CONNECTION_OK)
            throw *failure;
        if (savepoint && inTx_) {
            // Undo only the failed statement; the transaction goes on.
            std::vector<Command> undo = {query("ROLLBACK TO SAVEPOINT dorvane_sp"),
                                         query("RELEASE SAVEPOINT dorvane_sp")};
            for (const Command& u : undo)
                send(u);
            Command sync;
            sync.kind = Command::kSync;
            send(sync);
            bool undone = true;
            for (int k = 0; k < 2; ++k) {
                PgResult r(NextResult());
                if (!r)
                    throw ServerError(pg_, nullptr);
                while (PGresult* extra = NextResult())
                    PQclear(extra);
                if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
                    undone = false;
            }
            WaitForSync();
            if (!undone) {
                // The transaction itself is broken: end it so the connection stays usable.
                PQexitPipelineMode(pg_);
                Exec("ROLLBACK");
                rolledBack_.insert(txId_);
                inTx_ = false;
            }
        } else if (began && inTx_) {
            PQexitPipelineMode(pg_);
            Exec("ROLLBACK");
            rolledBack_.insert(txId_);
            inTx_ = false;
        }
        TraceLine("error " + std::to_string(failure->Code()) + ": " + failure->Message());
        throw *failure;
    }
    return results;
}

std::vector<PgResult> Connection::RunWithLockWait(const std::vector<Command>& commands) {
    const bool set = !(inTx_ && lockWaitTx_ == txId_);
    std::vector<Command> cmds;
    if (set) {
        cmds.reserve(commands.size() + 1);
        Command wait;
        wait.text = "SET LOCAL lock_timeout = '5s'";
        cmds.push_back(std::move(wait));
        cmds.insert(cmds.end(), commands.begin(), commands.end());
    }
    struct Keep {
        bool& flag;
        ~Keep() { flag = false; }
    } keep{keepLockWait_};
    keepLockWait_ = true;
    std::vector<PgResult> r = Run(set ? cmds : commands, RunMode::kWrite);
    if (set) {
        // Set inside the write's savepoint, the wait is undone with a failing
        // write; kept only once the pipeline succeeded.
        lockWaitTx_ = txId_;
        r.erase(r.begin());
    }
    return r;
}

Connection::WriteStatement* Connection::WriteStatementFor(const std::string& sql) {
    // Enough for every shape of write a program sends to its tables; beyond
    // that the server keeps no more plans for this connection.
    constexpr size_t kMaxWriteStatements = 256;
    auto it = writeStatements_.find(sql);
    if (it != writeStatements_.end())
        return &it->second;
    if (writeStatements_.size() >= kMaxWriteStatements)
        return nullptr;
    WriteStatement ws;
    ws.name = NextName("w");
    return &writeStatements_.emplace(sql, std::move(ws)).first->second;
}

PGresult* Connection::NextPipelineResult() {
    for (;;) {
        if (PGresult* r = NextResult())
            return r;
        if (PQstatus(pg_) != CONNECTION_OK)
            throw ServerError(pg_, nullptr);
    }
}

PgResult Connection::WaitForSync() {
    PgResult error;
    for (;;) {
        PgResult r(NextPipelineResult());
        const ExecStatusType st = PQresultStatus(r.get());
        if (st == PGRES_PIPELINE_SYNC)
            return error;
        if (PQstatus(pg_) != CONNECTION_OK)
            throw ServerError(pg_, nullptr);
        if (st == PGRES_FATAL_ERROR && !error)
            error = std::move(r);
    }
}

void Connection::Begin(std::optional<int> level) {
    if (level)
        SetIsolation(*level);
    if (inTx_)
        return;  // already open, as chained mode has it: it goes on
    Command begin;
    begin.text = BeginText(isolation_);
    // Cleanups put off outside a transaction go first in the same round trip.
    Run({begin}, RunMode::kCursor);
    inTx_ = true;
    ++txId_;
}

void Connection::Commit() {
    DrainAhead();
    CheckAlive();
    if (!inTx_)
        return;
    PgResult r = Exec("COMMIT");
    inTx_ = false;
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        rolledBack_.insert(txId_);
        throw ServerError(pg_, r.get());
    }
}

void Connection::Rollback() {
    DrainAhead();
    CheckAlive();
    if (!inTx_)
        return;
    ForgetTables();  // a change of a table may be undone
    PgResult r = Exec("ROLLBACK");
    inTx_ = false;
    rolledBack_.insert(txId_);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw ServerError(pg_, r.get());
}

const Connection::TypeRow& Connection::TypeOf(unsigned oid) {
    auto it = typeCache_.find(oid);
    if (it != typeCache_.end())
        return it->second;
    TypeRow row{oid, -1, 0};
    // Builtin types below 10000 need no catalog lookup unless they are arrays.
    const std::vector<std::optional<std::string>> params = {std::to_string(oid)};
    Command q;
    q.text =
        "SELECT t.typtype, t.typbasetype, t.typtypmod, t.typcategory, b.typcategory "
        "FROM pg_catalog.pg_type t LEFT JOIN pg_catalog.pg_type b ON b.oid = t.typbasetype WHERE t.oid = $1";
    q.params = &params;
    std::vector<PgResult> r = Run({q}, RunMode::kRead);
    if (!r.empty() && PQntuples(r[0].get()) == 1) {
        const char* typtype = PQgetvalue(r[0].get(), 0, 0);
        if (typtype[0] == 'd') {
            row.base = static_cast<unsigned>(std::strtoul(PQgetvalue(r[0].get(), 0, 1), nullptr, 10));
            row.typmod = std::atoi(PQgetvalue(r[0].get(), 0, 2));
            row.category = PQgetvalue(r[0].get(), 0, 4)[0];
        } else {
            row.category = PQgetvalue(r[0].get(), 0, 3)[0];
        }
    }
    return typeCache_.emplace(oid, row).first->second;
}

const Connection::TableInfo& Connection::TableOf(unsigned tableOid) {
    auto it = tableCache_.find(tableOid);
    if (it != tableCache_.end())
        return it->second;
    TableInfo info;
    const std::vector<std::optional<std::string>> params = {std::to_string(tableOid)};
    Command q;
    q.text =
        "SELECT c.relkind, a.attnum, a.attnotnull, a.attidentity, a.attgenerated, "
        "COALESCE(pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
        "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
        "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE c.oid = $1 AND a.attnum > 0 AND NOT a.attisdropped";
    q.params = &params;
    // A cursor over the table needs its write identity next: it comes in the
    // same round trip.
    const bool identityKnown = writeTables_.count(tableOid) != 0;
    std::vector<Command> cmds = {q};
    if (!identityKnown)
        cmds.push_back(WriteTableQuery(&params));
    std::vector<PgResult> r = Run(cmds, RunMode::kRead);
    if (!identityKnown && r.size() > 1)
        if (std::optional<WriteTable> t = ReadWriteTable(tableOid, r[1].get()))
            writeTables_.emplace(tableOid, std::make_unique<WriteTable>(std::move(*t)));
    const PGresult* res = r.empty() ? nullptr : r[0].get();
    for (int i = 0; res != nullptr && i < PQntuples(res); ++i) {
        info.relkind = PQgetvalue(res, i, 0)[0];
        const int attnum = std::atoi(PQgetvalue(res, i, 1));
        const bool notNull = PQgetvalue(res, i, 2)[0] == 't';
        const char identity = PQgetvalue(res, i, 3)[0];
        const char generated = PQgetvalue(res, i, 4)[0];
        const bool serial = PQgetvalue(res, i, 5)[0] == 't';
        uint16_t flags = 0;
        if (identity != '\0' || serial)
            flags |= DT_FLAG_AUTOINCREMENT;
        const bool table = info.relkind == 'r' || info.relkind == 'p';
        if (table && generated == '\0' && identity != 'a')
            flags |= DT_FLAG_UPDATABLE;
        info.flags[attnum] = flags;
        if (notNull)
            info.notNull.insert(attnum);
    }
    return tableCache_.emplace(tableOid, std::move(info)).first->second;
}

std::vector<ColumnInfo> Connection::Columns(const PGresult* res) {
    std::vector<ColumnInfo> cols;
    const int n = PQnfields(res);
    cols.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ColumnInfo c;
        c.name = PQfname(res, i);
        c.oid = PQftype(res, i);
        c.typmod = PQfmod(res, i);
        if (c.oid >= 10000 || c.oid == 0) {
            const TypeRow& t = TypeOf(c.oid);
            if (t.base != c.oid) {
                c.oid = t.base;
                if (c.typmod < 0)
                    c.typmod = t.typmod;
            }
            c.typcategory = t.category;
        } else if (c.oid >= 1000 && c.oid < 1100 && c.oid != 1042 && c.oid != 1043 && c.oid != 1082 &&
                   c.oid != 1083) {
            c.typcategory = TypeOf(c.oid).category;  // builtin arrays live here
        }
        MapColumnType(c, types_);
        const unsigned table = PQftable(res, i);
        const int attnum = PQftablecol(res, i);
        c.table = table;
        if (table != 0 && attnum > 0) {
            // A column that the table's description lacks came after it was
            // read (another connection may change the table): read it again.
            if (TableOf(table).flags.count(attnum) == 0)
                ForgetTable(table);
            const TableInfo& t = TableOf(table);
            auto f = t.flags.find(attnum);
            if (f != t.flags.end())
                c.flags = f->second;
            if (t.notNull.count(attnum) != 0)
                c.sqltype = static_cast<int16_t>(c.sqltype & DT_TYPES);
        }
        cols.push_back(std::move(c));
    }
    FitRecordSize(cols);
    return cols;
}

}  // namespace dorvane::dblib
