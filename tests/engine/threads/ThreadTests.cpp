// Threads that each use a facade and connections of their own, at the same time:
// every connection and cursor gets a name no other one has, and each thread's
// writes and reads run on its own connection. Built under ThreadSanitizer too,
// which reports any state they share without order.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ClientLibrary.h"
#include "ServerFixture.h"
#include "TestDatabase.h"

namespace dorvane::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 4;

std::vector<uint8_t> NewRecord(TSQLAnywhere& engine, hDBICur cursor) {
    CURProps props{};
    engine.GetCursorProps(cursor, props);
    std::vector<uint8_t> record(props.iRecBufSize, 0);
    engine.InitRecord(cursor, record.data());
    return record;
}

// Runs a query and reads the integer columns of its first row; the cursor's name
// comes back too. A failure comes back as its step and message.
std::string ReadIntegers(TSQLAnywhere& engine, hDBIDb db, const std::string& sql,
                         std::vector<int32_t>& values, std::string& cursorName) {
    std::string failure;
    auto check = [&](DBIResult result, const char* what) {
        if (result != 0 && failure.empty()) {
            failure = std::string(what) + ": " + std::to_string(result) + " " + engine.LastNativeMessage();
        }
        return result == 0;
    };
    hDBIStmt stmt = nullptr;
    hDBICur cursor = nullptr;
    if (check(engine.QAlloc(db, vcl::qrylangSQL, stmt), "alloc") &&
        check(engine.QPrepare(stmt, sql.c_str()), "prepare") && check(engine.QExec(stmt, &cursor), "exec")) {
        cursorName = static_cast<TNativeDataSet*>(cursor)->CursorName();
        std::vector<uint8_t> record = NewRecord(engine, cursor);
        if (check(engine.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), "fetch")) {
            for (int32_t& value : values) {
                int32_t blank = 0;
                const auto field = static_cast<uint16_t>(&value - values.data() + 1);
                check(engine.GetField(cursor, field, record.data(), &value, blank), "read");
            }
        }
        check(engine.CloseCursor(cursor), "close query");
    }
    if (stmt != nullptr) {
        check(engine.QFree(stmt), "free");
    }
    return failure;
}

// What one thread saw, checked by the main thread once all have ended.
struct TWorkerLog {
    std::vector<std::string> connections;
    std::vector<std::string> cursors;
    std::vector<std::string> failures;
    int32_t ownRows = -1;
    int32_t otherRows = -1;
};

class TWorker {
  public:
    TWorker(int number, TWorkerLog& log) : number_(number), log_(log) {}

    void Run(std::latch& start) {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            if (!Round(round)) {
                return;
            }
        }
    }

  private:
    // Opens a connection, writes one row through a table cursor and one by a
    // statement, reads the thread's rows back through a query, and closes.
    bool Round(int round) {
        vcl::TStringList params;
        AddTestDatabaseParams(params);
        hDBIDb db = nullptr;
        if (!Check(engine_.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db), "open database")) {
            return false;
        }
        log_.connections.push_back(static_cast<TNativeConnect*>(db)->GetConnName());
        bool ok = WriteThroughTable(db, 2 * round) &&
                  Check(engine_.QExecDirect(db, vcl::qrylangSQL,
                                            ("insert into " + T("threads") + " values (" +
                                             std::to_string(Key(2 * round + 1)) + ", " +
                                             std::to_string(number_) + ", 'statement')")
                                                .c_str(),
                                            nullptr),
                        "insert") &&
                  ReadCounts(db);
        ok = Check(engine_.CloseDatabase(db), "close database") && ok;
        return ok;
    }

    bool WriteThroughTable(hDBIDb db, int row) {
        hDBICur cursor = nullptr;
        if (!Check(engine_.OpenTable(db, T("threads").c_str(), nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                                     dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
                   "open table")) {
            return false;
        }
        log_.cursors.push_back(static_cast<TNativeDataSet*>(cursor)->CursorName());
        std::vector<uint8_t> record = NewRecord(engine_, cursor);
        int32_t id = Key(row);
        int32_t worker = number_;
        bool ok = Check(engine_.PutField(cursor, 1, record.data(), &id), "put id") &&
                  Check(engine_.PutField(cursor, 2, record.data(), &worker), "put worker") &&
                  Check(engine_.PutField(cursor, 3, record.data(), "table"), "put label") &&
                  Check(engine_.InsertRecord(cursor, dbiNOLOCK, record.data()), "insert record");
        ok = Check(engine_.CloseCursor(cursor), "close table") && ok;
        return ok;
    }

    // The rows of this thread and of all the others, as this connection sees them.
    bool ReadCounts(hDBIDb db) {
        const std::string own = std::to_string(number_);
        std::vector<int32_t> counts(2, -1);
        std::string cursorName;
        const std::string failure = ReadIntegers(engine_, db,
                                                 "select count(*) filter (where worker = " + own +
                                                     ")::integer, count(*) filter (where worker <> " + own +
                                                     ")::integer from " + T("threads"),
                                                 counts, cursorName);
        if (!failure.empty()) {
            log_.failures.push_back(failure);
            return false;
        }
        log_.cursors.push_back(cursorName);
        log_.ownRows = counts[0];
        log_.otherRows = counts[1];
        return true;
    }

    int32_t Key(int row) const { return number_ * 1000 + row; }

    bool Check(DBIResult result, const char* what) {
        if (result != 0) {
            log_.failures.push_back(std::string(what) + ": " + std::to_string(result) + " " +
                                    engine_.LastNativeMessage());
        }
        return result == 0;
    }

    int number_;
    TWorkerLog& log_;
    TSQLAnywhere engine_;
};

class Threads : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TestDatabaseAvailable()) {
            GTEST_SKIP() << "the test database is not there";
        }
        // The library binding is process-wide and made once, before any thread.
        SetClientLibraryFolder(DORVANE_TEST_LIBDIR);
        if (!SQLLibraryBound()) {
            isASA70 = true;
            LoadSQLLibrary("DBLIB7.DLL");
        }
        TSQLAnywhere engine;
        vcl::TStringList params;
        AddTestDatabaseParams(params);
        hDBIDb db = nullptr;
        ASSERT_EQ(engine.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db), 0)
            << engine.LastNativeMessage();
        for (const std::string& sql : {"drop table if exists " + T("threads"),
                                       "create table " + T("threads") +
                                           " (id integer primary key, worker integer, label varchar(20))"}) {
            ASSERT_EQ(engine.QExecDirect(db, vcl::qrylangSQL, sql.c_str(), nullptr), 0)
                << sql << ": " << engine.LastNativeMessage();
        }
        ASSERT_EQ(engine.CloseDatabase(db), 0);
    }
};

TEST_F(Threads, EightThreadsWithConnectionsOfTheirOwn) {
    std::vector<TWorkerLog> logs(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] { TWorker(i, logs[static_cast<size_t>(i)]).Run(start); });
    }
    for (std::thread& t : threads) {
        t.join();
    }

    std::set<std::string> connections;
    std::set<std::string> cursors;
    size_t cursorCount = 0;
    for (int i = 0; i < kThreads; ++i) {
        const TWorkerLog& log = logs[static_cast<size_t>(i)];
        for (const std::string& failure : log.failures) {
            ADD_FAILURE() << "thread " << i << ": " << failure;
        }
        ASSERT_EQ(log.connections.size(), size_t{kRounds}) << "thread " << i;
        ASSERT_EQ(log.cursors.size(), size_t{2 * kRounds}) << "thread " << i;
        for (const std::string& name : log.connections) {
            EXPECT_EQ(name.rfind("__dorvane", 0), 0u) << name;
            connections.insert(name);
        }
        for (const std::string& name : log.cursors) {
            EXPECT_EQ(name.rfind("CURSOR", 0), 0u) << name;
            EXPECT_LE(name.size(), 29u) << name;
            cursors.insert(name);
        }
        cursorCount += log.cursors.size();
        // The last read of each thread saw all its own rows, and never more:
        // nothing it wrote went to another thread's connection or back.
        EXPECT_EQ(log.ownRows, 2 * kRounds) << "thread " << i;
        EXPECT_GE(log.otherRows, 0) << "thread " << i;
        EXPECT_LE(log.otherRows, 2 * kRounds * (kThreads - 1)) << "thread " << i;
    }
    EXPECT_EQ(connections.size(), size_t{kThreads * kRounds});
    EXPECT_EQ(cursors.size(), cursorCount);

    // Every row is where its thread put it.
    TSQLAnywhere engine;
    vcl::TStringList params;
    AddTestDatabaseParams(params);
    hDBIDb db = nullptr;
    ASSERT_EQ(engine.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db), 0) << engine.LastNativeMessage();
    std::vector<int32_t> misplaced(1, -1);
    std::string cursorName;
    EXPECT_EQ(ReadIntegers(engine, db,
                           "select count(*)::integer from " + T("threads") + " where id / 1000 <> worker",
                           misplaced, cursorName),
              "");
    EXPECT_EQ(misplaced[0], 0);
    EXPECT_EQ(engine.CloseDatabase(db), 0);
}

}  // namespace
}  // namespace dorvane::test
