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
#include <cassert>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "CaseFold.h"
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

// The BEGIN of a transaction at isolation level 0 to 3; PostgreSQL reads
// uncommitted rows nowhere, so level 0 is read committed too.
const char* BeginText(int level) {
    static const char* const kLevels[] = {
        "BEGIN ISOLATION LEVEL READ COMMITTED", "BEGIN ISOLATION LEVEL READ COMMITTED",
        "BEGIN ISOLATION LEVEL REPEATABLE READ", "BEGIN ISOLATION LEVEL SERIALIZABLE"};
    return kLevels[std::clamp<int>(level, kReadUncommitted, kSerializable)];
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

namespace {

constexpr int kDefaultLivenessSeconds = 120;
constexpr int kConnectTimeoutSeconds = 10;

// SQLCONNECT supplies what the string leaves out, except DBN, which first
// comes from another connection to the same server.
ConnectionString WithDefaults(const ConnectionString& given, const Settings& settings) {
    ConnectionString cs = given;
    for (const ConnParam& p : settings.defaults.Params())
        if (!cs.Has(p.key) && p.key != "DBN")
            cs.Set(p.key, p.value);
    return cs;
}

// Where the connection string points: a TCP link, a local server's name and
// how to start one, from the keys and from the start line.
struct Target {
    std::optional<CommLink> link;
    std::string engineName;
    StartOptions start;
};

Target ParseTarget(const ConnectionString& cs) {
    Target t;
    if (cs.Has("LINKS"))
        t.link = ParseCommLinks(cs.Get("LINKS"));
    t.engineName = cs.Get("ENG");
    t.start.autoStop = cs.Has("ASTOP") && IsYes(cs.Get("ASTOP"));
    const std::vector<std::string> startWords = SplitWords(cs.Get("START"));
    if (!startWords.empty()) {
        const std::string program = Lower(startWords[0]);
        for (size_t i = 1; i < startWords.size(); ++i) {
            const std::string& w = startWords[i];
            if (program.find("dbclient") != std::string::npos && w == "-x" && i + 1 < startWords.size() &&
                !t.link)
                t.link = ParseCommLinks(startWords[++i]);
            else if (w == "-n" && i + 1 < startWords.size() && t.engineName.empty())
                t.engineName = startWords[++i];
            else if (w == "-ga")
                t.start.autoStop = true;
        }
    }
    for (const std::string& w : SplitWords(cs.Get("DBS")))
        if (w != "-c")
            t.start.settings.push_back(w);
    return t;
}

// The server's address: over TCP, or the socket of a local server (started
// when none runs), whose directory is localDir.
struct Endpoint {
    std::string host, port, localDir;
};

Endpoint FindEndpoint(const ConnectionString& cs, const Target& t, std::shared_ptr<ClientSlot>* slot) {
    Endpoint e;
    if (t.link) {
        e.host = t.link->host.empty() ? "localhost" : t.link->host;
        e.port = t.link->port.empty() ? "5432" : t.link->port;
        return e;
    }
    if (cs.Has("DBF")) {
        e.localDir = LocalServer::Canonical(cs.Get("DBF"));
    } else if (!t.engineName.empty()) {
        e.localDir = EngineDirectory(t.engineName);
        if (e.localDir.empty())
            throw DbError(kErrServerNotFound, "Database server not found: " + t.engineName);
    } else {
        throw DbError(
            kErrServerNotFound,
            "Database server not found: the connection names no database file (DBF), server (ENG) or "
            "link (CommLinks)");
    }
    const ServerAddress a = LocalServer::Attach(e.localDir, t.start, slot);
    e.host = a.socketDir;
    e.port = a.port;
    if (cs.Has("DBF") && !t.engineName.empty()) {
        std::lock_guard<std::mutex> g(RegistryMutex());
        EnginesByName()[Upper(t.engineName)] = e.localDir;
    }
    return e;
}

// DBN, else the database of another connection of this process to the same
// server, else SQLCONNECT's, else the one a local directory was made for.
std::string ChooseDatabase(const ConnectionString& cs, const Settings& settings, const std::string& serverKey,
                           const std::string& localDir) {
    std::string dbn = cs.Get("DBN");
    if (dbn.empty()) {
        std::lock_guard<std::mutex> g(RegistryMutex());
        auto it = ServerDatabases().find(serverKey);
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
    return dbn;
}

using Keywords = std::vector<std::pair<std::string, std::string>>;

Keywords LibpqKeywords(const ConnectionString& cs, const Endpoint& e, const std::string& dbn,
                       const std::string& uid, std::optional<int> ltoSeconds) {
    const std::string enc = Upper(cs.Get("ENC"));
    const bool tls = cs.Has("ENC") && !enc.empty() && enc != "NONE" && enc != "NO";
    Keywords kv = {
        {"host", e.host},
        {"port", e.port},
        {"dbname", dbn},
        {"user", uid},
        {"password", cs.Get("PWD")},
        {"client_encoding", ClientEncoding()},
        {"application_name", "dorvane"},
        {"connect_timeout", std::to_string(kConnectTimeoutSeconds)},
        {"options", "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c standard_conforming_strings=on"},
        {"sslmode", e.localDir.empty() ? (tls ? "require" : "prefer") : "disable"},
    };
    if (ltoSeconds && e.localDir.empty()) {
        const int lto = std::max(3, *ltoSeconds);
        kv.emplace_back("keepalives", "1");
        kv.emplace_back("keepalives_idle", std::to_string(std::max(1, lto / 3)));
        kv.emplace_back("keepalives_interval", std::to_string(std::max(1, lto / 6)));
        kv.emplace_back("keepalives_count", "3");
        kv.emplace_back("tcp_user_timeout", std::to_string(lto * 1000));
    }
    return kv;
}

// Connects, polling so that the connection's errors are verbose: libpq keeps
// the error result of a failed connect to itself, and only its verbose
// message carries the server's SQLSTATE. The wait is connect_timeout's,
// which libpq leaves to the caller when it polls.
PGconn* ConnectVerbose(const Keywords& kv) {
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : kv) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* pg = PQconnectStartParams(keys.data(), values.data(), 0);
    if (pg == nullptr || PQstatus(pg) == CONNECTION_BAD)
        return pg;
    PQsetErrorVerbosity(pg, PQERRORS_VERBOSE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectTimeoutSeconds);
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{PQsocket(pg), static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno != EINTR)
            break;
        if (r > 0)
            st = PQconnectPoll(pg);
    }
    PQsetErrorVerbosity(pg, PQERRORS_DEFAULT);
    return pg;
}

// The first line of a verbose connect error, and its SQLSTATE: the line is
// "...: SEVERITY:  SQLSTATE: text" when the server sent the error, and holds
// no SQLSTATE when the failure was the client's (no socket, no answer). The
// line is given back as the default verbosity writes it.
std::string ConnectErrorLine(const std::string& message, std::string* state) {
    constexpr std::string_view kAfterSeverity = ":  ";
    constexpr size_t kStateLength = 5;
    constexpr std::string_view kAfterState = ": ";
    std::string line = FirstLine(message);
    const size_t sep = line.find(kAfterSeverity);
    const size_t at = sep + kAfterSeverity.size();
    if (sep != std::string::npos && line.size() >= at + kStateLength + kAfterState.size() &&
        line.compare(at + kStateLength, kAfterState.size(), kAfterState) == 0) {
        const std::string code = line.substr(at, kStateLength);
        if (std::all_of(code.begin(), code.end(), [](char ch) {
                return std::isdigit(static_cast<unsigned char>(ch)) ||
                       std::isupper(static_cast<unsigned char>(ch));
            })) {
            *state = code;
            line.erase(at, kStateLength + kAfterState.size());
        }
    }
    return line;
}

// Why a connect failed, by what libpq knows: the server asked for a password
// that was not given, or the SQLSTATE the server sent; anything else means
// the server could not be reached.
DbError ConnectFailure(PGconn* pg, const std::string& line, const std::string& state,
                       const std::string& dbn) {
    if (PQconnectionNeedsPassword(pg) != 0 || state == sqlstate::kInvalidPassword ||
        state == sqlstate::kInvalidAuthorization)
        return DbError(kErrInvalidLogon, "Invalid user ID or password", sqlstate::kInvalidPassword);
    if (state == sqlstate::kInvalidCatalogName)
        return DbError(kErrDatabaseNotFound, "Specified database not found: " + dbn,
                       sqlstate::kInvalidCatalogName);
    return DbError(kErrServerNotFound, "Database server not found: " + line, sqlstate::kUnableToConnect);
}

}  // namespace

std::unique_ptr<Connection> Connection::Open(const ConnectionString& given, const Settings& settings) {
    const ConnectionString cs = WithDefaults(given, settings);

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

    const Target target = ParseTarget(cs);
    std::optional<int> ltoSeconds;
    if (cs.Has("LTO"))
        ltoSeconds = ParseInt(cs.Get("LTO"), "LTO", 0, 32767);
    if (cs.Has("CBSIZE"))
        ParseInt(cs.Get("CBSIZE"), "CBSIZE", 0, 1 << 30);
    if (cs.Has("CBSPACE")) {
        // The window of a cursor holds about CBSPACE kilobytes of rows.
        const int kb = ParseInt(cs.Get("CBSPACE"), "CBSPACE", 1, 1 << 20);
        c->blockRows_ = std::clamp(kb * 10, 16, c->blockRows_ * 10);
    }

    const Endpoint endpoint = FindEndpoint(cs, target, &c->slot_);
    c->serverKey_ = endpoint.localDir.empty() ? endpoint.host + ":" + endpoint.port : endpoint.localDir;
    const std::string dbn = ChooseDatabase(cs, settings, c->serverKey_, endpoint.localDir);
    const std::string uid = cs.Get("UID");
    if (uid.empty())
        throw DbError(kErrInvalidLogon, "Invalid user ID or password: no user ID given");

    c->pg_ = ConnectVerbose(LibpqKeywords(cs, endpoint, dbn, uid, ltoSeconds));
    if (c->pg_ == nullptr)
        throw DbError(kErrServerNotFound, "Out of memory connecting");
    if (PQstatus(c->pg_) != CONNECTION_OK) {
        std::string state;
        // Still on its way when the wait ended: libpq has no message for that.
        const bool timedOut = PQstatus(c->pg_) != CONNECTION_BAD;
        const std::string line =
            timedOut ? std::string("timeout expired") : ConnectErrorLine(PQerrorMessage(c->pg_), &state);
        c->TraceLine("connect failed: " + line);
        throw ConnectFailure(c->pg_, line, state, dbn);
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
    c->livenessMs_ = ltoSeconds.value_or(kDefaultLivenessSeconds) * 1000;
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

void Connection::TraceLine(const std::string& text) {
    if (trace_)
        trace_->Line(text);
}

void Connection::SetIsolation(int level) {
    isolation_ = std::clamp<int>(level, kReadUncommitted, kSerializable);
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
                          sqlstate::kConnectionFailure);
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (PQconsumeInput(pg_) == 0)
            throw ServerError(pg_, nullptr);
    }
    return PQgetResult(pg_);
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
        throw DbError(kErrTerminated, "Connection was terminated", sqlstate::kConnectionFailure);
}

namespace {

// What a pipeline sent, in order, besides the index of a caller's command.
constexpr int kOwn = -1;          // the library's BEGIN, SAVEPOINT, RELEASE
constexpr int kSyncPoint = -2;    // a sync
constexpr int kCleanup = -3;      // a cleanup put off (see Cleanup)
constexpr int kCleanupSync = -4;  // the sync behind the cleanups

constexpr char kSavepoint[] = "SAVEPOINT dorvane_sp";
constexpr char kReleaseSavepoint[] = "RELEASE SAVEPOINT dorvane_sp";
constexpr char kRollbackToSavepoint[] = "ROLLBACK TO SAVEPOINT dorvane_sp";

}  // namespace

std::vector<PgResult> Connection::Run(const std::vector<Command>& commands, RunMode mode) {
    DrainAhead();
    CheckAlive();
    if (mode == RunMode::kNoTx && inTx_)
        throw DbError(kErrSyntax, "This statement cannot run inside a transaction: commit or roll back first",
                      sqlstate::kActiveTransaction);
    Pipeline pipeline = PlanPipeline(mode);

    if (PQenterPipelineMode(pg_) != 1)
        throw ServerError(pg_, nullptr);
    struct Exit {
        PGconn* pg;
        ~Exit() { PQexitPipelineMode(pg); }
    } exitPipeline{pg_};

    SendPipeline(pipeline, commands);
    Collected collected = CollectPipeline(pipeline);
    assert(collected.failure ||
           collected.results.size() ==
               static_cast<size_t>(std::count_if(commands.begin(), commands.end(),
                                                 [](const Command& c) { return c.kind != Command::kSync; })));
    if (collected.began) {
        inTx_ = true;
        ++txId_;
    }
    if (collected.failure) {
        const DbError& failure = *collected.failure;
        if (failure.Code() == kErrTerminated || PQstatus(pg_) != CONNECTION_OK)
            throw failure;
        UndoFailedStatement(pipeline, collected.began);
        TraceLine("error " + std::to_string(failure.Code()) + ": " + failure.Message());
        throw failure;
    }
    return std::move(collected.results);
}

Connection::Pipeline Connection::PlanPipeline(RunMode mode) const {
    Pipeline p;
    const bool needTx = mode == RunMode::kWrite || (mode == RunMode::kRead && ReadNeedsTransaction());
    p.begin = needTx && !inTx_;
    // A transaction that this pipeline begins holds nothing else yet: a failure
    // rolls it back whole, which undoes only the failed statement, and the
    // statement needs no savepoint (a write then costs no subtransaction).
    p.savepoint = (needTx && !p.begin) || (inTx_ && mode == RunMode::kRead);
    // The lock wait of the writes before ends ahead of any other statement
    // (outside the savepoint, so that undoing the statement keeps it ended).
    p.endLockWait = inTx_ && lockWaitTx_ == txId_ && !keepLockWait_;
    // Cleanups put off outside a transaction go first, behind a sync of
    // their own: one that fails touches nothing else.
    p.cleanups = !pendingCleanup_.empty() && !inTx_;
    return p;
}

void Connection::Send(const Command& cmd) {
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
}

void Connection::SendPipeline(Pipeline& p, const std::vector<Command>& commands) {
    auto own = [&](const char* sql, int what) {
        Send(Command::Query(sql));
        p.order.push_back(what);
    };
    if (p.cleanups) {
        for (const std::string& sql : pendingCleanup_)
            own(sql.c_str(), kCleanup);
        pendingCleanup_.clear();
        Send(Command::Sync());
        p.order.push_back(kCleanupSync);
    }
    if (p.begin)
        own(BeginText(isolation_), kOwn);
    if (p.endLockWait) {
        own("SET LOCAL lock_timeout TO DEFAULT", kOwn);
        lockWaitTx_ = 0;
    }
    if (p.savepoint)
        own(kSavepoint, kOwn);
    for (size_t i = 0; i < commands.size(); ++i) {
        Send(commands[i]);
        p.order.push_back(commands[i].kind == Command::kSync ? kSyncPoint : static_cast<int>(i));
    }
    if (p.savepoint)
        own(kReleaseSavepoint, kOwn);
    if (commands.empty() || commands.back().kind != Command::kSync) {
        Send(Command::Sync());
        p.order.push_back(kSyncPoint);
    }
}

PgResult Connection::CollectStatement() {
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
    return res;
}

Connection::Collected Connection::CollectPipeline(const Pipeline& p) {
    Collected c;
    bool firstOwn = true;
    for (const int what : p.order) {
        if (what == kCleanupSync) {
            WaitForSync();
            continue;
        }
        if (what == kSyncPoint) {
            // Outside a transaction a sync commits what came before it, and
            // the commit can fail on its own: a held cursor is made there,
            // running its query to the end. That error is the statement's.
            PgResult error = WaitForSync();
            if (error && !c.failure)
                c.failure = ServerError(pg_, error.get());
            continue;
        }
        PgResult res = CollectStatement();
        const ExecStatusType st = PQresultStatus(res.get());
        const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
        if (what == kCleanup)
            continue;  // what it was to free is gone either way
        if (!ok && st != PGRES_PIPELINE_ABORTED && !c.failure)
            c.failure = ServerError(pg_, res.get());
        if (what == kOwn) {
            if (p.begin && firstOwn && ok)
                c.began = true;
            firstOwn = false;
            continue;
        }
        c.results.push_back(std::move(res));
    }
    return c;
}

void Connection::UndoFailedStatement(const Pipeline& p, bool began) {
    if (p.savepoint && inTx_) {
        // Undo only the failed statement; the transaction goes on.
        Send(Command::Query(kRollbackToSavepoint));
        Send(Command::Query(kReleaseSavepoint));
        Send(Command::Sync());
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
        // A savepoint that cannot be undone leaves the transaction itself
        // broken: end it so the connection stays usable.
        if (!undone)
            AbandonTransaction();
    } else if (began && inTx_) {
        AbandonTransaction();
    }
}

void Connection::AbandonTransaction() {
    PQexitPipelineMode(pg_);
    Exec("ROLLBACK");
    rolledBack_.insert(txId_);
    inTx_ = false;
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

}  // namespace dorvane::dblib
