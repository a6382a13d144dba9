// Marker rewriting and statement classification.
#include <gtest/gtest.h>

#include "SqlText.h"

namespace dorvane::dblib {
namespace {

// These tests pass SQL strings to text functions and compare the results, so they need no
// database. Each check stands alone, with no shared state or call order. One test runs a table of
// inputs through the marker rewriter, and the others check the yes-or-no classifiers, the
// recognition of a quoted PLAN call and the quoting helpers.
TEST(SqlTextTest, RewritesMarkersOutsideLiteralsAndComments) {
    struct Case {
        const char* in;
        const char* out;
        std::vector<std::string> names;
    };
    // names gets one entry for each replaced marker, in order: empty for a bare ?, the name for a
    // :name. So "a = ? and b = :bee" gives $1, $2 and {"", "bee"}. Double colons, :=, array
    // slices, nested comments and dollar quotes must pass unchanged, and an unterminated literal
    // swallows the rest of the text.
    const Case cases[] = {
        {"select * from t where a = ? and b = :bee", "select * from t where a = $1 and b = $2", {"", "bee"}},
        {"select a::text from t where b = ?", "select a::text from t where b = $1", {""}},
        {"select '?', ':x', \"a?\" from t -- ?\n where c = ?",
         "select '?', ':x', \"a?\" from t -- ?\n where c = $1",
         {""}},
        {"select /* ? /* nested ? */ */ ?", "select /* ? /* nested ? */ */ $1", {""}},
        {"select $$ ? $$, $tag$ :x $tag$, ?", "select $$ ? $$, $tag$ :x $tag$, $1", {""}},
        {"select 'it''s ?', E'\\' ?', ?", "select 'it''s ?', E'\\' ?', $1", {""}},
        {"select f(a := 1), arr[1:2]", "select f(a := 1), arr[1:2]", {}},
        {"update t set a=:a1, b=:b_2 where c=:c$x",
         "update t set a=$1, b=$2 where c=$3",
         {"a1", "b_2", "c$x"}},
        {"select 'unterminated ?", "select 'unterminated ?", {}},
    };
    for (const Case& c : cases) {
        const RewrittenSql r = RewriteMarkers(c.in);
        EXPECT_EQ(r.text, c.out) << c.in;
        EXPECT_EQ(r.names, c.names) << c.in;
    }
}

TEST(SqlTextTest, ClassifiesStatements) {
    EXPECT_TRUE(IsReadOnlyStatement("  (SELECT 1)"));
    EXPECT_TRUE(IsReadOnlyStatement("with x as (select 1) select * from x"));
    EXPECT_FALSE(IsReadOnlyStatement("select * into t2 from t"));
    EXPECT_FALSE(IsReadOnlyStatement("select * from t for update"));
    // The outer statement only selects, but the delete inside WITH writes, so the leading keyword
    // can't decide alone.
    EXPECT_FALSE(IsReadOnlyStatement("with d as (delete from t returning *) select * from d"));
    EXPECT_FALSE(IsReadOnlyStatement("explain analyze delete from t"));
    EXPECT_FALSE(IsReadOnlyStatement("insert into t values (1)"));
    // This for is part of substring's syntax, not a locking clause like FOR UPDATE.
    EXPECT_TRUE(IsReadOnlyStatement("select substring(a from 1 for 2) from t"));
    EXPECT_TRUE(IsReadOnlyStatement("SET datestyle = ISO"));
    // SET LOCAL lasts only until the current transaction ends, so it is classified apart from a
    // plain SET.
    EXPECT_FALSE(IsReadOnlyStatement("SET LOCAL lock_timeout = 1"));
    EXPECT_TRUE(IsReadOnlyStatement("select substring(a from 1 for 2) from t"));
    EXPECT_TRUE(IsReadOnlyStatement("SET datestyle = ISO"));
    EXPECT_FALSE(IsReadOnlyStatement("SET LOCAL lock_timeout = 1"));
    EXPECT_TRUE(NeedsNoTransaction("vacuum t"));
    EXPECT_TRUE(NeedsNoTransaction("CREATE DATABASE x"));
    EXPECT_FALSE(NeedsNoTransaction("create table x (a int)"));
    EXPECT_TRUE(IsSingleTableSelect("select * from t where a > 1 order by b"));
    EXPECT_FALSE(IsSingleTableSelect("select distinct a from t"));
    EXPECT_FALSE(IsSingleTableSelect("select * from a join b on a.x = b.x"));
}

TEST(SqlTextTest, RecognisesThePlanQuery) {
    EXPECT_EQ(PlanQueryText("select \"PLAN\"('select * from t where a = ''x''')"),
              std::optional<std::string>("select * from t where a = 'x'"));
    EXPECT_EQ(PlanQueryText("SELECT \"PLAN\" ( 'select 1' ) ;"), std::optional<std::string>("select 1"));
    // A refusal is an empty optional: trailing text here, then an unquoted name, then a missing
    // parenthesis.
    EXPECT_FALSE(PlanQueryText("select \"PLAN\"('x') from t"));
    EXPECT_FALSE(PlanQueryText("select plan('x')"));
    EXPECT_FALSE(PlanQueryText("select \"PLAN\"('x'"));
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QuoteLiteral("it's"), "'it''s'");
}

}  // namespace
}  // namespace dorvane::dblib
