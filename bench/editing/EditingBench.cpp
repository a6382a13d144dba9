// Editing through the components against the paths below them, in one run:
//   - 10,000 single-record edits (Edit, one field, Post, each committed on
//     its own) through a query, against the engine facade making the same
//     writes (the locked read, PutField, ModifyRecord);
//   - ApplyUpdates of 10,000 cached changes in one transaction, against raw
//     libpq running the same updates as one prepared statement in one
//     transaction;
//   - a 10 MB blob written and read back through TASABlobStream, against the
//     facade's blob calls.
// Prints the medians of several rounds, their ranges and the ratios.
//
//   bench_editing [records [rounds]]
//
// Run after the tests have made the test database.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/ComponentDatabase.h"
#include "../common/EngineBench.h"
#include "../common/Summary.h"
#include "ASADbTables.h"

namespace {

using Clock = std::chrono::steady_clock;
using dorvane::bench::Check;
using dorvane::bench::Seconds;
// Ties the two queries to the component database: main opens db under this name, and q and blob
// find it by the same name.
constexpr const char* kAlias = "bench";
// The order by id is what makes the i-th edit hit the row with id i + 1, the row ApplyRaw updates
// in its i-th step. The facade addresses val by its place in this list, field 2, so the columns
// can't be reordered without changing EditFacade.
constexpr const char* kSelect = "select id, val from bench_edit_rows order by id";
constexpr const char* kBlobSelect = "select id, data from bench_edit_blob";
// Has to stay a multiple of kPiece: the write loops pass a full kPiece each time, here ten times,
// and a remainder would make the last piece read past the end of value.
constexpr int kBlobBytes = 10 * 1024 * 1024;
constexpr int kPiece = 1024 * 1024;

void Exec(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    // A statement that returns rows is accepted as well as a plain command; the rows are dropped.
    // Any other status ends the process, so callers need no check of their own.
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), PQerrorMessage(conn));
        std::exit(1);
    }
    PQclear(r);
}

// A live cursor of the facade over a statement; its record size through
// props.
vcl::hDBICur OpenLive(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, const char* sql, vcl::hDBIStmt& stmt,
                      std::vector<char>& record) {
    vcl::hDBICur cursor = nullptr;
    Check(engine, engine.QAlloc(db, vcl::qrylangSQL, stmt), "QAlloc");
    // EditFacade and BlobFacade write through the cursor with ModifyRecord, so a live result is
    // asked for before the statement is prepared.
    Check(engine, engine.SetEngProp(stmt, dorvane::stmtprop::kLiveness, 1), "liveness");
    Check(engine, engine.QPrepare(stmt, sql), "QPrepare");
    Check(engine, engine.QExec(stmt, &cursor), "QExec");
    vcl::CURProps props{};
    Check(engine, engine.GetCursorProps(cursor, props), "GetCursorProps");
    // The record calls get this buffer as a bare pointer with no length, so its size has to come
    // from the cursor itself. One buffer serves for each row the caller moves to.
    record.assign(static_cast<size_t>(props.iRecBufSize), 0);
    return cursor;
}

// Moves to each row without a lock, reads it again with a write lock, then changes the field in
// the buffer and writes the record. The time main takes includes opening and closing the cursor,
// as it includes Open and Close in EditDataSet.
void EditFacade(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, int records, int round) {
    vcl::hDBIStmt stmt = nullptr;
    std::vector<char> record;
    vcl::hDBICur cursor = OpenLive(engine, db, kSelect, stmt, record);
    for (int i = 0; i < records; ++i) {
        Check(engine, engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr), "GetNextRecord");
        Check(engine, engine.GetRecord(cursor, vcl::dbiWRITELOCK, record.data(), nullptr), "GetRecord");
        // Each path adds its own offset (0 here, then 50000, 70000 and 90000) and each round adds
        // 100000, so a row gets a new value with each write. Row 5 in round 2 gets 200005 here and
        // 250005 from EditDataSet; no update writes back what the row already held.
        const int32_t value = round * 100000 + i;
        Check(engine, engine.PutField(cursor, 2, record.data(), &value), "PutField");
        Check(engine, engine.ModifyRecord(cursor, record.data(), true), "ModifyRecord");
    }
    engine.CloseCursor(cursor);
}

void EditDataSet(dorvane::TASAQuery& q, int records, int round) {
    q.Open();
    // Looked up once after Open, so that the loop measures edits and not searches by name.
    vcl::TField* val = q.FieldByName("val");
    for (int i = 0; i < records; ++i) {
        q.Edit();
        val->SetAsInteger(round * 100000 + i + 50000);
        q.Post();
        // Posting leaves the row in its place, as val is not part of the order by, so Next reaches
        // the following id and no row is edited twice.
        q.Next();
    }
    q.Close();
}

double ApplyCached(dorvane::TASAQuery& q, int records, int round) {
    // Set while the query is closed and taken back after Close below: main uses the same query for
    // EditDataSet in the next round, where each Post has to reach the database by itself.
    q.SetCachedUpdates(true);
    q.Open();
    vcl::TField* val = q.FieldByName("val");
    for (int i = 0; i < records; ++i) {
        q.Edit();
        val->SetAsInteger(round * 100000 + i + 70000);
        q.Post();
        q.Next();
    }
    // The clock starts once the changes are in the cache, so opening the query and the editing
    // loop stay out of the result.
    const auto start = Clock::now();
    q.ApplyUpdates();
    q.CommitUpdates();
    const double seconds = Seconds(start);
    q.Close();
    q.SetCachedUpdates(false);
    return seconds;
}

double ApplyRaw(PGconn* conn, int records, int round) {
    const auto start = Clock::now();
    Exec(conn, "begin");
    // The statement has no name, and the server drops an unnamed statement at the next simple
    // query. Nothing in the loop may therefore go through Exec on this connection. With no
    // parameter types given, the server takes them from the columns.
    PGresult* prepared = PQprepare(conn, "", "update bench_edit_rows set val = $1 where id = $2", 2, nullptr);
    PQclear(prepared);
    for (int i = 0; i < records; ++i) {
        const std::string value = std::to_string(round * 100000 + i + 90000);
        // Ids run from 1 and i from 0, so the first update goes to id 1, the first row of kSelect.
        const std::string id = std::to_string(i + 1);
        const char* values[] = {value.c_str(), id.c_str()};
        // Null lengths and formats mean zero-terminated text. The pointers lead into value and id,
        // which live until the end of this pass.
        PGresult* r = PQexecPrepared(conn, "", 2, values, nullptr, nullptr, 0);
        // An update that matches no row also counts as a success here; the ids main inserts, 1 to
        // records, are what make each one hit.
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "update: %s\n", PQerrorMessage(conn));
            std::exit(1);
        }
        PQclear(r);
    }
    Exec(conn, "commit");
    return Seconds(start);
}

void BlobFacade(dorvane::TSQLAnywhere& engine, vcl::hDBIDb db, const std::string& value, std::string& back) {
    vcl::hDBIStmt stmt = nullptr;
    std::vector<char> record;
    vcl::hDBICur cursor = OpenLive(engine, db, kBlobSelect, stmt, record);
    Check(engine, engine.GetNextRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr), "GetNextRecord");
    Check(engine, engine.GetRecord(cursor, vcl::dbiWRITELOCK, record.data(), nullptr), "GetRecord");
    Check(engine, engine.OpenBlob(cursor, record.data(), 2, vcl::dbiREADWRITE), "OpenBlob");
    // From the second round on, the row still holds the 10 MB that BlobStream left, so the value
    // is cut to nothing before the pieces are written from offset 0.
    Check(engine, engine.TruncateBlob(cursor, record.data(), 2, 0), "TruncateBlob");
    for (int at = 0; at < kBlobBytes; at += kPiece)
        Check(engine, engine.PutBlob(cursor, record.data(), 2, at, kPiece, value.data() + at), "PutBlob");
    Check(engine, engine.ModifyRecord(cursor, record.data(), true), "ModifyRecord");
    Check(engine, engine.GetRecord(cursor, vcl::dbiNOLOCK, record.data(), nullptr), "GetRecord");
    Check(engine, engine.OpenBlob(cursor, record.data(), 2, vcl::dbiREADONLY), "OpenBlob");
    int32_t size = 0;
    Check(engine, engine.GetBlobSize(cursor, record.data(), 2, size), "GetBlobSize");
    // Sized by what the engine reports and not by kBlobBytes, so a value that came back too short
    // or too long differs in main's comparison. A piece that is read short leaves zeros here for
    // the same comparison to find.
    back.assign(static_cast<size_t>(size), '\0');
    for (int at = 0; at < size; at += kPiece) {
        int32_t read = 0;
        Check(
            engine,
            engine.GetBlob(cursor, record.data(), 2, at, std::min(kPiece, size - at), back.data() + at, read),
            "GetBlob");
    }
    engine.FreeBlob(cursor, record.data(), 2);
    engine.CloseCursor(cursor);
}

void BlobStream(dorvane::TASAQuery& q, const std::string& value, std::string& back) {
    q.Open();
    q.Edit();
    {
        // The inner block ends the write stream before Post, so no stream is still open for
        // writing when the record is posted.
        auto stream = q.CreateBlobStream(q.FieldByName("data"), vcl::bmWrite);
        for (int at = 0; at < kBlobBytes; at += kPiece)
            stream->WriteBuffer(value.data() + at, kPiece);
    }
    q.Post();
    auto stream = q.CreateBlobStream(q.FieldByName("data"), vcl::bmRead);
    const auto size = static_cast<size_t>(stream->Size());
    back.assign(size, '\0');
    // Reading has to begin at the first byte, wherever asking for the size left the position.
    stream->SetPosition(0);
    for (size_t at = 0; at < size; at += kPiece)
        stream->ReadBuffer(back.data() + at, static_cast<int64_t>(std::min<size_t>(kPiece, size - at)));
    // Without this the stream would live to the end of the function and outlast the open query
    // whose field it was made on.
    stream.reset();
    q.Close();
}

void Print(const char* what, std::vector<double> ours, std::vector<double> reference,
           std::vector<double> ratios) {
    const auto a = dorvane::bench::Summarize(std::move(ours));
    const auto b = dorvane::bench::Summarize(std::move(reference));
    // The ratios are summarised by themselves and can differ from the ratio of the two medians:
    // times 2, 4, 9 against 1, 4, 3 give the ratios 2, 1, 3 with median 2, while the medians 4 and
    // 3 would give 1.33.
    const auto r = dorvane::bench::Summarize(std::move(ratios));
    std::printf("%-34s %8.3f s (%.3f-%.3f)  reference %8.3f s (%.3f-%.3f)  ratio %.3f (%.3f-%.3f)\n", what,
                a.median, a.low, a.high, b.median, b.low, b.high, r.median, r.low, r.high);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that isn't a number reads as 0. With 0 rounds nothing is measured and Print shows
    // zeros.
    const int records = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    dorvane::bench::BindClientLibrary();
    PGconn* conn = dorvane::bench::ConnectRaw();
    Exec(conn, "drop table if exists bench_edit_rows");
    Exec(conn, "create table bench_edit_rows (id integer primary key, val integer, label varchar(30))");
    Exec(conn, "insert into bench_edit_rows select g, g, 'label ' || g from generate_series(1, " +
                   std::to_string(records) + ") g");
    Exec(conn, "drop table if exists bench_edit_blob");
    Exec(conn, "create table bench_edit_blob (id integer primary key, data bytea)");
    // Both blob paths work on the first record of kBlobSelect, so this one row has to exist; its
    // null is what round 0 starts from.
    Exec(conn, "insert into bench_edit_blob values (1, null)");
    Exec(conn, "vacuum analyze bench_edit_rows");

    dorvane::TASADatabase db(nullptr);
    db.SetASAVersion(dorvane::vASA70);
    dorvane::TSQLAnywhere engine;
    // hdb, db and conn take turns on the same rows from one thread. A row lock that one path kept
    // would leave the next one waiting with nothing to release it.
    vcl::hDBIDb hdb = dorvane::bench::ConnectEngine(engine);
    dorvane::bench::OpenTestDatabase(db, kAlias);
    // Declared after db, and so destroyed before the database it refers to.
    dorvane::TASAQuery q(nullptr);
    q.SetDatabaseName(kAlias);
    q.SetRequestLive(true);
    q.SQL()->SetText(kSelect);
    dorvane::TASAQuery blob(nullptr);
    blob.SetDatabaseName(kAlias);
    blob.SetRequestLive(true);
    blob.SQL()->SetText(kBlobSelect);

    std::string value(static_cast<size_t>(kBlobBytes), '\0');
    // The pattern repeats every 251 bytes, which does not divide the piece size, so pieces start
    // differently: the first with 0, the second with 192. A piece stored at the wrong offset
    // therefore shows, and the zero bytes show whether the value is cut at one.
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>((i * 131) % 251);
    // The endings change meaning between the groups: editR holds ratios, while applyR holds raw
    // libpq's times and applyX the ratios.
    std::vector<double> editF, editD, editR, applyD, applyR, applyX, blobF, blobS, blobX;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        EditFacade(engine, hdb, records, round);
        editF.push_back(Seconds(start));
        start = Clock::now();
        EditDataSet(q, records, round);
        editD.push_back(Seconds(start));
        // Taken within the round, so that load on the machine during that round weighs on both
        // sides.
        editR.push_back(editD.back() / editF.back());

        applyD.push_back(ApplyCached(q, records, round));
        applyR.push_back(ApplyRaw(conn, records, round));
        applyX.push_back(applyD.back() / applyR.back());

        std::string back;
        start = Clock::now();
        BlobFacade(engine, hdb, value, back);
        blobF.push_back(Seconds(start));
        if (back != value) {
            std::fprintf(stderr, "the facade's blob came back different\n");
            return 1;
        }
        // Restarted after the comparison, which goes through 10 MB and belongs to neither path.
        // BlobStream fills back anew, so the facade's bytes can't pass for its own.
        start = Clock::now();
        BlobStream(blob, value, back);
        blobS.push_back(Seconds(start));
        if (back != value) {
            std::fprintf(stderr, "the stream's blob came back different\n");
            return 1;
        }
        blobX.push_back(blobS.back() / blobF.back());
    }
    std::printf("%d records, %d rounds (medians, ranges)\n", records, rounds);
    Print("edits: dataset / facade", editD, editF, editR);
    Print("ApplyUpdates / raw libpq", applyD, applyR, applyX);
    Print("10 MB blob: stream / facade", blobS, blobF, blobX);
    q.Close();
    blob.Close();
    engine.CloseDatabase(hdb);
    PQfinish(conn);
    return 0;
}
