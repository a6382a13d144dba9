// Helpers of the database component tests (see DatabaseTestSupport.h).
#include "DatabaseTestSupport.h"

#include <cstring>
#include <vector>

namespace dorvane::test {

namespace {

// Reads the first field of the first row into buffer.
void ReadFirst(TASADatabase& db, const std::string& sql, std::vector<char>& value, bool& blank) {
    // Runs a statement and takes one value straight from the engine's cursor, for QueryInt and
    // QueryText to interpret. The order is fixed: the cursor's properties give the field count and
    // record size, and these size the buffers that the later calls fill. Check throws on a failing
    // step, so an empty result raises an error instead of giving a value.
    hDBICur cursor = nullptr;
    db.Execute(sql, nullptr, false, &cursor);
    TSQLAnywhere* engine = db.Engine();
    CURProps props{};
    Check(engine, engine->GetCursorProps(cursor, props));
    std::vector<FLDDesc> fields(props.iFields);
    Check(engine, engine->GetFieldDescs(cursor, fields.data()));
    std::vector<uint8_t> record(props.iRecBufSize);
    Check(engine, engine->GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr));
    // The eight spare zero bytes keep a text terminated and leave QueryInt enough to copy: a field
    // of length 2 gets 10 bytes.
    value.assign(static_cast<size_t>(fields.at(0).iLen) + 8, '\0');
    int32_t isBlank = 0;
    // The engine counts fields from 1, the descriptor vector from 0.
    Check(engine, engine->GetField(cursor, 1, record.data(), value.data(), isBlank));
    blank = isBlank != 0;
    engine->CloseCursor(cursor);
}

}  // namespace

std::unique_ptr<TASADatabase> NewTestDatabase(const std::string& dbAlias) {
    auto db = std::make_unique<TASADatabase>(nullptr);
    SetTestDatabaseParams(*db, dbAlias);
    return db;
}

int32_t QueryInt(TASADatabase& db, const std::string& sql) {
    std::vector<char> value;
    bool blank = false;
    ReadFirst(db, sql, value, blank);
    int32_t result = 0;
    std::memcpy(&result, value.data(), sizeof result);
    return result;
}

std::string QueryText(TASADatabase& db, const std::string& sql) {
    std::vector<char> value;
    bool blank = false;
    ReadFirst(db, sql, value, blank);
    return blank ? std::string() : std::string(value.data());
}

int32_t BackendPid(TASADatabase& db) {
    return QueryInt(db, "select pg_backend_pid()");
}

// The probe has its own connection, so it can still ask after the other process has ended.
bool BackendAlive(int32_t pid) {
    auto probe = NewTestDatabase("backend_probe");
    probe->Open();
    return QueryInt(*probe, "select cast(count(*) as integer) from pg_stat_activity where pid = " +
                                std::to_string(pid)) != 0;
}

}  // namespace dorvane::test
