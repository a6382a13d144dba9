// libpq's send and receive functions as the benchmark program defines them
// (see WireCounter.h): each counts, then calls libpq's own function of the
// same name. A round trip is counted when the client first reads after
// having sent something (a pipeline of several statements is one), or for
// each call that sends and waits in one (PQexec and its kin). libpq calls
// some of these functions from inside others; only the outermost call counts.
#include "WireCounter.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

namespace dorvane::bench {
namespace {

WireCounts totals;
bool sentSinceRead = false;
int depth = 0;

// Marks a call into libpq; nested calls (libpq calling itself) count nothing.
class Call {
  public:
    Call() { ++depth; }
    ~Call() { --depth; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    bool Outermost() const { return depth == 1; }
};

template <class F>
F Next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "libpq has no %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<F>(symbol);
}

// Statements in a simple-protocol text: the parts between semicolons that
// hold more than blanks (the benchmark's and the library's texts have no
// semicolon inside a literal).
long StatementsIn(const char* sql) {
    long count = 0;
    bool words = false;
    for (const char* p = sql; p != nullptr && *p != '\0'; ++p) {
        if (*p == ';') {
            count += words ? 1 : 0;
            words = false;
        } else if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
            words = true;
        }
    }
    return count + (words ? 1 : 0);
}

void Sent(long statements, long prepares = 0) {
    totals.statements += statements;
    totals.prepares += prepares;
    sentSinceRead = true;
}

void Waited(const PGresult* result) {
    ++totals.roundTrips;
    sentSinceRead = false;
    if (result != nullptr && PQresultStatus(result) == PGRES_TUPLES_OK) {
        totals.rows += PQntuples(result);
    }
}

}  // namespace

WireCounts WireTotals() {
    return totals;
}

}  // namespace dorvane::bench

using dorvane::bench::Call;
using dorvane::bench::Next;
using dorvane::bench::Sent;
using dorvane::bench::StatementsIn;
using dorvane::bench::Waited;

extern "C" {

int PQsendQuery(PGconn* conn, const char* query) {
    static const auto next = Next<int (*)(PGconn*, const char*)>("PQsendQuery");
    const Call call;
    if (call.Outermost()) {
        Sent(StatementsIn(query));
    }
    return next(conn, query);
}

int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                      int resultFormat) {
    static const auto next =
        Next<int (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int)>(
            "PQsendQueryParams");
    const Call call;
    if (call.Outermost()) {
        Sent(1);
    }
    return next(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat);
}

int PQsendPrepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
    static const auto next =
        Next<int (*)(PGconn*, const char*, const char*, int, const Oid*)>("PQsendPrepare");
    const Call call;
    if (call.Outermost()) {
        Sent(0, 1);
    }
    return next(conn, stmtName, query, nParams, paramTypes);
}

int PQsendQueryPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                        const int* paramLengths, const int* paramFormats, int resultFormat) {
    static const auto next =
        Next<int (*)(PGconn*, const char*, int, const char* const*, const int*, const int*, int)>(
            "PQsendQueryPrepared");
    const Call call;
    if (call.Outermost()) {
        Sent(1);
    }
    return next(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat);
}

int PQsendDescribePrepared(PGconn* conn, const char* stmt) {
    static const auto next = Next<int (*)(PGconn*, const char*)>("PQsendDescribePrepared");
    const Call call;
    if (call.Outermost()) {
        Sent(0);
    }
    return next(conn, stmt);
}

int PQpipelineSync(PGconn* conn) {
    static const auto next = Next<int (*)(PGconn*)>("PQpipelineSync");
    const Call call;
    if (call.Outermost()) {
        Sent(0);
    }
    return next(conn);
}

PGresult* PQgetResult(PGconn* conn) {
    static const auto next = Next<PGresult* (*)(PGconn*)>("PQgetResult");
    const Call call;
    PGresult* result = next(conn);
    if (call.Outermost()) {
        if (dorvane::bench::sentSinceRead) {
            Waited(result);
        } else if (result != nullptr && PQresultStatus(result) == PGRES_TUPLES_OK) {
            dorvane::bench::totals.rows += PQntuples(result);
        }
    }
    return result;
}

PGresult* PQexec(PGconn* conn, const char* query) {
    static const auto next = Next<PGresult* (*)(PGconn*, const char*)>("PQexec");
    const Call call;
    PGresult* result = next(conn, query);
    if (call.Outermost()) {
        Sent(StatementsIn(query));
        Waited(result);
    }
    return result;
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
    static const auto next = Next<PGresult* (*)(PGconn*, const char*, int, const Oid*, const char* const*,
                                                const int*, const int*, int)>("PQexecParams");
    const Call call;
    PGresult* result =
        next(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat);
    if (call.Outermost()) {
        Sent(1);
        Waited(result);
    }
    return result;
}

}  // extern "C"
