// bench_dblib_writes: writes through the client library against raw libpq on
// a temporary local database. Prints, in one run:
//   - 10,000 single-row puts through an open cursor, each followed by a
//     commit, against raw libpq INSERTs that commit one by one;
//   - a 10 MB long value read in pieces of 32,700 bytes against one raw SELECT
//     of it (its bytes decoded);
//   - the same value written through a connection variable filled in pieces
//     against one raw parameterised INSERT;
//   - editing one row of an open 1,000,000-row table (fetch for update,
//     update, commit), the first time and on average.
// Usage: bench_dblib_writes [rows of the large table] (default 1000000).
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../common/ScratchDatabase.h"
#include "LocalServer.h"
#include "dblib.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

using dorvane::bench::Check;

// The statement text doubles as the label handed to Check, so a failure can be traced to the
// statement that caused it.
void Exec(SQLCA& ca, const std::string& sql) {
    dbpp_execute_imm(&ca, sql.c_str(), 2);
    Check(ca, sql.c_str());
}

// Ends the program with exit code 1 unless the result is a completed command or a set of rows. A
// null result is refused too, since PQresultStatus reports it as a fatal error.
void CheckPg(PGresult* r, PGconn* c, const char* what) {
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s\n", what, PQerrorMessage(c));
        std::exit(1);
    }
}

// Opens cursor name on sql and fills a descriptor for its rows.
SQLDA* OpenCursor(SQLCA& ca, const char* name, const char* sql, int16_t* stmt) {
    // Prepare stores the statement number in *stmt, and describe, declare and open all refer to
    // the statement through it, so prepare has to come first.
    dbpp_prepare_into(&ca, nullptr, "bench", stmt, sql, nullptr, nullptr, 3);
    Check(ca, "prepare");
    // Eight variables cover every select list used here; the widest, SELECT * FROM big, has four
    // columns.
    SQLDA* da = alloc_sqlda(8);
    dbpp_describe(&ca, nullptr, "bench", stmt, da, 0);
    // Allocates the data buffers from the types and lengths that describe has just set. The caller
    // releases them together with the descriptor through free_filled_sqlda.
    fill_sqlda(da);
    dbpp_declare(&ca, name, nullptr, "bench", stmt, 0x62);
    dbpp_open(&ca, name, nullptr, "bench", nullptr, nullptr, 10, 1, 0x62);
    Check(ca, "open");
    return da;
}

// A written row: variables left out unless set.
struct WriteRow {
    SQLDA* da;
    std::vector<std::string> buffers;
    std::vector<int16_t> inds;
    // Points each indicator at its own slot of inds, which is not resized afterwards, so the
    // addresses stay good. A variable whose sqldata is still null is one that the write leaves
    // out.
    explicit WriteRow(int n)
        : da(alloc_sqlda(static_cast<unsigned>(n))),
          buffers(static_cast<size_t>(n)),
          inds(static_cast<size_t>(n), 0) {
        da->sqld = static_cast<int16_t>(n);
        for (int i = 0; i < n; ++i) {
            da->sqlvar[i].sqldata = nullptr;
            da->sqlvar[i].sqlind = &inds[static_cast<size_t>(i)];
        }
    }
    // The data pointers lead into buffers, which frees its own strings, so they are cleared before
    // the descriptor is released.
    ~WriteRow() {
        for (int i = 0; i < da->sqld; ++i)
            da->sqlvar[i].sqldata = nullptr;
        free_sqlda(da);
    }
    // A copy would share da with the original, and both destructors would release it.
    WriteRow(const WriteRow&) = delete;
    WriteRow& operator=(const WriteRow&) = delete;
    void Int(int i, int32_t v) {
        // Keeps the four raw bytes of v in the row's own string. The data pointer is taken after
        // the assignment because assigning may move the string's storage.
        buffers[static_cast<size_t>(i)].assign(reinterpret_cast<const char*>(&v), 4);
        da->sqlvar[i].sqltype = DT_INT;
        da->sqlvar[i].sqllen = 4;
        da->sqlvar[i].sqldata = buffers[static_cast<size_t>(i)].data();
    }
    void Text(int i, const std::string& v, int type = DT_STRING) {
        buffers[static_cast<size_t>(i)] = v + '\0';
        da->sqlvar[i].sqltype = static_cast<int16_t>(type);
        // The length of a text includes its closing zero: "name 1" has six characters and gives 7.
        // For DT_VARIABLE the text is the name of a connection variable and the length is a fixed
        // 25.
        da->sqlvar[i].sqllen = static_cast<int16_t>(type == DT_VARIABLE ? 25 : v.size() + 1);
        da->sqlvar[i].sqldata = buffers[static_cast<size_t>(i)].data();
    }
};

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    // Declared before everything that uses the database, so at a normal end it is destroyed after
    // both connections have been closed.
    const dorvane::bench::ScratchDatabase scratch;
    const std::string& dir = scratch.Dir();
    const std::string& pw = scratch.Password();
    SQLCA ca{};
    db_init(&ca);
    db_string_connect(&ca, scratch.Connection("bench").c_str());
    Check(ca, "connect");
    // The raw connection goes to the same server and database as the client library, so both sides
    // are measured against the same machine and settings.
    const dorvane::dblib::ServerAddress addr = dorvane::dblib::LocalServer::Running(dir);
    // Keys and values are matched by position, and the null pointer at the end of each array tells
    // libpq where the list stops.
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {addr.socketDir.c_str(), addr.port.c_str(), "bench", pw.c_str(), "bench", nullptr};
    PGconn* raw = PQconnectdbParams(keys, values, 0);
    if (PQstatus(raw) != CONNECTION_OK) {
        std::fprintf(stderr, "raw connect: %s\n", PQerrorMessage(raw));
        return 1;
    }

    Exec(ca, "CREATE TABLE puts (id integer PRIMARY KEY, name varchar(30))");
    Exec(ca, "CREATE TABLE rawputs (id integer PRIMARY KEY, name varchar(30))");
    Exec(ca, "CREATE TABLE blobs (id integer PRIMARY KEY, data bytea)");
    // This row is the one that cursor B later updates with the long value and that both read tests
    // select.
    Exec(ca, "INSERT INTO blobs VALUES (1, NULL)");
    // The raw connection cannot see tables created in a transaction that is still open, so they
    // are committed before it uses them.
    dbpp_commit(&ca, 0);

    // ---- 10,000 puts, each committed. The paths take turns in rounds of
    // 1,000 rows so that a change in the machine's load hits all of them.
    const int puts = 10000, round = 1000;
    int16_t putStmt = 0;
    SQLDA* putRows = OpenCursor(ca, "P", "SELECT id, name FROM puts", &putStmt);
    WriteRow row(2);
    double oursPut = 0, rawTx = 0, rawPipe = 0, rawAuto = 0;
    // Sends both values as text and leaves their types to the server. The strings behind p live
    // until PQexecParams returns, which is as long as libpq needs them.
    auto rawInsert = [&](int id, const char* table) {
        const std::string key = std::to_string(id), name = "name " + key;
        const char* p[] = {key.c_str(), name.c_str()};
        const std::string sql = std::string("INSERT INTO ") + table + " VALUES ($1, $2)";
        PGresult* r = PQexecParams(raw, sql.c_str(), 2, nullptr, p, nullptr, nullptr, 0);
        CheckPg(r, raw, "raw insert");
        PQclear(r);
    };
    Exec(ca, "CREATE TABLE rawpipe (id integer PRIMARY KEY, name varchar(30))");
    Exec(ca, "CREATE TABLE rawauto (id integer PRIMARY KEY, name varchar(30))");
    dbpp_commit(&ca, 0);
    auto t0 = Clock::now();
    auto t1 = t0;
    // Each path inserts the same ids into a table of its own, so the primary keys do not collide.
    // With base 1000 a round covers ids 1001 to 2000.
    for (int base = 0; base < puts; base += round) {
        t0 = Clock::now();
        for (int i = base + 1; i <= base + round; ++i) {
            row.Int(0, i);
            row.Text(1, "name " + std::to_string(i));
            dbpp_put_into(&ca, "P", row.da, nullptr);
            Check(ca, "put");
            // The cursor is not opened again inside the loop: it has to stay usable after each of
            // these commits for the next put.
            dbpp_commit(&ca, 0);
            Check(ca, "commit");
        }
        t1 = Clock::now();
        oursPut += Seconds(t0, t1);
        // BEGIN, INSERT, COMMIT one by one.
        t0 = Clock::now();
        for (int i = base + 1; i <= base + round; ++i) {
            PQclear(PQexec(raw, "BEGIN"));
            rawInsert(i, "rawputs");
            PQclear(PQexec(raw, "COMMIT"));
        }
        t1 = Clock::now();
        rawTx += Seconds(t0, t1);
        // BEGIN and INSERT in one pipeline, then COMMIT: the round trips ours makes.
        t0 = Clock::now();
        for (int i = base + 1; i <= base + round; ++i) {
            const std::string key = std::to_string(i), name = "name " + key;
            const char* p[] = {key.c_str(), name.c_str()};
            // In pipeline mode both commands are queued without waiting for the answer to the
            // first, which saves a round trip for BEGIN.
            PQenterPipelineMode(raw);
            PQsendQueryParams(raw, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
            PQsendQueryParams(raw, "INSERT INTO rawpipe VALUES ($1, $2)", 2, nullptr, p, nullptr, nullptr, 0);
            PQpipelineSync(raw);
            // In a pipeline each command yields its result and then a null that closes it. Both
            // must be read before the next command's result can be reached.
            for (int k = 0; k < 2; ++k) {
                PGresult* r = PQgetResult(raw);
                CheckPg(r, raw, "raw pipelined insert");
                PQclear(r);
                PQclear(PQgetResult(raw));
            }
            PQclear(PQgetResult(raw));  // the sync
            // Leaving pipeline mode works once all results, the sync included, have been read. It
            // has to happen before the COMMIT, because PQexec is refused in that mode.
            PQexitPipelineMode(raw);
            PQclear(PQexec(raw, "COMMIT"));
        }
        t1 = Clock::now();
        rawPipe += Seconds(t0, t1);
        // Autocommitted INSERTs: one round trip each, no transaction to end.
        t0 = Clock::now();
        for (int i = base + 1; i <= base + round; ++i)
            rawInsert(i, "rawauto");
        t1 = Clock::now();
        rawAuto += Seconds(t0, t1);
    }
    dbpp_close(&ca, "P");
    // No row was fetched into this descriptor; it came with opening the cursor, while the puts
    // took their values from row.
    free_filled_sqlda(putRows);
    std::printf(
        "%d puts, each committed: ours %.3f s; raw BEGIN/INSERT/COMMIT %.3f s -> ratio %.2f (target <= 1.5); "
        "raw BEGIN+INSERT pipelined, COMMIT %.3f s -> ratio %.2f; raw autocommitted INSERT %.3f s -> "
        "ratio %.2f\n",
        puts, oursPut, rawTx, oursPut / rawTx, rawPipe, oursPut / rawPipe, rawAuto, oursPut / rawAuto);

    // ---- A 10 MB long value written through a variable filled in pieces.
    std::string value(10 * 1024 * 1024, '\0');
    // A repeatable pattern that spreads over the byte values, so a piece that is misplaced or lost
    // shows up in the comparison later. For example, byte 0 is 0, and byte 1 is 2654435761 >> 11 =
    // 1296111, whose low eight bits are 239.
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>((i * 2654435761u) >> 11);
    int16_t blobStmt = 0;
    SQLDA* blobRow = OpenCursor(ca, "B", "SELECT id, data FROM blobs", &blobStmt);
    // Makes row 1 the cursor's current row, which is the row the positioned update below changes.
    // It is done before the clock starts.
    dbpp_fetch(&ca, "B", CUR_ABSOLUTE, 1, blobRow, 10, 0);
    Check(ca, "fetch blob row");
    t0 = Clock::now();
    Exec(ca, "CREATE VARIABLE Huge_DataA LONG BINARY");
    Exec(ca, "SET Huge_DataA =''");
    {
        // A DT_BINARY value begins with a two-byte length, followed by the data, hence the two
        // extra bytes.
        std::vector<char> piece(2 + 32700);
        SQLDA* in = alloc_sqlda(1);
        in->sqld = 1;
        int16_t ind = 0;
        in->sqlvar[0].sqltype = DT_BINARY;
        in->sqlvar[0].sqldata = piece.data();
        in->sqlvar[0].sqlind = &ind;
        // The 10,485,760 bytes take 321 passes: 320 full pieces make 10,464,000 bytes and the last
        // one carries the remaining 21,760.
        for (size_t at = 0; at < value.size(); at += 32700) {
            const uint16_t n = static_cast<uint16_t>(std::min<size_t>(32700, value.size() - at));
            std::memcpy(piece.data(), &n, 2);
            std::memcpy(piece.data() + 2, value.data() + at, n);
            // Counts the data alone, without the two-byte prefix. A full piece of 32,700 still
            // fits the signed 16-bit field.
            in->sqlvar[0].sqllen = static_cast<int16_t>(n);
            int16_t s = 0;
            // The statement is prepared, run and dropped again for each piece, so the measured
            // time includes that cost 321 times.
            dbpp_prepare_into(&ca, nullptr, "bench", &s, "SET Huge_DataA = Huge_DataA || :Buffer", nullptr,
                              nullptr, 2);
            dbpp_execute_into(&ca, nullptr, "bench", &s, in, nullptr);
            Check(ca, "append piece");
            dbpp_dropstmt(&ca, nullptr, "bench", &s);
        }
        // The buffer and the indicator are locals that the descriptor does not own, so it must let
        // go of them before it is freed.
        in->sqlvar[0].sqldata = nullptr;
        in->sqlvar[0].sqlind = nullptr;
        free_sqlda(in);
    }
    const auto filled = Clock::now();
    WriteRow blob(2);
    // Passes the variable's name instead of the bytes, so the update itself carries no long value.
    // The id is left unset and therefore stays as it is.
    blob.Text(1, "Huge_DataA", DT_VARIABLE);
    dbpp_update(&ca, "B", blob.da);
    Check(ca, "update blob");
    const auto updated = Clock::now();
    // The variable can go only after the update, which takes its value from it.
    Exec(ca, "DROP VARIABLE Huge_DataA");
    // Besides closing the timed work, the commit makes the new value visible to the raw
    // connection, which selects this row later.
    dbpp_commit(&ca, 0);
    t1 = Clock::now();
    const double oursWrite = Seconds(t0, t1);
    std::printf("  (filling the variable %.3f s, the update %.3f s, drop and commit %.3f s)\n",
                Seconds(t0, filled), Seconds(filled, updated), Seconds(updated, t1));
    dbpp_close(&ca, "B");
    t0 = Clock::now();
    {
        // One parameterised INSERT of the value, in the text form a client sends by default.
        std::string hex = "\\x";
        // Two characters for the prefix and two for each byte, 20,971,522 in all, reserved at once
        // so that the string does not grow in steps. Building the text is part of the measured
        // client cost.
        hex.reserve(2 + value.size() * 2);
        static const char* digits = "0123456789abcdef";
        // The bytes must be taken as unsigned: a negative char would give a negative index into
        // digits. Byte 239, for example, becomes "ef".
        for (unsigned char c : value) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        const char* p[] = {hex.c_str()};
        PGresult* r =
            PQexecParams(raw, "INSERT INTO blobs VALUES (2, $1)", 1, nullptr, p, nullptr, nullptr, 0);
        CheckPg(r, raw, "raw blob insert");
        PQclear(r);
    }
    t1 = Clock::now();
    const double rawWrite = Seconds(t0, t1);
    t0 = Clock::now();
    {
        const char* p[] = {value.data()};
        // A binary parameter is measured by this length and not by a closing zero, so zero bytes
        // inside the value are sent like any others.
        const int lens[] = {static_cast<int>(value.size())};
        const int formats[] = {1};
        PGresult* r = PQexecParams(raw, "INSERT INTO blobs VALUES (3, $1)", 1, nullptr, p, lens, formats, 0);
        CheckPg(r, raw, "raw binary blob insert");
        PQclear(r);
    }
    t1 = Clock::now();
    const double rawWriteBinary = Seconds(t0, t1);
    std::printf(
        "10 MB written through a variable filled in 32,700-byte pieces: ours %.3f s; one raw "
        "parameterised INSERT (text) %.3f s -> ratio %.2f (target <= 2); binary parameter %.3f s -> "
        "ratio %.2f\n",
        oursWrite, rawWrite, oursWrite / rawWrite, rawWriteBinary, oursWrite / rawWriteBinary);

    // ---- The value read in pieces.
    t0 = Clock::now();
    // The comma expression frees the old descriptor first and then stores the new one, so the
    // pointer is replaced without a leak.
    blobRow = (free_filled_sqlda(blobRow),
               OpenCursor(ca, "B", "SELECT id, data FROM blobs WHERE id = 1", &blobStmt));
    dbpp_fetch(&ca, "B", CUR_ABSOLUTE, 1, blobRow, 10, 0);
    Check(ca, "fetch");
    std::string back;
    {
        std::vector<char> piece(32700);
        SQLDA* p = alloc_sqlda(1);
        p->sqld = 1;
        int16_t ind = 0;
        p->sqlvar[0].sqltype = DT_FIXCHAR;
        p->sqlvar[0].sqllen = 32700;
        p->sqlvar[0].sqldata = piece.data();
        p->sqlvar[0].sqlind = &ind;
        // Offsets count from 0, and the value's full length is read from sqlerrd[2] after each
        // call. The loop ends with one call past the end: the last 21,760 bytes come from offset
        // 10,464,000, and the call at 10,496,700 stops it.
        for (uint32_t at = 0;; at += 32700) {
            dbpp_get_data(&ca, "B", 2, at, p, 0);
            Check(ca, "get_data");
            const size_t full = static_cast<size_t>(ca.sqlerrd[2]);
            if (at >= full)
                break;
            // The last piece fills only part of the buffer, so what lies beyond the value's end is
            // cut off.
            back.append(piece.data(), std::min<size_t>(32700, full - at));
        }
        p->sqlvar[0].sqldata = nullptr;
        p->sqlvar[0].sqlind = nullptr;
        free_sqlda(p);
    }
    t1 = Clock::now();
    const double oursRead = Seconds(t0, t1);
    dbpp_close(&ca, "B");
    // Checked outside the timed part. It covers the write test as well, since this is the value
    // that went in through the variable.
    if (back != value) {
        std::fprintf(stderr, "the value read back differs\n");
        return 1;
    }
    t0 = Clock::now();
    size_t rawLen = 0;
    {
        PGresult* r = PQexec(raw, "SELECT data FROM blobs WHERE id = 1");
        CheckPg(r, raw, "raw select");
        // The server sends bytea as text here; decoding it gives the raw side the same end product
        // as the pieces, the plain bytes.
        unsigned char* bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r, 0, 0)), &rawLen);
        PQfreemem(bytes);
        PQclear(r);
    }
    t1 = Clock::now();
    const double rawRead = Seconds(t0, t1);
    std::printf(
        "10 MB read in 32,700-byte pieces: ours %.3f s (open and pieces); one raw SELECT %.3f s -> "
        "ratio %.2f (target <= 1.5)\n",
        oursRead, rawRead, oursRead / rawRead);

    // ---- Editing one row of an open large table.
    Exec(ca, "CREATE TABLE big (a integer PRIMARY KEY, b integer, c numeric(10,2), d varchar(30))");
    Exec(ca, "INSERT INTO big SELECT g, g % 1000, (g % 100000) / 7.0, 'name ' || g FROM generate_series(1, " +
                 std::to_string(rows) + ") g");
    // PostgreSQL refuses VACUUM inside a transaction block, so the transaction that filled the
    // table has to end first.
    dbpp_commit(&ca, 0);
    Exec(ca, "VACUUM ANALYZE big");
    int16_t bigStmt = 0;
    t0 = Clock::now();
    SQLDA* bigRow = OpenCursor(ca, "G", "SELECT * FROM big ORDER BY a", &bigStmt);
    t1 = Clock::now();
    std::printf("open a writable cursor on %ld rows: %.3f s\n", rows, Seconds(t0, t1));
    WriteRow edit(4);
    double first = 0, total = 0;
    const int edits = 20;
    for (int k = 0; k < edits; ++k) {
        // Picks scattered rows in the second half of the table. With 1,000,000 rows the first edit
        // is at 500000 and the second at 507919; the remainder keeps the position below rows.
        const int32_t at = static_cast<int32_t>(rows / 2 + k * 7919 % (rows / 2));
        // Brings the row in as a user browsing would, before the clock starts, so the timing
        // covers just the edit.
        dbpp_fetch(&ca, "G", CUR_ABSOLUTE, at, bigRow, 10, 0);
        Check(ca, "browse");
        t0 = Clock::now();
        dbpp_fetch(&ca, "G", CUR_ABSOLUTE, at, bigRow, 10, CUR_FORUPDATE);
        Check(ca, "fetch for update");
        // Sets column b alone; the other three variables have no data and are left out of the
        // update.
        edit.Int(1, k);
        dbpp_update(&ca, "G", edit.da);
        Check(ca, "update");
        dbpp_commit(&ca, 0);
        Check(ca, "commit");
        t1 = Clock::now();
        const double ms = Seconds(t0, t1) * 1000;
        if (k == 0)
            first = ms;
        // The first edit counts in the average too, so a slow start raises both figures.
        total += ms;
    }
    std::printf(
        "edit one row of the open %ld-row table and commit: first %.2f ms, average %.2f ms "
        "(target < 50 ms)\n",
        rows, first, total / edits);
    dbpp_close(&ca, "G");
    free_filled_sqlda(bigRow);
    // This is the descriptor from the second opening of cursor B; the one from the first was freed
    // when it was replaced.
    free_filled_sqlda(blobRow);

    PQfinish(raw);
    db_string_disconnect(&ca, "bench");
    db_fini(&ca);
    return 0;
}
