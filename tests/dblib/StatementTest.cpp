// Statements and descriptors against the test database: execute immediate,
// prepare/describe/execute with markers, describe rules, transactions with a
// failing statement, the plan query, and errors that leave the connection usable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DbTestSupport.h"
#include "SqlCodes.h"

namespace dorvane::dblib::test {
namespace {

// Runs the dbpp_ calls against a live PostgreSQL database, mostly through the fixture's
// connection, db. SetUp drops, recreates and commits st_t, so a test starts with an empty table
// whatever the previous one left. The usual path is to prepare, describe into a Sqlda, fill it so
// that the variables have buffers, retype a variable if needed, and select; results are then read
// from sqldata and sqlind. The calls report through the connection's ca, so a sqlcode has to be
// read before the next call replaces it.
class StatementTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_DATABASE();
        ASSERT_TRUE(db.Connected()) << Outcome(db.ca);
        ASSERT_EQ(db.Exec("DROP TABLE IF EXISTS st_t"), 0) << Outcome(db.ca);
        ASSERT_EQ(
            db.Exec(
                "CREATE TABLE st_t (id serial PRIMARY KEY, amount numeric(10,2) NOT NULL, note text, "
                "born date, seen timestamp, flag boolean, big bigint, r real, g integer GENERATED ALWAYS AS "
                "(id * 2) STORED)"),
            0)
            << Outcome(db.ca);
        // Without this commit a test's Rollback would take the table away too, and a second
        // connection could not see it.
        ASSERT_EQ(db.Commit(), 0);
    }
    Db db;
};

TEST_F(StatementTest, DescribesTypesLengthsAndFlags) {
    Sqlda da(3);  // fewer variables than columns
    int16_t stmt =
        db.Prepare("SELECT id, amount, note, born, seen, flag, big, r, g, id + 1 AS expr FROM st_t");
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    dbpp_describe(&db.ca, nullptr, "test", &stmt, da.da, 11);
    ASSERT_EQ(db.ca.sqlcode, 0);
    EXPECT_EQ(da->sqld, 10);               // the real count, though only 3 were filled
    EXPECT_EQ(da.var(0).sqltype, DT_INT);  // not null: no nulls-allowed bit
    EXPECT_EQ(da.var(1).sqltype, DT_DECIMAL);
    // The low byte is the precision and the next one the scale, so numeric(10,2) gives 10 + 512 =
    // 522.
    EXPECT_EQ(da.var(1).sqllen, 10 | (2 << 8));
    // The added 1 is the nulls-allowed bit: note has no NOT NULL, while id and amount above arrive
    // without the bit.
    EXPECT_EQ(da.var(2).sqltype, DT_VARCHAR | 1);
    EXPECT_EQ(da.var(2).sqllen, 4096);
    EXPECT_EQ(da.var(0).sqldata, nullptr);  // describe never touches sqldata

    Sqlda all(10);
    dbpp_describe(&db.ca, nullptr, "test", &stmt, all.da, 11);
    // The entries follow the select list. The bigint comes as a decimal, and its length of 19,
    // checked below, means 19 digits with scale 0. The generated column and the expression are
    // reported as nullable although both are computed from the not-null id.
    const int16_t types[] = {DT_INT,     DT_DECIMAL,     DT_VARCHAR | 1, DT_DATE | 1, DT_TIMESTAMP | 1,
                             DT_BIT | 1, DT_DECIMAL | 1, DT_FLOAT | 1,   DT_INT | 1,  DT_INT | 1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(all.var(i).sqltype, types[i]) << i;
    EXPECT_EQ(all.var(6).sqllen, 19);
    EXPECT_EQ(std::string(all.var(9).sqlname.data, static_cast<size_t>(all.var(9).sqlname.length)), "expr");
    ASSERT_NE(fill_sqlda(all.da), nullptr);
    // Flags live in the indicators after fill: serial id auto-increment and
    // writable, generated g read-only, the expression read-only.
    EXPECT_EQ(*all.var(0).sqlind & (DT_FLAG_AUTOINCREMENT | DT_FLAG_UPDATABLE),
              DT_FLAG_AUTOINCREMENT | DT_FLAG_UPDATABLE);
    EXPECT_EQ(*all.var(1).sqlind & DT_FLAG_UPDATABLE, DT_FLAG_UPDATABLE);
    EXPECT_EQ(*all.var(8).sqlind & DT_FLAG_UPDATABLE, 0);
    EXPECT_EQ(*all.var(9).sqlind & DT_FLAG_UPDATABLE, 0);

    // amount was writable when st_t was read alone; the same column must lose the flag once the
    // select joins tables.
    int16_t joined = db.Prepare("SELECT a.amount FROM st_t a JOIN st_t b ON a.id = b.id");
    Sqlda j(1);
    dbpp_describe(&db.ca, nullptr, "test", &joined, j.da, 11);
    fill_sqlda(j.da);
    EXPECT_EQ(*j.var(0).sqlind & DT_FLAG_UPDATABLE, 0);
}

TEST_F(StatementTest, ExecutesWithMarkersAndReadsBackEveryValue) {
    // Variables are bound by position, and :note simply takes the second place among the bare
    // markers. id and g are left out because the server supplies them.
    int16_t ins = db.Prepare(
        "INSERT INTO st_t (amount, note, born, seen, flag, big, r) VALUES (?, :note, ?, ?, ?, ?, ?)");
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    Sqlda in(7);
    in->sqld = 7;
    // Packed decimal keeps two digits to a byte and the sign in the last half byte. The digits
    // read 12345, C means plus, and scale 2 makes it 123.45.
    uint8_t amount[6] = {0x00, 0x00, 0x00, 0x12, 0x34, 0x5C};  // 123.45 as decimal(10,2)
    char note[] = "it's; a {note}";
    SQLDATETIME born{};
    born.year = 1990, born.month = 5, born.day = 17;
    SQLDATETIME seen{};
    // Months count from zero in this struct: 11 is December, so the value reads back below as
    // 2020-12-31, and the 5 in born is June.
    seen.year = 2020, seen.month = 11, seen.day = 31, seen.hour = 23, seen.minute = 59, seen.second = 1;
    int32_t flag = 1;
    double big = 9007199254740993.0;
    float r = 1.5f;
    int16_t nullInd = -1, zero = 0;
    SQLVAR* v = in->sqlvar;
    // The non-null values can share one zero indicator, since a negative indicator marks a NULL.
    // The descriptor holds pointers to these locals, so they must live until the execute returns.
    v[0] = {DT_DECIMAL, 10 | (2 << 8), amount, &zero, {}};
    v[1] = {DT_STRING, static_cast<int16_t>(sizeof note), note, &zero, {}};
    v[2] = {DT_TIMESTAMP_STRUCT, 16, &born, &zero, {}};
    v[3] = {DT_TIMESTAMP_STRUCT, 16, &seen, &zero, {}};
    v[4] = {DT_INT, 4, &flag, &zero, {}};
    v[5] = {DT_DOUBLE, 8, &big, &nullInd, {}};  // NULL through its indicator
    v[6] = {DT_FLOAT, 4, &r, &zero, {}};
    dbpp_execute_into(&db.ca, nullptr, "test", &ins, in.da, nullptr);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    EXPECT_EQ(db.ca.sqlerrd[2], 1);
    ASSERT_EQ(db.Commit(), 0);

    int16_t sel = db.Prepare("SELECT amount, note, born, seen, flag, big, r FROM st_t WHERE note = ?");
    Sqlda key(1);
    key->sqld = 1;
    // The key points at the note buffer itself, so the later change to note[0] changes the search
    // value without touching the descriptor.
    key.var(0) = {DT_STRING, static_cast<int16_t>(sizeof note), note, &zero, {}};
    Sqlda out(7);
    dbpp_describe(&db.ca, nullptr, "test", &sel, out.da, 11);
    ASSERT_NE(fill_sqlda(out.da), nullptr);
    out.var(2).sqltype = DT_TIMESTAMP_STRUCT;  // the engine retypes dates before the fetch
    dbpp_select(&db.ca, nullptr, "test", &sel, key.da, out.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    EXPECT_EQ(std::memcmp(out.var(0).sqldata, amount, 6), 0);
    uint16_t n = 0;  // the 448 form: a count, then the bytes
    std::memcpy(&n, out.var(1).sqldata, 2);
    EXPECT_EQ(std::string(static_cast<char*>(out.var(1).sqldata) + 2, n), note);
    SQLDATETIME got{};
    std::memcpy(&got, out.var(2).sqldata, sizeof got);
    EXPECT_EQ(got.year, 1990);
    EXPECT_EQ(got.month, 5);
    EXPECT_EQ(got.day, 17);
    // seen kept its described type and so arrives as text with six fraction digits, unlike born,
    // which was retyped to the struct.
    EXPECT_STREQ(static_cast<char*>(out.var(3).sqldata), "2020-12-31 23:59:01.000000");
    EXPECT_EQ(*static_cast<uint8_t*>(out.var(4).sqldata), 1);
    EXPECT_EQ(*out.var(5).sqlind, -1);
    float back = 0;
    std::memcpy(&back, out.var(6).sqldata, 4);
    EXPECT_EQ(back, 1.5f);

    // Too few input variables: a clear error, nothing run.
    key->sqld = 0;
    dbpp_select(&db.ca, nullptr, "test", &sel, key.da, out.da);
    EXPECT_EQ(db.ca.sqlcode, kErrTooFewHostVars);
    key->sqld = 1;
    note[0] = 'X';
    // The key now starts with "Xt's", which matches no row. An empty result is reported as
    // SQLE_NOTFOUND, not as success with untouched buffers.
    dbpp_select(&db.ca, nullptr, "test", &sel, key.da, out.da);
    EXPECT_EQ(db.ca.sqlcode, SQLE_NOTFOUND);
}

// PostgreSQL by itself refuses further statements in a transaction after an error, until a
// rollback. Here the inserts before and after the failures must both survive in one transaction:
// ids 1 and 3 go in, the failures between them add nothing, and the count is 2.
TEST_F(StatementTest, FailingStatementUndoesOnlyItself) {
    ASSERT_EQ(db.Exec("INSERT INTO st_t (id, amount) VALUES (1, 1)"), 0) << Outcome(db.ca);
    EXPECT_EQ(db.Exec("INSERT INTO st_t (id, amount) VALUES (1, 2)"), kErrDuplicateKey);  // duplicate key
    EXPECT_EQ(std::string(db.ca.sqlstate), sqlstate::kUniqueViolation);
    char msg[256];
    sqlerror_message(&db.ca, msg, sizeof msg);
    EXPECT_NE(std::string(msg).find("duplicate key"), std::string::npos) << msg;
    EXPECT_EQ(db.Exec("INSERT INTO st_t (id, amount) VALUES (2, NULL)"), kErrNullNotAllowed);
    EXPECT_EQ(db.Exec("SELECT nothere FROM st_t"), kErrColumnNotFound);
    EXPECT_EQ(db.Exec("SELECT * FROM nothere"), kErrTableNotFound);
    EXPECT_EQ(db.Exec("SELEKT 1"), kErrSyntax);
    ASSERT_EQ(db.Exec("INSERT INTO st_t (id, amount) VALUES (3, 3)"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    int16_t count = db.Prepare("SELECT count(*)::integer FROM st_t");
    Sqlda out(1);
    dbpp_describe(&db.ca, nullptr, "test", &count, out.da, 11);
    fill_sqlda(out.da);
    dbpp_select(&db.ca, nullptr, "test", &count, nullptr, out.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    EXPECT_EQ(*static_cast<int32_t*>(out.var(0).sqldata), 2);
    // Rollback forgets what was not committed.
    ASSERT_EQ(db.Exec("DELETE FROM st_t"), 0);
    ASSERT_EQ(db.Rollback(), 0);
    dbpp_select(&db.ca, nullptr, "test", &count, nullptr, out.da);
    EXPECT_EQ(*static_cast<int32_t*>(out.var(0).sqldata), 2);
}

TEST_F(StatementTest, ReaderDoesNotSitInATransaction) {
    // The state has to be read from a second connection, because db would see itself as active
    // while running the query. The backend pid fetched through db tells the observer which session
    // to look up.
    Db other("observer");
    ASSERT_TRUE(other.Connected());
    int16_t pidStmt = db.Prepare("SELECT pg_backend_pid()");
    Sqlda pid(1);
    dbpp_describe(&db.ca, nullptr, "test", &pidStmt, pid.da, 11);
    fill_sqlda(pid.da);
    dbpp_select(&db.ca, nullptr, "test", &pidStmt, nullptr, pid.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    // The observer reads db's backend state: "idle in transaction" would mean
    // that db sits in a transaction.
    int16_t q = other.Prepare("SELECT state::text FROM pg_stat_activity WHERE pid = ?");
    Sqlda in(1);
    in->sqld = 1;
    // This copies the variable with its pointers, so both descriptors use the same buffer and
    // indicator, and pid must stay alive while in is used.
    in.var(0) = pid.var(0);
    Sqlda out(1);
    dbpp_describe(&other.ca, nullptr, "test", &q, out.da, 11);
    fill_sqlda(out.da);
    // As a string the value starts at the first byte and ends in a zero, so the lambda can read it
    // directly; the described varchar form puts a two-byte count first.
    out.var(0).sqltype = DT_STRING;
    auto state = [&] {
        dbpp_select(&other.ca, nullptr, "test", &q, in.da, out.da);
        EXPECT_EQ(other.ca.sqlcode, 0) << Outcome(other.ca);
        return std::string(static_cast<char*>(out.var(0).sqldata));
    };
    ASSERT_EQ(db.Exec("SELECT 1"), 0);
    EXPECT_EQ(state(), "idle");
    ASSERT_EQ(db.Exec("INSERT INTO st_t (amount) VALUES (1)"), 0);
    EXPECT_EQ(state(), "idle in transaction");  // a writer does
    ASSERT_EQ(db.Commit(), 0);
    EXPECT_EQ(state(), "idle");
}

TEST_F(StatementTest, PlanQueryExplainsWithoutRunning) {
    ASSERT_EQ(db.Exec("INSERT INTO st_t (amount) VALUES (5)"), 0);
    ASSERT_EQ(db.Commit(), 0);
    char text[2048];
    // Wraps stmt in a PLAN call, runs it and returns the sqlcode, with the plan text in out. If
    // the prepare fails, it returns early and leaves out as it was.
    auto plan = [&](const std::string& stmt, std::string* out) {
        std::string doubled;
        // stmt ends up inside a quoted literal, so its quotes are doubled: note = 'x' becomes note
        // = ''x''.
        for (char c : stmt)
            doubled += c == '\'' ? std::string("''") : std::string(1, c);
        std::snprintf(text, sizeof text, "select \"PLAN\"('%s')", doubled.c_str());
        int16_t n = 0;
        dbpp_prepare_describe(&db.ca, nullptr, "test", &n, text, nullptr, nullptr, 2, nullptr);
        if (db.ca.sqlcode != 0)
            return db.ca.sqlcode;
        SQLDA in{}, res{};
        std::memcpy(in.sqldaid, "SQLDA   ", 8);
        std::memcpy(res.sqldaid, "SQLDA   ", 8);
        in.sqln = in.sqld = res.sqln = res.sqld = 1;
        // One byte more than the sqllen of 4096 set below, and zeroed, so the text read from it is
        // terminated even if the select fails.
        char result[4097] = {};
        in.sqlvar[0].sqltype = DT_STRING;
        in.sqlvar[0].sqllen = 10000;
        in.sqlvar[0].sqldata = text;
        res.sqlvar[0].sqltype = DT_STRING;
        res.sqlvar[0].sqllen = 4096;
        res.sqlvar[0].sqldata = result;
        dbpp_select(&db.ca, nullptr, "test", &n, &in, &res);
        *out = result;
        // Saved first, because dropping the statement reports through the same ca and would
        // replace the select's code.
        const int code = db.ca.sqlcode;
        dbpp_dropstmt(&db.ca, nullptr, "test", &n);
        return code;
    };
    std::string out;
    EXPECT_EQ(plan("select * from st_t where note = 'x'", &out), 0) << Outcome(db.ca);
    EXPECT_NE(out.find("Scan"), std::string::npos) << out;
    EXPECT_EQ(plan("delete from st_t", &out), 0) << Outcome(db.ca);
    EXPECT_NE(out.find("Delete"), std::string::npos) << out;
    EXPECT_EQ(plan("select * from st_t where id = ? and note = ?", &out), 0) << Outcome(db.ca);
    EXPECT_NE(out.find("$1"), std::string::npos) << out;
    // EXPLAIN with analyze carries out its statement, and text after a semicolon would be a second
    // statement, so both must fail for the plan query to change nothing.
    EXPECT_LT(plan("analyze delete from st_t", &out), 0);
    EXPECT_LT(plan("select 1; delete from st_t", &out), 0);
    // Another connection sees only committed changes. Without this commit, a delete that had
    // wrongly run would stay hidden and the count below would still be 1.
    ASSERT_EQ(db.Commit(), 0);
    Db check("check");
    int16_t q = check.Prepare("SELECT count(*)::integer FROM st_t");
    Sqlda o(1);
    dbpp_describe(&check.ca, nullptr, "test", &q, o.da, 11);
    fill_sqlda(o.da);
    dbpp_select(&check.ca, nullptr, "test", &q, nullptr, o.da);
    EXPECT_EQ(*static_cast<int32_t*>(o.var(0).sqldata), 1);  // nothing was deleted
}

TEST_F(StatementTest, StatementNumbersAreRecycledAndReplaced) {
    int16_t a = db.Prepare("SELECT 1");
    int16_t b = db.Prepare("SELECT 2");
    EXPECT_NE(a, b);
    dbpp_dropstmt(&db.ca, nullptr, "test", &a);
    EXPECT_EQ(db.ca.sqlcode, 0);
    int16_t c = db.Prepare("SELECT 3");
    // A dropped number is handed out again: if a is 1 and b is 2, dropping a lets the third
    // statement take 1.
    EXPECT_EQ(c, a);
    // Preparing into a live number replaces that statement.
    int16_t same = b;
    dbpp_prepare_into(&db.ca, nullptr, "test", &same, "SELECT 'x'::text AS t", nullptr, nullptr, 3);
    EXPECT_EQ(same, b);
    Sqlda out(1);
    dbpp_describe(&db.ca, nullptr, "test", &same, out.da, 11);
    EXPECT_EQ(out.var(0).sqltype, DT_VARCHAR | 1);
    int16_t bogus = 999;
    dbpp_describe(&db.ca, nullptr, "test", &bogus, out.da, 11);
    EXPECT_EQ(db.ca.sqlcode, kErrInvalidStatement);
    int16_t bad = db.Prepare("SELECT FROM WHERE");
    EXPECT_EQ(db.ca.sqlcode, kErrSyntax);
    (void)bad;
    EXPECT_EQ(db.Exec("SELECT 1"), 0);  // still usable
    // COPY to or from the client would switch the connection into the copy protocol, where
    // ordinary statements can't run. Both directions must be refused, and the SELECT after them
    // shows that the connection still works.
    EXPECT_EQ(db.Exec("COPY st_t FROM STDIN"), kErrNotImplemented);
    EXPECT_EQ(db.Exec("copy st_t to stdout"), kErrNotImplemented);
    EXPECT_EQ(db.Exec("SELECT 1"), 0);
}

}  // namespace
}  // namespace dorvane::dblib::test

namespace dorvane::dblib::test {
namespace {

TEST_F(StatementTest, DescribesDomainsEnumsAndOtherTypesAndReadsThemAsStrings) {
    // Both types are committed below and outlive the test, so leftovers of an earlier run must go
    // before the creates.
    db.Exec("DROP DOMAIN IF EXISTS st_money");
    db.Exec("DROP TYPE IF EXISTS st_mood");
    ASSERT_EQ(db.Exec("CREATE DOMAIN st_money AS numeric(12,2)"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Exec("CREATE TYPE st_mood AS ENUM ('sad', 'happy')"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Commit(), 0);
    int16_t q = db.Prepare(
        "SELECT 12.5::st_money, 'happy'::st_mood, '6ecd8c99-4036-403d-bf84-cf8400f67836'::uuid, ARRAY[1,2], "
        "'{\"a\": 1}'::jsonb, interval '1 day', timestamptz '2020-01-02 03:04:05+00', 'ab'::char(4), "
        "'x'::varchar(7), 5::smallint, 7::bigint, true");
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    Sqlda out(12);
    dbpp_describe(&db.ca, nullptr, "test", &q, out.da, 11);
    ASSERT_EQ(out->sqld, 12);
    struct Want {
        int16_t type;
        int16_t len;
    };
    // A length of 0 means that the length is not checked. The domain is described as its base
    // type, numeric(12,2). A uuid takes 37, its 36 characters and an ending zero, and char(4)
    // takes 16, four bytes for each character.
    const Want want[] = {{DT_DECIMAL, 12 | (2 << 8)},
                         {DT_STRING, 0},
                         {DT_STRING, 37},
                         {DT_VARCHAR, 4096},
                         {DT_VARCHAR, 4096},
                         {DT_STRING, 65},
                         {DT_TIMESTAMP, 27},
                         {DT_FIXCHAR, 16},
                         {DT_VARCHAR, 29},
                         {DT_SMALLINT, 2},
                         {DT_DECIMAL, 19},
                         {DT_BIT, 1}};
    for (int i = 0; i < 12; ++i) {
        // The mask removes the nulls-allowed bit, so this compares the plain type whether or not
        // the column is nullable.
        EXPECT_EQ(out.var(i).sqltype & DT_TYPES, want[i].type) << i;
        if (want[i].len != 0) {
            EXPECT_EQ(out.var(i).sqllen, want[i].len) << i;
        }
    }
    // After this fill the values are fetched as strings, so even the numbers are read below as
    // zero-terminated text.
    ASSERT_NE(fill_s_sqlda(out.da, 1000), nullptr);
    dbpp_select(&db.ca, nullptr, "test", &q, nullptr, out.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    // The nullptr entry is the timestamptz, whose time of day depends on the session's time zone;
    // only its date is compared, after the loop. Scale 2 turns 12.5 into 12.50, char(4) keeps its
    // padding blanks, and true reads as 1.
    const char* texts[] = {"12.50", "happy",      "6ecd8c99-4036-403d-bf84-cf8400f67836",
                           "{1,2}", "{\"a\": 1}", "1 day",
                           nullptr, "ab  ",       "x",
                           "5",     "7",          "1"};
    for (int i = 0; i < 12; ++i) {
        if (texts[i] != nullptr) {
            EXPECT_STREQ(static_cast<char*>(out.var(i).sqldata), texts[i]) << i;
        }
    }
    EXPECT_EQ(std::string(static_cast<char*>(out.var(6).sqldata)).substr(0, 10), "2020-01-02");
}

}  // namespace
}  // namespace dorvane::dblib::test

namespace dorvane::dblib::test {
namespace {

TEST_F(StatementTest, CharSetPropertyNamesTheClientEncodingAsACodePage) {
    int16_t q = db.Prepare("SELECT DB_PROPERTY('CharSet') as CS");
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    Sqlda out(1);
    dbpp_describe(&db.ca, nullptr, "test", &q, out.da, 11);
    fill_s_sqlda(out.da, 1000);
    dbpp_select(&db.ca, nullptr, "test", &q, nullptr, out.da);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    // 65001 is the Windows code page number for UTF-8.
    EXPECT_STREQ(static_cast<char*>(out.var(0).sqldata), "cp65001");
    EXPECT_EQ(db.Exec("CREATE TABLE IF NOT EXISTS st_where (a int)"), 0);  // user tables still go to public
    int16_t w =
        db.Prepare("SELECT table_schema::text FROM information_schema.tables WHERE table_name = 'st_where'");
    Sqlda o2(1);
    dbpp_describe(&db.ca, nullptr, "test", &w, o2.da, 11);
    fill_sqlda(o2.da);
    o2.var(0).sqltype = DT_STRING;
    dbpp_select(&db.ca, nullptr, "test", &w, nullptr, o2.da);
    EXPECT_STREQ(static_cast<char*>(o2.var(0).sqldata), "public");
    // Creating a table is transactional in PostgreSQL, so this also removes st_where if the
    // statement above created it.
    db.Rollback();
}

}  // namespace
}  // namespace dorvane::dblib::test
