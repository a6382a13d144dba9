// Statements through the facade: running without a result, the row count,
// the life of a statement that is opened as a cursor and freed in either
// order, re-reads with a write lock, the crack left by a deleted row, and a
// refused login.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerFixture.h"
#include "TestDatabase.h"
#include "vcl/Classes.h"

namespace dorvane::test {
namespace {

class Statements : public ServerTest {};

TEST_F(Statements, ExecutedStatementReportsItsRowCount) {
    Exec("delete from " + T("tx"));
    hDBIStmt stmt = nullptr;
    ASSERT_EQ(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), 0);
    ASSERT_EQ(
        engine_.QPrepare(stmt, ("insert into " + T("tx") + " select g from generate_series(1, 4) g").c_str()),
        0);
    ASSERT_EQ(engine_.QExec(stmt, nullptr), 0) << engine_.LastNativeMessage();
    int32_t rows = -1;
    uint16_t len = 0;
    ASSERT_EQ(engine_.GetEngProp(stmt, vcl::stmtROWCOUNT, &rows, sizeof rows, len), 0);
    EXPECT_EQ(rows, 4);
    // Auto-commit: another connection sees the rows at once.
    hDBIDb other = OpenDatabase();
    TSQLAnywhere second;
    hDBIStmt count = nullptr;
    hDBICur cursor = nullptr;
    ASSERT_EQ(second.QAlloc(other, vcl::qrylangSQL, count), 0);
    ASSERT_EQ(second.QPrepare(count, ("select id from " + T("tx")).c_str()), 0);
    ASSERT_EQ(second.QExec(count, &cursor), 0);
    int32_t total = 0;
    uint16_t totalLen = 0;
    second.GetEngProp(cursor, vcl::stmtROWCOUNT, &total, sizeof total, totalLen);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(second.CloseCursor(cursor), 0);
    EXPECT_EQ(second.QFree(count), 0);
    EXPECT_EQ(second.CloseDatabase(other), 0);
    EXPECT_EQ(engine_.QFree(stmt), 0);
    EXPECT_EQ(stmt, nullptr);
}

TEST_F(Statements, StatementFreedWhileOpenLivesUntilItsCursorCloses) {
    hDBIStmt stmt = nullptr;
    hDBICur cursor = nullptr;
    ASSERT_EQ(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), 0);
    ASSERT_EQ(engine_.QPrepare(stmt, ("select id from " + T("seq")).c_str()), 0);
    ASSERT_EQ(engine_.QExec(stmt, &cursor), 0);
    EXPECT_EQ(cursor, stmt);
    hDBIStmt handle = stmt;
    ASSERT_EQ(engine_.QFree(handle), 0);
    EXPECT_EQ(handle, nullptr);
    // Still readable: the statement is the cursor, and the cursor is open.
    std::vector<uint8_t> record = NewRecord(cursor);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_TRUE(static_cast<TNativeConnect*>(db_)->OwnsStatement(Engine(cursor)));
    ASSERT_EQ(engine_.CloseCursor(cursor), 0);  // frees it now
    EXPECT_FALSE(static_cast<TNativeConnect*>(db_)->OwnsStatement(static_cast<TNativeDataSet*>(stmt)));
}

TEST_F(Statements, StatementClosedThenFreed) {
    hDBIStmt stmt = nullptr;
    hDBICur cursor = OpenQuery("select id from " + T("seq"), stmt);
    ASSERT_EQ(engine_.CloseCursor(cursor), 0);
    EXPECT_TRUE(static_cast<TNativeConnect*>(db_)->OwnsStatement(static_cast<TNativeDataSet*>(stmt)));
    hDBIStmt handle = stmt;
    statements_.clear();  // freed here, not by the fixture
    ASSERT_EQ(engine_.QFree(handle), 0);
    EXPECT_FALSE(static_cast<TNativeConnect*>(db_)->OwnsStatement(static_cast<TNativeDataSet*>(stmt)));
}

TEST_F(Statements, WriteLockedReadHoldsTheRow) {
    hDBICur cursor = nullptr;
    ASSERT_EQ(engine_.OpenTable(db_, T("seq").c_str(), nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                                dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
              0);
    std::vector<uint8_t> record = NewRecord(cursor);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    hDBIXact xact = nullptr;
    ASSERT_EQ(engine_.BeginTran(db_, vcl::xilREADCOMMITTED, xact), 0);
    ASSERT_EQ(engine_.GetRecord(cursor, dbiWRITELOCK, record.data(), nullptr), 0)
        << engine_.LastNativeMessage();
    EXPECT_TRUE(TNativeDataSetProbe(cursor).RecordLocked());
    EXPECT_FALSE(TNativeDataSetProbe(cursor).FetchForUpdate());
    EXPECT_EQ(Int(cursor, record, 1), 2);
    ASSERT_EQ(engine_.RelRecordLock(cursor, false), 0);
    EXPECT_FALSE(TNativeDataSetProbe(cursor).RecordLocked());
    ASSERT_EQ(engine_.EndTran(db_, xact, xendABORT), 0);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 3);
}

TEST_F(Statements, CrackMovesToANeighbour) {
    hDBICur cursor = OpenQuery("select id from " + T("seq") + " order by id");
    std::vector<uint8_t> record = NewRecord(cursor);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    }
    ASSERT_EQ(engine_.SetEngProp(cursor, vcl::curMAKECRACK, 0), 0);
    EXPECT_EQ(TNativeDataSetProbe(cursor).RecordState(), tsEmpty);
    ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(TNativeDataSetProbe(cursor).RecordState(), tsPos);
    EXPECT_EQ(Int(cursor, record, 1), 6);
}

TEST_F(Statements, RefusedLoginLeavesNoConnection) {
    vcl::TStringList params;
    const TestDatabaseParams& p = TestDatabase();
    params.Add("UID=" + p.uid);
    params.Add("PWD=not-the-password;DBN=other");
    params.Add("DatabaseName=" + p.dbn);
    params.Add("DatabaseFile=" + p.dbf);
    hDBIDb db = nullptr;
    TSQLAnywhere engine;
    EXPECT_EQ(engine.OpenDatabase(dbiREADWRITE, dbiOPENSHARED, &params, db), DBIERR_INVALIDPARAM);
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(engine.LastNativeError(), SQLE_INVALID_LOGON) << engine.LastNativeMessage();
    EXPECT_EQ(engine.LastNativeMessage().find("not-the-password"), std::string::npos);
}

}  // namespace
}  // namespace dorvane::test
