// Errors that the server raises while it makes a cursor's rows: at the open
// (the count runs the query), at a fetch that opens the cursor again, at the
// commit that keeps a cursor beyond its transaction, and in a procedure
// opened as a cursor. Each reaches the caller as the server's own error
// (sqlcode, SQLSTATE, message), in or outside a transaction, and leaves the
// connection and the transaction's earlier work as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DbTestSupport.h"
#include "SqlCodes.h"

namespace dorvane::dblib::test {
namespace {

std::string State(const SQLCA& ca) {
    return std::string(ca.sqlstate, strnlen(ca.sqlstate, sizeof ca.sqlstate));
}

std::string Message(const SQLCA& ca) {
    return std::string(ca.sqlerrmc, strnlen(ca.sqlerrmc, sizeof ca.sqlerrmc));
}

class CursorErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_DATABASE();
        ASSERT_TRUE(db.Connected()) << Outcome(db.ca);
        const char* const setup[] = {
            "DROP TABLE IF EXISTS ce_t, ce_log",
            "CREATE TABLE ce_t (id integer PRIMARY KEY)",
            "INSERT INTO ce_t SELECT g FROM generate_series(1, 10) g",
            "CREATE TABLE ce_log (id integer)",
            "CREATE OR REPLACE FUNCTION ce_refuse(x integer) RETURNS integer LANGUAGE plpgsql AS $$ "
            "BEGIN IF x = 7 THEN RAISE EXCEPTION 'row % refused', x; END IF; RETURN x; END $$",
            // Refuses every row while the session asks it to: a query that
            // worked at the open fails when the server runs it again.
            "CREATE OR REPLACE FUNCTION ce_when_asked(x integer) RETURNS integer LANGUAGE plpgsql AS $$ "
            "BEGIN IF current_setting('ce.refuse', true) = 'yes' THEN RAISE EXCEPTION 'asked to refuse'; "
            "END IF; RETURN x; END $$",
            "CREATE OR REPLACE FUNCTION ce_rows(n integer) RETURNS SETOF integer LANGUAGE plpgsql AS $$ "
            "BEGIN RETURN QUERY SELECT g FROM generate_series(1, n) g; "
            "IF n > 5 THEN RAISE EXCEPTION 'too many rows: %', n; END IF; END $$",
        };
        for (const char* sql : setup)
            ASSERT_EQ(db.Exec(sql), 0) << sql << ": " << Outcome(db.ca);
        ASSERT_EQ(db.Commit(), 0);
    }

    // Opens sql as cursor name with one integer or text parameter when given.
    long OpenWith(const std::string& name, const std::string& sql, const std::string* text, int isolation) {
        if (text == nullptr)
            return db.Open(name, sql, nullptr, isolation);
        Sqlda in(1);
        std::string value = *text;
        int16_t ind = 0;
        in->sqld = 1;
        in.var(0).sqltype = DT_STRING;
        in.var(0).sqllen = static_cast<int16_t>(value.size() + 1);
        in.var(0).sqldata = value.data();
        in.var(0).sqlind = &ind;
        const long n = db.Open(name, sql, in.da, isolation);
        in.var(0).sqldata = nullptr;
        in.var(0).sqlind = nullptr;
        return n;
    }

    long Count(const std::string& table) {
        Sqlda one(1);
        if (db.Open("CNT", "SELECT count(*)::integer FROM " + table) < 0)
            return -1;
        dbpp_describe_cursor(&db.ca, "CNT", one.da, 1);
        fill_sqlda(one.da);
        int32_t n = -1;
        if (db.Fetch("CNT", CUR_ABSOLUTE, 1, one.da) == 0)
            std::memcpy(&n, one.var(0).sqldata, 4);
        dbpp_close(&db.ca, "CNT");
        return n;
    }

    Db db;
};

struct FailingQuery {
    const char* sql;
    const char* parameter;  // text for the one marker, or null
    int sqlcode;
    const char* sqlstate;
    const char* message;  // a part of the server's message
};

const FailingQuery kFailingQueries[] = {
    {"SELECT id, 100 / (id - 5) FROM ce_t ORDER BY id", nullptr, kErrDivisionByZero,
     sqlstate::kDivisionByZero, "division by zero"},
    {"SELECT ce_refuse(id) FROM ce_t", nullptr, kErrRuntime, sqlstate::kRaiseException, "row 7 refused"},
    {"SELECT id FROM ce_t WHERE id = ?", "seven", kErrConversion, sqlstate::kInvalidTextRepresentation,
     "seven"},
    {"Call ce_rows(?)", "8", kErrRuntime, sqlstate::kRaiseException, "too many rows: 8"},
};

// Where the open runs: outside a transaction (a reader at level 1), inside
// one that a write began, at level 2 (a transaction from the first
// statement), and inside one the application began itself.
enum class Where { kOutside, kAfterWrite, kLevel2, kApplication };

TEST_F(CursorErrorTest, TheServersErrorWhileACursorOpensReachesTheCaller) {
    for (const Where where : {Where::kOutside, Where::kAfterWrite, Where::kLevel2, Where::kApplication}) {
        for (const FailingQuery& q : kFailingQueries) {
            SCOPED_TRACE(std::string(q.sql) + " where " + std::to_string(static_cast<int>(where)));
            const bool inTransaction = where == Where::kAfterWrite || where == Where::kApplication;
            if (where == Where::kApplication) {
                ASSERT_EQ(db.Exec("BEGIN"), 0) << Outcome(db.ca);
            }
            if (inTransaction) {
                ASSERT_EQ(db.Exec("INSERT INTO ce_log VALUES (1)"), 0) << Outcome(db.ca);
            }
            const std::string parameter = q.parameter != nullptr ? q.parameter : "";
            EXPECT_EQ(OpenWith("F", q.sql, q.parameter != nullptr ? &parameter : nullptr,
                               where == Where::kLevel2 ? 2 : 1),
                      -1);
            EXPECT_EQ(db.ca.sqlcode, q.sqlcode) << Outcome(db.ca);
            EXPECT_EQ(State(db.ca), q.sqlstate);
            EXPECT_NE(Message(db.ca).find(q.message), std::string::npos) << Message(db.ca);
            // The cursor is not open; the connection and the transaction's
            // earlier work go on.
            Sqlda one(1);
            EXPECT_EQ(db.Fetch("F", CUR_RELATIVE, 1, one.da), kErrCursorNotOpen);
            EXPECT_EQ(Count("ce_log"), inTransaction ? 1 : 0);
            ASSERT_EQ(db.Rollback(), 0);
            int16_t stmt = db.LastStatement();
            dbpp_dropstmt(&db.ca, nullptr, "test", &stmt);
        }
    }
}

TEST_F(CursorErrorTest, TheServersErrorWhenAFetchOpensTheCursorAgain) {
    // The row that fails is gone inside the transaction when the cursor
    // opens; the rollback brings it back, and the next fetch opens the
    // cursor again on what is committed.
    ASSERT_EQ(db.Exec("DELETE FROM ce_t WHERE id = 5"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Open("R", "SELECT id, 100 / (id - 5) FROM ce_t ORDER BY id"), 9) << Outcome(db.ca);
    Sqlda row(2);
    dbpp_describe_cursor(&db.ca, "R", row.da, 1);
    fill_sqlda(row.da);
    ASSERT_EQ(db.Fetch("R", CUR_ABSOLUTE, 1, row.da), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Rollback(), 0);
    EXPECT_EQ(db.Fetch("R", CUR_ABSOLUTE, 2, row.da), kErrDivisionByZero) << Outcome(db.ca);
    EXPECT_EQ(State(db.ca), sqlstate::kDivisionByZero);
    EXPECT_NE(Message(db.ca).find("division by zero"), std::string::npos) << Message(db.ca);
    EXPECT_EQ(Count("ce_t"), 10);
}

TEST_F(CursorErrorTest, TheServersErrorWhenTheCommitKeepsACursor) {
    for (const bool application : {false, true}) {
        SCOPED_TRACE(application ? "application transaction" : "transaction of a write");
        if (application) {
            ASSERT_EQ(db.Exec("BEGIN"), 0) << Outcome(db.ca);
        }
        ASSERT_EQ(db.Exec("INSERT INTO ce_log VALUES (1)"), 0) << Outcome(db.ca);
        ASSERT_EQ(db.Open("K", "SELECT ce_when_asked(id) FROM ce_t"), 10) << Outcome(db.ca);
        Sqlda row(1);
        dbpp_describe_cursor(&db.ca, "K", row.da, 1);
        fill_sqlda(row.da);
        ASSERT_EQ(db.Fetch("K", CUR_ABSOLUTE, 3, row.da), 0) << Outcome(db.ca);
        // Keeping the cursor beyond the commit runs its query once more.
        ASSERT_EQ(db.Exec("SET ce.refuse = 'yes'"), 0) << Outcome(db.ca);
        EXPECT_EQ(db.Commit(), kErrRuntime);
        EXPECT_EQ(State(db.ca), sqlstate::kRaiseException);
        EXPECT_NE(Message(db.ca).find("asked to refuse"), std::string::npos) << Message(db.ca);
        // Nothing of the transaction was committed; the connection goes on.
        EXPECT_EQ(Count("ce_log"), 0);
        dbpp_close(&db.ca, "K");
        EXPECT_EQ(db.Exec("RESET ce.refuse"), 0) << Outcome(db.ca);
        ASSERT_EQ(db.Commit(), 0);
    }
}

}  // namespace
}  // namespace dorvane::dblib::test

namespace dorvane::dblib::test {
namespace {

TEST_F(CursorErrorTest, AFetchAheadThatFailsInsideATransactionLeavesTheTransactionWhole) {
    ASSERT_EQ(db.Exec("BEGIN"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Exec("INSERT INTO ce_log VALUES (1)"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Open("A", "SELECT ce_when_asked(g) FROM generate_series(1, 20000) g"), 20000)
        << Outcome(db.ca);
    Sqlda row(1);
    dbpp_describe_cursor(&db.ca, "A", row.da, 1);
    fill_sqlda(row.da);
    // Into the second block: the blocks after it are fetched ahead.
    for (int i = 0; i < 1001; ++i)
        ASSERT_EQ(db.Fetch("A", CUR_RELATIVE, 1, row.da), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Exec("SET ce.refuse = 'yes'"), 0) << Outcome(db.ca);
    int code = 0;
    int fetched = 1001;
    while ((code = db.Fetch("A", CUR_RELATIVE, 1, row.da)) == 0)
        ++fetched;
    // The rows made before the refusal arrive; the first that the server
    // refuses gives its error.
    EXPECT_GT(fetched, 2000) << fetched;
    EXPECT_LT(fetched, 20000) << fetched;
    EXPECT_EQ(code, kErrRuntime) << Outcome(db.ca);
    EXPECT_EQ(State(db.ca), sqlstate::kRaiseException);
    EXPECT_NE(Message(db.ca).find("asked to refuse"), std::string::npos) << Message(db.ca);
    // The transaction goes on with its earlier work, and commits it.
    dbpp_close(&db.ca, "A");
    ASSERT_EQ(db.Exec("RESET ce.refuse"), 0) << Outcome(db.ca);
    EXPECT_EQ(Count("ce_log"), 1);
    ASSERT_EQ(db.Commit(), 0) << Outcome(db.ca);
    EXPECT_EQ(Count("ce_log"), 1);
}

}  // namespace
}  // namespace dorvane::dblib::test
