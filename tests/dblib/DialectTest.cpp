// Integration tests of the dialect the library answers itself: Call of
// functions and procedures (result sets, output values, overloads, names in
// any case), TRUNCATE TABLE with open cursors and foreign keys, table names
// in another case and column names longer than sqlname holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DbTestSupport.h"
#include "SqlCodes.h"

namespace dorvane::dblib::test {
namespace {

class DialectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_DATABASE();
        ASSERT_TRUE(db.Connected()) << Outcome(db.ca);
        const char* const setup[] = {
            "DROP TABLE IF EXISTS dl_child, dl_parent, \"Dl_Mixed\", dl_long CASCADE",
            "CREATE TABLE dl_parent (id integer PRIMARY KEY, name text)",
            "CREATE TABLE dl_child (id integer PRIMARY KEY, parent integer REFERENCES dl_parent)",
            "INSERT INTO dl_parent SELECT g, 'p' || g FROM generate_series(1, 5) g",
            "CREATE TABLE \"Dl_Mixed\" (id integer PRIMARY KEY, v integer)",
            "INSERT INTO \"Dl_Mixed\" VALUES (1, 10), (2, 20)",
            "CREATE TABLE dl_long (id integer, "
            "a_column_name_that_is_much_longer_than_thirty integer)",
            "INSERT INTO dl_long VALUES (1, 3), (2, 1), (3, 2)",
            "CREATE OR REPLACE FUNCTION dl_rows(n integer) RETURNS TABLE (k integer, label text) "
            "LANGUAGE sql AS $$ SELECT g, 'r' || g FROM generate_series(1, n) g $$",
            "CREATE OR REPLACE FUNCTION dl_add(a integer, b integer) RETURNS integer LANGUAGE sql AS $$ "
            "SELECT a + b $$",
            "CREATE OR REPLACE FUNCTION dl_add(a integer, b integer, c integer) RETURNS integer LANGUAGE sql "
            "AS $$ SELECT a + b + c $$",
            "CREATE OR REPLACE PROCEDURE \"Dl_Swap\"(INOUT x integer, IN y text, OUT z text) LANGUAGE "
            "plpgsql "
            "AS $$ BEGIN x := x * 2; z := upper(y); END $$",
        };
        for (const char* sql : setup)
            ASSERT_EQ(db.Exec(sql), 0) << sql << ": " << Outcome(db.ca);
        ASSERT_EQ(db.Commit(), 0);
    }

    // Prepares a call, executes it with the given integer/text inputs and
    // returns the output values as text ("null" for NULL), or the sqlcode.
    struct Param {
        bool text;
        int32_t number;
        std::string value;
    };
    std::string CallOutputs(const std::string& sql, const std::vector<Param>& inputs, int outputs) {
        int16_t stmt = db.Prepare(sql);
        if (db.ca.sqlcode < 0)
            return std::to_string(db.ca.sqlcode);
        Sqlda in(static_cast<unsigned>(std::max<size_t>(inputs.size(), 1)));
        in->sqld = static_cast<int16_t>(inputs.size());
        std::vector<int16_t> inds(inputs.size(), 0);
        std::vector<std::string> bufs(inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            SQLVAR& v = in.var(static_cast<int>(i));
            bufs[i] = inputs[i].text ? inputs[i].value + '\0'
                                     : std::string(reinterpret_cast<const char*>(&inputs[i].number), 4);
            v.sqltype = inputs[i].text ? DT_STRING : DT_INT;
            v.sqllen = static_cast<int16_t>(bufs[i].size());
            v.sqldata = bufs[i].data();
            v.sqlind = &inds[i];
        }
        Sqlda out(static_cast<unsigned>(std::max(outputs, 1)));
        out->sqld = static_cast<int16_t>(outputs);
        for (int i = 0; i < outputs; ++i) {
            out.var(i).sqltype = DT_STRING | DT_NULLS_ALLOWED;
            out.var(i).sqllen = 64;
        }
        fill_sqlda(out.da);
        dbpp_execute_into(&db.ca, nullptr, "test", &stmt, inputs.empty() ? nullptr : in.da, out.da);
        std::string result;
        if (db.ca.sqlcode != 0) {
            result = std::to_string(db.ca.sqlcode);
        } else {
            for (int i = 0; i < outputs; ++i)
                result +=
                    (i == 0 ? "" : ",") + (*out.var(i).sqlind < 0
                                               ? std::string("null")
                                               : std::string(static_cast<const char*>(out.var(i).sqldata)));
        }
        for (size_t i = 0; i < inputs.size(); ++i) {
            in.var(static_cast<int>(i)).sqldata = nullptr;
            in.var(static_cast<int>(i)).sqlind = nullptr;
        }
        dbpp_dropstmt(&db.ca, nullptr, "test", &stmt);
        return result;
    }
    std::string Text(const std::string& sql) {
        Sqlda r(1);
        if (db.Open("T", sql) < 0)
            return Outcome(db.ca);
        dbpp_describe_cursor(&db.ca, "T", r.da, 1);
        r.var(0).sqltype = DT_STRING;
        r.var(0).sqllen = 200;
        fill_sqlda(r.da);
        std::string all;
        while (db.Fetch("T", CUR_RELATIVE, 1, r.da) == 0)
            all += std::string(all.empty() ? "" : ",") + static_cast<const char*>(r.var(0).sqldata);
        dbpp_close(&db.ca, "T");
        return all;
    }

    Db db;
};

TEST_F(DialectTest, CallResolvesByNameAndCountWithoutRegardToCase) {
    // A scalar function returns its value; the overloads go by count; the
    // result slot may be given as a marker of its own.
    EXPECT_EQ(CallOutputs("Call DL_ADD(?,?)", {{false, 2, ""}, {false, 3, ""}}, 1), "5");
    EXPECT_EQ(CallOutputs("Call dl_add(?,?,?)", {{false, 2, ""}, {false, 3, ""}, {false, 4, ""}}, 1), "9");
    // A procedure: NULL for its OUT argument, in/out and out values come back.
    EXPECT_EQ(CallOutputs("Call dl_swap(?,?,?)", {{false, 21, ""}, {true, 0, "abc"}, {false, 0, ""}}, 2),
              "42,ABC");
    EXPECT_EQ(CallOutputs("call public.DL_SWAP(?, ?)", {{false, 1, ""}, {true, 0, "x"}}, 2), "2,X");
    // Wrong counts and missing procedures: a clear code, nothing run.
    EXPECT_EQ(CallOutputs("Call dl_add(?)", {{false, 2, ""}}, 1), std::to_string(kErrWrongParameterCount));
    EXPECT_EQ(CallOutputs("Call no_such_proc(?)", {{false, 2, ""}}, 1),
              std::to_string(kErrProcedureNotFound));
}

TEST_F(DialectTest, CallOfSetReturningFunctionOpensAsCursor) {
    int16_t stmt = db.Prepare("Call Dl_Rows(?)");
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    Sqlda in(1);
    int32_t n = 4;
    int16_t ind = 0;
    in->sqld = 1;
    in.var(0).sqltype = DT_INT;
    in.var(0).sqllen = 4;
    in.var(0).sqldata = &n;
    in.var(0).sqlind = &ind;
    dbpp_declare(&db.ca, "P", nullptr, "test", &stmt, 0);
    dbpp_open(&db.ca, "P", nullptr, "test", nullptr, in.da, 10, 1, 0);
    ASSERT_EQ(db.ca.sqlcode, 0) << Outcome(db.ca);
    EXPECT_EQ(db.ca.sqlerrd[2], 4);
    Sqlda r(2);
    dbpp_describe_cursor(&db.ca, "P", r.da, 1);
    EXPECT_EQ(r->sqld, 2);
    EXPECT_EQ(std::string(r.var(1).sqlname.data, static_cast<size_t>(r.var(1).sqlname.length)), "label");
    fill_sqlda(r.da);
    ASSERT_EQ(db.Fetch("P", CUR_ABSOLUTE, -1, r.da), 0);
    int32_t k = 0;
    std::memcpy(&k, r.var(0).sqldata, 4);
    EXPECT_EQ(k, 4);
    in.var(0).sqldata = nullptr;
    in.var(0).sqlind = nullptr;
}

TEST_F(DialectTest, TruncateEmptiesOpenCursorsAndDeletesWhereReferenced) {
    ASSERT_EQ(db.Exec("INSERT INTO dl_child VALUES (1, 1)"), 0);
    ASSERT_EQ(db.Commit(), 0);
    ASSERT_EQ(db.Open("C", "SELECT id, name FROM dl_parent ORDER BY id"), 5);
    Sqlda r(2);
    dbpp_describe_cursor(&db.ca, "C", r.da, 1);
    fill_sqlda(r.da);
    ASSERT_EQ(db.Fetch("C", CUR_ABSOLUTE, 1, r.da), 0);
    // Referenced and still referenced: refused, nothing removed.
    EXPECT_EQ(db.Exec("TRUNCATE TABLE dl_parent"), SQLE_FOREIGN_KEY) << Outcome(db.ca);
    EXPECT_EQ(Text("SELECT count(*) FROM dl_parent"), "5");
    // Referenced but no referencing row: the rows are deleted instead.
    ASSERT_EQ(db.Exec("TRUNCATE TABLE dl_child"), 0) << Outcome(db.ca);
    ASSERT_EQ(db.Exec("TRUNCATE TABLE public.DL_PARENT"), 0) << Outcome(db.ca);
    EXPECT_EQ(db.Fetch("C", CUR_ABSOLUTE, 1, r.da), SQLE_NOTFOUND) << "the open cursor is empty";
    EXPECT_EQ(db.Fetch("C", CUR_RELATIVE, 1, r.da), SQLE_NOTFOUND);
    // Committed after: another connection sees the empty table.
    Db other("other");
    EXPECT_EQ(other.Exec("INSERT INTO dl_parent VALUES (1, 'again')"), 0) << Outcome(other.ca);
    EXPECT_EQ(other.Commit(), 0);
    EXPECT_EQ(db.Exec("TRUNCATE TABLE no_such_table"), kErrTableNotFound);
}

TEST_F(DialectTest, NamesResolveAsTheCatalogFindsThem) {
    // An unquoted name in another case finds the one table that matches.
    EXPECT_EQ(Text("SELECT v FROM dl_mixed ORDER BY id"), "10,20");
    EXPECT_EQ(db.Exec("UPDATE DL_MIXED SET v = v + 1"), 0) << Outcome(db.ca);
    EXPECT_EQ(Text("SELECT sum(v) FROM public.dl_mixed"), "32");
    // A column name cut to sqlname's 30 bytes still orders and filters.
    EXPECT_EQ(Text("SELECT id FROM dl_long WHERE \"a_column_name_that_is_much_lo\" > 1 "
                   "ORDER BY \"a_column_name_that_is_much_lo\""),
              "3,1");
    EXPECT_EQ(Text("SELECT id FROM no_such_table"),
              std::to_string(kErrTableNotFound) + " relation \"no_such_table\" does not exist");
}

}  // namespace
}  // namespace dorvane::dblib::test
