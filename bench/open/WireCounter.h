// Counts what goes over the wire to the server while a stretch of the
// benchmark runs: round trips (the client waited for the server), statements
// run, statements prepared, and rows received. The benchmark program defines
// libpq's send and receive functions itself (WireCounter.cpp) and hands each
// call on to libpq; the client library, loaded at run time, binds to them
// because the program exports its symbols. The raw libpq references of the
// benchmark call the same functions and are counted the same way.
#pragma once

namespace dorvane::bench {

struct WireCounts {
    long roundTrips = 0;
    long statements = 0;
    long prepares = 0;
    long rows = 0;
};

// What was counted since the program started.
WireCounts WireTotals();

inline WireCounts operator-(const WireCounts& a, const WireCounts& b) {
    return WireCounts{a.roundTrips - b.roundTrips, a.statements - b.statements, a.prepares - b.prepares,
                      a.rows - b.rows};
}

}  // namespace dorvane::bench
