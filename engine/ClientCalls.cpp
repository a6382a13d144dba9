// The engine's calls into the client library (see ClientCalls.h), over the
// native layer's call wrappers. A call through an entry point that is not
// bound becomes an engine error naming it, so the facade reports it like any
// other failure.
#include "ClientCalls.h"

#include "ClientLibrary.h"
#include "EngineErrors.h"

namespace dorvane::client {

namespace {

// Runs one library call as a closure and hands back its result. The decltype return type lets one
// template serve value and void calls alike, since returning a void expression is legal.
// EClientLibraryError is the one exception translated here; others pass through unchanged, and a
// failure that the library reports in the SQLCA raises nothing.
template <class F>
auto Call(F&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const EClientLibraryError& e) {
        throw EASAException(kEngineTextError,
                            "Client library entry point " + e.EntryPoint() + " is not bound.");
    }
}

}  // namespace

unsigned short db_init(SQLCA* ca) {
    // The dorvane:: qualifier matters here and below: the bare name would find this wrapper itself
    // inside the client namespace.
    return Call([&] { return dorvane::db_init(ca); });
}
unsigned short db_fini(SQLCA* ca) {
    return Call([&] { return dorvane::db_fini(ca); });
}
void db_string_connect(SQLCA* ca, const char* text) {
    Call([&] { dorvane::db_string_connect(ca, text); });
}
void db_string_disconnect(SQLCA* ca, const char* name) {
    Call([&] { dorvane::db_string_disconnect(ca, name); });
}
void sqlerror_message(SQLCA* ca, char* buffer, int max) {
    // The caller owns the buffer, and max must not exceed its real size.
    Call([&] { dorvane::sqlerror_message(ca, buffer, max); });
}
SQLDA* alloc_sqlda(unsigned count) {
    return Call([&] { return dorvane::alloc_sqlda(count); });
}
SQLDA* fill_sqlda(SQLDA* da) {
    // Use the returned pointer, not da: null means that the value buffers could not be allocated.
    return Call([&] { return dorvane::fill_sqlda(da); });
}
SQLDA* fill_s_sqlda(SQLDA* da, unsigned maxLen) {
    return Call([&] { return dorvane::fill_s_sqlda(da, maxLen); });
}
void free_filled_sqlda(SQLDA* da) {
    // Releases the value buffers together with the descriptor, so it pairs with the fill calls;
    // free_sqlda leaves the sqldata memory alone.
    Call([&] { dorvane::free_filled_sqlda(da); });
}
void free_sqlda(SQLDA* da) {
    Call([&] { dorvane::free_sqlda(da); });
}

void setconnect(SQLCA* ca, const char* name) {
    Call([&] { dorvane::dbpp_setconnect(ca, name); });
}
void prepare_into(SQLCA* ca, int16_t* stmt, const char* sql, SQLDA* desc1, SQLDA* desc2, unsigned option) {
    // The library writes the new statement number through stmt, which describe, declare and the
    // execute calls then take.
    Call([&] { dorvane::dbpp_prepare_into(ca, nullptr, ProgramName, stmt, sql, desc1, desc2, option); });
}
void prepare_describe(SQLCA* ca, int16_t* stmt, const char* sql, unsigned option) {
    Call([&] {
        // No descriptor is passed, so the caller gets no column data here and asks describe for it
        // with the same stmt.
        dorvane::dbpp_prepare_describe(ca, nullptr, ProgramName, stmt, sql, nullptr, nullptr, option,
                                       nullptr);
    });
}
void describe(SQLCA* ca, int16_t* stmt, SQLDA* da, unsigned option) {
    Call([&] { dorvane::dbpp_describe(ca, nullptr, ProgramName, stmt, da, option); });
}
void describe_cursor(SQLCA* ca, const char* cursor, SQLDA* da, unsigned what) {
    Call([&] { dorvane::dbpp_describe_cursor(ca, cursor, da, what); });
}
void declare(SQLCA* ca, const char* cursor, int16_t* stmt, unsigned options) {
    Call([&] { dorvane::dbpp_declare(ca, cursor, nullptr, ProgramName, stmt, options); });
}
void open(SQLCA* ca, const char* cursor, SQLDA* params, int16_t block, int16_t isolation, unsigned options) {
    Call([&] {
        // No statement is passed: the cursor name must already be tied to one by declare.
        dorvane::dbpp_open(ca, cursor, nullptr, ProgramName, nullptr, params, block, isolation, options);
    });
}
void fetch(SQLCA* ca, const char* cursor, unsigned fetchType, int32_t offset, SQLDA* da, int16_t block,
           unsigned flags) {
    Call([&] { dorvane::dbpp_fetch(ca, cursor, fetchType, offset, da, block, flags); });
}
void get_data(SQLCA* ca, const char* cursor, unsigned column, uint32_t offset, SQLDA* da) {
    // Reads one piece of a column of the current row, so a long value takes several calls with a
    // growing offset.
    Call([&] { dorvane::dbpp_get_data(ca, cursor, column, offset, da, 0); });
}
void close(SQLCA* ca, const char* cursor) {
    Call([&] { dorvane::dbpp_close(ca, cursor); });
}
void update(SQLCA* ca, const char* cursor, SQLDA* da) {
    Call([&] { dorvane::dbpp_update(ca, cursor, da); });
}
void put_into(SQLCA* ca, const char* cursor, SQLDA* da, SQLDA* into) {
    // Values go in through da; the row as inserted comes back through into.
    Call([&] { dorvane::dbpp_put_into(ca, cursor, da, into); });
}
void delete_current(SQLCA* ca, const char* cursor) {
    // Only the cursor is named, so its position decides which row goes.
    Call([&] { dorvane::dbpp_delete(ca, cursor, nullptr, nullptr); });
}
void dropstmt(SQLCA* ca, int16_t* stmt) {
    // The number in stmt must not be used again until another prepare sets it.
    Call([&] { dorvane::dbpp_dropstmt(ca, nullptr, ProgramName, stmt); });
}
void execute_into(SQLCA* ca, int16_t* stmt, SQLDA* in, SQLDA* out) {
    Call([&] { dorvane::dbpp_execute_into(ca, nullptr, ProgramName, stmt, in, out); });
}
void execute_imm(SQLCA* ca, const char* sql, unsigned option) {
    // There is no descriptor for parameters, so the SQL text must be complete in itself.
    Call([&] { dorvane::dbpp_execute_imm(ca, sql, option); });
}
void commit(SQLCA* ca) {
    // Takes no cursor or statement: it ends the transaction of the whole current connection.
    Call([&] { dorvane::dbpp_commit(ca, 0); });
}
void rollback(SQLCA* ca) {
    Call([&] { dorvane::dbpp_rollback(ca, 0); });
}
void select(SQLCA* ca, int16_t* stmt, SQLDA* in, SQLDA* out) {
    // Returns a row through out without a cursor, so it suits queries yielding at most one row.
    Call([&] { dorvane::dbpp_select(ca, nullptr, ProgramName, stmt, in, out); });
}

}  // namespace dorvane::client
