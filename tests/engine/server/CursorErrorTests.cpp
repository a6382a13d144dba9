// Errors that the server raises while a query's cursor opens, through the
// facade: QExec with a result cursor, outside and inside a transaction that
// the application began, and the end of that transaction when it keeps a
// cursor. The caller gets the server's own code, state and message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ServerFixture.h"

namespace dorvane::test {
namespace {

// The library's code for an error that the server raises and that has no
// code of its own.
constexpr int32_t kServerRaised = -300;

class CursorErrors : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (db_ == nullptr) {
            return;
        }
        Exec("delete from " + T("tx"));
        Exec("create or replace function " + T("refuse") +
             "(x integer) returns integer language plpgsql as $$ begin if x = 7 then raise exception "
             "'row % refused', x; end if; return x; end $$");
        Exec("create or replace function " + T("when_asked") +
             "(x integer) returns integer language plpgsql as $$ begin if current_setting('eng.refuse', "
             "true) = 'yes' then raise exception 'asked to refuse'; end if; return x; end $$");
        Exec("create or replace function " + T("rows") +
             "(n integer) returns setof integer language plpgsql as $$ begin return query select g from "
             "generate_series(1, n) g; if n > 5 then raise exception 'too many rows: %', n; end if; end $$");
    }

    std::string SqlState() const {
        const SQLCA* ca = static_cast<TNativeConnect*>(db_)->Sqlca();
        return std::string(ca->sqlstate, strnlen(ca->sqlstate, sizeof ca->sqlstate));
    }

    // Prepares sql and runs it for a cursor, with one text parameter when
    // given; returns the facade's result.
    DBIResult OpenFailing(const std::string& sql, const char* parameter, hDBICur& cursor) {
        hDBIStmt stmt = nullptr;
        EXPECT_EQ(engine_.QAlloc(db_, vcl::qrylangSQL, stmt), 0);
        statements_.push_back(stmt);
        EXPECT_EQ(engine_.QPrepare(stmt, sql.c_str()), 0) << sql << ": " << engine_.LastNativeMessage();
        if (parameter != nullptr) {
            std::vector<uint8_t> record(40, 0);
            std::strncpy(reinterpret_cast<char*>(record.data()), parameter, 31);
            FLDDesc desc{};
            desc.iFldType = vcl::fldZSTRING;
            desc.iLen = 32;
            EXPECT_EQ(engine_.QSetParams(stmt, 1, &desc, record.data()), 0) << engine_.LastNativeMessage();
        }
        cursor = nullptr;
        return engine_.QExec(stmt, &cursor);
    }
};

struct FailingQuery {
    std::string sql;
    const char* parameter;
    int32_t sqlcode;
    const char* sqlstate;
    const char* message;
};

TEST_F(CursorErrors, TheServersErrorReachesTheCallerInAndOutsideATransaction) {
    const FailingQuery queries[] = {
        {"select id, 100 / (id - 5) from " + T("seq") + " order by id", nullptr, -628, "22012",
         "division by zero"},
        {"select " + T("refuse") + "(id) from " + T("seq"), nullptr, -300, "P0001", "row 7 refused"},
        {"select id from " + T("seq") + " where id = ?", "seven", -157, "22P02", "seven"},
        {"Call " + T("rows") + "(8)", nullptr, -300, "P0001", "too many rows: 8"},
    };
    for (const bool inTransaction : {false, true}) {
        for (const FailingQuery& q : queries) {
            SCOPED_TRACE(q.sql + (inTransaction ? " inside BeginTran" : " outside a transaction"));
            hDBIXact xact = nullptr;
            if (inTransaction) {
                ASSERT_EQ(engine_.BeginTran(db_, vcl::xilREADCOMMITTED, xact), 0);
                Exec("insert into " + T("tx") + " values (1)");
            }
            hDBICur cursor = nullptr;
            EXPECT_EQ(OpenFailing(q.sql, q.parameter, cursor), DBIERR_INVALIDPARAM);
            EXPECT_EQ(cursor, nullptr);
            EXPECT_EQ(engine_.LastNativeError(), q.sqlcode) << engine_.LastNativeMessage();
            EXPECT_EQ(SqlState(), q.sqlstate);
            EXPECT_NE(engine_.LastNativeMessage().find(q.message), std::string::npos)
                << engine_.LastNativeMessage();
            if (inTransaction) {
                // The transaction's earlier work stays and commits.
                ASSERT_EQ(engine_.EndTran(db_, xact, xendCOMMIT), 0) << engine_.LastNativeMessage();
                EXPECT_EQ(RowCount(T("tx")), 1);
                Exec("delete from " + T("tx"));
            }
        }
    }
}

TEST_F(CursorErrors, TheServersErrorWhenTheEndOfTheTransactionKeepsACursor) {
    hDBIXact xact = nullptr;
    ASSERT_EQ(engine_.BeginTran(db_, vcl::xilREADCOMMITTED, xact), 0);
    Exec("insert into " + T("tx") + " values (1)");
    hDBICur cursor = OpenQuery("select " + T("when_asked") + "(id) from " + T("seq"));
    ASSERT_NE(cursor, nullptr);
    std::vector<uint8_t> record = NewRecord(cursor);
    ASSERT_EQ(engine_.GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr), 0);
    // The cursor outlives the commit: the server runs its query once more.
    Exec("set eng.refuse = 'yes'");
    EXPECT_EQ(engine_.EndTran(db_, xact, xendCOMMIT), DBIERR_INVALIDPARAM);
    EXPECT_EQ(engine_.LastNativeError(), kServerRaised);
    EXPECT_EQ(SqlState(), "P0001");
    EXPECT_NE(engine_.LastNativeMessage().find("asked to refuse"), std::string::npos)
        << engine_.LastNativeMessage();
    // The failed commit committed nothing; the transaction is still the
    // application's to end.
    XInfo info{};
    ASSERT_EQ(engine_.GetTranInfo(db_, xact, &info), 0);
    EXPECT_EQ(info.exState, xsACTIVE);
    EXPECT_EQ(engine_.CloseCursor(cursor), 0);
    ASSERT_EQ(engine_.EndTran(db_, xact, xendABORT), 0);
    EXPECT_EQ(RowCount(T("tx")), 0);
}

}  // namespace
}  // namespace dorvane::test
