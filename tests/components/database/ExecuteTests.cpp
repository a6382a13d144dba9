// Execute: the rows a statement changed, with and without parameters and the
// statement cache, a cache that tells texts apart exactly, statements freed
// on every failure, and a statement opened as a cursor.
#include "DatabaseTestSupport.h"

namespace dorvane::test {
namespace {

// Runs statements through a database component's Execute and compares the returned row count, the
// rows left in the table and the number of live statements on the connection. Setup opens the
// component and makes an empty two-column table, which teardown drops. Tests that watch for leaks
// take the statement count first and compare later counts with it, so statements already there do
// not matter. Several tests run the same steps with the cache off and then on, so each pass has to
// undo what would disturb the next.
class Executing : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        // A skip in the base setup only returns from that function, so without this check the body
        // would go on to open a database.
        if (IsSkipped()) {
            return;
        }
        db_ = NewTestDatabase("exec_main");
        db_->Open();
        // A run that ended before its teardown may have left the table behind, and the create
        // would then fail.
        db_->Execute("drop table if exists " + table_);
        db_->Execute("create table " + table_ + " (id integer primary key, v integer)");
    }
    void TearDown() override {
        // db_ is null after a skipped setup. A closed database is left alone because Execute would
        // connect it again.
        if (db_ && db_->Connected()) {
            db_->Execute("drop table if exists " + table_);
        }
    }
    // Statements alive on the component's connection (the engine lists them).
    int Statements() {
        // The count is read through the connection's handle, so call this only while db_ is
        // connected.
        return static_cast<TNativeConnect*>(db_->Handle())->StatementContainer()->GetCount();
    }

    const std::string table_ = TableName("exec");
    std::unique_ptr<TASADatabase> db_;
};

TEST_F(Executing, ReportsTheRowsAStatementChanged) {
    for (const bool cache : {false, true}) {
        SCOPED_TRACE(cache ? "cached" : "uncached");
        // Ids 2 to 5 are left over from the uncached pass and would clash with the primary key in
        // the cached one.
        db_->Execute("delete from " + table_);
        EXPECT_EQ(db_->Execute("insert into " + table_ + " select g, g from generate_series(1, 5) g", nullptr,
                               cache),
                  5);
        // Of ids 1 to 5, only 3, 4 and 5 are above 2, so three rows change.
        EXPECT_EQ(db_->Execute("update " + table_ + " set v = v + 1 where id > 2", nullptr, cache), 3);
        EXPECT_EQ(db_->Execute("delete from " + table_ + " where id = 1", nullptr, cache), 1);
        EXPECT_EQ(db_->Execute("update " + table_ + " set v = 0 where id > 100", nullptr, cache), 0);
    }
}

TEST_F(Executing, BindsParameters) {
    db_->Execute("insert into " + table_ + " select g, g from generate_series(1, 10) g");
    vcl::TParams params;
    // The statement has bare question marks, so values go in by order of creation, not by name: 4
    // becomes the lower bound and 7 the upper.
    params.CreateParam(vcl::ftInteger, "low", vcl::ptInput)->SetAsInteger(4);
    params.CreateParam(vcl::ftInteger, "high", vcl::ptInput)->SetAsInteger(7);
    for (const bool cache : {false, true}) {
        SCOPED_TRACE(cache ? "cached" : "uncached");
        EXPECT_EQ(db_->Execute("update " + table_ + " set v = v + 100 where id between ? and ?", &params, cache),
                  4);
    }
    // 1 to 10 add up to 55. Rows 4 to 7 gain 100 in each of the two passes: 4 * 100 * 2 = 800.
    EXPECT_EQ(QueryInt(*db_, "select cast(sum(v) as integer) from " + table_), 55 + 800);
}

// "Orders" and "orders" are two tables: a cached statement for one is never
// run for the other.
TEST_F(Executing, TheCacheTellsTextsApartExactly) {
    const std::string upper = "\"" + TableName("Orders") + "\"";
    const std::string lower = "\"" + TableName("orders") + "\"";
    for (const std::string& t : {upper, lower}) {
        db_->Execute("drop table if exists " + t);
        db_->Execute("create table " + t + " (id integer)");
    }
    const int before = Statements();
    EXPECT_EQ(db_->Execute("insert into " + upper + " values (1)", nullptr, true), 1);
    EXPECT_EQ(db_->Execute("insert into " + lower + " values (1)", nullptr, true), 1);
    // Repeats the second text, so its cached statement is used again: three runs add two
    // statements.
    EXPECT_EQ(db_->Execute("insert into " + lower + " values (1)", nullptr, true), 1);
    EXPECT_EQ(Statements(), before + 2);  // one kept per text
    // A cache that ignored case would run the first statement three times, giving 3 and 0 here
    // instead of 1 and 2.
    EXPECT_EQ(QueryInt(*db_, "select cast(count(*) as integer) from " + upper), 1);
    EXPECT_EQ(QueryInt(*db_, "select cast(count(*) as integer) from " + lower), 2);
    db_->ClearStatements();
    EXPECT_EQ(Statements(), before);
    for (const std::string& t : {upper, lower}) {
        db_->Execute("drop table " + t);
    }
}

TEST_F(Executing, AFailingStatementIsFreed) {
    const int before = Statements();
    for (const bool cache : {false, true}) {
        SCOPED_TRACE(cache ? "cached" : "uncached");
        // The second attempt uses the same text, so it would meet whatever the first had left in
        // the cache.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                db_->Execute("insert into " + TableName("no_such_table") + " values (1)", nullptr, cache);
                FAIL() << "a statement on a missing table ran";
            } catch (const EASADatabaseError& e) {
                EXPECT_EQ(e.NativeError(), -141) << e.what();
                // Searching backwards from position 0 can match only at the start, which makes
                // this a prefix test.
                EXPECT_EQ(std::string(e.what()).rfind("SQL Anywhere Error Code: (-141)\r\n", 0), 0u) << e.what();
            }
            EXPECT_EQ(Statements(), before);
        }
        // A statement that prepares but fails when it runs goes too.
        db_->Execute("insert into " + table_ + " values (1, 1)");
        // Row 1 is already there, so the primary key refuses the insert when it runs.
        EXPECT_THROW(db_->Execute("insert into " + table_ + " values (1, 1)", nullptr, cache),
                     EASADatabaseError);
        // Uncached, the count is back where it was; cached, it stays one higher until
        // ClearStatements.
        EXPECT_EQ(Statements(), before + (cache ? 1 : 0));
        db_->ClearStatements();
        // Removes row 1, or the next pass would already fail on its first insert.
        db_->Execute("delete from " + table_);
    }
}

TEST_F(Executing, ACursorComesBackOpenAndItsStatementGoesWithIt) {
    db_->Execute("insert into " + table_ + " select g, g * 10 from generate_series(1, 3) g");
    const int before = Statements();
    hDBICur cursor = nullptr;
    // With a cursor asked for, the result is 0 and the rows come through the cursor, which the
    // caller has to close.
    EXPECT_EQ(db_->Execute("select v from " + table_ + " order by id", nullptr, false, &cursor), 0);
    ASSERT_NE(cursor, nullptr);
    TSQLAnywhere* engine = db_->Engine();
    CURProps props{};
    ASSERT_EQ(engine->GetCursorProps(cursor, props), 0);
    std::vector<uint8_t> record(props.iRecBufSize);
    std::vector<int32_t> values;
    // Any nonzero result ends the loop, an error as well as the end of the rows; the comparison of
    // values below catches a read that stopped short.
    while (engine->GetNextRecord(cursor, dbiNOLOCK, record.data(), nullptr) == 0) {
        int32_t v = 0;
        int32_t blank = 0;
        ASSERT_EQ(engine->GetField(cursor, 1, record.data(), &v, blank), 0);
        values.push_back(v);
    }
    EXPECT_EQ(values, (std::vector<int32_t>{10, 20, 30}));
    // Closing the cursor is enough to free its statement too, as the count below shows.
    EXPECT_EQ(engine->CloseCursor(cursor), 0);
    EXPECT_EQ(Statements(), before);
}

TEST_F(Executing, ConnectsFirst) {
    db_->Close();
    // The table outlives the disconnect, so this insert succeeds only if Execute opens the
    // database itself.
    EXPECT_EQ(db_->Execute("insert into " + table_ + " values (1, 1)"), 1);
    EXPECT_TRUE(db_->Connected());
}

}  // namespace
}  // namespace dorvane::test
