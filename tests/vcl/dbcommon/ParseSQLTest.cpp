// TParams::ParseSQL on texts where a naive scan goes wrong: quotes, comments,
// casts, dollar quoting, markers at the very end, repeated and quoted names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/DBParams.h"

namespace {

using namespace vcl;

struct Case {
    const char* sql;
    const char* parsed;
    std::vector<std::string> names;
};

TEST(ParseSQL, MarkersBecomePositionalAndCreateOneParamEach) {
    const Case cases[] = {
        {"select * from t where a = :a and b = :b", "select * from t where a = ? and b = ?", {"a", "b"}},
        {"select * from t where id=:id", "select * from t where id=?", {"id"}},
        {"update t set x = :x where id = :id", "update t set x = ? where id = ?", {"x", "id"}},
        {"insert into t values(:a,:b)", "insert into t values(?,?)", {"a", "b"}},
        {"select :a+:b", "select ?+?", {"a", "b"}},
        {"select * from t where a = :a or a = :A", "select * from t where a = ? or a = ?", {"a", "A"}},
        {"select * from t where a = :a and b = :a", "select * from t where a = ? and b = ?", {"a", "a"}},
        {"where x = :\"Quoted Name\"", "where x = ?", {"Quoted Name"}},
        {"where x = :\"say \"\"hi\"\"\" and y = :y", "where x = ? and y = ?", {"say \"hi\"", "y"}},
        {"where x = :\"\"", "where x = :\"\"", {}},      // an empty quoted name is no marker
        {"where x = :\"open", "where x = :\"open", {}},  // nor an unterminated one
        {"where x = :p1_2$", "where x = ?$", {"p1_2"}},
        {"where x = :1", "where x = ?", {"1"}},
        {"where n = :n\xC3\xA4me", "where n = ?", {"n\xC3\xA4me"}},
        // Markers at the very end, and a colon that starts no marker.
        {":a", "?", {"a"}},
        {"x = :", "x = :", {}},
        // A colon right after a name or number is an array slice, not a marker.
        {"select a[1:2], a[lo:hi] from t where x = :x", "select a[1:2], a[lo:hi] from t where x = ?", {"x"}},
        {"x := 1", "x := 1", {}},
        // Quoted texts and identifiers are left alone, the doubled quote included.
        {"where s = ':notme' and t = :me", "where s = ':notme' and t = ?", {"me"}},
        {"where s = 'it''s :no' and t = :yes", "where s = 'it''s :no' and t = ?", {"yes"}},
        {"select \"a:b\" from t where c = :c", "select \"a:b\" from t where c = ?", {"c"}},
        {"where s = E'\\' :no' and t = :yes", "where s = E'\\' :no' and t = ?", {"yes"}},
        {"where s = 'unterminated :no", "where s = 'unterminated :no", {}},
        {"where name' = :a", "where name' = :a", {}},  // a quote after a name still opens a text
        // Comments.
        {"select 1 -- :no\nwhere a = :a", "select 1 -- :no\nwhere a = ?", {"a"}},
        {"select 1 -- :no", "select 1 -- :no", {}},
        {"select /* :no */ :a", "select /* :no */ ?", {"a"}},
        {"select /* a /* :no */ :stillno */ :a", "select /* a /* :no */ :stillno */ ?", {"a"}},
        {"select /* open :no", "select /* open :no", {}},
        {"select 10 - -1, :a", "select 10 - -1, ?", {"a"}},
        // PostgreSQL's cast stays as it is and is no marker.
        {"select :a::int", "select ?::int", {"a"}},
        {"select x::text from t where y = :y", "select x::text from t where y = ?", {"y"}},
        {"select '1'::int", "select '1'::int", {}},
        {"select x:::a", "select x::?", {"a"}},
        // Dollar quoting.
        {"do $$ begin x := :no; end $$; select :a", "do $$ begin x := :no; end $$; select ?", {"a"}},
        {"select $tag$ :no $tag$, :a", "select $tag$ :no $tag$, ?", {"a"}},
        {"select $1, :a", "select $1, ?", {"a"}},
        {"select a$b, :a", "select a$b, ?", {"a"}},
    };
    for (const Case& c : cases) {
        TParams params;
        EXPECT_EQ(params.ParseSQL(c.sql, true), c.parsed) << c.sql;
        std::vector<std::string> names;
        for (int i = 0; i < params.Count(); ++i) {
            names.push_back(params[i]->Name());
        }
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

TEST(ParseSQL, WithoutDoCreateTheParamsStay) {
    TParams params;
    params.CreateParam(ftInteger, "keep", ptInput)->SetAsInteger(7);
    EXPECT_EQ(params.ParseSQL("select :x, :y", false), "select ?, ?");
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params[0]->Name(), "keep");
    EXPECT_EQ(params[0]->AsInteger(), 7);
    // DoCreate starts over.
    params.ParseSQL("select :x", true);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params[0]->Name(), "x");
    EXPECT_EQ(params[0]->DataType(), ftUnknown);
    EXPECT_EQ(params[0]->ParamType(), ptUnknown);
}

}  // namespace
