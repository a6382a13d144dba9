// Blocks of a forward scan fetched ahead in a pipeline (see Connection.h,
// SendAhead): what is on the wire, what arrived, and the undo of a block
// that failed inside a transaction.
#include <algorithm>
#include <cassert>

#include "Connection.h"
#include "DbError.h"
#include "Errors.h"

namespace dorvane::dblib {

namespace {

// The savepoint of a block fetched ahead inside a transaction.
constexpr const char* kAheadSavepoint = "SAVEPOINT dorvane_ra";
constexpr const char* kAheadRelease = "RELEASE SAVEPOINT dorvane_ra";
constexpr const char* kAheadRollback = "ROLLBACK TO SAVEPOINT dorvane_ra";

}  // namespace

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
    assert(!aheadOnWire_.empty());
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
    const bool sent = PQsendQueryParams(pg_, kAheadRollback, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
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

}  // namespace dorvane::dblib
