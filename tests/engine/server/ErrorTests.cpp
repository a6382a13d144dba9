// Failures through the facade on the real server: the result code, and the
// last native error and message the components build their text from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServerFixture.h"
#include "vcl/FMTBcd.h"

namespace dorvane::test {
namespace {

// Drives the facade into failures and checks three things after each: the returned code, the
// stored native error with its message, and whether the connection or cursor still works. Failures
// reported by the server return a general code and keep the server's own number in
// LastNativeError, while the engine's own refusals store the same code they return. A success does
// not clear the stored error, so it describes the latest call only when that call returned
// nonzero.
class Errors : public ServerTest {};

TEST_F(Errors, MissingTableGivesTheServersCodeAndText) {
    hDBICur cursor = nullptr;
    // The caller gets only the general DBIERR_INVALIDPARAM; that the table is missing can be told
    // from LastNativeError and the message.
    EXPECT_EQ(engine_.OpenTable(db_, "no_such_table", nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                                dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
              DBIERR_INVALIDPARAM);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(engine_.LastNativeError(), SQLE_TABLE_NOT_FOUND);
    EXPECT_NE(engine_.LastNativeMessage().find("no_such_table"), std::string::npos)
        << engine_.LastNativeMessage();
    // The failed cursor was not left behind for the table.
    TNativeDataSet* found = nullptr;
    EXPECT_THROW(static_cast<TNativeConnect*>(db_)->TableLoaded("no_such_table", found), EASAException);
}

TEST_F(Errors, SyntaxErrorAndTheSuccessThatFollows) {
    EXPECT_EQ(engine_.QExecDirect(db_, vcl::qrylangSQL, "selec 1", nullptr), DBIERR_INVALIDPARAM);
    EXPECT_EQ(engine_.LastNativeError(), SQLE_SYNTAX_ERROR);
    EXPECT_FALSE(engine_.LastNativeMessage().empty());
    // Success leaves the last error as it was; the connection goes on working.
    EXPECT_EQ(engine_.QExecDirect(db_, vcl::qrylangSQL, "select 1", nullptr), 0);
    EXPECT_EQ(engine_.LastNativeError(), SQLE_SYNTAX_ERROR);
}

TEST_F(Errors, EngineErrorsRecordTheirOwnCode) {
    hDBIXact xact = nullptr;
    ASSERT_EQ(engine_.BeginTran(db_, vcl::xilREADCOMMITTED, xact), 0);
    // The second begin asks for another isolation level on purpose. GetTranInfo below still
    // reports xilREADCOMMITTED, which shows that the refused call left the running transaction
    // alone, and xact must still be good for EndTran.
    EXPECT_EQ(engine_.BeginTran(db_, vcl::xilREPEATABLEREAD, xact), DBIERR_ACTIVETRAN);
    EXPECT_EQ(engine_.LastNativeError(), DBIERR_ACTIVETRAN);
    XInfo info{};
    ASSERT_EQ(engine_.GetTranInfo(db_, xact, &info), 0);
    EXPECT_EQ(info.exState, xsACTIVE);
    EXPECT_EQ(info.eXIL, vcl::xilREADCOMMITTED);
    // Unary plus hands the macro a promoted copy of the value instead of a reference to the
    // struct's field.
    EXPECT_EQ(+info.uNests, 0);
    ASSERT_EQ(engine_.EndTran(db_, xact, xendCOMMIT), 0);

    EXPECT_EQ(engine_.CloseCursor(nullptr), DBIERR_INVALIDHNDL);
    EXPECT_EQ(engine_.LastNativeError(), DBIERR_INVALIDHNDL);
    hDBICur cursor = nullptr;
    EXPECT_EQ(engine_.OpenTable(nullptr, "t", nullptr, nullptr, nullptr, 0, dbiREADWRITE, dbiOPENSHARED,
                                vcl::xltFIELD, false, nullptr, cursor),
              DBIERR_INVALIDHNDL);
    // Starting at 7 makes the later 0 meaningful: the length is reset even when the call fails.
    uint16_t len = 7;
    int32_t value = 0;
    EXPECT_EQ(engine_.GetEngProp(nullptr, vcl::stmtROWCOUNT, &value, 4, len), DBIERR_INVALIDPARAM);
    EXPECT_EQ(len, 0);
    // A key search needs a cursor to move: it never reports success without one.
    EXPECT_EQ(engine_.SetToKey(nullptr, vcl::keySEARCHEQ, false, 0, 0, nullptr), DBIERR_INVALIDHNDL);
    // Handles that no check guards fail with another kind of exception.
    std::vector<uint8_t> record(16);
    EXPECT_THROW(engine_.GetNextRecord(nullptr, dbiNOLOCK, record.data(), nullptr), vcl::Exception);
}

TEST_F(Errors, NamesThatWouldChangeTheStatementAreRefused) {
    hDBICur cursor = nullptr;
    // The added text would be valid SQL after a table name, so the server could have run it. The
    // result kEngineTextError, unlike the DBIERR_INVALIDPARAM of a missing table, shows that the
    // engine itself refused the name.
    EXPECT_EQ(engine_.OpenTable(db_, (T("seq") + " where 1=0").c_str(), nullptr, nullptr, nullptr, 0,
                                dbiREADWRITE, dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
              kEngineTextError);
    EXPECT_EQ(engine_.LastNativeError(), kEngineTextError);
    hDBIStmt stmt = nullptr;
    EXPECT_EQ(engine_.QPrepareProc(db_, "p(1); drop table x", 0, nullptr, nullptr, stmt), kEngineTextError);
    // A refused prepare hands out no statement, so there is nothing for the caller to free.
    EXPECT_EQ(stmt, nullptr);
}

TEST_F(Errors, ExecuteOnAnOpenCursorRunsNothing) {
    hDBICur cursor = nullptr;
    ASSERT_EQ(engine_.OpenTable(db_, T("seq").c_str(), nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                                dbiOPENSHARED, vcl::xltFIELD, false, nullptr, cursor),
              0);
    // A table cursor is passed where a statement is expected. The refusal leaves it open, and it
    // still has to be closed by its owner.
    EXPECT_EQ(engine_.QExec(cursor, nullptr), kEngineTextError);
    EXPECT_EQ(engine_.LastNativeMessage(), "Executed \"Execute\" with an open cursor");
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
}

TEST_F(Errors, ReadingPastTheEndOfATable) {
    hDBICur cursor = OpenQuery("select id from " + T("seq") + " where id = 1");
    std::vector<uint8_t> record = NewRecord(cursor);
    // A fresh cursor stands before the first row, so this move reaches the only row and the next
    // one finds the end.
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), DBIERR_EOF);
    EXPECT_EQ(engine_.LastNativeError(), DBIERR_EOF);
    // The end of the rows is stored as an error code without any text, so an empty message does
    // not mean that nothing failed.
    EXPECT_EQ(engine_.LastNativeMessage(), "");
    // The failed move left the position on the row.
    ASSERT_EQ(engine_.GetRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor, record, 1), 1);
}

TEST_F(Errors, TransactionsCommitAndRollBack) {
    Exec("delete from " + T("tx"));
    hDBIXact xact = nullptr;
    ASSERT_EQ(engine_.BeginTran(db_, vcl::xilREADCOMMITTED, xact), 0);
    Exec("insert into " + T("tx") + " values (1)");
    // The insert of 1 is undone here, so the count below must be 0.
    ASSERT_EQ(engine_.EndTran(db_, xact, xendABORT), 0);
    hDBIStmt stmt = nullptr;
    hDBICur cursor = OpenQuery("select count(*) from " + T("tx"), stmt);
    std::vector<uint8_t> record = NewRecord(cursor);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    // The count arrives as a TBcd, not as a 4-byte integer, so the Int helper does not fit; the
    // value is compared through its text form.
    vcl::TBcd count{};
    int32_t blank = 0;
    ASSERT_EQ(engine_.GetField(cursor, 1, record.data(), &count, blank), 0);
    EXPECT_EQ(vcl::BcdToStr(count), "0");
    CloseQuery(cursor, stmt);

    ASSERT_EQ(engine_.BeginTran(db_, vcl::xilREADCOMMITTED, xact), 0);
    Exec("insert into " + T("tx") + " values (2)");
    ASSERT_EQ(engine_.EndTran(db_, xact, xendCOMMIT), 0);
    // Another connection sees the committed row.
    hDBIDb other = OpenDatabase();
    hDBIStmt stmt2 = nullptr;
    hDBICur cursor2 = nullptr;
    // The statement is allocated on the second connection, so it can see the row only because the
    // commit above has made it visible outside the first one.
    ASSERT_EQ(engine_.QAlloc(other, vcl::qrylangSQL, stmt2), 0);
    ASSERT_EQ(engine_.QPrepare(stmt2, ("select id from " + T("tx")).c_str()), 0);
    ASSERT_EQ(engine_.QExec(stmt2, &cursor2), 0);
    std::vector<uint8_t> r2 = NewRecord(cursor2);
    ASSERT_EQ(engine_.GetNextRecord(cursor2, dbiNOLOCK, r2.data(), nullptr), 0);
    EXPECT_EQ(Int(cursor2, r2, 1), 2);
    // The database is closed while stmt2 and cursor2 are still open, and this must succeed.
    EXPECT_EQ(engine_.CloseDatabase(other), 0);
}

TEST_F(Errors, PlanOfAStatementAndOfARejectedOne) {
    const std::string plan = engine_.ShowPlan("select * from " + T("seq") + " where label = 'row 5'");
    EXPECT_FALSE(plan.empty());
    // ShowPlan returns text and no result code, so an empty string is the sign of failure.
    EXPECT_EQ(engine_.ShowPlan("select * from no_such_table_for_plan"), "");
    // The connection is still usable after the refused plan.
    EXPECT_EQ(engine_.QExecDirect(db_, vcl::qrylangSQL, "select 1", nullptr), 0);
}

TEST_F(Errors, ProcedureCallTextAndPrepare) {
    Exec("create or replace procedure " + T("addproc") +
         "(a integer, b integer, c integer)"
         " language sql as 'select a + b + c'");
    hDBIStmt stmt = nullptr;
    ASSERT_EQ(engine_.QPrepareProc(db_, T("addproc").c_str(), 3, nullptr, nullptr, stmt), 0)
        << engine_.LastNativeMessage();
    statements_.push_back(stmt);
    // The parameter count of 3 passed to QPrepareProc gives the three placeholders. The call is
    // prepared but not executed.
    EXPECT_EQ(TNativeDataSetProbe(stmt).SQLText(), "Call " + T("addproc") + "(?,?,?)");
    EXPECT_TRUE(TNativeDataSetProbe(stmt).StatementPrepared());
}

TEST_F(Errors, ValueFetchedCutCannotBeChanged) {
    // The order matters: the row with the overlong body must come first and the one holding
    // "short" second.
    hDBICur cursor = OpenQuery("select id, body from " + T("long") + " order by id");
    std::vector<uint8_t> record = NewRecord(cursor);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    const std::string cut = Text(cursor, record, 2);
    EXPECT_LT(cut.size(), 5000u);
    // The fetched part must be an unaltered beginning of the stored text, which consists of the
    // letter x.
    EXPECT_EQ(cut, std::string(cut.size(), 'x'));
    // Accepting a change here would let a shortened value stand in for the full one, so the field
    // is refused for this row.
    EXPECT_EQ(engine_.PutField(cursor, 2, record.data(), "changed"), kEngineTextError);
    EXPECT_NE(engine_.LastNativeMessage().find("cut"), std::string::npos);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    EXPECT_EQ(Text(cursor, record, 2), "short");
    // The refusal belongs to the fetched value, not to the column: the same field is writable on a
    // row whose text arrived whole. Only the record buffer is given the new text, as no call here
    // posts it.
    EXPECT_EQ(engine_.PutField(cursor, 2, record.data(), "changed"), 0);
}

}  // namespace
}  // namespace dorvane::test
