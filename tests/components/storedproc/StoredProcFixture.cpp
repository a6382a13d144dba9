// The stored procedure tests' fixture (see StoredProcFixture.h).
#include "StoredProcFixture.h"

#include <vector>

namespace dorvane::test {

namespace {
// Becomes true only after every setup statement has run. It stays false when there is no test
// database or a statement throws, and SetUp checks it so that no test runs against a half-made set
// of procedures.
bool proceduresReady = false;
}

// SetUpTestSuite builds the same names by appending to TableName(""), so the two agree only while
// TableName puts a fixed prefix before its argument.
std::string StoredProcTest::ProcName(const std::string& name) {
    return "public." + TableName(name);
}

void StoredProcTest::SetUpTestSuite() {
    // The flag outlives a suite, so a repeated call in the same program neither drops nor creates
    // anything again.
    if (!TestDatabaseAvailable() || proceduresReady)
        return;
    UseBuildLibraries();
    // This component goes by a name of its own, "spsetup", apart from the one each test opens
    // later. The queries below find it by that name, so it has to stay open until the loop ends.
    TASADatabase db(nullptr);
    SetTestDatabaseParams(db, "spsetup");
    db.Open();
    const std::string p = "public." + TableName("");
    // Order matters here. Each drop comes before its create, so leftovers of an earlier run are
    // replaced even when a signature has changed. A drop without an argument list works only while
    // the name is unique, which is why the two sp_over forms are dropped by signature. The sp_log
    // table is made before sp_log_add, because the server checks a SQL body against existing
    // tables when it creates the procedure.
    const std::vector<std::string> statements = {
        // Inputs, outputs and an input/output argument of a function.
        "drop function if exists " + p + "sp_outs",
        "create function " + p +
            "sp_outs(a integer, b text, out doubled integer, out shout text, inout counter integer)"
            " language plpgsql as $$ begin doubled := a * 2; shout := upper(b); counter := counter + 1; end "
            "$$",
        // One output of every type, all null when asked.
        "drop function if exists " + p + "sp_types",
        "create function " + p +
            "sp_types(nulls boolean, out o_small smallint, out o_int integer, out o_num numeric(10,2),"
            " out o_float double precision, out o_real real, out o_bool boolean, out o_date date,"
            " out o_time time, out o_stamp timestamp, out o_text varchar(40), out o_char char(5),"
            " out o_big bigint) language plpgsql as $$ begin if nulls then return; end if;"
            " o_small := -32000; o_int := 2000000000; o_num := 12345.67; o_float := 0.125; o_real := 1.5;"
            " o_bool := true; o_date := '2024-02-29'; o_time := '13:45:30.5';"
            " o_stamp := '2026-12-18 08:09:10.25'; o_text := 'Zoë and text'; o_char := 'ab';"
            " o_big := 9000000000; end $$",
        // A procedure, run with CALL.
        "drop procedure if exists " + p + "sp_proc",
        "create procedure " + p +
            "sp_proc(in a integer, inout total integer, out note text) language plpgsql"
            " as $$ begin total := total + a; note := 'added ' || a; end $$",
        // Scalar functions.
        "drop function if exists " + p + "sp_scalar",
        "create function " + p + "sp_scalar(x integer) returns integer language sql as $$ select x * 10 $$",
        "drop function if exists " + p + "sp_concat",
        "create function " + p +
            "sp_concat(a text, b integer) returns text language sql as $$ select length(a) || ':' || b $$",
        // A set-returning function.
        "drop function if exists " + p + "sp_rows",
        "create function " + p +
            "sp_rows(n integer) returns table(id integer, label text) language sql"
            " as $$ select g, 'row ' || g from generate_series(1, n) g $$",
        // A function that raises.
        "drop function if exists " + p + "sp_fail",
        "create function " + p +
            "sp_fail(msg text) returns integer language plpgsql as $$ begin raise exception '%', msg; end $$",
        // Overloads: one and two arguments.
        "drop function if exists " + p + "sp_over(integer)",
        "drop function if exists " + p + "sp_over(integer, integer)",
        "create function " + p + "sp_over(a integer) returns integer language sql as $$ select a + 1 $$",
        "create function " + p +
            "sp_over(a integer, b integer) returns integer language sql as $$ select a * b $$",
        // A text output of a chosen length.
        "drop function if exists " + p + "sp_long",
        "create function " + p +
            "sp_long(n integer, out t text, out after integer) language sql"
            " as $$ select repeat('x', n), 7 $$",
        // A procedure that writes.
        "drop procedure if exists " + p + "sp_log_add",
        "drop table if exists " + p + "sp_log",
        "create table " + p + "sp_log (v integer)",
        "create procedure " + p + "sp_log_add(v integer) language sql as $$ insert into " + p +
            "sp_log values (v) $$",
        // A binary output, null when asked.
        "drop function if exists " + p + "sp_bytes",
        "create function " + p +
            "sp_bytes(empty boolean, out b bytea) language sql"
            " as $$ select case when empty then null else '\\x0102'::bytea end $$",
        // An input/output text.
        "drop function if exists " + p + "sp_echo",
        "create function " + p +
            "sp_echo(inout t text, out n integer) language sql as $$ select t || '!', length(t) $$",
    };
    // If a statement throws, the loop is left with proceduresReady still false.
    for (const std::string& sql : statements) {
        TASAQuery q(nullptr);
        q.SetDatabaseName("spsetup");
        q.SQL()->SetText(sql);
        q.ExecSQL();
    }
    proceduresReady = true;
}

void StoredProcTest::SetUp() {
    ComponentTest::SetUp();
    // A skip in the base class returns only from the base's SetUp, so it has to be asked for here
    // before a database is opened.
    if (IsSkipped())
        return;
    // A fatal failure here keeps the test body from running. TearDown still runs and finds db_
    // empty, which reset accepts.
    ASSERT_TRUE(proceduresReady);
    db_ = std::make_unique<TASADatabase>(nullptr);
    SetTestDatabaseParams(*db_, kProcAlias);
    db_->Open();
}

// Procedure components are locals of the test bodies, so they are already gone when the database
// component is freed here.
void StoredProcTest::TearDown() {
    db_.reset();
}

// Nothing is prepared or read from the catalog yet. The component is tied to the database by alias
// rather than by pointer, and the caller owns it.
std::unique_ptr<TASAStoredProc> StoredProcTest::NewProc(const std::string& name) {
    auto sp = std::make_unique<TASAStoredProc>(nullptr);
    sp->SetDatabaseName(kProcAlias);
    sp->SetProcName(ProcName(name));
    return sp;
}

// The query goes by the tests' alias and so works through db_, which must exist when this is
// called.
void StoredProcTest::Exec(const std::string& sql) {
    TASAQuery q(nullptr);
    q.SetDatabaseName(kProcAlias);
    q.SQL()->SetText(sql);
    q.ExecSQL();
}

}  // namespace dorvane::test
