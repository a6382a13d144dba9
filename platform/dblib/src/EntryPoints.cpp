// The exported entry points of the client library. Built once per server
// generation: DBLIB_GENERATION 5 and 6 give every dbpp_ entry point one more
// argument (always null) right after the SQLCA. Each entry point resets the
// SQLCA's outcome, finds the SQLCA's Session, runs one Session method and
// turns any failure into sqlcode and message; nothing is thrown across the
// C boundary, and a call on an SQLCA without db_init fails in order.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "Connection.h"
#include "ConnectionString.h"
#include "DbError.h"
#include "Descriptors.h"
#include "LocalServer.h"
#include "Session.h"
#include "Values.h"
#include "dblib.h"

#if DBLIB_GENERATION >= 7
#define NULL_ARG
#else
// The comma is part of the macro, so one definition of each dbpp_ function compiles both with and
// without the extra argument.
#define NULL_ARG void*,
#endif

using dorvane::dblib::DbError;
using dorvane::dblib::Session;
using enum dorvane::dblib::SqlCode;
namespace sqlstate = dorvane::dblib::sqlstate;

namespace {

// The sqlerrd slot for a count: the rows of an open, an execute or a
// statement's effect, the full length of a piece.
constexpr int kSqlerrdCount = 2;

// Guards LiveSessions(). It covers only the lookup and the changes to the set, not the work done
// on a Session.
std::mutex& SessionsMutex() {
    static std::mutex m;
    return m;
}
// Addresses of the sessions between db_init and db_fini. Membership is what makes an SQLCA's
// sqlprivate usable.
std::set<const Session*>& LiveSessions() {
    static std::set<const Session*> s;
    return s;
}

// Counts the sessions that ended: a session that a thread found alive stays
// known alive to it until the count moves (a new session may take the
// address of one that ended, so only an end invalidates what was found).
std::atomic<uint64_t>& EndedSessions() {
    static std::atomic<uint64_t> n{0};
    return n;
}

// Compares the stored pointer with the live set and never dereferences it, so a pointer to a
// session that has ended yields null instead of an access to freed memory.
Session* SessionOf(SQLCA* ca) {
    auto* s = static_cast<Session*>(ca->sqlprivate);
    // Every entry point checks its session; most calls come from one SQLCA
    // in a row, so the last one found alive is remembered per thread.
    struct Found {
        const SQLCA* ca = nullptr;
        const Session* session = nullptr;
        uint64_t ended = 0;
    };
    thread_local Found last;
    // Read before the lookup: if a session ends between this load and the caching below, the
    // cached count is already out of date and the next call looks in the set again. Read
    // afterwards, it could mark an ended session as current.
    const uint64_t ended = EndedSessions().load(std::memory_order_acquire);
    // The SQLCA, its pointer and the count must all match; this path takes no lock.
    if (last.ca == ca && last.session == s && last.ended == ended && s != nullptr)
        return s;
    std::lock_guard<std::mutex> g(SessionsMutex());
    if (LiveSessions().count(s) == 0)
        return nullptr;
    // Only a session found alive is remembered, so a failed lookup is repeated on the next call.
    last = Found{ca, s, ended};
    return s;
}

// Leaves sqlprivate and the header fields as they are, since SessionOf still needs the pointer
// after the reset. Clearing sqlerrd here is why a failed call reports a count of 0.
void ResetOutcome(SQLCA* ca) {
    ca->sqlcode = 0;
    ca->sqlerrml = 0;
    std::memset(ca->sqlerrmc, 0, sizeof ca->sqlerrmc);
    std::memset(ca->sqlerrd, 0, sizeof ca->sqlerrd);
    std::memset(ca->sqlwarn, 0, sizeof ca->sqlwarn);
    std::memcpy(ca->sqlstate, sqlstate::kSuccess, sizeof sqlstate::kSuccess);
}

// Writes the result into the SQLCA and the uncut message into the Session, where sqlerror_message
// finds it. A null s is allowed, for a call without a session.
void SetOutcome(SQLCA* ca, Session* s, int code, const std::string& message, const std::string& state) {
    ca->sqlcode = code;
    // One byte is kept back for the terminating NUL written below.
    const size_t len = dorvane::dblib::CutUtf8(message, sizeof ca->sqlerrmc - 1);
    std::memcpy(ca->sqlerrmc, message.data(), len);
    ca->sqlerrmc[len] = '\0';
    ca->sqlerrml = static_cast<int16_t>(len);
    // Without a given state, one is chosen from the code. Not-found is tested before the general
    // positive case, so that it keeps its own state instead of the plain warning.
    const std::string st = state.empty() ? (code < 0            ? sqlstate::kGeneralError
                                            : code == kNotFound ? sqlstate::kNoData
                                            : code > 0          ? sqlstate::kWarning
                                                                : sqlstate::kSuccess)
                                         : state.substr(0, 5);
    // Five characters at most are copied over the zeroed field, so a shorter state leaves zero
    // bytes behind it.
    std::memset(ca->sqlstate, 0, sizeof ca->sqlstate);
    std::memcpy(ca->sqlstate, st.data(), std::min<size_t>(st.size(), 5));
    if (code > 0)
        ca->sqlwarn[0] = 'W';
    if (s != nullptr)
        s->LastError() = message;
}

// Runs body (returning a sqlcode of 0 or a warning) for the SQLCA's session.
template <typename Body>
bool Call(SQLCA* ca, Body&& body) {
    // With no SQLCA there is nowhere to report an error, so the false result is the only sign.
    // Callers that touch ca afterwards must check for null themselves or rely on a true result.
    if (ca == nullptr)
        return false;
    ResetOutcome(ca);
    Session* s = SessionOf(ca);
    if (s == nullptr) {
        SetOutcome(ca, nullptr, kErrNotConnected, "Not connected: db_init was not called",
                   sqlstate::kConnectionDoesNotExist);
        return false;
    }
    // Drops the text of the previous call; otherwise sqlerror_message could prefer it to the
    // outcome of this one.
    s->LastError().clear();
    try {
        // A returned code is a warning and still counts as success: the result is true even for
        // not-found or truncation. Errors are reported by throwing.
        const int code = body(*s);
        if (code == kNotFound)
            SetOutcome(ca, s, code, "Row not found", sqlstate::kNoData);
        else if (code == kTruncated)
            SetOutcome(ca, s, code, "Value truncated", sqlstate::kTruncation);
        else if (code != 0)
            SetOutcome(ca, s, code, "Warning", sqlstate::kWarning);
        // The handlers that follow go from specific to general. DbError and std::bad_alloc both
        // derive from std::exception, so the general handler placed first would swallow their
        // codes and states.
        return true;
    } catch (const DbError& e) {
        SetOutcome(ca, s, e.Code(), e.Message(), e.SqlState());
    } catch (const std::bad_alloc&) {
        SetOutcome(ca, s, kErrNoMemory, "Not enough memory", sqlstate::kMemoryAllocation);
    } catch (const std::exception& e) {
        SetOutcome(ca, s, kErrRuntime, std::string("Run time SQL error: ") + e.what(),
                   sqlstate::kGeneralError);
    }
    return false;
}

// The local database a start/stop call names (DBF), or "".
std::string DatabaseDirectory(const char* parms) {
    // DBF wins over ENG; the engine name is looked up only when DBF is empty. Null parms count as
    // an empty string, and an empty result is left for the caller to reject.
    const auto cs = dorvane::dblib::ConnectionString::Parse(parms != nullptr ? parms : "");
    std::string dir = cs.Get("DBF");
    if (dir.empty() && cs.Has("ENG"))
        dir = dorvane::dblib::EngineDirectory(cs.Get("ENG"));
    return dir;
}

// Meant to be called inside a Call body, which turns the exception into the sqlcode and message.
[[noreturn]] void NotYet(const char* what) {
    throw DbError(kErrNotImplemented, std::string("Feature not implemented: ") + what);
}

}  // namespace

extern "C" {

// Returns 0 only for a null SQLCA or when no Session can be allocated. A second call on an
// initialised SQLCA changes nothing and keeps the existing session.
unsigned short db_init(SQLCA* ca) {
    if (ca == nullptr)
        return 0;
    if (SessionOf(ca) != nullptr)
        return 1;  // already initialised
    Session* s = new (std::nothrow) Session();
    if (s == nullptr)
        return 0;
    // The whole structure is cleared, including sqlprivate, so the session pointer has to be
    // stored after this.
    std::memset(ca, 0, sizeof *ca);
    std::memcpy(ca->sqlcaid, "SQLCA   ", 8);
    ca->sqlcabc = static_cast<int32_t>(sizeof *ca);
    std::memcpy(ca->sqlstate, sqlstate::kSuccess, sizeof sqlstate::kSuccess);
    {
        std::lock_guard<std::mutex> g(SessionsMutex());
        LiveSessions().insert(s);
    }
    ca->sqlprivate = s;
    return 1;
}

// Calling it on an SQLCA without a live session counts as success, so a repeated db_fini does no
// harm.
unsigned short db_fini(SQLCA* ca) {
    if (ca == nullptr)
        return 0;
    Session* s = SessionOf(ca);
    if (s == nullptr)
        return 1;
    {
        std::lock_guard<std::mutex> g(SessionsMutex());
        // The session leaves the set and the count moves under one lock. A thread that then sees
        // the new count drops its remembered session, goes to the set and no longer finds this
        // one.
        LiveSessions().erase(s);
        EndedSessions().fetch_add(1, std::memory_order_acq_rel);
    }
    // Destroyed after the lock is released, so whatever the Session's destructor does cannot hold
    // up other threads in SessionOf.
    delete s;
    ca->sqlprivate = nullptr;
    return 1;
}

// Returns 1 for success and 0 for failure, with the reason in the SQLCA. The other db_ start, stop
// and disconnect calls follow the same rule.
unsigned db_string_connect(SQLCA* ca, const char* parms) {
    return Call(ca,
                [&](Session& s) {
                    s.Connect(parms);
                    return 0;
                })
               ? 1
               : 0;
}

unsigned db_string_disconnect(SQLCA* ca, const char* name) {
    return Call(ca,
                [&](Session& s) {
                    s.Disconnect(name);
                    return 0;
                })
               ? 1
               : 0;
}

// An unknown engine is an answer, not an error: the result is 0 and sqlcode stays 0. A call
// without a session also returns 0, but with a negative sqlcode. A null name is never looked up.
unsigned short db_find_engine(SQLCA* ca, const char* name) {
    bool found = false;
    Call(ca, [&](Session&) {
        found = name != nullptr && dorvane::dblib::KnownEngine(name);
        return 0;
    });
    return found ? 1 : 0;
}

// Needs an initialised SQLCA for reporting, although the Session itself takes no part in the
// start.
unsigned db_start_engine(SQLCA* ca, const char* parms) {
    return Call(ca,
                [&](Session&) {
                    const auto cs = dorvane::dblib::ConnectionString::Parse(parms != nullptr ? parms : "");
                    const std::string dir = DatabaseDirectory(parms);
                    if (dir.empty())
                        throw DbError(kErrDatabaseNotFound, "No database file (DBF) given");
                    dorvane::dblib::StartOptions options;
                    // Automatic stop is on only when ASTOP is present and says yes; a missing key
                    // sets it to false.
                    options.autoStop = cs.Has("ASTOP") && dorvane::dblib::IsYes(cs.Get("ASTOP"));
                    // The slot lives until the end of this body; neither the Session nor the SQLCA
                    // keeps it.
                    std::shared_ptr<dorvane::dblib::ClientSlot> slot;
                    dorvane::dblib::LocalServer::Attach(dir, options, &slot);
                    return 0;
                })
               ? 1
               : 0;
}

// Finds the directory by the same rule as db_start_engine, so the same parms reach the same
// database.
unsigned db_stop_engine(SQLCA* ca, const char* parms) {
    return Call(ca,
                [&](Session&) {
                    const std::string dir = DatabaseDirectory(parms);
                    if (dir.empty())
                        throw DbError(kErrDatabaseNotFound, "No database file (DBF) given");
                    dorvane::dblib::LocalServer::Stop(dir);
                    return 0;
                })
               ? 1
               : 0;
}

// Starting a database and starting an engine are the same operation here, and so are the two
// stops.
unsigned db_start_database(SQLCA* ca, const char* parms) {
    return db_start_engine(ca, parms);
}
unsigned db_stop_database(SQLCA* ca, const char* parms) {
    return db_stop_engine(ca, parms);
}

// Does not go through Call, because that would reset the very outcome it has to read. The buffer
// always ends in a NUL, and it stays an empty string when sqlcode is 0.
char* sqlerror_message(SQLCA* ca, char* buffer, int max) {
    if (buffer == nullptr || max <= 0)
        return buffer;
    buffer[0] = '\0';
    if (ca == nullptr || ca->sqlcode == 0)
        return buffer;
    Session* s = SessionOf(ca);
    // The Session's text is preferred because sqlerrmc may hold a cut copy. The copy serves when
    // there is no session or no stored text, and strnlen keeps the read inside the field.
    const std::string text = s != nullptr && !s->LastError().empty()
                                 ? s->LastError()
                                 : std::string(ca->sqlerrmc, strnlen(ca->sqlerrmc, sizeof ca->sqlerrmc));
    // max includes the NUL: 10 allows up to 9 bytes of text, and 1 leaves just the empty string.
    const size_t len = dorvane::dblib::CutUtf8(text, static_cast<size_t>(max - 1));
    std::memcpy(buffer, text.data(), len);
    buffer[len] = '\0';
    return buffer;
}

SQLDA* alloc_sqlda(unsigned numvar) {
    return dorvane::dblib::AllocSqlda(numvar);
}
SQLDA* fill_sqlda(SQLDA* da) {
    return dorvane::dblib::FillSqlda(da);
}
SQLDA* fill_s_sqlda(SQLDA* da, unsigned maxlen) {
    return dorvane::dblib::FillStringSqlda(da, maxlen);
}
// All three free calls do the same work, since the library's record decides which buffers and
// whether the descriptor are released. They need no SQLCA and report no outcome.
void free_filled_sqlda(SQLDA* da) {
    dorvane::dblib::FreeSqlda(da);
}
void free_sqlda(SQLDA* da) {
    dorvane::dblib::FreeSqlda(da);
}
void free_sqlda_noind(SQLDA* da) {
    dorvane::dblib::FreeSqlda(da);
}

void dbpp_setconnect(SQLCA* ca, NULL_ARG const char* name) {
    Call(ca, [&](Session& s) {
        s.SetConnect(name);
        return 0;
    });
}

void dbpp_disconnect(SQLCA* ca, NULL_ARG const char* name) {
    Call(ca, [&](Session& s) {
        s.Disconnect(name);
        return 0;
    });
}

// The statement is identified through stmt alone. This and dbpp_prepare_describe differ only in
// their argument lists and run the same Session::Prepare.
void dbpp_prepare_into(SQLCA* ca, NULL_ARG const char*, const char*, int16_t* stmt, const char* sql,
                       SQLDA* describe_into, SQLDA*, unsigned) {
    Call(ca, [&](Session& s) {
        s.Prepare(stmt, sql, describe_into);
        return 0;
    });
}

void dbpp_prepare_describe(SQLCA* ca, NULL_ARG const char*, const char*, int16_t* stmt, const char* sql,
                           SQLDA* describe_into, SQLDA*, unsigned, void*) {
    Call(ca, [&](Session& s) {
        s.Prepare(stmt, sql, describe_into);
        return 0;
    });
}

void dbpp_describe(SQLCA* ca, NULL_ARG const char*, const char*, int16_t* stmt, SQLDA* da, unsigned) {
    Call(ca, [&](Session& s) {
        s.Describe(stmt, da);
        return 0;
    });
}

void dbpp_describe_cursor(SQLCA* ca, NULL_ARG const char* cursor, SQLDA* da, unsigned) {
    Call(ca, [&](Session& s) {
        s.DescribeCursor(cursor, da);
        return 0;
    });
}

void dbpp_declare(SQLCA* ca, NULL_ARG const char* cursor, const char*, const char*, int16_t* stmt, unsigned) {
    Call(ca, [&](Session& s) {
        s.Declare(cursor, stmt);
        return 0;
    });
}

// The count is copied only when Call returns true; after a failure the slot keeps the 0 from
// ResetOutcome.
void dbpp_open(SQLCA* ca, NULL_ARG const char* cursor, const char*, const char*, int16_t*, SQLDA* params,
               int16_t, int16_t isolation, unsigned) {
    long count = 0;
    if (Call(ca, [&](Session& s) {
            count = s.Open(cursor, params, isolation);
            return 0;
        }))
        ca->sqlerrd[kSqlerrdCount] = static_cast<int32_t>(count);
}

void dbpp_close(SQLCA* ca, NULL_ARG const char* cursor) {
    Call(ca, [&](Session& s) {
        s.Close(cursor);
        return 0;
    });
}

void dbpp_fetch(SQLCA* ca, NULL_ARG const char* cursor, unsigned fetch_type, int32_t offset, SQLDA* da,
                int16_t, unsigned flags) {
    // The value Fetch returns becomes the sqlcode, so not-found and truncation reach the caller as
    // warnings with their own text and state.
    Call(ca, [&](Session& s) { return s.Fetch(cursor, fetch_type, offset, da, flags); });
}

void dbpp_get_data(SQLCA* ca, NULL_ARG const char* cursor, unsigned column, uint32_t offset, SQLDA* da,
                   unsigned) {
    long full = 0;
    if (Call(ca, [&](Session& s) {
            full = s.GetData(cursor, column, offset, da);
            // A negative length is reported as 0, and one beyond the 32-bit slot as INT32_MAX:
            // where long has 64 bits, 3000000000 becomes 2147483647 instead of wrapping to a
            // negative number.
            return 0;
        }))
        ca->sqlerrd[kSqlerrdCount] = static_cast<int32_t>(full < 0 ? 0 : std::min<long>(full, INT32_MAX));
}

void dbpp_update(SQLCA* ca, NULL_ARG const char* cursor, SQLDA* da) {
    Call(ca, [&](Session& s) {
        s.Update(cursor, da);
        return 0;
    });
}

void dbpp_put_into(SQLCA* ca, NULL_ARG const char* cursor, SQLDA* da, SQLDA*) {
    Call(ca, [&](Session& s) {
        s.Put(cursor, da);
        return 0;
    });
}

void dbpp_put_array(SQLCA* ca, NULL_ARG const char*, SQLDA*, SQLDA*, unsigned) {
    // The explicit int return type is needed because the body only throws; deduced, it would be
    // void and Call could not read a code from it.
    Call(ca, [&](Session&) -> int { NotYet("put of several rows"); });
}

void dbpp_delete(SQLCA* ca, NULL_ARG const char* cursor, const char*, const char*) {
    // Delete returns the sqlcode itself, as Fetch does, so it can end in a warning without
    // throwing.
    Call(ca, [&](Session& s) { return s.Delete(cursor); });
}

void dbpp_dropstmt(SQLCA* ca, NULL_ARG const char*, const char*, int16_t* stmt) {
    Call(ca, [&](Session& s) {
        s.Drop(stmt);
        return 0;
    });
}

void dbpp_execute_into(SQLCA* ca, NULL_ARG const char*, const char*, int16_t* stmt, SQLDA* in, SQLDA* out) {
    long rows = 0;
    Call(ca, [&](Session& s) { return s.Execute(stmt, in, out, &rows); });
    // Call returns false for a null ca, so it is tested again before use. The row count is stored
    // after success and after a warning; a negative sqlcode leaves the slot at 0.
    if (ca != nullptr && ca->sqlcode >= 0)
        ca->sqlerrd[kSqlerrdCount] = static_cast<int32_t>(rows);
}

void dbpp_execute_imm(SQLCA* ca, NULL_ARG const char* sql, unsigned) {
    long rows = 0;
    // The SQL text is run directly, with no statement number and no descriptors; the row count is
    // reported as in dbpp_execute_into.
    Call(ca, [&](Session& s) { return s.ExecuteImmediate(sql, &rows); });
    if (ca != nullptr && ca->sqlcode >= 0)
        ca->sqlerrd[kSqlerrdCount] = static_cast<int32_t>(rows);
}

void dbpp_commit(SQLCA* ca, NULL_ARG unsigned) {
    Call(ca, [&](Session& s) {
        s.Commit();
        return 0;
    });
}

void dbpp_rollback(SQLCA* ca, NULL_ARG unsigned) {
    Call(ca, [&](Session& s) {
        s.Rollback();
        return 0;
    });
}

// Runs the same Session::Execute as dbpp_execute_into, with the same handling of output and row
// count, so a change to one should be matched in the other.
void dbpp_select(SQLCA* ca, NULL_ARG const char*, const char*, int16_t* stmt, SQLDA* in, SQLDA* out) {
    long rows = 0;
    Call(ca, [&](Session& s) { return s.Execute(stmt, in, out, &rows); });
    if (ca != nullptr && ca->sqlcode >= 0)
        ca->sqlerrd[kSqlerrdCount] = static_cast<int32_t>(rows);
}

}  // extern "C"
