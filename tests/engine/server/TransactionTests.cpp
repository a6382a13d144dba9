// The application's own transaction through the facade: BeginTran begins it
// on the server at once at the level asked for, and a query's cursor opened
// inside it keeps its rows and position after EndTran commits or rolls back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerFixture.h"

namespace dorvane::test {
namespace {

class Transactions : public ServerTest {
  protected:
    // A one-row text answer read through a query of connection db.
    std::string Answer(hDBIDb db, const std::string& sql) {
        hDBIStmt stmt = nullptr;
        hDBICur cursor = nullptr;
        EXPECT_EQ(engine_.QAlloc(db, vcl::qrylangSQL, stmt), 0);
        EXPECT_EQ(engine_.QPrepare(stmt, sql.c_str()), 0) << engine_.LastNativeMessage();
        EXPECT_EQ(engine_.QExec(stmt, &cursor), 0) << engine_.LastNativeMessage();
        std::vector<uint8_t> record = NewRecord(cursor);
        EXPECT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        const std::string text = Text(cursor, record, 1);
        engine_.CloseCursor(cursor);
        engine_.QFree(stmt);
        return text;
    }
};

TEST_F(Transactions, BeginTranBeginsAtOnceAndItsCursorsOutliveItsEnd) {
    const std::string pid = Answer(db_, "select pg_backend_pid()::varchar(20)");
    hDBIDb other = OpenDatabase();
    const auto state = [&] {
        return Answer(other, "select state::varchar(40) from pg_stat_activity where pid = " + pid);
    };
    for (const eXEnd end : {xendCOMMIT, xendABORT}) {
        SCOPED_TRACE(end == xendCOMMIT ? "commit" : "rollback");
        EXPECT_EQ(state(), "idle");
        hDBIXact xact = nullptr;
        ASSERT_EQ(engine_.BeginTran(db_, vcl::xilREPEATABLEREAD, xact), 0) << engine_.LastNativeMessage();
        EXPECT_EQ(state(), "idle in transaction");
        hDBIStmt stmt = nullptr;
        hDBICur cursor = OpenQuery("select id, current_setting('transaction_isolation')::varchar(20) from " +
                                       T("seq") + " order by id",
                                   stmt);
        ASSERT_NE(cursor, nullptr);
        std::vector<uint8_t> record = NewRecord(cursor);
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        }
        EXPECT_EQ(Text(cursor, record, 2), "repeatable read");
        ASSERT_EQ(engine_.EndTran(db_, xact, end), 0) << engine_.LastNativeMessage();
        EXPECT_EQ(state(), "idle");
        // The same rows at the same positions, both ways, and the count.
        ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        EXPECT_EQ(Int(cursor, record, 1), 40);
        ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        EXPECT_EQ(Int(cursor, record, 1), 41);
        ASSERT_EQ(engine_.SetToEnd(cursor), 0);
        ASSERT_EQ(engine_.GetPriorRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
        EXPECT_EQ(Int(cursor, record, 1), 100);
        int32_t count = 0;
        ASSERT_EQ(engine_.GetRecordCount(cursor, count), 0);
        EXPECT_EQ(count, 100);
        CloseQuery(cursor, stmt);
    }
    EXPECT_EQ(engine_.CloseDatabase(other), 0);
}

}  // namespace
}  // namespace dorvane::test
